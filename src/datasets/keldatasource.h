#pragma once
// The data source of the grids and edits: one filter text per field, written in a small filter
// language and turned into a condition of the dataset's own statement; the ordering chosen in a
// grid; the automatic post of a field when the user leaves it.

#include <QPointer>
#include <QString>

#include "platform/datasource.h"
#include "platform/stringlist.h"

namespace ov {

class TField;

// How a filter compares its column.
enum class TClaseFiltro { Texto, Numero, Fecha };

// What the condition of one filter needs of its column.
struct TColumnaFiltro {
  // The column as written in the condition (a name, or a cast comparing without case and accents).
  QString Expresion;
  TClaseFiltro Clase = TClaseFiltro::Texto;
  // A statement of the server: two apostrophes test for null and dates go to ISO form.
  bool Servidor = true;
};

// The condition of an expanded filter text on a column. User text stands only inside quoted
// literals (apostrophes doubled) or as a checked number; anything else raises "Filtro incorrecto".
QString ConstruirCondicion(const TColumnaFiltro& columna, const QString& texto);

// How a filter is written, in one line for the user.
QString SintaxisFiltro();

class TKelDataSource : public TDataSource {
  Q_OBJECT
  Q_PROPERTY(bool AutoPost READ AutoPost WRITE SetAutoPost)

 public:
  explicit TKelDataSource(ComponentCore* owner = nullptr);
  ~TKelDataSource() override;

  // Sets, replaces or (with a text expanding to nothing) removes the field's filter and, unless
  // DesdeGemelo, applies every filter; a failure shows "Filtro incorrecto" and removes them all.
  void AddFiltro(const QString& NombreCampo, const QString& Filtro, bool IgnorarMayus = false,
                 bool DesdeGemelo = false);
  // Sets the field's filter to exactly valor: compared as a literal, never read as filter
  // language (a classification value may hold ",", "..", "@", "|" or "?"). Applies like AddFiltro.
  void AddFiltroValor(const QString& nombreCampo, const QString& valor);
  // AddFiltro for a filter the program sets, not the user (the record a code refers to): it does
  // not count as the user's filter.
  void AddFiltroDelPrograma(const QString& NombreCampo, const QString& Filtro);
  void BorrarFiltros(bool DesdeGemelo = false);
  // Applies the current filters to the dataset; failures propagate.
  void AplicarFiltros();
  QString GetFiltro(const QString& NombreCampo) const;
  // Lines field "=" filter text, in the order the filters were first added.
  const TStringList& Filtros() const { return filtros_; }
  // True when a filter of the user's own is on: one neither taken from the dictionary's defaults
  // (as it was taken) nor set to a classification's exact value.
  bool FiltroDelUsuario() const;

  TKelDataSource* DataSourceGemelo() const { return gemelo_; }
  virtual void SetDataSourceGemelo(TKelDataSource* Value);
  void CopiarFiltros(TKelDataSource* Origen);

  // The name under which the field's column is addressed in the dataset's statement.
  QString NombreInterno(const QString& NombreCampo) const;
  // The condition of filter number i.
  QString ConstruirFiltro(int i) const;
  // The statement with the filters' block replaced by Condicion (taken out when empty).
  static QString ReemplazarWhere(const QString& Sentencia, const QString& Condicion);

  // Adds the field to the ordering in the asked direction, turns it when it is there in the other
  // one, or takes it out when it is there in this one, and applies the ordering.
  void CambiarOrden(const QString& NombreCampo, bool Ascendente);
  // The ordering becomes the field alone, in that direction, and is applied.
  void OrdenarPor(const QString& NombreCampo, bool Ascendente);
  // True when the field is in the ordering, with its direction.
  bool Ordenado(const QString& NombreCampo, bool& Ascendente) const;
  void BorrarOrden();
  void AplicarOrden();

  // Posts the field's dataset when the user leaves a changed field; a duplicate key raises a
  // readable message.
  static void AutoPostCampo(TField* Field);

  bool AutoPost() const { return autoPost_; }
  void SetAutoPost(bool value) { autoPost_ = value; }

 protected:
  void StateChanged() override;

 private:
  // A dataset whose rows are numbered keeps its order: raises.
  void ComprobarOrdenLibre() const;
  // AplicarOrden after a change; a failure is shown and the ordering removed.
  void AplicarOrdenCambiado();
  // condicion as the statement's last condition, before its GROUP BY or ORDER BY.
  static QString Empalmar(const QString& sentencia, const QString& condicion);
  // The condition of every filter, each between parentheses, joined by AND.
  QString Condicion() const;
  void AplicarSentencia(const QString& condicion);
  void AplicarTabla(const QString& condicion);
  void AplicarOtro(const QString& condicion);
  void ValoresPorDefecto();
  // Applies the filters; a failure shows "Filtro incorrecto" and removes them all.
  void AplicarOBorrar();
  // "Filtro incorrecto" with the filters tried and, on a line of its own, how filters are written.
  QString TextoFiltroIncorrecto() const;
  void TomarFiltrosPorDefecto();

  TStringList filtros_;
  TStringList filtrosInternos_;
  // The default filters taken, as lines of the filter list.
  QStringList filtrosDefecto_;
  TStringList orden_;
  QPointer<TDataSet> dataSetDefectos_;
  QPointer<TKelDataSource> gemelo_;
  QString indiceAnterior_;
  bool autoPost_ = false;
};

}  // namespace ov
