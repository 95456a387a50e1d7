// Helpers for buffered datasets and their dictionaries: quoting identifiers, the caption of the
// current record, reopening at the same record, the field roles of a tree-shaped table and the
// dictionary entry of a field.
#pragma once

#include <QString>
#include <QVariant>

namespace ov {

class TCampo;
class TDataSet;
class TDicInterno;
class TField;
class TIBCustomDataSet;

// Name trimmed; a name enclosed in double quotes whose inner double quotes are all doubled
// unchanged; a plain name ("$", "_" or A-Z first, then also digits; with CaseSensitive False
// lower-case letters too) upper-cased; any other name (one like "X" union "Y" included) enclosed
// in double quotes with embedded double quotes doubled.
QString QuoteIdentifier(const QString& Name, bool CaseSensitive);
// A name as the catalogue stores it, written for SQL: a plain upper-case name as it is, any other
// in double quotes with embedded double quotes doubled.
QString QuoteName(const QString& name);
// The parameter marker for a name: ":" and the name as QuoteName writes it. A name with a double
// quote cannot be read back from a marker and raises EDatabaseError.
QString ParamMarker(const QString& name);

// The dictionary attached to the dataset; null when it has none.
TDicInterno* DicInternoOf(const TIBCustomDataSet* dataSet);

// "Title - keys-name (CONFIRMADO)" of the current record; empty without a dictionary. The title
// is the dictionary's unless one is given.
QString GetRecordCaption(TIBCustomDataSet* DataSet, const QString& Title = QString());
// The current record, to be found again once the dataset was closed and opened: by DB key,
// primary key or all fields; empty for a closed or empty dataset.
struct TRecordKey {
  QString Names;
  QVariant Values;
};
TRecordKey CurrentRecordKey(TDataSet* DataSet);
// Moves to the record of Key; false when it is not there (the cursor then stays).
bool GotoRecordKey(TDataSet* DataSet, const TRecordKey& Key);
// Closes and opens an open dataset with its controls disabled, then, when asked, finds the
// record that was current.
void ReopenDataSet(TDataSet* DataSet, bool KeepRecord);
// Splits a tree definition "[Ref]\Label" (PlainForm False) or "Ref\Label".
void SplitTreeViewSpec(const QString& Text, QString& First, QString& Second, bool& PlainForm);
// The key, reference and label fields of a dataset whose dictionary has a tree definition.
bool GetTreeViewFields(TDataSet* DataSet, QString& KeyField, QString& RefField, QString& LabelField, bool& PlainForm,
                       bool& KeyVisible);
// The dictionary entry of a field of a buffered dataset with a dictionary; null otherwise.
TCampo* GetCampoOfField(const TField* Field);

}  // namespace ov
