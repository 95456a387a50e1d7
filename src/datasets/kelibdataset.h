#pragma once
// The dictionary-driven dataset of the header/lines/detail forms and the generated documents: a
// buffered dataset with its own statements that reads its data dictionary when it opens, numbers
// new lines, evaluates the user's protection conditions and commits its transaction with
// commit-retaining after the changes and moves of its form. TKelDicDataSet holds what it shares
// with the dictionary-driven table.

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

#include "datasets/keldiccionario.h"
#include "firebird/ibcustomdataset.h"
#include "platform/classregistry.h"

namespace ov {

// The published settings of TKelDicDataSet, declared by each leaf class.
#define OV_KEL_DIC_PROPERTIES                                                          \
  Q_PROPERTY(bool GranTabla READ GranTabla WRITE SetGranTabla)                         \
  Q_PROPERTY(bool InsercionManual READ InsercionManual WRITE SetInsercionManual)       \
  Q_PROPERTY(QString CondicionCampo READ CondicionCampo WRITE SetCondicionCampo)       \
  Q_PROPERTY(QString Titulo READ Titulo WRITE SetTitulo)                               \
  Q_PROPERTY(bool DelayCommit READ DelayCommit WRITE SetDelayCommit)                   \
  Q_PROPERTY(bool DelayPost READ DelayPost WRITE SetDelayPost)                         \
  Q_PROPERTY(bool PostSoloAlCambiar READ PostSoloAlCambiar WRITE SetPostSoloAlCambiar) \
  Q_PROPERTY(QString CampoCausante READ CampoCausante WRITE SetCampoCausante)          \
  Q_PROPERTY(bool ClaveAuto READ ClaveAuto WRITE SetClaveAuto)                         \
  Q_PROPERTY(QString CampoInc READ CampoInc WRITE SetCampoInc)                         \
  Q_PROPERTY(QString CampoIncValor READ CampoIncValor WRITE SetCampoIncValor)          \
  Q_PROPERTY(bool RecargaDic READ RecargaDic WRITE SetRecargaDic)                      \
  Q_PROPERTY(bool CommitOnPost READ CommitOnPost WRITE SetCommitOnPost)                \
  Q_PROPERTY(bool PProtegerNoNulo READ PProtegerNoNulo WRITE SetPProtegerNoNulo)       \
  Q_PROPERTY(bool ComprobarEtiqueta READ ComprobarEtiqueta WRITE SetComprobarEtiqueta)

// The settings, steps and commit policy shared by TKelIBDataSet and TKelIBTable; the leaf
// classes publish the settings and call the steps from their overrides.
class TKelDicDataSet : public TDicDataSetState {
 public:
  bool GranTabla() const { return granTabla_; }
  void SetGranTabla(bool value) { granTabla_ = value; }
  // The next insert is placed before the current record (a line number between the two).
  bool InsercionManual() const { return insercionManual_; }
  void SetInsercionManual(bool value) { insercionManual_ = value; }
  const QString& CondicionCampo() const { return condicionCampo_; }
  const QString& Titulo() const { return titulo_; }
  void SetTitulo(const QString& value) { titulo_ = value; }
  // No commit after insert, delete, scroll and refresh.
  bool DelayCommit() const { return delayCommit_; }
  void SetDelayCommit(bool value) { delayCommit_ = value; }
  // Runs step with DelayCommit held: the opening, closing or moves it makes commit nothing.
  void HoldingCommit(const std::function<void()>& step);
  bool DelayPost() const { return delayPost_; }
  void SetDelayPost(bool value) { delayPost_ = value; }
  bool PostSoloAlCambiar() const { return postSoloAlCambiar_; }
  void SetPostSoloAlCambiar(bool value) { postSoloAlCambiar_ = value; }
  // The field whose edit causes the next post; cleared by the post.
  const QString& CampoCausante() const { return campoCausante_; }
  void SetCampoCausante(const QString& value) { campoCausante_ = value; }
  bool ClaveAuto() const { return claveAuto_; }
  void SetClaveAuto(bool value) { claveAuto_ = value; }
  const QString& CampoInc() const { return campoInc_; }
  void SetCampoInc(const QString& value) { campoInc_ = value; }
  // The number prepared for CampoInc by the last insert (written by the numbering rule).
  const QString& CampoIncValor() const { return campoIncValor_; }
  void SetCampoIncValor(const QString& value) { campoIncValor_ = value; }
  // False makes the next open read the dictionary again.
  void SetDiccionarioLeido(bool value) { diccionarioLeido_ = value; }
  bool RecargaDic() const { return recargaDic_; }
  void SetRecargaDic(bool value) { recargaDic_ = value; }
  bool CommitOnPost() const { return commitOnPost_; }
  void SetCommitOnPost(bool value) { commitOnPost_ = value; }
  bool PProtegerNoNulo() const { return pProtegerNoNulo_; }
  void SetPProtegerNoNulo(bool value) { pProtegerNoNulo_ = value; }
  bool ComprobarEtiqueta() const { return comprobarEtiqueta_; }
  void SetComprobarEtiqueta(bool value) { comprobarEtiqueta_ = value; }
  // The fields that hold the master's key: the program copies it into them and they are read-only
  // for the user, at every open.
  const QStringList& ClavesMaestro() const { return clavesMaestro_; }
  void SetClavesMaestro(const QStringList& value);

