#include "framework/errorbd.h"

#include "dbservices/keldb.h"
#include "dbservices/keldbmeta.h"
#include "dbservices/kelderechos.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "firebird/ibrowstatements.h"
#include "firebird/ibsql.h"
#include "foundation/trace.h"
#include "framework/descripcioncheck.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdm.h"
#include "framework/unitkelformbase.h"
#include "platform/dataset.h"
#include "platform/exceptions.h"
#include "platform/guards.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

namespace ov {

namespace {

TIBErrorCategory CategoriaDe(const std::exception_ptr& error) {
  const auto* e = ExceptionAs<EIBError>(error);
  return e ? e->Category() : TIBErrorCategory::Other;
}

QString TextoConexionPerdida() { return QStringLiteral("Se ha perdido la conexión con la base de datos."); }

QString TextoResultadoDesconocido() {
  return QStringLiteral("No se sabe si se guardaron los últimos cambios: compruébelo al volver a conectar.");
}

// The sentence for a record another user holds or changed; empty for any other category.
QString MensajeConcurrencia(TIBErrorCategory categoria) {
  switch (categoria) {
    case TIBErrorCategory::LockConflict:
      return QStringLiteral("Otro usuario está guardando este registro. Inténtelo de nuevo en unos segundos.");
    case TIBErrorCategory::RecordChanged:
      return QStringLiteral("Otro usuario ha modificado este registro después de que usted lo leyera.");
    default: return {};
  }
}

// The sentence of a category that has its own; empty for the others.
QString TextoDeCategoria(TIBErrorCategory categoria) {
  switch (categoria) {
    case TIBErrorCategory::ConnectionLost: return TextoConexionPerdida();
    case TIBErrorCategory::OutcomeUnknown: return TextoResultadoDesconocido();
    case TIBErrorCategory::DiskFull:
      return QStringLiteral("El servidor no tiene espacio en disco para guardar los cambios; no se ha guardado nada.");
    default: return MensajeConcurrencia(categoria);
  }
}

bool Tiene(const EIBError& e, ISC_STATUS codigo) { return e.ErrorCodes().contains(int(codigo)); }

// The engine's text and codes, as details of the sentence.
QString DetallesMotor(const EIBError& e) {
  return QStringLiteral("%1\nSQLCODE %2, código GDS %3").arg(e.Message()).arg(e.SQLCode()).arg(e.IBErrorCode());
}

// Labels of the dictionary, the names when it cannot be read.
class TEtiquetas {
 public:
  explicit TEtiquetas(TDM* dm) : keldb_(dm ? dm->KelDB() : nullptr) {}
  QString Tabla(const QString& tabla) const { return Leer(tabla, QString()); }
  QString Campo(const QString& tabla, const QString& campo) const { return Leer(tabla, campo); }
  // The text of a table's CHECK constraint as it was written ("check (TIPO in ('CLI', 'PRO'))");
  // empty when it cannot be read.
  QString Condicion(const QString& restriccion) const {
    return Primero(QStringLiteral("select t.RDB$TRIGGER_SOURCE from RDB$CHECK_CONSTRAINTS c "
                                  "join RDB$TRIGGERS t on t.RDB$TRIGGER_NAME = c.RDB$TRIGGER_NAME "
                                  "where c.RDB$CONSTRAINT_NAME = :TABLA"),
                   restriccion, QString());
  }
  // The columns of a table, in their order.
  QStringList Columnas(const QString& tabla) const {
    return Todas(QStringLiteral("select RDB$FIELD_NAME from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :TABLA "
                                "order by RDB$FIELD_POSITION"),
                 tabla, QString());
  }

