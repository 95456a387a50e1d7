/* Revision 0005 on a database made before it. Z_GEN_SIGUIENTE looks the generator up at every call
   instead of being made again for the generators there are, so a generator made later is served at
   once, whatever its name and however many there are; for the column numbered apart it serves only
   the one the program numbers. No key is given past what the numbered column holds, and an ordinary
   user takes at most 100 keys of a generator, or document numbers, in one transaction, counted
   apart from its savepoints. The rights come before the code that needs them, so the script
   stopped anywhere leaves every user's rights whole. Every statement can run again: an
   administrator (the owner of the database) runs it with `ovanta-create-db DATABASE --upgrade`. */

/* The keys an ordinary user took, one row a key, by the transaction that took them (its number):
   Z_CLAVE_TOMADA writes it in a transaction of its own, so a savepoint undone by the user's
   transaction (an error caught in a block) does not undo the count, and a commit, retaining or not,
   starts another. It refuses the 101st of a generator in one transaction, so no user moves a shared
   generator on much faster than the program does, which takes one key a record. */
set term ^;

execute block
as
begin
  if (not exists (select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'Z_CLAVES_CONEXION')) then
  begin
    execute statement 'create global temporary table Z_CLAVES_CONEXION (TRANSACCION bigint not null, ' ||
                      'GENERADOR varchar(63) character set UTF8 not null) on commit preserve rows';
    execute statement 'create index IX_Z_CLAVES_CONEXION on Z_CLAVES_CONEXION (TRANSACCION, GENERADOR)';
  end
end^

set term ;^
commit;

set term ^;

/* Counts a key of generator P_GENERADOR taken by the current transaction; the 101st is refused.
   The rows of the connection's finished transactions go when its transaction takes its first. */
create or alter procedure Z_CLAVE_TOMADA (P_GENERADOR varchar(63) character set UTF8)
as
declare variable T bigint;
begin
  T = current_transaction;
  in autonomous transaction do
  begin
    if (not exists (select 1 from Z_CLAVES_CONEXION where TRANSACCION = :T)) then
      delete from Z_CLAVES_CONEXION c
        where not exists (select 1 from MON$TRANSACTIONS m where m.MON$TRANSACTION_ID = c.TRANSACCION);
    if ((select count(*) from Z_CLAVES_CONEXION where TRANSACCION = :T and GENERADOR = :P_GENERADOR) >= 100) then
      exception E_OVANTA 'Ya se tomaron 100 claves del generador ' || P_GENERADOR ||
                         ' en esta transacción: confirme los cambios antes de tomar más.';
    insert into Z_CLAVES_CONEXION (TRANSACCION, GENERADOR) values (:T, :P_GENERADOR);
  end
end^

set term ;^
commit;

grant all on Z_CLAVES_CONEXION to role OVANTA_ADMIN;
grant select, insert, delete on Z_CLAVES_CONEXION to procedure Z_CLAVE_TOMADA;
grant execute on procedure Z_CLAVE_TOMADA to role OVANTA_ADMIN;
grant execute on procedure Z_CLAVE_TOMADA to procedure Z_GEN_SIGUIENTE;
grant execute on procedure Z_CLAVE_TOMADA to procedure OV_GEN_TABLA_DATOS_COD;
grant execute on procedure Z_GEN_SIGUIENTE to role OVANTA_USUARIO;
grant execute on procedure Z_GEN_SIGUIENTE to role OVANTA_ADMIN;
commit;

set term ^;

/* The number of a new document: past what SYS_NRO_DOC holds it is refused before the generator
   moves, and an ordinary user takes at most 100 in one transaction (Z_CLAVE_TOMADA). */
create or alter procedure OV_GEN_TABLA_DATOS_COD (P_COD_PLANTILLA COD_CORTO)
returns (S_NRO_DOC integer)
as
declare variable SIGUIENTE bigint;
begin
  SIGUIENTE = gen_id(GEN_OV_TABLA_DATOS, 0) + 1;
  if (SIGUIENTE <= 2147483647) then
  begin
    if (Z_ES_ADMIN() = 'N') then execute procedure Z_CLAVE_TOMADA 'GEN_OV_TABLA_DATOS';
    SIGUIENTE = gen_id(GEN_OV_TABLA_DATOS, 1);
    /* Another user took the last one meanwhile: the generator goes back to it. */
    if (SIGUIENTE > 2147483647) then SIGUIENTE = gen_id(GEN_OV_TABLA_DATOS, -1) + 1;
  end
  if (SIGUIENTE > 2147483647) then
    exception E_OVANTA 'La clave siguiente del generador GEN_OV_TABLA_DATOS pasa de 2147483647, lo más que cabe en el campo SYS_NRO_DOC de OV_TABLA_DATOS.';
  S_NRO_DOC = SIGUIENTE;
end^

/* The next key of a generator, one more than the last, as gen_id gives it (BIGINT): the user role
   uses no generator, so its keys come from here or from the procedures and triggers that hold the
   right. To an ordinary user it gives only the keys of a table or view the user role may insert into
   (by its own rights), under a name the program looks for: GEN_B or B, and GEN_B_F or B_F for the
   column F it numbers (its domain starts with GEN), where B is the name without a leading VW_ or a
   closing _VW; an administrator takes the keys of every generator. Any other generator is refused
   before it moves, and so is a key past what the numbered column holds and, to an ordinary user, the
   101st key of a generator in one transaction (Z_CLAVE_TOMADA). The generator is looked up at
   every call: one made later is served at once. */
