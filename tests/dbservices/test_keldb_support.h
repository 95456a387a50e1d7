// Helpers of the connection-object tests: a suite database from the installation schema, and
// the client's embedded mode set for one scope.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../firebird/fbtestfixture.h"
#include "dbservices/keldbserverinfo.h"
#include "dbservices/keldbutils.h"
#include "errorof.h"
#include "platform/exceptions.h"

namespace ov::test {

// The suite's database: the installation's schema and the suite's own DDL.
class KelDBSuite : public SuiteDatabase {
 protected:
  static void CreateDatabase(const QString& name, const QString& ddl = QString(), bool server = false) {
    SuiteDatabase::CreateDatabase(name, ddl, {.server = server});
  }
};

// Sets the client's embedded mode until the end of the scope.
class EmbeddedMode {
 public:
  explicit EmbeddedMode(bool embedded) : saved_(IBClientIsEmbedded()) { SetIBClientEmbedded(embedded); }
  ~EmbeddedMode() { SetIBClientEmbedded(saved_); }

 private:
  bool saved_;
};

// A suite whose tests get, in embedded mode, the database and transaction that CreateIBObjects
// makes on the suite database (transaction not started; read-write when the suite asks), freed
// after each test.
class KelDBObjectsSuite : public KelDBSuite {
 protected:
  explicit KelDBObjectsSuite(bool readWrite = false) : readWrite_(readWrite) {}
  void SetUp() override {
    CreateIBObjects(database_->Path(), database_->User(), "", database_->Password(), db, tr, false, readWrite_, false);
  }
  void TearDown() override {
    FreeIBObject(tr);
    FreeIBObject(db);
  }

  EmbeddedMode mode{true};
  TIBDatabase* db = nullptr;
  TIBTransaction* tr = nullptr;

 private:
  bool readWrite_;
};

}  // namespace ov::test
