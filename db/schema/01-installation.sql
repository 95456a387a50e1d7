/* The installation: builds for the self-update, schema revisions, the company, the point-of-sale
   flags, the debug log and the settings store. */

create exception E_OVANTA 'Error en la base de datos de Ovanta';

set term ^;

/* Whether the current connection works as an administrator: SYSDBA or the role OVANTA_ADMIN (a
   role the user was not granted is not taken at connection). */
create function Z_ES_ADMIN returns char(1) character set ISO8859_1
as
begin
  return iif(current_user = 'SYSDBA' or current_role in ('OVANTA_ADMIN', 'RDB$ADMIN'), 'S', 'N');
end^

set term ;^
commit;

/* Builds of the program and their companion files for the self-update: each file stored as one
   zlib stream; DEPENDE_DE names the main file a companion belongs to. */
create table EJECUTABLES (
  EJEC_NOMBRE varchar(120) character set ISO8859_1 not null collate ISO8859_1,
  EJEC_VERSION varchar(40) character set ISO8859_1 collate ISO8859_1,
  EJEC_FECHA timestamp not null,
  EJEC_BINARY blob sub_type 0,
  DEPENDE_DE varchar(120) character set ISO8859_1 collate ISO8859_1,
  /* The schema revision (Z_CONTROL_VERSION.NOMBRE) a build needs; no foreign key, because it may
     name a revision this database does not have yet. */
  DEPENDE_DE_VERSION varchar(120) character set ISO8859_1 collate ISO8859_1,
  /* Detached signature of the inflated file. */
  EJEC_FIRMA blob sub_type 0,
  constraint PK_EJECUTABLES primary key (EJEC_NOMBRE)
);
commit;

/* ---- Connection object: versions, company, point-of-sale flags, debug log, settings store ---- */

/* Applied schema versions; the leading number of the highest NOMBRE ("0042_...") is the revision. */
create table Z_CONTROL_VERSION (
  NOMBRE varchar(120) character set ISO8859_1 not null collate ISO8859_1,
  FECHA timestamp default current_timestamp,
  constraint PK_Z_CONTROL_VERSION primary key (NOMBRE)
);

/* The company; CLAVE_INSTALACION names the installation. */
create table EMPRESA (
  CODIGO D_CODIGO not null,
  NOMBRE D_TEXTO,
  NOMBRE_CORTO varchar(40) character set ISO8859_1 collate ES_ES,
  CIF_NIF D_CODIGO,
  TELEFONO D_CODIGO,
  CORREO_E D_TEXTO,
  CLAVE_INSTALACION D_CODIGO,
  DIRECCION NOMBRE_LARGO,
  POBLACION NOMBRE_LARGO,
  PROVINCIA NOMBRE_LARGO,
  COD_POSTAL COD_CORTO,
  constraint PK_EMPRESA primary key (CODIGO)
);

/* Point-of-sale and synchronisation role of the installation (one row). */
create table TPV_DATOS_EMPRESA (
  CODIGO D_CODIGO not null,
  SINC_CLIENTE D_SN,
  SINC_SERVIDOR D_SN,
  ES_TPV D_SN,
  constraint PK_TPV_DATOS_EMPRESA primary key (CODIGO)
);

/* Debug rows written by the program through Z_REGISTRA_DEPURACION; an administrator empties it. */
create generator GEN_Z_DEPURACION;
create table Z_DEPURACION (
  ID bigint not null,
  FECHA timestamp default current_timestamp not null,
  USUARIO varchar(63) character set ISO8859_1 collate ISO8859_1,
  OBJETO varchar(60) character set ISO8859_1 collate ES_ES,
  TEXTO varchar(255) character set ISO8859_1 collate ES_ES,
  constraint PK_Z_DEPURACION primary key (ID)
);

/* The keys an ordinary user took, one row a key, by the transaction that took them (its number):
   Z_CLAVE_TOMADA writes it in a transaction of its own, so a savepoint undone by the user's
   transaction (an error caught in a block) does not undo the count, and a commit, retaining or not,
   starts another. It refuses the 101st of a generator in one transaction, so no user moves a shared
   generator on much faster than the program does, which takes one key a record. */