  // The dictionary's default filter of the field; empty without one.
  virtual QString GetFiltroPorDefecto(const QString& FieldName) const;

  TNotifyEvent OnSiguiente;
  TNotifyEvent OnAnterior;
  TNotifyEvent OnInicRegistro;
  TGetGeneradorEvent OnGetGenerador;

 protected:
  explicit TKelDicDataSet(TIBCustomDataSet* self) : self_(self) {}
  // Frees the dictionary read for the dataset.
  ~TKelDicDataSet() override;
  TKelDicDataSet(const TKelDicDataSet&) = delete;
  TKelDicDataSet& operator=(const TKelDicDataSet&) = delete;

  void StoreCondicionCampo(const QString& value) { condicionCampo_ = value; }
  // The settings Assign copies from another dataset of the kind (not CondicionCampo, whose
  // writer the leaf class runs).
  void CopyDicSettings(const TKelDicDataSet& source);
  // Commit-retaining on the dataset's transaction when it is active; unless DelayCommit for
  // the moves.
  void CommitRetaining();
  void CommitUnlessDelayed();
  // The dictionary steps of an open: read (first open, or every open with RecargaDic), then
  // applied to the fields.
  void ReadDictionary();
  void ApplyDictionary();
  // The protection conditions over the current record; fields already read-only skipped when
  // asked. A condition that fails or gives no Boolean makes its field read-only.
  void EvaluateProtections(bool skipReadOnly);
  // After open: protections, the inherited step, then the label fields.
  void OpenedStep(const std::function<void()>& inherited);
  // After a move: the commit, the protections, then the inherited step.
  void ScrolledStep(const std::function<void()>& inherited);
  // The numbering before an insert (after the inherited step): a key from a generator or a key
  // procedure waits until something is typed into the new record, or until it is posted.
  void NumberingStep();
  // A new record: the inherited step, its initial values, then the post at once with ClaveAuto.
  void NewRecordStep(const std::function<void()>& inherited);
  // After a data event: the first value typed into a new record takes its waiting key.
  void DataEventStep(TDataEvent event);
  // The post: the waiting key, the refresh rule of CampoCausante, OnInicRegistro for an insert,
  // the inherited post, then the commit of CommitOnPost. Answers whether the post was an insert.
  bool PostRecord(const std::function<void()>& inherited);

  bool DiccionarioLeido() const { return diccionarioLeido_; }
  bool defectosLeidos_ = false;

 private:
  TIBCustomDataSet* self_;
  bool granTabla_ = false;
  bool insercionManual_ = false;
  QString condicionCampo_;
  QString titulo_;
  bool delayCommit_ = false;
  bool delayPost_ = false;
  bool postSoloAlCambiar_ = false;
  QString campoCausante_;
  bool claveAuto_ = false;
  QString campoInc_;
  QString campoIncValor_;
  bool recargaDic_ = false;
  bool commitOnPost_ = true;
  bool pProtegerNoNulo_ = false;
  bool comprobarEtiqueta_ = false;
  QStringList clavesMaestro_;
  bool diccionarioLeido_ = false;
  // The new record's key is still to be taken, a key procedure passed the key values of the
  // record stood on at the insert; its initial values are being given.
  bool claveDiferida_ = false;
  QVariantList valoresClave_;
  bool haciendoNuevo_ = false;

