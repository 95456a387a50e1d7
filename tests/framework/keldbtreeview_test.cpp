// The data tree view on a real database: the forest built from reference fields and coded keys
// (order, orphans, cycles), the dataset and the tree following each other, captions, inserting,
// and moving nodes with reference fields, coded keys and line numbers.
#include "../firebird/fbtestfixture.h"
#include "errorof.h"
#include "guitestsupport.h"
#include "raisinglink.h"

#include "datasets/kelibdataset.h"
#include "dbservices/ibfbdefaultvalues.h"
#include "firebird/ibsql.h"
#include "framework/keldbtreeview.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/fields.h"

#include <functional>
#include <memory>

namespace ov::test {

using namespace ov::testing;

namespace {

// Each test writes its rows under a group or document number of its own, builds a dataset over
// them with hand-written SQL, and then shows the tree and links it to that dataset.
class KelDBTreeViewTest : public DatabaseFixture {
 protected:
  // Builds the database once for the whole suite. ARBOL links a row to its parent through
  // COD_PADRE. ARBOL_COD nests rows by '|'-separated codes. ARBOL_LIN nests numbered lines through
  // NRO_PADRE. Each table also gets a row in Z_DIC_TABLAS with its description.
  static void SetUpTestSuite() {
    CreateDatabase(QStringLiteral("keldbtreeview"), QStringLiteral(R"(
create table ARBOL (GRUPO ENTERO not null, ID ENTERO not null, COD_PADRE ENTERO, NOMBRE NOMBRE, ESTADO COD_CORTO,
  primary key (GRUPO, ID));
create table ARBOL_COD (GRUPO ENTERO not null, CODIGO COD_IDENT not null, NOMBRE NOMBRE, primary key (GRUPO, CODIGO));
create table ARBOL_LIN (NRO_DOC ENTERO not null, NRO_LINEA NUM_LINEA not null, NRO_PADRE ENTERO, NOMBRE NOMBRE,
  primary key (NRO_DOC, NRO_LINEA));
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('ARBOL', 'Árbol');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('ARBOL_COD', 'Árbol de códigos');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('ARBOL_LIN', 'Árbol de líneas');
commit;
)"),
                   {.contents = DatabaseContents::Demo});
  }

  void SetUp() override { Attach(); }
  // Releases the tree, then its source, then the dataset it reads, each before the thing it points
  // to. All three are gone before the base teardown runs.
  void TearDown() override {
    tree.reset();
    source.reset();
    ds.reset();
    DatabaseFixture::TearDown();
  }

  // A group of rows of its own for each test.
  static int NuevoGrupo() {
    // Shared by all tests in the process and never reused, so rows that earlier tests committed
    // stay out of later selects. The first call returns 1.
    static int grupo = 0;
    return ++grupo;
  }

  // Rows of ARBOL (id, parent or 0 for none, name) in the given order, and the tree over them.
  void Referencias(const QList<std::tuple<int, int, QString>>& filas) {
    // Takes a new group, so only this call's rows are selected below.
    grupo = NuevoGrupo();
    // A parent of 0 is written as SQL null, which makes the row a root.
    for (const auto& [id, padre, nombre] : filas)
      Exec(QStringLiteral("insert into ARBOL (GRUPO, ID, COD_PADRE, NOMBRE) values (%1, %2, %3, '%4')")
               .arg(grupo)
               .arg(id)
               .arg(padre ? QString::number(padre) : QStringLiteral("null"))
               .arg(nombre));
    // "order by NRO_ORDEN" is a placeholder that Abrir swaps for "order by ID desc". Rows
    // therefore reach the tree from the highest ID down.
    Abrir("select GRUPO, ID, COD_PADRE, NOMBRE, ESTADO from ARBOL where GRUPO = " + QString::number(grupo) +
              " order by NRO_ORDEN",
          "ARBOL", "GRUPO, ID, COD_PADRE, NOMBRE, ESTADO", "GRUPO = :OLD_GRUPO and ID = :OLD_ID");
    // COD_PADRE holds the ID of the parent row.
    tree->SetRefFieldName("COD_PADRE");
    tree->SetKeyFieldName("ID");
    Enlazar();
  }

