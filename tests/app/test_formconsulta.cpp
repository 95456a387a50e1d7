// The report form on the demo database: the next report code and the parameter string of a
// report, the demo reports previewed and exported (text, HTML, CSV, PDF read back with
// pdftotext), parameters taken from the parameter string or waiting for the user, report rows
// found or made, and designs: a foreign design refused, a changed design saved at the close, a
// failed save reported with the form and its design kept.
#include "apptest.h"
#include "errorof.h"
#include "guitestsupport.h"

#include "app/unitformconsulta.h"
#include "datasets/kelmemorytable.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "framework/kelactions.h"
#include "framework/kelappmenus.h"
#include "framework/keldbedit.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdmprincipal.h"
#include "platform/classregistry.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/fields.h"
#include "platform/gui/actions.h"
#include "platform/gui/menus.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/stdctrls.h"
#include "platform/report/reportdesigner.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportexport.h"
#include "platform/report/reportpreview.h"
#include "platform/report/reportprint.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace ov::test {
namespace {

using ov::testing::ModalDriver;
using ov::testing::ProcessPosted;

// The file's text with its line ends as "\n".
QString Leer(const QString& path) { return QString::fromUtf8(LeerFichero(path)).remove('\r'); }

QString TextoDelPdf(const QString& path) {
  QProcess process;
  process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  process.waitForFinished();
  return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(SiguienteCodigoInforme, TakesTheFirstCodeThatConverts) {
  const struct {
    QStringList codigos;
    const char* siguiente;
  } casos[] = {
      {{}, "INF000001"},
      {{"INF000009"}, "INF000010"},
      {{"INFXXXXXX", "INF00000A", "INF000041", "INF000007"}, "INF000042"},
      {{"INFABCDEF"}, "INF000001"},
      {{"INF999999"}, "INF1000000"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(SiguienteCodigoInforme(c.codigos), c.siguiente) << c.codigos.join(',').toStdString();
}

TEST(CodigoFormConsulta, NamesATableOrProcedureAndPutsTheReportCodeInFront) {
  TStringList tablas, procedimientos;
  tablas.Add("ALMACEN");
  tablas.Add("VW_INF_ACTIVOS_CENTRO");
  procedimientos.Add("OV_INF_ALBARANES");
  const struct {
    const char* informe;
    const char* tabla;
    const char* codigo;
  } casos[] = {
      {"", "ALMACEN", "NOMBRE_TABLA=ALMACEN"},
      {"INF000001", "vw_inf_activos_centro", "INFORME=INF000001;NOMBRE_TABLA=vw_inf_activos_centro"},
      {"X", "OV_INF_ALBARANES;P_SIMULACION=1", "INFORME=X;NOMBRE_TABLA=OV_INF_ALBARANES;P_SIMULACION=1"},
      {"", "SQL=select * from ALMACEN", "SQL=select * from ALMACEN"},
      {"X", "NO_EXISTE;A=1", "INFORME=X;NO_EXISTE;A=1"},
      {"", "ALMACEN=1", "ALMACEN=1"},
      // A code that would read as more pairs stays one value.
      {"X;SQL=delete from ALMACEN", "ALMACEN", "INFORME=\"X;SQL=delete from ALMACEN\";NOMBRE_TABLA=ALMACEN"},
      {"X\"Y", "ALMACEN", "INFORME=\"X\"\"Y\";NOMBRE_TABLA=ALMACEN"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(CodigoFormConsulta(c.informe, c.tabla, tablas, procedimientos), c.codigo) << c.tabla;
}

class FormConsultaTest : public DemoFormsSuite {
 protected:
  static void SetUpTestSuite() {
    DemoFormsSuite::SetUpTestSuite();
    RegistrarFormConsulta();
    RegisterFormClass<TFormCabLinDet>();
    // While BLOQUEO_INFORME has a row, designs cannot be written.
    Exec({"create table BLOQUEO_INFORME (N integer)",
          "create exception E_INFORME_BLOQUEADO 'El informe está bloqueado'",
          "create trigger TPV_INFORME_FR_BLOQUEO for TPV_INFORME_FR before update as begin "
          "if (exists (select 1 from BLOQUEO_INFORME)) then exception E_INFORME_BLOQUEADO; end"});
    formato_ = FormatSettings();
    FormatSettings() = TFormatSettings::FromLocale(QLocale(QLocale::Spanish, QLocale::Spain));
  }
  static void TearDownTestSuite() {
    FormatSettings() = formato_;
    DemoFormsSuite::TearDownTestSuite();
  }
  void SetUp() override {
    anterior_ = SaveFileDialog();
    SaveFileDialog() = [this](const QString&, const QString&, const QString& nombre) {
      nombres_ << nombre;
      return ficheros_.isEmpty() ? QString() : ficheros_.takeFirst();
    };
  }
  void TearDown() override {
    SaveFileDialog() = anterior_;
    for (const QPointer<TFormConsulta>& form : forms_) delete form.data();
    ProcessPosted();
  }

  // A form on the parameter string, after what it posted has run (null when it closed by itself).
  TFormConsulta* Abrir(const QString& codigo) {
    auto* form = qobject_cast<TFormConsulta*>(CrearFormHijo(principal_, &TFormConsulta::staticMetaObject, 0, codigo));
    forms_ << form;
    ProcessPosted();
    return forms_.last();
  }
  // Answers the next question and records its text.
  void Responder(bool si) {
    ModalDriver::Instance().NextForm<TDlgMsg>([this, si](TDlgMsg& dlg) {
      preguntas_ << dlg.LblMsg->Caption();
      (si ? dlg.BtnAceptar : dlg.BtnCancelar)->click();
    });
  }
  // The next preview: runs fn in it, then closes it.
  void EnLaPrevia(std::function<void(TReportPreviewForm&)> fn) {
    ModalDriver::Instance().NextForm<TReportPreviewForm>([fn](TReportPreviewForm& previa) {
      fn(previa);
      previa.SetModalResult(mrOk);
    });
  }
  static QString Plantilla(const QString& codigo) {
    return Consultar("select PLANTILLA from VW_TPV_INFORME_FR where CODIGO = '" + codigo + "'").value(0);
  }

  static inline TFormatSettings formato_;
  QTemporaryDir dir_;
  QStringList ficheros_, nombres_, preguntas_;
  TFileDialog anterior_;
  QList<QPointer<TFormConsulta>> forms_;
};

// Its files are exports like any other: proposed in the export folder, the user's alone.
TEST_F(FormConsultaTest, TheAssetsReportIsPreviewedAndExported) {
  const QString exportar = dir_.filePath("Exportaciones");
  ASSERT_TRUE(QDir().mkpath(exportar));
  const QString carpeta = dm_->CarpetaExport;
  dm_->CarpetaExport = exportar;
  const auto restaurar = qScopeGuard([carpeta] { dm_->CarpetaExport = carpeta; });
  const ov::testing::ScopedUmask mascara(0);
  TFormConsulta* form = Abrir("ID_COMANDO=1");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->CodigoInforme(), "INF000001");
  EXPECT_TRUE(form->TablasParametros().empty());
  for (const char* extension : {"txt", "html", "csv", "pdf"})
    ficheros_ << dir_.filePath(QString("activos.") + extension);
  QString titulo;
  EnLaPrevia([&](TReportPreviewForm& previa) {
    titulo = form->frReport41->PreparedReport().title;
    for (int formato : {efText, efHtml, efCsv, efPdf}) previa.Panel().Export(formato);
    EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(&previa, "informe-activos")));
  });
  ImprimirInforme(form, false);
  ASSERT_EQ(nombres_.size(), 4);
  for (const QString& nombre : nombres_) EXPECT_EQ(QFileInfo(nombre).path(), exportar) << nombre.toStdString();
  for (const char* extension : {"txt", "html", "csv", "pdf"})
    EXPECT_EQ(ov::testing::PermissionBits(dir_.filePath(QString("activos.") + extension)), 0600u) << extension;

  const QString texto = Leer(dir_.filePath("activos.txt"));
  for (const char* esperado :
       {"Centro: NAVE2 - Nave de montaje", "PUENTE1", "Puente grúa 10 t", "Activos del centro: 3", "Página 1 de 1"})
    EXPECT_TRUE(texto.contains(QString::fromUtf8(esperado))) << esperado << "\n" << texto.toStdString();
  // The CSV reads without the report: the title, the column titles, then each group's line
  // before its rows and its count after them.
  EXPECT_EQ(Leer(dir_.filePath("activos.csv")).split('\n', Qt::SkipEmptyParts),
            QStringList({titulo, "Código;Activo", "Centro: NAVE2 - Nave de montaje", "CALD01;Caldera de gas",
                         "CARR01;Carretilla elevadora eléctrica", "PUENTE1;Puente grúa 10 t", "Activos del centro: 3",
                         "Centro: OBRA1 - Obra Polígono Norte", "GEN01;Grupo electrógeno 100 kVA",
                         "Activos del centro: 1", "Centro: TALLER - Taller central",
                         "COMP01;Compresor de tornillo 15 kW", "TORNO1;Torno CNC", "Activos del centro: 2"}));
  EXPECT_TRUE(titulo.endsWith("Activos por centro")) << titulo.toStdString();
  EXPECT_TRUE(Leer(dir_.filePath("activos.html")).contains("Carretilla elevadora eléctrica"));
  const QString pdf = TextoDelPdf(dir_.filePath("activos.pdf"));
  EXPECT_TRUE(pdf.contains("Centro: TALLER - Taller central")) << pdf.toStdString();
  EXPECT_TRUE(pdf.contains("Grupo electrógeno 100 kVA")) << pdf.toStdString();
}

// The cells of a spreadsheet file in SYLK, by row: the text or number of each, empty where none.
QList<QStringList> CeldasSylk(const QString& texto) {
  QList<QStringList> filas;
  int fila = 0, columna = 0;
  for (const QString& linea : texto.split('\n', Qt::SkipEmptyParts)) {
    // A format record ("F;") may give the address of the cell record that follows it.
    if (!linea.startsWith("C;") && !linea.startsWith("F;")) continue;
    QString valor;
    for (const QString& parte : linea.mid(2).split(';')) {
      if (parte.startsWith('Y')) fila = parte.mid(1).toInt();
      if (parte.startsWith('X')) columna = parte.mid(1).toInt();
      if (parte.startsWith('K')) valor = parte.mid(1).remove('"');
    }
    if (linea.startsWith("F;") || fila < 1 || columna < 1) continue;
    while (filas.size() < fila) filas << QStringList();
    QStringList& celdas = filas[fila - 1];
    while (celdas.size() < columna) celdas << QString();
    celdas[columna - 1] = valor;
  }
  return filas;
}

// The spreadsheet export of a report's rows: a first row of the columns' labels, and on each row
// its group's value (the groups of a report are columns of its rows).
TEST_F(FormConsultaTest, TheSpreadsheetExportOfAReportHasItsTitlesAndEachRowsGroup) {
  const struct {
    const char* codigo;
    QStringList titulos;
    QStringList primera;
  } casos[] = {
      {"ID_COMANDO=1",
       {"Centro", "Nombre del centro", "Activo", "Nombre del activo", "Almacén"},
       {"NAVE2", "Nave de montaje", "CALD01", "Caldera de gas", "ALM01"}},
      {"INFORME=INF000002;NOMBRE_TABLA=OV_INF_ALBARANES;P_FECHA_DESDE=01/03/2025;P_FECHA_HASTA=11/03/2025",
       {"Nº albarán", "Fecha", "Tipo de tercero", "Cliente", "Razón social", "Líneas", "Base total"},
       {"1001"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    TFormConsulta* form = Abrir(c.codigo);
    ASSERT_TRUE(form);
    std::vector<TDataSet*> datos;
    ASSERT_GT(form->GetDatasetsNivel(1, datos), 0);
    const QString fichero = dir_.filePath("informe.slk");
    ExportarSYLK(*datos.front(), fichero);
    const QList<QStringList> filas = CeldasSylk(Leer(fichero));
    ASSERT_GT(filas.size(), 2);
    EXPECT_EQ(filas[0], c.titulos);
    EXPECT_EQ(filas[1].mid(0, c.primera.size()), c.primera);
    for (const QStringList& fila : filas.mid(1)) EXPECT_FALSE(fila.value(0).isEmpty()) << fila.join(';').toStdString();
  }
}

// The texts of the current row of the grid that shows the dataset.
QStringList FilaDeLaRejilla(TForm* form, TDataSet* dataSet) {
  for (TDBGrid* grid : form->findChildren<TDBGrid*>()) {
    if (!grid->isVisible() || !grid->DataSource() || grid->DataSource()->DataSet() != dataSet) continue;
    QStringList textos;
    for (int columna = 0; columna < grid->model()->columnCount(); ++columna)
      textos << grid->model()->index(grid->Row(), columna).data().toString();
    return textos;
  }
  return {};
}

// A report walks its rows: the grid and the form's title stay on the row the user was on.
TEST_F(FormConsultaTest, TheGridAndTitleStayOnTheCurrentRowWhenAReportRuns) {
  TFormConsulta* form = Abrir("INFORME=INF000001;NOMBRE_TABLA=VW_INF_ACTIVOS_CENTRO");
  ASSERT_TRUE(form);
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  std::vector<TDataSet*> datos;
  ASSERT_GT(form->GetDatasetsNivel(1, datos), 0);
  TDataSet* filas = datos.front();
  ASSERT_TRUE(filas->Locate("CODIGO", "GEN01", 0));
  ProcessPosted();
  ov::testing::RunIdle();
  const QString titulo = form->Caption();
  ASSERT_TRUE(FilaDeLaRejilla(form, filas).contains("GEN01"));
  // Also while the preview is open in front of it.
  EnLaPrevia([&](TReportPreviewForm&) {
    ProcessPosted();
    ov::testing::RunIdle();
    EXPECT_TRUE(FilaDeLaRejilla(form, filas).contains("GEN01")) << FilaDeLaRejilla(form, filas).join('|').toStdString();
    EXPECT_EQ(form->Caption().toStdString(), titulo.toStdString());
  });
  ImprimirInforme(form, false);
  ProcessPosted();
  ov::testing::RunIdle();
  EXPECT_EQ(filas->FieldByName("CODIGO")->AsString(), "GEN01");
  EXPECT_TRUE(FilaDeLaRejilla(form, filas).contains("GEN01")) << FilaDeLaRejilla(form, filas).join('|').toStdString();
  EXPECT_EQ(form->Caption().toStdString(), titulo.toStdString());
}

// An idle pass sets the report's title once: one that set it again each pass (the record's and
// the statement's in turn) kept the program and the window manager busy. So also on a statement
// with no table, as Consultas SQL opens one with a parameter.
TEST_F(FormConsultaTest, AnIdlePassLeavesTheReportsTitleAsItIs) {
  TKelComando sentencia;
  sentencia.SetSQL("select CODIGO, NOMBRE from OV_ACTIVO where CODIGO >= :P_DESDE");
  sentencia.Parametros().Add("TIPO_FORM=REJILLA");
  sentencia.SetMostrarTodo(true);
  const struct {
    QString codigo;
    const char* titulo;
  } casos[] = {
      {"INFORME=INF000001;NOMBRE_TABLA=VW_INF_ACTIVOS_CENTRO", "Activos por centro"},
      {sentencia.Texto(), "] Activos"},
  };
  for (const auto& c : casos) {
    TFormConsulta* form = Abrir(c.codigo);
    ASSERT_TRUE(form) << c.codigo.toStdString();
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    ProcessPosted();
    ov::testing::RunIdle();
    const QString titulo = form->Caption();
    struct Cambios : QObject {
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowTitleChange) ++n;
        return false;
      }
      int n = 0;
    } cambios;
    form->installEventFilter(&cambios);
    for (int i = 0; i < 3; ++i) {
      form->PonerTitulo();
      ov::testing::RunIdle();
    }
    form->removeEventFilter(&cambios);
    EXPECT_EQ(cambios.n, 0) << c.codigo.toStdString();
    EXPECT_EQ(form->Caption(), titulo);
    EXPECT_TRUE(titulo.contains(c.titulo)) << titulo.toStdString();
    delete form;
  }
}

// The designer's own preview is the form's: its exports are proposed in the export folder, and
// the grid and the form's title stay on the user's row. Neither preview writes the form's title
// (with the connection's name) into the design, which is what is stored.
TEST_F(FormConsultaTest, TheDesignersPreviewExportsToTheExportFolderAndKeepsTheRowAndTheDesignsTitle) {
  const QString exportar = dir_.filePath("Exportaciones");
  ASSERT_TRUE(QDir().mkpath(exportar));
  const QString carpeta = dm_->CarpetaExport;
  dm_->CarpetaExport = exportar;
  const auto restaurar = qScopeGuard([carpeta] { dm_->CarpetaExport = carpeta; });
  TFormConsulta* form = Abrir("INFORME=INF000001;NOMBRE_TABLA=VW_INF_ACTIVOS_CENTRO");
  ASSERT_TRUE(form);
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  std::vector<TDataSet*> datos;
  ASSERT_GT(form->GetDatasetsNivel(1, datos), 0);
  TDataSet* filas = datos.front();
  ASSERT_TRUE(filas->Locate("CODIGO", "GEN01", 0));
  ProcessPosted();
  ov::testing::RunIdle();
  const QString titulo = form->Caption();
  EnLaPrevia([](TReportPreviewForm&) {});
  ImprimirInforme(form, false);
  const QString disenado = form->frReport41->Title();
  EXPECT_FALSE(disenado.startsWith('[')) << disenado.toStdString();

  ficheros_ << dir_.filePath("desde-el-disenador.txt");
  ModalDriver::Instance().NextForm<TReportDesignerForm>([&](TReportDesignerForm& disenador) {
    EnLaPrevia([](TReportPreviewForm& previa) { previa.Panel().Export(efText); });
    disenador.Command("Vista preliminar")->Execute();
    ProcessPosted();
    ov::testing::RunIdle();
    EXPECT_EQ(filas->FieldByName("CODIGO")->AsString(), "GEN01");
    EXPECT_EQ(form->Caption().toStdString(), titulo.toStdString());
    EXPECT_EQ(disenador.Design().title, disenado);
    disenador.SetModalResult(mrOk);
  });
  form->Diseo1->Click();
  ProcessPosted();
  ASSERT_EQ(nombres_.size(), 1);
  EXPECT_EQ(QFileInfo(nombres_[0]).path(), exportar);
  EXPECT_TRUE(QFileInfo::exists(dir_.filePath("desde-el-disenador.txt")));
  ov::testing::RunIdle();
  EXPECT_EQ(filas->FieldByName("CODIGO")->AsString(), "GEN01");
  EXPECT_EQ(form->Caption().toStdString(), titulo.toStdString());
  EXPECT_EQ(form->frReport41->Title(), disenado);
}

// The delivery-note report runs by itself on the dates of its parameter string, says them under
// its title, and its CSV keeps the title, the dates and the total.
TEST_F(FormConsultaTest, ParametersGivenInTheParameterStringRunTheReportByItself) {
  QPointer<TFormConsulta> form;
  QString csv, legible, texto, titulo;
  EnLaPrevia([&](TReportPreviewForm&) {
    const TPreparedReport& informe = form->frReport41->PreparedReport();
    csv = ReportAsCsv(informe, ccDataOnly).remove(QLatin1Char(0x0d));
    legible = ReportAsCsv(informe).remove(QLatin1Char(0x0d));
    texto = ReportAsText(informe);
    titulo = informe.title;
  });
  form = qobject_cast<TFormConsulta*>(
      CrearFormHijo(principal_, &TFormConsulta::staticMetaObject, 0,
                    "ID_COMANDO=2;P_FECHA_DESDE=01/03/2025;P_FECHA_HASTA=11/03/2025;AUTO_PRELIMINAR=S"));
  ASSERT_TRUE(form);
  ProcessPosted();
  const QStringList filas = csv.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(filas.size(), 2) << csv.toStdString();
  EXPECT_TRUE(filas[0].startsWith("1001;03/03/2025;")) << csv.toStdString();
  EXPECT_TRUE(filas[1].startsWith("1002;10/03/2025;")) << csv.toStdString();
  const QString periodo = "Desde el 01/03/2025 hasta el 11/03/2025";
  EXPECT_TRUE(texto.contains(periodo)) << texto.toStdString();
  const QStringList lineas = legible.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lineas.size(), 6) << legible.toStdString();
  EXPECT_EQ(lineas.mid(0, 3), QStringList({titulo, periodo, "Albarán;Fecha;Cliente;Líneas;Base"}));
  EXPECT_EQ(lineas.mid(3, 2), filas);
  EXPECT_TRUE(lineas[5].startsWith("Total: ")) << lineas[5].toStdString();
  // Accepted after the preview: the form closed by itself.
  EXPECT_TRUE(form.isNull());
}

// Each report keeps its own window layout: one with two parameters is not cut to the height
// another report was closed with.
TEST_F(FormConsultaTest, EachReportKeepsItsOwnWindowLayout) {
  QObject arranque;
  arranque.setProperty("XMLFileName", dir_.filePath("ovanta.xml"));
  RegistrarArranque(&arranque);
  const auto fin = qScopeGuard([] { RegistrarArranque(nullptr); });
  QPointer<TFormConsulta> activos = Abrir("ID_COMANDO=1");
  ASSERT_TRUE(activos);
  activos->SetHeight(90);
  activos->Close();
  ProcessPosted();
  ASSERT_TRUE(activos.isNull());

  TFormConsulta* albaranes = Abrir("ID_COMANDO=2");
  ASSERT_TRUE(albaranes);
  albaranes->Show();
  ProcessPosted();
  TKelDBEdit* hasta = nullptr;
  for (auto* edit : albaranes->findChildren<TKelDBEdit*>())
    if (edit->DataField() == "P_FECHA_HASTA") hasta = edit;
  ASSERT_TRUE(hasta);
  const QWidget* pagina = hasta->parentWidget();
  EXPECT_LE(hasta->geometry().bottom(), pagina->rect().bottom());
  EXPECT_LE(pagina->mapTo(albaranes, pagina->rect().bottomLeft()).y(), albaranes->height());
}

TEST_F(FormConsultaTest, GenFormConsultaOpensAReportForItsConnection) {
  TFormConsulta* form = GenFormConsulta(principal_, "INF000001", "VW_INF_ACTIVOS_CENTRO", false);
  ASSERT_TRUE(form);
  forms_ << form;
  EXPECT_EQ(form->CodigoInforme(), "INF000001");
  EXPECT_EQ(form->Comando().NombreTabla(), "VW_INF_ACTIVOS_CENTRO");
  EXPECT_TRUE(form->isVisible());

  QPointer<TFormConsulta> modal;
  ModalDriver::Instance().NextForm<TFormConsulta>([&modal](TFormConsulta& f) {
    modal = &f;
    EXPECT_EQ(f.Comando().NombreTabla(), "OV_INF_ALBARANES");
    f.SetModalResult(mrCancel);
  });
  EXPECT_EQ(GenFormConsulta(principal_, QString(), "OV_INF_ALBARANES", true), nullptr);
  EXPECT_TRUE(modal.isNull());

  EXPECT_EQ(ErrorOf([] { GenFormConsulta(nullptr, QString(), "ALMACEN", false); }),
            "unitformconsulta.GenFormConsulta error interno: No se puede averiguar el datamodule.");
}

// Printers that record the pages each one printed.
class ImpresorasPrueba : public PrinterCatalog {
 public:
  QStringList PrinterNames() const override { return {"Oficina", "Almacén"}; }
  QString CurrentPrinter() const override { return actual; }
  void SetCurrentPrinter(const QString& name) override { actual = name; }
  std::unique_ptr<TPrintJob> StartJob(const QString& printer, const QString&) override {
    struct Trabajo : TPrintJob {
      Trabajo(QStringList& paginas, QString impresora) : paginas_(paginas), impresora_(std::move(impresora)) {}
      void PrintPage(const TPreparedPage&) override { paginas_ << impresora_; }
      void Finish() override {}
      QStringList& paginas_;
      QString impresora_;
    };
    return std::make_unique<Trabajo>(paginas, printer);
  }
  QString actual = "Oficina";
  QStringList paginas;
};

TEST_F(FormConsultaTest, AutomaticPrintingGoesToTheNamedPrinterWithoutADialog) {
  auto propias = std::make_unique<ImpresorasPrueba>();
  ImpresorasPrueba* impresoras = propias.get();
  std::unique_ptr<PrinterCatalog> anteriores = InstallPrinterCatalog(std::move(propias));
  const TPrintDialog dialogo = PrintDialog();
  int dialogos = 0;
  PrintDialog() = [&dialogos](TPrintSettings&, int) {
    ++dialogos;
    return false;
  };
  const QString fechas = "ID_COMANDO=2;P_FECHA_DESDE=01/03/2025;P_FECHA_HASTA=31/03/2025;AUTO_IMPRIMIR=S;";
  Abrir(fechas + "IMPRESORA=Almacén");
  EXPECT_EQ(impresoras->paginas, QStringList({"Almacén"}));
  EXPECT_EQ(impresoras->actual, "Oficina");
  EXPECT_EQ(dialogos, 0);
  // Printed by itself, the form closed.
  EXPECT_TRUE(forms_.last().isNull());

  // A printer that does not exist: the print dialog (cancelled here).
  Abrir(fechas + "IMPRESORA=Otra");
  EXPECT_EQ(dialogos, 1);
  EXPECT_EQ(impresoras->paginas.size(), 1);
  PrintDialog() = dialogo;
  InstallPrinterCatalog(std::move(anteriores));
}

TEST_F(FormConsultaTest, MissingParametersWaitForTheUser) {
  TFormConsulta* form = Abrir("ID_COMANDO=2;P_FECHA_DESDE=01/03/2025;AUTO_PRELIMINAR=S");
  ASSERT_TRUE(form);
  ASSERT_EQ(form->TablasParametros().size(), 1u);
  TKelMemoryTable* parametros = form->TablasParametros().front();
  EXPECT_EQ(parametros->FieldByName("P_FECHA_DESDE")->AsString(), "01/03/2025");
  EXPECT_FALSE(parametros->FieldByName("P_SIMULACION")->Visible());
  QStringList edits;
  for (TKelDBEdit* edit : form->PCCab->findChildren<TKelDBEdit*>()) edits << edit->DataField();
  edits.sort();
  EXPECT_EQ(edits, QStringList({"P_FECHA_DESDE", "P_FECHA_HASTA"}));
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(form, "informe-parametros")));

