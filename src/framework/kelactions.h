// The shared actions of every form (KelActions of the main data module) and the work behind
// them that stands on its own: export file names, the spreadsheet export, moving an exported
// file, the totals of a dataset.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace ov {

class TDataSet;
class TDataSource;
class TDMPrincipal;
class TField;
class TForm;
class TKelDataSource;

// The data source a data control publishes; null when it has none.
TDataSource* FuenteDeControl(QObject* Control);

// The field bound to a data control: its published DataSource's dataset and the field that
// ControlField names (by default its DataField; a grid has none); null when it has none.
// GetCampoControl adds a data grid's selected field.
TField* CampoDeControl(QObject* Control);

// Fills the main data module's KelActions with the shared actions: name, category, caption,
// hint, shortcut and handler. A handler acts on the active form, its focused data control, the
// control's data source (published DataSource) and field, and sets the module's Handled when it
// did something.
void CrearKelActions(TDMPrincipal* DMPrincipal);

// The filter of one field of an open data source typed in the filter dialog: OK applies it
// (upper-cased for a code field or when case is ignored), "Mostrar todo" removes every filter.
// False when there was nothing to filter.
bool FiltrarCampo(TDMPrincipal& DMPrincipal, TKelDataSource& Fuente, TField* Campo);

// The report form's printing routine (print or preview), registered by the report form so that
// the shared actions reach it without depending on it.
using TImprimirInforme = std::function<void(TForm* Form, bool Preliminar)>;
void RegistrarImprimirInforme(TImprimirInforme Imprimir);

// A file name made from a title: accented Spanish letters folded, other non-ASCII characters
// dropped, path separators, reserved and control characters replaced by "_"; a name that would
// be empty or only dots is "Datos exportados".
QString NombreFicheroSeguro(const QString& Titulo);
// The export file of a dataset, without extension, inside Carpeta: the title is the dataset's
// dictionary title, else its table name, else TituloForm, else "Datos exportados".
QString NombreFicheroExportar(TDataSet* DataSet, const QString& Carpeta, const QString& TituloForm);
// Writes the dataset's rows as SYLK into Fichero through a temporary file that replaces it only
// when complete (a failed export keeps the old file); answers the rows written. Raises
// "No se puede escribir el fichero <f>" when the file cannot be written.
int ExportarSYLK(TDataSet& DataSet, const QString& Fichero);
// Moves an exported file into Carpeta and answers its new path: nothing happens when it is in
// that folder already; a file of the same name there is replaced only once the moved copy is
// complete. Raises "No se puede mover el fichero <f> a la carpeta <c>".
QString MoverFichero(const QString& Fichero, const QString& Carpeta);
// One line "label = total" per floating, currency or BCD/NUMERIC field over every record
// (rounded to 4 decimals), then "Nº de registros = n". The position is kept.
QStringList Totales(TDataSet& DataSet);

}  // namespace ov
