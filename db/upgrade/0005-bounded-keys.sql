/* Revision 0005 on a database made before it. Z_GEN_SIGUIENTE looks the generator up at every call
   instead of being made again for the generators there are, so a generator made later is served at
   once, whatever its name and however many there are; for the column numbered apart it serves only
   the one the program numbers. No key is given past what the numbered column holds, and an ordinary
   user takes at most 100 keys of a generator, or document numbers, in one transaction. Every
   statement can run again: an administrator (the owner of the database) runs it with
   `ovanta-create-db DATABASE --upgrade`. */

/* The keys an ordinary user took in the current transaction (a commit, retaining or not, empties
   it), one row a key: Z_GEN_SIGUIENTE and OV_GEN_TABLA_DATOS_COD write it, and its trigger refuses
   the 101st of a generator, so no user moves a shared generator on much faster than the program
   does, which takes one key a record. */
set term ^;

execute block
as
begin
  if (not exists (select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'Z_CLAVES_TOMADAS')) then
    execute statement 'create global temporary table Z_CLAVES_TOMADAS (' ||
                      'GENERADOR varchar(63) character set UTF8 not null) on commit delete rows';
end^

set term ;^
commit;

set term ^;

create or alter trigger Z_CLAVES_TOMADAS_BI for Z_CLAVES_TOMADAS before insert
as
begin
  if ((select count(*) from Z_CLAVES_TOMADAS where GENERADOR = new.GENERADOR) >= 100) then
    exception E_OVANTA 'Ya se tomaron 100 claves del generador ' || new.GENERADOR ||
                       ' en esta transacción: confirme los cambios antes de tomar más.';
end^

/* The number of a new document: past what SYS_NRO_DOC holds it is refused before the generator
   moves, and an ordinary user takes at most 100 in one transaction (Z_CLAVES_TOMADAS). */
create or alter procedure OV_GEN_TABLA_DATOS_COD (P_COD_PLANTILLA COD_CORTO)
returns (S_NRO_DOC integer)
as
declare variable SIGUIENTE bigint;
begin
  SIGUIENTE = gen_id(GEN_OV_TABLA_DATOS, 0) + 1;
  if (SIGUIENTE <= 2147483647) then
  begin
    if (Z_ES_ADMIN() = 'N') then insert into Z_CLAVES_TOMADAS (GENERADOR) values ('GEN_OV_TABLA_DATOS');
    SIGUIENTE = gen_id(GEN_OV_TABLA_DATOS, 1);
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
   101st key of a generator in one transaction (Z_CLAVES_TOMADAS). The generator is looked up at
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
    if (ES_ADMIN = 'N') then insert into Z_CLAVES_TOMADAS (GENERADOR) values (:G);
    execute statement LEER || '1) from RDB$DATABASE' with caller privileges into :S_VALOR;
    if (S_VALOR <= MAXIMO) then exit;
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

grant all on Z_CLAVES_TOMADAS to role OVANTA_ADMIN;
grant select, insert on Z_CLAVES_TOMADAS to procedure Z_GEN_SIGUIENTE;
grant select, insert on Z_CLAVES_TOMADAS to procedure OV_GEN_TABLA_DATOS_COD;
grant execute on procedure Z_GEN_SIGUIENTE to role OVANTA_USUARIO;
grant execute on procedure Z_GEN_SIGUIENTE to role OVANTA_ADMIN;
grant execute on procedure Z_ACTU_GEN_SIGUIENTE to role OVANTA_ADMIN;
commit;

update or insert into Z_CONTROL_VERSION (NOMBRE) values ('0005_CLAVES_ACOTADAS') matching (NOMBRE);
commit;
