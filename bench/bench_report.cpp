// The report engine against direct painting: a list report of 10,000 rows in groups (a page
// header, a group header, the rows, a group footer with the group's total and a page footer with
// the page number), prepared and exported to PDF, against the same lines painted by hand with
// QPainter on a QPdfWriter (the same fonts, positions, page breaks and totals). Interleaved
// rounds; the goals are judged on instructions where the kernel counts them, with the wall
// ratio beside: the engine at most 1.3 × the painting, its file at most 1.1 × the painting's.
#include "benchcost.h"

#include "platform/datasource.h"
#include "platform/memdataset.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportexport.h"
#include "platform/sysutils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kGrupos = 20;

// Sizes are in millimetres: 10 mm margins on A4, a 10 mm page header, 7 mm group header, 5 mm
// rows, a 7 mm group footer and a 7 mm page footer; Pintor repeats these numbers by hand, and the
// frDS names must match the dataset's name set in main.
const char kDiseno[] = R"(<ovreport version="1" title="Listado de activos">
  <page size="A4" left="10" top="10" right="10" bottom="10"/>
  <band kind="pageHeader" height="10">
    <text x="0" y="0" w="190" h="7" size="12" bold="true" align="center">[TITLE]</text>
  </band>
  <band kind="groupHeader" height="7" group="frDS.GRUPO">
    <text x="0" y="1" w="190" h="6" bold="true">Centro: [frDS.GRUPO]</text>
  </band>
  <band kind="masterData" height="5" dataset="frDS">
    <text x="0" y="0" w="25" h="5">[frDS.CODIGO]</text>
    <text x="27" y="0" w="120" h="5">[frDS.NOMBRE]</text>
    <text x="150" y="0" w="40" h="5" align="right" format="#,##0.00">[frDS.VALOR]</text>
  </band>
  <band kind="groupFooter" height="7">
    <text x="100" y="1" w="90" h="5" align="right" format="#,##0.00">Total: [SUM(frDS.VALOR)]</text>
  </band>
  <band kind="pageFooter" height="7">
    <text x="140" y="2" w="50" h="5" align="right">Página [PAGE]</text>
  </band>
</ovreport>)";

// The rows, already in group order (the engine keeps a group's rows in the dataset's order).
void Llenar(ov::TMemoryData& tabla, int filas) {
  tabla.FieldDefs().Add(QStringLiteral("GRUPO"), ov::ftString, 10);
  tabla.FieldDefs().Add(QStringLiteral("CODIGO"), ov::ftString, 10);
  tabla.FieldDefs().Add(QStringLiteral("NOMBRE"), ov::ftString, 60);
  tabla.FieldDefs().Add(QStringLiteral("VALOR"), ov::ftFloat);
  tabla.Open();
  // Rounded up so row codes never pass the last group: 10,000 rows give 500 per group and C01 to
  // C20, while 10,001 rows give 501 per group, and the last row, 10,000 / 501 + 1 = 20, still
  // lands in C20; fewer rows than kGrupos leave fewer groups.
  const int porGrupo = (filas + kGrupos - 1) / kGrupos;
  for (int i = 0; i < filas; ++i) {
    // Zero-padded: group 1 is "C01" and row 1 "A-00001"; VALOR cycles from 0.5 up to 996 * 12.75 +
    // 0.5 = 12,699.5.
    tabla.AppendRecord({QStringLiteral("C%1").arg(i / porGrupo + 1, 2, 10, QLatin1Char('0')),
                        QStringLiteral("A-%1").arg(i + 1, 5, 10, QLatin1Char('0')),
                        QStringLiteral("Carretilla elevadora nº %1 del almacén de Logroño").arg(i + 1),
                        (i % 997) * 12.75 + 0.5});
  }
}

// ---- the peer: the same lines painted by hand -------------------------------------------------

class Pintor {
 public:
  // With zero margins the page's origin is its corner, and Texto adds the 10 mm margin itself;
  // porMM_ reads the resolution Pintar has already set (600 / 25.4 ≈ 23.62 dots per mm), and the
  // first page header is painted here, before any row.
  explicit Pintor(QPdfWriter& writer) : writer_(writer) {
    writer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    painter_.begin(&writer_);
    porMM_ = writer_.resolution() / 25.4;
    normal_.setPointSizeF(10);
    negrita_.setPointSizeF(10);
    negrita_.setBold(true);
    titulo_.setPointSizeF(12);
    titulo_.setBold(true);
    for (QFont* f : {&normal_, &negrita_, &titulo_}) f->setHintingPreference(QFont::PreferNoHinting);
    Cabecera();
  }