  // The user gives the end date and accepts: the data follow, then the preview.
  parametros->Edit();
  parametros->FieldByName("P_FECHA_HASTA")->SetAsString("31/03/2025");
  QString csv;
  EnLaPrevia([&](TReportPreviewForm&) {
    csv = ReportAsCsv(form->frReport41->PreparedReport(), ccDataOnly).remove(QLatin1Char(0x0d));
  });
  QPointer<TFormConsulta> vigilado = form;
  form->BtnAceptar->click();
  ProcessPosted();
  EXPECT_EQ(csv.count('\n'), 2) << csv.toStdString();  // 1003 was made in test mode
  EXPECT_TRUE(vigilado.isNull());
}

// Opened from the menu, the dates typed as soon as the form shows go into its first parameter and
// stay there.
TEST_F(FormConsultaTest, DatesTypedAsSoonAsTheFormShowsAreKept) {
  auto* form =
      qobject_cast<TFormConsulta*>(CrearFormHijo(principal_, &TFormConsulta::staticMetaObject, 0, "ID_COMANDO=2"));
  ASSERT_TRUE(form);
  forms_ << form;
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  ov::testing::KeysTo(form, "01/03/2025");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ov::testing::KeysTo(form, "11/03/2025");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ProcessPosted();
  ov::testing::RunIdle();
  ASSERT_EQ(form->TablasParametros().size(), 1u);
  TKelMemoryTable* parametros = form->TablasParametros().front();
  EXPECT_EQ(parametros->FieldByName("P_FECHA_DESDE")->AsString(), "01/03/2025");
  EXPECT_EQ(parametros->FieldByName("P_FECHA_HASTA")->AsString(), "11/03/2025");
}

