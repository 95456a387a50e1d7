// Which fields have a lookup: the decisions of CampoTieneOjear without a database.
#include "framework/unitformseltab.h"
#include "datasets/kelfields.h"
#include "platform/fields.h"
#include "platform/memdataset.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ov::test {

namespace {

// One decision case; hacer builds a new field for each check.
struct Caso {
  const char* nombre;
  std::function<std::unique_ptr<TField>()> hacer;
  bool tiene;
};

// Creates a field of type T with the given name; a size of 0 leaves the type's default size, and
// ajustar, when given, adds a lookup table, statement or selection event.
template <typename T>
std::unique_ptr<TField> Campo(const char* nombre, int size, const std::function<void(T&)>& ajustar = {}) {
  auto campo = std::make_unique<T>();
  campo->SetFieldName(nombre);
  if (size) campo->SetSize(size);
  if (ajustar) ajustar(*campo);
  return campo;
}

// A table, a statement or a selection event gives text and integer fields a lookup; a text named
// as a colour needs size 8 or 6; a float never has one, even with a table; memos, blobs, dates and
// date-times always do.
TEST(CampoTieneOjear, Decisions) {
  const Caso casos[] = {
      {"text without lookup", [] { return Campo<TKelIBStringField>("NOMBRE", 30); }, false},
      {"text with table",
       [] { return Campo<TKelIBStringField>("COD", 10, [](auto& c) { c.SetOjearTabla("ALMACEN"); }); }, true},
      {"text with statement",
       [] {
         return Campo<TKelIBStringField>("COD", 10, [](auto& c) { c.SetOjearSQL({"select CODIGO from ALMACEN"}); });
       },
       true},
      {"text with event",
       [] { return Campo<TKelIBStringField>("COD", 10, [](auto& c) { c.OnSeleccion = [](QObject*) {}; }); }, true},
      {"colour of size 8", [] { return Campo<TKelIBStringField>("COLOR_FONDO", 8); }, true},
      {"colour of size 6 (BBGGRR)", [] { return Campo<TKelIBStringField>("COLOR", 6); }, true},
      {"colour of size 10", [] { return Campo<TKelIBStringField>("COLOR_FONDO", 10); }, false},
      {"size 8 not a colour", [] { return Campo<TKelIBStringField>("FONDO", 8); }, false},
      {"integer without lookup", [] { return Campo<TKelIntegerField>("N", 0); }, false},
      {"integer with table", [] { return Campo<TKelIntegerField>("N", 0, [](auto& c) { c.SetOjearTabla("T"); }); },
       true},
      {"integer named COLOR of size 0", [] { return Campo<TKelIntegerField>("COLOR", 0); }, false},
      {"float", [] { return Campo<TKelFloatField>("IMPORTE", 0, [](auto& c) { c.SetOjearTabla("T"); }); }, false},
      {"memo", [] { return Campo<TKelMemoField>("NOTAS", 0); }, true},
      {"plain blob", [] { return Campo<TBlobField>("FOTO", 0); }, true},
      {"date", [] { return Campo<TDateField>("FECHA", 0); }, true},
      {"date and time", [] { return Campo<TDateTimeField>("FECHA_HORA", 0); }, true},
  };
  // Each field is freed when its unique_ptr temporary ends with the statement.
  for (const Caso& caso : casos) EXPECT_EQ(CampoTieneOjear(caso.hacer().get()), caso.tiene) << caso.nombre;
  EXPECT_FALSE(CampoTieneOjear(nullptr));
}

// The answer to the lookup query: 2 for the lookups that list rows (Space asks for them filtered).
TEST(CampoTieneOjear, AnswerToTheLookupQuery) {
  const struct {
    const char* nombre;
    std::function<std::unique_ptr<TField>()> hacer;
    int respuesta;
  } casos[] = {
      {"text without lookup", [] { return Campo<TKelIBStringField>("NOMBRE", 30); }, 0},
      {"text with table", [] { return Campo<TKelIBStringField>("COD", 10, [](auto& c) { c.SetOjearTabla("T"); }); }, 2},
      {"text with event",
       [] { return Campo<TKelIBStringField>("COD", 10, [](auto& c) { c.OnSeleccion = [](QObject*) {}; }); }, 2},
      {"integer with statement",
       [] { return Campo<TKelIntegerField>("N", 0, [](auto& c) { c.SetOjearSQL({"select N from T"}); }); }, 2},
      {"colour", [] { return Campo<TKelIBStringField>("COLOR_FONDO", 8); }, 1},
      {"memo", [] { return Campo<TKelMemoField>("NOTAS", 0); }, 1},
      {"date", [] { return Campo<TDateField>("FECHA", 0); }, 1},
  };
  for (const auto& caso : casos) EXPECT_EQ(RespuestaTieneOjear(caso.hacer().get()), caso.respuesta) << caso.nombre;
  EXPECT_EQ(RespuestaTieneOjear(nullptr), 0);
}

}  // namespace

}  // namespace ov::test

