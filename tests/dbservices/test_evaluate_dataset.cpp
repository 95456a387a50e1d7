// The condition evaluator over the current record of a buffered dataset on a real database.
#include "dbservices/keldbparse.h"

#include "../firebird/fbtestfixture.h"
#include "firebird/ibcustomdataset.h"
#include "platform/exceptions.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

// The table is created once per suite, and each test gets the dataset opened again on its first
// record.
class EvaluateOnDataSet : public DataSetFixture {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase("evaluate_dataset", R"(
create table PEDIDOS (ID integer not null primary key, ESTADO char(1), IMPORTE numeric(15,2), TIPO varchar(2),
  NOTA varchar(10));
insert into PEDIDOS values (1, 'B', 150, 'A', null);
insert into PEDIDOS values (2, 'C', 20.5, 'X', 'urgente');
commit;
)");
  }
  void SetUp() override {
    DataSetFixture::SetUp();
    // Ordered by ID, so the first record is ID 1 and Next moves to ID 2.
    ds.SetSelectSQL({"select ID, ESTADO, IMPORTE, TIPO, NOTA from PEDIDOS order by ID"});
    ds.Open();
  }
  QVariant Evaluate(const QString& condition) {
    QVariant result;
    // The dataset itself is the value source, and fields are read from its current record.
    EvaluateCondition(&ds, condition, result);
    return result;
  }
};

TEST_F(EvaluateOnDataSet, ReadsTheCurrentRecord) {
  EXPECT_EQ(Evaluate("ESTADO = 'B' AND IMPORTE > 100"), QVariant(true));
  // Values compare with case: ESTADO holds B, so 'b' is false.
  EXPECT_EQ(Evaluate("estado = 'b'"), QVariant(false));
  // NOTA is null in the first record and so matches NULL.
  EXPECT_EQ(Evaluate("TIPO IN ('A', 'B') AND NOTA = NULL"), QVariant(true));
  EXPECT_EQ(Evaluate("\"IMPORTE\" >= 150"), QVariant(true));
  ds.Next();
  // On the second record ESTADO is C, but IMPORTE 20.5 is below 21.
  EXPECT_EQ(Evaluate("ESTADO = 'B' OR IMPORTE < 21"), QVariant(true));
  EXPECT_EQ(Evaluate("NOTA <> NULL AND NOT TIPO IN ('A')"), QVariant(true));
  // A field alone returns its value, not a boolean.
  EXPECT_EQ(Evaluate("NOTA"), QVariant("urgente"));
}

TEST_F(EvaluateOnDataSet, AQuotedNameThatIsNoFieldIsRefused) {
  try {
    Evaluate("\"ESTADOS\" = 'B'");
    // Reached only if the quoted name that is no field was accepted.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Error de sintaxis para la condición '\"ESTADOS\" = 'B'' (no existe el campo ESTADOS).");
  }
}

}  // namespace
}  // namespace ov::test
