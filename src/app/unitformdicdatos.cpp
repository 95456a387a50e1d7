/*
 * Sets up the data dictionary form. The header dataset reads each item joined to its type and
 * writes OV_DIC_DATO. The lines dataset and a second detail dataset, LinPriv, both select by the
 * header's :CODIGO and read the current item's allowed values and privileges. Sentencias gives
 * each of the three datasets its insert, update and delete, and CodigoDelDato gives new detail
 * rows the item's code. The header's edits sit in two columns of the general page, its description
 * in a memo on its own page, and the privileges in a grid on a second lines page.
 */
#include "app/unitformdicdatos.h"

#include "app/unitformficha.h"
#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "firebird/ibdatabase.h"
#include "framework/keldbedit.h"
#include "framework/keldbgrid.h"
#include "framework/keldbmemo.h"
#include "platform/fields.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/pagecontrol.h"
#include "platform/make.h"

namespace ov {

namespace {

// The left join keeps an item whose TIPO has no OV_TIPO_DATO row, with CAMPO_DATO null. Callers
// append either the order or the row's condition after the trailing space.
const QString kSelectDatos = QStringLiteral(
    "select d.CODIGO, d.NOMBRE, d.DESCRIPCION, d.TIPO, d.VALOR_MIN, d.VALOR_MAX, d.MULTISELECT, d.CTRL_LECTURA, "
    "d.CTRL_ESCRITURA, d.LONGITUD, d.GRUPO_ESTAD, d.COD_PROC_VALIDAR, d.COD_PROC_OJEAR, t.CAMPO_DATO "
    "from OV_DIC_DATO d left join OV_TIPO_DATO t on d.TIPO = t.CODIGO ");

// The insert of every column, the update of the editable ones and the delete, all by the whole
// key of the row: a row is never written through another row's key.
void Sentencias(TKelIBDataSet* DataSet, const QString& Tabla, const QStringList& Columnas, const QStringList& Claves,
                const QStringList& Editables) {
  // parametros gets ":C" for every column and asignaciones "C = :C" for the editable ones. For the
  // values lines the update is "set NRO_LINEA = :NRO_LINEA, VALOR = :VALOR, PERTENECE_A =
  // :PERTENECE_A where COD_DIC_DATO = :OLD_COD_DIC_DATO and NRO_LINEA = :OLD_NRO_LINEA", so a
  // renumbered line is still found by its old number.
  QStringList parametros, asignaciones;
  for (const QString& columna : Columnas) parametros << ":" + columna;
  for (const QString& columna : Editables) asignaciones << columna + " = :" + columna;
  DataSet->WriteTableName(Tabla);
  DataSet->SetInsertSQL({"insert into " + Tabla + " (" + Columnas.join(QStringLiteral(", ")) + ") values (" +
                         parametros.join(QStringLiteral(", ")) + ")"});
  DataSet->SetModifySQL(
      {"update " + Tabla + " set " + asignaciones.join(QStringLiteral(", ")) + " where " + PorClave(Claves)});
  DataSet->SetDeleteSQL({"delete from " + Tabla + " where " + PorClave(Claves)});
}

// Copies the header's CODIGO into the new row's COD_DIC_DATO, the column the detail selects filter
// on.
void CodigoDelDato(TDataSet* DataSet, TDataSet* Cab) {
  DataSet->FieldByName(QStringLiteral("COD_DIC_DATO"))
      ->SetValue(Cab->FieldByName(QStringLiteral("CODIGO"))->AsVariant());
}

}  // namespace

void TFormDicDatos::CreateComponents() {
  TFormCabLinDet::CreateComponents();
  Nombrar(QStringLiteral("FormDicDatos"));
  SetCaption(QStringLiteral("Diccionario de datos"));

  // Every header column is editable, CODIGO included, because the update finds the row by
  // :OLD_CODIGO.
  const QStringList columnasDato{"CODIGO",      "NOMBRE",           "DESCRIPCION",   "TIPO",           "VALOR_MIN",
                                 "VALOR_MAX",   "MULTISELECT",      "CTRL_LECTURA",  "CTRL_ESCRITURA", "LONGITUD",
                                 "GRUPO_ESTAD", "COD_PROC_VALIDAR", "COD_PROC_OJEAR"};
  Cab->SetSelectSQL({kSelectDatos + QStringLiteral("order by d.CODIGO")});
  Sentencias(Cab, QStringLiteral("OV_DIC_DATO"), columnasDato, {QStringLiteral("CODIGO")}, columnasDato);
  // The type's data column comes along with a new type.
  Cab->SetRefreshSQL({kSelectDatos + QStringLiteral("where d.CODIGO = :CODIGO")});
  Cab->AfterScroll = [this](TDataSet* dataSet) { DataSetScrolled(dataSet); };

  const QStringList columnasValor{"COD_DIC_DATO", "NRO_LINEA", "VALOR", "PERTENECE_A"};
  // NRO_LINEA is the lines' incremented field. COD_DIC_DATO, the other half of their key, comes
  // from LinInicRegistro.
  Lin->SetCampoInc(QStringLiteral("NRO_LINEA"));
  Lin->SetSelectSQL({"select " + columnasValor.join(QStringLiteral(", ")) +
                     " from OV_DIC_DATO_VAL_PERM where COD_DIC_DATO = :CODIGO order by NRO_LINEA"});
  Sentencias(Lin, QStringLiteral("OV_DIC_DATO_VAL_PERM"), columnasValor,
             {QStringLiteral("COD_DIC_DATO"), QStringLiteral("NRO_LINEA")},
             {QStringLiteral("NRO_LINEA"), QStringLiteral("VALOR"), QStringLiteral("PERTENECE_A")});
  Lin->OnInicRegistro = [this](QObject* sender) { LinInicRegistro(sender); };

  // LinPriv is built by hand on the form's transaction and uses the same :CODIGO parameter as the
  // lines, so both details follow the same item.
  LinPriv = Make<TKelIBDataSet>(this, QStringLiteral("LinPriv"));
  LinPriv->SetLevel(1);
  LinPriv->SetTransaction(IBT());
  const QStringList columnasPriv{"COD_DIC_DATO", "COD_GRUPO_PRIV", "LECTURA", "ESCRITURA"};
  LinPriv->SetSelectSQL({"select " + columnasPriv.join(QStringLiteral(", ")) +
                         " from OV_DIC_DATO_PRIV where COD_DIC_DATO = :CODIGO order by COD_GRUPO_PRIV"});
  // Only LECTURA and ESCRITURA are updated. A privilege row keeps its item and group; moving it to
  // another group means deleting it and inserting a new one.
  Sentencias(LinPriv, QStringLiteral("OV_DIC_DATO_PRIV"), columnasPriv,
             {QStringLiteral("COD_DIC_DATO"), QStringLiteral("COD_GRUPO_PRIV")},
             {QStringLiteral("LECTURA"), QStringLiteral("ESCRITURA")});
  LinPriv->OnInicRegistro = [this](QObject* sender) { LinPrivInicRegistro(sender); };
  DSLinPriv = Make<TKelDataSource>(this, QStringLiteral("DSLinPriv"));
  DSLinPriv->SetDataSet(LinPriv);

  // The designed lines page becomes the allowed-values page and is shown first. The privileges get
  // a page of their own.
  PCLin->Pages(0)->SetCaption(QStringLiteral("Valores permitidos"));
  PCLin->Pages(0)->SetTabVisible(true);
  TTabSheet* privilegios = PCLin->AddPage(this, QStringLiteral("Privilegios"));
  privilegios->SetName(QStringLiteral("TSLinPriv"));
  GridLinPriv = Make<TKelDBGrid>(this, privilegios, QStringLiteral("GridLinPriv"));
  GridLinPriv->SetAlign(alClient);
  GridLinPriv->SetDataSource(DSLinPriv);
  PCLin->SetActivePageIndex(0);

  TTabSheet* general = PCCab->Pages(0);
  int fila = 0;
  // First column, rows 0 to 4, which EditDeFicha names KelDBEdit1 to KelDBEdit5. NOMBRE gets twice
  // the default width.
  for (const char* campo : {"CODIGO", "NOMBRE", "TIPO", "GRUPO_ESTAD", "MULTISELECT"}) {
    TKelDBEdit* edit = EditDeFicha(this, general, DSCab, QLatin1String(campo), fila++);
    if (QLatin1String(campo) == QLatin1String("NOMBRE")) edit->SetWidth(2 * edit->Width());
  }
  // Second set in column 3, rows 0 to 5, named KelDBEdit301 to KelDBEdit306 (3*100 + row + 1).
  fila = 0;
  for (const char* campo :
       {"VALOR_MIN", "VALOR_MAX", "CTRL_LECTURA", "CTRL_ESCRITURA", "COD_PROC_VALIDAR", "COD_PROC_OJEAR"})
    EditDeFicha(this, general, DSCab, QLatin1String(campo), fila++, 3);
  // DESCRIPCION is edited only here, in a memo that fills its own page.
  TTabSheet* descripcion = PCCab->AddPage(this, QStringLiteral("Descripción"));
  descripcion->SetName(QStringLiteral("TSDescripcion"));
  auto* memo = Make<TKelDBMemo>(this, descripcion, QStringLiteral("MemoDescripcion"));
  memo->SetDataSource(DSCab);
  memo->SetDataField(QStringLiteral("DESCRIPCION"));
  memo->SetAlign(alClient);
  PCCab->SetActivePageIndex(0);
}

void TFormDicDatos::LinInicRegistro(QObject*) { CodigoDelDato(Lin, Cab); }

void TFormDicDatos::LinPrivInicRegistro(QObject*) { CodigoDelDato(LinPriv, Cab); }

}  // namespace ov
