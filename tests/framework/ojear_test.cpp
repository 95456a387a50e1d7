// The lookup (F6) of fields without lookup data on a grid of a real table: long texts in the
// text box, colours, pictures and dates in their dialogs, and the fields that have none.
#include "frameworktest.h"
#include "guitestsupport.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "framework/keldbgrid.h"
#include "framework/unitformbase.h"
#include "framework/unitkeldlgsimpletextbox.h"
#include "framework/unitkelformbase.h"
#include "platform/dateutils.h"
#include "platform/fields.h"
#include "platform/gui/actions.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/graphics.h"

#include <QImage>
#include <QTemporaryDir>

namespace ov::test {

using namespace ov::testing;

namespace {

// One row of every kind a lookup treats by itself.
class TFormCampos : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
  // Query, DS and Grid are created in CreateComponents and are null until then.
  TKelIBDataSet* Query = nullptr;
  TKelDataSource* DS = nullptr;
  TKelDBGrid* Grid = nullptr;

 protected:
  // One row, ID = 1, is read. The modify SQL writes every tested column back, and the grid shows
  // that row through DS.
  void CreateComponents() override {
    TFormBase::CreateComponents();
    SetBounds(0, 0, 700, 300);
    Query = new TKelIBDataSet(this);
    Query->SetName("Query");
    Query->SetTransaction(IBT());
    Query->SetSelectSQL({"select * from OV_PRUEBA_OJEAR where ID = 1"});
    Query->SetModifySQL({"update OV_PRUEBA_OJEAR set COLOR_FONDO = :COLOR_FONDO, COLOR_ANCHO = :COLOR_ANCHO, "
                         "NOTAS = :NOTAS, CORTO = :CORTO, FECHA = :FECHA, FOTO = :FOTO, CONSULTA_SQL = :CONSULTA_SQL, "
                         "TEXTO = :TEXTO where ID = :OLD_ID"});
    DS = new TKelDataSource(this);
    DS->SetName("DS");
    DS->SetDataSet(Query);
    Grid = new TKelDBGrid(this, this);
    Grid->SetName("Grid");
    Grid->SetAlign(alClient);
    Grid->SetDataSource(DS);
  }
  // The query opens only when the form opens its datasets, after the transaction has been set in
  // CreateComponents.
  void DoAbrirDatasets() override { Query->Open(); }
};

// An empty owner form; SetUp gives it the current connection's data module before the tested form
// is created under it.
class TFormDuenoCampos : public TKelFormBase {
  Q_OBJECT
 public:
  using TKelFormBase::TKelFormBase;
};

// The dialogs answer what the test sets and record what was asked.
class Dialogos : public DialogProvider {
 public:
  // Message, Input and Folder record nothing and always decline, so a lookup that asks them shows
  // up only in a wrong result.
  TModalResult Message(const QString&, const QString&, TMsgDlgType, TMsgDlgButtons) override { return mrCancel; }
  bool Input(const QString&, const QString&, QString&) override { return false; }
  // An empty fichero answers as a cancelled file choice; otherwise the one path is handed back.
  bool File(TFileRequest& request) override {
    pedidos << "fichero";
    if (fichero.isEmpty()) return false;
    request.files = {fichero};
    return true;
  }
  bool Folder(const QString&, QString&) override { return false; }
  // Color always accepts. It keeps the colour it was opened with in colorInicial and answers with
  // color.
  bool Color(TColor& valor) override {
    pedidos << "color";
    colorInicial = valor;
    valor = color;
    return true;
  }
  // The whole request is kept, including its date and its under rectangle, before the answer. An
  // invalid fecha answers as a cancelled choice and leaves request.date untouched.
  bool Date(TDateRequest& request) override {
    pedidos << "fecha";
    peticion = request;
    if (!fecha.isValid()) return false;
    request.date = fecha;
    return true;
  }