  // No reference field is set here, so the levels come from the codes alone. For example, "01|02"
  // falls under "01". Each name is "N " plus the code.
  void Codigos(const QStringList& codigos) {
    grupo = NuevoGrupo();
    for (const QString& codigo : codigos)
      Exec(QStringLiteral("insert into ARBOL_COD (GRUPO, CODIGO, NOMBRE) values (%1, '%2', 'N %2')")
               .arg(grupo)
               .arg(codigo));
    // Ordering by CODIGO delivers every parent code before the codes that extend it.
    Abrir("select GRUPO, CODIGO, NOMBRE from ARBOL_COD where GRUPO = " + QString::number(grupo) + " order by CODIGO",
          "ARBOL_COD", "GRUPO, CODIGO, NOMBRE", "GRUPO = :OLD_GRUPO and CODIGO = :OLD_CODIGO");
    tree->SetKeyFieldName("CODIGO");
    Enlazar();
  }

  // Lines (number, parent number or 0) of a document of its own.
  void Lineas(const QList<std::pair<int, int>>& lineas) {
    // Uses the new number as the document number; ARBOL_LIN has no GRUPO column.
    grupo = NuevoGrupo();
    for (const auto& [linea, padre] : lineas)
      Exec(QStringLiteral("insert into ARBOL_LIN (NRO_DOC, NRO_LINEA, NRO_PADRE, NOMBRE) values (%1, %2, %3, 'L%2')")
               .arg(grupo)
               .arg(linea)
               .arg(padre ? QString::number(padre) : QStringLiteral("null")));
    Abrir("select NRO_DOC, NRO_LINEA, NRO_PADRE, NOMBRE from ARBOL_LIN where NRO_DOC = " + QString::number(grupo) +
              " order by NRO_LINEA",
          "ARBOL_LIN", "NRO_DOC, NRO_LINEA, NRO_PADRE, NOMBRE",
          "NRO_DOC = :OLD_NRO_DOC and NRO_LINEA = :OLD_NRO_LINEA");
    const int doc = grupo;
    // Set after Abrir, which leaves OnNewRecord unset for ARBOL_LIN. Records that the tree inserts
    // get this document number.
    ds->OnNewRecord = [doc](TDataSet* d) { d->FieldByName("NRO_DOC")->SetAsInteger(doc); };
    tree->SetRefFieldName("NRO_PADRE");
    tree->SetKeyFieldName("NRO_LINEA");
    Enlazar();
  }

  void Abrir(QString select, const QString& tabla, const QString& columnas, const QString& clave) {
    // Commits the rows inserted so far and keeps the transaction open for the dataset.
    tr.CommitRetaining();
    // The column list must use exactly ", " as separator. It yields both the insert parameters and
    // the update assignments.
    const QStringList nombres = columnas.split(QStringLiteral(", "));
    QStringList params, sets;
    for (const QString& n : nombres) params << ":" + n;
    for (const QString& n : nombres) sets << n + " = :" + n;
    // The rows in the order they were written (ARBOL has no column for it: by its key).
    select.replace(QStringLiteral("order by NRO_ORDEN"), QStringLiteral("order by ID desc"));
    ds = std::make_unique<TKelIBDataSet>();
    ds->SetDatabase(&db);
    ds->SetTransaction(&tr);
    ds->SetSelectSQL({select});
    ds->SetInsertSQL({"insert into " + tabla + " (" + columnas + ") values (" + params.join(", ") + ")"});
    // Update and delete find the row through the OLD_ parameters of the key.
    ds->SetModifySQL({"update " + tabla + " set " + sets.join(", ") + " where " + clave});
    ds->SetDeleteSQL({"delete from " + tabla + " where " + clave});
    // A copy is needed because remove() changes the string in place. For example, "GRUPO =
    // :OLD_GRUPO and ID = :OLD_ID" becomes "GRUPO = :GRUPO and ID = :ID".
    QString refresh = clave;
    ds->SetRefreshSQL({"select " + columnas + " from " + tabla + " where " + refresh.remove(QStringLiteral("OLD_"))});
    const int g = grupo;
    // Only tables with a GRUPO column get it filled on new records.
    if (tabla != QLatin1String("ARBOL_LIN"))
      ds->OnNewRecord = [g](TDataSet* d) { d->FieldByName("GRUPO")->SetAsInteger(g); };
    source = std::make_unique<TDataSource>();
    source->SetDataSet(ds.get());
    tree = std::make_unique<TKelDBTreeView>(nullptr);
    tree->SetLabelFieldName("NOMBRE");
    tree->resize(300, 400);
  }

