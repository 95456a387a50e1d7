// The dictionary read per table (all columns of a table in one statement, kept for the
// connection) gives the same description as the reading column by column, for every table, view
// and procedure of the demo database, as an ordinary user and as an administrator; and what a
// connection keeps is its own user's.
#include "dictestdataset.h"

#include "dbservices/ibcache.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "firebird/ibsql.h"
#include "testconnection.h"
#include "testdatabase.h"

#include <QMetaProperty>

#include <memory>

namespace ov::test {
namespace {

// Every published value of an object, one "name=value" per line.
QString Valores(const QObject& object) {
  QStringList lines;
  const QMetaObject* meta = object.metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (QByteArray(property.name()) == "objectName") continue;
    lines << QString::fromLatin1(property.name()) + "=" + property.read(&object).toString();
  }
  return lines.join('\n');
}

// What the reading gave: the table's settings, every entry in order and the key fields.
QString Descripcion(TDicTestDataSet& ds) {
  QStringList parts{Valores(*ds.Dictionary()), "clave=" + ds.PrimaryKeyFields().join(',')};
  for (const auto& campo : ds.Dictionary()->Campos()) parts << "--\n" + Valores(*campo);
  return parts.join('\n');
}

// A dictionary reading of a dataset on the connection, per column or per table.
struct Lectura {
  QString statement;
  bool tablaCompleta = false;
  TComponent* owner = nullptr;
  QString name;
};

QString Leer(TestConnection& c, const Lectura& lectura, TLecturaDiccionario modo) {
  TDicTestDataSet ds(lectura.owner);
  if (!lectura.name.isEmpty()) ds.SetName(lectura.name);
  ds.SetDatabase(&c.database);
  ds.SetTransaction(&c.transaction);
  ds.SetSelectSQL(QStringList{lectura.statement});
  LeeDicInterno(&ds, lectura.tablaCompleta, modo);
  return Descripcion(ds);
}

class DictionaryBulk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = TestDatabase::Create(QStringLiteral("dicbulk"), {.contents = DatabaseContents::Demo}).release();
    // A form of its own over two columns of the delivery notes (one stored with a trailing
    // blank), a temporary table that stands for them, and a protection of LUIS's of his own.
    db_->Isql(QStringLiteral(R"(
create table W_ALBARANES (NOMBRE_INSTALACION varchar(20), COD_USUARIO varchar(31), NRO_ALBARAN integer,
  RAZON_SOCIAL varchar(60));
create table W_NUEVA (NRO_ALBARAN integer, RAZON_SOCIAL varchar(60));
commit;
insert into Z_TABLAS_TEMPORALES (NOMBRE_TABLA_TEMPORAL, NOMBRE_TABLA_O_PROC) values ('W_ALBARANES', 'CAB_ALBARAN_VENTA');
insert into Z_FORM_TABLA (COD_FORM, CODIGO, NOMBRE_TABLA) values ('FORMPRUEBA', 'CAB', 'CAB_ALBARAN_VENTA');
insert into Z_FORM_CAMPO (COD_FORM, COD_TABLA, NOMBRE_CAMPO, VISIBLE, POS_X, ANCHURA, POSICION)
  values ('FORMPRUEBA', 'CAB', 'RAZON_SOCIAL', 'S', 40, 33, 2);
insert into Z_FORM_CAMPO (COD_FORM, COD_TABLA, NOMBRE_CAMPO, VISIBLE, POS_X, ANCHURA, POSICION)
  values ('FORMPRUEBA', 'CAB', 'FECHA_DEVENGO ', 'N', 17, 44, 3);
insert into Z_CAMPOS_PROTEGIDOS (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, LECTURA, ESCRITURA, CONDICION)
  values ('CAB_ALBARAN_VENTA', 'RAZON_SOCIAL', 'LUIS', 'N', 'N', null);
commit;
)"));
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }

  // Every table, view and procedure of the database (the catalogue's own left out).
  static QStringList Relaciones(TestConnection& c, const char* sql) {
    QStringList names;
    c.transaction.StartTransaction();
    TIBSQL statement;
    statement.SetDatabase(&c.database);
    statement.SetTransaction(&c.transaction);
    statement.SetSQL(QLatin1String(sql));
    for (statement.ExecQuery(); !statement.Eof(); statement.Next()) names << statement.Fields(0)->AsString().trimmed();
    statement.Close();
    c.transaction.Commit();
    return names;
  }

  static TestDatabase* db_;
};

TestDatabase* DictionaryBulk::db_ = nullptr;