create global temporary table Z_CLAVES_CONEXION (
  TRANSACCION bigint not null,
  GENERADOR varchar(63) character set UTF8 not null
) on commit preserve rows;
create index IX_Z_CLAVES_CONEXION on Z_CLAVES_CONEXION (TRANSACCION, GENERADOR);

/* Settings by scope root, user and workstation ('' when the scope has no such part). */
create table Z_REGISTRO (
  CLAVE_ROOT varchar(40) character set ISO8859_1 not null collate ISO8859_1,
  USUARIO varchar(63) character set ISO8859_1 default '' not null collate ISO8859_1,
  ESTACION varchar(255) character set ISO8859_1 default '' not null collate ISO8859_1,
  CLAVE varchar(254) character set ISO8859_1 not null collate ISO8859_1,
  NOMBRE_VALOR varchar(60) character set ISO8859_1 not null collate ISO8859_1,
  VAL_INTEGER integer,
  VAL_DOUBLE double precision,
  VAL_TIMESTAMP timestamp,
  VAL_STRING varchar(4000) character set ISO8859_1 collate ES_ES,
  VAL_BLOB blob sub_type 0,
  constraint PK_Z_REGISTRO primary key (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR)
);

set term ^;

/* A debug row carries the name of the user who wrote it. */
create trigger Z_DEPURACION_BI for Z_DEPURACION before insert
as
begin
  new.USUARIO = current_user;
end^

create procedure Z_REGISTRA_DEPURACION (OBJETO varchar(60) character set ISO8859_1, TEXTO varchar(255) character set ISO8859_1)
as
begin
  insert into Z_DEPURACION (ID, USUARIO, OBJETO, TEXTO)
  values (gen_id(GEN_Z_DEPURACION, 1), current_user, :OBJETO, :TEXTO);
end^

/* Counts a key of generator P_GENERADOR taken by the current transaction; the 101st is refused.
   The rows of the connection's finished transactions go when its transaction takes its first. */
create procedure Z_CLAVE_TOMADA (P_GENERADOR varchar(63) character set UTF8)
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

/* The stored user and workstation of a setting: null = not part of the scope, '' = the current
   one (the client's host, else its address, else LOCAL for an embedded attachment). */
create procedure Z_REG_PARTES (USUARIO varchar(63) character set ISO8859_1, ESTACION varchar(255) character set ISO8859_1)
returns (S_USUARIO varchar(63) character set ISO8859_1, S_ESTACION varchar(255) character set ISO8859_1)
as
begin
  S_USUARIO = case when USUARIO is null then '' when USUARIO = '' then current_user else USUARIO end;
  S_ESTACION = case when ESTACION is null then ''
                    when ESTACION = '' then coalesce(rdb$get_context('SYSTEM', 'CLIENT_HOST'),
                                                     rdb$get_context('SYSTEM', 'CLIENT_ADDRESS'), 'LOCAL')
                    else ESTACION end;
  suspend;
end^

create procedure Z_REG_SET_VALOR (
  CLAVE_ROOT varchar(40) character set ISO8859_1, USUARIO varchar(63) character set ISO8859_1,
  ESTACION varchar(255) character set ISO8859_1, CLAVE varchar(254) character set ISO8859_1,
  NOMBRE_VALOR varchar(60) character set ISO8859_1, VAL_INTEGER integer, VAL_DOUBLE double precision,
  VAL_TIMESTAMP timestamp, VAL_STRING varchar(4000) character set ISO8859_1, VAL_BLOB blob sub_type 0)
as
declare variable U varchar(63) character set ISO8859_1;
declare variable E varchar(255) character set ISO8859_1;
begin
  select S_USUARIO, S_ESTACION from Z_REG_PARTES(:USUARIO, :ESTACION) into :U, :E;
  update or insert into Z_REGISTRO (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR, VAL_INTEGER, VAL_DOUBLE,
                                    VAL_TIMESTAMP, VAL_STRING, VAL_BLOB)
  values (:CLAVE_ROOT, :U, :E, :CLAVE, :NOMBRE_VALOR, :VAL_INTEGER, :VAL_DOUBLE, :VAL_TIMESTAMP, :VAL_STRING,
          :VAL_BLOB)
  matching (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR);
