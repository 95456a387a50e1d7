// Registration links between databases, transactions and the link objects of statements:
// slots, defaults, notices and freeing in every order.
#include <QObject>

#include <algorithm>
#include <array>

#include "fbtestfixture.h"
#include "platform/memdataset.h"

namespace ov {

// A statement-like owner of a link that publishes "Database".
class LinkOwner : public QObject {
  Q_OBJECT
  Q_PROPERTY(ov::TIBDatabase* Database READ Database WRITE SetDatabase)

 public:
  // The link is built with this object as its owner, so a transaction that gets a new default
  // database can write it through the published "Database" property, and databaseWrites shows that
  // it did.
  LinkOwner() : base(this) {}
  TIBDatabase* Database() const { return base.Database(); }
  // Counts each property write before handing it on, so a test can tell a write through the
  // property from a direct call on base, which leaves the count alone.
  void SetDatabase(TIBDatabase* database) {
    ++databaseWrites;
    base.SetDatabase(database);
  }
  TIBBase base;
  int databaseWrites = 0;
};

namespace {

using test::ClientError;
using test::TestDatabase;

// The suite creates the "iblinks" database once, and each test that opens it works on that one
// database.
class IBLinksTest : public test::SuiteDatabase {
 protected:
  static void SetUpTestSuite() { CreateDatabase("iblinks"); }
};

TEST_F(IBLinksTest, FreeingInEveryOrderLeavesNoReference) {
  // 0: database, 1: transaction, 2: link owner.
  std::array<int, 3> order = {0, 1, 2};
  // std::next_permutation starts from the sorted {0, 1, 2}, so the loop runs each of the six
  // freeing orders exactly once and stops when it returns false.
  do {
    // The trace shows the order as three digits, for example "102" for transaction, database, link
    // owner.
    SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2]);
    auto database = test::OpenDatabase(*database_);
    auto tr = std::make_unique<TIBTransaction>();
    auto owner = std::make_unique<LinkOwner>();
    database->SetDefaultTransaction(tr.get());
    tr->SetDefaultDatabase(database.get());
    owner->base.SetDatabase(database.get());
    ASSERT_EQ(owner->base.Transaction(), tr.get());
    // The transaction is active before anything is freed, so the checks can show that freeing the
    // database ends it.
    tr->StartTransaction();
    for (int which : order) {
      if (which == 0) database.reset();
      if (which == 1) tr.reset();
      if (which == 2) owner.reset();
      if (owner) {
        EXPECT_EQ(owner->base.Database(), database.get());
        // Once the database is gone, the owner loses its transaction too. In the order 0, 1, 2,
        // after the first free the owner sees nullptr even though tr is still alive.
        EXPECT_EQ(owner->base.Transaction(), database ? tr.get() : nullptr);
      }
      if (tr) {
        EXPECT_EQ(tr->DefaultDatabase(), database.get());
        EXPECT_EQ(tr->DatabaseCount(), database ? 1 : 0);
        // The transaction counts the owner only while both the owner and the database still exist,
        // because the owner reached it through the database.
        EXPECT_EQ(tr->SQLObjectCount(), owner && database ? 1 : 0);
        EXPECT_EQ(tr->Active(), database != nullptr);
      }
      if (database) {
        EXPECT_EQ(database->DefaultTransaction(), tr.get());
        // Freeing the transaction takes the count from 2 to 1, and the internal transaction stays.
        EXPECT_EQ(database->TransactionCount(), tr ? 2 : 1);  // with the internal transaction
        EXPECT_EQ(database->SQLObjectCount(), owner ? 1 : 0);
      }
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(IBLinksTest, SlotsAreReusedAndRemembered) {
  TIBDatabase database;
  TIBTransaction tr;
  LinkOwner a, b, c;
  // The three links take database slots 0, 1 and 2 in the order they join.
  for (LinkOwner* o : {&a, &b, &c}) o->base.SetDatabase(&database);
  EXPECT_EQ(c.base.IndexInDatabase(), 2);
  // Leaving frees slot 1 but does not shift c, and the count drops to 2.
  b.base.SetDatabase(nullptr);
  EXPECT_EQ(database.SQLObjectCount(), 2);
  LinkOwner d;
  d.base.SetDatabase(&database);
  // The newcomer takes the freed slot 1, not a new slot 3.
  EXPECT_EQ(d.base.IndexInDatabase(), 1);
  for (LinkOwner* o : {&a, &c, &d}) o->base.SetTransaction(&tr);
  EXPECT_EQ(d.base.IndexInTransaction(), 2);
  c.base.SetTransaction(nullptr);
  // b takes the slot c left, 1, in the transaction's list, just as d did in the database's list.
  b.base.SetTransaction(&tr);
  EXPECT_EQ(b.base.IndexInTransaction(), 1);
  EXPECT_EQ(b.base.Database(), nullptr);  // the transaction has no database to give
}

TEST_F(IBLinksTest, DefaultsFlowBetweenTheSides) {
  TIBDatabase database;
  TIBTransaction tr;
  // A transaction registered twice through DefaultTransaction occupies one slot.
  database.SetDefaultTransaction(&tr);
  database.SetDefaultTransaction(&tr);
  EXPECT_EQ(database.TransactionCount(), 2);
  // -1 means no new slot was taken, because the transaction is already registered.
  EXPECT_EQ(database.RegisterTransaction(&tr), -1);
  // A link put on the database also gets its default transaction; leaving the database
  // keeps the transaction.
  LinkOwner owner;
  owner.base.SetDatabase(&database);
  EXPECT_EQ(owner.base.Transaction(), &tr);
  owner.base.SetDatabase(nullptr);
  EXPECT_EQ(owner.base.Transaction(), &tr);
  // A transaction's new default database reaches its links without one through "Database".
  TIBDatabase other;
  tr.SetDefaultDatabase(&other);
  // One write means the new default reached the owner exactly once, through its property, because
  // the owner had no database of its own.
  EXPECT_EQ(owner.databaseWrites, 1);
  EXPECT_EQ(owner.base.Database(), &other);
  // Setting the default on one side registers both sides, so each resolves to the other.
  EXPECT_EQ(other.ResolveDefaultTransaction(), &tr);
  EXPECT_EQ(tr.ResolveDefaultDatabase(), &other);
  // Changing the default database unregisters the transaction from the old one.
  TIBDatabase third;
  tr.SetDefaultDatabase(&third);
  EXPECT_EQ(other.IndexOfTransaction(&tr), -1);
  EXPECT_EQ(tr.IndexOfDatabase(&other), -1);
  EXPECT_EQ(tr.IndexOfDatabase(&database), 0);  // still there through its DefaultTransaction
  // A link without owner property gets the database directly.
  TIBTransaction tr2;
  // A link with no owner has no property to write through, so the transaction sets its database
  // directly.
  TIBBase bare(nullptr);
  bare.SetTransaction(&tr2);
  tr2.SetDefaultDatabase(&database);
  EXPECT_EQ(bare.Database(), &database);
}

TEST_F(IBLinksTest, DataSetsOfTheDatabaseFollowTheirLinks) {
  // Both freeing orders are run: the link first, or the database first.
  for (bool databaseFirst : {false, true}) {
    auto database = std::make_unique<TIBDatabase>();
    auto dataSet = std::make_unique<TMemoryData>();
    // The link is built with the dataset in both arguments, and after joining, the database lists
    // that dataset.
    auto link = std::make_unique<TIBBase>(dataSet.get(), dataSet.get());
    link->SetDatabase(database.get());
    ASSERT_EQ(database->DataSetCount(), 1);
    EXPECT_EQ(database->DataSets(0), dataSet.get());
    try {
      // With a single dataset, index 1 is out of range and must throw. ADD_FAILURE catches the
      // case where it returns instead.
      database->DataSets(1);
      ADD_FAILURE();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Invalid Index to DataSets");
    }
    if (databaseFirst) {
      database.reset();
      // Freeing the database clears the link's database pointer, so the link does not point at a
      // freed object.
      EXPECT_EQ(link->Database(), nullptr);
    } else {
      link.reset();
      dataSet.reset();
      // Freeing the link and its dataset takes the dataset out of the database's list.
      EXPECT_EQ(database->DataSetCount(), 0);
    }
  }
}

TEST_F(IBLinksTest, RequirementsOfALink) {
  TIBBase link(nullptr);
  // With nothing assigned, asking for a handle gives client error 24 for the database and 25 for
  // the transaction.
  EXPECT_EQ(ClientError([&] { link.DatabaseHandle(); }), std::make_pair(24, QString("Database not assigned")));
  EXPECT_EQ(ClientError([&] { link.TransactionHandle(); }), std::make_pair(25, QString("Transaction not assigned")));
  TIBDatabase closed;
  TIBTransaction idle;
  link.SetDatabase(&closed);
  link.SetTransaction(&idle);
  // Once the database and transaction are assigned, the Require calls fail with other codes. The
  // database is not connected and the transaction is not started.
  EXPECT_EQ(ClientError([&] { link.RequireDatabase(); }).first, 15);
  EXPECT_EQ(ClientError([&] { link.RequireTransaction(); }).first, 18);
}

TEST_F(IBLinksTest, NoticesReachTheLinkInOrder) {
  auto database = test::OpenDatabase(*database_);
  auto tr = std::make_unique<TIBTransaction>();
  tr->SetDefaultDatabase(database.get());
  LinkOwner owner;
  QStringList notices;
  TIBBase& link = owner.base;
  link.OnDatabaseConnected = [&](TIBBase* sender) {
    EXPECT_EQ(sender, &link);
    notices << "connected";
  };
  link.OnDatabaseClosing = [&](TIBBase*) { notices << "closing"; };
  link.OnDatabaseClosed = [&](TIBBase*) { notices << "closed"; };
  link.OnDatabaseFreed = [&](TIBBase*) { notices << "db freed"; };
  link.OnTransactionEnding = [&](TIBBase*) { notices << "ending"; };
  link.OnTransactionEnded = [&](TIBBase*) { notices << "ended"; };
  link.OnTransactionFreed = [&](TIBBase*) { notices << "tr freed"; };
  link.SetTransaction(tr.get());
  ASSERT_EQ(link.Database(), database.get());
  tr->StartTransaction();
  tr->CommitRetaining();  // no notices
  // Disconnecting while the transaction is active first ends it ("ending", "ended"), then gives
  // "closing" and "closed". Reconnecting gives "connected".
  database->SetConnected(false);
  database->SetConnected(true);
  tr->StartTransaction();
  tr->Rollback();
  // Freeing the transaction sends only "tr freed" and no ending notices, because the rollback has
  // already ended it.
  tr.reset();
  database.reset();
  EXPECT_EQ(notices, QStringList({"ending", "ended", "closing", "closed", "connected", "ending", "ended", "tr freed",
                                  "closing", "closed", "db freed"}));
  EXPECT_EQ(link.Database(), nullptr);
  EXPECT_EQ(link.Transaction(), nullptr);
}

TEST_F(IBLinksTest, EndingIsNotReentered) {
  auto database = test::OpenDatabase(*database_);
  TIBTransaction tr;
  tr.SetDefaultDatabase(database.get());
  LinkOwner owner;
  owner.base.SetTransaction(&tr);
  int ended = 0;
  // The ending handler commits the same transaction again, inside the outer Commit.
  owner.base.OnTransactionEnding = [&](TIBBase*) { tr.Commit(); };
  owner.base.OnTransactionEnded = [&](TIBBase*) { ++ended; };
  tr.StartTransaction();
  tr.Commit();
  EXPECT_FALSE(tr.Active());
  // The nested Commit sends no second pair of notices: the transaction ends once and "ended" fires
  // once.
  EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace ov

#include "test_iblinks.moc"
