// The shared actions on fields of every kind of a real table: the lookup (F6) of fields without
// lookup data (long texts in the text box, colours, pictures and dates in their dialogs), copy,
// cut and paste of blobs, pictures and memos, import and export of files, the previous value.
#include "frameworktest.h"
#include "guitestsupport.h"

#include "datasets/keldatasource.h"
#include "datasets/kelfields.h"
#include "datasets/kelibdataset.h"
#include "errorof.h"
#include "foundation/kelutils.h"
#include "framework/keldbgrid.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitformbase.h"
#include "framework/unitformseltab.h"
#include "framework/unitkeldlgsimpletextbox.h"
#include "framework/unitkelformbase.h"
#include "platform/dateutils.h"
#include "platform/dbgui/dbctrls.h"
#include "platform/fields.h"
#include "platform/gui/actions.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/graphics.h"
#include "platform/gui/stdctrls.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextCursor>

namespace ov::test {

using namespace ov::testing;

namespace {

// Two rows of every kind a lookup treats by itself; a data memo and a data picture below the grid.
class TFormCampos : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
  TKelIBDataSet* Query = nullptr;
  TKelDataSource* DS = nullptr;
  TKelDBGrid* Grid = nullptr;
  TDBMemo* Memo = nullptr;
  TDBImage* Imagen = nullptr;

