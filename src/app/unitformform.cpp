/*
 * Runs the forms generated from a template. CrearArbol reads the template's lines into a tree of
 * TFormArbol nodes. SetCode turns that tree into a header dataset plus one dataset per grid over
 * VW_OV_TABLA_DATOS, and DataSetAO and CrearCamposFromDS fit each opened dataset's fields and
 * build their controls. Each part's SeqList pairs field i with its node, with a null slot for each
 * fixed column, so both must keep the select's column order. Items are validated after each post
 * and all together before a confirmation. In SoloInsertar mode the form keeps the numbers of the
 * documents it makes and requires their confirmation before closing.
 */
#include "app/unitformform.h"

#include "app/unitformconsulta.h"
#include "datasets/kelibdataset.h"
#include "dbservices/ibfbtable.h"
#include "dbservices/keldb.h"
#include "dbservices/keldbdataset.h"
#include "dbservices/keldbutils.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "foundation/trace.h"
#include "framework/kelappmenus.h"
#include "framework/keldbedit.h"
#include "framework/keldbgrid.h"
#include "framework/keldbmemo.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdm.h"
#include "framework/unitdmprincipal.h"
#include "framework/vetrautilswin.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/dbgui/dbctrls.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/guards.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/menus.h"
#include "platform/gui/pagecontrol.h"
#include "platform/make.h"
#include "platform/params.h"
#include "platform/sysutils.h"

#include <QApplication>
#include <QRegularExpression>

namespace ov {

// Borrows a read/write query from the form's KelDB on the form's transaction, starting the
// transaction first if it is not active. A form without a data module or a KelDB is refused.
TConsultaForm::TConsultaForm(TFormBase& form) {
  TDM* dm = form.GetDM();
  if (!dm || !dm->KelDB()) throw Exception(QStringLiteral("Error interno: el formulario no tiene conexión."));
  kelDB_ = dm->KelDB();
  TIBTransaction* transaccion = form.IBT();
  if (!transaccion->Active()) transaccion->StartTransaction();
  query_ = kelDB_->GetRWQueryTr(transaccion);
}

TConsultaForm::~TConsultaForm() {
  try {
    // The query goes back to KelDB. A failure here is logged rather than thrown, because an
    // exception leaving a destructor would end the program.
    kelDB_->FreeRWQueryTr(query_);
  } catch (const std::exception& e) {
    Log(tlError, QString::fromUtf8(e.what()));
  }
}

// ---- the tree ---------------------------------------------------------------------------------

TFormArbol::~TFormArbol() {
  // Children go first, so their controls are deleted before this node's page, which may hold them.
  // A QPointer is null once its widget is gone, and deleting null does nothing.
  Hijos.clear();
  for (QPointer<QWidget>* w : {&Control, &Etiqueta, &Rejilla, &Pagina}) delete w->data();
}

TFormArbol* TFormArbol::AnadirHijo() {
  // The parent owns its children through unique_ptr; Padre is a plain back pointer.
  auto& hijo = Hijos.emplace_back(std::make_unique<TFormArbol>());
  hijo->Padre = this;
  return hijo.get();
}

// Walks T's subtree in pre-order: the first child, otherwise the next sibling of the nearest
// ancestor that has one, stopping at T. With SinRejillas a grid node is visited but its children
// are not. Under T with children A (holding A1) and B, starting at T gives A, A1, B, then null.
TFormArbol* SiguienteNodo(TFormArbol* N, TFormArbol* T, bool SinRejillas) {
  if (!N) return nullptr;
  if (!N->Hijos.empty() && !(SinRejillas && N->EsRejilla())) return N->Hijos.front().get();
  if (N == T) return nullptr;
  for (TFormArbol* dejado = N; dejado->Padre; dejado = dejado->Padre) {
    TFormArbol* padre = dejado->Padre;
    for (size_t i = 0; i + 1 < padre->Hijos.size(); ++i)
      if (padre->Hijos[i].get() == dejado) return padre->Hijos[i + 1].get();
    // The walk never climbs above T, since T's siblings are outside the subtree.
    if (padre == T) return nullptr;
  }
  return nullptr;
}

namespace {

const char* const kTituloFormularios = "Formularios";

// The statements read and write the documents through VW_OV_TABLA_DATOS, which applies the user's
// item privileges; the datasets keep the table's name for the dictionary.
// The fixed columns of the header's select and of a grid's (a grid's without SYS_NRO_GRID).
const QString kFijosCab = QStringLiteral(
    "SYS_NRO_DOC,SYS_COD_PLANTILLA,SYS_COD_ACTIVO,SYS_NOM_ACTIVO,SYS_COD_CENTRO_ACTIVIDAD,SYS_NOM_CENTRO_ACTIVIDAD,"
    "SYS_COD_RECURSO,SYS_NOM_RECURSO, SYS_CONFIRMADO,SYS_REGISTRADO");
const QString kFijosLin = QStringLiteral(
    "SYS_NRO_DOC,SYS_NRO_LINEA,SYS_COD_PLANTILLA,SYS_COD_ACTIVO,SYS_NOM_ACTIVO,SYS_COD_CENTRO_ACTIVIDAD,"
    "SYS_NOM_CENTRO_ACTIVIDAD,SYS_COD_RECURSO,SYS_NOM_RECURSO, SYS_CONFIRMADO,SYS_REGISTRADO");
const QString kFijosRef = QStringLiteral(
    "SYS_NRO_DOC,SYS_NRO_GRID,SYS_NRO_LINEA,SYS_COD_PLANTILLA,SYS_COD_ACTIVO,SYS_NOM_ACTIVO,SYS_COD_CENTRO_ACTIVIDAD,"
    "SYS_NOM_CENTRO_ACTIVIDAD,SYS_COD_RECURSO,SYS_NOM_RECURSO, SYS_CONFIRMADO,SYS_REGISTRADO");
const QString kAsignarFijos = QStringLiteral(
    "update VW_OV_TABLA_DATOS set SYS_COD_PLANTILLA=:SYS_COD_PLANTILLA,SYS_COD_ACTIVO=:SYS_COD_ACTIVO,"
    "SYS_COD_CENTRO_ACTIVIDAD=:SYS_COD_CENTRO_ACTIVIDAD,SYS_COD_RECURSO=:SYS_COD_RECURSO,"
    "SYS_CONFIRMADO=:SYS_CONFIRMADO,SYS_REGISTRADO=:SYS_REGISTRADO");
// The number of columns in kFijosCab and kFijosLin, which is the number of null slots that open
// each SeqList.
constexpr int kNumFijosCab = 10;
constexpr int kNumFijosLin = 11;

// The space left for an edit's label in CalcularPosicion. A memo's own label is drawn 120 wide
// inside the 123 left for it.
constexpr int kAnchoLabel = 123;
constexpr int kAnchoEtiqueta = 120;

// X then, when L is not empty, a comma and L.
QString Unir(const QString& X, const QStringList& L) { return L.isEmpty() ? X : X + u',' + L.join(u','); }

// The column lists of a dataset's data nodes. A column the user may not read is selected as a
// null; one the user may not write is left out of the insert and the update.
struct TColumnas {
  // Select has a column for every data node. Insertar, Valores and Asignar hold only the nodes
  // that are both readable and writable, so the insert and update never write a column the user
  // cannot change.
  QStringList Select, Insertar, Valores, Asignar;

