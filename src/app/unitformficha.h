// The master-file forms: a header/lines form whose header is one table, edited in a column of
// data edits; its statements are made from the table's columns when the form is bound to its
// connection.
#pragma once

#include "framework/unitformcablindet.h"

#include <QStringList>

namespace ov {

class TIBDatabase;
class TKelDBEdit;

// The statements of a data-entry dataset over every column of a table: the select (with an
// optional condition, ordered by the key), the insert of the key and the other columns (an empty
// one keeps its default), the update of the other columns, the delete and the refresh by the key.
void SentenciasDeTabla(TKelIBDataSet* DataSet, TIBDatabase* Database, const QString& Tabla,
                       const QString& Condicion = QString());
// The insert of the table's key and of the listed columns; a column left empty keeps its default.
QString InsercionDeTabla(TIBDatabase* Database, const QString& Tabla, const QStringList& Columnas);

// "C = :OLD_C and ..." over the key columns: the condition of a row's update or delete.
QString PorClave(const QStringList& Claves);

// A data edit for the field in a column of the page (0 by default), in row Fila from the top,
// with its label taken from the field.
TKelDBEdit* EditDeFicha(ComponentCore* Owner, QWidget* Pagina, TDataSource* Source, const QString& Campo, int Fila,
                        int Columna = 0);

class TFormFicha : public TFormCabLinDet {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  // The caption, the header's table and the fields of its edits, in rows from the top.
  TFormFicha(ComponentCore* owner, const QString& Caption, const QString& Tabla, const QStringList& Campos);

 protected:
  void CreateComponents() override;
  void FormCreate(QObject* Sender) override;

 private:
  QString caption_;
  QString tabla_;
  QStringList campos_;
};

}  // namespace ov
