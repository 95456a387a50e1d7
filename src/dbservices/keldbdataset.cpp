/*
 * Implements the dataset helpers declared in the header. Quoting is built from IsPlain and Quoted.
 * A record is identified by CurrentRecordKey, which prefers the DB key, then the primary-key
 * fields, then every field, and is found again by GotoRecordKey through Locate; ReopenDataSet uses
 * both around Close and Open. The caption helpers and the tree helpers read the dataset's
 * dictionary through DicInternoOf.
 */
#include "dbservices/keldbdataset.h"

#include "dbservices/ibcache.h"
#include "firebird/ibcustomdataset.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/guards.h"
#include "platform/variants.h"

namespace ov {

namespace {

// A digit is refused only in first position; with caseSensitive true a lower-case letter is never
// plain.
bool IsPlainChar(QChar c, bool first, bool caseSensitive) {
  if (c == '$' || c == '_' || (c >= 'A' && c <= 'Z')) return true;
  if (!caseSensitive && c >= 'a' && c <= 'z') return true;
  return !first && c >= '0' && c <= '9';
}

// An empty name counts as plain, so QuoteName("") returns "".
bool IsPlain(const QString& name, bool caseSensitive) {
  for (int i = 0; i < name.size(); ++i)
    if (!IsPlainChar(name[i], i == 0, caseSensitive)) return false;
  return true;
}

// Wraps the name in double quotes and doubles any inside it, so ab"c becomes "ab""c".
QString Quoted(const QString& name) { return '"' + QString(name).replace('"', "\"\"") + '"'; }

// A name already in double quotes, every double quote inside it doubled.
bool IsQuotedIdentifier(const QString& name) {
  if (name.size() < 2 || !name.startsWith('"') || !name.endsWith('"')) return false;
  const QString inner = name.mid(1, name.size() - 2);
  // Removing every doubled pair must leave no quote. "A""B" passes; "A"B" fails and is quoted
  // again by the caller.
  return !QString(inner).remove(QStringLiteral("\"\"")).contains('"');
}

// The field's text; empty when it cannot be read.
QString FieldText(const TField* field) {
  // Any std::exception from the conversion yields an empty text rather than stopping the caption.
  try {
    return field->AsString();
  } catch (const std::exception&) {
    return {};
  }
}

const TField* FirstFieldNamed(const TDataSet* dataSet, std::initializer_list<const char*> names) {
  // Fields are walked in dataset order, so the first matching field wins, whatever the order of
  // names.
  for (const TField* field : dataSet->Fields().List())
    for (const char* name : names)
      if (field->FieldName() == QLatin1String(name)) return field;
  return nullptr;
}

// The record's keys: primary-key texts joined by ",", then "-" and its name or description.
QString RecordKeys(TIBCustomDataSet* dataSet) {
  QStringList keys;
  // Empty key texts are dropped. Keys 1 and A with NOMBRE Juan give "1,A-Juan".
  for (const QString& name : dataSet->PrimaryKeyFields())
    if (const TField* field = dataSet->FindField(name)) {
      const QString text = FieldText(field);
      if (!text.isEmpty()) keys << text;
    }
  QString result = keys.join(',');
  if (const TField* field = FirstFieldNamed(dataSet, {"RAZON_SOCIAL", "NOMBRE", "DESCRIPCION"})) {
    const QString text = FieldText(field);
    if (!text.isEmpty()) result += (result.isEmpty() ? "" : "-") + text;
  }
  return result;
}

// Bof and Eof together only on an empty dataset.
bool HasRecords(const TDataSet* dataSet) { return !(dataSet->Bof() && dataSet->Eof()); }

}  // namespace

TRecordKey CurrentRecordKey(TDataSet* dataSet) {
  if (!dataSet || !dataSet->Active() || !HasRecords(dataSet)) return {};
  auto* buffered = qobject_cast<TIBCustomDataSet*>(dataSet);
  if (buffered) {
    const QString dbKey = buffered->GetDBKeyHex().toString();
    // A non-empty DB key is enough on its own; the primary and full-field paths are used only
    // without it.
    if (!dbKey.isEmpty()) return {QStringLiteral("IB_INTERNAL_DBKEY"), dbKey};
  }
  QList<TField*> fields;
  if (buffered)
    for (const QString& name : buffered->PrimaryKeyFields())
      if (TField* field = dataSet->FindField(name)) fields << field;
  // Without any primary-key field found, every field of the dataset is used.
  if (fields.isEmpty()) fields = dataSet->Fields().List();
  QStringList names;
  QVariantList values;
  for (const TField* field : fields) {
    names << field->FieldName();
    values << field->Value();
  }
  // Names are joined by ";" and values wrapped as an array even for one field, the form Locate is
  // given.
  return {names.join(';'), VarArrayOf(values)};
}

bool GotoRecordKey(TDataSet* DataSet, const TRecordKey& Key) {
  if (Key.Names.isEmpty() || !DataSet || !DataSet->Active()) return false;
  try {
    // A Locate that raises is turned into false.
    return DataSet->Locate(Key.Names, Key.Values, TLocateOptions());
  } catch (const std::exception&) {
    // The cursor stays where it was.
    return false;
  }
}

QString QuoteName(const QString& name) { return IsPlain(name, true) ? name : Quoted(name); }

// The statement's marker scanner ends a quoted name at its first double quote.
QString ParamMarker(const QString& name) {
  // Refused here because the marker could not be read back by the scanner.
  if (name.contains('"'))
    throw EDatabaseError(QStringLiteral("Nombre de parámetro no válido (contiene comillas dobles): ") + name);
  return ':' + QuoteName(name);
}

QString QuoteIdentifier(const QString& Name, bool CaseSensitive) {
  const QString s = Name.trimmed();
  if (IsQuotedIdentifier(s)) return s;
  // A plain name is upper-cased; anything else, spaces or lower case included, is quoted.
  return IsPlain(s, CaseSensitive) ? s.toUpper() : Quoted(s);
}

TDicInterno* DicInternoOf(const TIBCustomDataSet* dataSet) { return dataSet ? dataSet->Dictionary() : nullptr; }

QString GetRecordCaption(TIBCustomDataSet* DataSet, const QString& Title) {
  const TDicInterno* dic = DicInternoOf(DataSet);
  if (!dic) return {};
  QString keys, suffix;
  if (DataSet->Active() && HasRecords(DataSet)) {
    keys = RecordKeys(DataSet);
    const TField* confirmado = FirstFieldNamed(DataSet, {"CONFIRMADO"});
    if (confirmado && FieldText(confirmado) == QLatin1String("S")) suffix = QStringLiteral(" (CONFIRMADO)");
  }
  const QString& title = Title.isEmpty() ? dic->Titulo() : Title;
  // "Clientes" with keys "7-Ana" gives "Clientes - 7-Ana"; with either one empty, only the other
  // is used.
  QString caption = title.isEmpty() ? keys : keys.isEmpty() ? title : title + " - " + keys;
  // The confirmed suffix is never added to an empty caption.
  if (!caption.isEmpty()) caption += suffix;
  return caption;
}

void ReopenDataSet(TDataSet* DataSet, bool KeepRecord) {
  if (!DataSet || !DataSet->Active()) return;
  TControlsGuard controls(DataSet);
  // The key is read before Close, while the record is still current.
  const TRecordKey key = KeepRecord ? CurrentRecordKey(DataSet) : TRecordKey();
  DataSet->Close();
  DataSet->Open();
  // An empty key makes this return false, leaving the cursor where Open put it.
  GotoRecordKey(DataSet, key);
  controls.Enable();
}

void SplitTreeViewSpec(const QString& Text, QString& First, QString& Second, bool& PlainForm) {
  First = Text;
  Second.clear();
  PlainForm = true;
  const int bracket = int(Text.indexOf(']'));
  if (Text.startsWith('[') && bracket >= 1) {
    // "[PADRE]\NOMBRE" gives bracket 6, First "PADRE" and Second "NOMBRE"; the character after "]"
    // is skipped unread.
    First = Text.mid(1, bracket - 1);
    PlainForm = false;
    Second = Text.mid(bracket + 2);
    return;
  }
  const int backslash = int(Text.indexOf('\\'));
  // A backslash at position 0, or none, leaves the whole text in First and Second empty.
  if (backslash >= 1) {
    First = Text.left(backslash);
    Second = Text.mid(backslash + 1);
  }
}

bool GetTreeViewFields(TDataSet* DataSet, QString& KeyField, QString& RefField, QString& LabelField, bool& PlainForm,
                       bool& KeyVisible) {
  KeyField.clear();
  RefField.clear();
  LabelField.clear();
  PlainForm = true;
  KeyVisible = true;
  auto* buffered = qobject_cast<TIBCustomDataSet*>(DataSet);
  const TDicInterno* dic = DicInternoOf(buffered);
  // Also covers a dataset that is not buffered, so buffered is non-null below.
  if (!dic || dic->TreeView().isEmpty()) return false;
  SplitTreeViewSpec(dic->TreeView(), RefField, LabelField, PlainForm);
  // A one-character reference is accepted without a field of that name.
  if (RefField.size() != 1 && !DataSet->FindField(RefField)) return false;
  if (!LabelField.isEmpty() && !DataSet->FindField(LabelField)) return false;
  const QStringList& keys = buffered->PrimaryKeyFields();
  bool result = false;
  for (int i = 0; i < keys.size(); ++i) {
    const TField* field = DataSet->FindField(keys[i]);
    if (!field) continue;
    // A visible key field qualifies, and so does the last key field when none was chosen. Hidden
    // EMPRESA and CODIGO give CODIGO, not visible.
    const bool candidate = field->Visible() || (i == keys.size() - 1 && KeyField.isEmpty());
    if (!candidate) continue;
    // A second qualifying key field, such as two visible ones, makes the dataset unfit for a tree.
    if (!KeyField.isEmpty()) return false;
    KeyField = keys[i];
    KeyVisible = field->Visible();
    result = true;
  }
  return result;
}

TCampo* GetCampoOfField(const TField* Field) {
  if (!Field) return nullptr;
  const TDicInterno* dic = DicInternoOf(qobject_cast<TIBCustomDataSet*>(Field->DataSet()));
  return dic ? dic->FindCampo(Field->FieldName()) : nullptr;
}

}  // namespace ov
