// The settings store in the database: scopes, value kinds, lengths and transaction handling.
#include "dbservices/keldbutils.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "firebird/ibsql.h"
#include "test_keldb_support.h"
#include "testconnection.h"

namespace ov::test {
namespace {

// The doubled backslashes are C++ escapes, so the key holds single backslashes between its parts.
const QString kKey = "APP\\Formularios\\CLIENTES";

// Each call reads and writes settings through the fixture's default transaction. The suite script
// grants ANA the OVANTA_USUARIO role, which the two-workstation test connects with.
class KelDBSettings : public KelDBObjectsSuite {
 protected:
  static void SetUpTestSuite() { CreateDatabase("keldb_settings", "grant OVANTA_USUARIO to ANA; commit;"); }
  KelDBSettings() : KelDBObjectsSuite(true) {}
  // The value starts as initial and stays that way when nothing is read. Whether a row was found
  // is kept in found.
  QVariant Get(int scope, const QString& name, const QVariant& initial = QVariant()) {
    QVariant value = initial;
    found = RegGetValue(scope, kKey, name, value, tr);
    return value;
  }

  bool found = false;
};

// A bool reads back as the int 1 and a uchar as the int 200; the other kinds come back with their
// own type.
TEST_F(KelDBSettings, ValuesRoundTripByKind) {
  const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 10));
  const struct {
    QString name;
    QVariant written, read;
  } cases[] = {
      {"Entero", 42, 42},  {"Logico", true, 1},   {"Byte", QVariant::fromValue<uchar>(200), 200},
      {"Doble", 2.5, 2.5}, {"Fecha", when, when}, {"Texto", QString("Año nuevo"), QString("Año nuevo")},
  };
  for (const auto& c : cases) {
    RegSetValue(0, kKey, c.name, c.written, tr);
    const QVariant value = Get(0, c.name);
    EXPECT_TRUE(found) << c.name.toStdString();
    EXPECT_EQ(value, c.read) << c.name.toStdString();
    EXPECT_EQ(value.typeId(), c.read.typeId()) << c.name.toStdString();
  }
  // Each call starts and ends its own transaction when the one passed in is inactive.
  EXPECT_FALSE(tr->Active());
}

TEST_F(KelDBSettings, ScopesKeepTheirOwnValues) {
  for (int scope = 0; scope < 4; ++scope) RegSetValue(scope, kKey, "Ambito", scope * 10, tr);
  // Each of the four scope values keeps its own row for the same key and name.
  for (int scope = 0; scope < 4; ++scope) EXPECT_EQ(Get(scope, "Ambito"), QVariant(scope * 10));

  RegDeleteValue(RegScopeUser, kKey, "Ambito", tr);
  EXPECT_EQ(Get(RegScopeUser, "Ambito", "antes"), QVariant("antes"));
  EXPECT_FALSE(found);
  // After the user-scope row is deleted, the combined scope still reads 30, the value the loop
  // wrote for scope 3.
  EXPECT_EQ(Get(RegScopeUser | RegScopeWorkstation, "Ambito"), QVariant(30));
}

// Scope 0 is stored with the root marker and empty user and station. The combined user and
// workstation scope is stored with the user's name and LOCAL.
TEST_F(KelDBSettings, StoredUnderScopeRootUserAndWorkstation) {
  RegSetValue(RegScopeUser | RegScopeWorkstation, "RAIZ\\X", "Guardado", 1, tr);
  RegSetValue(0, "RAIZ\\X", "Guardado", 2, tr);
  FreeIBObject(tr);  // isql needs the file to itself

  FreeIBObject(db);
  // Rows are ordered by value, so the two written values 1 and 2 come out in a known order.
  const QString rows = database_->Isql(
      "select '<' || CLAVE_ROOT || '|' || USUARIO || '|' || ESTACION || '>' from Z_REGISTRO where CLAVE = 'RAIZ\\X' "
      "order by VAL_INTEGER;");
  EXPECT_TRUE(rows.contains("<HDBKEY_CUR_USER_Y_HDBKEY_LOCAL_MACH|SYSDBA|LOCAL>")) << rows.toStdString();
  EXPECT_TRUE(rows.contains("<HDBKEY_ROOT||>")) << rows.toStdString();
}