// The menu's report entries store AUTO_PRELIMINAR=S with their command: Aceptar shows the report
// with the rows of the parameters just typed.
TEST_F(FormConsultaTest, AceptarOnAMenuEntryPreviewsTheReportWithItsRows) {
  const struct {
    const char* codigo;
    QStringList parametros;  // NAME=value typed by the user
    int filas;
  } casos[] = {
      {"ID_COMANDO=1", {}, 6},
      {"ID_COMANDO=2", {"P_FECHA_DESDE=01/03/2025", "P_FECHA_HASTA=11/03/2025"}, 2},
  };
  for (const auto& c : casos) {
    QPointer<TFormConsulta> form = Abrir(c.codigo);
    ASSERT_TRUE(form) << c.codigo;
    for (const QString& par : c.parametros) {
      TKelMemoryTable* parametros = form->TablasParametros().front();
      parametros->Edit();
      parametros->FieldByName(par.section('=', 0, 0))->SetAsString(par.section('=', 1));
    }
    QString csv;
    bool previa = false;
    EnLaPrevia([&](TReportPreviewForm&) {
      previa = true;
      csv = ReportAsCsv(form->frReport41->PreparedReport(), ccDataOnly).remove(QLatin1Char(0x0d));
    });
    form->BtnAceptar->click();
    ProcessPosted();
    EXPECT_TRUE(previa) << c.codigo;
    EXPECT_EQ(csv.split('\n', Qt::SkipEmptyParts).size(), c.filas) << c.codigo << "\n" << csv.toStdString();
    EXPECT_TRUE(form.isNull()) << c.codigo;
  }
}