 private:
  QString Leer(const QString& tabla, const QString& campo) const {
    const QString etiqueta =
        Primero(campo.isEmpty() ? QStringLiteral("select DESCRIPCION from Z_DIC_TABLAS where NOMBRE = :TABLA")
                                : QStringLiteral("select ETIQUETA from Z_DIC_CAMPOS where NOMBRE_TABLA = :TABLA "
                                                 "and NOMBRE_CAMPO = :CAMPO"),
                tabla, campo);
    return !etiqueta.isEmpty() ? etiqueta : campo.isEmpty() ? tabla : campo;
  }
  // The first column of the first row Sql reads for the name (and the column), trimmed; empty
  // when nothing or an error answers.
  QString Primero(const QString& sql, const QString& tabla, const QString& campo) const {
    return Todas(sql, tabla, campo).value(0);
  }
  // The first column of every row, trimmed; none when an error answers.
  QStringList Todas(const QString& sql, const QString& tabla, const QString& campo) const {
    if (!keldb_) return {};
    try {
      return Consultar(sql, tabla, campo);
    } catch (...) {
      Log(tlError, "No se puede leer el diccionario: " + ExceptionMessage(std::current_exception()));
    }
    return {};
  }
  // Read on a query of the read-only transaction; the transaction is committed again when the
  // read started it.
  QStringList Consultar(const QString& sql, const QString& tabla, const QString& campo) const {
    TIBTransaction* transaccion = keldb_->ROTransaction();
    const bool activa = transaccion && transaccion->Active();
    TIBQuery* query = keldb_->GetFreeROQuery();
    const auto liberar = qScopeGuard([&] {
      try {
        if (query->Active()) query->Close();
        if (!activa && transaccion && transaccion->Active()) transaccion->Commit();
      } catch (...) {
        Log(tlError, "No se puede cerrar la lectura del diccionario: " + ExceptionMessage(std::current_exception()));
      }
      keldb_->FreeROQuery(query);
    });
    query->SetSQL(QStringList{sql});
    query->Prepare();
    query->ParamByName(QStringLiteral("TABLA"))->SetAsString(tabla);
    if (!campo.isEmpty()) query->ParamByName(QStringLiteral("CAMPO"))->SetAsString(campo);
    query->Open();
    QStringList filas;
    for (; !query->Eof(); query->Next()) filas << query->Fields()[0]->AsString().trimmed();
    return filas;
  }
  TKelDB* keldb_;
};

// A value as the message shows it.
QString Entrecomillado(const QString& texto, bool nulo) {
  return nulo ? QStringLiteral("(vacío)") : u'\'' + texto + u'\'';
}

// The name without the quotes of a quoted identifier.
QString SinComillas(const QString& nombre) { return QString(nombre).remove(u'"'); }

// The field of DataSet a parameter of its statements names: without "OLD_" or "NEW_".
TField* CampoDeParametro(TDataSet* dataSet, const QString& param) {
  const bool prefijo = param.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive) ||
                       param.startsWith(QLatin1String("NEW_"), Qt::CaseInsensitive);
  return dataSet->FindField(prefijo ? param.mid(4) : param);
}

// The values the modify statement of DataSet writes, read from the row the edit was read from as
// the database holds it now, in the dataset's transaction; the query is at Eof when the row is
// gone.
std::unique_ptr<TIBQuery> FilaActual(TIBCustomDataSet* dataSet, const TUpdateStatement& update) {
  QStringList columnas;
  for (const TSetColumn& columna : update.Columns)
    if (!columna.Param.isEmpty()) columnas << columna.Column;
  auto query = std::make_unique<TIBQuery>();
  query->SetDatabase(dataSet->Database());
  query->SetTransaction(dataSet->Transaction());
  query->SQL()->SetText(QStringLiteral("select ") + columnas.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                        update.Table + QStringLiteral(" where ") + update.Condition);
  for (int i = 0; i < query->Params().Count(); ++i) {
    TParam* param = query->Params()[i];
    TField* campo = CampoDeParametro(dataSet, param->Name());
    if (!campo) throw Exception(QStringLiteral("Sin campo para el parámetro ") + param->Name());
    const bool viejo = param->Name().startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
    param->SetValue(viejo ? campo->OldValue() : campo->AsVariant());
  }
  query->Open();
  return query;
}

// The labels of the fields of a dataset: the dictionary's for the column its modify statement
// writes a field to, else the field's own.
class TEtiquetasCampos {
 public:
  TEtiquetasCampos(TIBCustomDataSet* dataSet, const TEtiquetas& etiquetas)
      : update_(SplitUpdate(dataSet->ModifySQL().join(u'\n'))), etiquetas_(etiquetas) {
    for (const TSetColumn& columna : update_ ? update_->Columns : std::vector<TSetColumn>{})
      if (TField* campo = columna.Param.isEmpty() ? nullptr : CampoDeParametro(dataSet, columna.Param))
        columnas_.insert(campo, SinComillas(columna.Column));
  }
  const std::optional<TUpdateStatement>& Update() const { return update_; }
  // The column each field is written to.
  const QHash<TField*, QString>& Columnas() const { return columnas_; }
  QString Etiqueta(TField* campo) const {
    const QString columna = columnas_.value(campo);
    QString etiqueta = columna.isEmpty() ? columna : etiquetas_.Campo(SinComillas(update_->Table), columna);
    return etiqueta.isEmpty() || etiqueta == columna ? campo->DisplayLabel() : etiqueta;
  }