create or alter procedure Z_GEN_SIGUIENTE (P_GENERADOR varchar(63) character set UTF8)
returns (S_VALOR bigint)
as
declare variable ES_ADMIN char(1) character set ISO8859_1;
declare variable DE_USUARIO char(1) character set ISO8859_1 = 'N';
declare variable R varchar(63) character set UTF8;
declare variable B varchar(63) character set UTF8;
declare variable F varchar(63) character set UTF8;
declare variable TIPO smallint;
declare variable MAXIMO bigint = 9223372036854775807;
declare variable CAMPO varchar(200) character set UTF8;
declare variable G varchar(63) character set UTF8;
declare variable LEER varchar(200) character set UTF8;
begin
  ES_ADMIN = Z_ES_ADMIN();
  for select trim(r.RDB$RELATION_NAME) from RDB$RELATIONS r
      where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0
        and (:ES_ADMIN = 'S' or exists (
          select 1 from RDB$USER_PRIVILEGES p
          where p.RDB$USER = 'OVANTA_USUARIO' and p.RDB$USER_TYPE = 13 and p.RDB$OBJECT_TYPE = 0
            and p.RDB$PRIVILEGE = 'I' and p.RDB$FIELD_NAME is null and p.RDB$RELATION_NAME = r.RDB$RELATION_NAME))
      into :R do
  begin
    B = R;
    if (R similar to '[Vv][Ww]\_%' escape '\') then B = substring(R from 4);
    else if (R similar to '%\_[Vv][Ww]' escape '\' and R not similar to '%\_[Vv][Ww]%\_[Vv][Ww]' escape '\') then
      B = substring(R from 1 for char_length(R) - 3);
    if (P_GENERADOR in ('GEN_' || B, B)) then DE_USUARIO = 'S';
    for select trim(c.RDB$FIELD_NAME), d.RDB$FIELD_TYPE
        from RDB$RELATION_FIELDS c join RDB$FIELDS d on d.RDB$FIELD_NAME = c.RDB$FIELD_SOURCE
        where c.RDB$RELATION_NAME = :R and c.RDB$FIELD_SOURCE starting with 'GEN'
        into :F, :TIPO do
      if (P_GENERADOR in ('GEN_' || B, B, 'GEN_' || B || '_' || F, B || '_' || F)) then
      begin
        DE_USUARIO = 'S';
        if (TIPO in (7, 8) and (MAXIMO is null or MAXIMO > iif(TIPO = 7, 32767, 2147483647))) then
        begin
          MAXIMO = iif(TIPO = 7, 32767, 2147483647);
          CAMPO = F || ' de ' || R;
        end
      end
  end
  if (ES_ADMIN = 'N' and DE_USUARIO = 'N') then
    exception E_OVANTA 'Solo un administrador toma claves del generador ' || coalesce(P_GENERADOR, '(nulo)') ||
                       ': no es el de una tabla en la que escriben los usuarios.';
  G = (select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS
       where RDB$GENERATOR_NAME = :P_GENERADOR and coalesce(RDB$SYSTEM_FLAG, 0) = 0);
  if (G is null) then
    exception E_OVANTA 'El programa no toma claves del generador ' || coalesce(P_GENERADOR, '(nulo)') || '.';
  LEER = 'select gen_id("' || replace(G, '"', '""') || '", ';
  execute statement LEER || '0) from RDB$DATABASE' with caller privileges into :S_VALOR;
  if (S_VALOR < MAXIMO) then
  begin
    if (ES_ADMIN = 'N') then execute procedure Z_CLAVE_TOMADA :G;
    execute statement LEER || '1) from RDB$DATABASE' with caller privileges into :S_VALOR;
    if (S_VALOR <= MAXIMO) then exit;
    /* Another user took the last one meanwhile: the generator goes back to it. */
    execute statement LEER || '-1) from RDB$DATABASE' with caller privileges into :S_VALOR;
  end
  exception E_OVANTA 'La clave siguiente del generador ' || G || ' pasa de ' || MAXIMO ||
                     coalesce(', lo más que cabe en el campo ' || CAMPO, '') || '.';
end^

/* Grants Z_GEN_SIGUIENTE the use of every generator the database has; one made later gets it at
   once (trigger Z_GENERADOR_NUEVO). */
create or alter procedure Z_ACTU_GEN_SIGUIENTE
as
declare variable G varchar(63) character set UTF8;
begin
  for select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 into :G do
    execute statement 'grant usage on sequence "' || replace(G, '"', '""') || '" to procedure Z_GEN_SIGUIENTE';
end^

create or alter trigger Z_GENERADOR_NUEVO after create sequence
as
begin
  execute statement 'grant usage on sequence "' ||
                    replace(rdb$get_context('DDL_TRIGGER', 'OBJECT_NAME'), '"', '""') || '" to procedure Z_GEN_SIGUIENTE';
end^

set term ;^
commit;

execute procedure Z_ACTU_GEN_SIGUIENTE;
commit;

grant execute on procedure Z_ACTU_GEN_SIGUIENTE to role OVANTA_ADMIN;
commit;

/* The count kept before, in the transaction and so undone by its savepoints, goes. */
set term ^;

execute block
as
begin
  if (exists (select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'Z_CLAVES_TOMADAS')) then
    execute statement 'drop table Z_CLAVES_TOMADAS';
end^

set term ;^
commit;

update or insert into Z_CONTROL_VERSION (NOMBRE) values ('0005_CLAVES_ACOTADAS') matching (NOMBRE);
update or insert into Z_CONTROL_VERSION (NOMBRE) values ('0005_CLAVES_CONTADAS_APARTE') matching (NOMBRE);
commit;