  explicit TColumnas(const std::vector<TFormArbol*>& seq) {
    for (const TFormArbol* n : seq) {
      if (!n) continue;
      // Each code is pasted into SQL text as a column name, so it is checked before use.
      ComprobarCodigoDato(*n);
      const QString columna = QuoteName(n->CodDicDato);
      // An unreadable item is still selected, as a null cast under its own name, so the field
      // count and order do not change.
      Select << (n->Lectura ? columna : QStringLiteral("cast(null as char(1)) as ") + columna);
      if (!n->Lectura || !n->Escritura) continue;
      Insertar << columna;
      Valores << ParamMarker(n->CodDicDato);
      Asignar << columna + u'=' + ParamMarker(n->CodDicDato);
    }
  }
};

// The data nodes of a part, after its fixed columns: the root's outside the grids, a grid's in
// its whole subtree.
void LlenarSeqList(TFormArbol& Nodo) {
  // The root does not enter grids (SinRejillas is true) and starts with 10 null slots. A grid
  // starts with 11 and also takes the data nodes of grids nested in it. Only data nodes get a
  // slot.
  const bool raiz = !Nodo.Padre;
  Nodo.SeqList.assign(raiz ? kNumFijosCab : kNumFijosLin, nullptr);
  for (TFormArbol* n = SiguienteNodo(&Nodo, &Nodo, raiz); n; n = SiguienteNodo(n, &Nodo, raiz))
    if (n->EsDato()) Nodo.SeqList.push_back(n);
}

// Replaces the first whole parameter named Desde (with its colon), in any letter case.
QString ReemplazarParametro(const QString& SQL, const QString& Desde, const QString& Hacia) {
  // Characters that can continue a parameter name; a match followed by one of them is part of a
  // longer name.
  auto identificador = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
  for (qsizetype i = SQL.indexOf(Desde, 0, Qt::CaseInsensitive); i >= 0;
       i = SQL.indexOf(Desde, i + 1, Qt::CaseInsensitive)) {
    const qsizetype fin = i + Desde.size();
    // With Desde ":NRO_DOC", ":NRO_DOC_X" is skipped, and a later ":nro_doc)" is replaced.
    if (fin < SQL.size() && identificador(SQL[fin])) continue;
    return SQL.left(i) + Hacia + SQL.mid(fin);
  }
  return SQL;
}

QString Texto(TIBQuery* q, const char* campo) { return q->FieldByName(QLatin1String(campo))->AsString(); }
int Entero(TIBQuery* q, const char* campo) { return q->FieldByName(QLatin1String(campo))->AsInteger(); }

void LogControl(const QString& Paso, QWidget* Control) {
  // Anything that is not a control is logged as "<nil>".
  auto* core = dynamic_cast<ControlCore*>(Control);
  if (!core) {
    Log(tlTrace, Paso + QStringLiteral(" <nil>"));
    return;
  }
  ComponentCore* componente = CoreOf(Control);
  // The logged line reads "step <name/class>: TLWH=top/left/width/height", plus the bound field,
  // the label's edit and caption, or the page's caption.
  QString texto =
      Paso + " <" + (componente ? componente->Name() : QString()) + "/" + ClassNameChain(Control).value(0) +
      QStringLiteral(">: TLWH=%1/%2/%3/%4").arg(core->Top()).arg(core->Left()).arg(core->Width()).arg(core->Height());
  if (auto* edit = qobject_cast<TKelDBEdit*>(Control))
    texto += ", DataField=" + edit->DataField();
  else if (auto* memo = qobject_cast<TDBMemo*>(Control))
    texto += ", DataField=" + memo->DataField();
  else if (auto* label = qobject_cast<TKelLabel*>(Control)) {
    if (label->KelDBEdit()) texto += ", DBEdit=" + label->KelDBEdit()->Name();
    texto += ", Caption=" + label->Caption();
  } else if (auto* page = qobject_cast<TTabSheet*>(Control)) {
    texto += ", Caption=" + page->Caption();
  }
  Log(tlTrace, texto);
}

// True when the object's class declares the property in its meta-object. Only then does a later
// setProperty set a real property instead of adding a dynamic one.
bool Publica(const QObject* Objeto, const char* Propiedad) {
  return Objeto->metaObject()->indexOfProperty(Propiedad) >= 0;
}

// Memo types are text blobs; every other blob is shown as an image.
bool EsMemo(const TField* Campo) {
  return Campo->DataType() == ftMemo || Campo->DataType() == ftWideMemo || Campo->DataType() == ftFmtMemo;
}

// A yes/no item takes S, N or nothing: anything else is refused before it reaches the server.
void ValidarSiNo(TField* Campo) {
  const QString valor = Campo->AsString();
  // The comparison is exact: "S", "N" and "" pass, while "s" or "SI" is refused.
  if (valor.isEmpty() || valor == QLatin1String("S") || valor == QLatin1String("N")) return;
  throw Exception(Campo->DisplayName() + QStringLiteral(" solo admite S (sí) o N (no)."));
}

// A dataset's statements in the trace.
void TrazarSentencias(const char* Prefijo, const TSentenciasForm& Sentencias) {
  const QString prefijo = QString::fromLatin1(Prefijo);
  Log(tlTrace, prefijo + " sel.: " + Sentencias.Select);
  Log(tlTrace, prefijo + " ins.: " + Sentencias.Insert);
  Log(tlTrace, prefijo + " del.: " + Sentencias.Delete);
  Log(tlTrace, prefijo + " upd.: " + Sentencias.Update);
  Log(tlTrace, prefijo + " ref.: " + Sentencias.Refresh);
}

}  // namespace

// Maps the parameter names that a lookup or validation procedure may use onto the dataset's own
// field names, so they can be filled from the current row. Each pair replaces only its first
// match; ":P_NRO_DOC" and ":NRO_DOC" both become ":SYS_NRO_DOC".
QString RenombrarParametros(const QString& SQL) {
  static const struct {
    const char* desde;
    const char* hacia;
  } kCambios[] = {
      {":P_SYS_NRO_DOC", ":SYS_NRO_DOC"},     {":P_NRO_DOC", ":SYS_NRO_DOC"},     {":NRO_DOC", ":SYS_NRO_DOC"},
      {":P_SYS_NRO_GRID", ":SYS_NRO_GRID"},   {":P_NRO_GRID", ":SYS_NRO_GRID"},   {":NRO_GRID", ":SYS_NRO_GRID"},
      {":P_SYS_NRO_LINEA", ":SYS_NRO_LINEA"}, {":P_NRO_LINEA", ":SYS_NRO_LINEA"}, {":NRO_LINEA", ":SYS_NRO_LINEA"},
      {":P_NOMBRE_CAMPO", ":NOMBRE_CAMPO"},
  };
  QString texto = SQL;
  for (const auto& c : kCambios) texto = ReemplazarParametro(texto, QLatin1String(c.desde), QLatin1String(c.hacia));
  return texto;
}

void ComprobarCodigoDato(const TFormArbol& Nodo) {
  // The whole text: "$" would also take a code that ends in a line feed.
  static const QRegularExpression kIdentificador(
      QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9_$]{0,30}")));
  // The pattern is anchored: a letter, then at most 30 letters, digits, "_" or "$", so 31
  // characters in all. "A B" or "1X" is refused, and the message gives the line's name and number.
  if (!kIdentificador.match(Nodo.CodDicDato).hasMatch())
    throw Exception(QStringLiteral("El código de dato \"%1\" de la línea %2 (%3) no es un nombre de columna válido.")
                        .arg(Nodo.CodDicDato, Nodo.Nombre)
                        .arg(Nodo.NroLinea));
}

TSentenciasForm SentenciasCabecera(const TFormArbol& Raiz, const QString& Plantilla, const QString& Filtro) {
  // The select lists the 10 fixed columns, then the data nodes in SeqList order, matching
  // SeqList's slots one to one.
  const TColumnas c(Raiz.SeqList);
  const QString seleccion = Unir("select " + kFijosCab, c.Select);
  TSentenciasForm s;
  // The header is this template's row with grid -1 and line -1. Filtro goes right before "order
  // by", so it has to end in a space.
  s.Select = seleccion + " from VW_OV_TABLA_DATOS where SYS_COD_PLANTILLA = " + QuotedStr(Plantilla) +
             " and SYS_NRO_GRID = -1 and SYS_NRO_LINEA = -1 " + Filtro + "order by 1 ";
  // A new header is stored with what was typed into it; the confirmation marks take their defaults.
  s.Insert =
      "insert into VW_OV_TABLA_DATOS (" +
      Unir(
          "SYS_NRO_DOC,SYS_NRO_GRID,SYS_NRO_LINEA,SYS_COD_PLANTILLA,SYS_COD_ACTIVO,SYS_COD_CENTRO_ACTIVIDAD,"
          "SYS_COD_RECURSO",
          c.Insertar) +
      ") values (" +
      Unir(":SYS_NRO_DOC,-1,-1," + QuotedStr(Plantilla) + ",:SYS_COD_ACTIVO,:SYS_COD_CENTRO_ACTIVIDAD,:SYS_COD_RECURSO",
           c.Valores) +
      ") ";
  s.Delete = QStringLiteral(
      "delete from VW_OV_TABLA_DATOS where SYS_NRO_DOC=:SYS_NRO_DOC and SYS_NRO_GRID=-1 and "
      "SYS_NRO_LINEA=-1 ");
  // The update finds the row by :OLD_SYS_NRO_DOC and rewrites the fixed codes, the confirmation
  // marks and every writable item.
  s.Update =
      Unir(kAsignarFijos, c.Asignar) + " where SYS_NRO_DOC=:OLD_SYS_NRO_DOC and SYS_NRO_GRID=-1 and SYS_NRO_LINEA=-1 ";
  // Refresh reads one document by its number, with the same columns as the select.
  s.Refresh =
      seleccion + " from VW_OV_TABLA_DATOS where SYS_NRO_DOC=:SYS_NRO_DOC and SYS_NRO_GRID=-1 and SYS_NRO_LINEA=-1 ";
  return s;
}

TSentenciasForm SentenciasRejilla(const TFormArbol& Rejilla, const QString& Plantilla) {
  const TColumnas c(Rejilla.SeqList);
  const QString g = QString::number(Rejilla.NroLinea);
  TSentenciasForm s;
  s.Select = Unir("select " + kFijosLin, c.Select) + " from VW_OV_TABLA_DATOS where SYS_NRO_DOC = :SYS_NRO_DOC " +
             "and SYS_NRO_GRID = " + g + " order by SYS_NRO_LINEA ";
  // Apart from its items, a new line stores only the document, grid, line and template.
  s.Insert = "insert into VW_OV_TABLA_DATOS (" +
             Unir("SYS_NRO_DOC,SYS_NRO_GRID,SYS_NRO_LINEA,SYS_COD_PLANTILLA", c.Insertar) + ") values (" +
             Unir(":SYS_NRO_DOC," + g + ",:SYS_NRO_LINEA," + QuotedStr(Plantilla), c.Valores) + ") ";
  s.Delete = "delete from VW_OV_TABLA_DATOS where SYS_NRO_DOC=:SYS_NRO_DOC and SYS_NRO_GRID=" + g +
             " and SYS_NRO_LINEA=:SYS_NRO_LINEA ";
  // Update and delete find the line by document, grid and line number.
  s.Update = Unir(kAsignarFijos, c.Asignar) + " where SYS_NRO_DOC=:OLD_SYS_NRO_DOC and SYS_NRO_GRID=" + g +
             " and SYS_NRO_LINEA=:OLD_SYS_NRO_LINEA ";
  // Refresh selects kFijosRef, the fixed columns that include SYS_NRO_GRID.
  s.Refresh = Unir("select " + kFijosRef, c.Select) + " from VW_OV_TABLA_DATOS where SYS_NRO_DOC=:SYS_NRO_DOC and " +
              "SYS_NRO_GRID=" + g + " and SYS_NRO_LINEA=:SYS_NRO_LINEA ";
  return s;
}

// ---- the form ---------------------------------------------------------------------------------

TFormForm::TFormForm(ComponentCore* owner) : TFormCabLinDet(owner) {}

// The tree goes first, with the controls it made: the datasets closed afterwards check nothing.
TFormForm::~TFormForm() { arbol_.reset(); }

void TFormForm::CreateComponents() {
  TFormCabLinDet::CreateComponents();
  Nombrar(QStringLiteral("FormForm"));
  SetCaption(QString::fromLatin1(kTituloFormularios));
  TTabSheet* general = PCCab->Pages(0);
  // -1 is the tag GetInsWinCtl gives a page when there is no group.
  general->SetTag(-1);
  auto edit = [&](TKelDBEdit*& ctrl, const char* campo, int columna, int fila, bool soloLectura) {
    ctrl = Make<TKelDBEdit>(this, general, QStringLiteral("Ctrl") + QLatin1String(campo));
    ctrl->SetDataField(QLatin1String(campo));
    // Column c's edit sits at x = 129*(c+1) and row r at y = 3 + 23*r. SYS_COD_PLANTILLA, in
    // column 2 of row 0, is placed at 387, 3.
    ctrl->SetBounds(129 * (columna + 1), 3 + 23 * fila, 120, 20);
    ctrl->SetReadOnly(soloLectura);
    // Tab passes over what cannot be typed into.
    ctrl->SetTabStop(!soloLectura);
    CrearLabelPropio(this, ctrl)->SetName(QStringLiteral("Lbl") + QLatin1String(campo));
  };
  // The name beside its code, clear of the code's lookup button.
  auto texto = [&](TDBText*& ctrl, const char* campo, const TKelDBEdit* codigo) {
    ctrl = Make<TDBText>(this, general, QStringLiteral("Ctrl") + QLatin1String(campo));
    ctrl->SetDataField(QLatin1String(campo));
    // The name starts at the code edit's right edge, plus its lookup button, plus 6, and 2 pixels
    // below the edit's top.
    ctrl->SetBounds(codigo->Left() + codigo->Width() + codigo->ButtonWidth() + 6, codigo->Top() + 2, 250, 18);
  };
  // Number and template are read-only and skipped by Tab. The three codes are typed, each with its
  // name beside it.
  edit(CtrlSYS_NRO_DOC, "SYS_NRO_DOC", 0, 0, true);
  edit(CtrlSYS_COD_PLANTILLA, "SYS_COD_PLANTILLA", 2, 0, true);
  edit(CtrlSYS_COD_ACTIVO, "SYS_COD_ACTIVO", 0, 1, false);
  edit(CtrlSYS_COD_RECURSO, "SYS_COD_RECURSO", 0, 2, false);
  edit(CtrlSYS_COD_CENTRO_ACTIVIDAD, "SYS_COD_CENTRO_ACTIVIDAD", 0, 3, false);
  texto(CtrlSYS_NOM_ACTIVO, "SYS_NOM_ACTIVO", CtrlSYS_COD_ACTIVO);
  texto(CtrlSYS_NOM_RECURSO, "SYS_NOM_RECURSO", CtrlSYS_COD_RECURSO);
  texto(CtrlSYS_NOM_CENTRO_ACTIVIDAD, "SYS_NOM_CENTRO_ACTIVIDAD", CtrlSYS_COD_CENTRO_ACTIVIDAD);
  Confirmar1->OnClick = [this](QObject* sender) { Confirmar1Click(sender); };
  // The document's own report, not the shared print actions.
  for (const auto& [nombre, imprimir] : {std::pair{"Preliminar1", false}, std::pair{"Imprimir1", true}}) {
    // Missing items are skipped. Clearing ovAccion and setting OnClick sends both items to
    // ImprimirDocumento, with false for Preliminar1 and true for Imprimir1.
    auto* item = qobject_cast<TMenuItem*>(ObjectOf(FindComponent(QLatin1String(nombre))));
    if (!item) continue;
    item->setProperty("ovAccion", QVariant());
    item->OnClick = [this, imprimir = imprimir](QObject*) { ImprimirDocumento(imprimir); };
  }
}

// Read from the form's parameters (COD_FORM_PLANTILLA=F1 gives F1); empty when the parameter is
// absent.
QString TFormForm::CodigoPlantilla() const { return Parametros().Values(QStringLiteral("COD_FORM_PLANTILLA")); }

void TFormForm::CrearArbol(TFormArbol* Padre) {
  // A null parent starts a new tree whose root, "General", replaces any earlier one.
  if (!Padre) {
    arbol_ = std::make_unique<TFormArbol>();
    arbol_->Nombre = QStringLiteral("General");
    Padre = arbol_.get();
  }
  std::vector<TFormArbol*> nuevos;
  {
    // The query is released at the end of this block, before the recursion below, so only one
    // borrowed query is held at a time.
    TConsultaForm q(*this);
    // Selects the template lines whose PERTENECE_A is the parent's line number; a parent numbered
    // -1 also takes the lines with no PERTENECE_A. Privileges come from OV_LEER_PRIVS, joined on
    // the item.
    q->SQL()->SetText(QStringLiteral(
        "select A.NRO_LINEA, A.COD_DIC_DATO, B.MULTISELECT, B.TIPO, PV.NOMBRE_EN_BD as PROC_VALIDAR, "
        "PO.NOMBRE_EN_BD as PROC_OJEAR, A.NOMBRE, A.DESCRIPCION, P.S_LECTURA AS LECTURA, P.S_ESCRITURA AS ESCRITURA, "
        "A.REJILLA_LINEAS, A.PAGINA, A.COLUMNA, A.ANCHURA, A.ALTURA from OV_FORM_PLANTILLA_LIN A "
        "left join OV_LEER_PRIVS P on A.COD_DIC_DATO = P.S_COD_DIC_DATO "
        "left join OV_DIC_DATO B on A.COD_DIC_DATO = B.CODIGO "
        "left join OV_PROC PV on B.COD_PROC_VALIDAR = PV.CODIGO "
        "left join OV_PROC PO on B.COD_PROC_OJEAR = PO.CODIGO "
        "where A.COD_FORM_PLANTILLA = :COD_FORM_PLANTILLA and (A.PERTENECE_A = :PERTENECE_A or "
        "((:PERTENECE_A = -1) and (A.PERTENECE_A is null))) order by 1"));
    q->ParamByName(QStringLiteral("COD_FORM_PLANTILLA"))->SetAsString(CodigoPlantilla());
    q->ParamByName(QStringLiteral("PERTENECE_A"))->SetAsInteger(Padre->NroLinea);
    q->Open();
    for (; !q->Eof(); q->Next()) {
      TFormArbol* n = Padre->AnadirHijo();
      n->NroLinea = Entero(q.get(), "NRO_LINEA");
      n->CodDicDato = Texto(q.get(), "COD_DIC_DATO");
      n->Tipo = Texto(q.get(), "TIPO");
      n->MultiSelect = Texto(q.get(), "MULTISELECT") == QLatin1String("S");
      n->Nombre = Texto(q.get(), "NOMBRE");
      n->Descripcion = Texto(q.get(), "DESCRIPCION");
      // Only data nodes take privileges and procedures; other nodes keep their defaults.
      if (n->EsDato()) {
        n->Lectura = Texto(q.get(), "LECTURA") == QLatin1String("S");
        n->Escritura = Texto(q.get(), "ESCRITURA") == QLatin1String("S");
        n->ProcValidar = Texto(q.get(), "PROC_VALIDAR");
        n->ProcOjear = Texto(q.get(), "PROC_OJEAR");
      }
      n->RejillaLineas = Entero(q.get(), "REJILLA_LINEAS");
      n->Columna = Entero(q.get(), "COLUMNA");
      n->Anchura = Entero(q.get(), "ANCHURA");
      n->Altura = Entero(q.get(), "ALTURA");
      Log(tlTrace, QStringLiteral("CrearArbol %1(%2)->%3(%4): RejillaLineas=%5")
                       .arg(n->Nombre)
                       .arg(n->NroLinea)
                       .arg(Padre->Nombre)
                       .arg(Padre->NroLinea)
                       .arg(n->RejillaLineas));
      for (const TFormArbol* ancestro = Padre; ancestro; ancestro = ancestro->Padre) {
        if (ancestro->NroLinea == n->NroLinea) {
          throw Exception(
              QStringLiteral(
                  "Error en la estructura de la plantilla %1: la línea %2 pertenece a sí misma o a una de sus líneas.")
                  .arg(CodigoPlantilla())
                  .arg(n->NroLinea));
        }
      }
      nuevos.push_back(n);
    }
  }
  // Each line's children, in line order, once the query of this level is released.
  for (TFormArbol* n : nuevos) CrearArbol(n);
}

void TFormForm::PrepararSentencias(TFormArbol& Nodo, TIBQuery* Cuenta, bool ConJerarquia) {
  // Cuenta is SetCode's count query, already given the template; only the line number changes per
  // node.
  Cuenta->ParamByName(QStringLiteral("NRO_LINEA_LIN"))->SetAsInteger(Nodo.NroLinea);
  Cuenta->Open();
  // Field 0 counts this line's listed values in the template, and field 1 is their highest
  // PERTENECE_A. A non-null field 1 means some values hang from other values.
  const bool conValores = Cuenta->Fields().Fields(0)->AsInteger() > 0;
  const bool jerarquia = !Cuenta->Fields().Fields(1)->IsNull();
  Cuenta->Close();
  const QString plantilla = QuotedStr(CodigoPlantilla());
  const QString linea = QString::number(Nodo.NroLinea);
  if (conValores) {
    // Listed values come from OV_FORM_PLANTILLA_DET. The header also reads PERTENECE_A and, when
    // values nest, gets a backslash as the level delimiter; grids pass ConJerarquia false.
    Nodo.SqlOjear = ConJerarquia
                        ? "select NRO_LINEA, VALOR, PERTENECE_A from OV_FORM_PLANTILLA_DET where "
                          "COD_FORM_PLANTILLA = " +
                              plantilla + " and NRO_LINEA_LIN = " + linea
                        : "select NRO_LINEA, VALOR from OV_FORM_PLANTILLA_DET where COD_FORM_PLANTILLA = " + plantilla +
                              " and NRO_LINEA_LIN = " + linea;
    if (ConJerarquia && jerarquia) Nodo.DelimMultiMulti = QStringLiteral("\\");
  }
  TIBDatabase* db = IBT()->DefaultDatabase();
  // Without listed values, the lookup is the lookup procedure's select, with its parameters
  // renamed to the dataset's field names.
  if (Nodo.SqlOjear.isEmpty() && !Nodo.ProcOjear.isEmpty())
    Nodo.SqlOjear = RenombrarParametros(TIBFBTable(db, Nodo.ProcOjear).GenSelectSQL());
  // The validation procedure's select is renamed the same way, and MensajeValidacion fills its
  // parameters.
  if (!Nodo.ProcValidar.isEmpty())
    Nodo.SqlValidar = RenombrarParametros(TIBFBTable(db, Nodo.ProcValidar).GenSelectSQL());
}

void TFormForm::SetCode(const QString& Value) {
  TFormCabLinDet::SetCode(Value);
  const QString plantilla = CodigoPlantilla();
  // Without a template nothing can be built.
  if (plantilla.isEmpty())
    throw Exception(QStringLiteral("Error interno: No se ha pasado COD_FORM_PLANTILLA=... al formulario TFormForm."));
  const bool soloInsertar = SoloInsertar();
  const QString nroDoc = Parametros().Values(QStringLiteral("NRO_DOC"));
  // A form for new documents only, or for one given document, turns the list off.
  if (soloInsertar || !nroDoc.isEmpty()) SetListaPermitida(false);
  // The tree is rebuilt from the template every time the code is set.
  CrearArbol(nullptr);
  if (!arbol_) throw Exception(QStringLiteral("Error en la estructura de la plantilla."));
  TCursorScope cursor(crHourGlass);
  TConsultaForm cuenta(*this);
  // Prepared once with the template for every PrepararSentencias call; only NRO_LINEA_LIN changes
  // per item.
  cuenta->SQL()->SetText(QStringLiteral(
      "select count(*), max(PERTENECE_A) from OV_FORM_PLANTILLA_DET where COD_FORM_PLANTILLA = :COD_FORM_PLANTILLA "
      "and NRO_LINEA_LIN = :NRO_LINEA_LIN "));
  cuenta->ParamByName(QStringLiteral("COD_FORM_PLANTILLA"))->SetAsString(plantilla);

  TFormArbol& raiz = *arbol_;
  Log(tlTrace, QStringLiteral("SetCode: Recorrer campos de cabecera."));
  LlenarSeqList(raiz);
  // Null slots are the fixed columns. Only data nodes get lookups and validations.
  for (TFormArbol* n : raiz.SeqList)
    if (n) {
      Log(tlTrace, QStringLiteral("Nodo %1(%2)").arg(n->Nombre).arg(n->NroLinea));
      PrepararSentencias(*n, cuenta.get(), true);
    }
  // Only-insert mode shows no stored document, only rows without a number. A given NRO_DOC shows
  // that one document, and otherwise every document of the template is shown.
  const QString filtro = soloInsertar       ? QStringLiteral("and SYS_NRO_DOC is null ")
                         : nroDoc.isEmpty() ? QString()
                                            : "and SYS_NRO_DOC = " + QuotedStr(nroDoc) + " ";
  // Kept as the exact text placed in the select, so AbrirTrasCommit can find and replace it.
  filtroDocumentos_ = filtro + "order by 1 ";
  // A new code starts with no documents made.
  documentos_.clear();
  const TSentenciasForm cab = SentenciasCabecera(raiz, plantilla, filtro);
  TrazarSentencias("Cab.", cab);
  TDataSet* cabecera = CrearDataset(cab.Select, QStringLiteral("OV_TABLA_DATOS"), QStringLiteral("OV_TABLA_DATOS"),
                                    false, 0, 1, 0, cab.Insert, cab.Delete, cab.Update, cab.Refresh);
  raiz.DataSet = cabecera;
  // Ending the transaction closes the header too, and opens it again: that is not closing the form,
  // nor is a lost connection, whose datasets close with it and open again after Reintentar.
  cabecera->BeforeClose = [this](TDataSet* d) {
    const TDM* dm = GetDM();
    // liberando_ is set in BeforeDestroy. The test on arbol_->DataSet limits the check to this
    // header.
    if (!liberando_ && !IsDestroying() && !CommitAutomatico() && !(dm && dm->ConexionPerdida()) && arbol_ &&
        d == arbol_->DataSet)
      ComprobarConfirmacion();
  };
  cabecera->BeforeInsert = [this](TDataSet* d) {
    // In only-insert mode, starting a new document also requires confirming the current one.
    if (arbol_ && d == arbol_->DataSet) ComprobarConfirmacion();
  };
  // Scrolling between documents is not checked; only closing and inserting are.
  cabecera->BeforeScroll = nullptr;
  // Each post validates the items that changed.
  cabecera->AfterPost = [this](TDataSet* d) { ValidarCampos(d); };
  // No ClaveAuto on the header: a new one waits, without a number, until something is typed into it;
  // the key that makes it lands in its field, and a document nothing was typed into leaves nothing.

  Log(tlTrace, QStringLiteral("Recorrer nodos para encontrar rejillas."));
  // Grids are looked for only outside other grids. A grid nested in another has its items in the
  // outer grid's SeqList.
  for (TFormArbol* g = SiguienteNodo(&raiz, &raiz, true); g; g = SiguienteNodo(g, &raiz, true)) {
    Log(tlTrace, QStringLiteral("Nodo %1(%2)").arg(g->Nombre).arg(g->NroLinea));
    if (!g->EsRejilla()) continue;
    Log(tlTrace, QStringLiteral("Nodo es cabecera de rejilla."));
    LlenarSeqList(*g);
    for (TFormArbol* n : g->SeqList)
      if (n) {
        Log(tlTrace, QStringLiteral("Nodo rejilla %1(%2)").arg(n->Nombre).arg(n->NroLinea));
        PrepararSentencias(*n, cuenta.get(), false);
      }
    const TSentenciasForm lin = SentenciasRejilla(*g, plantilla);
    TrazarSentencias("Lin.", lin);
    // Each grid's dataset is named after its line number, e.g. OV_TABLA_DATOS_40.
    TDataSet* rejilla =
        CrearDataset(lin.Select, QStringLiteral("OV_TABLA_DATOS"), "OV_TABLA_DATOS_" + QString::number(g->NroLinea),
                     false, 1, 0, 1, lin.Insert, lin.Delete, lin.Update, lin.Refresh);
    g->DataSet = rejilla;
    rejilla->AfterPost = [this](TDataSet* d) { ValidarCampos(d); };
    // SYS_NRO_LINEA is the grid's incremented field, the second half of its key.
    if (auto* kel = qobject_cast<TKelIBDataSet*>(rejilla)) kel->SetCampoInc(QStringLiteral("SYS_NRO_LINEA"));
  }
  DoAbrirDatasets();
}

// Searches the root and the grids reachable without entering a grid, which are the parts SetCode
// gave datasets.
TFormArbol* TFormForm::NodoDeDataSet(const TDataSet* DataSet) const {
  if (!arbol_ || !DataSet) return nullptr;
  TFormArbol* raiz = arbol_.get();
  for (TFormArbol* n = raiz; n; n = SiguienteNodo(n, raiz, true))
    if (n->DataSet == DataSet) return n;
  return nullptr;
}

void TFormForm::DataSetAO(TDataSet* DataSet) {
  TFormArbol* nodo = NodoDeDataSet(DataSet);
  if (!nodo)
    throw Exception(QStringLiteral("Error interno (DataSetAO): No se encuentra el nodo correspondiente al dataset."));
  // Field i must pair with SeqList[i]; every index below relies on it.
  if (size_t(DataSet->FieldCount()) != nodo->SeqList.size())
    throw Exception(QStringLiteral(
        "Error interno (DataSetAO): El número de campos del dataset no coincide con el número de nodos en SeqList"));
  const bool cabecera = DataSet == arbol_->DataSet;
  for (int i = 0; i < DataSet->FieldCount(); ++i) {
    TField* campo = DataSet->Fields().Fields(i);
    const TFormArbol* d = nodo->SeqList[size_t(i)];
    // The number and the template are the program's and the lines hang from them: typing cannot change them.
    if (campo->FieldName() == QLatin1String("SYS_NRO_DOC") || campo->FieldName() == QLatin1String("SYS_COD_PLANTILLA"))
      campo->SetReadOnly(true);
    if (!d) {
      // In grids the fixed SYS_ columns are hidden; the header keeps them for its designed
      // controls.
      if (campo->FieldName().startsWith(QLatin1String("SYS_")) && !cabecera) campo->SetVisible(false);
      continue;
    }
    // A lookup is set only on field classes that declare OjearTabla. A lookup procedure is named
    // as the lookup table; listed values come from OV_FORM_PLANTILLA_DET's VALOR column.
    if (!d->SqlOjear.isEmpty() && Publica(campo, "OjearTabla")) {
      if (!d->ProcOjear.isEmpty()) {
        campo->setProperty("OjearTabla", d->ProcOjear);
        campo->setProperty("OjearSQL", QStringList{d->SqlOjear});
      } else {
        campo->setProperty("OjearTabla", QStringLiteral("OV_FORM_PLANTILLA_DET"));
        campo->setProperty("OjearSQL", QStringList{d->SqlOjear});
        campo->setProperty("OjearCampo", QStringLiteral("VALOR"));
        // Multi-select items take "\t\r\n" as their delimiter text. Nested values also take the
        // node's backslash, where the class allows it.
        if (d->MultiSelect && Publica(campo, "OjearMultiSelDelim")) {
          campo->setProperty("OjearMultiSelDelim", QStringLiteral("\t\r\n"));
          if (!d->DelimMultiMulti.isEmpty() && Publica(campo, "OjearMultiMultiSelDelim"))
            campo->setProperty("OjearMultiMultiSelDelim", d->DelimMultiMulti);
        }
      }
    }
    campo->SetDisplayLabel(d->Nombre);
    // SINO items are flagged as codes where the class allows it, and refuse anything but S, N or
    // empty.
    if (d->Tipo == QLatin1String("SINO")) {
      if (Publica(campo, "Codigo")) campo->setProperty("Codigo", true);
      campo->OnValidate = ValidarSiNo;
    }
    // A value typed or chosen is validated after its post.
    campo->OnChange = [this, i](TField* f) {
      // The part is looked up when the field changes, by the field's dataset and the index i
      // captured here.
      if (TFormArbol* parte = NodoDeDataSet(f->DataSet()); parte && size_t(i) < parte->SeqList.size())
        if (TFormArbol* dato = parte->SeqList[size_t(i)]) dato->Modificado = true;
    };
    // A dataset opened again (after a lost connection) had its edits read the column's name. An edit
    // whose controls are off still holds the old field: it reads the label when it takes the new one.
    if (auto* edit = qobject_cast<TKelDBEdit*>(d->Control.data()); edit && edit->GetField() == campo)
      edit->ActualizarLabelCaptions();
    // An item that is only readable becomes read-only. One that is neither readable nor writable
    // is hidden, since its value is a null cast.
    if (!d->Escritura) {
      if (d->Lectura)
        campo->SetReadOnly(true);
      else
        campo->SetVisible(false);
    }
  }
}

QWidget* TFormForm::GetInsWinCtl(QWidget* Contenedor, TField* Campo, TFormArbol* Grupo) {
  // Tab sheets and panels take the control themselves.
  if (qobject_cast<TTabSheet*>(Contenedor) || InheritsFrom(Contenedor, "TCustomPanel")) return Contenedor;
  auto* pc = qobject_cast<TPageControl*>(Contenedor);
  if (!pc)
    throw Exception(QStringLiteral("No se puede usar controles de tipo ") + ClassNameChain(Contenedor).value(0) +
                    QStringLiteral(" en la función GetInsWinCtl"));
  // A group's page is found by the group's line number as tag, or -1 with no group. A blob that is
  // not a memo, under a group with no name, gets a page named after its label.
  QString nombre = Grupo ? Grupo->Nombre : QString();
  const int clave = Grupo ? Grupo->NroLinea : -1;
  if (nombre.isEmpty() && Campo && Campo->IsBlob() && !EsMemo(Campo)) nombre = Campo->DisplayLabel();
  TTabSheet* pagina = nullptr;
  if (!nombre.isEmpty()) {
    pagina = pc->PageByTag(clave);
    // A new page is stored in the group so that CrearCamposFromDS keeps it.
    if (!pagina) {
      pagina = pc->AddPage(this, nombre);
      if (Grupo) Grupo->Pagina = pagina;
    }
  } else {
    // Fields with no page name go on the first page, or on a new "General" page.
    pagina = pc->PageCount() > 0 ? pc->Pages(0) : nullptr;
    if (!pagina) {
      pagina = pc->AddPage(this, QStringLiteral("General"));
      if (Grupo) Grupo->Pagina = pagina;
    }
  }
  if (!pagina)
    throw Exception(QStringLiteral("No se puede encontrar ningún contenedor para colocar el campo de introducida"));
  // The tag is set every time, so the group's next field finds this page.
  pagina->SetTag(clave);
  return pagina;
}

void TFormForm::CrearCamposFromDS(TDataSource* DataSource, QWidget* Contenedor, bool, int& AnchoExtra, int& AltoExtra) {
  TDataSet* dataSet = DataSource ? DataSource->DataSet() : nullptr;
  if (!dataSet) throw Exception(QStringLiteral("Error interno (CrearCamposFromDS): ds o ds.DataSet no está asignado."));
  TFormArbol* nodo = NodoDeDataSet(dataSet);
  if (!nodo)
    throw Exception(
        QStringLiteral("Error interno (CrearCamposFromDS): No se encuentra el nodo correspondiente al dataset."));
  AnchoExtra = AltoExtra = 0;
  // The lines' designed page gives way to the grids' pages.
  if (auto* pc = qobject_cast<TPageControl*>(Contenedor); pc && pc != PCCab) {
    for (int i = pc->PageCount() - 1; i >= 0; --i) {
      TTabSheet* page = pc->Pages(i);
      bool generada = false;
      for (TFormArbol* n = arbol_.get(); n && !generada; n = SiguienteNodo(n, arbol_.get(), false))
        generada = n->Pagina == page;
      if (generada) continue;
      if (GridLinGeneral && page->isAncestorOf(GridLinGeneral)) GridLinGeneral = nullptr;
      delete page;
    }
  }
  // A grid node gets one grid on its page, reusing one already there, with the editor always
  // shown.
  if (nodo->EsRejilla()) {
    QWidget* pagina = GetInsWinCtl(Contenedor, nullptr, nodo);
    LogControl(QStringLiteral("Rejilla insWinCtl"), pagina);
    TKelDBGrid* grid = pagina->findChild<TKelDBGrid*>(QString(), Qt::FindDirectChildrenOnly);
    if (!grid) {
      grid = Make<TKelDBGrid>(this, pagina, NombreUnico(grid));
      grid->SetAlign(alClient);
      grid->SetOptions(grid->Options() | dgAlwaysShowEditor);
      grid->SetVisible(true);
    }
    nodo->Rejilla = grid;
    grid->SetDataSource(DataSource);
    return;
  }
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    TField* campo = dataSet->Fields().Fields(i);
    // Hidden fields, such as fixed grid columns and unreadable items, get no control.
    if (!campo->Visible()) continue;
    const QString prefijo = "Campo " + campo->FieldName() + "...";
    TFormArbol* n = nodo->SeqList[size_t(i)];
    // Fixed header columns bind the designed Ctrl<field> control, e.g. CtrlSYS_COD_ACTIVO, to this
    // data source when it declares DataSource.
    if (!n) {
      Log(tlTrace, prefijo + "sin nodo");
      QObject* ctrl = ObjectOf(FindComponent("Ctrl" + campo->FieldName()));
      if (ctrl && Publica(ctrl, "DataSource")) ctrl->setProperty("DataSource", QVariant::fromValue(DataSource));
      continue;
    }
    Log(tlTrace, prefijo + QStringLiteral("nodo %1(%2)").arg(n->Nombre).arg(n->NroLinea));
    // The group is the nearest ancestor that is not itself a data node.
    TFormArbol* grupo = n->Padre;
    while (grupo && grupo->EsDato()) grupo = grupo->Padre;
    QWidget* pagina = GetInsWinCtl(Contenedor, campo, grupo);
    LogControl(QStringLiteral("Campo insWinCtl"), pagina);
    // An image fills its page, so it needs no position or label.
    if (campo->IsBlob() && !EsMemo(campo)) {
      auto* imagen = new TDBImage(this, pagina);
      imagen->SetDataSource(DataSource);
      imagen->SetDataField(campo->FieldName());
      imagen->SetAlign(alClient);
      n->Control = imagen;
      continue;
    }
    const bool memo = EsMemo(campo);
    // Sizes come from the template, otherwise from defaults: a memo is 418 by 66, a SINO item 20
    // wide, anything else 120 wide. A height of 0 keeps the control's own.
    const int ancho = n->Anchura > 0 ? n->Anchura : memo ? 418 : n->Tipo == QLatin1String("SINO") ? 20 : 120;
    const int alto = n->Altura > 0 ? n->Altura : memo ? 66 : 0;
    const TPosicionCampo p = CalcularPosicion(pagina, kAnchoLabel, ancho, alto, n->Columna, 0, 3, 3);
    ControlCore* control = nullptr;
    if (memo) {
      auto* m = new TKelDBMemo(this, pagina);
      m->SetDataSource(DataSource);
      m->SetDataField(campo->FieldName());
      m->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      m->SetWordWrap(true);
      m->SetBounds(p.X, p.Y, ancho, alto > 0 ? alto : m->Height());
      m->SetHint(n->Descripcion);
      // The dots fill the label's one line up to the memo; only a name wider than the label breaks
      // into lines beside the memo's height rather than be cut.
      auto* etiqueta = new TKelLabel(this, pagina);
      // A name whose text plus "." is 130 pixels wide wraps; one of 100 stays on one line and the
      // dots fill the rest.
      etiqueta->SetWordWrap(etiqueta->fontMetrics().horizontalAdvance(n->Nombre + u'.') > kAnchoEtiqueta);
      // The label starts kAnchoLabel to the left of the memo and 6 pixels lower, and is at least
      // as tall as the memo minus those 6.
      etiqueta->SetBounds(p.X - kAnchoLabel, p.Y + 6, kAnchoEtiqueta, std::max(etiqueta->Height(), m->Height() - 6));
      etiqueta->SetCaption(n->Nombre + QStringLiteral(".  .  .  .  .  .  .  .  .  .  .  .  .  .  ."));
      n->Control = m;
      n->Etiqueta = etiqueta;
      control = m;
    } else {
      auto* e = new TKelDBEdit(this, pagina);
      e->SetDataSource(DataSource);
      e->SetDataField(campo->FieldName());
      e->SetColumna(n->Columna);
      e->SetBounds(p.X, p.Y, ancho, alto > 0 ? alto : e->Height());
      e->SetHint(n->Descripcion);
      auto* etiqueta = new TKelLabel(this, pagina);
      // The label follows the edit and shows its field's display label, which DataSetAO took from
      // the node's name.
      etiqueta->SetKelDBEdit(e);
      etiqueta->SetDBEditCaption(QStringLiteral("FieldName"));
      n->Control = e;
      n->Etiqueta = etiqueta;
      control = e;
    }
    LogControl(QStringLiteral("Campo creado"), n->Control);
    LogControl(QStringLiteral("Etiqueta creada"), n->Etiqueta);
    const QRect cliente = dynamic_cast<ControlCore*>(pagina)->ClientRect();
    // How far the rightmost and lowest controls pass the page's client area; they stay 0 when
    // everything fits. An edit ending at x 620 on a 600-wide page gives AnchoExtra 20.
    AnchoExtra = std::max(AnchoExtra, control->Left() + control->Width() - cliente.width());
    AltoExtra = std::max(AltoExtra, control->Top() + control->Height() - cliente.height());
  }
}

