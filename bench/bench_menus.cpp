// Building the database menu of one form, as a form's creation does: the form's own definitions
// copied, those of its class merged in and the tree linked, for 10,000 and for 100,000 entries in
// the same run. Most entries hang under one parent, the rest in short chains, in scattered order.
// Linking is linear in the entries: the larger costs at most 2 x ten times the smaller.
#include "framework/kelappmenus.h"

#include <QCoreApplication>

#include "benchcost.h"

#include <cstdio>
#include <memory>

namespace {

using namespace ov;

constexpr int kRounds = 3;
constexpr double kGoal = 2 * 10;

void Add(TKelFormMenu& menu, const QString& codigo, const QString& padre, int orden) {
  TKelFormMenuItem* item = menu.Add();
  item->Codigo = codigo;
  item->PerteneceA = padre;
  item->Orden = qint16(orden);
  item->EsFijo = padre.isEmpty();
  item->Visible = true;
  item->IdComando = 1;
}

// The form's own entries and a tenth as many of its class, a few of them with the same codes.
struct TDefinicion {
  TKelFormMenu propio{nullptr};
  TKelFormMenu clase{nullptr};

  explicit TDefinicion(int entradas) {
    Add(propio, QStringLiteral("MAINMENU"), QString(), 0);
    Add(propio, QStringLiteral("HERRAMIENTAS1"), QStringLiteral("MAINMENU"), 10);
    for (int i = 0; i < entradas - 2; ++i) {
      const int orden = int((quint32(i) * 2654435761u) % 30000);
      // One entry in ten starts or continues a chain of up to five levels.
      const QString padre = i % 10 == 0 || i % 50 < 5 ? QStringLiteral("HERRAMIENTAS1")
                            : i % 10 < 5              ? QStringLiteral("E%1").arg(i - i % 10)
                                                      : QStringLiteral("HERRAMIENTAS1");
      Add(propio, QStringLiteral("E%1").arg(i), padre, orden);
    }
    for (int i = 0; i < entradas / 10; ++i)
      Add(clase, QStringLiteral("%1%2").arg(i % 100 == 0 ? "E" : "C").arg(i), QStringLiteral("HERRAMIENTAS1"), i);
  }
};

bench::TCost Enlazar(const char* section, const TDefinicion& definicion, int& enlazadas) {
  std::unique_ptr<TKelFormMenu> menu;
  const bench::TCost cost = bench::Measure(section, [&] {
    menu = std::make_unique<TKelFormMenu>(nullptr);
    menu->Assign(definicion.propio);
    menu->Combinar(definicion.clase);
    menu->EnlazarArbol();
  });
  enlazadas = menu->Count();
  return cost;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bench::StartCounting(argc, argv);

  const TDefinicion pequena(10000), grande(100000);
  bench::TCost pequenaCost, grandeCost;
  int pequenas = 0, grandes = 0;
  for (int round = 0; round < bench::Rounds(kRounds); ++round) {
    pequenaCost.Keep(Enlazar("10,000 entries", pequena, pequenas));
    grandeCost.Keep(Enlazar("100,000 entries", grande, grandes));
  }
  std::printf("10,000 entries (%d linked):   %8.4f s%s\n", pequenas, pequenaCost.seconds,
              bench::Instructions(pequenaCost).c_str());
  std::printf("100,000 entries (%d linked): %8.4f s%s\n", grandes, grandeCost.seconds,
              bench::Instructions(grandeCost).c_str());
  bench::PrintBasis();
  return bench::CheckRatio("100,000 / 10,000 entries", grandeCost, pequenaCost, kGoal) ? 0 : 1;
}