  // grupo_ is null before the first row, so the first group opens without a footer; every later
  // change closes the previous group with its total before the new header, and Sitio runs before
  // each band so a band that doesn't fit moves to a new page.
  void Linea(ov::TDataSet& datos) {
    const QString grupo = datos.FieldByName(QStringLiteral("GRUPO"))->AsString();
    if (grupo != grupo_) {
      if (!grupo_.isNull()) Pie();
      Sitio(7);
      Texto(negrita_, 0, 1, 190, QStringLiteral("Centro: ") + grupo, Qt::AlignLeft);
      y_ += 7;
      grupo_ = grupo;
      total_ = 0;
    }
    const double valor = datos.FieldByName(QStringLiteral("VALOR"))->AsFloat();
    total_ += valor;
    Sitio(5);
    Texto(normal_, 0, 0, 25, datos.FieldByName(QStringLiteral("CODIGO"))->AsString(), Qt::AlignLeft);
    Texto(normal_, 27, 0, 120, datos.FieldByName(QStringLiteral("NOMBRE"))->AsString(), Qt::AlignLeft);
    Texto(normal_, 150, 0, 40, ov::FormatFloat(QStringLiteral("#,##0.00"), valor), Qt::AlignRight);
    y_ += 5;
  }

  // Called once after the last row: it closes the last group and paints the last page's footer,
  // and ending the painter finishes the file.
  void Terminar() {
    if (!grupo_.isNull()) Pie();
    PiePagina();
    painter_.end();
  }

 private:
  // 297 mm of A4 height less the 10 mm bottom margin and the 7 mm page footer: bands may reach 280
  // mm.
  static constexpr double kFinCuerpo = 297 - 10 - 7;

  // Every text box is 5 mm high whatever its band; x=150, w=40 covers 160 to 200 mm across, and y
  // is relative to the current y_.
  void Texto(const QFont& font, double x, double y, double w, const QString& texto, Qt::Alignment align) {
    painter_.setFont(font);
    painter_.drawText(QRectF((10 + x) * porMM_, (y_ + y) * porMM_, w * porMM_, 5 * porMM_),
                      align | Qt::AlignTop | Qt::TextSingleLine, texto);
  }
  void Cabecera() {
    y_ = 10;
    Texto(titulo_, 0, 0, 190, QStringLiteral("Listado de activos"), Qt::AlignHCenter);
    y_ += 10;
  }
  // Moves y_ to the footer's top and leaves it there; only Sitio and Terminar call it, and Sitio
  // repaints the header right after.
  void PiePagina() {
    y_ = kFinCuerpo;
    Texto(normal_, 140, 2, 50, QStringLiteral("Página %1").arg(pagina_), Qt::AlignRight);
  }
  // A band breaks only when it would pass 280 mm: with y_ at 278, a 5 mm row needs 283, so the
  // footer is painted, a new page opened, the page number raised and the header painted, leaving
  // y_ at 20.
  void Sitio(double alto) {
    if (y_ + alto <= kFinCuerpo) return;
    PiePagina();
    writer_.newPage();
    ++pagina_;
    Cabecera();
  }
  // total_ holds the group's running sum; Linea resets it when the next group opens.
  void Pie() {
    Sitio(7);
    Texto(normal_, 100, 1, 90, QStringLiteral("Total: ") + ov::FormatFloat(QStringLiteral("#,##0.00"), total_),
          Qt::AlignRight);
    y_ += 7;
  }

  QPdfWriter& writer_;
  QPainter painter_;
  double porMM_ = 1;
  QFont normal_{QStringLiteral("DejaVu Sans")}, negrita_{QStringLiteral("DejaVu Sans")},
      titulo_{QStringLiteral("DejaVu Sans")};
  double y_ = 0;
  int pagina_ = 1;
  QString grupo_;
  double total_ = 0;
};