// Left empty, the dates are named instead of an empty report, and the form stays for them. The
// report's title is the form's without the current row that the form's caption shows.
TEST_F(FormConsultaTest, EmptyDatesAreNamedAndTheTitleCarriesNoRow) {
  QPointer<TFormConsulta> form = Abrir("ID_COMANDO=2");
  ASSERT_TRUE(form);
  EXPECT_EQ(ErrorOf([&] { ImprimirInforme(form, false); }),
            "No hay datos para el informe: falta indicar Desde, Hasta.");
  ASSERT_TRUE(form);
  TKelMemoryTable* parametros = form->TablasParametros().front();
  parametros->Edit();
  parametros->FieldByName("P_FECHA_DESDE")->SetAsString("01/03/2025");
  parametros->FieldByName("P_FECHA_HASTA")->SetAsString("11/03/2025");
  parametros->Post();
  form->AbrirDatasetsNivel(1);
  form->FormPonerTitulo(form);
  const QString caption = form->Caption();
  QString titulo;
  EnLaPrevia([&](TReportPreviewForm&) { titulo = form->frReport41->PreparedReport().title; });
  ImprimirInforme(form, false);
  ProcessPosted();
  EXPECT_TRUE(titulo.endsWith("Albaranes entre fechas")) << titulo.toStdString();
  EXPECT_TRUE(caption.startsWith(titulo + " - ")) << caption.toStdString();
}

