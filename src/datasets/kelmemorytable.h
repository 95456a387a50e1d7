#pragma once
// The in-memory table of the forms: line grids that are not stored directly, lookup lists and
// selection dialogs. It filters its records by a list of name=condition entries, numbers new
// records in an ordering field and creates the dictionary-driven field classes.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "firebird/ibdatabase.h"
#include "platform/memdataset.h"
#include "platform/stringlist.h"

namespace ov {

class TIBCustomDataSet;

// The object of a Filtros entry that compares texts ignoring letter case.
QObject* FiltroIgnorarMayus();

class TKelMemoryTable : public TMemoryData {
  Q_OBJECT
  Q_PROPERTY(ov::TIBTransaction* IBTransaction READ IBTransaction WRITE SetIBTransaction)
  Q_PROPERTY(QStringList Filtros READ FiltrosLines WRITE SetFiltrosLines)
  Q_PROPERTY(int Level READ Level WRITE SetLevel)
  Q_PROPERTY(QString CampoInc READ CampoInc WRITE SetCampoInc)
  Q_PROPERTY(QString CampoIncValor READ CampoIncValor WRITE SetCampoIncValor)
  Q_PROPERTY(bool InsercionManual READ InsercionManual WRITE SetInsercionManual)

 public:
  explicit TKelMemoryTable(ComponentCore* owner = nullptr);
  ~TKelMemoryTable() override;

  // The transaction of the form; a reference that clears itself when the transaction goes.
  TIBTransaction* IBTransaction() const { return ibTransaction_; }
  void SetIBTransaction(TIBTransaction* value) { ibTransaction_ = value; }

  // Entries field name "=" condition, at most one per field. The condition starts with an
  // operator ("<>", ">=", "<=", "<", ">", "=", "?" contains, "¿" does not contain) or none
  // (starts with for texts, equal otherwise); an operand '' tests for emptiness. Writing copies
  // the lines and their objects; the filter works while Filtered is on.
  const TStringList& Filtros() const { return filtros_; }
  void SetFiltros(const TStringList& value);
  QStringList FiltrosLines() const { return filtros_.ToQStringList(); }
  void SetFiltrosLines(const QStringList& lines);

  int Level() const { return level_; }
  void SetLevel(int value) { level_ = value; }
  // The ordering field numbered before every insert; empty for none.
  const QString& CampoInc() const { return campoInc_; }
  void SetCampoInc(const QString& value) { campoInc_ = value; }
  // The number prepared for the record being inserted (written by the numbering rule).
  const QString& CampoIncValor() const { return campoIncValor_; }
  void SetCampoIncValor(const QString& value) { campoIncValor_ = value; }
  // The next insert takes the number between the previous record and the current one.
  bool InsercionManual() const { return insercionManual_; }
  void SetInsercionManual(bool value) { insercionManual_ = value; }

  void SetFiltered(bool filtered) override;

 protected:
  TFieldClass GetFieldClass(TFieldType type) const override;
  void DoBeforeInsert() override;
  void DoOnNewRecord() override;
  void InternalOpen() override;
  void InternalClose() override;

 private:
  struct Filtro;
  void ParseFiltros();
  bool AceptaRegistro();

  QPointer<TIBTransaction> ibTransaction_;
  TStringList filtros_;
  std::vector<Filtro> filtrosLeidos_;
  int level_ = -1;
  QString campoInc_;
  QString campoIncValor_;
  bool insercionManual_ = false;
};

// Gives MemTable the field definitions of Source: of its fields, or with FromParams of the
// parameters of its prepared statement, completed from Source's dictionary.
void CreateMemoryTableFromDataSet(TKelMemoryTable* MemTable, TIBCustomDataSet* Source, bool FromParams);

// The field type, size and precision of a column from its catalogue description (the column's
// RDB$FIELD_TYPE, sub-type, length, precision and scale).
TFieldType RDBTypeToFieldType(qint16 FieldType, qint16 SubType, qint16 Length, qint16 Precision, qint16 Scale,
                              qint16& Size, qint16& OutPrecision);

}  // namespace ov
