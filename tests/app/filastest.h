// The rows of a query on the suite database, read from a connection of its own: one text per
// row, its columns joined by the separator (blanks unless told), a null column as the null text.
#pragma once

#include "dbservices/keldb.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "platform/fields.h"
#include "testdatabase.h"

#include <QStringList>

namespace ov::test {

inline QStringList Filas(const TestDatabase& database, const QString& sql, QChar separador = u' ',
                         const QString& nulo = QString()) {
  TKelDB kelDB(database.Path(), database.User(), QString(), database.Password());
  TIBQuery* query = kelDB.DefaultROQuery();
  query->SQL()->SetText(sql);
  query->Open();
  QStringList filas;
  for (; !query->Eof(); query->Next()) {
    QStringList columnas;
    for (int i = 0; i < query->FieldCount(); ++i) {
      const TField* campo = query->Fields().Fields(i);
      columnas << (campo->IsNull() ? nulo : campo->AsString());
    }
    filas << columnas.join(separador);
  }
  query->Close();
  query->Transaction()->Commit();
  return filas;
}

}  // namespace ov::test