  // Takes the waiting key into its field, unless one was typed there.
  void TomarClaveDiferida();
  void ProtegerClavesMaestro();
};

// Whether the field holds its dataset's master key (ClavesMaestro).
bool EsClaveMaestro(const TField* field);

// Makes the events of a dictionary-driven class reachable by name.
template <class T>
void RegisterKelEvents() {
  RegisterEvent<T, TNotifyEvent>(QStringLiteral("OnSiguiente"), &T::OnSiguiente);
  RegisterEvent<T, TNotifyEvent>(QStringLiteral("OnAnterior"), &T::OnAnterior);
  RegisterEvent<T, TNotifyEvent>(QStringLiteral("OnInicRegistro"), &T::OnInicRegistro);
  RegisterEvent<T, TGetGeneradorEvent>(QStringLiteral("OnGetGenerador"), &T::OnGetGenerador);
}

// The label fields of the dictionary: once the dataset has a current record, each field whose
// entry names a label field takes that field's text as its label.
void AplicarEtiquetas(TIBCustomDataSet* dataSet, bool& comprobarEtiqueta);
// The dictionary's default filter of the dataset's field; empty without one.
QString FiltroPorDefecto(const TIBCustomDataSet* DataSet, const QString& FieldName);
// Frees the dictionary read for a dataset of this subsystem, which owns it.
void LiberaDiccionario(TIBCustomDataSet* dataSet);
// Runs Anadir, which adds a record to the dataset: one that posts a new record at once
// (ClaveAuto) leaves this one to be posted with the first value typed.
void AnadirSinPostar(TDataSet* DataSet, const std::function<void()>& Anadir);
// Assign's share of the buffered datasets: every dataset event, the database and transaction
// events and the filter-record event.
void CopyDataSetEvents(TIBCustomDataSet& to, const TIBCustomDataSet& from);
// The conversion error of an assignment from a source of a class that cannot be assigned.
[[noreturn]] void AssignError(const QObject* source, const QObject* dest);

class TKelIBDataSet : public TIBDataSet, public TKelDicDataSet {
  Q_OBJECT
  OV_KEL_DIC_PROPERTIES
  Q_PROPERTY(QString TableName READ ReadTableName WRITE WriteTableName)
  Q_PROPERTY(bool IncGenerador READ IncGenerador WRITE SetIncGenerador)

 public:
  explicit TKelIBDataSet(ComponentCore* owner = nullptr);
  ~TKelIBDataSet() override;

  // Stores the condition and runs the after-open step again.
  virtual void SetCondicionCampo(const QString& value);
  virtual const QString& ReadTableName() const { return tableName_; }
  virtual void WriteTableName(const QString& value) { tableName_ = value; }

  // The ordering of the select statement at the first open (the text after its ORDER BY).
  const QString& OrdenOriginal() const { return ordenOriginal_; }
  // The ordering clause last applied by the data source.
  const QString& OrdenActual() const { return ordenActual_; }
  void SetOrdenActual(const QString& value) { ordenActual_ = value; }
  // The select parameters' values (with their types), kept around a rewrite of the statement.
  void GuardarParametros();
  void RestaurarParametros();
  const QVariantList& ParametrosGuardados() const { return parametrosGuardados_; }

  // Copies the statements and settings of a TIBDataSet (and the dictionary-driven settings of a
  // TKelIBDataSet); any other source raises the conversion error.
  void Assign(QObject* Source);

  void SetActive(bool active) override;
  void Post() override;

 protected:
  void DataEvent(TDataEvent event, TDataEventInfo info = {}) override;
  void DoAfterCancel() override;
  void DoAfterClose() override;
  void DoAfterDelete() override;
  void DoAfterInsert() override;
  void DoAfterOpen() override;
  void DoAfterPost() override;
  void DoAfterScroll() override;
  void DoAfterRefresh() override;
  void DoBeforeInsert() override;
  void DoOnNewRecord() override;
  TFieldClass GetFieldClass(TFieldType type) const override;
  void InternalClose() override;
  void InternalOpen() override;

 private:
  QString tableName_;
  QString ordenOriginal_;
  QString ordenActual_;
  QVariantList parametrosGuardados_;
  bool ordenLeido_ = false;
};

}  // namespace ov