// Kinds outside the stored set, and null values of the stored kinds, are refused with a conversion
// error, and no row is written. Keys are limited to 254 characters and names to 60. One character
// more is refused by set, delete and get alike.
TEST_F(KelDBSettings, KindsThatAreNotStoredAndLengthLimits) {
  for (const QVariant& v : {QVariant(), QVariant(qint64(1)), QVariant(uint(1)), QVariant(QVariantList{1})})
    EXPECT_EQ(ErrorOf([&] { RegSetValue(0, kKey, "Malo", v, tr); }), "Error de conversión.");
  EXPECT_FALSE(tr->Active());  // the failed call ended the transaction it started
  // Null values of the stored kinds, and a null pointer: refused, no row of nulls stored.
  for (const QVariant& v : {QVariant(QMetaType::fromType<int>()), QVariant(QMetaType::fromType<QString>()),
                            QVariant(QMetaType::fromType<QDateTime>()), QVariant::fromValue(nullptr)}) {
    ASSERT_TRUE(v.isNull()) << v.typeName();
    EXPECT_EQ(ErrorOf([&] { RegSetValue(0, kKey, "Nulo", v, tr); }), "Error de conversión.") << v.typeName();
  }
  QVariant nulo = QStringLiteral("sin tocar");
  // Nothing was stored for "Nulo", so the read returns false and leaves the value untouched.
  EXPECT_FALSE(RegGetValue(0, kKey, "Nulo", nulo, tr));

  RegSetValue(0, QString(254, 'k'), QString(60, 'n'), 1, tr);
  const QString tooLong = "El parámetro es demasiado largo.";
  EXPECT_EQ(ErrorOf([&] { RegSetValue(0, QString(255, 'k'), "n", 1, tr); }), tooLong);
  EXPECT_EQ(ErrorOf([&] { RegDeleteValue(0, "k", QString(61, 'n'), tr); }), tooLong);
  QVariant v;
  EXPECT_EQ(ErrorOf([&] { RegGetValue(0, QString(255, 'k'), "n", v, tr); }), tooLong);
}

// A row whose value column is null counts as found but leaves the value as passed in. A blob value
// raises an error. The final rollback discards the row written here.
TEST_F(KelDBSettings, NullRowBlobAndActiveTransaction) {
  tr->StartTransaction();
  RegSetValue(0, kKey, "Vacio", 1, tr);
  EXPECT_TRUE(tr->Active());  // committed retaining
  TIBSQL update;
  update.SetTransaction(tr);
  update.SetSQL("update Z_REGISTRO set VAL_INTEGER = null where NOMBRE_VALOR = 'Vacio'");
  update.ExecQuery();
  // The default "igual" comes back unchanged, although the row is found.
  EXPECT_EQ(Get(0, "Vacio", "igual"), QVariant("igual"));
  EXPECT_TRUE(found);
  update.SetSQL("update Z_REGISTRO set VAL_BLOB = 'x' where NOMBRE_VALOR = 'Vacio'");
  update.ExecQuery();
  EXPECT_EQ(ErrorOf([&] { Get(0, "Vacio"); }), "Blob de momento no funciona.");
  // The error does not end a transaction that was already active.
  EXPECT_TRUE(tr->Active());
  tr->Rollback();
}

// Two workstations of one user: what one commits, the other reads at once with its transaction
// left inactive; an active transaction reads its own uncommitted write.
TEST_F(KelDBSettings, AReadSeesTheLatestCommitAndAnActiveTransactionItsOwnWrite) {
  const struct {
    QString user, role;
    int base;
  } cases[] = {{"SYSDBA", "", 10}, {"ANA", "OVANTA_USUARIO", 20}};
  // Run for SYSDBA and for a user connecting with a role. The writer's call commits, and the
  // reader, with its transaction inactive, sees each new value at once and is left inactive.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user.toStdString());
    TestConnection reader(*database_, c.user, c.role), writer(*database_, c.user, c.role);
    const auto read = [&] {
      QVariant value;
      EXPECT_TRUE(RegGetValue(RegScopeUser, kKey, "Puesto", value, &reader.transaction));
      return value;
    };
    for (int step = 1; step <= 2; ++step) {
      RegSetValue(RegScopeUser, kKey, "Puesto", c.base + step, &writer.transaction);
      EXPECT_EQ(read(), QVariant(c.base + step));
      EXPECT_FALSE(reader.transaction.Active());
    }
    // Writes through the procedure directly, without committing. Only a transaction that is still
    // active can read this uncommitted value, and the rollback then discards it.
    reader.transaction.StartTransaction();
    TIBSQL write;
    write.SetTransaction(&reader.transaction);
    write.SetSQL(
        "execute procedure Z_REG_SET_VALOR 'HDBKEY_CUR_USER', '', null, :clave, 'Puesto', :valor, null, null, null, "
        "null");
    write.Prepare();
    write.ParamByName("clave")->SetAsString(kKey);
    write.ParamByName("valor")->SetAsLong(c.base + 3);
    write.ExecQuery();
    EXPECT_EQ(read(), QVariant(c.base + 3));
    EXPECT_TRUE(reader.transaction.Active());
    reader.transaction.Rollback();
  }
}

