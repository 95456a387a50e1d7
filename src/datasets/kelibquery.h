#pragma once
// The dictionary-aware query: reads the data dictionary at its first open after every change of
// its statement, gives its columns the dictionary's field classes and settings, keeps the
// ordering of its first statement and commits with commit-retaining after every open.

#include <QString>

#include "datasets/keldiccionario.h"
#include "firebird/ibquery.h"

namespace ov {

class TKelIBQuery : public TIBQuery, public TDicDataSetState {
  Q_OBJECT
  Q_PROPERTY(QString CondicionCampo READ CondicionCampo WRITE SetCondicionCampo)
  Q_PROPERTY(QString TableName READ ReadTableName WRITE WriteTableName)
  Q_PROPERTY(QString Titulo READ Titulo WRITE SetTitulo)
  Q_PROPERTY(bool CommitAlAbrir READ CommitAlAbrir WRITE SetCommitAlAbrir)
  Q_PROPERTY(bool ComprobarEtiqueta READ ComprobarEtiqueta WRITE SetComprobarEtiqueta)

 public:
  explicit TKelIBQuery(ComponentCore* owner = nullptr);
  ~TKelIBQuery() override;

  // The condition handed to the external dictionary; setting it runs the after-open step again.
  const QString& CondicionCampo() const { return condicionCampo_; }
  void SetCondicionCampo(const QString& value);
  // The query's table: fixed once written with a new name (or found by the first dictionary
  // reading); otherwise a statement change forgets it.
  const QString& ReadTableName() const { return tableName_; }
  void WriteTableName(const QString& value);
  bool TableNameFijado() const { return tableNameFijado_; }
  const QString& Titulo() const { return titulo_; }
  void SetTitulo(const QString& value) { titulo_ = value; }
  bool CommitAlAbrir() const { return commitAlAbrir_; }
  void SetCommitAlAbrir(bool value) { commitAlAbrir_ = value; }
  bool ComprobarEtiqueta() const { return comprobarEtiqueta_; }
  void SetComprobarEtiqueta(bool value) { comprobarEtiqueta_ = value; }

  // The ordering of the statement at the first open (the text after its ORDER BY).
  const QString& OrdenOriginal() const { return ordenOriginal_; }
  // The ordering clause last applied by the data source.
  const QString& OrdenActual() const { return ordenActual_; }
  void SetOrdenActual(const QString& value) { ordenActual_ = value; }

  // The dictionary's default filter of the field; empty without one.
  virtual QString GetFiltroPorDefecto(const QString& FieldName) const;
  // Copies the statement, parameters and settings of a TIBQuery (and the dictionary-driven
  // settings of a TKelIBQuery); any other source raises the conversion error.
  void Assign(QObject* Source);

  void QueryChanged(TStringList* sender) override;

 protected:
  void DoAfterOpen() override;
  TFieldClass GetFieldClass(TFieldType type) const override;
  void InternalOpen() override;

 private:
  QString condicionCampo_;
  QString tableName_;
  QString titulo_;
  QString ordenOriginal_;
  QString ordenActual_;
  bool commitAlAbrir_ = true;
  bool comprobarEtiqueta_ = false;
  bool diccionarioLeido_ = false;
  bool tableNameFijado_ = false;
  bool ordenLeido_ = false;
};

}  // namespace ov
