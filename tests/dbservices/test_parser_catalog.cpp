// The Firebird catalogue of the parse tree: columns, procedure parameters and its refusals.
#include "dbservices/keldbparse.h"

#include "../firebird/fbtestfixture.h"
#include "firebird/ibdatabase.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

class ParserCatalog : public DatabaseFixture {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase("parser_catalog", R"(
create table CLIENTES (CODIGO varchar(10), NOMBRE varchar(60), ZONA integer);
create table "Clientes" ("Codigo" varchar(10), "Nombre" varchar(60));
create view V_CLIENTES (COD, NOM) as select CODIGO, NOMBRE from CLIENTES;
set term ^;
create procedure P_VENTAS (DESDE date, HASTA date, CLIENTE varchar(10))
  returns (ARTICULO varchar(20), IMPORTE numeric(15,2)) as begin suspend; end^
set term ;^
commit;
alter table CLIENTES alter column ZONA position 1;
commit;
)");
  }
  void SetUp() override { Attach(); }
};

// SelectableFields returns a table's columns, a view's declared column names (COD and NOM, not
// CODIGO and NOMBRE) and a procedure's outputs, in stored order. ProcedureInputs returns a
// procedure's input parameters in declaration order. An unknown name, or asking a table for
// inputs, gives an empty list and no exception.
TEST_F(ParserCatalog, ReadsColumnsAndParametersInOrder) {
  TIBParserCatalog catalog(&tr);
  // ZONA comes first because the ALTER ... POSITION 1 in the setup moved it ahead of the columns
  // declared before it.
  EXPECT_EQ(catalog.SelectableFields("CLIENTES"), (QStringList{"ZONA", "CODIGO", "NOMBRE"}));
  EXPECT_EQ(catalog.SelectableFields("V_CLIENTES"), (QStringList{"COD", "NOM"}));
  EXPECT_EQ(catalog.SelectableFields("P_VENTAS"), (QStringList{"ARTICULO", "IMPORTE"}));
  EXPECT_EQ(catalog.ProcedureInputs("P_VENTAS"), (QStringList{"DESDE", "HASTA", "CLIENTE"}));
  EXPECT_EQ(catalog.SelectableFields("NINGUNA"), QStringList{});
  EXPECT_EQ(catalog.ProcedureInputs("CLIENTES"), QStringList{});
}

// Names are matched exactly as stored. "Clientes" finds the quoted mixed-case table. Lower-case
// "clientes" is not folded to CLIENTES and finds nothing.
TEST_F(ParserCatalog, NamesAreLookedUpAsStored) {
  TIBParserCatalog catalog(&tr);
  EXPECT_EQ(catalog.SelectableFields("Clientes"), (QStringList{"Codigo", "Nombre"}));
  EXPECT_EQ(catalog.SelectableFields("clientes"), QStringList{});
}

// Builds a catalogue on the given transaction and returns the message of the Exception the
// constructor throws, or an empty string when construction succeeds.
QString CreateError(TIBTransaction* transaction) {
  try {
    TIBParserCatalog catalog(transaction);
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

// Three refusals are tested in turn: a null transaction, a transaction with no default database,
// and a transaction whose default database exists but is not connected. Each gets its own message.
TEST_F(ParserCatalog, NeedsATransactionOnAConnectedDatabase) {
  EXPECT_EQ(CreateError(nullptr), "TParserIBDBObject.Create: aIBDBObject is not assigned");
  TIBTransaction alone;
  EXPECT_EQ(CreateError(&alone), "TParserIBDBObject.Create: aIBDBObject (IBTransaction) has no database assigned");
  TIBDatabase closed;
  TIBTransaction onClosed;
  onClosed.SetDefaultDatabase(&closed);
  EXPECT_EQ(CreateError(&onClosed),
            "TParserIBDBObject.Create: aIBDBObject (IBTransaction), the default database is not connected");
}

}  // namespace
}  // namespace ov::test
