// Which fields have a lookup: the decisions of CampoTieneOjear without a database.
#include "datasets/kelfields.h"
#include "framework/unitformseltab.h"
#include "platform/fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ov::test {

namespace {

struct Caso {
  const char* nombre;
  std::function<std::unique_ptr<TField>()> hacer;
  bool tiene;
};

template <typename T>
std::unique_ptr<TField> Campo(const char* nombre, int size, const std::function<void(T&)>& ajustar = {}) {
  auto campo = std::make_unique<T>();
  campo->SetFieldName(nombre);
  if (size) campo->SetSize(size);
  if (ajustar) ajustar(*campo);
  return campo;
}

TEST(CampoTieneOjear, Decisions) {
  const Caso casos[] = {
      {"text without lookup", [] { return Campo<TKelIBStringField>("NOMBRE", 30); }, false},
      {"text with table", [] { return Campo<TKelIBStringField>("COD", 10, [](auto& c) { c.SetOjearTabla("ALMACEN"); }); }, true},
      {"text with statement",
       [] { return Campo<TKelIBStringField>("COD", 10, [](auto& c) { c.SetOjearSQL({"select CODIGO from ALMACEN"}); }); },
       true},
      {"text with event",
       [] { return Campo<TKelIBStringField>("COD", 10, [](auto& c) { c.OnSeleccion = [](QObject*) {}; }); }, true},
      {"colour of size 8", [] { return Campo<TKelIBStringField>("COLOR_FONDO", 8); }, true},
      {"colour of size 10", [] { return Campo<TKelIBStringField>("COLOR_FONDO", 10); }, false},
      {"size 8 not a colour", [] { return Campo<TKelIBStringField>("FONDO", 8); }, false},
      {"integer without lookup", [] { return Campo<TKelIntegerField>("N", 0); }, false},
      {"integer with table", [] { return Campo<TKelIntegerField>("N", 0, [](auto& c) { c.SetOjearTabla("T"); }); }, true},
      {"integer named COLOR of size 0", [] { return Campo<TKelIntegerField>("COLOR", 0); }, false},
      {"float", [] { return Campo<TKelFloatField>("IMPORTE", 0, [](auto& c) { c.SetOjearTabla("T"); }); }, false},
      {"memo", [] { return Campo<TKelMemoField>("NOTAS", 0); }, true},
      {"plain blob", [] { return Campo<TBlobField>("FOTO", 0); }, true},
      {"date", [] { return Campo<TDateField>("FECHA", 0); }, true},
      {"date and time", [] { return Campo<TDateTimeField>("FECHA_HORA", 0); }, true},
  };
  for (const Caso& caso : casos) EXPECT_EQ(CampoTieneOjear(caso.hacer().get()), caso.tiene) << caso.nombre;
  EXPECT_FALSE(CampoTieneOjear(nullptr));
}

}  // namespace

}  // namespace ov::test
