// The program body after the application object exists, and the command that signs a build.
#pragma once

#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTextStream;

namespace ov {

class TInitApp;

// Registers the program's form classes by name.
void RegistrarClasesOvanta();

// While it lives, SIGTERM and SIGINT run Terminar in the event loop (through a pipe written by
// the signal handler) instead of killing the process; the previous handlers come back after, and
// the client library's own shutdown on a signal when no signal came meanwhile. One at a time.
class TFinPorSenal {
 public:
  explicit TFinPorSenal(std::function<void()> Terminar);
  ~TFinPorSenal();
  TFinPorSenal(const TFinPorSenal&) = delete;
  TFinPorSenal& operator=(const TFinPorSenal&) = delete;

 private:
  std::function<void()> terminar_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// One instance per user: the instance lock is taken first, then the update check (which may
// start the new build and end here), then the main form and the main data module, and the loop
// runs until Salir or SIGTERM/SIGINT, which end it at any point (also in a start-up dialog). A
// failure is shown (not after a signal) and answers 1; else answers the process's exit code.
int EjecutarPrograma(TInitApp& Init);

// "--sign-build KEY FILE [NAME [VERSION]]": signs FILE, under NAME (default, also when empty:
// FILE's own name) and the version FILE carries (VERSION for a file without one, which must be
// the version FILE carries when it has one; none without either), with the secret key in KEY and
// writes the signature (the text for EJECUTABLES.EJEC_FIRMA, or of a companion's ".firma" file)
// to Out. When KEY does not exist, a key pair is
// made first: KEY (secret, readable by its owner only) and KEY + ".pub" (the public key that the
// installations keep in their system-wide configuration folder). Answers the exit code.
int FirmarEjecutable(const QStringList& Argumentos, QTextStream& Out, QTextStream& Err);

}  // namespace ov
