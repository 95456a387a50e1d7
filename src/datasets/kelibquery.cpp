/*
 * Runs the dictionary-aware query. The first open after each statement change prepares the
 * statement, reads the dictionary, runs the inherited open, keeps the first ordering and applies
 * the dictionary's settings and field order. After the inherited after-open, it commits-retaining
 * when CommitAlAbrir is set and the transaction is active, then sets the label fields. A statement
 * change marks the dictionary for reading again.
 */
#include "datasets/kelibquery.h"

#include "datasets/kelibdataset.h"
#include "datasets/sqlclauses.h"
#include "firebird/ibdatabase.h"
#include "platform/apphooks.h"

namespace ov {

TKelIBQuery::TKelIBQuery(ComponentCore* owner) : TIBQuery(owner) {}

TKelIBQuery::~TKelIBQuery() {
  // Closing may meet a lost connection: a destructor never raises.
  GuardedCall([this] { Close(); });
  // The dictionary is freed only after the close.
  LiberaDiccionario(this);
}

QString TKelIBQuery::GetFiltroPorDefecto(const QString& FieldName) const { return FiltroPorDefecto(this, FieldName); }

void TKelIBQuery::SetCondicionCampo(const QString& value) {
  condicionCampo_ = value;
  TKelIBQuery::DoAfterOpen();
}

void TKelIBQuery::WriteTableName(const QString& value) {
  // Writing the same name again does not fix it. A different name, even an empty one, fixes it
  // against statement changes.
  if (value == tableName_) return;
  tableName_ = value;
  tableNameFijado_ = true;
}

void TKelIBQuery::Assign(QObject* Source) {
  auto* source = qobject_cast<TIBQuery*>(Source);
  if (!source) AssignError(Source, this);
  SetBufferChunks(source->BufferChunks());
  SetCachedUpdates(source->CachedUpdates());
  SetParamCheck(source->ParamCheck());
  SetSQL(source->SQLLines());
  Params().Clear();
  Params().Assign(source->Params());
  SetUniDirectional(source->UniDirectional());
  SetUpdateObject(source->UpdateObject());
  SetFiltered(source->Filtered());
  CopyDataSetEvents(*this, *source);
  if (auto* kel = qobject_cast<TKelIBQuery*>(source)) {
    condicionCampo_ = kel->condicionCampo_;
    // Goes through WriteTableName, so the source's name becomes fixed here only when it differs
    // from the current one.
    WriteTableName(kel->tableName_);
    titulo_ = kel->titulo_;
    commitAlAbrir_ = kel->commitAlAbrir_;
    ordenActual_ = kel->ordenActual_;
  }
}

void TKelIBQuery::InternalOpen() {
  if (!Prepared()) Prepare();
  if (!diccionarioLeido_) {
    LeeDiccionario(this);
    diccionarioLeido_ = true;
  }
  TIBQuery::InternalOpen();
  if (!ordenLeido_) {
    ordenOriginal_ = OrderByText(SQL()->Text());
    ordenLeido_ = true;
  }
  AplicarDiccionario(this);
  OrdenarCampos(this);
}

void TKelIBQuery::DoAfterOpen() {
  TIBQuery::DoAfterOpen();
  // The commit runs after the inherited after-open and before the labels are set.
  if (commitAlAbrir_ && Transaction() && Transaction()->Active()) Transaction()->CommitRetaining();
  AplicarEtiquetas(this, comprobarEtiqueta_);
}

// A new statement is described anew at the next open; a name not fixed is forgotten.
void TKelIBQuery::QueryChanged(TStringList* sender) {
  TIBQuery::QueryChanged(sender);
  if (!tableNameFijado_) tableName_.clear();
  diccionarioLeido_ = false;
}

TFieldClass TKelIBQuery::GetFieldClass(TFieldType type) const {
  const TFieldClass fieldClass = ov::GetFieldClass(type);
  return fieldClass ? fieldClass : TIBQuery::GetFieldClass(type);
}

}  // namespace ov
