// The demo's dictionary: every column of the tables, views and procedures its menus open has a
// Spanish label, so no grid or edit shows a raw column name.
#include "apptest.h"

#include "dbservices/keldbmeta.h"

#include <QRegularExpression>

#include <set>

namespace ov::test {
namespace {

using DiccionarioDemoTest = DemoAppSuite;

// The forms the main form's own entries open, by the relations they show (the record form of the
// delivery notes, the agenda, the documents made from templates, the reports of the "Informes"
// entries included).
const char* const kRelacionesDeForms[] = {
    "USUARIO",
    "OV_USUARIO_PRIV",
    "OV_GRUPO_ESTAD_DIC_DATO",
    "OV_DIC_DATO",
    "OV_DIC_DATO_PRIV",
    "OV_DIC_DATO_VAL_PERM",
    "OV_FORM_PLANTILLA_CAB",
    "OV_FORM_PLANTILLA_LIN",
    "OV_FORM_PLANTILLA_DET",
    "OV_CENTRO_ACTIVIDAD",
    "OV_ACTIVO",
    "CAB_ALBARAN_VENTA",
    "LIN_ALBARAN_VENTA",
    "OV_TURNO_CAB",
    "OV_AGENDA",
    "OV_SEL_FORM_CREAR",
    "OV_SEL_FORM_LEER",
    "Z_DIC_TABLAS",
    "Z_DIC_CAMPOS",
    "VW_OV_TABLA_DATOS",
};

// Columns the form labels itself: the agenda's slots C1, C2 ... take their times as titles; a
// document's data items take the names their template gives them.
bool EtiquetadaPorElForm(const QString& relacion, const QString& columna) {
  static const QRegularExpression franja(QStringLiteral("^C[0-9]+$"));
  if (relacion == QLatin1String("VW_OV_TABLA_DATOS")) return !columna.startsWith(QLatin1String("SYS_"));
  return relacion == QLatin1String("OV_AGENDA") && franja.match(columna).hasMatch();
}

TEST_F(DiccionarioDemoTest, EveryColumnTheMenusOpenHasASpanishLabel) {
  std::set<QString> relaciones(std::begin(kRelacionesDeForms), std::end(kRelacionesDeForms));
  // The commands of the database menus' entries: their table, the table of their statement and the
  // tables of the form definition they name.
  for (const QString& fila : Consultar(
           "select distinct c.ID, c.NOMBRE_TABLA, c.SQL, t.NOMBRE_TABLA from Z_COMANDO c "
           "join Z_FORM_COMPONENT e on e.ID_COMANDO = c.ID left join Z_FORM_TABLA t on t.COD_FORM = c.COD_FORM")) {
    const QStringList columnas = fila.split('|');
    for (const QString& valor : {columnas.at(1), GetTableNameFromSQL(columnas.at(2)), columnas.at(3)})
      if (!valor.isEmpty() && valor != QLatin1String("<null>")) relaciones.insert(valor.trimmed().toUpper());
  }
  QStringList sinEtiqueta;
  for (const QString& relacion : relaciones) {
    const QStringList filas =
        Consultar("select NOMBRE_CAMPO, coalesce(trim(ETIQUETA), '') from Z_DIC_CAMPOS where NOMBRE_TABLA = '" +
                  relacion + "' order by FIELD_POSITION");
    EXPECT_FALSE(filas.isEmpty()) << relacion.toStdString();
    for (const QString& fila : filas) {
      const QString columna = fila.section('|', 0, 0), etiqueta = fila.section('|', 1);
      if (EtiquetadaPorElForm(relacion, columna)) continue;
      if (etiqueta.isEmpty() || etiqueta == columna) sinEtiqueta << relacion + "." + columna;
    }
  }
  EXPECT_TRUE(sinEtiqueta.isEmpty()) << sinEtiqueta.size() << " sin etiqueta:\n"
                                     << sinEtiqueta.join('\n').toStdString();
}

}  // namespace
}  // namespace ov::test
