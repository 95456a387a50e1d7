// The data dictionary of a dataset: reading it from the database (Z_DIC_TABLAS, Z_DIC_CAMPOS and
// their companions, the server's catalogue and an optional external dictionary), applying it to
// the dataset's fields at every open, default values, and the numbering of new records.
#pragma once

#include "dbservices/ibcache.h"
#include "platform/fields.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

class QObject;

namespace ov {

class TDataSet;
class TField;
class TIBCustomDataSet;

// A protection condition of a field: while the condition holds for the current record, the
// field is read-only.
struct TProteccion {
  QString Condicion;
  TField* Campo = nullptr;
};

// The numbering value of a new record asked of the application: Valor receives it.
using TGetGeneradorEvent = std::function<void(QObject* Sender, const QString& CampoInc, int& Valor)>;

// What a dictionary-driven dataset keeps besides its published properties; the datasets of this
// subsystem derive from it, and the routines below skip the steps that need it on others.
class TDicDataSetState {
 public:
  virtual ~TDicDataSetState() = default;

  // The foreign-key segments of the dataset's table, refilled at every dictionary reading.
  std::vector<TRel>& ClavesAjenas() { return clavesAjenas_; }
  const std::vector<TRel>& ClavesAjenas() const { return clavesAjenas_; }
  // The fields with a protection condition, emptied at every application of the dictionary.
  std::vector<TProteccion>& Protecciones() { return protecciones_; }
  // Name of the key generator or key procedure: "-" not looked up yet, empty: there is none.
  const QString& NombreGenerador() const { return nombreGenerador_; }
  void SetNombreGenerador(const QString& value) { nombreGenerador_ = value; }
  // The numbering field takes its value from a database generator.
  bool IncGenerador() const { return incGenerador_; }
  void SetIncGenerador(bool value) { incGenerador_ = value; }
  // The select statement as written for the dataset, and as a data source last wrote it with its
  // filters: a statement other than that one was written anew.
  const QStringList& SentenciaBase() const { return sentenciaBase_; }
  void SetSentenciaBase(const QStringList& value) { sentenciaBase_ = value; }
  const QStringList& SentenciaFiltrada() const { return sentenciaFiltrada_; }
  void SetSentenciaFiltrada(const QStringList& value) { sentenciaFiltrada_ = value; }

 private:
  std::vector<TRel> clavesAjenas_;
  std::vector<TProteccion> protecciones_;
  QString nombreGenerador_ = QStringLiteral("-");
  bool incGenerador_ = false;
  QStringList sentenciaBase_;
  QStringList sentenciaFiltrada_;
};

// The dictionary state of a dataset; null when its class keeps none.
TDicDataSetState* DicStateOf(TDataSet* dataSet);

// How LeeDicInterno reads the rows of the columns: per table (all columns of a table at once,
// kept for the connection; the program's way) or per column (every statement once per column,
// nothing kept).
enum TLecturaDiccionario { ldPorTabla, ldPorColumna };

// Reads the dataset's internal dictionary into its Dictionary and refills its PrimaryKeyFields.
// The dictionary is created at the first reading with the dataset as its Qt parent, so it goes
// with the dataset; later readings clear and refill the same object. Without TablaCompleta the fields the statement
// selects are described, with it every column of the table or parameter of the procedure.
void LeeDicInterno(TIBCustomDataSet* DataSet, bool TablaCompleta, TLecturaDiccionario Lectura = ldPorTabla);
// The whole reading a dataset runs when it opens: the internal dictionary, the table name, the
// dictionary's defaults, the foreign keys and the external dictionary.
void LeeDiccionario(TIBCustomDataSet* DataSet);
// The external dictionary: the main form's published DataSetDicExterno; null when none.
TDataSet* GetDataSetDicExterno();

// The field class of the dictionary-driven datasets for a field type; null for the types they
// do not support.
TFieldClass GetFieldClass(TFieldType FieldType);
// The dictionary entry of the dataset's field named FieldName (exact case); null when none.
TCampo* CampoDiccionario(const TDataSet* DataSet, const QString& FieldName);
// Sort order of dictionary entries: ascending Posicion, -1 after every other value.
int CompararPosicion(const TCampo* A, const TCampo* B);
// Copies the dictionary into the open dataset's fields (every open).
void AplicarDiccionario(TDataSet* DataSet);
// Moves the fields to their dictionary positions (right after AplicarDiccionario).
void OrdenarCampos(TDataSet* DataSet);
// Refills the dataset's ClavesAjenas from the catalogue.
void LeeClavesAjenas(TIBCustomDataSet* DataSet);
// The foreign key whose last segment is FieldName: the referenced table and column, and the
// ";"-separated columns of the other segments (local ones in CamposDatos, referenced ones in
// CamposRef), from the segment before the last back to the first.
bool BuscarClaveAjena(TDataSet* DataSet, const QString& FieldName, QString& TablaRef, QString& CampoRef,
                      QString& CamposDatos, QString& CamposRef);
// Adds column Campo with the literal Valor to the dataset's insert statement, unless the
// statement names that column already.
void AnadirValorDefecto(TDataSet* DataSet, const QString& Campo, const QString& Valor);
// The default values of the external dictionary into the insert statement (first open).
void LeeValoresDefecto(TIBCustomDataSet* DataSet);
// Initial values of a new record (after the inherited new-record step).
void InicValoresDefecto(TDataSet* DataSet);
// Prepares CampoIncValor, the numbering value of a new record; a key procedure is passed
// valoresClave when given, else those of the current record.
void PrepararCampoIncValor(TDataSet* dataSet, const std::optional<QVariantList>& valoresClave = std::nullopt);
// The key values a key procedure is passed for a record inserted at the current one: the current
// record's, the last one null where a dataset adds its lines after the others; none with a generator.
QVariantList ValoresProcedimientoClave(TDataSet* dataSet);
// Whether the dataset's new records take their keys from a generator or a key procedure, which
// spend a number on every call (line numbers and the application's numbering spend none).
bool ClaveDeContador(TDataSet* dataSet);
// The line number of a new record: with insercionManual the mean of the previous line's number
// (previo) and the current one's (actual, 20000 when 0), ties to the even one; otherwise the
// current line's number plus 10000.
int NumeroLineaNuevo(bool insercionManual, int previo, int actual);

}  // namespace ov