void TFormForm::InicializarInterfaz() {
  TFormCabLinDet::InicializarInterfaz();
  constexpr int kAltoRejillas = 180;
  // A lines panel 120 high grows the form by 60, bringing the panel to 180; a maximized form is
  // left as it is.
  if (PanelLin->Visible() && PanelLin->Height() < kAltoRejillas && WindowState() != wsMaximized)
    SetHeight(Height() + kAltoRejillas - PanelLin->Height());
}

void TFormForm::DataSetIR(QObject* Sender) {
  auto* dataSet = qobject_cast<TKelIBDataSet*>(Sender);
  // Datasets of other kinds, or calls made before the tree exists, get the base behaviour.
  if (!dataSet || !arbol_) {
    TFormCabLinDet::DataSetIR(Sender);
    return;
  }
  if (dataSet == arbol_->DataSet) {
    QVariant salida;
    // OV_GEN_TABLA_DATOS_COD gives a new number for the template; a number already in the field is
    // kept.
    ExecuteProcedure(IBT(), QStringLiteral("OV_GEN_TABLA_DATOS_COD"), QVariantList{CodigoPlantilla()}, true, salida);
    TField* nro = dataSet->FieldByName(QStringLiteral("SYS_NRO_DOC"));
    if (nro->IsNull()) nro->SetAsString(salida.toList().value(0).toString());
    // Only-insert mode remembers every number it makes, for SituarEnDocumento and AbrirTrasCommit.
    if (SoloInsertar()) documentos_ << nro->AsString();
    dataSet->FieldByName(QStringLiteral("SYS_COD_PLANTILLA"))->SetAsString(CodigoPlantilla());
  } else if (TDataSet* cab = arbol_->DataSet) {
    // A line typed into makes its new document, as a key typed into the header does.
    if (cab->State() == dsInsert) cab->Post();
    // The line takes the header's number. The header was posted just before, so its number is
    // stored before the line refers to it.
    dataSet->FieldByName(QStringLiteral("SYS_NRO_DOC"))
        ->SetValue(cab->FieldByName(QStringLiteral("SYS_NRO_DOC"))->AsVariant());
  }
}

