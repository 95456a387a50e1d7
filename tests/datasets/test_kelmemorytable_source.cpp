// A memory table built from the fields or parameters of a database dataset.

#include "dictestdataset.h"

#include "datasets/kelfields.h"
#include "datasets/kelmemorytable.h"
#include "firebird/ibquery.h"
#include "platform/exceptions.h"

namespace ov::test {
namespace {

// Builds a schema-only database from the dictionary fixture. It also marks PEDIDOS.COD as looked
// up in CABECERA and read-only, so one test can check that both settings reach the memory table.
class MemoryTableSource : public DictionarySuite {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase(QStringLiteral("memtable"),
                   FixtureSQL() +
                       "update Z_DIC_CAMPOS set OJEAR_TABLA = 'CABECERA', SOLO_LECTURA = 'S' "
                       "where NOMBRE_TABLA = 'PEDIDOS' and NOMBRE_CAMPO = 'COD';\ncommit;\n",
                   {.contents = DatabaseContents::Schema});
  }

  // Looks the field up in the memory table, not in the source dataset.
  TField* Field(const char* name) { return mem.FieldByName(QString::fromLatin1(name)); }
  // Returns the message of an Exception raised by call, or an empty string when nothing is raised.
  // Other exception types propagate.
  QString MessageOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }

  void TearDown() override {
    ds_.Close();
    delete ds_.Dictionary();  // a plain dataset leaves the dictionary read for it to its user
    // The pointer is cleared after the delete, so ds_ holds no pointer to the freed dictionary
    // when it is destroyed.
    ds_.SetDictionary(nullptr);
    DictionarySuite::TearDown();
  }

  TKelMemoryTable mem;
  TIBDataSet ds_;
};

// Fields of a join take the dictionary entry of the column they come from: label, lookup settings,
// visibility, read-only flag and size. The alias CLIENTE takes the label of CABECERA's NOMBRE.
TEST_F(MemoryTableSource, FieldsOfAJoinTakeTheDictionary) {
  auto ds = NewDataSet(
      "select p.NRO_PEDIDO, p.DESCRIPCION, p.OCULTO, p.COD, c.NOMBRE as CLIENTE from PEDIDOS p "
      "join CABECERA c on c.X = p.A and c.Y = p.B");
  ds->OpenWithDictionary();
  // false builds the table from the dataset's fields, not its parameters.
  CreateMemoryTableFromDataSet(&mem, ds.get(), false);
  mem.Open();

  EXPECT_EQ(mem.FieldCount(), 5);
  EXPECT_EQ(Field("NRO_PEDIDO")->DataType(), ftInteger);
  EXPECT_TRUE(qobject_cast<TKelIntegerField*>(Field("NRO_PEDIDO")));
  auto* descripcion = qobject_cast<TKelIBStringField*>(Field("DESCRIPCION"));
  ASSERT_TRUE(descripcion);
  EXPECT_EQ(descripcion->Size(), 60);
  EXPECT_EQ(descripcion->DisplayLabel(), QString::fromUtf8("Descripción del pedido"));
  EXPECT_EQ(descripcion->OjearDescCampo(), "NOMBRE");
  EXPECT_EQ(descripcion->OjearDescAnchura(), 40);
  EXPECT_TRUE(descripcion->Visible());
  EXPECT_FALSE(Field("OCULTO")->Visible());
  auto* cod = qobject_cast<TKelIBStringField*>(Field("COD"));
  ASSERT_TRUE(cod);
  EXPECT_EQ(cod->OjearTabla(), "CABECERA");
  EXPECT_TRUE(cod->ReadOnly());
  EXPECT_EQ(cod->Size(), 10);
  EXPECT_EQ(Field("CLIENTE")->DisplayLabel(), "Nombre de cabecera");
  EXPECT_EQ(Field("CLIENTE")->Size(), 60);
}

