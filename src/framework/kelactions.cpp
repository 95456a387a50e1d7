#include "framework/kelactions.h"

#include "dbservices/ibcache.h"
#include "dbservices/keldbmeta.h"
#include "dbservices/keldbsylk.h"
#include "firebird/ibcustomdataset.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "platform/dataset.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ov {

namespace {

const char* const kDatosExportados = "Datos exportados";

// Writes the bytes to the file through a temporary file that replaces it once complete.
bool GuardarEntero(const QString& fichero, const QByteArray& datos) {
  QSaveFile salida(fichero);
  return salida.open(QIODevice::WriteOnly) && salida.write(datos) == datos.size() && salida.commit();
}

bool EsTotalizable(TFieldType tipo) { return tipo == ftFloat || tipo == ftCurrency || tipo == ftBCD || tipo == ftFMTBcd; }

// Remembers the position and disables the controls for a walk over the records.
class Recorrido {
 public:
  explicit Recorrido(TDataSet& dataSet) : dataSet_(dataSet), marca_(dataSet.GetBookmark()) { dataSet_.DisableControls(); }
  ~Recorrido() {
    try {
      if (!marca_.isEmpty() && dataSet_.BookmarkValid(marca_)) dataSet_.GotoBookmark(marca_);
    } catch (const std::exception& e) {
      SafeLog(tlWarning, QStringLiteral("No se puede volver al registro: ") + QString::fromUtf8(e.what()));
    }
    dataSet_.EnableControls();
  }
  Recorrido(const Recorrido&) = delete;
  Recorrido& operator=(const Recorrido&) = delete;

 private:
  TDataSet& dataSet_;
  TBookmark marca_;
};

}  // namespace

QString NombreFicheroSeguro(const QString& Titulo) {
  QString nombre = StringToASCII(Titulo, QString(), true);
  for (QChar& c : nombre)
    if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
  nombre = nombre.trimmed();
  const bool soloPuntos = std::all_of(nombre.begin(), nombre.end(), [](QChar c) { return c == QLatin1Char('.'); });
  return soloPuntos ? QString::fromLatin1(kDatosExportados) : nombre;
}

QString NombreFicheroExportar(TDataSet* DataSet, const QString& Carpeta, const QString& TituloForm) {
  QString titulo;
  if (auto* ib = qobject_cast<TIBCustomDataSet*>(DataSet); ib && ib->Dictionary()) titulo = ib->Dictionary()->Titulo();
  if (titulo.isEmpty() && DataSet) titulo = GetTableName(DataSet);
  if (titulo.isEmpty()) titulo = TituloForm;
  return QDir(Carpeta).filePath(NombreFicheroSeguro(titulo.isEmpty() ? QString::fromLatin1(kDatosExportados) : titulo));
}

int ExportarSYLK(TDataSet& DataSet, const QString& Fichero) {
  TMemoryStream datos;
  int filas = 0;
  {
    Recorrido recorrido(DataSet);
    filas = ExportToSYLK(DataSet, datos);
  }
  if (!GuardarEntero(Fichero, datos.Bytes()))
    throw Exception(QStringLiteral("No se puede escribir el fichero ") + Fichero);
  return filas;
}

QString MoverFichero(const QString& Fichero, const QString& Carpeta) {
  const QFileInfo origen(Fichero);
  const QString destino = QDir(Carpeta).filePath(origen.fileName());
  if (QFileInfo(Carpeta).canonicalFilePath() == origen.canonicalPath()) return Fichero;
  QFile entrada(Fichero);
  if (!entrada.open(QIODevice::ReadOnly) || !GuardarEntero(destino, entrada.readAll()))
    throw Exception(QStringLiteral("No se puede mover el fichero ") + origen.fileName() + QStringLiteral(" a la carpeta ") +
                    Carpeta);
  entrada.close();
  if (!QFile::remove(Fichero)) SafeLog(tlWarning, QStringLiteral("No se puede borrar el fichero movido ") + Fichero);
  return destino;
}

QStringList Totales(TDataSet& DataSet) {
  std::vector<TField*> campos;
  for (int i = 0; i < DataSet.Fields().Count(); ++i)
    if (EsTotalizable(DataSet.Fields().Fields(i)->DataType())) campos.push_back(DataSet.Fields().Fields(i));
  std::vector<double> totales(campos.size(), 0.0);
  int registros = 0;
  {
    Recorrido recorrido(DataSet);
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
      ++registros;
      for (size_t i = 0; i < campos.size(); ++i)
        if (!campos[i]->IsNull()) totales[i] += campos[i]->AsFloat();
    }
  }
  QStringList lineas;
  for (size_t i = 0; i < campos.size(); ++i)
    lineas << campos[i]->DisplayName() + QStringLiteral(" = ") + FloatToStr(RoundDecimals(4, totales[i]));
  lineas << QStringLiteral("Nº de registros = ") + QString::number(registros);
  return lineas;
}

}  // namespace ov
