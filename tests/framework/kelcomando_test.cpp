// Commands of the database menus without a database: reading a command text, writing it back
// against a stored command, and round trips of the text.
#include "errorof.h"

#include "framework/kelappmenus.h"

#include <gtest/gtest.h>

namespace ov::test {

namespace {

// The fields of a command, compared as one value.
struct Vista {
  int id;
  QString app, form, comp, tabla, sql;
  int tipo;
  bool soloLectura, mostrarTodo;
  QStringList parametros;
  bool operator==(const Vista&) const = default;
};

Vista VistaDe(const TKelComando& c) {
  return {c.IdComando(), c.App(), c.Form(), c.Comp(), c.NombreTabla(), c.SQL(), c.FormTipo(),
          c.SoloLectura(), c.MostrarTodo(), c.Parametros().ToQStringList()};
}

std::ostream& operator<<(std::ostream& os, const Vista& v) {
  return os << "{id " << v.id << ", app " << v.app.toStdString() << ", form " << v.form.toStdString() << ", comp "
            << v.comp.toStdString() << ", tabla " << v.tabla.toStdString() << ", sql " << v.sql.toStdString()
            << ", tipo " << v.tipo << ", sl " << v.soloLectura << ", mt " << v.mostrarTodo << ", params "
            << v.parametros.join('|').toStdString() << "}";
}

struct Lectura {
  const char* texto;
  Vista esperada;
};

class TKelComandoLectura : public ::testing::TestWithParam<Lectura> {};

TEST_P(TKelComandoLectura, ReadsTheFields) {
  TKelComando comando(nullptr, QString::fromUtf8(GetParam().texto));
  EXPECT_EQ(VistaDe(comando), GetParam().esperada);
}

INSTANTIATE_TEST_SUITE_P(
    Textos, TKelComandoLectura,
    ::testing::Values(
        Lectura{"T:CLIENTES", {-1, "", "", "", "CLIENTES", "", 2, false, false, {}}},
        Lectura{"t:clientes", {-1, "", "", "", "clientes", "", 2, false, false, {}}},
        Lectura{"T:", {-1, "", "", "", "", "", 2, false, false, {}}},
        Lectura{"G:NOMBRE_TABLA=VW_X;SOLO_LECTURA=S", {-1, "", "", "", "VW_X", "", 1, true, false, {}}},
        // Without an indicator a first item without "=" is a bare parameter.
        Lectura{"CLIENTES;SOLO_LECTURA=S", {-1, "", "", "", "", "", 0, true, false, {"CLIENTES"}}},
        // Keys are compared with their letter case.
        Lectura{"app=X;APP=Y", {-1, "Y", "", "", "", "", 0, false, false, {"app=X"}}},
        Lectura{"SOLO_LECTURA=s;MOSTRAR_TODO=S", {-1, "", "", "", "", "", 0, false, true, {}}},
        Lectura{"FORM_TIPO=258", {-1, "", "", "", "", "", 2, false, false, {}}},
        Lectura{"T:X;FORM_TIPO=1", {-1, "", "", "", "X", "", 1, false, false, {}}},
        Lectura{"FORM_TIPO=dos", {-1, "", "", "", "", "", 0, false, false, {}}},
        Lectura{"ID_COMANDO=7;FORM=FORMPRINCIPAL;COMP=USUARIOS1",
                {-1, "", "FORMPRINCIPAL", "USUARIOS1", "", "", 0, false, false, {}}},
        Lectura{"SQL=select * from T where A='x;y';TITULO=\" hola \"",
                {-1, "", "", "", "", "select * from T where A='x;y'", 0, false, false, {"TITULO= hola "}}}));

TEST(TKelComando, AnIndicatorOtherThanGAndTIsRefused) {
  EXPECT_EQ(ErrorOf([] { TKelComando comando(nullptr, "X:CLIENTES"); }), "Indicador X: no soportado");
  EXPECT_EQ(ErrorOf([] { TKelComando comando(nullptr, "g:A"); }), "(no error)");
}

// Commands that must come back unchanged from their own text (without a stored command).
TEST(TKelComando, TextsReadBackAsTheSameCommand) {
  const auto hacer = [](auto configurar) {
    auto comando = std::make_unique<TKelComando>();
    configurar(*comando);
    return comando;
  };
  std::vector<std::unique_ptr<TKelComando>> comandos;
  comandos.push_back(hacer([](TKelComando& c) { c.SetNombreTabla("CLIENTES"); c.SetFormTipo(2); }));
  comandos.push_back(hacer([](TKelComando& c) { c.SetFormTipo(1); }));
  comandos.push_back(hacer([](TKelComando& c) {
    c.SetApp("OVANTA");
    c.SetForm("FORMPRINCIPAL");
    c.SetComp("USUARIOS1");
    c.SetSoloLectura(true);
    c.SetMostrarTodo(true);
  }));
  comandos.push_back(hacer([](TKelComando& c) {
    c.SetSQL("execute block returns (N integer) as begin N = 1; suspend; N = 2; suspend; end");
  }));
  comandos.push_back(hacer([](TKelComando& c) {
    c.SetSQL("select NOMBRE from TERCERO where NOMBRE = 'O''Brien; S.L.' and \"Código\" = 'a=b'");
    c.SetFormTipo(2);
  }));
  comandos.push_back(hacer([](TKelComando& c) { c.SetSQL("select * from T where A = 1"); }));
  comandos.push_back(hacer([](TKelComando& c) {
    c.SetSQL("select \"A;B\", \"X=Y\" from \"T;FORM=OTRO\" where ID = 1 and N <> '\"'");
    c.Parametros().Add("TITULO=\"a;b\" = \"\"");
  }));
  comandos.push_back(hacer([](TKelComando& c) {
    c.Parametros().Add("CONDICION=a = b");
    c.Parametros().Add("FILTRO=A;B");
    c.Parametros().Add("TITULO= con blancos ");
    c.Parametros().Add("NOTA=l'apostrofe");
    c.Parametros().Add("EXPR=x=\"y\"");
    c.Parametros().Add("SUELTO");
    c.SetNombreTabla("T");
  }));
  for (const auto& comando : comandos) {
    for (bool indicador : {false, true}) {
      const QString texto = comando->ToString(indicador);
      SCOPED_TRACE(texto.toStdString());
      TKelComando leido(nullptr, texto);
      EXPECT_EQ(VistaDe(leido), VistaDe(*comando));
    }
  }
}

TEST(TKelComando, TheIndicatorGoesInFrontOfEverythingWritten) {
  TKelComando comando;
  comando.SetFormTipo(2);
  comando.SetNombreTabla("X");
  EXPECT_EQ(comando.Texto(), "FORM_TIPO=2;NOMBRE_TABLA=X");
  EXPECT_EQ(comando.TextoConIndicador(), "T:;NOMBRE_TABLA=X");
  comando.SetApp("A");
  EXPECT_EQ(comando.TextoConIndicador(), "T:APP=A;NOMBRE_TABLA=X");
}

TEST(TKelComando, AssignCopiesAllButTheOwnerAndClearEmpties) {
  TKelComando origen(nullptr, "T:CLIENTES;SOLO_LECTURA=S;X=1");
  TKelComando copia;
  copia.Assign(origen);
  EXPECT_EQ(VistaDe(copia), VistaDe(origen));
  copia.Clear();
  EXPECT_EQ(VistaDe(copia), (Vista{-1, "", "", "", "", "", 0, false, false, {}}));
}

}  // namespace

}  // namespace ov::test