 protected:
  // Builds a 700 by 300 form. The grid fills the top 200 pixels; the memo and the picture sit side
  // by side below it at y 210, bound through DS to TEXTO and FOTO.
  void CreateComponents() override {
    TFormBase::CreateComponents();
    SetBounds(0, 0, 700, 300);
    Query = Make<TKelIBDataSet>(this, "Query");
    Query->SetTransaction(IBT());
    Query->SetSelectSQL({"select * from OV_PRUEBA_OJEAR order by ID"});
    // The update writes every column except ID and finds the row by :OLD_ID. With no insert
    // statement set, the dataset can only edit rows.
    Query->SetModifySQL(
        {"update OV_PRUEBA_OJEAR set COLOR_FONDO = :COLOR_FONDO, COLOR_ANCHO = :COLOR_ANCHO, "
         "NOTAS = :NOTAS, CORTO = :CORTO, FECHA = :FECHA, FOTO = :FOTO, CONSULTA_SQL = :CONSULTA_SQL, "
         "TEXTO = :TEXTO, REF = :REF where ID = :OLD_ID"});
    DS = Make<TKelDataSource>(this, "DS");
    DS->SetDataSet(Query);
    Grid = Make<TKelDBGrid>(this, this, "Grid");
    Grid->SetAlign(alTop);
    Grid->SetHeight(200);
    Grid->SetDataSource(DS);
    Memo = Make<TDBMemo>(this, this, "Memo");
    Memo->setGeometry(0, 210, 300, 80);
    Memo->SetDataSource(DS);
    Memo->SetDataField("TEXTO");
    Imagen = Make<TDBImage>(this, this, "Imagen");
    Imagen->setGeometry(310, 210, 80, 80);
    Imagen->SetDataSource(DS);
    Imagen->SetDataField("FOTO");
  }
  void DoAbrirDatasets() override { Query->Open(); }
};

// The dialogs answer what the test sets and record what was asked.
class Dialogos : public DialogProvider {
 public:
  // Every message box answers Cancel.
  TModalResult Message(const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, TMsgDlgButtons) override {
    return mrCancel;
  }
  bool Input(const QString&, const QString&, QString&) override { return false; }
  // Every file request is recorded. An empty fichero returns false, as if the user cancelled;
  // otherwise that one file is handed back.
  bool File(TFileRequest& request) override {
    pedidos << "fichero";
    ficheroPedido = request;
    if (fichero.isEmpty()) return false;
    request.files = {fichero};
    return true;
  }
  bool Folder(const QString&, QString&) override { return false; }
  // The colour dialog always accepts: the starting colour is kept in colorInicial and is replaced
  // by the one the test set.
  bool Color(TColor& valor) override {
    pedidos << "color";
    colorInicial = valor;
    valor = color;
    return true;
  }
  // A default QDate is invalid, so unless a test sets fecha the request is recorded and then
  // refused.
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
  TFileRequest ficheroPedido;
};

class AccionesCamposTest : public FormaConDuenoSuite<TFormCampos> {
 protected:
  // The table is created on the suite database after the base setup, with two rows whose IDs stay
  // the same for the whole suite.
  static void SetUpTestSuite() {
    FormaConDuenoSuite::SetUpTestSuite();
    Exec(
        {"create table OV_PRUEBA_OJEAR (ID integer not null primary key, COLOR_FONDO varchar(8), "
         "COLOR_ANCHO varchar(10), NOTAS varchar(60), CORTO varchar(59), FECHA date, FOTO blob sub_type 0, "
         "CONSULTA_SQL blob sub_type 0, TEXTO blob sub_type 1, REF integer)"});
    Exec({"insert into OV_PRUEBA_OJEAR (ID) values (1)", "insert into OV_PRUEBA_OJEAR (ID) values (2)"});
  }
  // Every column is set back to null, so a test never sees values an earlier test stored.
  void SetUp() override {
    Exec(
        {"update OV_PRUEBA_OJEAR set COLOR_FONDO = null, COLOR_ANCHO = null, NOTAS = null, CORTO = null, "
         "FECHA = null, FOTO = null, CONSULTA_SQL = null, TEXTO = null, REF = null"});
    // Ownership passes to SetDialogProvider and dialogos_ only points at it; the provider it
    // replaces is kept in anterior_.
    auto dialogos = std::make_unique<Dialogos>();
    dialogos_ = dialogos.get();
    anterior_ = SetDialogProvider(std::move(dialogos));
    Crear();
    Mostrar(form_->Grid);
  }
  void TearDown() override {
    // The base frees the form first, so the test provider is still in place while the form goes;
    // only then is the previous provider restored.
    FormaConDuenoSuite::TearDown();
    SetDialogProvider(std::move(anterior_));
  }
  TField* Campo(const char* nombre) const { return form_->Query->FieldByName(nombre); }
  // The field's text; a date as yyyy-MM-dd.
  QString Valor(const char* nombre) const {
    TField* campo = Campo(nombre);
    // A null date falls through to AsString; a date that is set comes back as, say, 2026-03-15.
    if (IsDateTimeType(campo->DataType()) && !campo->IsNull())
      return DateTimeToQDate(campo->AsDateTime()).toString(Qt::ISODate);
    return campo->AsString();
  }
  // F6 on the grid's column of the field; whether the lookup was handled.
  bool Ojear(const char* nombre) {
    // The grid column is chosen by the field's index in the dataset, and the check confirms the
    // module treats that field as active before DBOjear runs.
    EXPECT_TRUE(ShowAndActivate(form_));
    form_->SetActiveControl(form_->Grid);
    form_->Grid->SetSelectedIndex(Campo(nombre)->Index());
    EXPECT_EQ(principal_->GetCampoActivo(), Campo(nombre));
    return principal_->EjecutarAccion(principal_->Accion("DBOjear"));
  }
  // The action at a control (at the grid, on the field's column); whether it was handled.
  bool Accion(const char* accion, ControlCore* control, const char* columna = nullptr) {
    EXPECT_TRUE(ShowAndActivate(form_));
    form_->SetActiveControl(control);
    // Without a column, the grid's selected column is left as it was.
    if (columna) form_->Grid->SetSelectedIndex(Campo(columna)->Index());
    return principal_->EjecutarAccion(principal_->Accion(accion));
  }
  // Stores a value in the current row.
  void Poner(const char* nombre, const QByteArray& valor) {
    // Edit and Post write the row through the update statement.
    form_->Query->Edit();
    Campo(nombre)->SetAsBytes(valor);
    form_->Query->Post();
  }
  // The next question, whether to copy in hexadecimal, gets yes or no.
  static void Responder(bool si) {
    // The answer must be set before the action that asks: the handler runs when the next TDlgMsg
    // opens, accepting for hexadecimal and cancelling for plain.
    ModalDriver::Instance().NextForm<TDlgMsg>([si](TDlgMsg& dlg) {
      EXPECT_EQ(dlg.LblMsg->Caption(), "¿Copiar en formato HEX?");
      (si ? dlg.BtnAceptar : dlg.BtnCancelar)->click();
    });
  }
  static QByteArray Png(const QSize& size, Qt::GlobalColor color) {
    // Encodes a plain image of the given size and colour as PNG bytes in memory, without a file.
    QImage imagen(size, QImage::Format_RGB32);
    imagen.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return bytes;
  }
  // The next text box gets the text and is accepted.
  static void Escribir(const QString& texto) {
    // The handler types the text into the next text box and accepts it with Return.
    ModalDriver::Instance().NextForm<TKelDlgSimpleTextBox>([texto](TKelDlgSimpleTextBox& dlg) {
      KeysTo(&dlg, texto);
      KeyTo(&dlg, Qt::Key_Return);
    });
  }