namespace ov::test {

namespace {

// A tree: A (1) > B (2) > C (3), and D (4) at the root; E (5) and F (6) are each other's parent.
std::unique_ptr<TMemoryData> TablaArbol() {
  // A memory table of ID, PADRE and NOMBRE. Row 7 repeats the name C under B, so A/B/C matches two
  // rows, and the test expects the first appended, ID 3.
  auto arbol = std::make_unique<TMemoryData>();
  arbol->FieldDefs().Add("ID", ftInteger);
  arbol->FieldDefs().Add("PADRE", ftInteger);
  arbol->FieldDefs().Add("NOMBRE", ftString, 10);
  arbol->Open();
  for (auto [id, padre, nombre] : std::vector<std::tuple<int, int, const char*>>{
           {1, 0, "A"}, {2, 1, "B"}, {3, 2, "C"}, {4, 0, "D"}, {5, 6, "E"}, {6, 5, "F"}, {7, 2, "C"}}) {
    arbol->Append();
    arbol->FieldByName("ID")->SetAsInteger(id);
    // A zero parent is left null, which makes the row a root.
    if (padre) arbol->FieldByName("PADRE")->SetAsInteger(padre);
    arbol->FieldByName("NOMBRE")->SetAsString(nombre);
    arbol->Post();
  }
  return arbol;
}

// With a delimiter the value is split into a path matched from a root down through PADRE to ID by
// NOMBRE, so B/C fails because B has a parent; with empty delimiter and link fields it is a plain
// exact match on NOMBRE.
TEST(LocalizarValor, PathsAndPlainValues) {
  auto arbol = TablaArbol();
  EXPECT_TRUE(LocalizarValor(*arbol, "A/B/C", "/", "PADRE", "ID", "NOMBRE"));
  EXPECT_EQ(arbol->FieldByName("ID")->AsInteger(), 3);
  EXPECT_FALSE(LocalizarValor(*arbol, "A/X/C", "/", "PADRE", "ID", "NOMBRE"));
  EXPECT_FALSE(LocalizarValor(*arbol, "B/C", "/", "PADRE", "ID", "NOMBRE"));  // B is no root
  EXPECT_TRUE(LocalizarValor(*arbol, "D", "", "", "", "NOMBRE"));
  EXPECT_EQ(arbol->FieldByName("ID")->AsInteger(), 4);
  EXPECT_FALSE(LocalizarValor(*arbol, "d", "", "", "", "NOMBRE"));  // exact: letter case counts
}

// The path is built upwards from the current row; the cursor returns to that row afterwards. Trace
// for E (5): its parent is F (6), whose parent is E again, so the walk stops and gives F/E.
TEST(RutaDeFila, FromTheRootDownAndSafeFromCycles) {
  auto arbol = TablaArbol();
  ASSERT_TRUE(arbol->Locate("ID", 3, 0));
  EXPECT_EQ(RutaDeFila(*arbol, "NOMBRE", "/", "PADRE", "ID").toStdString(), "A/B/C");
  EXPECT_EQ(arbol->FieldByName("ID")->AsInteger(), 3);
  ASSERT_TRUE(arbol->Locate("ID", 5, 0));
  EXPECT_EQ(RutaDeFila(*arbol, "NOMBRE", "/", "PADRE", "ID").toStdString(), "F/E");
}

}  // namespace

}  // namespace ov::test