  QStringList pedidos;
  TColor color = 0;
  TColor colorInicial = 0;
  QString fichero;
  QDate fecha;
  TDateRequest peticion;
};

class OjearCamposTest : public DemoSuite {
 protected:
  // The cases show that the declared widths choose the lookup. COLOR_FONDO at varchar(8) opens the
  // colour dialog and COLOR_ANCHO at varchar(10) opens nothing. NOTAS at varchar(60) gets the text
  // box and CORTO at varchar(59) gets nothing.
  static void SetUpTestSuite() {
    DemoSuite::SetUpTestSuite();
    Exec({"create table OV_PRUEBA_OJEAR (ID integer not null primary key, COLOR_FONDO varchar(8), "
          "COLOR_ANCHO varchar(10), NOTAS varchar(60), CORTO varchar(59), FECHA date, FOTO blob sub_type 0, "
          "CONSULTA_SQL blob sub_type 0, TEXTO blob sub_type 1)"});
    Exec({"insert into OV_PRUEBA_OJEAR (ID) values (1)"});
    RegisterFormClass<TFormCampos>();
    RegisterFormClass<TFormDuenoCampos>();
    Configurar();
    // The main data module is created once for the suite and kept in a static; TearDownTestSuite
    // deletes it.
    principal_ = CrearPrincipal().release();
    TestDMPrincipal::Configure = nullptr;
  }
  static void TearDownTestSuite() {
    delete principal_;
    DemoSuite::TearDownTestSuite();
  }
  void SetUp() override {
    // Every test starts with the looked-up columns of row 1 null, whatever an earlier test stored.
    Exec({"update OV_PRUEBA_OJEAR set COLOR_FONDO = null, NOTAS = null, FECHA = null, FOTO = null, "
          "CONSULTA_SQL = null where ID = 1"});
    // dialogos_ is a raw pointer into the provider now owned by the dialog slot. The previous
    // provider is kept in anterior_ and is given back in TearDown.
    auto dialogos = std::make_unique<Dialogos>();
    dialogos_ = dialogos.get();
    anterior_ = SetDialogProvider(std::move(dialogos));
    dueno_ = CreateDesigned<TFormDuenoCampos>(nullptr);
    dueno_->SetDataModule(principal_->GetConexionActual());
    form_ = CreateDesigned<TFormCampos>(dueno_);
    form_->SetDMPrincipal(principal_);
    // With the grid active, GetCampoActivo reports the field of the selected column, and Ojear
    // relies on that.
    ASSERT_TRUE(ShowAndActivate(form_));
    form_->SetActiveControl(form_->Grid);
    ASSERT_TRUE(ProcessPosted());
  }
  void TearDown() override {
    // form_ is deleted before dueno_, the owner it was created under, and only then is the old
    // dialog provider restored.
    delete form_;
    delete dueno_;
    SetDialogProvider(std::move(anterior_));
    ASSERT_TRUE(ProcessPosted());
    DemoSuite::TearDown();
  }
  TField* Campo(const char* nombre) const { return form_->Query->FieldByName(nombre); }
  // The field's text; a date as yyyy-MM-dd.
  QString Valor(const char* nombre) const {
    TField* campo = Campo(nombre);
    // Dates are compared as ISO text, for example 2026-03-15; any other field, a null date
    // included, gives AsString.
    if (IsDateTimeType(campo->DataType()) && !campo->IsNull())
      return DateTimeToQDate(campo->AsDateTime()).toString(Qt::ISODate);
    return campo->AsString();
  }
  // F6 on the grid's column of the field; whether the lookup was handled.
  bool Ojear(const char* nombre) {
    // A dialog may have taken activation, so the form and grid are activated again first. The
    // column is chosen by field index, and the EXPECT checks that the active field is the
    // requested one before the DBOjear action runs.
    EXPECT_TRUE(ShowAndActivate(form_));
    form_->SetActiveControl(form_->Grid);
    form_->Grid->SetSelectedIndex(Campo(nombre)->Index());
    EXPECT_EQ(principal_->GetCampoActivo(), Campo(nombre));
    return principal_->EjecutarAccion(principal_->Accion("DBOjear"));
  }
  // The next text box gets the text and is accepted.
  static void Escribir(const QString& texto) {
    // texto is captured by value because the handler runs later, when the lookup opens its text
    // box.
    ModalDriver::Instance().NextForm<TKelDlgSimpleTextBox>([texto](TKelDlgSimpleTextBox& dlg) {
      KeysTo(&dlg, texto);
      KeyTo(&dlg, Qt::Key_Return);
    });
  }