  // The tree is shown and linked before the dataset opens. Opening then loads the tree with no
  // call to LoadTree, as the first test relies on.
  void Enlazar() {
    ShowAndActivate(tree.get());
    tree->SetDataSource(source.get());
    ds->Open();
  }

  // The tree as text: captions, children in parentheses.
  static QString Arbol(TTreeNode* padre, const TKelDBTreeView& view) {
    QStringList partes;
    // Items() is not const, hence the const_cast.
    const int count = padre ? padre->Count() : const_cast<TKelDBTreeView&>(view).Items().TopLevelCount();
    for (int i = 0; i < count; ++i) {
      TTreeNode* n = padre ? padre->Items(i) : const_cast<TKelDBTreeView&>(view).Items().TopLevel(i);
      partes << n->Text() + (n->HasChildren() ? "(" + Arbol(n, view) + ")" : QString());
    }
    return partes.join(u',');
  }
  QString Arbol() const { return Arbol(nullptr, *tree); }

  // Returns the centre of the node's row in view coordinates. MakeVisible comes first so that the
  // rectangle belongs to a row on screen.
  QPoint Punto(const QVariant& clave) {
    TTreeNode* node = tree->FindNode(clave);
    EXPECT_NE(node, nullptr) << clave.toString().toStdString();
    node->MakeVisible();
    return tree->visualItemRect(node).center();
  }
  void Seleccionar(const QVariant& clave) { tree->SetSelected(tree->FindNode(clave)); }
  // MoveNode takes the selected node as the one to move and a point for the target, so the source
  // is selected first.
  bool Mover(const QVariant& desde, const QVariant& hasta, bool asSibling = false) {
    Seleccionar(desde);
    const QPoint p = Punto(hasta);
    return tree->MoveNode(p.x(), p.y(), asSibling);
  }

  // Reads through the test's own transaction, so the dataset's posted writes show. Each row's
  // values are joined by ':', as in "10000:0:L10000".
  QStringList Filas(const QString& sql) {
    TIBSQL q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetSQL(sql);
    q.ExecQuery();
    QStringList filas;
    for (; !q.Eof(); q.Next()) {
      QStringList valores;
      for (int i = 0; i < q.Current()->Count(); ++i) valores << q.Fields(i)->AsString();
      filas << valores.join(u':');
    }
    return filas;
  }