 private:
  std::optional<TUpdateStatement> update_;
  const TEtiquetas& etiquetas_;
  QHash<TField*, QString> columnas_;
};

// What the row holds now, as Campo shows its own value: with its display picture and text handler.
QString TextoComoCampo(TField* campo, TField* ahora) {
  if (ahora->IsNull()) return Entrecomillado({}, true);
  if (auto* numero = qobject_cast<TNumericField*>(campo))
    if (auto* otro = qobject_cast<TNumericField*>(ahora)) otro->SetDisplayFormat(numero->DisplayFormat());
  if (auto* fecha = qobject_cast<TDateTimeField*>(campo))
    if (auto* otra = qobject_cast<TDateTimeField*>(ahora)) otra->SetDisplayFormat(fecha->DisplayFormat());
  QString texto = ahora->DisplayText();
  if (campo->OnGetText) campo->OnGetText(ahora, texto, true);
  return Entrecomillado(texto, false);
}

// For each value typed in the edit of DataSet that differs from the one read: its label (the
// dictionary's, where it has one), what was typed and what the row holds now; one a line.
QString Comparacion(TIBCustomDataSet* dataSet, const TEtiquetas& etiquetas) {
  if (!dataSet || (dataSet->State() != dsEdit && dataSet->State() != dsInsert)) return {};
  const TEtiquetasCampos campos(dataSet, etiquetas);
  const std::optional<TUpdateStatement>& update = campos.Update();
  const QHash<TField*, QString>& columnas = campos.Columnas();
  std::unique_ptr<TIBQuery> actual;
  if (!columnas.isEmpty() && dataSet->State() == dsEdit) {
    try {
      actual = FilaActual(dataSet, *update);
    } catch (...) {
      Log(tlError, "No se puede leer el registro actual: " + ExceptionMessage(std::current_exception()));
    }
  }
  const bool borrado = actual && actual->Eof();
  QStringList lineas;
  for (TField* campo : dataSet->Fields().List()) {
    // A view's column the server computes (a document's item) is read from the row as a data one.
    const bool leido = campo->FieldKind() == fkData || campo->FieldKind() == fkInternalCalc;
    if (!leido || campo->IsBlob() || campo->AsVariant() == campo->OldValue()) continue;
    const QString columna = columnas.value(campo);
    QString linea = campos.Etiqueta(campo) + QStringLiteral(": usted escribió ") +
                    Entrecomillado(campo->DisplayText(), campo->IsNull());
    if (TField* ahora = actual && !borrado && !columna.isEmpty() ? actual->FindField(columna) : nullptr)
      linea += QStringLiteral("; ahora es ") + TextoComoCampo(campo, ahora);
    lineas << linea;
  }
  if (borrado) lineas << QStringLiteral("El registro ya no existe: otro usuario lo ha eliminado.");
  return lineas.join(u'\n');
}

// "Campo 'valor'" for each column of the key value the engine gives as ("A" = 'x', "B" = 2).
QString ValoresClave(const QString& valor, const QString& tabla, const TEtiquetas& etiquetas) {
  static const QRegularExpression par(QStringLiteral("\"((?:[^\"]|\"\")+)\" = ('(?:[^']|'')*'|[^,)]+)"));
  QStringList partes;
  for (auto it = par.globalMatch(valor); it.hasNext();) {
    const auto m = it.next();
    QString texto = m.captured(2).trimmed();
    if (!texto.startsWith(u'\'')) texto = u'\'' + texto + u'\'';
    partes << etiquetas.Campo(tabla, m.captured(1).replace(QLatin1String("\"\""), QLatin1String("\""))) + u' ' + texto;
  }
  if (partes.size() < 2) return partes.value(0);
  const QString ultima = partes.takeLast();
  return partes.join(QStringLiteral(", ")) + QStringLiteral(" y ") + ultima;
}

// Primary or unique key: "Ya existe un registro de Productos con Código 'DESPL'."
std::optional<QString> FraseClaveRepetida(const EIBError& e, const TEtiquetas& etiquetas) {
  if (!Tiene(e, isc_unique_key_violation) && !Tiene(e, isc_no_dup)) return std::nullopt;
  const QString tabla = e.Arguments(isc_unique_key_violation).value(1);
  if (tabla.isEmpty()) return QStringLiteral("Ya existe un registro con esa clave.");
  const QString valores = ValoresClave(e.Arguments(isc_idx_key_value).value(0), tabla, etiquetas);
  if (valores.isEmpty())
    return QStringLiteral("Ya existe un registro de %1 con esa clave.").arg(etiquetas.Tabla(tabla));
  return QStringLiteral("Ya existe un registro de %1 con %2.").arg(etiquetas.Tabla(tabla), valores);
}

// A column's validation: NOT NULL, or its domain's CHECK. The engine names the column as
// "TABLA"."CAMPO" and gives its value, or *** null *** for none.
std::optional<QString> FraseValidacion(const EIBError& e, const TEtiquetas& etiquetas) {
  if (!Tiene(e, isc_not_valid)) return std::nullopt;
  static const QRegularExpression re(QStringLiteral("^\"((?:[^\"]|\"\")+)\"\\.\"((?:[^\"]|\"\")+)\"$"));
  const QStringList argumentos = e.Arguments(isc_not_valid);
  const auto m = re.match(argumentos.value(0));
  if (!m.hasMatch() || argumentos.size() < 2) return QStringLiteral("Un campo tiene un valor no válido.");
  const auto nombre = [&m](int n) { return m.captured(n).replace(QLatin1String("\"\""), QLatin1String("\"")); };
  const QString campo = etiquetas.Campo(nombre(1), nombre(2));
  const QString tabla = etiquetas.Tabla(nombre(1));
  if (argumentos[1] == QLatin1String("*** null ***"))
    return QStringLiteral("El campo '%1' de %2 debe tener un valor.").arg(campo, tabla);
  return QStringLiteral("El valor '%1' no es válido para el campo '%2' de %3.").arg(argumentos[1], campo, tabla);
}

// A table's CHECK constraint: what the field may hold, as the check says it ("El campo 'Tipo'
// de Terceros solo admite 'CLI', 'PRO' o 'EMP'."); when it cannot be told, the fields it reads.
// The constraint's name stays in the details.
std::optional<QString> FraseCondicion(const EIBError& e, const TEtiquetas& etiquetas) {
  if (!Tiene(e, isc_check_constraint)) return std::nullopt;
  const QStringList argumentos = e.Arguments(isc_check_constraint);
  if (argumentos.size() < 2) return QStringLiteral("Los datos no cumplen una condición de la tabla: corríjalos.");
  const QString& tabla = argumentos[1];
  const QString fuente = etiquetas.Condicion(argumentos[0]);
  if (const auto regla = DescribirCheck(fuente))
    return QStringLiteral("El campo '%1' de %2 %3.")
        .arg(etiquetas.Campo(tabla, regla->Columna), etiquetas.Tabla(tabla), regla->Frase);
  const QStringList nombrados = NombresDeCheck(fuente);
  QStringList campos;
  for (const QString& columna : etiquetas.Columnas(tabla))
    if (nombrados.contains(columna)) campos << u'\'' + etiquetas.Campo(tabla, columna) + u'\'';
  if (campos.isEmpty())
    return QStringLiteral("Los datos de %1 no cumplen una condición de la tabla: corríjalos.")
        .arg(etiquetas.Tabla(tabla));
  if (campos.size() == 1)
    return QStringLiteral("El campo %1 de %2 no admite ese valor: corríjalo.").arg(campos[0], etiquetas.Tabla(tabla));
  const QString ultimo = campos.takeLast();
  return QStringLiteral("Los campos %1 y %2 de %3 no admiten esos valores juntos: corríjalos.")
      .arg(campos.join(QStringLiteral(", ")), ultimo, etiquetas.Tabla(tabla));
}

// A text longer than its column or a number beyond its type.
std::optional<QString> FraseDesbordamiento(const EIBError& e) {
  if (Tiene(e, isc_string_truncation)) {
    const QStringList limites = e.Arguments(isc_trunc_limits);
    if (limites.size() == 2)
      return QStringLiteral("Un texto es demasiado largo: el campo admite %1 caracteres y tiene %2.")
          .arg(limites[0], limites[1]);
    return QStringLiteral("Un texto es más largo de lo que admite su campo.");
  }
  if (Tiene(e, isc_numeric_out_of_range)) return QStringLiteral("Un número es demasiado grande para su campo.");
  return std::nullopt;
}

// What a privilege of the engine lets the user do, as the messages say it.
QString Accion(const QString& privilegio) {
  static const std::pair<const char*, const char*> acciones[] = {
      {"SELECT", "consultar"}, {"INSERT", "añadir registros en"}, {"UPDATE", "modificar registros de"},
      {"DELETE", "borrar en"}, {"EXECUTE", "ejecutar"},           {"USAGE", "usar"}};
  for (const auto& [nombre, verbo] : acciones)
    if (privilegio == QLatin1String(nombre)) return QString::fromUtf8(verbo);
  return QStringLiteral("usar");
}

// No right to read or change an object: "No tiene permiso para añadir registros en Productos."
std::optional<QString> FraseSinPermiso(const EIBError& e, const TEtiquetas& etiquetas) {
  if (!Tiene(e, isc_no_priv)) return std::nullopt;
  // The privilege, the kind of object and its name.
  const QStringList argumentos = e.Arguments(isc_no_priv);
  if (argumentos.size() < 3) return QStringLiteral("No tiene permiso para esta operación.");
  return QStringLiteral("No tiene permiso para %1 %2.").arg(Accion(argumentos[0]), etiquetas.Tabla(argumentos[2]));
}

// The words of a refused change: the engine's privilege and what the user wanted to do.
QString PrivilegioDe(TRefusedChange cambio) {
  switch (cambio) {
    case TRefusedChange::Insert: return QStringLiteral("INSERT");
    case TRefusedChange::Edit: return QStringLiteral("UPDATE");
    default: return QStringLiteral("DELETE");
  }
}

// The title of the table a dataset reads; empty when it is gone or reads none.
QString TablaDe(const QObject* origen, const TEtiquetas& etiquetas) {
  const auto* dataSet = qobject_cast<const TDataSet*>(origen);
  const QString tabla = dataSet ? GetTableName(dataSet) : QString();
  return tabla.isEmpty() ? tabla : etiquetas.Tabla(tabla);
}

// A change the dataset has no statement for: "No tiene permiso para borrar en Usuarios." when
// the user's rights took the statement away, otherwise that this window does not make it.
std::optional<QString> FraseCambioRechazado(const std::exception_ptr& error, const TEtiquetas& etiquetas) {
  const auto* rechazo = ExceptionAs<EDatabaseError>(error);
  const TRefusedChange cambio = rechazo ? rechazo->Refused() : TRefusedChange::None;
  if (cambio == TRefusedChange::None) return std::nullopt;
  const QPointer<QObject> origen = rechazo->DataSet();
  const QString privilegio = PrivilegioDe(cambio);
  const QString tabla = TablaDe(origen, etiquetas);
  const QString donde = tabla.isEmpty() ? QStringLiteral("estos datos") : tabla;
  if (origen && origen->property(kSentenciasSinPermiso).toString().contains(privilegio.at(0)))
    return QStringLiteral("No tiene permiso para %1 %2.").arg(Accion(privilegio), donde);
  // "registros" is plural: "no se pueden modificar registros de …", "no se puede borrar en …".
  const QString puede = cambio == TRefusedChange::Delete ? QStringLiteral("puede") : QStringLiteral("pueden");
  return QStringLiteral("En esta ventana no se %1 %2 %3.").arg(puede, Accion(privilegio), donde);
}

// Failures both layers have.
constexpr const char* kCerrados = "No se puede hacer esta operación: %1 están cerrados.";
constexpr const char* kAbiertos = "No se puede hacer esta operación mientras %1 están abiertos.";
constexpr const char* kSinEditar = "No se puede cambiar ni guardar el registro: %1 no se están editando.";

// The sentences of the dataset layer's own failures: %1 the data they are about, %2 the name
// the failure's text quotes.
constexpr std::pair<TDataError, const char*> kFrasesDatos[] = {
    {TDataError::DataSetClosed, kCerrados},
    {TDataError::DataSetOpen, kAbiertos},
    {TDataError::DataSetEmpty, "No se puede hacer esta operación: %1 no tienen ningún registro."},
    {TDataError::NotEditing, kSinEditar},
    {TDataError::ReadOnly, "No se pueden cambiar %1: son de solo lectura."},
    {TDataError::NotBlobField, "El campo '%2' de %1 no guarda textos largos ni archivos."},
    {TDataError::FieldNotFound, "No se encuentra el campo '%2' en %1."},
    {TDataError::FieldAccess, "El campo '%2' no admite ese tipo de valor."},
    {TDataError::ParamNotFound, "La instrucción no tiene el parámetro '%2'."},
};

// The sentences of the data access layer's own failures, by code: %1 the data they are about.
constexpr std::pair<TIBClientError, const char*> kFrasesCliente[] = {
    {ibceLibraryNotFound, "No se encuentra la biblioteca cliente de Firebird: instálela para usar el programa."},
    {ibceNotSupported, "Esta operación no está disponible."},
    {ibceNotPermitted, "Esta operación no está permitida."},
    {ibceConnectionTimeout, "Se ha agotado el tiempo de espera de la conexión con la base de datos."},
    {ibceOperationCancelled, "La operación se ha cancelado a petición del usuario."},
    {ibceDatabaseOpen, "La base de datos ya está conectada: desconéctela antes de esta operación."},
    {ibceDatabaseNameMissing, "Falta el nombre de la base de datos."},
    {ibceNotInTransaction, "No hay ninguna transacción activa para esta operación."},
    {ibceInTransaction, "Hay una transacción activa: confírmela o anúlela antes de esta operación."},
    {ibceDatasetOpen, kAbiertos},
    {ibceDatasetClosed, kCerrados},
    {ibceInvalidDataConversion, "Un valor no se puede convertir al tipo de su campo."},
    {ibceBlobCannotBeRead, "No se puede leer el contenido de un texto largo o de un archivo."},
    {ibceBlobCannotBeWritten, "No se puede escribir el contenido de un texto largo o de un archivo."},
    {ibceEmptyQuery, "La consulta de %1 no tiene instrucción."},
    {ibceNotEditing, kSinEditar},
    {ibceCannotRefresh, "No se puede volver a leer el registro actual de %1."},
    {ibceSQLParseError, "La instrucción no está bien escrita."},
    {ibceEmptySQLStatement, "La instrucción está vacía."},
    {ibceIsASelectStatement, "La instrucción es una consulta: se abre, no se ejecuta."},
    {ibceRequiredParamNotSet, "Falta el valor de un parámetro de la instrucción."},
    {ibceNoTableName, "No se ha indicado la tabla de %1."},
    {ibceSQLDialectInvalid, "El dialecto SQL indicado no es válido."},
    {ibceServiceNotAttached, "No hay conexión con el servicio de administración del servidor."},
    {ibceServerNameMissing, "Falta el nombre del servidor."},
    {ibceOutputParsingError, "No se ha podido leer la respuesta del servidor."},
    {ibceFieldSizeError, "Un valor leído es más largo de lo que admite su campo en %1."},
    {ibceParamValueTooLong, "Un parámetro de conexión es demasiado largo: admite 255 bytes como máximo."},
    {ibceCannotTransliterate,
     "Un texto tiene un carácter que la base de datos no puede guardar en su juego de caracteres."},
};

// The sentence of Codigo in Frases with its markers filled: %1 the data Origen reads (the
// table's title, "estos datos" when not known), %2 Nombre. A code without a sentence is a
// program error: it reads as one, naming the table where known.
template <typename Codigo, std::size_t N>
QString FraseDe(const std::pair<Codigo, const char*> (&frases)[N], Codigo codigo, const QObject* origen,
                const QString& nombre, const TEtiquetas& etiquetas) {
  const QString tabla = TablaDe(origen, etiquetas);
  const auto it = std::find_if(std::begin(frases), std::end(frases), [&](const auto& f) { return f.first == codigo; });
  if (it == std::end(frases))
    return QStringLiteral("Error interno del programa: no se ha podido completar la operación") +
           (tabla.isEmpty() ? QString() : QStringLiteral(" con los datos de ") + tabla) + u'.';
  const QString frase = QString::fromUtf8(it->second);
  const QString datos = tabla.isEmpty() ? QStringLiteral("estos datos") : QStringLiteral("los datos de ") + tabla;
  const bool conDatos = frase.contains(QLatin1String("%1")), conNombre = frase.contains(QLatin1String("%2"));
  if (conDatos && conNombre) return frase.arg(datos, nombre);
  return conNombre ? frase.arg(nombre) : conDatos ? frase.arg(datos) : frase;
}

// The platform's own failures, whose texts are English and for the program's developer: the
// layer's codes have their sentences, any other code of theirs and the failures of the
// platform's program-error classes read as an internal error. None for every other exception.
std::optional<QString> FrasePlataforma(const std::exception_ptr& error, const TEtiquetas& etiquetas) {
  if (const auto* cliente = ExceptionAs<EIBClientError>(error)) {
    const auto codigo = TIBClientError(cliente->SQLCode());
    if (codigo == ibceException) return std::nullopt;  // another failure's text as it stands
    return FraseDe(kFrasesCliente, codigo, cliente->DataSet(), QString(), etiquetas);
  }
  if (const auto* datos = ExceptionAs<EDatabaseError>(error); datos && datos->Code() != TDataError::None)
    return FraseDe(kFrasesDatos, datos->Code(), datos->DataSet(), datos->Args().value(0), etiquetas);
  if (ExceptionAs<EListError>(error) || ExceptionAs<EComponentError>(error) || ExceptionAs<EClassNotFound>(error) ||
      ExceptionAs<EPropertyError>(error) || ExceptionAs<EThread>(error) || ExceptionAs<EInvalidOperation>(error) ||
      ExceptionAs<EVariantError>(error))
    return FraseDe(kFrasesDatos, TDataError::None, nullptr, QString(), etiquetas);
  return std::nullopt;
}

// The text the engine gave right after the first error of a code (the name it could not find).
QString TextoTras(const EIBError& e, ISC_STATUS codigo) {
  const qsizetype i = e.ErrorCodes().indexOf(int(codigo));
  if (i < 0 || i + 1 >= e.ErrorCodes().size() || e.ErrorCodes()[i + 1] != isc_random) return QString();
  return e.AllArguments().value(i + 1).value(0).trimmed();
}

// A sentence, with the name it is about when the engine gave it.
QString ConNombre(const QString& frase, const QString& nombre) {
  return nombre.isEmpty() ? frase + u'.' : frase + QStringLiteral(": ") + nombre + u'.';
}

// A statement the engine could not run as written (the SQL console, a dictionary's statement).
std::optional<QString> FraseInstruccion(const EIBError& e) {
  if (Tiene(e, isc_exception_integer_divide_by_zero) || Tiene(e, isc_exception_float_divide_by_zero))
    return QStringLiteral("La instrucción divide por cero.");
  switch (e.SQLCode()) {
    case -104: return QStringLiteral("La instrucción no está bien escrita.");
    case -204:
      return ConNombre(QStringLiteral("La instrucción nombra una tabla, vista o procedimiento que no existe"),
                       TextoTras(e, isc_dsql_relation_err));
    case -206:
      return ConNombre(QStringLiteral("La instrucción nombra una columna que no existe"),
                       TextoTras(e, isc_dsql_field_err));
    case -817: return QStringLiteral("Esta consulta solo puede leer datos, no cambiarlos.");
    default: return std::nullopt;
  }
}

// An exception a trigger or procedure raised: the text it was raised with, written for the user
// ("exception 1", the exception's name, the text, then where it was raised).
std::optional<QString> FraseExcepcion(const EIBError& e) {
  // After the exception's number come its name and then the text it was raised with, each as a
  // string argument of its own.
  const QList<int>& codigos = e.ErrorCodes();
  const qsizetype excepcion = codigos.indexOf(isc_except);
  if (excepcion < 0) return std::nullopt;
  QStringList textos;
  for (qsizetype i = excepcion + 1; i < codigos.size() && codigos[i] == isc_random; ++i)
    textos << e.AllArguments().value(i).value(0).trimmed();
  if (textos.size() >= 2 && !textos[1].isEmpty()) return textos[1];
  if (!e.AllArguments().isEmpty()) return std::nullopt;
  // An error made without the engine's arguments: the text is its message's third line.
  static const QRegularExpression saltos(QStringLiteral("\\r?\\n"));
  const QStringList lineas = e.Message().split(saltos);
  if (lineas.size() < 3) return std::nullopt;
  QString texto = lineas[2].trimmed();
  if (texto.startsWith(u'-')) texto = texto.mid(1).trimmed();
  if (texto.isEmpty() || texto.startsWith(QLatin1String("At "))) return std::nullopt;
  return texto;
}

// An attachment the server refused: the user, the password, the database or the server.
std::optional<QString> FraseConexion(const EIBError& e) {
  if (Tiene(e, isc_login))
    return QStringLiteral(
        "El usuario o la contraseña no son correctos: escríbalos de nuevo (la contraseña distingue "
        "mayúsculas de minúsculas).");
  if (Tiene(e, isc_network_error))
    return QStringLiteral(
        "No se puede conectar con el servidor de la base de datos: compruebe el nombre del servidor "
        "en la conexión y que el servidor esté en marcha.");
  if (Tiene(e, isc_bad_db_format))
    return QStringLiteral("El fichero de la conexión no es una base de datos: compruebe la ruta de la conexión.");
  if (Tiene(e, isc_io_error))
    return QStringLiteral(
        "No se puede abrir el fichero de la base de datos: compruebe la ruta de la conexión y que "
        "el servidor pueda leer el fichero.");
  return std::nullopt;
}

// A role or privilege the user may not give or take.
std::optional<QString> FraseConcesion(const EIBError& e) {
  if (!Tiene(e, isc_dsql_grant_failed) && !Tiene(e, isc_dsql_revoke_failed)) return std::nullopt;
  return QStringLiteral(
      "No puede conceder ni retirar ese rol o permiso. Lo hace el propietario de la base de datos "
      "(SYSDBA) o quien lo tenga con opción de concederlo.");
}

// A text with characters that cannot pass between the program's character set and a column's.
std::optional<QString> FraseCaracteres(const EIBError& e) {
  if (!Tiene(e, isc_transliteration_failed)) return std::nullopt;
  return QStringLiteral(
      "Un texto tiene caracteres que no pasan entre el juego de caracteres del programa y el de la "
      "base de datos: escríbalo sin ellos o pida al administrador que corrija el texto guardado.");
}

// The sentence of an error of everyday entry; none for every other error.
std::optional<QString> FraseEntrada(const EIBError& e, TDM* dm) {
  if (auto frase = FraseExcepcion(e)) return frase;
  if (auto frase = FraseConexion(e)) return frase;
  if (auto frase = FraseConcesion(e)) return frase;
  if (auto frase = FraseCaracteres(e)) return frase;
  const TEtiquetas etiquetas(dm);
  if (auto frase = FraseClaveRepetida(e, etiquetas)) return frase;
  if (auto frase = FraseValidacion(e, etiquetas)) return frase;
  if (auto frase = FraseCondicion(e, etiquetas)) return frase;
  if (auto frase = FraseDesbordamiento(e)) return frase;
  if (auto frase = FraseSinPermiso(e, etiquetas)) return frase;
  return FraseInstruccion(e);
}

// The sentence's first letter in lower case, for a sentence that follows a colon.
QString EnMinuscula(QString frase) {
  if (!frase.isEmpty()) frase[0] = frase[0].toLower();
  return frase;
}

}  // namespace