QString TFormForm::TituloDatos() {
  TDataSet* cab = arbol_ ? arbol_->DataSet.data() : nullptr;
  // Fields are read only from an open header that has a current row.
  TField* nro = cab && cab->Active() && !cab->IsEmpty() ? cab->FindField(QStringLiteral("SYS_NRO_DOC")) : nullptr;
  TField* plantilla = nro ? cab->FindField(QStringLiteral("SYS_COD_PLANTILLA")) : nullptr;
  // The row's template is used when present, otherwise the form's parameter.
  const QString codigo = plantilla && !plantilla->AsString().isEmpty() ? plantilla->AsString() : CodigoPlantilla();
  QString base = QString::fromLatin1(kTituloFormularios) + QStringLiteral(" - ") + codigo + u' ' +
                 (nro && !nro->IsNull() ? nro->AsString() : QStringLiteral("(nuevo)"));
  TField* confirmado = nro ? cab->FindField(QStringLiteral("SYS_CONFIRMADO")) : nullptr;
  if (confirmado && confirmado->AsString() == QLatin1String("S")) base += QStringLiteral(" (CONFIRMADO)");
  QStringList otros;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* otro = qobject_cast<TFormForm*>(w); otro && otro != this) otros << otro->titulo_;
  titulo_ = base;
  // If another open form already has this title, this one becomes " (2)", then " (3)" and so on.
  for (int n = 2; otros.contains(titulo_); ++n) titulo_ = base + QStringLiteral(" (%1)").arg(n);
  return titulo_;
}