  // Shared by every test of the suite, since it is created in SetUpTestSuite.
  static inline TDMPrincipal* principal_ = nullptr;
  TFormDuenoCampos* dueno_ = nullptr;
  TFormCampos* form_ = nullptr;
  Dialogos* dialogos_ = nullptr;
  std::unique_ptr<DialogProvider> anterior_;
};

TEST_F(OjearCamposTest, EachKindOfFieldHasItsOwnLookup) {
  // The png is a real 3x2 picture. notas.txt is an empty file, so choosing it gives a file that is
  // not a picture.
  QTemporaryDir carpeta;
  const QString png = carpeta.filePath("foto.png"), texto = carpeta.filePath("notas.txt");
  QImage imagen(3, 2, QImage::Format_RGB32);
  imagen.fill(Qt::red);
  ASSERT_TRUE(imagen.save(png));
  QFile(texto).open(QIODevice::WriteOnly);

  const struct Caso {
    const char* campo;
    std::function<void(Dialogos&)> preparar;
    bool manejado;
    QStringList pedidos;
    QString guardado;  // the field's text afterwards
  } casos[] = {
      {"COLOR_FONDO", [](Dialogos& d) { d.color = 0x4080FF; }, true, {"color"}, "004080ff"},
      {"COLOR_FONDO", [](Dialogos& d) { d.color = 0x10; }, true, {"color"}, "00000010"},
      {"COLOR_ANCHO", {}, false, {}, ""},
      {"NOTAS", [](Dialogos&) { Escribir("nota larga"); }, true, {}, "nota larga"},
      {"CORTO", {}, false, {}, ""},
      {"CONSULTA_SQL", [](Dialogos&) { Escribir("select 1"); }, true, {}, "select 1"},
      {"TEXTO", {}, false, {}, ""},  // the framework's memo below 60: no lookup data, nothing
      {"FOTO", [&](Dialogos& d) { d.fichero = texto; }, true, {"fichero"}, ""},  // not a picture
      {"FECHA", [](Dialogos& d) { d.fecha = QDate(2026, 3, 15); }, true, {"fecha"}, "2026-03-15"},
      {"FECHA", [](Dialogos&) {}, true, {"fecha"}, "2026-03-15"},  // no date chosen: kept
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.campo);
    *dialogos_ = Dialogos();
    if (caso.preparar) caso.preparar(*dialogos_);
    EXPECT_EQ(Ojear(caso.campo), caso.manejado);
    ASSERT_TRUE(ProcessPosted());
    EXPECT_EQ(dialogos_->pedidos, caso.pedidos);
    // The dialogs post; the text box leaves the edit to the grid.
    if (!caso.pedidos.isEmpty()) EXPECT_EQ(form_->Query->State(), dsBrowse);
    // The text box leaves the row in edit, so it is posted here and Valor then reads the stored
    // value.
    if (form_->Query->State() == dsEdit) form_->Query->Post();
    EXPECT_EQ(Valor(caso.campo), caso.guardado);
  }
  // The colour dialog started at the stored colour; the date dialog stood under the grid.
  EXPECT_EQ(dialogos_->peticion.date, QDate(2026, 3, 15));
  // under is the grid's rectangle in screen coordinates: its global top-left and its size.
  EXPECT_EQ(dialogos_->peticion.under, QRect(form_->Grid->mapToGlobal(QPoint(0, 0)), form_->Grid->size()));

  *dialogos_ = Dialogos();
  // Choosing the png stores it as bitmap bytes of the same 3x2 size, and the row is left in
  // browse.
  dialogos_->fichero = png;
  EXPECT_TRUE(Ojear("FOTO"));
  const QByteArray bytes = Campo("FOTO")->AsBytes();
  EXPECT_TRUE(bytes.startsWith("BM"));  // stored as a bitmap
  EXPECT_EQ(QImage::fromData(bytes).size(), QSize(3, 2));
  EXPECT_EQ(form_->Query->State(), dsBrowse);
}

TEST_F(OjearCamposTest, TheColourDialogStartsAtTheStoredColourAndTheDateAtToday) {
  form_->Query->Edit();
  // "00123456" is stored first, so the colour dialog must open at 0x123456, and its answer
  // 0x654321 is stored as "00654321".
  Campo("COLOR_FONDO")->SetAsString("00123456");
  form_->Query->Post();
  dialogos_->color = 0x654321;
  EXPECT_TRUE(Ojear("COLOR_FONDO"));
  EXPECT_EQ(dialogos_->colorInicial, 0x123456);
  EXPECT_EQ(Campo("COLOR_FONDO")->AsString(), "00654321");
  // FECHA is null, so the date dialog opens at today. fecha is left invalid, the dialog declines,
  // and the field stays null.
  EXPECT_TRUE(Ojear("FECHA"));
  EXPECT_EQ(dialogos_->peticion.date, QDate::currentDate());
  EXPECT_TRUE(Campo("FECHA")->IsNull());
}

}  // namespace

}  // namespace ov::test

#include "ojear_test.moc"
