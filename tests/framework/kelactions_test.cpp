// The work behind the shared actions that stands on its own: export file names, the spreadsheet
// export read back by its own rules, moving an exported file, totals.
#include "errorof.h"

#include "framework/kelactions.h"
#include "platform/fields.h"
#include "platform/memdataset.h"
#include "platform/sysutils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace ov::test {

namespace {

// A title as UTF-8 text and the file name expected from it.
struct NombreCaso {
  const char* titulo;
  const char* nombre;
};

class NombreFicheroSeguroTest : public ::testing::TestWithParam<NombreCaso> {};

TEST_P(NombreFicheroSeguroTest, FoldsAndReplaces) {
  // The titles hold accented letters, hence the UTF-8 decoding.
  EXPECT_EQ(NombreFicheroSeguro(QString::fromUtf8(GetParam().titulo)).toStdString(), GetParam().nombre);
}

INSTANTIATE_TEST_SUITE_P(Titulos, NombreFicheroSeguroTest,
                         ::testing::Values(NombreCaso{"Artículos", "Articulos"}, NombreCaso{"Año/Mes", "Ano_Mes"},
                                           NombreCaso{"Pingüino Ñandú", "Pinguino Nandu"},
                                           NombreCaso{"a\\b:c*?\"<>|d", "a_b_c______d"},
                                           NombreCaso{"../../etc/passwd", ".._.._etc_passwd"},
                                           NombreCaso{"..", "Datos exportados"}, NombreCaso{".", "Datos exportados"},
                                           NombreCaso{"", "Datos exportados"}, NombreCaso{"€uro ✓", "uro"},
                                           NombreCaso{"línea\nnueva", "linea_nueva"}));

// A memory table: NOMBRE (text), IMPORTE (float), CANTIDAD (integer), FECHA (date).
std::unique_ptr<TMemoryData> Tabla(const std::vector<std::tuple<QString, QVariant, int>>& filas) {
  // NOMBRE holds up to 30 characters, IMPORTE is floating and CANTIDAD integer; a null importe
  // leaves IMPORTE empty in its row.
  auto tabla = std::make_unique<TMemoryData>();
  tabla->FieldDefs().Add("NOMBRE", ftString, 30);
  tabla->FieldDefs().Add("IMPORTE", ftFloat);
  tabla->FieldDefs().Add("CANTIDAD", ftInteger);
  tabla->Open();
  // Only IMPORTE gets a label, so its heading differs from the field name while NOMBRE's heading
  // is the name itself.
  tabla->FieldByName("IMPORTE")->SetDisplayLabel("Importe");
  for (const auto& [nombre, importe, cantidad] : filas) {
    tabla->Append();
    tabla->FieldByName("NOMBRE")->SetAsString(nombre);
    if (!importe.isNull()) tabla->FieldByName("IMPORTE")->SetAsFloat(importe.toDouble());
    tabla->FieldByName("CANTIDAD")->SetAsInteger(cantidad);
    tabla->Post();
  }
  return tabla;
}

// The cells of a SYLK text, read by the rules it is written with: (row, column) -> text.
std::map<std::pair<int, int>, QString> LeerSYLK(const QString& fichero) {
  QFile file(fichero);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  // Records end in CR LF; the first must be the ID record and the last "E".
  const QStringList lineas = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
  EXPECT_EQ(lineas.value(0), "ID;PWXL;N;E");
  EXPECT_EQ(lineas.last(), "E");
  std::map<std::pair<int, int>, QString> celdas;
  // Row and column carry over from one record to the next, so a record without Y keeps the row of
  // the one before.
  int fila = 0, columna = 0;
  for (const QString& linea : lineas) {
    if (!linea.startsWith("C;") && !linea.startsWith("F;")) continue;
    int pos = 2;
    // Reads fields up to the one that starts with K, since the value after K may hold semicolons.
    while (pos < linea.size() && linea.at(pos) != 'K') {
      const int fin = linea.indexOf(';', pos) < 0 ? int(linea.size()) : int(linea.indexOf(';', pos));
      const QString parte = linea.mid(pos, fin - pos);
      if (parte.startsWith('Y')) fila = parte.mid(1).toInt();
      if (parte.startsWith('X')) columna = parte.mid(1).toInt();
      pos = fin + 1;
    }
    // F records only move the position; a C record without a K value adds no cell.
    if (!linea.startsWith("C;") || pos >= linea.size()) continue;
    QString valor = linea.mid(pos + 1);
    // A quoted value loses both quotes, doubled semicolons become one and doubled quotes become
    // one; a record such as C;Y2;X1;K"Tornillo;; M6" gives (2,1) = "Tornillo; M6".
    if (valor.startsWith('"')) valor = valor.mid(1, valor.size() - 2).replace(";;", ";").replace("\"\"", "\"");
    celdas[{fila, columna}] = valor;
  }
  return celdas;
}

// Three rows with the cursor on the second; the export counts 3 rows and puts the cursor back.
TEST(KelActionsExport, WritesTheRowsAndKeepsThePosition) {
  auto tabla = Tabla({{"Tornillo; M6", 1.5, 3}, {"Tuerca \"12\"", QVariant(), 5}, {"Arandela", 2.25, 7}});
  tabla->First();
  tabla->Next();
  const int antes = tabla->RecNo();
  QTemporaryDir dir;
  const QString fichero = dir.filePath("Articulos.slk");
  EXPECT_EQ(ExportarSYLK(*tabla, fichero), 3);
  EXPECT_EQ(tabla->RecNo(), antes);
  const auto celdas = LeerSYLK(fichero);
  // Row 1 holds the headings: the field name for NOMBRE and the label for IMPORTE; data starts at
  // row 2.
  EXPECT_EQ(celdas.at({1, 1}), "NOMBRE");
  EXPECT_EQ(celdas.at({1, 2}), "Importe");
  EXPECT_EQ(celdas.at({2, 1}), "Tornillo; M6");
  EXPECT_EQ(celdas.at({2, 2}), "1.5");
  EXPECT_EQ(celdas.at({3, 1}), "Tuerca \"12\"");
  // The null importe of the second row writes no cell.
  EXPECT_EQ(celdas.count({3, 2}), 0u);
  // Row 4, column 3 is CANTIDAD of the third row.
  EXPECT_EQ(celdas.at({4, 3}), "7");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Articulos.slk"});  // no temporary left
}

// An export that fails leaves the existing file as it was, and a folder that does not exist is
// named in the error.
TEST(KelActionsExport, AFailedExportKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString fichero = dir.filePath("Datos.slk");
  QFile antiguo(fichero);
  ASSERT_TRUE(antiguo.open(QIODevice::WriteOnly));
  antiguo.write("antiguo");
  antiguo.close();
  TMemoryData cerrada;
  cerrada.FieldDefs().Add("A", ftInteger);
  // Exporting a dataset that was never opened must give some error.
  EXPECT_NE(ErrorOf([&] { ExportarSYLK(cerrada, fichero); }), "(no error)");
  QFile leido(fichero);
  ASSERT_TRUE(leido.open(QIODevice::ReadOnly));
  EXPECT_EQ(leido.readAll(), "antiguo");
  EXPECT_EQ(ErrorOf([&] { ExportarSYLK(*Tabla({}), dir.filePath("no/existe.slk")); }),
            "No se puede escribir el fichero " + dir.filePath("no/existe.slk"));
}

// Folder plus the safe form of the title, with no extension: ':' and '/' become '_' and 'ñ'
// becomes 'n'; an empty title gives "Datos exportados".
TEST(KelActionsExport, TheExportFileIsNamedAfterTheTitle) {
  auto tabla = Tabla({});
  EXPECT_EQ(NombreFicheroExportar(tabla.get(), "/tmp/exp", "Informe: ventas/año"), "/tmp/exp/Informe_ ventas_ano");
  EXPECT_EQ(NombreFicheroExportar(tabla.get(), "/tmp/exp", ""), "/tmp/exp/Datos exportados");
}

TEST(KelActionsExport, MovingAFile) {
  QTemporaryDir origen, destino;
  const auto escribir = [](const QString& fichero, const QByteArray& datos) {
    QFile f(fichero);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(datos);
  };
  const auto leer = [](const QString& fichero) {
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no existe)");
  };
  const QString fichero = origen.filePath("Datos.slk");
  escribir(fichero, "nuevo");
  // To the folder it is in: nothing happens.
  EXPECT_EQ(MoverFichero(fichero, origen.path()), fichero);
  EXPECT_EQ(leer(fichero), "nuevo");
  // A file of that name in the other folder is replaced.
  escribir(destino.filePath("Datos.slk"), "viejo");
  EXPECT_EQ(MoverFichero(fichero, destino.path()), destino.filePath("Datos.slk"));
  EXPECT_EQ(leer(destino.filePath("Datos.slk")), "nuevo");
  EXPECT_FALSE(QFile::exists(fichero));
  // A file that cannot be moved leaves the target as it was.
  EXPECT_EQ(ErrorOf([&] { MoverFichero(fichero, destino.path()); }),
            "No se puede mover el fichero Datos.slk a la carpeta " + destino.path());
  EXPECT_EQ(leer(destino.filePath("Datos.slk")), "nuevo");
}

