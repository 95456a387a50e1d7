/*
 * Sets up the template editor and confirms templates. CreateComponents gives the template, line
 * and allowed-value datasets their select, update, delete and refresh statements, fills a new
 * line's or value's key from its parents, and builds the header's controls. FormCreate adds the
 * inserts, which need the database. Loaded hooks the three datasets to the shared scroll, delete
 * and post handlers. Confirming reads the DDL rows of two database procedures, cuts them into
 * statements with RecogerMandatos, adds the dictionary label updates, and runs them all in one
 * transaction before the template is marked "S". Opening documents passes the template code to a
 * TFormForm child.
 */
#include "app/unitformformplantilla.h"

#include "app/unitformficha.h"
#include "app/unitformform.h"
#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "dbservices/kelderechos.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "firebird/ibsql.h"
#include "foundation/trace.h"
#include "framework/kelappmenus.h"
#include "framework/keldbedit.h"
#include "framework/keldbmemo.h"
#include "framework/unitdlgmsg.h"
#include "platform/datasource.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/menus.h"
#include "platform/gui/pagecontrol.h"
#include "platform/make.h"
#include "platform/sysutils.h"

namespace ov {

namespace {

// Any code unit below 33 counts as blank, so a space, a tab, CR and LF are all trimmed.
bool Blanco(QChar c) { return c.unicode() < 33; }

// Trims the end only: fin walks back over the blanks, and a string of only blanks gives left(0),
// which is empty.
QString RecortarFinal(const QString& s) {
  qsizetype fin = s.size();
  while (fin > 0 && Blanco(s[fin - 1])) --fin;
  return s.left(fin);
}

// The end is trimmed first, then the start of what is left.
QString Recortar(const QString& s) {
  const QString r = RecortarFinal(s);
  qsizetype inicio = 0;
  while (inicio < r.size() && Blanco(r[inicio])) ++inicio;
  return r.mid(inicio);
}

// Letters a to z upper-cased, nothing else.
QString MayusculasAZ(const QString& s) {
  QString r = s;
  // Subtracting 32 maps 'a' (97) to 'A' (65). Every other character, accented letters included,
  // keeps its case.
  for (QChar& c : r)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
  return r;
}

// CRLF goes only between lines, so the first line of a statement gets no leading break.
QString UnirLinea(const QString& S, const QString& Linea) {
  return S.isEmpty() ? Linea : S + QStringLiteral("\r\n") + Linea;
}

// The rows of a procedure's statements, read with the template code as parameter.
std::vector<std::pair<QString, QString>> Filas(TIBQuery* Query, const QString& SQL, const QString& Codigo) {
  std::vector<std::pair<QString, QString>> filas;
  // The same query serves each call: its text is replaced here, and it is closed before returning
  // so the next call can set new SQL.
  Query->SQL()->SetText(SQL);
  Query->ParamByName(QStringLiteral("P_COD_PLANTILLA"))->SetAsString(Codigo);
  Query->Open();
  // Only S_ORDEN and S_MANDATO are kept from each row, in the order the procedure returns them.
  for (; !Query->Eof(); Query->Next())
    filas.emplace_back(Query->FieldByName(QStringLiteral("S_ORDEN"))->AsString(),
                       Query->FieldByName(QStringLiteral("S_MANDATO"))->AsString());
  Query->Close();
  return filas;
}

}  // namespace

QStringList RecogerMandatos(const std::vector<std::pair<QString, QString>>& Filas) {
  QStringList lista;
  QString s;
  QChar t = u';';
  for (const auto& [orden, linea] : Filas) {
    // A row not marked "S" is skipped, and it does not end the statement being built.
    if (orden != QLatin1String("S")) continue;
    // Upper-casing and trimming are used only for the SET TERM test, so "set term" in any letter
    // case matches. The statement text keeps the line as written.
    const QString u = Recortar(MayusculasAZ(linea));
    if (u.startsWith(QLatin1String("SET TERM"))) {
      // chopped(1) drops the old terminator. The new one is the last character of what remains:
      // "SET TERM ^ ;" leaves "SET TERM ^", so t becomes '^'.
      const QString resto = Recortar(u.chopped(1));
      if (!resto.isEmpty()) t = resto.back();
      continue;
    }
    const QString r = RecortarFinal(linea);
    // A line closes the statement when it is empty or when its first terminator is its last
    // character. With t = ';', "A int);" closes, while "a; b;" continues the statement.
    if (r.isEmpty() || r.indexOf(t) == r.size() - 1) {
      // The terminator is cut off. With "create table X (" then "A int);", s becomes "create table
      // X (\r\nA int)".
      s = UnirLinea(s, r.left(r.size() - 1));
      // A statement holding only blanks is dropped, so blank lines and repeated terminators add
      // nothing to the list.
      if (!Recortar(s).isEmpty()) lista << s;
      s.clear();
    } else {
      // An open line is appended as read, trailing blanks included.
      s = UnirLinea(s, linea);
    }
  }
  // A last statement without its terminator still runs.
  if (!Recortar(s).isEmpty()) lista << s;
  return lista;
}

void TFormFormPlantilla::CreateComponents() {
  TFormCabLinDet::CreateComponents();
  Nombrar(QStringLiteral("FormFormPlantilla"));
  SetCaption(QStringLiteral("Plantillas de formularios"));
  Cab->WriteTableName(QStringLiteral("OV_FORM_PLANTILLA_CAB"));
  const QString columnasCab = QStringLiteral(
      "CODIGO, NOMBRE, DESCRIPCION, COD_TIPO_PAGINA, NRO_PAGINAS, GRUPO_ESTAD, REJILLA_LINEAS, FECHA_CREA, "
      "USUARIO_CREA, FECHA_MODIF, USUARIO_MODIF, TRG_OFF, CONFIRMADO, DISENO_LR from OV_FORM_PLANTILLA_CAB ");
  // The column list ends with its "from" clause, so the select's order and the refresh's condition
  // are appended directly to it.
  Cab->SetSelectSQL({"select " + columnasCab + "order by CODIGO"});
  Cab->SetModifySQL({QStringLiteral(
      "update OV_FORM_PLANTILLA_CAB set NOMBRE = :NOMBRE, DESCRIPCION = :DESCRIPCION, COD_TIPO_PAGINA = "
      ":COD_TIPO_PAGINA, NRO_PAGINAS = :NRO_PAGINAS, GRUPO_ESTAD = :GRUPO_ESTAD, REJILLA_LINEAS = :REJILLA_LINEAS, "
      "CONFIRMADO = :CONFIRMADO, DISENO_LR = :DISENO_LR where CODIGO = :OLD_CODIGO")});
  Cab->SetDeleteSQL({QStringLiteral("delete from OV_FORM_PLANTILLA_CAB where CODIGO = :OLD_CODIGO")});
  Cab->SetRefreshSQL({"select " + columnasCab + "where CODIGO = :CODIGO"});

  const QString columnasLin = QStringLiteral(
      "COD_FORM_PLANTILLA, NRO_LINEA, COD_DIC_DATO, NOMBRE, DESCRIPCION, PERTENECE_A, ID_CAMPO_LAYOUT, "
      "ID_NOMBRE_LAYOUT, ID_DESC_LAYOUT, REJILLA_LINEAS, PAGINA, TRG_OFF, DO_INIT_LAYOUT, COLUMNA, ANCHURA, ALTURA "
      "from OV_FORM_PLANTILLA_LIN ");
  Lin->WriteTableName(QStringLiteral("OV_FORM_PLANTILLA_LIN"));
  Lin->SetCampoInc(QStringLiteral("NRO_LINEA"));
  // The lines follow the current template through :CODIGO, the header's column name.
  Lin->SetSelectSQL({"select " + columnasLin + "where COD_FORM_PLANTILLA = :CODIGO order by NRO_LINEA"});
  // The row is found by its OLD_ key, so an update that renumbers NRO_LINEA still reaches the row
  // under its previous number.
  Lin->SetModifySQL({QStringLiteral(
      "update OV_FORM_PLANTILLA_LIN set NRO_LINEA = :NRO_LINEA, COD_DIC_DATO = :COD_DIC_DATO, NOMBRE = :NOMBRE, "
      "DESCRIPCION = :DESCRIPCION, PERTENECE_A = :PERTENECE_A, REJILLA_LINEAS = :REJILLA_LINEAS, PAGINA = :PAGINA, "
      "COLUMNA = :COLUMNA, ANCHURA = :ANCHURA, ALTURA = :ALTURA where COD_FORM_PLANTILLA = :OLD_COD_FORM_PLANTILLA "
      "and NRO_LINEA = :OLD_NRO_LINEA")});
  Lin->SetDeleteSQL(
      {QStringLiteral("delete from OV_FORM_PLANTILLA_LIN where COD_FORM_PLANTILLA = "
                      ":OLD_COD_FORM_PLANTILLA and NRO_LINEA = :OLD_NRO_LINEA")});
  Lin->SetRefreshSQL(
      {"select " + columnasLin + "where COD_FORM_PLANTILLA = :COD_FORM_PLANTILLA and NRO_LINEA = :NRO_LINEA"});

  const QString columnasDet = QStringLiteral(
      "COD_FORM_PLANTILLA, NRO_LINEA_LIN, NRO_LINEA, ID_DATO, DESCRIPCION, ID_CAMPO_LAYOUT, ID_DESC_LAYOUT, TRG_OFF, "
      "VALOR, PERTENECE_A from OV_FORM_PLANTILLA_DET ");
  Det->WriteTableName(QStringLiteral("OV_FORM_PLANTILLA_DET"));
  Det->SetCampoInc(QStringLiteral("NRO_LINEA"));
  // The parameters carry the line's column names: the values follow the current line of Lin.
  Det->SetSelectSQL(
      {"select " + columnasDet +
       "where COD_FORM_PLANTILLA = :COD_FORM_PLANTILLA and NRO_LINEA_LIN = :NRO_LINEA order by NRO_LINEA"});
  Det->SetModifySQL({QStringLiteral(
      "update OV_FORM_PLANTILLA_DET set NRO_LINEA = :NRO_LINEA, VALOR = :VALOR, PERTENECE_A = :PERTENECE_A where "
      "COD_FORM_PLANTILLA = :OLD_COD_FORM_PLANTILLA and NRO_LINEA_LIN = :OLD_NRO_LINEA_LIN and NRO_LINEA = "
      ":OLD_NRO_LINEA")});
  Det->SetDeleteSQL({QStringLiteral(
      "delete from OV_FORM_PLANTILLA_DET where COD_FORM_PLANTILLA = :OLD_COD_FORM_PLANTILLA and NRO_LINEA_LIN = "
      ":OLD_NRO_LINEA_LIN and NRO_LINEA = :OLD_NRO_LINEA")});
  Det->SetRefreshSQL({"select " + columnasDet +
                      "where COD_FORM_PLANTILLA = :COD_FORM_PLANTILLA and NRO_LINEA_LIN = :NRO_LINEA_LIN and "
                      "NRO_LINEA = :NRO_LINEA"});

  Cab->BeforePost = [this](TDataSet*) { ComprobarCodigoConfirmado(); };
  // A new line takes the current template's code, so it belongs to the template on screen.
  Lin->OnInicRegistro = [this](QObject*) {
    Lin->FieldByName(QStringLiteral("COD_FORM_PLANTILLA"))
        ->SetValue(Cab->FieldByName(QStringLiteral("CODIGO"))->AsVariant());
  };
  // A new value takes both the template's code and the current line's number, the two columns of
  // its parent's key.
  Det->OnInicRegistro = [this](QObject*) {
    Det->FieldByName(QStringLiteral("COD_FORM_PLANTILLA"))
        ->SetValue(Cab->FieldByName(QStringLiteral("CODIGO"))->AsVariant());
    Det->FieldByName(QStringLiteral("NRO_LINEA_LIN"))
        ->SetValue(Lin->FieldByName(QStringLiteral("NRO_LINEA"))->AsVariant());
  };

  TTabSheet* general = PCCab->Pages(0);
  // Rows are 23 pixels apart from a top of 3: row 2 (GRUPO_ESTAD) is placed at 3 + 46 = 49.
  auto edit = [&](const QString& nombre, const char* campo, int fila, int ancho) {
    auto* e = Make<TKelDBEdit>(this, general, nombre);
    e->SetDataSource(DSCab);
    e->SetDataField(QLatin1String(campo));
    e->SetBounds(129, 3 + 23 * fila, ancho, 20);
    CrearLabelPropio(this, e);
    return e;
  };
  KelDBEdit2 = edit(QStringLiteral("KelDBEdit2"), "CODIGO", 0, 120);
  KelDBEdit2->OnEnter = [](QObject*) { Log(tlTrace, QStringLiteral("Test")); };
  EditNombre = edit(QStringLiteral("EditNombre"), "NOMBRE", 1, 240);
  EditGrupoEstad = edit(QStringLiteral("EditGrupoEstad"), "GRUPO_ESTAD", 2, 120);
  TTabSheet* descripcion = PCCab->AddPage(this, QStringLiteral("Descripción"));
  descripcion->SetName(QStringLiteral("TSDescripcion"));
  MemoDescripcion = Make<TKelDBMemo>(this, descripcion, QStringLiteral("MemoDescripcion"));
  MemoDescripcion->SetDataSource(DSCab);
  MemoDescripcion->SetDataField(QStringLiteral("DESCRIPCION"));
  MemoDescripcion->SetAlign(alClient);
  // The general page is shown first, even though the description page was added after it.
  PCCab->SetActivePageIndex(0);

  Confirmar1->OnClick = [this](QObject* sender) { Confirmar1Click(sender); };
  Calcular1->OnClick = [this](QObject* sender) { Calcular1Click(sender); };
}

// The inserts carry what the updates write, so that a new row keeps what was typed into it
// before its first post (an empty column keeps its default); they are read from the database's
// tables, which the form reaches once it is created.
void TFormFormPlantilla::FormCreate(QObject* Sender) {
  TFormCabLinDet::FormCreate(Sender);
  TIBDatabase* database = IBT()->DefaultDatabase();
  Cab->SetInsertSQL({InsercionDeTabla(database, QStringLiteral("OV_FORM_PLANTILLA_CAB"),
                                      {"NOMBRE", "DESCRIPCION", "COD_TIPO_PAGINA", "NRO_PAGINAS", "GRUPO_ESTAD",
                                       "REJILLA_LINEAS", "CONFIRMADO", "DISENO_LR"})});
  Lin->SetInsertSQL({InsercionDeTabla(database, QStringLiteral("OV_FORM_PLANTILLA_LIN"),
                                      {"COD_DIC_DATO", "NOMBRE", "DESCRIPCION", "PERTENECE_A", "REJILLA_LINEAS",
                                       "PAGINA", "COLUMNA", "ANCHURA", "ALTURA"})});
  Det->SetInsertSQL({InsercionDeTabla(database, QStringLiteral("OV_FORM_PLANTILLA_DET"), {"VALOR", "PERTENECE_A"})});
}

void TFormFormPlantilla::Loaded() {
  TFormCabLinDet::Loaded();
  // The designed datasets follow each other as generated ones do.
  for (TDataSet* dataSet : {static_cast<TDataSet*>(Cab), static_cast<TDataSet*>(Lin), static_cast<TDataSet*>(Det)}) {
    dataSet->AfterScroll = [this](TDataSet* d) { DataSetAS(d); };
    dataSet->AfterDelete = [this](TDataSet* d) { DataSetAD(d); };
    dataSet->BeforePost = [this](TDataSet* d) { DataSetBP(d); };
  }
  Lin->AfterPost = [this](TDataSet* d) { IniciarSinc(d); };
}

QStringList TFormFormPlantilla::MandatosConfirmacion(const QString& Codigo, const QString& Nombre) {
  QStringList mandatos;
  {
    // The query lives only in this block, so it is released before EjecutarMandatos opens its own
    // transaction.
    TConsultaForm q(*this);
    // The document table's statements come first and the print procedure's after them, each in the
    // order its procedure returns them.
    mandatos =
        RecogerMandatos(Filas(q.get(),
                              QStringLiteral("select S_ORDEN, S_COD_DIC_DATO, S_NOMBRE, S_DESCRIPCION, S_TIPO, "
                                             "S_FIELD_SOURCE, S_MANDATO from OV_ALTER_TABLA_DATOS(:P_COD_PLANTILLA) "),
                              Codigo));
    mandatos += RecogerMandatos(
        Filas(q.get(), QStringLiteral("select S_ORDEN, S_MANDATO from OV_GEN_PROC_IMPRES(:P_COD_PLANTILLA) "), Codigo));
  }
  // When neither procedure yields a statement, no dictionary refresh is added, and the caller
  // marks the template without running anything.
  if (mandatos.isEmpty()) return mandatos;
  const QString codigo = QuotedStr(Codigo);
  // An item's label is its line's name, or the item's own where the line has none, in the table,
  // the view the documents are read through and the print procedure.
  mandatos << QStringLiteral("execute procedure Z_GEN_DICCIONARIO")
           << "update Z_DIC_CAMPOS a set a.ETIQUETA = (select coalesce(nullif(trim(b.NOMBRE), ''), d.NOMBRE) from "
              "OV_FORM_PLANTILLA_LIN b left join OV_DIC_DATO d on d.CODIGO = b.COD_DIC_DATO where "
              "b.COD_FORM_PLANTILLA = " +
                  codigo +
                  " and b.COD_DIC_DATO = a.NOMBRE_CAMPO) where a.NOMBRE_TABLA in ('OV_TABLA_DATOS', "
                  "'VW_OV_TABLA_DATOS', " +
                  QuotedStr("OV_IMPRES_" + Codigo) +
                  ") and a.NOMBRE_CAMPO in (select c.COD_DIC_DATO from OV_FORM_PLANTILLA_LIN c where "
                  "c.COD_FORM_PLANTILLA = " +
                  codigo + ") "
           << "EXECUTE PROCEDURE Z_ACTU_ETIQ_TABLA " + QuotedStr("OV_IMPRES_" + Codigo) + ", " +
                  QuotedStr(QStringLiteral("Impresión ") + Nombre)
           << "EXECUTE PROCEDURE Z_ACTU_ETIQ_CAMPO " + QuotedStr("OV_IMPRES_" + Codigo) +
                  QStringLiteral(", 'P_NRO_DOC', 'Nº documento'");
  return mandatos;
}

void TFormFormPlantilla::EjecutarMandatos(const QStringList& Mandatos) {
  // The transaction is separate from the datasets', on the same database and parameters, so the
  // whole DDL commits together or is rolled back together.
  TIBTransaction transaccion;
  transaccion.SetDefaultDatabase(IBT()->DefaultDatabase());
  transaccion.SetParams(IBT()->Params());
  TIBSQL sentencia;
  sentencia.SetDatabase(IBT()->DefaultDatabase());
  sentencia.SetTransaction(&transaccion);
  // With parameter checking off, the ':' names inside procedure bodies are sent as written rather
  // than parsed as parameters.
  sentencia.SetParamCheck(false);
  transaccion.StartTransaction();
  try {
    for (const QString& mandato : Mandatos) {
      Log(tlTrace, mandato);
      // Closed before each new text so the statement can take the next one.
      sentencia.Close();
      sentencia.SetSQL(mandato);
      sentencia.ExecQuery();
    }
    sentencia.Close();
    transaccion.Commit();
    // The tables, views and dictionary rows it changed are read anew.
    IBT()->DefaultDatabase()->Cache().Vaciar();
  } catch (...) {
    // The transaction is rolled back only if it is still open. The error is rethrown so
    // Confirmar1Click can leave the template unconfirmed.
    if (transaccion.Active()) transaccion.Rollback();
    throw;
  }
}

void TFormFormPlantilla::Confirmar1Click(QObject*) {
  // With no current template there is nothing to confirm.
  if (!Cab->Active() || Cab->IsEmpty()) return;
  // Its DDL changes what every user runs.
  if (!Derechos().Administrador()) throw Exception(QStringLiteral("Solo un administrador puede confirmar plantillas."));
  const QString codigo = Cab->FieldByName(QStringLiteral("CODIGO"))->AsString();
  TField* confirmado = Cab->FieldByName(QStringLiteral("CONFIRMADO"));
  // Each mark is its own edit and post, so it goes through Cab's post handling like a typed
  // change.
  auto marcar = [&](const char* valor) {
    Cab->Edit();
    confirmado->SetAsString(QLatin1String(valor));
    Cab->Post();
  };
  // Unconfirming runs no statements: it only writes "N".
  if (confirmado->AsString() == QLatin1String("S")) {
    if (PreguntaSiNo(QStringLiteral("¿Desconfirmar la plantilla ") + codigo + "?")) marcar("N");
    return;
  }
  if (!PreguntaSiNo(QStringLiteral("¿Confirmar la plantilla ") + codigo + "?")) return;
  // Marked confirmed only once its DDL is committed.
  try {
    const QStringList mandatos = MandatosConfirmacion(codigo, Cab->FieldByName(QStringLiteral("NOMBRE"))->AsString());
    if (!mandatos.isEmpty()) EjecutarMandatos(mandatos);
    marcar("S");
  } catch (...) {
    // A pending edit is cancelled first. Then a template that does not read "N" is marked "N", so
    // a failure during the DDL or the mark leaves it unconfirmed.
    if (IsEditState(Cab->State())) Cab->Cancel();
    if (confirmado->AsString() != QLatin1String("N")) marcar("N");
    throw;
  }
}

void TFormFormPlantilla::ComprobarCodigoConfirmado() {
  // Only edits of stored templates are checked. An insert has no earlier code to keep.
  if (Cab->State() != dsEdit) return;
  TField* codigo = Cab->FieldByName(QStringLiteral("CODIGO"));
  const QString anterior = codigo->OldValue().toString();
  // The old CONFIRMADO is tested, so a single post that changes "S" to "N" and also renames the
  // code is refused as well.
  if (Cab->FieldByName(QStringLiteral("CONFIRMADO"))->OldValue().toString() == QLatin1String("S") &&
      codigo->AsString() != anterior)
    throw Exception(QStringLiteral("La plantilla ") + anterior +
                    QStringLiteral(" está confirmada: no se puede cambiar su código."));
}

void TFormFormPlantilla::Calcular1Click(QObject*) {
  if (!Cab->Active() || Cab->IsEmpty()) return;
  if (Cab->FieldByName(QStringLiteral("CONFIRMADO"))->AsString() == QLatin1String("N"))
    throw Exception(QStringLiteral("Solo se puede abrir las plantillas confirmadas."));
  TKelComando comando;
  // The parameter string carries COD_FORM_PLANTILLA=code, where the document form's
  // CodigoPlantilla reads its template.
  comando.Parametros().Add("COD_FORM_PLANTILLA=" + Cab->FieldByName(QStringLiteral("CODIGO"))->AsString());
  CrearFormHijo(this, &TFormForm::staticMetaObject, 0, comando.Texto());
}

}  // namespace ov
