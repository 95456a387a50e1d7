// The field classes of the dictionary-driven datasets: the platform's string, memo, numeric and
// date fields with the settings the dictionary gives them, the lookup settings, and the input
// rules for codes, yes/no texts, Spanish tax identifiers and typed dates.
#pragma once

#include "firebird/ibcustomdataset.h"
#include "firebird/ibfields.h"
#include "platform/fields.h"

#include <QStringList>

#include <QPointer>

#include <functional>
#include <memory>

namespace ov {

class TIBSQL;
class TIBTransaction;
class TKelDataSource;
class TKelIBQuery;
class TKelIBTable;
class TKelMemoryTable;

// Search method of a field: sets Encontrado when ABuscar was found.
using TMetodoBusqueda = std::function<void(const QString& ABuscar, bool& Encontrado)>;

// The settings of the fields of this unit; each class publishes those it has.
class TKelFieldSettings {
 public:
  virtual ~TKelFieldSettings() = default;

  bool DelayPost() const { return delayPost_; }
  void SetDelayPost(bool value) { delayPost_ = value; }
  bool Codigo() const { return codigo_; }
  void SetCodigo(bool value) { codigo_ = value; }
  const QString& ValorPorDefecto() const { return valorPorDefecto_; }
  virtual void SetValorPorDefecto(const QString& value) { valorPorDefecto_ = value; }
  bool SiNo() const { return siNo_; }
  void SetSiNo(bool value) { siNo_ = value; }
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int value) { helpContext_ = value; }
  bool ForzarPostAlInsertar() const { return forzarPostAlInsertar_; }
  void SetForzarPostAlInsertar(bool value) { forzarPostAlInsertar_ = value; }
  bool EsCif() const { return esCif_; }
  void SetEsCif(bool value) { esCif_ = value; }
  bool CorregirCif() const { return corregirCif_; }
  void SetCorregirCif(bool value) { corregirCif_ = value; }
  bool ForzarPostAlModificar() const { return forzarPostAlModificar_; }
  void SetForzarPostAlModificar(bool value) { forzarPostAlModificar_ = value; }
  int Salto() const { return salto_; }
  void SetSalto(int value) { salto_ = value; }
  const QString& OjearTabla() const { return ojearTabla_; }
  virtual void SetOjearTabla(const QString& value) { ojearTabla_ = value; }
  bool OjearAjuste() const { return ojearAjuste_; }
  void SetOjearAjuste(bool value) { ojearAjuste_ = value; }
  bool OjearEditable() const { return ojearEditable_; }
  void SetOjearEditable(bool value) { ojearEditable_ = value; }
  const QString& OjearTitulo() const { return ojearTitulo_; }
  void SetOjearTitulo(const QString& value) { ojearTitulo_ = value; }
  const QStringList& OjearSQL() const { return ojearSQL_; }
  virtual void SetOjearSQL(const QStringList& lines) { ojearSQL_ = lines; }
  const QString& OjearMultiSelDelim() const { return ojearMultiSelDelim_; }
  void SetOjearMultiSelDelim(const QString& value) { ojearMultiSelDelim_ = value; }
  const QString& OjearMultiMultiSelDelim() const { return ojearMultiMultiSelDelim_; }
  void SetOjearMultiMultiSelDelim(const QString& value) { ojearMultiMultiSelDelim_ = value; }
  const QStringList& OjearUpdate() const { return ojearUpdate_; }
  void SetOjearUpdate(const QStringList& lines) { ojearUpdate_ = lines; }
  const QStringList& OjearInsert() const { return ojearInsert_; }
  void SetOjearInsert(const QStringList& lines) { ojearInsert_ = lines; }
  const QString& OjearExcluir() const { return ojearExcluir_; }
  void SetOjearExcluir(const QString& value) { ojearExcluir_ = value; }
  const QString& OjearDatos() const { return ojearDatos_; }
  void SetOjearDatos(const QString& value) { ojearDatos_ = value; }
  const QString& OjearCampo() const { return ojearCampo_; }
  void SetOjearCampo(const QString& value) { ojearCampo_ = value; }
  const QString& OjearDescCampo() const { return ojearDescCampo_; }
  virtual void SetOjearDescCampo(const QString& value) { ojearDescCampo_ = value; }
  int OjearDescAnchura() const { return ojearDescAnchura_; }
  void SetOjearDescAnchura(int value) { ojearDescAnchura_ = value; }
  // The column's character set (RDB$CHARACTER_SETS id) from the catalogue; 0 when unknown.
  int CharacterSetId() const { return characterSetId_; }
  void SetCharacterSetId(int value) { characterSetId_ = value; }