  Dialogos* dialogos_ = nullptr;
  std::unique_ptr<DialogProvider> anterior_;
};

TEST_F(AccionesCamposTest, EachKindOfFieldHasItsOwnLookup) {
  QTemporaryDir carpeta;
  const QString png = carpeta.filePath("foto.png"), texto = carpeta.filePath("notas.txt");
  QImage imagen(3, 2, QImage::Format_RGB32);
  imagen.fill(Qt::red);
  ASSERT_TRUE(imagen.save(png));
  // Opening the file for writing creates it empty; the FOTO case offers it as a file that is not a
  // picture.
  QFile(texto).open(QIODevice::WriteOnly);

  // Each case gives the field, the dialogs' answers, whether the lookup is handled, the dialogs
  // asked for and the text left afterwards. The colour 0x4080FF is stored as 004080ff and 0x10 as
  // 00000010. NOTAS, 60 long, gets the text box, while CORTO, 59 long, and COLOR_ANCHO get no
  // lookup.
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
  // Every case works on the same first row, so the second FECHA case, which chooses no date, finds
  // the date the first case stored. The provider is reset before each case so answers and records
  // do not carry over.
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.campo);
    *dialogos_ = Dialogos();
    if (caso.preparar) caso.preparar(*dialogos_);
    EXPECT_EQ(Ojear(caso.campo), caso.manejado);
    ASSERT_TRUE(ProcessPosted());
    EXPECT_EQ(dialogos_->pedidos, caso.pedidos);
    // The dialogs post; the text box leaves the edit to the grid.
    if (!caso.pedidos.isEmpty()) {
      EXPECT_EQ(form_->Query->State(), dsBrowse);
    }
    // The text box cases can leave the row in edit; posting here stores the value before the field
    // is read.
    if (form_->Query->State() == dsEdit) form_->Query->Post();
    EXPECT_EQ(Valor(caso.campo), caso.guardado);
  }
  // The colour dialog started at the stored colour; the date dialog stood under the grid.
  EXPECT_EQ(dialogos_->peticion.date, QDate(2026, 3, 15));
  EXPECT_EQ(dialogos_->peticion.under, QRect(form_->Grid->mapToGlobal(QPoint(0, 0)), form_->Grid->size()));

  *dialogos_ = Dialogos();
  dialogos_->fichero = png;
  // A PNG file chosen for FOTO is stored converted, with its bytes starting with BM, at the same 3
  // by 2 size, and the row is posted.
  EXPECT_TRUE(Ojear("FOTO"));
  const QByteArray bytes = Campo("FOTO")->AsBytes();
  EXPECT_TRUE(bytes.startsWith("BM"));  // stored as a bitmap
  EXPECT_EQ(QImage::fromData(bytes).size(), QSize(3, 2));
  EXPECT_EQ(form_->Query->State(), dsBrowse);
}