bool ConexionPerdida(TIBErrorCategory Categoria) {
  return Categoria == TIBErrorCategory::ConnectionLost || Categoria == TIBErrorCategory::OutcomeUnknown;
}

void ResolverRegistroCambiado(const std::exception_ptr& Error, const QString& Texto, TDM* Dm) {
  const auto* cambio = ExceptionAs<EIBRecordChanged>(Error);
  TIBCustomDataSet* dataSet = cambio ? qobject_cast<TIBCustomDataSet*>(cambio->DataSet()) : nullptr;
  const QString valores = Comparacion(dataSet, TEtiquetas(Dm));
  const QString pregunta = Texto + (valores.isEmpty() ? QString() : QStringLiteral("\n\n") + valores) +
                           QStringLiteral("\n\n¿Recargar el registro como está ahora o cancelar sus cambios?");
  PreguntaOpciones(pregunta, QStringLiteral("&Recargar"), QStringLiteral("Cance&lar"));
  if (!dataSet) return;
  // Either answer drops the edit and shows the record as the server holds it now, so that the next
  // edit starts from there. Reading it may meet a lost connection: that error reaches the caller.
  dataSet->ReloadRecord();
  // The title and status bar show the record as it is now, whichever window is active.
  if (auto* form = qobject_cast<TKelFormBase*>(ObjectOf(dataSet->Owner()))) form->PonerTitulo();
}

