/*
 * Builds the statements and the edits of the master-file forms. SentenciasDeTabla and
 * InsercionDeTabla take the statements from a table's metadata, and PorClave writes the key
 * condition that other forms also use. EditDeFicha places a numbered data edit, with its own
 * label, on a grid of rows and columns. TFormFicha keeps its caption, table and fields from the
 * constructor, lays out the edits in CreateComponents, and builds the header's statements in
 * FormCreate, once IBT gives the connection.
 */
#include "app/unitformficha.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "dbservices/ibfbtable.h"
#include "dbservices/keldbdataset.h"
#include "firebird/ibdatabase.h"
#include "framework/keldbedit.h"
#include "platform/gui/pagecontrol.h"
#include "platform/make.h"
#include "platform/stringlist.h"

namespace ov {

namespace {

// Rows are kAltoEdit + kSeparacion = 27 pixels apart, starting kSeparacion from the top: row 2
// sits at 6 + 2*27 = 60.
constexpr int kAltoEdit = 21;
constexpr int kSeparacion = 6;
constexpr int kAnchoEdit = 240;

}  // namespace

void SentenciasDeTabla(TKelIBDataSet* DataSet, TIBDatabase* Database, const QString& Tabla, const QString& Condicion) {
  const TIBFBTable meta(Database, Tabla);
  QStringList claves;
  // Key names are quoted as identifiers. They order the select when the table has a key; without
  // one, no order is added.
  for (int i = 0; i < meta.PKFieldCount(); ++i) claves << QuoteName(meta.GetPKField(i));
  QString select = meta.GenSelectSQL();
  // Condicion is appended without its own "where".
  if (!Condicion.isEmpty()) select += " where " + Condicion;
  if (!claves.isEmpty()) select += " order by " + claves.join(QStringLiteral(", "));
  DataSet->SetSelectSQL({select});
  DataSet->SetInsertSQL({meta.GetInsertSQL()});
  DataSet->SetModifySQL({meta.GetModifySQL()});
  DataSet->SetDeleteSQL({meta.GetDeleteSQL()});
  DataSet->SetRefreshSQL({meta.GetRefreshSQL()});
}

QString InsercionDeTabla(TIBDatabase* Database, const QString& Tabla, const QStringList& Columnas) {
  const TStringList columnas(Columnas);
  return TIBFBTable(Database, Tabla).GetInsertSQL(&columnas);
}

QString PorClave(const QStringList& Claves) {
  QStringList condiciones;
  // {A, B} gives "A = :OLD_A and B = :OLD_B"; an empty list gives an empty text.
  for (const QString& clave : Claves) condiciones << clave + " = :OLD_" + clave;
  return condiciones.join(QStringLiteral(" and "));
}

TKelDBEdit* EditDeFicha(ComponentCore* Owner, QWidget* Pagina, TDataSource* Source, const QString& Campo, int Fila,
                        int Columna) {
  // Column 0 numbers its edits 1, 2, ...; column c numbers them c01, c02, ...
  const QString numero = QString::number(Columna * 100 + Fila + 1);
  // The edit and its label share a number, so KelDBEdit12 goes with KelLabel12.
  auto* edit = Make<TKelDBEdit>(Owner, Pagina, "KelDBEdit" + numero);
  edit->SetDataSource(Source);
  edit->SetDataField(Campo);
  edit->SetColumna(Columna);
  // The left edge comes from LeftDeColumna for the column; width and height are fixed.
  edit->SetBounds(LeftDeColumna(Columna, 0), kSeparacion + Fila * (kAltoEdit + kSeparacion), kAnchoEdit, kAltoEdit);
  TKelLabel* label = CrearLabelPropio(Owner, edit);
  label->SetName("KelLabel" + numero);
  return edit;
}

TFormFicha::TFormFicha(ComponentCore* owner, const QString& Caption, const QString& Tabla, const QStringList& Campos)
    : TFormCabLinDet(owner), caption_(Caption), tabla_(Tabla), campos_(Campos) {}

void TFormFicha::CreateComponents() {
  TFormCabLinDet::CreateComponents();
  SetCaption(caption_);
  // Field i goes in row i of the first header page.
  for (int i = 0; i < campos_.size(); ++i) EditDeFicha(this, PCCab->Pages(0), DSCab, campos_[i], i);
  Cab->AfterScroll = [this](TDataSet* dataSet) { DataSetScrolled(dataSet); };
}

void TFormFicha::FormCreate(QObject* Sender) {
  TFormCabLinDet::FormCreate(Sender);
  // The statements are built here rather than in CreateComponents, using IBT's default database.
  SentenciasDeTabla(Cab, IBT()->DefaultDatabase(), tabla_);
}

}  // namespace ov
