// Reading a dataset's dictionary from the database.

#include "dictestdataset.h"

#include "../dbservices/test_trace_support.h"

#include "dbservices/ibcache.h"
#include "firebird/ibquery.h"

namespace ov::test {
namespace {

// The application's external dictionary on the fixture's DIC_EXTERNO, published by the main form
// while it lives.
struct ExternalDictionary {
  // Binds the query to the fixture's database and transaction and selects the DIC_EXTERNO rows of
  // one table through the P_TABLA parameter. It then makes the main form hook return the fake form
  // that wraps this query. The hook captures this, so the struct has to stay where it was built
  // for as long as the hook can be called.
  ExternalDictionary(TIBDatabase& db, TIBTransaction& tr) {
    query.SetDatabase(&db);
    query.SetTransaction(&tr);
    query.SetSQL({"select * from DIC_EXTERNO where TABLA = :P_TABLA"});
    AppHooks().MainForm = [this] { return &form; };
  }
  // Declared first, so it is built before the query and the form and destroyed after both.
  ov::test::AppHooksScope hooks;
  TIBQuery query;
  // Takes the query's address, so it must be declared after the query; members are built in
  // declaration order.
  TFakeMainForm form{&query};
};

class DictionaryReading : public DictionarySuite {
 protected:
  // Looks an entry up by name. When the entry is missing it records a non-fatal failure that names
  // it and still returns the null result.
  TCampo* Entry(TIBCustomDataSet& ds, const QString& name) {
    TCampo* campo = ds.Dictionary()->FindCampo(name);
    EXPECT_NE(campo, nullptr) << name.toStdString();
    return campo;
  }
  // The entry names in the dictionary's own order, so tests can check both the order and
  // duplicates.
  QStringList EntryNames(TIBCustomDataSet& ds) {
    QStringList names;
    for (const auto& campo : ds.Dictionary()->Campos()) names.append(campo->Campo());
    return names;
  }
};

TEST_F(DictionaryReading, ClosedDataSetIsDescribedByItsSelectedFieldsAndTheirTables) {
  // Committed first, so the reading has to start a transaction of its own; the check that follows
  // makes sure it also committed that transaction.
  tr.Commit();
  auto ds = NewDataSet(
      "select p.NRO_PEDIDO, p.DESCRIPCION, c.NOMBRE as NOMBRE_CAB, c.NOMBRE from PEDIDOS p "
      "join CABECERA c on c.X = p.A and c.Y = p.B");
  // false reads only the selected fields, not every column of the table. The alias NOMBRE_CAB and
  // the second NOMBRE each become an entry of their own.
  LeeDicInterno(ds.get(), false);

  EXPECT_FALSE(tr.Active()) << "the transaction it started is committed";
  EXPECT_EQ(EntryNames(*ds), QStringList({"NRO_PEDIDO", "DESCRIPCION", "NOMBRE_CAB", "NOMBRE"}));
  EXPECT_EQ(Entry(*ds, "DESCRIPCION")->Etiqueta(), QString::fromUtf8("Descripción del pedido"));
  EXPECT_EQ(Entry(*ds, "NOMBRE_CAB")->Etiqueta(), "Nombre de cabecera");
  EXPECT_EQ(Entry(*ds, "DESCRIPCION")->OjearDescCampo(), "NOMBRE");
  EXPECT_EQ(Entry(*ds, "DESCRIPCION")->OjearDescAnchura(), 40);
  EXPECT_EQ(Entry(*ds, "DESCRIPCION")->TabTitulo(), "Pedidos");
  EXPECT_TRUE(Entry(*ds, "DESCRIPCION")->TabGranTabla());
  EXPECT_FALSE(Entry(*ds, "NOMBRE_CAB")->TabGranTabla()) << "joined tables carry no table settings";
  EXPECT_EQ(ds->Dictionary()->Titulo(), "Pedidos");
  EXPECT_TRUE(ds->Dictionary()->GranTabla());
  EXPECT_TRUE(ds->Dictionary()->ProtegerNoNulo());
  EXPECT_EQ(ds->Dictionary()->TreeView(), "[A]\\DESCRIPCION");
  // LINEA is not among the selected fields, yet it is in the key: the key fields come from the
  // table, not from the select list.
  EXPECT_EQ(ds->PrimaryKeyFields(), QStringList({"NRO_PEDIDO", "LINEA"}));
}

// The same statement is read through the test dataset and through a plain query. Only the dataset
// takes the flags and the default value that come from the domains.
TEST_F(DictionaryReading, DomainsSetInputFlagsOnlyOutsideQueries) {
  auto ds = NewDataSet("select * from PEDIDOS");
  LeeDicInterno(ds.get(), false);
  TIBQuery query;
  query.SetDatabase(&db);
  query.SetTransaction(&tr);
  query.SetSQL({"select * from PEDIDOS"});
  LeeDicInterno(&query, false);

  struct Case {
    const char* column;
    bool codigo, sino, esCif, numerador;
  };
  // ACTIVO is a code and a yes/no field; CIF is a code and a CIF that is corrected; COD is only a
  // code; LINEA is a numerator; DESCRIPCION has none of these.
  for (const Case& c : {Case{"ACTIVO", true, true, false, false}, Case{"CIF", true, false, true, false},
                        Case{"COD", true, false, false, false}, Case{"LINEA", false, false, false, true},
                        Case{"DESCRIPCION", false, false, false, false}}) {
    SCOPED_TRACE(c.column);
    TCampo* campo = Entry(*ds, c.column);
    EXPECT_EQ(campo->Codigo(), c.codigo);
    EXPECT_EQ(campo->Sino(), c.sino);
    EXPECT_EQ(campo->EsCif(), c.esCif);
    EXPECT_EQ(campo->CorregirCIF(), c.esCif);
    EXPECT_EQ(campo->Numerador(), c.numerador);
    TCampo* inQuery = Entry(query, c.column);
    EXPECT_FALSE(inQuery->Codigo() || inQuery->Sino() || inQuery->EsCif() || inQuery->Numerador());
  }
  EXPECT_EQ(Entry(*ds, "COD")->ValDefecto(), "O'BRIEN");
  EXPECT_EQ(Entry(query, "COD")->ValDefecto(), "");
  EXPECT_EQ(Entry(*ds, "PRECIO")->RDBFieldScale(), 4);
  EXPECT_EQ(Entry(*ds, "PRECIO")->MinScale(), 3);
  EXPECT_EQ(Entry(*ds, "COSTE")->MinScale(), -1);
}

// The connected user's protections: PROTEGIDO is read-only outright, while CONDICIONADO is
// protected for writing only under its condition. IMPORTE's protection belongs to another user and
// is not applied.
TEST_F(DictionaryReading, ProtectionsOfTheConnectedUser) {
  auto ds = NewDataSet("select * from PEDIDOS");
  LeeDicInterno(ds.get(), false);
  TCampo* protegido = Entry(*ds, "PROTEGIDO");
  EXPECT_TRUE(protegido->SoloLectura());
  TCampo* condicionado = Entry(*ds, "CONDICIONADO");
  EXPECT_FALSE(condicionado->SoloLectura()) << "the condition decides";
  EXPECT_TRUE(condicionado->ProtegerEscritura());
  EXPECT_EQ(condicionado->CondProteger(), "ACTIVO = 'S'");
  EXPECT_TRUE(Entry(*ds, "SECRETO")->ProtegerLectura());
  EXPECT_FALSE(Entry(*ds, "IMPORTE")->SoloLectura()) << "another user's protection";
}

// The owner's name and the dataset's name choose the form settings that override the dictionary.
// With no owner, or with the dataset PEDIDOS_LAR, OCULTO keeps the dictionary's hidden state and
// zero width.
TEST_F(DictionaryReading, VisibilityFromTheDictionaryAndTheFormOverrides) {
  struct Case {
    const char* owner;
    const char* dataSet;
    bool ocultoVisible;
    int ocultoAnchura;
  };
  for (const Case& c :
       {Case{"", "PED", false, 0}, Case{"FORMPEDIDOS", "PED", true, 12}, Case{"FORMPEDIDOS_2", "PED", true, 12},
        Case{"FORMULARIO_DE_PEDIDOS", "PED", false, 0}, Case{"FORMPEDIDOS", "PEDIDOS_LAR", false, 0},
        // A form's name in any case, and a definition written in any case.
        Case{"FormPedidos_3", "PED", true, 12}, Case{"FormMixto", "PED", true, 7}, Case{"FORMMIXTO", "PED", true, 7}}) {
    SCOPED_TRACE(std::string(c.owner) + "." + c.dataSet);
    TComponent owner;
    owner.SetName(c.owner);
    // The owner is named by the case and the dataset by the code of its form table, which together
    // find the form's settings.
    auto ds = NewDataSet("select * from PEDIDOS", &owner, c.dataSet);
    LeeDicInterno(ds.get(), false);
    EXPECT_EQ(Entry(*ds, "OCULTO")->Visible(), c.ocultoVisible);
    EXPECT_EQ(Entry(*ds, "OCULTO")->Anchura(), c.ocultoAnchura);
    EXPECT_TRUE(Entry(*ds, "DESCRIPCION")->Visible()) << "overrides are per field";
  }
}

// Both tables hide COD_EMPRESA. QX7_DATOS gets the filter on the current company and no group,
// while QX7_OTROS takes its filter and group from the extended dictionary.
TEST_F(DictionaryReading, CompanyColumnIsHiddenAndFilteredUnlessTheExtendedDictionarySaysOtherwise) {
  struct Case {
    const char* table;
    const char* filter;
    const char* group;
  };
  for (const Case& c : {Case{"QX7_DATOS", "=@EMPRESA", ""}, Case{"QX7_OTROS", "=B", "GRUPO"}}) {
    SCOPED_TRACE(c.table);
    auto ds = NewDataSet(QStringLiteral("select * from ") + c.table);
    LeeDicInterno(ds.get(), false);
    TCampo* empresa = Entry(*ds, "COD_EMPRESA");
    EXPECT_FALSE(empresa->Visible());
    EXPECT_EQ(empresa->FiltroPorDefecto(), c.filter);
    EXPECT_EQ(empresa->AgrupConsolidacion(), c.group);
  }
}

// A W_ table is read with its base table, PEDIDOS, as the alternative name. Columns the base table
// may not describe, such as NOMBRE_INSTALACION and COD_USUARIO, still get labels.
TEST_F(DictionaryReading, TemporaryTableTakesTheDictionaryOfItsBaseTable) {
  auto ds = NewDataSet("select * from W_PEDIDOS");
  LeeDicInterno(ds.get(), false);
  EXPECT_EQ(ds->Dictionary()->GetSelectedTable(0)->AltTableName, "PEDIDOS");
  EXPECT_EQ(Entry(*ds, "DESCRIPCION")->Etiqueta(), QString::fromUtf8("Descripción del pedido"));
  EXPECT_EQ(Entry(*ds, "NOMBRE_INSTALACION")->Etiqueta(), "Empresa");
  EXPECT_EQ(Entry(*ds, "COD_USUARIO")->Etiqueta(), "Usuario");

  // true reads the whole table, which puts the temporary table's own columns first and then every
  // column of the base.
  LeeDicInterno(ds.get(), true);
  const QStringList names = EntryNames(*ds);
  ASSERT_GE(names.size(), 3);
  EXPECT_EQ(names.mid(0, 2), QStringList({"NOMBRE_INSTALACION", "COD_USUARIO"}));
  EXPECT_EQ(Entry(*ds, "DESCRIPCION")->Etiqueta(), QString::fromUtf8("Descripción del pedido"));
  EXPECT_TRUE(names.contains("PRECIO")) << "every column of the base table";
}

// The entries of an execute procedure are its input parameters (P_) and output parameters (S_).
// They are sorted before the check because the test does not fix their order.
TEST_F(DictionaryReading, ExecuteProcedureDescribesEveryParameterAndKeepsTheKeyFields) {
  auto ds = NewDataSet("execute procedure GEN_PEDIDOS 1, null");
  // Set before the reading, to show that reading a procedure leaves key fields that were already
  // set untouched.
  ds->PrimaryKeyFields() = {"ANTERIOR"};
  LeeDicInterno(ds.get(), false);
  QStringList names = EntryNames(*ds);
  names.sort();
  EXPECT_EQ(names, QStringList({"P_LINEA", "P_NRO_PEDIDO", "S_VALOR"}));
  EXPECT_EQ(Entry(*ds, "S_VALOR")->Etiqueta(), "Valor");
  EXPECT_EQ(ds->PrimaryKeyFields(), QStringList({"ANTERIOR"}));
}

// A second reading refills the same dictionary object instead of replacing it, and the entries are
// not added twice.
TEST_F(DictionaryReading, RereadingRefillsTheSameDictionary) {
  auto ds = NewDataSet("select NRO_PEDIDO, DESCRIPCION from PEDIDOS");
  LeeDicInterno(ds.get(), false);
  TDicInterno* first = ds->Dictionary();
  LeeDicInterno(ds.get(), false);
  EXPECT_EQ(ds->Dictionary(), first);
  EXPECT_EQ(EntryNames(*ds), QStringList({"NRO_PEDIDO", "DESCRIPCION"}));
}

// The external dictionary is reached through the main form hook. OpenWithDictionary then opens the
// dataset and applies the DIC_EXTERNO rows on top of the internal dictionary.
TEST_F(DictionaryReading, ExternalDictionaryOfTheMainForm) {
  ExternalDictionary external(db, tr);
  ASSERT_EQ(GetDataSetDicExterno(), &external.query);

  auto ds = NewDataSet("select * from PEDIDOS");
  ds->OpenWithDictionary();
  EXPECT_EQ(ds->TableName(), "PEDIDOS");
  TCampo* oculto = Entry(*ds, "OCULTO");
  EXPECT_TRUE(oculto->Visible()) << "S_VISIBLE 'S' makes a hidden entry eligible and shows it";
  EXPECT_EQ(oculto->Etiqueta(), "Visto fuera");
  EXPECT_EQ(oculto->Anchura(), 0) << "a width that is not a number is skipped";
  EXPECT_EQ(oculto->Posicion(), 3);
  EXPECT_EQ(oculto->Salto(), 2);
  TCampo* descripcion = Entry(*ds, "DESCRIPCION");
  EXPECT_FALSE(descripcion->Visible());
  EXPECT_EQ(descripcion->Anchura(), 15);
  EXPECT_TRUE(descripcion->SoloLectura());
  EXPECT_EQ(ds->FieldByName("OCULTO")->DisplayLabel(), "Visto fuera");
}

// LeeValoresDefecto adds each column that has an external default, here DESCRIPCION, to the insert
// statement as a literal. Columns that were already there stay put.
TEST_F(DictionaryReading, ExternalDefaultValuesGoIntoTheInsertStatement) {
  ExternalDictionary external(db, tr);

  auto ds = NewDataSet("select * from PEDIDOS");
  ds->SetInsertSQL({"insert into PEDIDOS (NRO_PEDIDO, LINEA) values (:NRO_PEDIDO, :LINEA)"});
  LeeValoresDefecto(ds.get());
  EXPECT_EQ(ds->InsertSQL().join("\n").toStdString(),
            QString::fromUtf8("insert into PEDIDOS (NRO_PEDIDO, LINEA, DESCRIPCION) values (:NRO_PEDIDO, :LINEA, "
                              "'Sin descripción')")
                .toStdString());
}

// A database without a dictionary: datasets open with plain fields.
class NoDictionary : public DatabaseFixture {
 protected:
  // A database holding only table T and none of the dictionary tables.
  static void SetUpTestSuite() {
    CreateDatabase(QStringLiteral("datasets_nodic"), QStringLiteral("create table T (A integer, B varchar(10));"));
  }
  void SetUp() override { Attach(); }
};

// Opening with a dictionary on such a database gives plain fields and no key. The trace must show
// the reading's start and end markers with no warning or error in between.
TEST_F(NoDictionary, DataSetsOpenWithPlainFields) {
  TraceFile trace;
  TDicTestDataSet ds;
  ds.SetDatabase(&db);
  ds.SetTransaction(&tr);
  ds.SetSelectSQL({"select * from T"});
  ds.OpenWithDictionary();
  EXPECT_EQ(ds.Dictionary()->CampoCount(), 0);
  EXPECT_EQ(ds.Dictionary()->SelectedFieldCount(), 2);
  EXPECT_EQ(ds.Fields().Count(), 2);
  EXPECT_TRUE(ds.PrimaryKeyFields().isEmpty());
  const QString traced = trace.Text();
  EXPECT_TRUE(traced.contains("LeeDicInterno...") && traced.contains("...LeeDicInterno"));
  EXPECT_FALSE(traced.contains("(warning") || traced.contains("(error")) << traced.toStdString();
}

}  // namespace
}  // namespace ov::test