QString TextoNoGuardado(const QString& Texto, TIBCustomDataSet* DataSet,
                        const QList<std::pair<QString, QVariant>>& Valores, TDM* Dm) {
  const TEtiquetas etiquetas(Dm);
  const TEtiquetasCampos campos(DataSet, etiquetas);
  QStringList lineas{Texto, QString()};
  for (const auto& [nombre, valor] : Valores) {
    TField* campo = DataSet->FindField(nombre);
    lineas << (campo ? campos.Etiqueta(campo) : nombre) + QStringLiteral(": usted escribió ") +
                  Entrecomillado(valor.toString(), valor.isNull());
  }
  return lineas.join(u'\n');
}

void MostrarErrorBD(const std::exception_ptr& Error, const TMensajeErrorBD& Mensaje, TDM* Dm) {
  if (Mensaje.Categoria == TIBErrorCategory::RecordChanged)
    ResolverRegistroCambiado(Error, Mensaje.Texto, Dm);
  else
    MostrarMensaje(Mensaje.Texto, Mensaje.Detalles);
}

EArranqueRechazado::EArranqueRechazado(const QString& Texto, QString Detalles)
    : Exception(Texto), detalles_(std::move(Detalles)) {}

namespace {

// Who Db's attachment is, as the server took it.
struct TConectado {
  QString usuario;
  QString rol;        // empty without one
  QString concedido;  // a role of the program the user was granted, whichever he connected with
};

// The user of Db's parameters when the server cannot say.
TConectado Conectado(TIBDatabase& Db) {
  try {
    const std::unique_ptr<TIBTransaction> lectura(CrearTransaccionLectura(nullptr, &Db));
    TTransactionGuard<TIBTransaction> guarda(lectura.get());
    TIBSQL consulta;
    consulta.SetDatabase(&Db);
    consulta.SetTransaction(lectura.get());
    consulta.SetSQL(
        QStringLiteral("select CURRENT_USER, CURRENT_ROLE, (select first 1 RDB$RELATION_NAME from "
                       "RDB$USER_PRIVILEGES where RDB$USER = CURRENT_USER and RDB$PRIVILEGE = 'M' and "
                       "RDB$RELATION_NAME in ('%1', '%2') order by RDB$RELATION_NAME desc) from RDB$DATABASE")
            .arg(QString::fromLatin1(kRolUsuario), QString::fromLatin1(kRolAdministrador)));
    consulta.ExecQuery();
    TConectado conectado{consulta.Fields(0)->AsString().trimmed(), consulta.Fields(1)->AsString().trimmed(),
                         consulta.Fields(2)->AsString().trimmed()};
    consulta.Close();
    guarda.Commit();
    if (conectado.rol == QLatin1String("NONE")) conectado.rol.clear();
    return conectado;
  } catch (...) {
    Log(tlError, "No se puede leer el usuario de la conexión: " + ExceptionMessage(std::current_exception()));
    return {Db.Params().Values(QStringLiteral("user_name")), QString(), QString()};
  }
}

// What to do so that the start is allowed: the role to grant, or the database to bring up to date
// when the user's role is the program's own.
QString QueHacer(const TConectado& conectado, const QString& grupo, const QString& configuracion) {
  const QString& usuario = conectado.usuario;
  const QString& rol = conectado.rol;
  if (rol.isEmpty() && grupo.isEmpty() && !conectado.concedido.isEmpty())
    return QStringLiteral(
               "El usuario tiene el rol %1, pero no lo ha pedido: se indica en el valor Grupo de la sección "
               "BASE_DE_DATOS del fichero de configuración %2, o en el diálogo de la base de datos, que aparece al "
               "arrancar el programa con la tecla Ctrl pulsada.")
        .arg(conectado.concedido, configuracion);
  // The role the file names may be a mistake: correcting it comes first, and no role is advised
  // because the file names it.
  if (rol.isEmpty() && !grupo.isEmpty() && !conectado.concedido.isEmpty())
    return QStringLiteral(
               "La configuración pide el rol %1, que el usuario no tiene; tiene el rol %2: corrija el valor Grupo de "
               "la sección BASE_DE_DATOS del fichero de configuración %3 para que diga %2, o en el diálogo de la base "
               "de datos, que aparece al arrancar el programa con la tecla Ctrl pulsada.")
        .arg(grupo, conectado.concedido, configuracion);
  if (rol.isEmpty() && !grupo.isEmpty())
    return QStringLiteral(
               "La configuración pide el rol %1, que el usuario no tiene: si el valor Grupo de la sección "
               "BASE_DE_DATOS del fichero de configuración %2 está mal, corríjalo; si no, un administrador de la base "
               "de datos debe concederle el rol que le corresponda: %3 (grant %3 to %4;), u %5 si ha de administrar "
               "el programa.")
        .arg(grupo, configuracion, QString::fromLatin1(kRolUsuario), usuario, QString::fromLatin1(kRolAdministrador));
  if (rol == QLatin1String(kRolUsuario) || rol == QLatin1String(kRolAdministrador))
    return QStringLiteral(
               "La base de datos no da ese permiso al rol %1: un administrador debe ponerla al día "
               "(ovanta-create-db BASE_DE_DATOS --upgrade).")
        .arg(rol);
  const QString conceder =
      QStringLiteral(
          "un administrador de la base de datos debe concederle el rol %1 (grant %1 to %2;), u %3 si ha de "
          "administrar el programa, y el rol se indica en el valor Grupo de la sección BASE_DE_DATOS del fichero de "
          "configuración %4.")
          .arg(QString::fromLatin1(kRolUsuario), usuario, QString::fromLatin1(kRolAdministrador), configuracion);
  if (rol.isEmpty()) return QStringLiteral("Para usar el programa, ") + conceder;
  return QStringLiteral("El rol %1 no es del programa: ").arg(rol) + conceder;
}

}  // namespace