TEST_F(FormConsultaTest, ReportRowsAreFoundOrMadeOnce) {
  Exec({"delete from VW_TPV_INFORME_FR where CODIGO not in ('INF000001', 'INF000002')"});
  const QString sql = "select CODIGO, DESCRIPCION, ID_COMANDO from VW_TPV_INFORME_FR order by CODIGO";
  TFormConsulta* form = Abrir("ID_COMANDO=5");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->CodigoInforme(), "INF000003");
  TFormConsulta* otra = Abrir("ID_COMANDO=5");
  ASSERT_TRUE(otra);
  EXPECT_EQ(otra->CodigoInforme(), "INF000003");
  Abrir("INFORME=PRUEBA;NOMBRE_TABLA=ALMACEN");
  EXPECT_EQ(Consultar(sql), QStringList({"INF000001|Activos por centro|1", "INF000002|Albaranes entre fechas|2",
                                         "INF000003|Inf. FR para comando 5|5", "PRUEBA|Inf. FR|<null>"}));

  const QString largo = "INFORME_DE_MAS_DE_20_";
  const QString error = ErrorOf([&] {
    CrearFormHijo(principal_, &TFormConsulta::staticMetaObject, 0, "INFORME=" + largo + ";NOMBRE_TABLA=ALMACEN");
  });
  EXPECT_EQ(error, "El código del informe no puede superar 20 carácteres (" + largo + ")");
  EXPECT_EQ(Consultar(sql).size(), 4);
  ProcessPosted();
}

