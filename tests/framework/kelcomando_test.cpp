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
  return {c.IdComando(), c.App(),      c.Form(),        c.Comp(),        c.NombreTabla(),
          c.SQL(),       c.FormTipo(), c.SoloLectura(), c.MostrarTodo(), c.Parametros().ToQStringList()};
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
    ::testing::Values(Lectura{"T:CLIENTES", {-1, "", "", "", "CLIENTES", "", 2, false, false, {}}},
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
                      Lectura{
                          "SQL=select * from T where A='x;y';TITULO=\" hola \"",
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
  comandos.push_back(hacer([](TKelComando& c) {
    c.SetNombreTabla("CLIENTES");
    c.SetFormTipo(2);
  }));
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

// Read, written, read and written again: the second text is the first, and the command read back
// is the one read first.
TEST(TKelComando, WritingWhatWasReadIsStable) {
  const struct {
    const char* texto;
    const char* escrito;
  } casos[] = {
      {"A'B=\"S\"", "\"A'B\"=\"\"\"S\"\"\""},
      {"X=a=b", "X=a=b"},
      {"X=a=b=c;Y==b", "X=a=b=c;Y==b"},
      {"X=\"a = b\"", "X=\"a = b\""},
      {"X=\"a= \"", "X=\"a= \""},
      {"X=\"\"", "X=\"\""},
      {"X=\"a=\"", "X=\"a=\""},
      {"\"a;b\"=1;\" c \"=2;\"d'e\"", "\"a;b\"=\"1\";\" c \"=\"2\";\"d'e\""},
      {"N=O'Brien", "N=\"O'Brien\""},
      {"N=\"O'Brien\"", "N=\"O'Brien\""},
      {"A'B", "\"A'B\""},
      {"=x;=\"a b \"", "=x;=\"a b \""},
      {"SQL=select 1 from T where A=1;FORM=F=G", "FORM=F=G;SQL=select 1 from T where A=1"},
      {"SQL=\"select 1 from T where A = 'x;y'\"", "SQL=\"select 1 from T where A = 'x;y'\""},
      {"\"a\"b\"=x", "\"a\"b\"=x"},
      {"N\"Q=1", "N\"Q=1"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const TKelComando leido(nullptr, QString::fromUtf8(c.texto));
    const QString escrito = leido.Texto();
    EXPECT_EQ(escrito.toStdString(), c.escrito);
    const TKelComando releido(nullptr, escrito);
    EXPECT_EQ(releido.Texto(), escrito);
  }
  for (const char* texto : {"A'B=\"S\"", "X=a=b", "X=\"\"", "\"a;b\"=1", "A'B", "N=\"O'Brien\""}) {
    const TKelComando leido(nullptr, QString::fromUtf8(texto));
    EXPECT_EQ(VistaDe(TKelComando(nullptr, leido.Texto())), VistaDe(leido)) << texto;
  }
}

// Parameters that written as they came would read back as something else: a one-letter name
// with a colon first (an indicator), a name with a double quote of its own (a key of the
// command, or a quote that takes the parts after it).
TEST(TKelComando, WhatIsReadIsReadBackFromItsText) {
  for (const char* texto : {" T:", "\"G:\";SQL=x", " x:=1;FORM=F", "F\"ORM_TIPO=x", "S\"QL=select 1",
                            "A=1;F\"ORM_TIPO=x;SQL=y", "a\"b\"c=1;SQL=z", "\"a\"b\"=x", "S\"QL", "N\"Q=1;M=2"}) {
    SCOPED_TRACE(texto);
    const TKelComando leido(nullptr, QString::fromUtf8(texto));
    const QString escrito = leido.Texto();
    const TKelComando releido(nullptr, escrito);
    EXPECT_EQ(VistaDe(releido), VistaDe(leido)) << escrito.toStdString();
    EXPECT_EQ(releido.Texto(), escrito);
  }
  EXPECT_EQ(TKelComando(nullptr, " T:").FormTipo(), 0);
  EXPECT_EQ(TKelComando(nullptr, "F\"ORM_TIPO=x").FormTipo(), 0);
}

// A command written is the command read: stored texts whose parameters can be written only as
// the last part (a quote of their own stays open), or whose first bare parameter looks like an
// indicator, read, written with and without indicator and read again.
TEST(TKelComando, ACommandWrittenIsTheCommandRead) {
  for (const char* texto : {"\";\"\"", "X=1;\";\"\"", "\";\"\";X=1", "SQL=select 1;\"x;\"\"", ";T:", ";G:;X=1",
                            ";t:", ";T:x", "FORM_TIPO=1;Q:", "T:;G:"}) {
    SCOPED_TRACE(texto);
    const TKelComando leido(nullptr, QString::fromUtf8(texto));
    for (const bool indicador : {false, true}) {
      const QString escrito = leido.ToString(indicador);
      SCOPED_TRACE(escrito.toStdString());
      const TKelComando releido(nullptr, escrito);
      EXPECT_EQ(VistaDe(releido), VistaDe(leido));
      EXPECT_EQ(releido.ToString(indicador), escrito);
    }
  }
}

// Two parameters that could each be written only as the last part cannot both be: writing
// them refuses instead of giving a text that reads as another command.
TEST(TKelComando, ParametersThatCannotBothBeReadBackAreRefused) {
  TKelComando comando;
  comando.Parametros().Add(";\"");
  comando.Parametros().Add("x;\"");
  EXPECT_EQ(ErrorOf([&] { (void)comando.Texto(); }),
            "El comando no puede escribirse de modo que se lea igual: ;\", x;\"");
}

// Parameters whose names hold quotes, semicolons or equals signs, two at a time: written and read
// back, every name reads the value the forms read before (the first line of that name), or the
// writing refuses. A stored text read first and a lone line that reads back nowhere are kept too.
TEST(TKelComando, EveryNameReadsBackItsValueOrTheWritingRefuses) {
  const QStringList nombres{"A", "'\"", "\"", "a\"", "\"a", ";\"", "x;\"", "'", "\"=\"", "a'b", " b"};
  const QStringList valores{"1", QString(QChar(0)), "\"", "\"=\"", "'", ";"};
  const auto comprobar = [](const TKelComando& comando) {
    QString texto;
    try {
      texto = comando.Texto();
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().startsWith("El comando no puede escribirse de modo que se lea igual: "));
      return;
    }
    const TKelComando leido(nullptr, texto);
    for (const QString& linea : comando.Parametros()) {
      const QString nombre = linea.section('=', 0, 0);
      EXPECT_EQ(leido.Parametros().Values(nombre), comando.Parametros().Values(nombre))
          << linea.toStdString() << " in " << texto.toStdString();
    }
  };
  for (const QString& primero : nombres)
    for (const QString& segundo : nombres)
      for (const QString& valor : valores) {
        TKelComando comando;
        comando.Parametros().Add(primero + '=' + valor);
        comando.Parametros().Add(segundo + "=2");
        comprobar(comando);
      }
  comprobar(TKelComando(nullptr, QString::fromLatin1(QByteArray::fromHex("27223d00223d22"))));
  TKelComando suelto;
  suelto.Parametros().Add("\";\"");
  EXPECT_EQ(ErrorOf([&] { (void)suelto.Texto(); }), "El comando no puede escribirse de modo que se lea igual: \";\"");
}

// A parameter line named as one of the command's own fields reads back as that field: writing
// refuses it, also beside a line of the same name in another case that the forms would read.
TEST(TKelComando, ALineNamedAsAFieldOfTheCommandIsRefused) {
  for (const char* campo :
       {"APP", "FORM", "COMP", "NOMBRE_TABLA", "SQL", "SOLO_LECTURA", "MOSTRAR_TODO", "FORM_TIPO", "ID_COMANDO"}) {
    for (const QString& valor : {QStringLiteral("=S"), QString()}) {
      const QString linea = QString::fromLatin1(campo) + valor;
      SCOPED_TRACE(linea.toStdString());
      TKelComando comando;
      comando.Parametros().Add(linea.toLower());
      comando.Parametros().Add(linea);
      EXPECT_EQ(ErrorOf([&] { (void)comando.Texto(); }),
                "El comando no puede escribirse de modo que se lea igual: " + linea);
    }
  }
}

// The text written first is answered until a value changes; edited parameters wait for that.
TEST(TKelComando, TheWrittenTextIsKeptUntilAValueChanges) {
  TKelComando comando(nullptr, "NOMBRE_TABLA=T;X=1");
  EXPECT_EQ(comando.Texto(), "NOMBRE_TABLA=T;X=1");
  comando.Parametros().Add("Y=2");
  EXPECT_EQ(comando.Texto(), "NOMBRE_TABLA=T;X=1");
  comando.SetNombreTabla("T");
  EXPECT_EQ(comando.Texto(), "NOMBRE_TABLA=T;X=1") << "an equal value changes nothing";
  comando.SetSoloLectura(true);
  EXPECT_EQ(comando.Texto(), "NOMBRE_TABLA=T;SOLO_LECTURA=S;X=1;Y=2");
  comando.Parametros().Add("Z=3");
  comando.Assign(TKelComando(nullptr, "NOMBRE_TABLA=U"));
  EXPECT_EQ(comando.Texto(), "NOMBRE_TABLA=U");
  comando.Clear();
  EXPECT_EQ(comando.Texto(), "");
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
