// The buffered dataset keeps the navigation contract of every dataset class.
#include "datasetcontract.h"
#include "fbtesthelpers.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "testdatabase.h"

namespace ov::test {
namespace {

// A select over the suite's one table, filled in each test's own transaction, which rolls back.
// Inserts, appends and deletes go to the table through the dataset's statements; an inserted
// record goes to the end of the cache like an appended one, and a deleted one keeps its slot.
class IBDataSetFactory {
 public:
  static constexpr bool kEditsInPlace = true;
  static constexpr bool kInsertsAtEnd = true;
  static constexpr bool kDeletedKeepTheirPlace = true;

  static void SetUpTestSuite() {
    database_ = TestDatabase::Create("ibdatasetcontract", {.contents = DatabaseContents::Nothing}).release();
    database_->Isql("create table ITEMS (ID integer not null primary key, NAME varchar(20), AMOUNT double precision);");
  }
  static void TearDownTestSuite() {
    delete database_;
    database_ = nullptr;
  }

  ~IBDataSetFactory() {
    dataSet_.Close();
    if (transaction_.Active()) transaction_.Rollback();
  }

  TDataSet& Open(int rows) {
    SetLogin(connection_, *database_);
    connection_.SetConnected(true);
    transaction_.SetDefaultDatabase(&connection_);
    transaction_.StartTransaction();
    ExecSQL(transaction_, QStringLiteral("execute block as declare i integer = 1; begin "
                                         "while (i <= %1) do begin "
                                         "insert into ITEMS values (:i, 'N' || :i, :i * 10); i = i + 1; "
                                         "end end")
                              .arg(rows));
    dataSet_.SetDatabase(&connection_);
    dataSet_.SetTransaction(&transaction_);
    dataSet_.SetSelectSQL({QStringLiteral("select ID, NAME, AMOUNT from ITEMS order by ID")});
    dataSet_.SetInsertSQL({QStringLiteral("insert into ITEMS values (:ID, :NAME, :AMOUNT)")});
    dataSet_.SetDeleteSQL({QStringLiteral("delete from ITEMS where ID = :OLD_ID")});
    dataSet_.Open();
    dataSet_.Last();  // fetches every row
    dataSet_.First();
    return dataSet_;
  }

 private:
  static inline TestDatabase* database_ = nullptr;
  TIBDatabase connection_;
  TIBTransaction transaction_;
  TIBDataSet dataSet_;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(IBDataSet, DataSetContract, IBDataSetFactory);

}  // namespace ov::test
