// Shared pieces of the report tests: the example design, a form-like owner with memory
// datasets and their report datasets, and the Spanish number settings.
#pragma once

#include "platform/datasource.h"
#include "platform/make.h"
#include "platform/memdataset.h"
#include "platform/report/reportengine.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

#include <QStringList>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace ov::testing {

// The example design: a title with "ñ", a "€" in a literal, groups by centre with totals, a
// stretching name and "Página n de N" in the page footer.
inline QByteArray ExampleDesign() {
  return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<ovreport version="1" title="Activos de la compañía" copies="1" collate="true">
  <page size="A4" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
  <band kind="pageHeader" height="16">
    <text x="0" y="0" w="190" h="8" font="DejaVu Sans" size="12" bold="true" align="center">[TITLE]</text>
    <line x1="0" y1="14" x2="190" y2="14" width="0.3"/>
  </band>
  <band kind="groupHeader" height="8" group="frDSActivos.COD_CENTRO">
    <text x="0" y="1" w="190" h="6" bold="true">Centro: [frDSActivos.COD_CENTRO]</text>
  </band>
  <band kind="masterData" height="6" dataset="frDSActivos">
    <text x="0" y="0" w="30" h="6">[frDSActivos.CODIGO]</text>
    <text x="32" y="0" w="120" h="6" wrap="true" stretch="true">[frDSActivos.NOMBRE]</text>
    <text x="155" y="0" w="35" h="6" align="right" format="#,##0.00">[frDSActivos.VALOR]</text>
  </band>
  <band kind="groupFooter" height="8">
    <box x="120" y="0.5" w="70" h="7" frame="0.2"/>
    <text x="122" y="1" w="66" h="6" align="right" format="#,##0.00">Total €: [SUM(frDSActivos.VALOR)]</text>
  </band>
  <band kind="pageFooter" height="8">
    <text x="140" y="2" w="50" h="5" align="right">Página [PAGE] de [PAGES]</text>
  </band>
</ovreport>
)")
      .toUtf8();
}

struct Row {
  const char* centro;
  const char* codigo;
  const char* nombre;
  double valor;
};

// A form-like owner: memory tables, their data sources and report datasets named "fr" + the
// source's name, and a report.
class ReportForm {
 public:
  ReportForm() : report(new TReport(&owner)) {}

  // A table COD_CENTRO, CODIGO, NOMBRE (string 200), VALOR (float) reached as "fr" + source.
  TMemoryData& AddTable(const QString& sourceName, const std::vector<Row>& rows) {
    auto* table = new TMemoryData(&owner);
    table->FieldDefs().Add(QStringLiteral("COD_CENTRO"), ftString, 10);
    table->FieldDefs().Add(QStringLiteral("CODIGO"), ftString, 10);
    table->FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 200);
    table->FieldDefs().Add(QStringLiteral("VALOR"), ftFloat);
    table->Open();
    for (const Row& r : rows) {
      table->AppendRecord(
          {QString::fromUtf8(r.centro), QString::fromUtf8(r.codigo), QString::fromUtf8(r.nombre), r.valor});
    }
    Bind(*table, sourceName);
    return *table;
  }

  TDataSource& Bind(TDataSet& table, const QString& sourceName) {
    auto* source = Make<TDataSource>(&owner, sourceName);
    source->SetDataSet(&table);
    auto* dataset = Make<TReportDataSet>(&owner, QStringLiteral("fr") + sourceName);
    dataset->SetDataSource(source);
    return *source;
  }

  void Load(const QByteArray& design) {
    TMemoryStream stream(design);
    report->LoadFromStream(stream);
  }

  TComponent owner;
  TReport* report;
};

// Rows of the example: two centres, one name long enough to wrap.
inline std::vector<Row> ExampleRows() {
  return {{"C1", "A-001", "Furgoneta de reparto", 12500.5},
          {"C1", "A-002", "Carretilla elevadora del almacén de Logroño", 8300},
          {"C2", "A-003", "Ordenador portátil", 950.25}};
}

// The settings of the Spanish locale: "1.234,50", "05/03/2024", "marzo".
inline TFormatSettings SpanishSettings() {
  return TFormatSettings::FromLocale(QLocale(QLocale::Spanish, QLocale::Spain));
}

// The bytes written to the memo field PLANTILLA of a memory table and read back.
QByteArray ThroughMemo(const QByteArray& bytes);

// The band kinds of each page, "pageHeader masterData ... | pageHeader ...".
std::string BandSequence(const TPreparedReport& report);
// The texts of the page's objects in order, joined by "/".
QString PageTexts(const TPreparedPage& page);
// The standard output of a program run to its end.
QString ProgramOutput(const QString& program, const QStringList& arguments);

}  // namespace ov::testing