  TNotifyEvent OnSeleccion;
  TNotifyEvent OnSeleccionOk;
  TNotifyEvent OnFicha;
  TMetodoBusqueda MetodoBusqueda;

  // Every setting and event of source.
  void CopySettingsOf(const TKelFieldSettings& source) { *this = source; }

 protected:
  TKelFieldSettings() = default;
  TKelFieldSettings(const TKelFieldSettings&) = default;
  TKelFieldSettings& operator=(const TKelFieldSettings&) = default;

 private:
  bool delayPost_ = false;
  bool codigo_ = false;
  QString valorPorDefecto_;
  bool siNo_ = false;
  int helpContext_ = 0;
  bool forzarPostAlInsertar_ = false;
  bool esCif_ = false;
  bool corregirCif_ = false;
  bool forzarPostAlModificar_ = false;
  int salto_ = 0;
  QString ojearTabla_;
  bool ojearAjuste_ = false;
  bool ojearEditable_ = false;
  QString ojearTitulo_;
  QStringList ojearSQL_;
  QString ojearMultiSelDelim_;
  QString ojearMultiMultiSelDelim_;
  QStringList ojearUpdate_;
  QStringList ojearInsert_;
  QString ojearExcluir_;
  QString ojearDatos_;
  QString ojearCampo_;
  QString ojearDescCampo_;
  int ojearDescAnchura_ = 0;
  int characterSetId_ = 0;
};

// Published settings, grouped as the classes share them.
#define OV_KEL_LOOKUP_PROPERTIES                                                    \
  Q_PROPERTY(int Salto READ Salto WRITE SetSalto)                                   \
  Q_PROPERTY(QString ValorPorDefecto READ ValorPorDefecto WRITE SetValorPorDefecto) \
  Q_PROPERTY(QString OjearTabla READ OjearTabla WRITE SetOjearTabla)                \
  Q_PROPERTY(bool OjearAjuste READ OjearAjuste WRITE SetOjearAjuste)                \
  Q_PROPERTY(bool OjearEditable READ OjearEditable WRITE SetOjearEditable)          \
  Q_PROPERTY(QString OjearTitulo READ OjearTitulo WRITE SetOjearTitulo)             \
  Q_PROPERTY(QStringList OjearSQL READ OjearSQL WRITE SetOjearSQL)                  \
  Q_PROPERTY(QStringList OjearUpdate READ OjearUpdate WRITE SetOjearUpdate)         \
  Q_PROPERTY(QStringList OjearInsert READ OjearInsert WRITE SetOjearInsert)         \
  Q_PROPERTY(QString OjearExcluir READ OjearExcluir WRITE SetOjearExcluir)          \
  Q_PROPERTY(QString OjearDatos READ OjearDatos WRITE SetOjearDatos)                \
  Q_PROPERTY(QString OjearCampo READ OjearCampo WRITE SetOjearCampo)

#define OV_KEL_DESC_PROPERTIES                                                    \
  Q_PROPERTY(bool DelayPost READ DelayPost WRITE SetDelayPost)                    \
  Q_PROPERTY(QStringList OjearDescSql READ GetOjearDescSql WRITE SetOjearDescSql) \
  Q_PROPERTY(QString OjearDescCampo READ OjearDescCampo WRITE SetOjearDescCampo)  \
  Q_PROPERTY(int OjearDescAnchura READ OjearDescAnchura WRITE SetOjearDescAnchura)

#define OV_KEL_TEXT_PROPERTIES                                                                     \
  OV_KEL_LOOKUP_PROPERTIES                                                                         \
  OV_KEL_DESC_PROPERTIES                                                                           \
  Q_PROPERTY(bool Codigo READ Codigo WRITE SetCodigo)                                              \
  Q_PROPERTY(bool SiNo READ SiNo WRITE SetSiNo)                                                    \
  Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)                                \
  Q_PROPERTY(bool ForzarPostAlInsertar READ ForzarPostAlInsertar WRITE SetForzarPostAlInsertar)    \
  Q_PROPERTY(bool EsCif READ EsCif WRITE SetEsCif)                                                 \
  Q_PROPERTY(bool CorregirCif READ CorregirCif WRITE SetCorregirCif)                               \
  Q_PROPERTY(bool ForzarPostAlModificar READ ForzarPostAlModificar WRITE SetForzarPostAlModificar) \
  Q_PROPERTY(QString OjearMultiSelDelim READ OjearMultiSelDelim WRITE SetOjearMultiSelDelim)       \
  Q_PROPERTY(QString OjearMultiMultiSelDelim READ OjearMultiMultiSelDelim WRITE SetOjearMultiMultiSelDelim)