void ArranqueRechazado(TIBDatabase& Db, const QString& Grupo, const QString& Configuracion) {
  const std::exception_ptr error = std::current_exception();
  const auto* e = ExceptionAs<EIBError>(error);
  if (!e || !Tiene(*e, isc_no_priv)) std::rethrow_exception(error);
  // The privilege, the kind of object and its name.
  const QStringList argumentos = e->Arguments(isc_no_priv);
  const QString rechazado = argumentos.size() < 3 ? QStringLiteral("hacer lo que el programa necesita al arrancar")
                                                  : Accion(argumentos[0]) + u' ' + argumentos[2];
  const TConectado quien = Conectado(Db);
  const QString conectado = quien.rol.isEmpty() ? QStringLiteral("sin rol") : QStringLiteral("con el rol ") + quien.rol;
  throw EArranqueRechazado(
      QStringLiteral("La base de datos no deja arrancar el programa: el usuario %1, conectado %2, no tiene permiso "
                     "para %3.\n%4")
          .arg(quien.usuario, conectado, rechazado, QueHacer(quien, Grupo, Configuracion)),
      DetallesMotor(*e));
}

EFalloEn::EFalloEn(const QString& Contexto)
    : Exception(Contexto + QStringLiteral(":\n") + ExceptionMessage(std::current_exception())), contexto_(Contexto) {}