void TFormForm::Confirmar1Click(QObject*) {
  TDataSet* cab = arbol_ ? arbol_->DataSet.data() : nullptr;
  if (!cab || !cab->Active()) return;
  // A header being inserted that nothing was typed into, or no document at all, leaves nothing to
  // confirm.
  if (cab->State() == dsInsert ? NuevoIntacto(cab) : cab->IsEmpty()) {
    MessageDlg(QStringLiteral("El documento está vacío: no hay nada que confirmar. Escriba sus datos y pulse F11 "
                              "de nuevo."),
               mtInformation, mbOK);
    return;
  }
  TField* confirmado = cab->FieldByName(QStringLiteral("SYS_CONFIRMADO"));
  // A document not marked "S" is confirmed; any other is unconfirmed.
  const bool confirmar = confirmado->AsString() != QLatin1String("S");
  if (confirmar) {
    // What is being typed is stored first, then every value is checked once.
    for (TFormArbol* parte = arbol_.get(); parte; parte = SiguienteNodo(parte, arbol_.get(), true)) {
      TDataSet* dataSet = parte->DataSet;
      if (!dataSet || !IsEditState(dataSet->State())) continue;
      // UpdateRecord moves what the focused control holds into the field before the state tests.
      dataSet->UpdateRecord();
      if (dataSet->State() == dsInsert && NuevoIntacto(dataSet)) continue;
      // Modificado is cleared before Post, so the post's validation shows no message;
      // ComprobarValores then checks every value once.
      for (TFormArbol* d : parte->SeqList)
        if (d) d->Modificado = false;
      dataSet->Post();
    }
    // Throws on the first refused value, after focusing it, so no question is asked.
    ComprobarValores();
  }
  if (!PreguntaSiNo(confirmar ? QStringLiteral("¿Confirmar el documento?")
                              : QStringLiteral("¿Desconfirmar el documento?")))
    return;
  // The answer holds across a lost connection: once attached again the document takes it.
  const auto guardar = [cab, confirmar] {
    cab->Edit();
    cab->FieldByName(QStringLiteral("SYS_CONFIRMADO"))
        ->SetAsString(confirmar ? QStringLiteral("S") : QStringLiteral("N"));
    cab->Post();
  };
  // With a main data module the write is retried if the connection is lost; otherwise it runs
  // once.
  if (TDM* dm = GetDM(); dm && dm->DMPrincipal())
    dm->DMPrincipal()->ReintentarSiSePierde(guardar);
  else
    guardar();
  // A document confirmed or unconfirmed is kept on purpose: Escape no longer offers to delete it.
  RegistroNuevo().Olvidar(cab);
}

