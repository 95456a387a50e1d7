// The other process of the system-piece tests. Modes:
//   instance <identifier>      "ready", waits for a line, then "held" or "another"; keeps the
//                              instance until its input closes.
//   protect <key file> <text>  "ready", waits for a line, then the protected text.
//   record <file> <args...>    writes the working folder and the arguments to <file> as JSON.
#include "platform/secretstore.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void Say(const QString& line) { std::cout << line.toStdString() << std::endl; }

// Both children of a race say "ready" and start together when the test answers.
void ReadyAndWait() {
  Say(QStringLiteral("ready"));
  std::string line;
  std::getline(std::cin, line);
}

int Instance(const QString& identifier) {
  ov::TSingleInstance instance(identifier);
  ReadyAndWait();
  Say(instance.AnotherInstanceRuns() ? QStringLiteral("another") : QStringLiteral("held"));
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

int Protect(const QString& keyFile, const QString& text) {
  ReadyAndWait();
  Say(ov::TSecretStore(keyFile).Protect(text));
  return 0;
}

int Record(const QString& fileName, const QStringList& arguments) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  const QJsonObject record{{QStringLiteral("folder"), QDir::currentPath()},
                           {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
  file.write(QJsonDocument(record).toJson());
  return file.commit() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString mode = args.value(1);
  if (mode == QLatin1String("instance") && args.size() == 3) return Instance(args[2]);
  if (mode == QLatin1String("protect") && args.size() == 4) return Protect(args[2], args[3]);
  if (mode == QLatin1String("record") && args.size() >= 3) return Record(args[2], args.mid(3));
  std::fprintf(stderr, "usage: platformchild instance|protect|record ...\n");
  return 2;
}