TEST_F(AccionesCamposTest, TheColourDialogStartsAtTheStoredColourAndTheDateAtToday) {
  // COLOR_FONDO is stored as 00123456 first, so the dialog must start at 0x123456, and the chosen
  // 0x654321 comes back as 00654321.
  form_->Query->Edit();
  Campo("COLOR_FONDO")->SetAsString("00123456");
  form_->Query->Post();
  dialogos_->color = 0x654321;
  EXPECT_TRUE(Ojear("COLOR_FONDO"));
  EXPECT_EQ(dialogos_->colorInicial, 0x123456);
  EXPECT_EQ(Campo("COLOR_FONDO")->AsString(), "00654321");
  // FECHA is null, so the date dialog starts at today. fecha is left unset, so the dialog refuses
  // and the field stays null.
  EXPECT_TRUE(Ojear("FECHA"));
  EXPECT_EQ(dialogos_->peticion.date, QDate::currentDate());
  EXPECT_TRUE(Campo("FECHA")->IsNull());
}

TEST_F(AccionesCamposTest, AnIntegerLookupOpensOnItsValueAndTakesTheChosenRow) {
  auto* ref = qobject_cast<TKelIntegerField*>(Campo("REF"));
  ASSERT_NE(ref, nullptr);
  // REF is given a lookup table and field (this same table's ID) and the value 2 before the lookup
  // runs.
  ref->SetOjearTabla("OV_PRUEBA_OJEAR");
  ref->SetOjearCampo("ID");
  form_->Query->Edit();
  ref->SetAsInteger(2);
  form_->Query->Post();
  EXPECT_TRUE(Ojear("REF"));
  TFormSelTab* sel = nullptr;
  // The selection form is not modal, so it is found among the visible top-level widgets after
  // Ojear returns.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = qobject_cast<TFormSelTab*>(w); s && s->isVisible()) sel = s;
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel->GridSel->CampoRel(), ref);
  TDataSet& filas = *sel->GridSel->DataSet();
  EXPECT_EQ(filas.FieldByName("ID")->AsInteger(), 2);  // on the field's value
  EXPECT_TRUE(filas.FieldByName("ID")->Visible());
  // Moving to row 1 and accepting writes its ID into REF and posts the row.
  ASSERT_TRUE(filas.Locate("ID", 1, 0));
  sel->BtnAceptar->Click();
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(ref->AsInteger(), 1);
  EXPECT_EQ(form_->Query->State(), dsBrowse);
  ref->SetOjearTabla("");
}

// Over a borderless form that is not modal a text's selection is modal, an integer's shows beside
// the form; each takes the chosen row.
TEST_F(AccionesCamposTest, OverABorderlessFormOnlyTheTextSelectionIsModal) {
  auto* corto = qobject_cast<TKelIBStringField*>(Campo("CORTO"));
  auto* ref = qobject_cast<TKelIntegerField*>(Campo("REF"));
  ASSERT_NE(corto, nullptr);
  ASSERT_NE(ref, nullptr);
  // The guard clears both lookup tables however the test ends, including an early return from a
  // failed ASSERT.
  const auto olvidar = qScopeGuard([&] {
    corto->SetOjearTabla("");
    ref->SetOjearTabla("");
  });
  for (TKelOjearField* ojear : std::initializer_list<TKelOjearField*>{corto, ref}) {
    ojear->SetOjearTabla("OV_PRUEBA_OJEAR");
    ojear->SetOjearCampo("ID");
  }
  form_->SetBorderStyle(bsNone);
  const auto elegir = [](TFormSelTab& sel) {
    ASSERT_TRUE(sel.GridSel->DataSet()->Locate("ID", 2, 0));
    sel.BtnAceptar->Click();
  };
  // The text selection is modal, so its handler is registered before Ojear and runs inside the
  // modal loop; Ojear returns only after the row with ID 2 is chosen.
  ModalDriver::Instance().NextForm<TFormSelTab>(elegir);
  EXPECT_TRUE(Ojear("CORTO"));
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(corto->AsString(), "2");

  // The integer's selection is looked up only after Ojear returns, then driven by the same lambda.
  EXPECT_TRUE(Ojear("REF"));
  TFormSelTab* sel = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = qobject_cast<TFormSelTab*>(w); s && s->isVisible()) sel = s;
  ASSERT_NE(sel, nullptr) << "the integer's selection shows without a modal loop";
  EXPECT_FALSE(sel->IsModal());
  elegir(*sel);
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(ref->AsInteger(), 2);
}