  int grupo = 0;
  std::unique_ptr<TKelIBDataSet> ds;
  std::unique_ptr<TDataSource> source;
  std::unique_ptr<TKelDBTreeView> tree;
};

}  // namespace

// Rows arrive as 5, 4, 3, 2, 1. Parent 99 does not exist, so 5 becomes a root. Siblings keep the
// order they arrived in: Huérfano before Raíz, Hija before Hijo. The first record is current after
// opening, so its node is selected.
TEST_F(KelDBTreeViewTest, ChildrenDeliveredFirstAndOrphansBuildTheForest) {
  // Read by ID descending: the grandchild comes first, the roots last.
  Referencias({{1, 0, "Raíz"}, {2, 1, "Hijo"}, {3, 2, "Nieto"}, {4, 1, "Hija"}, {5, 99, "Huérfano"}});
  EXPECT_EQ(Arbol(), "Huérfano,Raíz(Hija,Hijo(Nieto))");
  EXPECT_EQ(tree->Selected()->Text(), "Huérfano") << "the current record's node";
}

// codigos is the list of keys the error names, separated by ';'.
struct CicloCase {
  const char* name;
  QList<std::tuple<int, int, QString>> filas;
  QString arbol;
  QString codigos;
};

class KelDBTreeViewCiclos : public KelDBTreeViewTest, public ::testing::WithParamInterface<CicloCase> {};

TEST_P(KelDBTreeViewCiclos, AreReportedAndShownAtTheTopLevel) {
  const CicloCase& c = GetParam();
  // The error is raised while Referencias opens and loads; ErrorOf keeps its message.
  const QString error = ErrorOf([&] { Referencias(c.filas); });
  EXPECT_EQ(error,
            "Error en la estructura de los datos, posiblemente existe una dependencia cíclica.\r\n"
            "Códigos afectados: " +
                c.codigos);
  // Rows caught in a cycle still appear at the top level. In the first case 3 arrives first and
  // holds 2 beneath it, as "B(A)".
  EXPECT_EQ(Arbol(), c.arbol);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KelDBTreeViewCiclos,
    ::testing::Values(CicloCase{"TwoNameEachOther", {{1, 0, "Raíz"}, {2, 3, "A"}, {3, 2, "B"}}, "Raíz,B(A)", "3;2"},
                      CicloCase{"OneNamesItself", {{1, 0, "Raíz"}, {7, 7, "Solo"}}, "Raíz,Solo", "7"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each code level becomes a tree level.
TEST_F(KelDBTreeViewTest, CodedKeysMakeLevelsAndJoinedCaptions) {
  Codigos({"01", "01|02", "01|02|05", "03"});
  EXPECT_EQ(Arbol(), "N 01(N 01|02(N 01|02|05)),N 03");
  // With joined captions, a node shows the last segment of its code before the label, for example
  // "02 - N 01|02". The option only shows after LoadTree runs again.
  tree->SetJoinIdAndLabel(true);
  tree->LoadTree();
  EXPECT_EQ(Arbol(), "01 - N 01(02 - N 01|02(05 - N 01|02|05)),03 - N 03");
}

TEST_F(KelDBTreeViewTest, TreeAndDatasetFollowEachOther) {
  Referencias({{1, 0, "Uno"}, {2, 1, "Dos"}, {3, 0, "Tres"}});
  // Selecting a node moves the dataset to its record.
  Seleccionar(2);
  EXPECT_EQ(ds->FieldByName("NOMBRE")->AsString(), "Dos");
  ds->First();
  EXPECT_EQ(tree->Selected()->Text(), "Tres");
  // Moving the dataset selects the matching node and expands its parent.
  ds->Locate("ID", 2, {});
  EXPECT_EQ(tree->Selected()->Text(), "Dos");
  EXPECT_TRUE(tree->Selected()->Parent()->Expanded());
}

TEST_F(KelDBTreeViewTest, ChangesOfShownFieldsOnlyTouchTheTree) {
  Referencias({{1, 0, "Uno"}, {2, 0, "Dos"}});
  Seleccionar(1);
  // Rows arrive with ID descending, so "Dos" is listed before "Uno".
  ds->Edit();
  ds->FieldByName("ESTADO")->SetAsString("X");
  EXPECT_EQ(Arbol(), "Dos,Uno");
  // A change to the label field renames the node while the record is still in edit.
  ds->FieldByName("NOMBRE")->SetAsString("Único");
  EXPECT_EQ(Arbol(), "Dos,Único");
  // A change to the reference field moves the node; it is checked only after Post.
  ds->FieldByName("COD_PADRE")->SetAsInteger(2);
  ds->Post();
  EXPECT_EQ(Arbol(), "Dos(Único)");
}

// The label is taken as typed into a one-line field: a pasted line end dropped, a TAB refused.
TEST_F(KelDBTreeViewTest, EditingACaptionWritesTheLabel) {
  Referencias({{1, 0, "Uno"}});
  const struct {
    const char* tecleado;
    const char* guardado;
    bool rechazado;
  } casos[] = {{"Primero", "Primero", false}, {"Pegado\r\n", "Pegado", false}, {"Con\ttabulador", "Pegado", true}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.tecleado);
    bool rechazado = false;
    try {
      tree->EditingEnd(tree->FindNode(1), caso.tecleado, false);
    } catch (const std::exception&) {
      rechazado = true;
    }
    EXPECT_EQ(rechazado, caso.rechazado);
    // The database is read back, so the new label has been posted, not only shown.
    EXPECT_EQ(Filas("select NOMBRE from ARBOL where GRUPO = " + QString::number(grupo)), QStringList{caso.guardado});
    TTreeNode* node = tree->FindNode(1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Text(), caso.guardado);
  }
}

TEST_F(KelDBTreeViewTest, InsertingNodesMakesRecords) {
  Codigos({"A", "A|B"});
  tree->DefaultValues()->Add()->SetFieldName("NOMBRE");
  Seleccionar("A");
  // The child of "A" coded "C" gets the key "A|C". Its NOMBRE ends up empty although "Nuevo" was
  // passed, because the empty default for NOMBRE is applied afterwards.
  ASSERT_TRUE(tree->InsertNode(-2, 0, "Nuevo", "C", true));
  EXPECT_EQ(Filas("select CODIGO, NOMBRE from ARBOL_COD where GRUPO = " + QString::number(grupo) + " order by 1"),
            QStringList({"A:N A", "A|B:N A|B", "A|C:"}))
      << "the default value comes after the label";
  // A node the user names: Esc leaves no node behind, a caption makes the record.
  ASSERT_TRUE(tree->InsertNode(-2, 0, QString(), QVariant(), false));
  TTreeNode* nuevo = tree->Selected();
  EXPECT_EQ(nuevo->Text(), "Cambiar");
  tree->EditingEnd(nuevo, nuevo->Text(), true);
  // No node with a null key remains once the unnamed insert is dropped.
  EXPECT_EQ(tree->FindNode(QVariant()), nullptr);
  tree->DefaultValues()->Clear();
  tree->SetJoinIdAndLabel(true);
  Seleccionar("A|B");
  ASSERT_TRUE(tree->InsertNode(-2, 0, QString(), QVariant(), true));
  // With joined captions, the typed text is split. "D" is appended to the parent's code, giving
  // "A|B|D", and "Nombre de D" becomes the label.
  tree->EditingEnd(tree->Selected(), "D - Nombre de D", false);
  EXPECT_TRUE(Filas("select CODIGO, NOMBRE from ARBOL_COD where GRUPO = " + QString::number(grupo) + " order by 1")
                  .contains("A|B|D:Nombre de D"));
  EXPECT_EQ(tree->Selected()->Text(), "D - Nombre de D");
}

TEST_F(KelDBTreeViewTest, AMultiSelectGridAndTheTreeShareTheirSelection) {
  Referencias({{1, 0, "Uno"}, {2, 1, "Dos"}, {3, 0, "Tres"}});
  TDBGrid grid(nullptr);
  grid.SetDataSource(source.get());
  grid.SetOptions(grid.Options() | dgMultiSelect);
  // Linking a multi-select grid makes the tree multi-select too.
  tree->SetRejilla(&grid);
  EXPECT_TRUE(tree->MultiSelect());
  tree->FindNode(1)->SetSelected(true);
  tree->FindNode(3)->SetSelected(true);
  // Each node selected in the tree becomes a bookmark in the grid's selected rows.
  ASSERT_EQ(grid.SelectedRows().Count(), 2);
  QStringList nombres;
  for (int i = 0; i < grid.SelectedRows().Count(); ++i) {
    ds->GotoBookmark(grid.SelectedRows().Items(i));
    nombres << ds->FieldByName("NOMBRE")->AsString();
  }
  nombres.sort();
  EXPECT_EQ(nombres, QStringList({"Tres", "Uno"}));
  grid.SelectedRows().Clear();
  ds->Locate("ID", 2, {});
  grid.SelectedRows().SetCurrentRowSelected(true);
  // Pulls the grid's selection into the tree; the grid's own list is left as it was.
  tree->SincronizarSeleccion();
  ASSERT_EQ(tree->SelectionCount(), 1);
  EXPECT_EQ(tree->Selections(0)->Text(), "Dos");
  EXPECT_EQ(grid.SelectedRows().Count(), 1) << "the grid keeps its own choice";
}

TEST_F(KelDBTreeViewTest, KeysMoveAmongSiblingsAndCancelAnEdit) {
  Referencias({{1, 0, "Uno"}, {2, 1, "Dos"}, {3, 1, "Tres"}, {4, 1, "Cuatro"}});
  Seleccionar(3);
  tree->setFocus();
  // The siblings under "Uno" arrive as Cuatro, Tres, Dos. Ctrl+Home goes to the first of them and
  // moves the dataset along; Ctrl+End goes to the last.
  KeyTo(tree.get(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(tree->Selected()->Text(), "Cuatro");
  EXPECT_EQ(ds->FieldByName("NOMBRE")->AsString(), "Cuatro");
  KeyTo(tree.get(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(tree->Selected()->Text(), "Dos");
  ds->Edit();
  // Escape cancels the dataset's edit and returns it to browse.
  KeyTo(tree.get(), Qt::Key_Escape);
  EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(KelDBTreeViewTest, LoadingWhileEditingLeavesTheTreeEmptyUntilTheNextLoad) {
  Referencias({{1, 0, "Uno"}});
  ds->Edit();
  // A load while the dataset is in edit leaves no nodes at all.
  tree->LoadTree();
  EXPECT_EQ(tree->Items().Count(), 0);
  ds->Cancel();
  tree->LoadTree();
  EXPECT_EQ(Arbol(), "Uno");
}

TEST_F(KelDBTreeViewTest, ANewLineTakesANumberBeforeTheNodeThatFollowsItsPlace) {
  Lineas({{10000, 0}, {20000, 10000}, {30000, 0}});
  Seleccionar(10000);
  // Inserts a child of 10000 after its last child, 20000.
  ASSERT_TRUE(tree->InsertNode(-2, 0, QString(), QVariant(), true));
  tree->EditingEnd(tree->Selected(), "Nueva", false);
  // The next line is 30000, so the new line takes the middle number 25000, with 10000 as parent.
  EXPECT_EQ(Filas("select NRO_LINEA, coalesce(NRO_PADRE, 0), NOMBRE from ARBOL_LIN where NRO_DOC = " +
                  QString::number(grupo) + " order by 1"),
            QStringList({"10000:0:L10000", "20000:10000:L20000", "25000:10000:Nueva", "30000:0:L30000"}));
  EXPECT_EQ(Arbol(), "L10000(L20000,Nueva),L30000");
}

// The tree's walks over its dataset with a linked detail that raises when the controls are enabled
// again: the error reaches the caller (or the application's handler, for a change of the selection),
// the controls end enabled, the current record stays (also when moving a line left it on a child),
// nothing is moved and the tree loads again afterwards.
TEST_F(KelDBTreeViewTest, AWalkWithARaisingLinkRaisesAndRestores) {
  std::unique_ptr<TDBGrid> grid;
  const auto referencias = [this] {
    Referencias({{1, 0, "Uno"}, {2, 1, "Dos"}, {3, 0, "Tres"}});
    ds->Locate("ID", 2, {});
  };
  // Errors from a change of selection reach the application's handler as posted reports, not the
  // caller. ProcessPosted delivers them, and the first report's message is returned.
  const auto reportado = [] {
    ProcessPosted();
    const auto reports = TakeExceptionReports();
    return reports.empty() ? QStringLiteral("(no error)") : reports.front().message;
  };
  const struct {
    const char* name;
    std::function<void()> preparar;
    std::function<QString()> run;
  } walks[] = {
      {"Load", referencias, [&] { return ErrorOf([&] { tree->LoadTree(); }); }},
      {"DoSelectionChanged",
       [&] {
         referencias();
         grid = std::make_unique<TDBGrid>(nullptr);
         grid->SetDataSource(source.get());
         grid->SetOptions(grid->Options() | dgMultiSelect);
         tree->SetRejilla(grid.get());
       },
       [&] {
         tree->FindNode(3)->SetSelected(true);
         return reportado();
       }},
      {"MoveLineNumber",
       [&] {
         Lineas({{10000, 0}, {20000, 10000}, {30000, 20000}, {40000, 0}, {50000, 40000}});
         Seleccionar(20000);
       },
       [&] { return ErrorOf([&] { Mover(20000, 40000); }); }},
  };
  for (const auto& walk : walks) {
    SCOPED_TRACE(walk.name);
    walk.preparar();
    // Field 1 is ID for ARBOL and NRO_LINEA for ARBOL_LIN: the current record's key before the
    // walk.
    const QString clave = ds->Fields().Fields(1)->AsString();
    const QString arbol = Arbol();
    {
      // The detail raises only while this link lives. Closing the scope removes it before the
      // dataset is checked.
      RaisingLink link(source.get());
      EXPECT_EQ(walk.run(), "detail failed");
      EXPECT_GE(link.raised, 1);
    }
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(ds->Fields().Fields(1)->AsString(), clave);
    tree->LoadTree();
    EXPECT_EQ(Arbol(), arbol) << "nothing was moved and the tree loads again";
    // The grid is unlinked before it is destroyed, and the next walk starts without one.
    if (grid) tree->SetRejilla(nullptr);
    grid.reset();
  }
}

// ---- moving ----

struct MoverCodigoCase {
  const char* name;
  QStringList codigos;
  QString desde, hasta;
  QStringList despues;
};

class KelDBTreeViewMoverCodigo : public KelDBTreeViewTest, public ::testing::WithParamInterface<MoverCodigoCase> {};

// Only the moved node and its descendants get new codes. "A|BB" keeps its code although it starts
// with "A|B".
TEST_P(KelDBTreeViewMoverCodigo, RewritesTheSubtreeOnly) {
  const MoverCodigoCase& c = GetParam();
  Codigos(c.codigos);
  ASSERT_TRUE(Mover(c.desde, c.hasta));
  EXPECT_EQ(Filas("select CODIGO from ARBOL_COD where GRUPO = " + QString::number(grupo) + " order by 1"), c.despues);
  // The moved node's new key is the target's key plus the last segment of its old one. For
  // example, "A|B" onto "C" becomes "C|B".
  EXPECT_NE(tree->FindNode(c.hasta + "|" + c.desde.section(u'|', -1)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KelDBTreeViewMoverCodigo,
    ::testing::Values(
        MoverCodigoCase{
            "UnderAnotherRoot", {"A", "A|B", "A|B|X", "A|BB", "C"}, "A|B", "C", {"A", "A|BB", "C", "C|B", "C|B|X"}},
        MoverCodigoCase{"ARootUnderAnother", {"A", "A|X", "C"}, "A", "C", {"C", "C|A", "C|A|X"}},
        MoverCodigoCase{"PatternCharactersAreLiteral",
                        {"A", "A|%", "A|%|X", "A|%Y", "A|_", "A|_Z", "C"},
                        "A|%",
                        "C",
                        {"A", "A|%Y", "A|_", "A|_Z", "C", "C|%", "C|%|X"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KelDBTreeViewTest, MovingOntoItselfOrADescendantIsRefused) {
  Codigos({"A", "A|B", "A|B|C"});
  const QString mensaje = "No se puede mover un nodo sobre sí mismo ni sobre uno de sus descendientes.";
  EXPECT_EQ(ErrorOf([&] { Mover("A", "A"); }), mensaje);
  EXPECT_EQ(ErrorOf([&] { Mover("A", "A|B|C"); }), mensaje);
  // Neither refused move changed any code.
  EXPECT_EQ(Filas("select CODIGO from ARBOL_COD where GRUPO = " + QString::number(grupo) + " order by 1"),
            QStringList({"A", "A|B", "A|B|C"}));
}

TEST_F(KelDBTreeViewTest, AReferenceFieldTakesTheTargetsKey) {
  Referencias({{1, 0, "Uno"}, {2, 1, "Dos"}, {3, 0, "Tres"}});
  // The moved row's COD_PADRE takes the target's ID, 3.
  ASSERT_TRUE(Mover(2, 3));
  EXPECT_EQ(Arbol(), "Tres(Dos),Uno");
  // A move as sibling is refused when the key is not a line number.
  EXPECT_EQ(ErrorOf([&] { Mover(3, 1, true); }), "Función solo implementada para datasets con campo inc. (NRO_LINEA)");
}

TEST_F(KelDBTreeViewTest, AMovedLineTakesAFreeNumberAndItsChildrenFollow) {
  Lineas({{10000, 0}, {20000, 10000}, {30000, 20000}, {40000, 0}, {50000, 40000}});
  ASSERT_TRUE(tree->KeyIsLineNumber());
  // The moved line leaves the number 20000. Its child 30000 keeps its number and follows it
  // through NRO_PADRE, now 60000.
  ASSERT_TRUE(Mover(20000, 40000));
  // Under 40000 after its last descendant 50000: the middle between 50000 and 50000 + 20000.
  EXPECT_EQ(Filas("select NRO_LINEA, coalesce(NRO_PADRE, 0) from ARBOL_LIN where NRO_DOC = " + QString::number(grupo) +
                  " order by 1"),
            QStringList({"10000:0", "30000:60000", "40000:0", "50000:40000", "60000:40000"}));
  EXPECT_EQ(Arbol(), "L10000,L40000(L50000,L20000(L30000))");
}

TEST_F(KelDBTreeViewTest, WithoutAFreeLineNumberTheMoveIsRefused) {
  Lineas({{10, 0}, {11, 0}, {12, 0}});
  // A move as sibling of 10 needs a number strictly between 10 and 11, and there is none. No row
  // changes.
  EXPECT_EQ(ErrorOf([&] { Mover(12, 10, true); }),
            "No queda ningún número de línea libre entre 10 y 11: renumere las líneas antes de mover el nodo.");
  EXPECT_EQ(Filas("select NRO_LINEA from ARBOL_LIN where NRO_DOC = " + QString::number(grupo) + " order by 1"),
            QStringList({"10", "11", "12"}));
}

struct LibreCase {
  int low, high;
  QList<int> usados;
  int esperado;  // 0: none
};

class KelDBTreeViewLibre : public KelDBTreeViewTest, public ::testing::WithParamInterface<LibreCase> {};

// Cases: 10 to 30 gives the middle, 20. If 20 and 19 are used, the nearby free 21 is taken. 10 to
// 20010 gives 10010. When every number strictly between the bounds is used, as with 11 and 12
// between 10 and 13, or when there is none, the result is false.
TEST_P(KelDBTreeViewLibre, NeverTakesABoundOrAUsedNumber) {
  const LibreCase& c = GetParam();
  QList<std::pair<int, int>> lineas;
  for (int n : c.usados) lineas << std::pair{n, 0};
  Lineas(lineas);
  int numero = 0;
  // Returns whether a number was found; numero carries the number.
  EXPECT_EQ(tree->FreeLineNumber(c.low, c.high, numero), c.esperado != 0);
  if (c.esperado) {
    EXPECT_EQ(numero, c.esperado);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KelDBTreeViewLibre,
                         ::testing::Values(LibreCase{10, 30, {10, 30}, 20}, LibreCase{10, 30, {10, 19, 20}, 21},
                                           LibreCase{10, 20010, {10}, 10010}, LibreCase{10, 12, {10, 11, 12}, 0},
                                           LibreCase{10, 11, {10, 11}, 0}, LibreCase{10, 13, {10, 11, 12}, 0},
                                           LibreCase{10, 14, {10, 11, 12}, 13}));

// Either colour field switches themed drawing off, so that its colour shows on a selected node.
TEST(KelDBTreeViewColores, WritingAColourFieldSwitchesThemedDrawingOff) {
  const std::function<void(TKelDBTreeView&)> escribir[] = {
      [](TKelDBTreeView& tree) { tree.SetRedFieldNameValue(QStringLiteral("ESTADO=B")); },
      [](TKelDBTreeView& tree) { tree.SetBlueFieldNameValue(QStringLiteral("ESTADO=A")); },
  };
  for (const auto& escribe : escribir) {
    TKelDBTreeView tree(nullptr);
    ASSERT_TRUE(tree.Options() & tvoThemedDraw);
    escribe(tree);
    EXPECT_FALSE(tree.Options() & tvoThemedDraw);
  }
}

}  // namespace ov::test