bool TFormForm::SituarEnDocumento(const QString& NroDoc) {
  // The fixed document is already shown. Otherwise only-insert forms accept the numbers they made,
  // locating the document unless the header is being edited.
  if (Parametros().Values(QStringLiteral("NRO_DOC")) == NroDoc) return true;
  if (!SoloInsertar() || !documentos_.contains(NroDoc)) return false;
  TDataSet* cab = arbol_ ? arbol_->DataSet.data() : nullptr;
  if (cab && cab->Active() && !IsEditState(cab->State())) cab->Locate(QStringLiteral("SYS_NRO_DOC"), NroDoc, {});
  return true;
}

bool TFormForm::SoloInsertar() const {
  // Only the exact "S" turns the mode on.
  return Parametros().Values(QStringLiteral("SOLO_INSERTAR")) == QLatin1String("S");
}

void TFormForm::AbrirTrasCommit(TDataSet* DataSet) {
  auto* cab = qobject_cast<TIBCustomDataSet*>(DataSet);
  // After a commit, the only-insert header's select switches from "no number" to the numbers made.
  // The replacement happens only while the select still holds the last filter text, and
  // filtroDocumentos_ follows each change.
  if (cab && arbol_ && DataSet == arbol_->DataSet && SoloInsertar() && !documentos_.isEmpty()) {
    QStringList numeros;
    for (const QString& nro : documentos_) numeros << QuotedStr(nro);
    // Newest first, as they stood: each new one went in before the current one.
    const QString filtro = "and SYS_NRO_DOC in (" + numeros.join(u',') + ") order by 1 desc ";
    // The select is joined with line breaks so the filter can be found across lines, then split
    // back.
    const QString select = cab->SelectSQL().join(u'\n');
    if (filtro != filtroDocumentos_ && select.contains(filtroDocumentos_)) {
      cab->SetSelectSQL(QString(select).replace(filtroDocumentos_, filtro).split(u'\n'));
      filtroDocumentos_ = filtro;
    }
  }
  TFormCabLinDet::AbrirTrasCommit(DataSet);
}