// With no dictionary, smallint and bigint come out as integer, and double and numeric as float. A
// date becomes a date-time, while varchar(7) keeps size 7 and a text blob becomes a memo. The text
// columns DESDE_FECHA, and X after its label is set to "Hasta", come out as date-time.
TEST_F(MemoryTableSource, FieldsWithoutDictionaryFoldTheirTypes) {
  ds_.SetDatabase(&db);
  ds_.SetTransaction(&tr);
  ds_.SetSelectSQL(
      {"select cast(1 as smallint) as S, cast(2 as bigint) as L, cast(1.5 as double precision) as F, "
       "cast(1.25 as numeric(18,4)) as N, cast('x' as varchar(7)) as T, current_date as D, "
       "cast('x' as varchar(5)) as DESDE_FECHA, cast('y' as varchar(5)) as X, "
       "cast('abc' as blob sub_type 1) as M from RDB$DATABASE"});
  ds_.Open();
  ds_.FieldByName("X")->SetDisplayLabel("Hasta");
  CreateMemoryTableFromDataSet(&mem, &ds_, false);

  const struct {
    const char* name;
    TFieldType type;
    int size;
  } expected[] = {{"S", ftInteger, 0},
                  {"L", ftInteger, 0},
                  {"F", ftFloat, 0},
                  {"N", ftFloat, 0},
                  {"T", ftString, 7},
                  {"D", ftDateTime, 0},
                  {"DESDE_FECHA", ftDateTime, 0},
                  {"X", ftDateTime, 0},
                  {"M", ftMemo, 0}};
  ASSERT_EQ(mem.FieldCount(), int(std::size(expected)));
  for (const auto& e : expected) {
    EXPECT_EQ(Field(e.name)->DataType(), e.type) << e.name;
    if (e.type == ftString) {
      EXPECT_EQ(Field(e.name)->Size(), e.size) << e.name;
    }
  }
  EXPECT_EQ(Field("X")->DisplayLabel(), "Hasta");
  mem.Open();
  // Only the first five fields get values. Reading N back as 1.25 shows the numeric column holds
  // the value as a float.
  mem.AppendRecord({1, 2, 1.5, 1.25, "x"});
  EXPECT_EQ(Field("N")->AsFloat(), 1.25);
}

TEST_F(MemoryTableSource, ParametersOfAPreparedQueryTakeTheDictionary) {
  TIBQuery query;
  query.SetDatabase(&db);
  query.SetTransaction(&tr);
  query.SetSQL({"select * from PEDIDOS where NRO_PEDIDO = :NRO_PEDIDO and DESCRIPCION = :DESDE"});
  query.Prepare();
  // true builds the table from the parameters of the prepared query, with no open needed.
  CreateMemoryTableFromDataSet(&mem, &query, true);

  ASSERT_EQ(mem.FieldCount(), 2);
  EXPECT_EQ(Field("NRO_PEDIDO")->DataType(), ftInteger);
  // DESDE is compared with the text column DESCRIPCION, yet it comes out as a date-time field.
  EXPECT_EQ(Field("DESDE")->DataType(), ftDateTime) << "a parameter without entry named like a date";
}

TEST_F(MemoryTableSource, ParametersOfAPreparedDataSetWithoutDictionary) {
  ds_.SetDatabase(&db);
  ds_.SetTransaction(&tr);
  ds_.SetSelectSQL({"select * from PEDIDOS where NRO_PEDIDO = :NRO and DESCRIPCION = :HASTA"});
  ds_.Prepare();
  // A prepared dataset that is not open has its dictionary read: the parameters have no entries.
  CreateMemoryTableFromDataSet(&mem, &ds_, true);

  ASSERT_EQ(mem.FieldCount(), 2);
  // A parameter without a dictionary entry, and not named like a date, becomes a string of 80
  // characters.
  EXPECT_EQ(Field("NRO")->DataType(), ftString);
  EXPECT_EQ(Field("NRO")->Size(), 80);
  EXPECT_EQ(Field("HASTA")->DataType(), ftDateTime);
}

// Three refusals, in order: a dataset that is not open; the parameters of a query that is not
// prepared; a second build into a table that still holds fields.
TEST_F(MemoryTableSource, RefusesWhatItCannotDescribe) {
  ds_.SetDatabase(&db);
  ds_.SetTransaction(&tr);
  ds_.SetSelectSQL({"select NRO_PEDIDO from PEDIDOS"});
  EXPECT_EQ(MessageOf([&] { CreateMemoryTableFromDataSet(&mem, &ds_, false); }),
            "Solo se puede crear una tabla en memoria desde un dataset abierto");
  TIBQuery query;
  query.SetDatabase(&db);
  query.SetTransaction(&tr);
  query.SetSQL({"select * from PEDIDOS where NRO_PEDIDO = :N"});
  EXPECT_EQ(MessageOf([&] { CreateMemoryTableFromDataSet(&mem, &query, true); }),
            QString::fromUtf8(
                "Solo se puede crear una tabla en memoria para los parametros de un dataset si este está preparado"));
  ds_.Open();
  // This first build succeeds and leaves fields in mem, which makes the next call fail.
  CreateMemoryTableFromDataSet(&mem, &ds_, false);
  EXPECT_EQ(MessageOf([&] { CreateMemoryTableFromDataSet(&mem, &ds_, false); }),
            "Existen campos a pesar de haber borrado las definiciones");
}

}  // namespace
}  // namespace ov::test