// The lookup of a string, memo or integer field: the list of values the field may take (a query,
// a restricted table or, for texts, an editable list of codes written in OjearSQL), shown through
// the field's own data source, and the statement that reads the description of its value.
class TKelOjearField : public TKelFieldSettings {
 public:
  ~TKelOjearField() override;

  // Prepares the lookup of the field's value and hands out the dataset and the data source to
  // show; false when the field has no lookup or its dataset is of another class. Query failures
  // propagate; table failures are logged and answer false.
  bool Ojear(TDataSet*& DataSet, TKelDataSource*& DataSource);
  // The after-post and after-delete handler of the code list: writes its rows back into OjearSQL.
  void ActualizarOjearSQL(TDataSet* DataSet);
  // A code typed by hand, looked up as the chooser shows it (letters in either case): the row's
  // own code, with Fila the lookup statement standing on that row (null for a table's rows). In a
  // tree of values (a path delimiter and a lookup the dictionary shows as a tree) the text is the
  // path of a row, or the value of one, and the row's path is answered, with Fila null.
  // Raises in Spanish, quoting Tecleado (the text as the user typed it), when no row has it (saying
  // that it is not in the record's list when the rows depend on the record). The
  // text as it is, with Fila null, for a field without a table or statement lookup.
  QString CodigoTecleado(const QString& Texto, const QString& Tecleado, TDataSet*& Fila);
  // The transaction of every lookup and description: the dataset's, else the memory table's,
  // else the component "FIBT" of the field's owner; null when there is none.
  TIBTransaction* GetTransaction() const;

  // The lookup objects, created when first used and owned by the field.
  TKelIBQuery* OjearQuery();
  TKelIBTable* OjearTable();
  TKelDataSource* OjearDataSource();
  // The code list of a text field; null before its first lookup.
  TKelMemoryTable* OjearLista() const;

  // The description statement: built from the catalogue when it is not valid or the dataset's
  // table changed since it was built.
  QStringList GetOjearDescSql();
  void SetOjearDescSql(const QStringList& Lines);
  bool DescSqlValida() const { return descSqlValida_; }
  // Takes V when it differs, unless V is false and OjearDescCampo is empty.
  void SetDescSqlValida(bool V);
  void SetOjearTabla(const QString& Value) override;
  void SetOjearDescCampo(const QString& Value) override;
  void SetOjearSQL(const QStringList& lines) override;

 protected:
  TKelOjearField(TField* field, bool textos);
  // The description of the field's current value, computed again only when its text changed.
  QString GetDescripcion();
  void CopiarDescSql(const TKelOjearField& source) { SetDescSqlLines(source.descSql_); }

 private:
  void SetDescSqlLines(const QStringList& lines);
  void DescSqlChange();
  void OjearSQLChange();
  QString TablaDescripcion() const;
  TDataSet* PrepararQuery();
  TDataSet* PrepararTabla();
  TDataSet* PrepararLista();
  // Whether the lookup's rows depend on the record (a statement with a parameter the record fills,
  // a table restricted by its values): a code may exist and not be offered here.
  bool ListaDelRegistro(const TDataSet* Filas) const;
  void CalcularDescripcion();
  // A valid name, free among the field's components, for a lookup object of OjearTabla.
  QString NombreComponente(const ComponentCore& objeto) const;

  TField* field_;
  bool textos_;
  QPointer<TKelIBQuery> query_;
  // The read-only transaction of the lookup statement.
  QPointer<TIBTransaction> lectura_;
  QPointer<TKelIBTable> table_;
  QPointer<TKelDataSource> dataSource_;
  QPointer<TKelMemoryTable> lista_;
  QStringList descSql_;
  bool descSqlValida_ = true;
  QString descTabla_;
  QString ultimoValor_;
  QString descripcion_;
  std::unique_ptr<TIBSQL> descSentencia_;
};

// Fills the record from the row of the lookup statement that Campo was set from: the columns the
// statement selects are the fields that follow the code, and every other field of the record
// named like one of them takes its value when it is still empty or when the code replaced another
// one (Anterior), whose values it held (a product's description and price, on a new line as on a
// line whose product changed). A lookup table carries nothing: its columns may share a name and
// not a meaning (a centre's name is not its asset's). The lookup's own columns, the record's key
// and read-only fields are left alone.
void SeguirFilaOjear(TField* Campo, TDataSet* Fila, const QString& Anterior);