TEST_F(FormConsultaTest, WithoutADesignNothingIsPrinted) {
  TFormConsulta* form = Abrir("INFORME=SIN_DISENO;NOMBRE_TABLA=ALMACEN");
  EXPECT_EQ(ErrorOf([form] { ImprimirInforme(form, false); }),
            "No se ha definido ningún diseño para el informe actual.");
}

TEST_F(FormConsultaTest, AForeignDesignIsRefusedAndKept) {
  Exec(
      {"update or insert into VW_TPV_INFORME_FR (CODIGO, PLANTILLA) values ('AJENO', "
       "'object frReport: TfrReport end') matching (CODIGO)"});
  TFormConsulta* form = Abrir("INFORME=AJENO;NOMBRE_TABLA=ALMACEN");
  EXPECT_EQ(ErrorOf([form] { ImprimirInforme(form, false); }),
            "El diseño del informe no está en el formato de este programa.");
  EXPECT_EQ(ErrorOf([form] { form->Diseo1Click(nullptr); }),
            "El diseño del informe no está en el formato de este programa.");
  EXPECT_FALSE(form->DisenoModificado());
  form->Close();
  ProcessPosted();
  EXPECT_EQ(Plantilla("AJENO"), "object frReport: TfrReport end");
}

// The designer changes the title of the delivery-note report.
void CambiarTitulo(const QString& titulo) {
  ModalDriver::Instance().NextForm<TReportDesignerForm>([titulo](TReportDesignerForm& disenador) {
    disenador.Change([titulo](TReportDesign& diseno) { diseno.title = titulo; });
    disenador.SetModalResult(mrOk);
  });
}

