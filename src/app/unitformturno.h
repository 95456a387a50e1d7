// The work shifts and their agenda: the shifts the user may see above, and below them one row per
// shift with a cell per time slot of the reference day, at the time scale the workstation chose.
// A click (or Space) on a cell marks or clears that slot for the row's shift; the database makes
// the slot columns and their labels and writes the cells back to the shifts' plans.
#pragma once

#include "framework/unitformcablindet.h"
#include "platform/gui/graphics.h"
#include "platform/gui/gridbase.h"

#include <QList>
#include <QPointer>
#include <QVariant>

namespace ov {

class TColumn;
class TField;
class TKelDBEdit;

// A free and a shared agenda cell.
inline constexpr char kCeldaLibre[] = "KEL$NULO";
inline constexpr char kCeldaVarios[] = "KEL$VARIOS";

// A field of the agenda that holds a slot: "C" followed by a number.
bool EsColumnaAgenda(const QString& NombreCampo);
// A cell after a click on the row of Turno: a free or shared cell becomes the shift's, the
// shift's own becomes free; a null cell and one of another value stay as they are (null answer).
QVariant ValorTrasClic(const QVariant& Celda, const QString& Turno);
// The colour of a shift's state (hexadecimal, red in the lowest byte); 255 when it is not one.
TColor ColorDeEstado(const QVariant& Color);
// The background and text colours of a cell on a row whose state has the colour ColorFila.
struct TColoresCelda {
  TColor Fondo;
  TColor Texto;
};
TColoresCelda ColoresDeCelda(const QVariant& Celda, const QVariant& ColorFila);
// What a cell reads as in the status bar: its shift, "libre" or "varios turnos".
QString TextoDeCelda(const QVariant& Celda);
// The text a cell shows and copies: none for a free or null one.
QString TextoVisibleDeCelda(const QVariant& Celda);
// Raises "No se permiten granularidades de más de un día." for a time scale longer than a day.
void ComprobarGranularidad(int MinutosTotal);

// One slot column of the agenda: its field, label and whether it shows.
struct TColumnaAgenda {
  QString Campo;
  QString Etiqueta;
  bool Visible = true;
};

class TFormTurno : public TFormCabLinDet {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TFormTurno(ComponentCore* owner = nullptr);

  // The row of the current connection with its time scale.
  TKelIBDataSet* CabConexion = nullptr;
  TKelDataSource* DSCabConexion = nullptr;
  TKelDBEdit* EditGranularidad = nullptr;
  TKelDBEdit* EditCodigo = nullptr;

  const QList<TColumnaAgenda>& ColumnasAgenda() const { return columnasAgenda_; }
  // The slot columns must be read again before the agenda opens.
  bool RecrearColumnas() const { return recrearColumnas_; }

  // The shared actions work on the shifts.
  QObject* GetDataSourceEdicion() const override;
  // Space in the agenda is a click on its cell.
  void ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm, bool& ProcesarMenuBD,
                     bool& AnularTecla) override;
  void AccionDiferida(TMessage& Message) override;
  // A slot of the agenda shows as its shift, "libre" or "varios turnos".
  QString TextoEstado(TField* Campo) const override;

  void GridLinGeneralCellClick(TColumn* Column);
  void GridLinGeneralPrepareCanvas(QObject* Sender, int DataCol, TColumn* Column, TGridDrawState State);
  void FormAbrirDataset(TDataSet* DataSet, bool& ContinuarAbrir);
  void FormCloseQuery(QObject* Sender, bool& CanClose);

 protected:
  void CreateComponents() override;

 private:
  void LeerColumnas();
  void LinAfterOpen(TDataSet* DataSet);
  void LinAfterScroll(TDataSet* DataSet);
  void CabAfterPost(TDataSet* DataSet);
  void CabConexionAfterOpen(TDataSet* DataSet);

  QList<TColumnaAgenda> columnasAgenda_;
  bool recrearColumnas_ = true;
  // The agenda is being opened on the current shift: its moves are not the user's.
  bool abriendoAgenda_ = false;
  // The state's colour of the agenda's rows, found once per open (cells paint by the thousand).
  QPointer<TField> campoColor_;
};

}  // namespace ov