// One line per floating field with its label and the sum of its non-null values, 1.5 + 2.25 =
// 3.75, then the record count; the cursor goes back to record 2.
TEST(KelActionsTotales, FloatingFieldsAndTheRecordCount) {
  auto tabla = Tabla({{"a", 1.5, 1}, {"b", QVariant(), 2}, {"c", 2.25, 3}});
  tabla->First();
  tabla->Next();
  EXPECT_EQ(Totales(*tabla), QStringList({"Importe = " + FloatToStr(3.75), "Nº de registros = 3"}));
  EXPECT_EQ(tabla->RecNo(), 2);

  TMemoryData enteros;
  enteros.FieldDefs().Add("N", ftInteger);
  enteros.FieldDefs().Add("P", ftBCD);
  enteros.Open();
  enteros.Append();
  enteros.FieldByName("N")->SetAsInteger(4);
  enteros.FieldByName("P")->SetAsFloat(0.1);
  enteros.Post();
  enteros.Append();
  enteros.FieldByName("N")->SetAsInteger(4);
  enteros.FieldByName("P")->SetAsFloat(0.2);
  enteros.Post();
  // The integer N gets no total line, while the BCD field P gets one, compared with the text of
  // 0.3.
  EXPECT_EQ(Totales(enteros), QStringList({"P = " + FloatToStr(0.3), "Nº de registros = 2"}));
}

// A total reads as its column shows its values: with the column's display format.
TEST(KelActionsTotales, ATotalTakesTheFormatOfItsColumn) {
  auto tabla = Tabla({{"a", 15000.0, 1}, {"b", 89992500.0, 2}});
  auto* importe = qobject_cast<TNumericField*>(tabla->FieldByName("IMPORTE"));
  importe->SetDisplayFormat("#,##0.00");
  tabla->First();
  EXPECT_EQ(importe->DisplayText(), FormatFloat("#,##0.00", 15000.0));
  EXPECT_EQ(Totales(*tabla).value(0), "Importe = " + FormatFloat("#,##0.00", 90007500.0));
}

}  // namespace

}  // namespace ov::test