TEST_F(FormConsultaTest, ADesignChangedInTheDesignerIsSavedAtTheClose) {
  const QString original = Plantilla("INF000002");
  TFormConsulta* form = Abrir("ID_COMANDO=2");
  CambiarTitulo("Albaranes del mes");
  form->Diseo1->Click();
  EXPECT_TRUE(form->DisenoModificado());
  EXPECT_EQ(form->frReport41->Design().title, "Albaranes del mes");
  EXPECT_EQ(Plantilla("INF000002"), original);

  QPointer<TFormConsulta> vigilado = form;
  Responder(true);
  form->Close();
  ProcessPosted();
  EXPECT_EQ(preguntas_, QStringList({"Ha cambiado el diseño del informe, ¿lo quiere guardar?"}));
  EXPECT_TRUE(vigilado.isNull());
  const QString guardada = Plantilla("INF000002");
  EXPECT_TRUE(guardada.contains("title=\"Albaranes del mes\"")) << guardada.toStdString();
  EXPECT_TRUE(guardada.contains("frDSOV_INF_ALBARANES.BASE_TOTAL"));

  // Answering no keeps what is stored.
  form = Abrir("ID_COMANDO=2");
  CambiarTitulo("Otro título");
  form->Diseo1->Click();
  Responder(false);
  form->Close();
  ProcessPosted();
  EXPECT_EQ(Plantilla("INF000002"), guardada);
  Exec({"update VW_TPV_INFORME_FR set PLANTILLA = '" + QString(original).replace("'", "''") +
        "' where CODIGO = 'INF000002'"});
}