// A kept setting is read once per connection; one not found, one written on the connection and
// every one after the cache is emptied are read again; another connection's write waits for that.
TEST_F(KelDBSettings, AKeptSettingIsReadOncePerConnection) {
  TestConnection other(*database_, "SYSDBA", "");
  QVariant value;
  // Returns how many statements one read executed, as measured by the statement counter before and
  // after.
  const auto read = [&](bool expectFound) {
    const quint64 before = IBStatementCounts().Executed;
    EXPECT_EQ(RegGetValueKept(RegScopeUser, kKey, "Arbol", value, tr), expectFound);
    return IBStatementCounts().Executed - before;
  };
  // A setting that is not found costs a statement on every read.
  EXPECT_EQ(read(false), 1u);
  EXPECT_EQ(read(false), 1u);
  RegSetValue(RegScopeUser, kKey, "Arbol", QString("S"), &other.transaction);
  EXPECT_EQ(read(true), 1u);
  EXPECT_EQ(value, QVariant("S"));
  const struct {
    const char* step;
    std::function<void()> change;
    quint64 statements;
    QVariant value;
  } cases[] = {
      {"kept", [] {}, 0, "S"},
      {"another connection's write",
       [&] { RegSetValue(RegScopeUser, kKey, "Arbol", QString("N"), &other.transaction); }, 0, "S"},
      {"emptied", [&] { db->Cache().Vaciar(); }, 1, "N"},
      {"written here", [&] { RegSetValue(RegScopeUser, kKey, "Arbol", QString("X"), tr); }, 1, "X"},
      {"another scope written here", [&] { RegSetValue(0, kKey, "Arbol", QString("Y"), tr); }, 0, "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    c.change();
    EXPECT_EQ(read(true), c.statements);
    EXPECT_EQ(value, c.value);
  }
  RegDeleteValue(RegScopeUser, kKey, "Arbol", tr);
  value = "antes";
  // Deleting the row on this connection drops the kept value, so the next read asks again and
  // finds nothing.
  EXPECT_EQ(read(false), 1u);
  EXPECT_EQ(value, QVariant("antes"));
}

// Every setting of one name under a key prefix, in its scope only, in one statement.
TEST_F(KelDBSettings, SettingsUnderAKeyPrefixAreReadAtOnce) {
  RegSetValue(0, "APP\\Formularios\\CLIENTES", "Version", QString("1.2"), tr);
  RegSetValue(0, "APP\\Formularios\\ALBARANES", "Version", 7, tr);
  RegSetValue(0, "APP\\Formularios\\ALBARANES", "Otro", 1, tr);
  RegSetValue(RegScopeUser, "APP\\Formularios\\PRODUCTOS", "Version", QString("usuario"), tr);
  RegSetValue(0, "OTRA\\Formularios\\CLIENTES", "Version", QString("otra"), tr);
  const quint64 before = IBStatementCounts().Executed;
  // Only keys under the APP prefix, with this name, in scope 0 come back, keyed by full key. The
  // PRODUCTOS row belongs to the user scope and is left out.
  const QHash<QString, QVariant> values = RegGetValues(0, "APP\\Formularios\\", "Version", tr);
  EXPECT_EQ(IBStatementCounts().Executed - before, 1u);
  EXPECT_EQ(values, (QHash<QString, QVariant>{{"APP\\Formularios\\CLIENTES", QString("1.2")},
                                              {"APP\\Formularios\\ALBARANES", 7}}));
  // The user scope returns only its own row.
  EXPECT_EQ(RegGetValues(RegScopeUser, "APP\\", "Version", tr),
            (QHash<QString, QVariant>{{"APP\\Formularios\\PRODUCTOS", QString("usuario")}}));
  EXPECT_TRUE(RegGetValues(0, "NADA\\", "Version", tr).isEmpty());
}

// The stored path must name an existing file in the user scope. A missing file deletes the stored
// row, and a folder gives an empty answer.
TEST_F(KelDBSettings, ExcelPathIsDroppedWhenTheFileIsGone) {
  QTemporaryDir dir;
  const QString file = dir.filePath("excel");
  EXPECT_EQ(GetExcelPath(tr), "");
  RegSetValue(RegScopeUser, "RUZOVIVIVIR\\OPCIONES\\EXPORT", "EXCEL_PATH", file, tr);
  EXPECT_EQ(GetExcelPath(tr), "");  // absent: deleted
  QVariant value;
  EXPECT_FALSE(RegGetValue(RegScopeUser, "RUZOVIVIVIR\\OPCIONES\\EXPORT", "EXCEL_PATH", value, tr));

  // Creates the file so the stored path exists on disk.
  QFile(file).open(QIODevice::WriteOnly);
  RegSetValue(RegScopeUser, "RUZOVIVIVIR\\OPCIONES\\EXPORT", "EXCEL_PATH", dir.path(), tr);
  EXPECT_EQ(GetExcelPath(tr), "");  // a folder does not count
  // The workstation's row may come from any user: it is not read.
  RegSetValue(RegScopeWorkstation, "RUZOVIVIVIR\\OPCIONES\\EXPORT", "EXCEL_PATH", file, tr);
  EXPECT_EQ(GetExcelPath(tr), "");
  RegSetValue(RegScopeUser, "RUZOVIVIVIR\\OPCIONES\\EXPORT", "EXCEL_PATH", file, tr);
  EXPECT_EQ(GetExcelPath(tr), file);
}

}  // namespace
}  // namespace ov::test