TMensajeErrorBD MensajeErrorBD(const std::exception_ptr& Error, TDM* Dm) {
  if (const auto* e = ExceptionAs<EFalloEn>(Error)) {
    TMensajeErrorBD mensaje = MensajeErrorBD(e->nested_ptr(), Dm);
    const bool traducido = mensaje.Texto != ExceptionMessage(e->nested_ptr());
    if (!traducido) mensaje.Detalles = mensaje.Texto;
    mensaje.Texto =
        e->Contexto() + (traducido ? QStringLiteral(": ") + EnMinuscula(mensaje.Texto) : QStringLiteral("."));
    return mensaje;
  }
  TMensajeErrorBD mensaje;
  mensaje.Texto = ExceptionMessage(Error);
  mensaje.Categoria = CategoriaDe(Error);
  const TEtiquetas etiquetas(Dm);
  if (auto frase = FraseCambioRechazado(Error, etiquetas)) {
    // The sentence says all: the layer's own text is for the program's developer.
    Log(tlTrace, mensaje.Texto);
    mensaje.Texto = *frase;
    return mensaje;
  }
  if (const QString texto = TextoDeCategoria(mensaje.Categoria); !texto.isEmpty()) {
    mensaje.Detalles = std::exchange(mensaje.Texto, texto);
    return mensaje;
  }
  if (auto frase = FrasePlataforma(Error, etiquetas)) {
    mensaje.Detalles = std::exchange(mensaje.Texto, *frase);
    return mensaje;
  }
  if (const auto* clave = ExceptionAs<EIBError>(Error);
      clave && Dm && Dm->KelDB() && mensaje.Categoria == TIBErrorCategory::ForeignKeyViolation) {
    try {
      // The constraint the engine names; the rows that use the code, or the code that is missing.
      const QString restriccion = clave->Arguments(isc_foreign_key).value(0);
      const QString traducido =
          restriccion.isEmpty()
              ? QString()
              : Dm->KelDB()->ForeignKeyViolationText(restriccion, Tiene(*clave, isc_foreign_key_references_present));
      if (!traducido.isEmpty()) mensaje.Detalles = std::exchange(mensaje.Texto, traducido);
    } catch (...) {
      Log(tlError, "No se puede traducir el mensaje: " + ExceptionMessage(std::current_exception()));
    }
  }
  if (const auto* motor = ExceptionAs<EIBError>(Error)) {
    if (!mensaje.Detalles.isEmpty()) {
      mensaje.Detalles = DetallesMotor(*motor);
    } else if (auto frase = FraseEntrada(*motor, Dm)) {
      mensaje.Texto = *frase;
      mensaje.Detalles = DetallesMotor(*motor);
    } else if (ExceptionAs<EIBInterBaseError>(Error)) {
      mensaje.Texto = QStringLiteral(
          "La base de datos no ha podido hacer la operación. En Detalles está el motivo que da el servidor; si no "
          "sabe corregirlo, consulte al administrador.");
      mensaje.Detalles = DetallesMotor(*motor);
    }
  }
  return mensaje;
}

}  // namespace ov
