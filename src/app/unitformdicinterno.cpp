/*
 * Sets up the internal dictionary form over Z_DIC_TABLAS and Z_DIC_CAMPOS. Both are edited through
 * Configurar by their keys, which become read-only once the dataset opens, and any post or delete
 * empties the database's cache. ScriptDiccionario walks every table in the header, reopens the
 * lines with that table's parameters, and turns the stored labels, lookups and flags into SQL
 * text. Calcular1Click puts that text on the clipboard. Confirmar1Click reads the current name's
 * metadata and opens a child form suited to its kind.
 */
#include "app/unitformdicinterno.h"

#include "app/unitformconsulta.h"
#include "app/unitformficha.h"
#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "dbservices/ibfbtable.h"
#include "firebird/ibdatabase.h"
#include "framework/kelappmenus.h"
#include "framework/keldbgrid.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/guards.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/menus.h"
#include "platform/gui/pagecontrol.h"
#include "platform/make.h"
#include "platform/sysutils.h"

#include <algorithm>

namespace ov {

namespace {

// The header's columns. NOMBRE is its key and the order of the select.
const QStringList kColumnasTablas{"NOMBRE",
                                  "DESCRIPCION",
                                  "GRAN_TABLA",
                                  "TEMPORAL",
                                  "INICIALIZACION",
                                  "ES_TABLA",
                                  "WEB",
                                  "WEB_ENLACE",
                                  "IMPORT_ALIAS",
                                  "IMPORT_TABLA",
                                  "USUARIO_BLOQ",
                                  "PROTEGER_NO_NULO",
                                  "TRASPASO_PROGRAMADO",
                                  "DATO_PERSONAL",
                                  "FORMATO_OEM",
                                  "TREE_VIEW",
                                  "USAR_TABLA_TEMPORAL",
                                  "SEPARAR_PROC",
                                  "CAMPO_FILTRAR"};

// The lines' columns. NOMBRE_TABLA and NOMBRE_CAMPO form the key, and NOMBRE_TABLA matches the
// header's :NOMBRE parameter.
const QStringList kColumnasCampos{"NOMBRE_TABLA",       "NOMBRE_CAMPO",      "FIELD_POSITION",
                                  "ETIQUETA",           "ANCHURA",           "POSICION",
                                  "SOLO_LECTURA",       "VISIBLE",           "OJEAR_TABLA",
                                  "OJEAR_SQL_SELECT",   "OJEAR_SQL_INSERT",  "OJEAR_SQL_UPDATE",
                                  "OJEAR_SQL_DELETE",   "OJEAR_SQL_REFRESH", "OBLIGATORIO",
                                  "WEB_CABECERA",       "WEB_TOTALIZAR",     "WEB_DERECHA",
                                  "WEB_ENLACE",         "VALOR_DEFECTO",     "REFRESCAR",
                                  "SECUENCIA_TRASPASO", "TRASPASO_PREVIO",   "TABLA_TRASPASO_PREVIO",
                                  "FILTRAR_F6",         "MOSTRAR_F6",        "AYUDA",
                                  "DATO_PERSONAL",      "CAMPO_NOT_NOT",     "NOT_NOT_VALORES",
                                  "FILTRO_POR_DEFECTO", "MIN_NRO_DIGITOS",   "FILTRO_DEL_SISTEMA",
                                  "OJEAR_DESC",         "CAMPO_ETIQUETA",    "DESCRIPCION"};

// The statements of a dictionary table edited by its key: every other column is updated.
void Configurar(TKelIBDataSet* DataSet, const QString& Tabla, const QStringList& Columnas, const QStringList& Claves,
                const QString& Donde, const QString& Orden) {
  // Donde is appended right after the table name, so it must start with a space and "where". An
  // empty Donde selects every row.
  DataSet->SetSelectSQL(
      {"select " + Columnas.join(QStringLiteral(", ")) + " from " + Tabla + Donde + " order by " + Orden});
  QStringList asignaciones;
  // Key columns are left out of the set list, so the row is named only by :OLD_ values. For the
  // header this gives "update Z_DIC_TABLAS set DESCRIPCION = :DESCRIPCION, ... where NOMBRE =
  // :OLD_NOMBRE".
  for (const QString& columna : Columnas)
    if (!Claves.contains(columna)) asignaciones << columna + " = :" + columna;
  DataSet->SetModifySQL(
      {"update " + Tabla + " set " + asignaciones.join(QStringLiteral(", ")) + " where " + PorClave(Claves)});
  DataSet->SetDeleteSQL({"delete from " + Tabla + " where " + PorClave(Claves)});
  // The keys name the database's own tables and columns: nothing types over them.
  DataSet->AfterOpen = [Claves](TDataSet* Abierto) {
    // Claves is captured by value, so the list outlives the Configurar call that set the handler.
    for (const QString& clave : Claves) Abierto->FieldByName(clave)->SetReadOnly(true);
  };
}

// Reads a column's value as text; used both for names and for script values.
QString Texto(TDataSet* DataSet, const char* Columna) {
  return DataSet->FieldByName(QLatin1String(Columna))->AsString();
}

}  // namespace

TFormDicInterno::TFormDicInterno(ComponentCore* owner) : TFormCabLinDet(owner) {}

void TFormDicInterno::CreateComponents() {
  TFormCabLinDet::CreateComponents();
  Nombrar(QStringLiteral("FormDicInterno"));
  SetCaption(QStringLiteral("Diccionario interno"));
  Configurar(Cab, QStringLiteral("Z_DIC_TABLAS"), kColumnasTablas, {QStringLiteral("NOMBRE")}, QString(),
             QStringLiteral("NOMBRE"));
  // A column is its table's: editing or deleting it never touches a column of that name elsewhere.
  Configurar(Lin, QStringLiteral("Z_DIC_CAMPOS"), kColumnasCampos,
             {QStringLiteral("NOMBRE_TABLA"), QStringLiteral("NOMBRE_CAMPO")},
             QStringLiteral(" where NOMBRE_TABLA = :NOMBRE"), QStringLiteral("FIELD_POSITION, NOMBRE_CAMPO"));
  // The columns follow the table the user moves to.
  Cab->AfterScroll = [this](TDataSet* dataSet) { DataSetScrolled(dataSet); };
  // The forms opened after a change read the dictionary anew.
  for (TDataSet* dataSet : {static_cast<TDataSet*>(Cab), static_cast<TDataSet*>(Lin)}) {
    // Both events of both datasets share one cache-emptying handler, because AfterDelete copies
    // the callable set on AfterPost.
    dataSet->AfterPost = [this](TDataSet*) { Cab->Database()->Cache().Vaciar(); };
    dataSet->AfterDelete = dataSet->AfterPost;
  }
  // The header gets a grid that fills its first page. A splitter just below the header panel lets
  // its height be dragged, and the layout keeps that height.
  GridCab = Make<TKelDBGrid>(this, PCCab->Pages(0), QStringLiteral("GridCab"));
  GridCab->SetAlign(alClient);
  GridCab->SetDataSource(DSCab);
  SplitterCab = Make<TSplitter>(this, PanelCenter, QStringLiteral("SplitterCab"));
  SplitterCab->SetAlign(alTop);
  // Putting the splitter's top at the panel's bottom keeps it below the top-aligned header panel.
  SplitterCab->SetTop(PanelCab->Top() + PanelCab->Height());
  // The inherited Calcular and Confirmar menu items are relabelled and rewired to this form's
  // actions.
  Calcular1->SetCaption(QStringLiteral("Generar script"));
  Calcular1->OnClick = [this](QObject* sender) { Calcular1Click(sender); };
  Confirmar1->SetCaption(QStringLiteral("Abrir"));
  Confirmar1->OnClick = [this](QObject* sender) { Confirmar1Click(sender); };
}

void TFormDicInterno::XMLPropStorageRestoreProperties(QObject* Sender) {
  TFormCabLinDet::XMLPropStorageRestoreProperties(Sender);
  // -1 marks a missing stored height, in which case the panel keeps its current height. Any height
  // is raised to at least 10 so the header cannot vanish; a stored 4 gives 10.
  const int alto = LeerDisposicion(QStringLiteral("PanelCab.Height"), -1);
  PanelCab->SetHeight(std::max(10, alto == -1 ? PanelCab->Height() : alto));
}

void TFormDicInterno::XMLPropStorageSaveProperties(QObject* Sender) {
  TFormCabLinDet::XMLPropStorageSaveProperties(Sender);
  // Saved with the same minimum of 10, so a collapsed panel is stored as 10.
  GuardarDisposicion(QStringLiteral("PanelCab.Height"), std::max(10, PanelCab->Height()));
}

QString TFormDicInterno::ScriptDiccionario() {
  // Automatic detail refresh is off while the loop moves the header, and the lines are reopened by
  // hand for each table. The guard turns refresh back on if anything throws, and End does it on
  // the normal path.
  SetAutoRefreshDatasets(false);
  TEndGuard restablecer("refreshing the details", [this] { SetAutoRefreshDatasets(true); });
  QString script;
  const auto anadir = [&script](const QString& sentencia) { script += sentencia + QStringLiteral(";\r\n"); };
  const auto actualizar = [&anadir](const QString& columna, const QString& valor, const QString& tabla,
                                    const QString& campo) {
    // Writes one column of one table column, with the value and both names as SQL literals.
    anadir("UPDATE Z_DIC_CAMPOS SET " + columna + "=" + QuotedStr(valor) + " WHERE NOMBRE_TABLA=" + QuotedStr(tabla) +
           " AND NOMBRE_CAMPO=" + QuotedStr(campo));
  };
  for (Cab->First(); !Cab->Eof(); Cab->Next()) {
    const QString tabla = Texto(Cab, "NOMBRE");
    // A table's description goes through Z_ACTU_ETIQ_TABLA. An empty description writes nothing.
    if (!Texto(Cab, "DESCRIPCION").isEmpty())
      anadir("EXECUTE PROCEDURE Z_ACTU_ETIQ_TABLA " + QuotedStr(tabla) + ", " + QuotedStr(Texto(Cab, "DESCRIPCION")));
    // Only the non-empty ones of these three table settings are written, each as its own update.
    for (const char* columna : {"TREE_VIEW", "SEPARAR_PROC", "CAMPO_FILTRAR"})
      if (const QString valor = Texto(Cab, columna); !valor.isEmpty())
        anadir("UPDATE Z_DIC_TABLAS set " + QLatin1String(columna) + " = " + QuotedStr(valor) +
               " where NOMBRE = " + QuotedStr(tabla));
    // Close, assign parameters, Open: with automatic refresh off, this is what brings in the lines
    // of the table just reached.
    Lin->Close();
    AsignarParametros(Lin);
    Lin->Open();
    for (Lin->First(); !Lin->Eof(); Lin->Next()) {
      const QString nombreTabla = Texto(Lin, "NOMBRE_TABLA");
      const QString campo = Texto(Lin, "NOMBRE_CAMPO");
      // The label is written whenever it is not null, even when empty. The text columns below need
      // a non-empty value.
      if (!Lin->FieldByName(QStringLiteral("ETIQUETA"))->IsNull())
        anadir("EXECUTE PROCEDURE Z_ACTU_ETIQ_CAMPO " + QuotedStr(nombreTabla) + ", " + QuotedStr(campo) + ", " +
               QuotedStr(Texto(Lin, "ETIQUETA")));
      for (const char* columna : {"OJEAR_TABLA", "OJEAR_SQL_SELECT", "AYUDA", "OJEAR_DESC"})
        if (const QString valor = Texto(Lin, columna); !valor.isEmpty())
          actualizar(QLatin1String(columna), valor, nombreTabla, campo);
      const QString visible = Texto(Lin, "VISIBLE");
      const QString soloLectura = Texto(Lin, "SOLO_LECTURA");
      // VISIBLE and SOLO_LECTURA are written together whenever either is "S". A column with
      // VISIBLE "S" and SOLO_LECTURA "N" therefore also gets its "N".
      if (visible == QLatin1String("S") || soloLectura == QLatin1String("S"))
        anadir("UPDATE Z_DIC_CAMPOS SET VISIBLE=" + QuotedStr(visible) + ", SOLO_LECTURA=" + QuotedStr(soloLectura) +
               " WHERE NOMBRE_TABLA=" + QuotedStr(nombreTabla) + " AND NOMBRE_CAMPO=" + QuotedStr(campo));
    }
  }
  // The script ends with its own COMMIT.
  anadir(QStringLiteral("COMMIT"));
  restablecer.End();
  return script;
}

void TFormDicInterno::Calcular1Click(QObject*) {
  const QString script = ScriptDiccionario();
  Clipboard().Clear();
  Clipboard().SetAsText(script);
}

void TFormDicInterno::Confirmar1Click(QObject*) {
  // Nothing is opened without a current row.
  if (!Cab->Active() || Cab->IsEmpty()) return;
  const QString nombre = Texto(Cab, "NOMBRE");
  // The current name is looked up in the default database's metadata.
  const TIBFBTable meta(IBT()->DefaultDatabase(), nombre);
  TKelComando comando;
  comando.SetNombreTabla(nombre);
  // Kind 1 opens a read-only grid child form through the command's TIPO_FORM=REJILLA parameter.
  // Kind 2 opens the report form and requires the procedure to return fields. Any other kind is
  // refused with an error.
  if (meta.Kind() == 1) {
    comando.Parametros().Add(QStringLiteral("TIPO_FORM=REJILLA"));
    comando.SetSoloLectura(true);
    CrearFormHijo(this, &TFormCabLinDet::staticMetaObject, 0, comando.Texto());
  } else if (meta.Kind() == 2) {
    if (meta.FieldCount() == 0) throw Exception("El procedimiento " + nombre + " no devuelve campos");
    CrearFormHijo(this, &TFormConsulta::staticMetaObject, 0, comando.Texto());
  } else {
    throw Exception("No se reconoce el tipo (tabla o proc.) de " + nombre);
  }
}

}  // namespace ov