// The resolution must be set before Pintor is built, since its constructor reads it into porMM_.
void Pintar(ov::TDataSet& datos, const QString& fichero) {
  QPdfWriter writer(fichero);
  writer.setTitle(QStringLiteral("Listado de activos"));
  writer.setCreator(QStringLiteral("Ovanta"));
  writer.setResolution(600);
  Pintor pintor(writer);
  for (datos.First(); !datos.Eof(); datos.Next()) pintor.Linea(datos);
  pintor.Terminar();
}

void Informe(ov::TReport& report, const QString& fichero) {
  report.Prepare();
  ov::ExportReport(report.PreparedReport(), ov::efPdf, fichero);
}

}  // namespace

int main(int argc, char** argv) {
  // Options come in name-value pairs; a value below 1, or one atoi can't read, becomes 1.
  int filas = 10000, rondas = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0) filas = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--rounds") == 0) rondas = std::max(1, std::atoi(argv[i + 1]));
  }
  // Counts are per row, so the counting run under callgrind does a smaller report.
  ov::bench::StartCounting(argc, argv, {"--rows", "2000"});
  // Set before QGuiApplication is built, so it needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // The Spanish locale decides the separators both sides print through "#,##0.00".
  ov::FormatSettings() = ov::TFormatSettings::FromLocale(QLocale(QLocale::Spanish, QLocale::Spain));
  QTemporaryDir dir;

  // Everything below is created with owner as its owner.
  ov::TComponent owner;
  auto* tabla = new ov::TMemoryData(&owner);
  Llenar(*tabla, filas);
  auto* source = new ov::TDataSource(&owner);
  source->SetName(QStringLiteral("DS"));
  source->SetDataSet(tabla);
  auto* dataset = new ov::TReportDataSet(&owner);
  dataset->SetName(QStringLiteral("frDS"));
  dataset->SetDataSource(source);
  auto* report = new ov::TReport(&owner);
  report->SetDesign(ov::ReadReportDesign(QByteArray(kDiseno)));

  const QString informe = dir.filePath(QStringLiteral("informe.pdf")),
                pintado = dir.filePath(QStringLiteral("pintado.pdf"));
  // One unmeasured run each loads the fonts.
  Informe(*report, informe);
  Pintar(*tabla, pintado);

  std::printf("%d rows in %d groups, A4 list to PDF; %d interleaved rounds\n", filas, kGrupos, rondas);
  ov::bench::TCost motor, pintor;
  for (int r = 1; r <= ov::bench::Rounds(rondas); ++r) {
    const ov::bench::TCost m = ov::bench::Measure("report engine", [&] {
      Informe(*report, informe);
      return filas;
    });
    const ov::bench::TCost p = ov::bench::Measure("QPainter", [&] {
      Pintar(*tabla, pintado);
      return filas;
    });
    motor.Keep(m);
    pintor.Keep(p);
    std::printf("round %d: report engine %.1f ms%s; QPainter on QPdfWriter %.1f ms%s\n", r, m.seconds * 1e3,
                ov::bench::Instructions(m).c_str(), p.seconds * 1e3, ov::bench::Instructions(p).c_str());
  }
  // Sizes of the files left by the last round.
  const qint64 bytesMotor = QFileInfo(informe).size(), bytesPintor = QFileInfo(pintado).size();
  std::printf("report engine: best %.1f ms%s, %zu pages, %lld bytes\n", motor.seconds * 1e3,
              ov::bench::Instructions(motor).c_str(), report->PreparedReport().pages.size(), (long long)bytesMotor);
  std::printf("QPainter on QPdfWriter: best %.1f ms%s, %lld bytes\n", pintor.seconds * 1e3,
              ov::bench::Instructions(pintor).c_str(), (long long)bytesPintor);
  ov::bench::PrintBasis();
  bool met = ov::bench::CheckRatio("report engine / QPainter, time", motor, pintor, 1.3);
  // 110,000 bytes against 100,000 gives 1.10, which still meets the goal.
  const double tamano = double(bytesMotor) / double(bytesPintor);
  const bool tamanoMet = tamano <= 1.1;
  std::printf("%-58s %7.2f  (goal <= 1.10)  %s\n", "report engine / QPainter, file size", tamano,
              tamanoMet ? "met" : "MISSED");
  met = met && tamanoMet;
  // A missed goal returns 2 here, not 1.
  return met ? 0 : 2;
}