// Positions the dataset on the row of Texto in OjearCampo (exact match, or as Opciones say). With
// a path delimiter and a key field the text is a path from a root: each piece is looked for under
// the row found for the piece before (parent field equal to that row's key; null for the first).
// Answers whether the row was found.
bool LocalizarValor(TDataSet& DataSet, const QString& Texto, const QString& Delimitador, const QString& CampoPadre,
                    const QString& CampoClave, const QString& OjearCampo, TLocateOptions Opciones = 0);
// The path of the current row: the texts of Campo from its root down to it, joined with
// Delimitador, following the parent field up through the key field until it is null or its row
// is missing. The dataset stays on the row.
QString RutaDeFila(TDataSet& DataSet, const QString& Campo, const QString& Delimitador, const QString& CampoPadre,
                   const QString& CampoClave);

// The text a string or memo field stores for typed value under its code, yes/no and tax-identifier
// rules (the tax-identifier messages are shown here). A code is upper-cased as the database's
// upper() does in the field's column: each letter whose capital the column and the connection hold.
QString KelTextInput(const TField& field, const TKelFieldSettings& settings, const QString& value);
// Raises in Spanish, naming the character and the field, when the text holds a character that the
// field's column or the connection's character set cannot hold.
void ComprobarCaracteres(const TField& field, const TKelFieldSettings& settings, const QString& text);
// A field's colour kept as text: named COLOR... of 6 or 8 characters holding the colour in
// hexadecimal, red in the lowest byte (BBGGRR).
bool EsCampoColor(const TField& Campo);

class TKelIBStringField : public TIBStringField, public TKelOjearField {
  Q_OBJECT
  OV_KEL_TEXT_PROPERTIES

 public:
  explicit TKelIBStringField(ComponentCore* owner = nullptr);
  using TKelOjearField::GetDescripcion;
  // Typed into one line: the line end of a pasted cell is dropped; a text with any other control
  // character, or longer than the field, is refused in Spanish.
  void SetText(const QString& Value) override;
  void SetAsString(const QString& value) override;
  virtual void CopyFrom(TField* Source);
};

class TKelMemoField : public TIBMemoField, public TKelOjearField {
  Q_OBJECT
  OV_KEL_TEXT_PROPERTIES

 public:
  explicit TKelMemoField(ComponentCore* owner = nullptr);
  using TKelOjearField::GetDescripcion;
  void SetText(const QString& Value) override;
  void SetAsString(const QString& value) override;
  virtual void CopyFrom(TField* Source);
};

class TKelFloatField : public TFloatField, public TKelFieldSettings {
  Q_OBJECT
  OV_KEL_LOOKUP_PROPERTIES

 public:
  explicit TKelFloatField(ComponentCore* owner = nullptr);
  virtual void CopyFrom(TField* Source);
};

class TKelIntegerField : public TIntegerField, public TKelOjearField {
  Q_OBJECT
  OV_KEL_LOOKUP_PROPERTIES
  OV_KEL_DESC_PROPERTIES

 public:
  explicit TKelIntegerField(ComponentCore* owner = nullptr);
  virtual void CopyFrom(TField* Source);
};

// A 16-bit integer field: range -32768 to 32767.
class TKelSmallIntField : public TKelIntegerField {
  Q_OBJECT
 public:
  explicit TKelSmallIntField(ComponentCore* owner = nullptr);

 protected:
  int GetDataSize() const override { return 2; }
};

// Dates typed day/month/year with shortcuts completed from the work date (variable
// FECHA_TRABAJO), and a warning outside FECHA_MIN_TRABAJO .. FECHA_MAX_TRABAJO.
class TKelDateTimeField : public TDateTimeField {
  Q_OBJECT
  Q_PROPERTY(bool DelayPost READ DelayPost WRITE SetDelayPost)

 public:
  explicit TKelDateTimeField(ComponentCore* owner = nullptr);
  bool DelayPost() const { return delayPost_; }
  void SetDelayPost(bool value) { delayPost_ = value; }
  void SetText(const QString& Value) override;
  virtual void CopyFrom(TField* Source);

 protected:
  void GetText(QString& Text, bool DisplayText) const override;
  TDateTime ParseText(const QString& text) const override;
  // The date part of typed text completed from the work date, after the range warnings.
  QString ConvertirFecha(const QString& Fecha) const;

 private:
  bool delayPost_ = false;
};

class TKelDateField : public TKelDateTimeField {
  Q_OBJECT
 public:
  explicit TKelDateField(ComponentCore* owner = nullptr);

 protected:
  QString DefaultText(TDateTime value) const override;
  TDateTime ParseText(const QString& text) const override;
};

}  // namespace ov
