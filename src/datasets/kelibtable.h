#pragma once
// The dictionary-aware table: a table whose statements are generated from its name, with the
// dictionary, numbering, protection and commit behaviour of TKelIBDataSet. It can be restricted
// to the rows whose given columns hold given values (new rows take them; those columns are
// hidden) and can order descending on chosen index fields.

#include <QString>
#include <QVariantList>

#include "datasets/kelibdataset.h"
#include "firebird/ibtable.h"

namespace ov {

class TKelIBTable : public TIBTable, public TKelDicDataSet {
  Q_OBJECT
  OV_KEL_DIC_PROPERTIES
  Q_PROPERTY(QString ExcluirCampos READ ExcluirCampos WRITE SetExcluirCampos)
  Q_PROPERTY(QString ExcluirValores READ ExcluirValores WRITE SetExcluirValores)
  Q_PROPERTY(int NroExcluir READ NroExcluir WRITE SetNroExcluir)
  Q_PROPERTY(QString DescFieldNames READ DescFieldNames WRITE SetDescFieldNames)

 public:
  explicit TKelIBTable(ComponentCore* owner = nullptr);
  ~TKelIBTable() override;

  // Stores the condition and runs the after-open step again.
  virtual void SetCondicionCampo(const QString& value);

  // The ";"-separated columns whose values are fixed for this table.
  const QString& ExcluirCampos() const { return excluirCampos_; }
  void SetExcluirCampos(const QString& value) { excluirCampos_ = value; }
  // One value per name of ExcluirCampos, in the same place; a null value stands for NULL.
  const QVariantList& ValoresExcluidos() const { return valoresExcluidos_; }
  void SetValoresExcluidos(const QVariantList& values) { valoresExcluidos_ = values; }
  // The values as one text, joined and split at ";".
  QString ExcluirValores() const;
  void SetExcluirValores(const QString& value);
  int NroExcluir() const { return nroExcluir_; }
  void SetNroExcluir(int value) { nroExcluir_ = value; }
  // The index fields (";"-separated) ordered descending; an open table is ordered again at once.
  const QString& DescFieldNames() const { return descFieldNames_; }
  virtual void SetDescFieldNames(const QString& value);

  virtual bool CampoExcluido(const QString& FieldName) const;
  // The value fixed for the column; null when the column is not restricted.
  QVariant ValorExcluido(const QString& FieldName) const;
  // "name=:param" for every restricted column, joined by " AND "; the values go in the parameters.
  QString CondicionExcluir() const;

  // Copies the settings of a TIBTable (and the dictionary-driven ones and the restriction of a
  // TKelIBTable); any other source raises the conversion error.
  void Assign(QObject* Source);

  void SetActive(bool active) override;
  void Post() override;

 protected:
  void DataEvent(TDataEvent event, TDataEventInfo info = {}) override;
  void DoAfterDelete() override;
  void DoAfterInsert() override;
  void DoAfterOpen() override;
  void DoAfterScroll() override;
  void DoAfterRefresh() override;
  void DoBeforeInsert() override;
  void DoOnNewRecord() override;
  TFieldClass GetFieldClass(TFieldType type) const override;
  void InternalClose() override;
  void InternalOpen() override;
  void StatementsGenerated() override;

 private:
  QStringList NombresExcluidos() const;
  // The restriction, the descending order and the insert statement, written into the
  // generated statements.
  void AnadirCondicionExcluir(QString& select) const;
  void OrdenarDescendente(QString& select) const;
  void GenerarInsert();
  void AsignarValoresExcluidos();

  QString excluirCampos_;
  QVariantList valoresExcluidos_;
  int nroExcluir_ = 0;
  QString descFieldNames_;
};

}  // namespace ov