TEST_F(AccionesCamposTest, F8RepeatsThePreviousRowsValueInTheGrid) {
  // Row 1 gets NOTAS arriba. On row 2, DBCopiarAnterior copies that value into the same column and
  // leaves the row in edit; it is posted below.
  Poner("NOTAS", "arriba");
  form_->Query->Next();
  EXPECT_TRUE(Accion("DBCopiarAnterior", form_->Grid, "NOTAS"));
  EXPECT_EQ(form_->Query->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(Campo("NOTAS")->AsString(), "arriba");
  form_->Query->Post();
  // Only a grid repeats a value.
  EXPECT_FALSE(Accion("DBCopiarAnterior", form_->Memo));
}

TEST_F(AccionesCamposTest, CopyingABlobOfTheGridAsksForHexadecimal) {
  // The bytes include 0x01 and 0xFF, so the blob is not plain text. Yes expects StrToHexDump with
  // 80 as its second argument; no expects the bytes read as UTF-8.
  const QByteArray datos("AB\x01\xFF texto");
  Poner("CONSULTA_SQL", datos);
  const struct {
    bool hex;
    QString esperado;
  } casos[] = {{true, StrToHexDump(datos, 80)}, {false, QString::fromUtf8(datos)}};
  for (const auto& caso : casos) {
    // The clipboard is cleared before each copy, so text from an earlier copy cannot pass for this
    // one.
    QGuiApplication::clipboard()->clear();
    Responder(caso.hex);
    EXPECT_TRUE(Accion("Copiar", form_->Grid, "CONSULTA_SQL"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), caso.esperado) << caso.hex;
  }
  // Another column is the grid's own business.
  EXPECT_FALSE(Accion("Copiar", form_->Grid, "NOTAS"));
  // Cutting in the grid copies its rows and removes nothing.
  QGuiApplication::clipboard()->clear();
  EXPECT_TRUE(Accion("Cortar", form_->Grid, "NOTAS"));
  // The copied rows begin with a header: the ID column's display name followed by a tab. The blob
  // keeps its bytes.
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(Campo("ID")->DisplayName() + "\t"));
  EXPECT_EQ(Campo("CONSULTA_SQL")->AsBytes(), datos);
}

// A new record in the grid starts at its first column.
TEST_F(AccionesCamposTest, InsertingInTheGridGoesToTheFirstColumn) {
  // The fixture's dataset only edits: for this case it may insert too.
  auto insertar = [this](const QStringList& sql) {
    // A new insert statement only takes effect once the dataset is closed and opened again.
    form_->Query->Close();
    form_->Query->SetInsertSQL(sql);
    form_->Query->Open();
  };
  insertar({"insert into OV_PRUEBA_OJEAR (ID) values (:ID)"});
  // The guard restores an empty insert statement however the test ends.
  auto sinInsertar = qScopeGuard([&] { insertar({}); });
  EXPECT_TRUE(Accion("DBInsertar", form_->Grid, "NOTAS"));
  EXPECT_EQ(form_->Query->State(), dsInsert);
  // NOTAS was selected before the insert, yet the new row starts at column 0.
  EXPECT_EQ(form_->Grid->SelectedIndex(), 0);
  // Cancel drops the new row, so nothing reaches the table.
  form_->Query->Cancel();
}