QStringList TFormForm::ClavesDelRegistro(TIBCustomDataSet* DataSet) const {
  const TFormArbol* nodo = NodoDeDataSet(DataSet);
  if (!nodo) return TFormCabLinDet::ClavesDelRegistro(DataSet);
  // Header rows are named by number alone; grid rows by number and line.
  if (nodo == arbol_.get()) return {QStringLiteral("SYS_NRO_DOC")};
  return {QStringLiteral("SYS_NRO_DOC"), QStringLiteral("SYS_NRO_LINEA")};
}

void TFormForm::ComprobarConfirmacion() {
  TDataSet* cab = arbol_ ? arbol_->DataSet.data() : nullptr;
  // The check applies only in only-insert mode and only when the mark is exactly "N"; a null mark
  // passes.
  if (SoloInsertar() && cab && cab->Active() && !cab->IsEmpty() &&
      cab->FieldByName(QStringLiteral("SYS_CONFIRMADO"))->AsString() == QLatin1String("N"))
    throw Exception(QStringLiteral("Tiene que confirmar el documento antes de cerrarlo."));
}

void TFormForm::BeforeDestroy() {
  // Set before the base class runs, so the datasets closed while freeing skip the confirmation
  // check.
  liberando_ = true;
  TFormCabLinDet::BeforeDestroy();
}