end^

create procedure Z_REG_GET_VALOR (
  CLAVE_ROOT varchar(40) character set ISO8859_1, USUARIO varchar(63) character set ISO8859_1,
  ESTACION varchar(255) character set ISO8859_1, CLAVE varchar(254) character set ISO8859_1,
  NOMBRE_VALOR varchar(60) character set ISO8859_1)
returns (S_VAL_INTEGER integer, S_VAL_DOUBLE double precision, S_VAL_TIMESTAMP timestamp,
         S_VAL_STRING varchar(4000) character set ISO8859_1, S_VAL_BLOB blob sub_type 0)
as
declare variable U varchar(63) character set ISO8859_1;
declare variable E varchar(255) character set ISO8859_1;
begin
  select S_USUARIO, S_ESTACION from Z_REG_PARTES(:USUARIO, :ESTACION) into :U, :E;
  for select VAL_INTEGER, VAL_DOUBLE, VAL_TIMESTAMP, VAL_STRING, VAL_BLOB from Z_REGISTRO
      where CLAVE_ROOT = :CLAVE_ROOT and USUARIO = :U and ESTACION = :E and CLAVE = :CLAVE
        and NOMBRE_VALOR = :NOMBRE_VALOR
      into :S_VAL_INTEGER, :S_VAL_DOUBLE, :S_VAL_TIMESTAMP, :S_VAL_STRING, :S_VAL_BLOB
  do suspend;
end^

create procedure Z_REG_DEL_VALOR (
  CLAVE_ROOT varchar(40) character set ISO8859_1, USUARIO varchar(63) character set ISO8859_1,
  ESTACION varchar(255) character set ISO8859_1, CLAVE varchar(254) character set ISO8859_1,
  NOMBRE_VALOR varchar(60) character set ISO8859_1)
as
declare variable U varchar(63) character set ISO8859_1;
declare variable E varchar(255) character set ISO8859_1;
begin
  select S_USUARIO, S_ESTACION from Z_REG_PARTES(:USUARIO, :ESTACION) into :U, :E;
  delete from Z_REGISTRO where CLAVE_ROOT = :CLAVE_ROOT and USUARIO = :U and ESTACION = :E and CLAVE = :CLAVE
    and NOMBRE_VALOR = :NOMBRE_VALOR;
end^

/* Whether the current user may write a settings row: one of their own, or the agenda scale of the
   user's own workstation, which runs nothing. The other rows of other users, workstations and the
   installation are an administrator's: among them the version for which a form's components were
   recorded, which only an administrator's program writes. */
create function Z_REG_PERMITIDO (CLAVE_ROOT varchar(40) character set ISO8859_1,
                                 USUARIO varchar(63) character set ISO8859_1, ESTACION varchar(255) character set ISO8859_1,
                                 CLAVE varchar(254) character set ISO8859_1, NOMBRE_VALOR varchar(60) character set ISO8859_1)
returns char(1) character set ISO8859_1
as
begin
  return iif(Z_ES_ADMIN() = 'S' or USUARIO = current_user
             or CLAVE_ROOT = 'HDBKEY_LOCAL_MACH' and USUARIO = '' and CLAVE = 'OVANTA\TURNOS'
                and NOMBRE_VALOR = 'VISTA_GRANULARIDAD'
                and ESTACION = (select S_ESTACION from Z_REG_PARTES(null, '')), 'S', 'N');
end^

create trigger Z_REGISTRO_BIUD for Z_REGISTRO before insert or update or delete
as
begin
  if ((inserting or updating)
      and Z_REG_PERMITIDO(new.CLAVE_ROOT, new.USUARIO, new.ESTACION, new.CLAVE, new.NOMBRE_VALOR) = 'N'
      or (updating or deleting)
      and Z_REG_PERMITIDO(old.CLAVE_ROOT, old.USUARIO, old.ESTACION, old.CLAVE, old.NOMBRE_VALOR) = 'N') then
    exception E_OVANTA 'Solo un administrador puede cambiar los ajustes de otro usuario, de un puesto o de la instalación.';
end^

set term ;^
commit;