TEST_F(AccionesCamposTest, CopyingFromADataMemoAsksForHexadecimal) {
  Poner("TEXTO", "uno dos");
  const struct {
    bool hex;
    QString esperado;
  } casos[] = {{true, StrToHexDump("uno dos", 80)}, {false, "dos"}};
  // Characters 4 to 7 of uno dos select dos. Answered yes, the whole memo text is dumped in
  // hexadecimal; answered no, only the selection is copied.
  for (const auto& caso : casos) {
    QGuiApplication::clipboard()->clear();
    Responder(caso.hex);
    QTextCursor seleccion = form_->Memo->textCursor();
    seleccion.setPosition(4);
    seleccion.setPosition(7, QTextCursor::KeepAnchor);
    form_->Memo->setTextCursor(seleccion);
    EXPECT_TRUE(Accion("Copiar", form_->Memo));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), caso.esperado) << caso.hex;
  }
}

TEST_F(AccionesCamposTest, APictureIsCopiedPastedAndCutThroughTheClipboard) {
  // A 4 by 3 PNG is stored, and the copy must put a picture of that size on the clipboard.
  Poner("FOTO", Png({4, 3}, Qt::blue));
  QGuiApplication::clipboard()->clear();
  Responder(false);  // the picture, not its bytes in hexadecimal
  EXPECT_TRUE(Accion("Copiar", form_->Imagen));
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(4, 3));

  // Pasting a 5 by 2 picture posts the row and stores it in BM form rather than as the PNG it came
  // from.
  QGuiApplication::clipboard()->setImage(QImage::fromData(Png({5, 2}, Qt::green)));
  EXPECT_TRUE(Accion("Pegar", form_->Imagen));
  EXPECT_EQ(form_->Query->State(), dsBrowse);
  EXPECT_TRUE(Campo("FOTO")->AsBytes().startsWith("BM"));
  EXPECT_EQ(QImage::fromData(Campo("FOTO")->AsBytes()).size(), QSize(5, 2));

  QGuiApplication::clipboard()->clear();
  // Cutting puts the picture on the clipboard but leaves it in the field, with the row posted.
  EXPECT_TRUE(Accion("Cortar", form_->Imagen));
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(5, 2));
  EXPECT_EQ(QImage::fromData(Campo("FOTO")->AsBytes()).size(), QSize(5, 2));  // the picture stays
  EXPECT_EQ(form_->Query->State(), dsBrowse);
}

TEST_F(AccionesCamposTest, PastingInADataMemoStoresTheRecord) {
  // Pasting text into the memo writes TEXTO and posts the row, with no separate Post.
  QGuiApplication::clipboard()->setText("pegado");
  EXPECT_TRUE(Accion("Pegar", form_->Memo));
  EXPECT_EQ(form_->Query->State(), dsBrowse);
  EXPECT_EQ(Campo("TEXTO")->AsString(), "pegado");
}

TEST_F(AccionesCamposTest, FilesAreImportedIntoMemosAndBlobs) {
  QTemporaryDir carpeta;
  const QString texto = carpeta.filePath("notas.txt"), png = carpeta.filePath("foto.png");
  const QByteArray imagen = Png({2, 2}, Qt::red);
  // Writes a two-line text file and a 2 by 2 PNG file for the provider to offer.
  for (auto [fichero, datos] : {std::pair{texto, QByteArray("línea uno\nlínea dos")}, std::pair{png, imagen}}) {
    QFile salida(fichero);
    ASSERT_TRUE(salida.open(QIODevice::WriteOnly));
    salida.write(datos);
  }
  dialogos_->fichero = texto;
  // The memo offers text files only; the imported lines are stored unchanged and the row is
  // posted.
  EXPECT_TRUE(Accion("Importar", form_->Memo));
  EXPECT_EQ(dialogos_->ficheroPedido.filter,
            QtFileFilter("Ficheros de texto|*.txt;*.log;*.dat|Todos los ficheros|*.*"));
  EXPECT_EQ(form_->Query->State(), dsBrowse);
  EXPECT_EQ(Campo("TEXTO")->AsString(), QStringLiteral("línea uno\nlínea dos"));

  dialogos_->fichero = png;
  // A blob column of the grid offers pictures and text, and stores the PNG bytes unchanged.
  EXPECT_TRUE(Accion("Importar", form_->Grid, "FOTO"));
  EXPECT_EQ(
      dialogos_->ficheroPedido.filter,
      QtFileFilter("Ficheros gráficos|*.bmp;*.jpg;*.emf|Ficheros de texto|*.txt;*.log;*.dat|Todos los ficheros|*.*"));
  EXPECT_EQ(form_->Query->State(), dsBrowse);
  EXPECT_EQ(Campo("FOTO")->AsBytes(), imagen);

  // Without a file chosen nothing changes; a text column takes no file.
  dialogos_->fichero.clear();
  // With fichero empty the provider refuses; the action still counts as handled, and the blob
  // keeps its bytes.
  EXPECT_TRUE(Accion("Importar", form_->Grid, "FOTO"));
  EXPECT_EQ(Campo("FOTO")->AsBytes(), imagen);
  // On the NOTAS column the import raises an error, and ErrorOf returns its message.
  EXPECT_EQ(ErrorOf([&] { Accion("Importar", form_->Grid, "NOTAS"); }),
            "Función TDMPrincipal.DBImportarExcelExecuteno no soportada.");
}