TEST_F(DictionaryBulk, EveryTableAndProcedureReadsAsColumnByColumnForAnOrdinaryUserAndAnAdministrator) {
  struct Usuario {
    const char* nombre;
    const char* rol;
  };
  for (const Usuario usuario : {Usuario{"ANA", "OVANTA_USUARIO"}, Usuario{"LUIS", "OVANTA_ADMIN"}}) {
    TestConnection c(*db_, usuario.nombre, usuario.rol);
    TComponent form;
    form.SetName(QStringLiteral("FORMPRUEBA"));
    std::vector<Lectura> lecturas{
        // A form's own settings, a join and a temporary table, whole and by its selected fields.
        {"select NRO_ALBARAN, RAZON_SOCIAL, FECHA_DEVENGO from CAB_ALBARAN_VENTA", false, &form, "CAB"},
        {"select c.NRO_ALBARAN, c.RAZON_SOCIAL, l.NRO_LINEA, l.DESCRIPCION from CAB_ALBARAN_VENTA c join "
         "LIN_ALBARAN_VENTA l on l.NRO_ALBARAN = c.NRO_ALBARAN",
         false, &form, "LIN"},
        {"select * from W_ALBARANES", true, nullptr, {}},
        {"select NRO_ALBARAN, RAZON_SOCIAL from W_ALBARANES", false, nullptr, {}},
    };
    for (const QString& relacion :
         Relaciones(c, "select rdb$relation_name from rdb$relations where coalesce(rdb$system_flag, 0) = 0")) {
      lecturas.push_back({"select * from " + relacion, false, nullptr, {}});
      lecturas.push_back({"select * from " + relacion, true, nullptr, {}});
    }
    for (const QString& procedimiento :
         Relaciones(c, "select rdb$procedure_name from rdb$procedures where coalesce(rdb$system_flag, 0) = 0"))
      lecturas.push_back({"execute procedure " + procedimiento, true, nullptr, {}});
    ASSERT_GT(lecturas.size(), 100u);
    for (const Lectura& lectura : lecturas) {
      SCOPED_TRACE(std::string(usuario.nombre) + ": " + S(lectura.statement) +
                   (lectura.tablaCompleta ? " (whole table)" : ""));
      const QString porColumna = Leer(c, lectura, ldPorColumna);
      EXPECT_EQ(S(Leer(c, lectura, ldPorTabla)), S(porColumna));
      // Again, from what the connection kept.
      EXPECT_EQ(S(Leer(c, lectura, ldPorTabla)), S(porColumna));
    }
  }
}

TEST_F(DictionaryBulk, AFormSettingStoredWithATrailingBlankAppliesReadPerTableAsPerColumn) {
  TestConnection c(*db_, "LUIS", "OVANTA_ADMIN");
  TComponent form;
  form.SetName(QStringLiteral("FORMPRUEBA"));
  const Lectura cab{"select NRO_ALBARAN, FECHA_DEVENGO from CAB_ALBARAN_VENTA", false, &form, "CAB"};
  for (const TLecturaDiccionario modo : {ldPorColumna, ldPorTabla}) {
    SCOPED_TRACE(modo == ldPorTabla ? "per table" : "per column");
    // The entry of FECHA_DEVENGO, the second one.
    const QString fecha = Leer(c, cab, modo).split("--\n").value(2);
    ASSERT_TRUE(fecha.startsWith("Campo=FECHA_DEVENGO\n")) << S(fecha);
    EXPECT_TRUE(fecha.contains("\nPosX=17\n")) << S(fecha);
    EXPECT_TRUE(fecha.contains("\nAnchura=44\n")) << S(fecha);
  }
}

TEST_F(DictionaryBulk, EachConnectionKeepsItsOwnUsersProtections) {
  const Lectura albaranes{
      "select NRO_ALBARAN, FECHA_DEVENGO, RAZON_SOCIAL, CONFIRMADO from CAB_ALBARAN_VENTA", false, nullptr, {}};
  TestConnection ana(*db_, "ANA", "OVANTA_USUARIO");
  TestConnection luis(*db_, "LUIS", "OVANTA_ADMIN");
  // Each reads twice, the second time from its connection's rows, in turns.
  for (int vez = 0; vez < 2; ++vez) {
    const QString deAna = Leer(ana, albaranes, ldPorTabla);
    const QString deLuis = Leer(luis, albaranes, ldPorTabla);
    EXPECT_TRUE(deAna.contains("CondProteger=CONFIRMADO = 'S'")) << S(deAna);
    EXPECT_FALSE(deAna.contains("ProtegerLectura=true")) << S(deAna);
    EXPECT_FALSE(deLuis.contains("CondProteger=CONFIRMADO")) << S(deLuis);
    EXPECT_TRUE(deLuis.contains("ProtegerLectura=true")) << S(deLuis);
    // His own default filter, from the extended data.
    EXPECT_TRUE(deLuis.contains("FiltroPorDefecto==N")) << S(deLuis);
    EXPECT_FALSE(deAna.contains("FiltroPorDefecto==N")) << S(deAna);
  }
}

