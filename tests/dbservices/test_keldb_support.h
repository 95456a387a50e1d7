// Helpers of the connection-object tests: a suite database from the installation schema, and
// the client's embedded mode set for one scope.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dbservices/keldbserverinfo.h"
#include "platform/exceptions.h"
#include "testdatabase.h"

namespace ov::test {

// The suite's database, made from db/schema.sql and the suite's own DDL.
class KelDBSuite : public ::testing::Test {
 protected:
  static void CreateDatabase(const QString& name, const QString& ddl = QString(), bool server = false) {
    database_ = TestDatabase::Create(name, {.server = server}).release();
    if (!ddl.isEmpty()) database_->Isql(ddl);
  }
  static void TearDownTestSuite() {
    delete database_;
    database_ = nullptr;
  }
  static inline TestDatabase* database_ = nullptr;
};

// Sets the client's embedded mode until the end of the scope.
class EmbeddedMode {
 public:
  explicit EmbeddedMode(bool embedded) : saved_(IBClientIsEmbedded()) { SetIBClientEmbedded(embedded); }
  ~EmbeddedMode() { SetIBClientEmbedded(saved_); }

 private:
  bool saved_;
};

// The message of the Exception that fn raises; empty when it raises none.
inline QString ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

}  // namespace ov::test