TEST_F(AccionesCamposTest, SavingAMemoPictureOrBlobOffersItsFormatAndWritesAFileOfTheUserAlone) {
  QTemporaryDir carpeta;
  const QByteArray imagen = Png({2, 2}, Qt::red);
  Poner("FOTO", imagen);
  Poner("CONSULTA_SQL", "select 1");
  form_->Query->Edit();
  Campo("TEXTO")->SetAsString("nota");
  form_->Query->Post();
  // Each case gives the file, the control and column, the filter the save dialog must offer and
  // the bytes the file must hold. Pictures offer PNG only, a blob of the grid offers pictures and
  // text, and the memo offers text.
  const struct {
    const char* nombre;
    ControlCore* control;
    const char* columna;
    QString filtro;
    QByteArray contenido;
  } casos[] = {
      {"foto.png", form_->Grid, "FOTO", QtFileFilter("Imágenes PNG|*.png"), imagen},
      {"consulta.txt", form_->Grid, "CONSULTA_SQL",
       QtFileFilter("Ficheros gráficos|*.bmp;*.jpg;*.emf|Ficheros de texto|*.txt;*.log;*.dat|Todos los ficheros|*.*"),
       "select 1"},
      {"nota.txt", form_->Memo, nullptr, QtFileFilter("Ficheros de texto|*.txt;*.log;*.dat|Todos los ficheros|*.*"),
       "nota"},
      {"imagen.png", form_->Imagen, nullptr, QtFileFilter("Imágenes PNG|*.png"), imagen},
  };
  // Whatever the umask, what is saved is the user's alone.
  const ScopedUmask mascara(0);
  // With the umask at 0, the mode 0600 must come from the export itself, not from the process
  // mask.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    const QString fichero = carpeta.filePath(caso.nombre);
    // A longer file already exists at the path, so any bytes left behind by a write that does not
    // truncate would show in the comparison.
    QFile viejo(fichero);
    ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
    viejo.write("un contenido anterior y más largo");
    viejo.close();
    dialogos_->fichero = fichero;
    // The save request must carry the save flag and the case's filter.
    EXPECT_TRUE(Accion("Exportar", caso.control, caso.columna));
    EXPECT_TRUE(dialogos_->ficheroPedido.save);
    EXPECT_EQ(dialogos_->ficheroPedido.filter, caso.filtro);
    QFile escrito(fichero);
    ASSERT_TRUE(escrito.open(QIODevice::ReadOnly));
    EXPECT_EQ(escrito.readAll(), caso.contenido);  // the old file replaced
    EXPECT_EQ(PermissionBits(fichero), 0600u);
  }
}

}  // namespace

}  // namespace ov::test

#include "kelactions_campos_test.moc"
#include "platform/make.h"
