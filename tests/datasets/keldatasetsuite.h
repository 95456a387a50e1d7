// The suite database of the dictionary-driven dataset tests: the dictionary fixture plus a few
// tables of their own, and a second attachment that sees what the test's transaction committed.
#pragma once

#include "dictestdataset.h"

#include "firebird/ibsql.h"

namespace ov::test {

class KelDataSetSuite : public DictionarySuite {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase(QStringLiteral("keldatasets"), FixtureSQL() + ExtraSQL(), {.contents = DatabaseContents::Schema});
  }

  static QString ExtraSQL() {
    return QStringLiteral(R"(
create table NOTAS (GRUPO ENTERO not null, ID ENTERO not null, TEXTO NOMBRE, CANTIDAD double precision,
  ACTIVO SINO, BLOQUEO NOMBRE, primary key (GRUPO, ID));
create table LINEAS (DOC ENTERO not null, LINEA NUM_LINEA not null, TEXTO NOMBRE, CANTIDAD double precision,
  primary key (DOC, LINEA));
create table CLAVES (ID GEN_CLAVE not null primary key, NOMBRE NOMBRE);
create table NUMERADAS (DOC ENTERO not null, LINEA NUM_LINEA not null, TEXTO NOMBRE, primary key (DOC, LINEA));
set term ^ ;
create procedure GEN_NUMERADAS (P_DOC integer, P_LINEA integer) returns (S_VALOR integer)
as
begin
  S_VALOR = P_DOC * 1000 + iif(P_LINEA is null, 1, 0);
end^
set term ; ^
create generator GEN_CLAVES;
commit;
execute procedure Z_ACTU_GEN_SIGUIENTE;
create table RESTRINGIDA (COD_CLIENTE COD_CORTO not null, NRO ENTERO not null, NOMBRE NOMBRE,
  ORDEN ENTERO default 7, IMPORTE ENTERO, primary key (COD_CLIENTE, NRO));
create table ETIQUETADA (ID ENTERO not null primary key, VALOR NOMBRE, TITULO NOMBRE);
create table CON_DEFECTO (ID ENTERO not null primary key, NOMBRE NOMBRE);
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('NOTAS', 'Notas');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('LINEAS', 'Lineas');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('CLAVES', 'Claves');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('RESTRINGIDA', 'Restringida');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('ETIQUETADA', 'Etiquetada');
insert into Z_DIC_CAMPOS (NOMBRE_TABLA, NOMBRE_CAMPO, CAMPO_ETIQUETA) values ('ETIQUETADA', 'VALOR', 'TITULO');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('CON_DEFECTO', 'Con defecto');
insert into Z_DIC_CAMPOS (NOMBRE_TABLA, NOMBRE_CAMPO, VALOR_DEFECTO) values ('CON_DEFECTO', 'NOMBRE', 'sin nombre');
insert into Z_CAMPOS_PROTEGIDOS (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, ESCRITURA, CONDICION)
  values ('NOTAS', 'BLOQUEO', 'SYSDBA', 'N', 'ACTIVO = ''S''');
insert into Z_CAMPOS_PROTEGIDOS (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, ESCRITURA, CONDICION)
  values ('NOTAS', 'TEXTO', 'SYSDBA', 'N', 'ACTIVO = = ''S''');
insert into Z_CAMPOS_PROTEGIDOS (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, ESCRITURA, CONDICION)
  values ('NOTAS', 'CANTIDAD', 'SYSDBA', 'N', 'CANTIDAD');
insert into ETIQUETADA values (1, 'x', 'Título del valor');
commit;
)");
  }

  // Whether the action commits the test's transaction: a row written before it is visible to
  // a second attachment afterwards.
  bool Commits(const std::function<void()>& action) {
    static int marker = 0;
    Exec(QStringLiteral("insert into NOTAS (GRUPO, ID) values (0, %1)").arg(++marker));
    action();
    return ReadInOther(QStringLiteral("select count(*) from NOTAS where GRUPO = 0 and ID = %1").arg(marker)) == 1;
  }

  // The first column of a select, read by a second attachment (what another workstation sees).
  qint64 ReadInOther(const QString& sql) {
    TIBDatabase other;
    SetLogin(other, *database_);
    other.SetConnected(true);
    TIBTransaction read;
    read.SetDefaultDatabase(&other);
    read.Params().Assign(QStringList{"read", "read_committed", "rec_version", "nowait"});
    read.StartTransaction();
    TIBSQL statement;
    statement.SetDatabase(&other);
    statement.SetTransaction(&read);
    statement.SetSQL(sql);
    statement.ExecQuery();
    const qint64 value = statement.Fields(0)->AsInt64();
    read.Commit();
    return value;
  }

  // A group of NOTAS rows of its own for each test: ids 1 to count.
  int NewGroup(int count) {
    static int group = 0;
    ++group;
    for (int id = 1; id <= count; ++id) {
      Exec(QStringLiteral("insert into NOTAS (GRUPO, ID, TEXTO, CANTIDAD, ACTIVO) values (%1, %2, 'nota %2', %2, '%3')")
               .arg(group)
               .arg(id)
               .arg(id % 2 ? QStringLiteral("S") : QStringLiteral("N")));
    }
    tr.CommitRetaining();
    return group;
  }
};

}  // namespace ov::test