TEST_F(DictionaryBulk, ASecondReadingOfATableSendsNoStatementAndAChangeIsSeenAfterTheCacheIsEmptied) {
  const Lectura activos{"select CODIGO, COD_CENTRO_ACTIVIDAD from OV_ACTIVO", false, nullptr, {}};
  TestConnection luis(*db_, "LUIS", "OVANTA_ADMIN");
  const QString antes = Leer(luis, activos, ldPorTabla);
  const quint64 ejecutadas = IBStatementCounts().Executed;
  EXPECT_EQ(S(Leer(luis, activos, ldPorTabla)), S(antes));
  EXPECT_EQ(IBStatementCounts().Executed, ejecutadas) << "read again from the connection's rows";

  // An administrator relabels a column: the connection keeps its rows until its cache is emptied
  // (the dictionary editor does on saving), a new connection reads the new label.
  TestConnection otra(*db_, "LUIS", "OVANTA_ADMIN");
  otra.transaction.StartTransaction();
  TIBSQL update;
  update.SetDatabase(&otra.database);
  update.SetTransaction(&otra.transaction);
  update.SetSQL(QStringLiteral(
      "update Z_DIC_CAMPOS set ETIQUETA = 'Centro nuevo' where NOMBRE_TABLA = 'OV_ACTIVO' and NOMBRE_CAMPO = "
      "'COD_CENTRO_ACTIVIDAD'"));
  update.ExecQuery();
  otra.transaction.Commit();
  EXPECT_EQ(S(Leer(luis, activos, ldPorTabla)), S(antes));
  luis.database.Cache().Vaciar();
  EXPECT_TRUE(Leer(luis, activos, ldPorTabla).contains("Etiqueta=Centro nuevo"));
  TestConnection nueva(*db_, "LUIS", "OVANTA_ADMIN");
  EXPECT_TRUE(Leer(nueva, activos, ldPorTabla).contains("Etiqueta=Centro nuevo"));
}

// The temporary tables and the datasets a form has settings for are read once per connection,
// for all names at once: rows added later are seen after the cache is emptied.
TEST_F(DictionaryBulk, TemporaryTablesAndFormDatasetsAddedLaterAreSeenAfterTheCacheIsEmptied) {
  TestConnection luis(*db_, "LUIS", "OVANTA_ADMIN");
  TComponent form;
  form.SetName(QStringLiteral("FORMNUEVA"));
  const std::vector<Lectura> lecturas{
      {"select NRO_ALBARAN, RAZON_SOCIAL from CAB_ALBARAN_VENTA", false, &form, "CAB"},
      {"select NRO_ALBARAN, RAZON_SOCIAL from W_NUEVA", false, nullptr, {}},
  };
  QStringList antes;
  for (const Lectura& lectura : lecturas) antes << Leer(luis, lectura, ldPorTabla);
  // An administrator adds them on another connection.
  TestConnection otra(*db_, "LUIS", "OVANTA_ADMIN");
  otra.transaction.StartTransaction();
  for (const char* sql :
       {"insert into Z_TABLAS_TEMPORALES (NOMBRE_TABLA_TEMPORAL, NOMBRE_TABLA_O_PROC) values ('W_NUEVA', "
        "'CAB_ALBARAN_VENTA')",
        "insert into Z_FORM_TABLA (COD_FORM, CODIGO, NOMBRE_TABLA) values ('FORMNUEVA', 'CAB', 'CAB_ALBARAN_VENTA')",
        "insert into Z_FORM_CAMPO (COD_FORM, COD_TABLA, NOMBRE_CAMPO, VISIBLE, POS_X, ANCHURA, POSICION) values "
        "('FORMNUEVA', 'CAB', 'RAZON_SOCIAL', 'N', 12, 21, 1)"}) {
    TIBSQL insert;
    insert.SetDatabase(&otra.database);
    insert.SetTransaction(&otra.transaction);
    insert.SetSQL(QLatin1String(sql));
    insert.ExecQuery();
  }
  otra.transaction.Commit();
  for (size_t i = 0; i < lecturas.size(); ++i) {
    SCOPED_TRACE(S(lecturas[i].statement));
    EXPECT_EQ(S(Leer(luis, lecturas[i], ldPorTabla)), S(antes[int(i)]));
  }
  luis.database.Cache().Vaciar();
  for (size_t i = 0; i < lecturas.size(); ++i) {
    SCOPED_TRACE(S(lecturas[i].statement));
    const QString ahora = Leer(luis, lecturas[i], ldPorTabla);
    EXPECT_NE(S(ahora), S(antes[int(i)]));
    EXPECT_EQ(S(ahora), S(Leer(luis, lecturas[i], ldPorColumna)));
  }
}

}  // namespace
}  // namespace ov::test