bool TFormForm::CloseQuery() {
  if (!TFormCabLinDet::CloseQuery()) return false;
  try {
    ComprobarConfirmacion();
  } catch (...) {
    // The message is shown and the form stays open.
    ReportCurrentException(this);
    return false;
  }
  return true;
}

void TFormForm::ImprimirDocumento(bool) {
  TDataSet* cab = arbol_ ? arbol_->DataSet.data() : nullptr;
  if (!cab || !cab->Active() || cab->IsEmpty()) return;
  // The row's template takes precedence over the form's parameter.
  QString codigo = cab->FieldByName(QStringLiteral("SYS_COD_PLANTILLA"))->AsString();
  if (codigo.isEmpty()) codigo = CodigoPlantilla();
  if (codigo.isEmpty()) throw Exception(QStringLiteral("No se puede averiguar el código de la plantilla."));
  // The report form decides between preview and print.
  TKelComando informe;
  // Template F1 and document 25 give report OV_IMPRES_F1 with P_NRO_DOC=25.
  informe.SetNombreTabla("OV_IMPRES_" + codigo);
  informe.Parametros().Add("P_NRO_DOC=" + cab->FieldByName(QStringLiteral("SYS_NRO_DOC"))->AsString());
  GenFormConsulta(this, codigo, informe.Texto(), false);
}

void TFormForm::ValidarCampos(TDataSet* DataSet) {
  TFormArbol* nodo = NodoDeDataSet(DataSet);
  if (!nodo) return;
  const TFormArbol* invalido = nullptr;
  TField* campoInvalido = nullptr;
  QString mensaje;
  for (int i = 0; i < DataSet->FieldCount(); ++i) {
    // Indexes past the end of SeqList count as no item.
    TFormArbol* d = size_t(i) < nodo->SeqList.size() ? nodo->SeqList[size_t(i)] : nullptr;
    if (!d || !d->Modificado) continue;
    // Every changed item is cleared, even after a first refusal, so none is reported again on the
    // next post. Only the first refusal is looked for and shown.
    d->Modificado = false;
    TField* campo = DataSet->Fields().Fields(i);
    if (invalido) continue;
    mensaje = MensajeValidacion(DataSet, *nodo, *d, campo);
    if (mensaje.isEmpty()) continue;
    invalido = d;
    campoInvalido = campo;
  }
  if (!invalido) return;
  // The value stays stored and shown; the document cannot be confirmed while it is out of range.
  MessageDlg(mensaje, mtWarning, mbOK);
  EnfocarDato(*invalido, campoInvalido);
}

QString TFormForm::MensajeValidacion(TDataSet* DataSet, const TFormArbol& Parte, const TFormArbol& Dato,
                                     TField* Campo) {
  // Items without a validation procedure always pass.
  if (Dato.SqlValidar.isEmpty()) return {};
  Log(tlTrace, "Validar campo " + Campo->FieldName() + " con: " + Dato.SqlValidar);
  TConsultaForm q(*this);
  q->SQL()->SetText(Dato.SqlValidar);
  q->Prepare();
  // The header's row is grid -1 and line -1; a grid's rows are of its grid.
  const bool cabecera = !Parte.Padre;
  // Parameters are filled by name: NOMBRE_CAMPO takes the field's name, a name matching a field
  // takes the row's value, SYS_NRO_GRID and the header's SYS_NRO_LINEA take the part's numbers,
  // and anything else is set to null. Neither select has SYS_NRO_GRID, so it always comes from the
  // part.
  for (int k = 0; k < q->Params().Count(); ++k) {
    TParam* param = q->Params().Items(k);
    if (param->Name() == QLatin1String("NOMBRE_CAMPO")) {
      param->SetAsString(Campo->FieldName());
      Log(tlTrace, Campo->FieldName() + " -> :" + param->Name());
    } else if (TField* origen = DataSet->FindField(param->Name())) {
      param->SetValue(origen->AsVariant());
      Log(tlTrace, origen->AsString() + " -> :" + param->Name());
    } else if (param->Name() == QLatin1String("SYS_NRO_GRID")) {
      param->SetAsInteger(cabecera ? -1 : Parte.NroLinea);
    } else if (param->Name() == QLatin1String("SYS_NRO_LINEA") && cabecera) {
      param->SetAsInteger(-1);
    } else {
      param->Clear();
      Log(tlTrace, "null -> :" + param->Name());
    }
  }
  q->Open();
  TField* valido = q->FindField(QStringLiteral("S_VALIDO"));
  // The value is refused only when a row comes back with S_VALIDO exactly "N". No row, no such
  // column, or any other value passes.
  if (q->Eof() || !valido || valido->AsString() != QLatin1String("N")) return {};
  TField* texto = q->FindField(QStringLiteral("S_MENSAJE"));
  const QString mensaje = texto ? texto->AsString().trimmed() : QString();
  // An empty S_MENSAJE gives a default message naming the item.
  return mensaje.isEmpty() ? QStringLiteral("El valor de %1 no es válido.").arg(Dato.Nombre) : mensaje;
}

void TFormForm::ComprobarValores() {
  for (TFormArbol* parte = arbol_.get(); parte; parte = SiguienteNodo(parte, arbol_.get(), true)) {
    TDataSet* dataSet = parte->DataSet;
    // Parts that are closed or have no rows are skipped.
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty()) continue;
    std::vector<std::pair<const TFormArbol*, TField*>> validados;
    for (size_t i = 0; i < parte->SeqList.size(); ++i)
      if (const TFormArbol* d = parte->SeqList[i]; d && !d->SqlValidar.isEmpty())
        validados.emplace_back(d, dataSet->Fields().Fields(int(i)));
    if (validados.empty()) continue;
    const auto comprobar = [&] {
      for (const auto& [d, campo] : validados)
        if (QString mensaje = MensajeValidacion(dataSet, *parte, *d, campo); !mensaje.isEmpty())
          return std::pair{d, mensaje};
      return std::pair{static_cast<const TFormArbol*>(nullptr), QString()};
    };
    // The header's current document; every line of a grid, the view left on the first refused one.
    const bool cabecera = parte == arbol_.get();
    // Controls stay disabled during the walk, and the position is restored unless a line is
    // refused.
    TControlsGuard controles(dataSet);
    TPositionGuard posicion(dataSet);
    std::pair<const TFormArbol*, QString> rechazo;
    if (cabecera) {
      rechazo = comprobar();
    } else {
      // Grids check every line and stop at the first refused one; the header checks only its
      // current row.
      for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
        rechazo = comprobar();
        if (rechazo.first) break;
      }
    }
    if (!rechazo.first) {
      posicion.Restore();
      controles.Enable();
      continue;
    }
    // Keep leaves the grid on the refused line so that EnfocarDato points at it.
    posicion.Keep();
    controles.Enable();
    for (const auto& [d, campo] : validados)
      if (d == rechazo.first) EnfocarDato(*d, campo);
    // Thrown after the guards have re-enabled the controls.
    throw Exception(rechazo.second);
  }
}

void TFormForm::EnfocarDato(const TFormArbol& Dato, TField* Campo) {
  const TFormArbol* grupo = Dato.Padre;
  while (grupo && !grupo->EsRejilla() && grupo->Padre) grupo = grupo->Padre;
  auto* rejilla = grupo && grupo->EsRejilla() ? qobject_cast<TDBGrid*>(grupo->Rejilla.data()) : nullptr;
  QWidget* control = rejilla ? rejilla : Dato.Control.data();
  if (!control) return;
  // Every tab page around the control is made active, from the inside out, so the control shows
  // even inside nested pages.
  for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
    if (auto* pagina = qobject_cast<TTabSheet*>(w); pagina && pagina->PageControl())
      pagina->PageControl()->SetActivePage(pagina);
  if (rejilla)
    for (int k = 0; k < rejilla->FieldCount(); ++k)
      if (rejilla->Fields(k) == Campo) rejilla->SetSelectedIndex(k);
  control->setFocus(Qt::OtherFocusReason);
}

}  // namespace ov