TEST_F(FormConsultaTest, TheReportRowAndDesignAreWrittenWithoutTheFormsPendingWork) {
  Exec({"delete from VW_TPV_INFORME_FR where CODIGO = 'PROPIA'"});
  TFormConsulta* form = Abrir("INFORME=PROPIA;NOMBRE_TABLA=ALMACEN");
  ASSERT_TRUE(form);
  const QString nombre = Consultar("select NOMBRE from ALMACEN where CODIGO = 'ALM01'").value(0);
  // The form's transaction holds an edit the user has not accepted.
  TIBSQL pendiente;
  pendiente.SetDatabase(form->IBT()->DefaultDatabase());
  pendiente.SetTransaction(form->IBT());
  if (!form->IBT()->Active()) form->IBT()->StartTransaction();
  pendiente.SetSQL("update ALMACEN set NOMBRE = 'Sin aceptar' where CODIGO = 'ALM01'");
  pendiente.ExecQuery();
  const struct {
    const char* name;
    std::function<void()> escribir;
  } casos[] = {{"the report row",
                [&] {
                  Exec({"delete from VW_TPV_INFORME_FR where CODIGO = 'PROPIA'"});
                  form->InsertarInforme();
                }},
               {"the design", [&] {
                  CambiarTitulo("Propio");
                  form->Diseo1->Click();
                  form->GuardarDiseno();
                }}};
  for (const auto& c : casos) {
    c.escribir();
    EXPECT_EQ(Consultar("select count(*) from VW_TPV_INFORME_FR where CODIGO = 'PROPIA'"), QStringList{"1"}) << c.name;
    EXPECT_EQ(Consultar("select NOMBRE from ALMACEN where CODIGO = 'ALM01'").value(0), nombre) << c.name;
    EXPECT_TRUE(form->IBT()->Active()) << c.name << ": the form's work is still pending";
  }
  EXPECT_TRUE(Plantilla("PROPIA").contains("title=\"Propio\""));
  form->IBT()->Rollback();
  EXPECT_EQ(Consultar("select NOMBRE from ALMACEN where CODIGO = 'ALM01'").value(0), nombre);
  Exec({"delete from VW_TPV_INFORME_FR where CODIGO = 'PROPIA'"});
}

TEST_F(FormConsultaTest, AFailedSaveIsReportedAndKeepsTheFormWithItsDesign) {
  Exec({"insert into BLOQUEO_INFORME values (1)"});
  const QString original = Plantilla("INF000001");
  TFormConsulta* form = Abrir("ID_COMANDO=1");
  CambiarTitulo("Bloqueado");
  form->Diseo1->Click();
  Responder(true);
  Responder(true);  // the error's message
  form->Close();
  ProcessPosted();
  ASSERT_EQ(preguntas_.size(), 2);
  EXPECT_TRUE(preguntas_[1].contains("El informe está bloqueado")) << preguntas_[1].toStdString();
  ASSERT_TRUE(forms_.last());
  EXPECT_TRUE(form->DisenoModificado());
  EXPECT_EQ(form->frReport41->Design().title, "Bloqueado");
  EXPECT_EQ(Plantilla("INF000001"), original);

  // Once the block is gone the same design is saved.
  Exec({"delete from BLOQUEO_INFORME"});
  Responder(true);
  form->Close();
  ProcessPosted();
  EXPECT_FALSE(forms_.last());
  EXPECT_TRUE(Plantilla("INF000001").contains("title=\"Bloqueado\""));
  Exec({"update VW_TPV_INFORME_FR set PLANTILLA = '" + QString(original).replace("'", "''") +
        "' where CODIGO = 'INF000001'"});
}

}  // namespace
}  // namespace ov::test
