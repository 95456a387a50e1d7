// Name lists read from the Firebird catalogue, and what a dataset reads: its SELECT text, its
// main table and whether a field belongs to that table's primary key.
#pragma once

#include <QString>

namespace ov {

class TDataSet;
class TField;
class TIBDatabase;
class TStringList;

// The list routines run on the database's default transaction (one created for the call is
// freed again; one started by the call is rolled back afterwards) and raise "WRONG_PARAMETER"
// for a missing database or list. Names come normalised by QuoteIdentifier.
// User triggers, without CHECK_, RDB$ and IBE$ ones; Pairs (sorted, no duplicates) gets
// trigger=table.
void GetTriggerList(TIBDatabase* Database, TStringList* Names, TStringList* Pairs);
// Tables (Views false) or views of the system (System true) or of the user, by name.
void GetTableViewList(TIBDatabase* Database, TStringList* List, bool System, bool Views);
void GetProcedureList(TIBDatabase* Database, TStringList* List);
// Indexes that back no constraint.
void GetIndexList(TIBDatabase* Database, TStringList* List);
// table:constraint of the primary and foreign keys.
void GetConstraintList(TIBDatabase* Database, TStringList* List);

// The text of the published string-list property "SQL", else "SelectSQL"; empty (with a
// warning in the trace) when there is none.
QString GetSelectSQL(const TDataSet* DataSet);
// The table after the outermost FROM of a SELECT (or WITH ... SELECT), upper-cased; empty for
// other statements.
QString GetTableNameFromSQL(const QString& SQL);
// The published TableName, else the first selected table of its dictionary, else the table of
// the dataset's SELECT.
QString GetTableName(const TDataSet* DataSet);
// Whether the field is a column of its dataset table's primary key (asked of the catalogue).
bool IsPKField(const TField* Field);

}  // namespace ov
