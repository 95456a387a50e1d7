/* Applications, registered connections, listening ports and the company's communication data. */

/* The applications that share this database; the program finds its code by its name. */
create table Z_APLICACION (
  CODIGO COD_CORTO not null,
  NOMBRE NOMBRE not null,
  DESCRIPCION TEXTO,
  constraint PK_Z_APLICACION primary key (CODIGO),
  constraint UQ_Z_APLICACION_NOMBRE unique (NOMBRE)
);

/* Time scales of the agenda: MINUTOS_TOTAL minutes shown in slots of MINUTOS_PERIODO. */
create table OV_VISTA_GRANULARIDAD (
  CODIGO COD_CORTO not null,
  NOMBRE NOMBRE,
  MINUTOS_PERIODO ENTERO,
  MINUTOS_TOTAL ENTERO,
  constraint PK_OV_VISTA_GRANULARIDAD primary key (CODIGO),
  constraint CK_OV_VISTA_GRANULARIDAD check (MINUTOS_PERIODO >= 5 and mod(MINUTOS_PERIODO, 5) = 0
    and MINUTOS_TOTAL / MINUTOS_PERIODO <= 288 and mod(MINUTOS_TOTAL, MINUTOS_PERIODO) = 0)
);

/* One row per registered attachment; ID_CONEXION is its CURRENT_CONNECTION. */
create table TPV_DATOS_CONEXION (
  ID_CONEXION ENTERO not null,
  COD_APLICACION COD_CORTO,
  PUERTO ENTERO,
  ESTACION varchar(63) character set ISO8859_1 collate ES_ES,
  USUARIO_SO varchar(63) character set ISO8859_1 collate ES_ES,
  USUARIO_BD COD_IDENT default current_user,
  DIRECCION_IP varchar(45) character set ISO8859_1,
  FECHA_CONEXION FECHA_HORA default current_timestamp,
  SIMULACION ENTERO_CORTO default 1,
  VISTA_GRANULARIDAD COD_CORTO,
  constraint PK_TPV_DATOS_CONEXION primary key (ID_CONEXION),
  constraint FK_TPV_DATOS_CONEXION_APLIC foreign key (COD_APLICACION) references Z_APLICACION (CODIGO),
  constraint FK_TPV_DATOS_CONEXION_GRANUL foreign key (VISTA_GRANULARIDAD) references OV_VISTA_GRANULARIDAD (CODIGO)
    on update cascade on delete set null
);
create index IX_TPV_DATOS_CONEXION_USUARIO on TPV_DATOS_CONEXION (USUARIO_BD);
comment on column TPV_DATOS_CONEXION.SIMULACION is '1 normal, 3 test mode';

/* The registered connections under the name the menus read. A row whose attachment the server no
   longer has (a program killed or cut off) is left out wherever the reader can see it gone: the
   reader's own attachments, and every one for SYSDBA, the database's owner and RDB$ADMIN; the
   server shows nobody else the attachments of others. */
create view Z_CONEXION (ID_CONEXION, COD_APLICACION, PUERTO, ESTACION, USUARIO_SO, USUARIO_BD, DIRECCION_IP,
                        FECHA_CONEXION, SIMULACION) as
  select t.ID_CONEXION, t.COD_APLICACION, t.PUERTO, t.ESTACION, t.USUARIO_SO, t.USUARIO_BD, t.DIRECCION_IP,
         t.FECHA_CONEXION, t.SIMULACION
  from TPV_DATOS_CONEXION t
  where exists (select 1 from MON$ATTACHMENTS a where a.MON$ATTACHMENT_ID = t.ID_CONEXION)
     or not (t.USUARIO_BD = current_user or current_user = 'SYSDBA' or current_role = 'RDB$ADMIN'
             or current_user = (select RDB$OWNER_NAME from RDB$RELATIONS where RDB$RELATION_NAME = 'RDB$DATABASE'));

/* UDP ports of the listeners, in the order they are tried. Row 1 is the port of the
   installation's central service: a workstation never listens on it. */
create table UT_PUERTO_ESCUCHA (
  NRO_ORDEN ENTERO_CORTO not null,
  PUERTO ENTERO not null,
  DESCRIPCION NOMBRE,
  constraint PK_UT_PUERTO_ESCUCHA primary key (NRO_ORDEN),
  constraint UQ_UT_PUERTO_ESCUCHA unique (PUERTO),
  constraint CK_UT_PUERTO_ESCUCHA check (PUERTO between 1024 and 65535)
);

/* Communication data of the company; its row comes with the company's. */
create table EMPRESA_COMUNICACION (
  CODIGO D_CODIGO not null,
  SERVIDOR_SMTP varchar(100) character set ISO8859_1,
  SERVIDOR_SINC_TPV varchar(100) character set ISO8859_1,
  constraint PK_EMPRESA_COMUNICACION primary key (CODIGO),
  constraint FK_EMPRESA_COMUNICACION foreign key (CODIGO) references EMPRESA (CODIGO)
    on update cascade on delete cascade
);
commit;

set term ^;

create procedure UT_GET_PUERTOS_ESCUCHA
returns (S_PUERTO integer)
as
begin
  for select PUERTO from UT_PUERTO_ESCUCHA order by NRO_ORDEN into :S_PUERTO do suspend;
end^

/* Registers the current attachment (again, at every reconnection): its row with the workstation's
   agenda scale, then the user's rows of attachments that no longer exist are purged. A stored scale
   that the shift form does not offer (no code of OV_VISTA_GRANULARIDAD, or one of more than a day)
   gives way to 60M, and S_AVISO says so for the trace. S_ES_ADMIN tells whether the user is an
   administrator. Only an administrator registers another attachment than the current one. */
create procedure Z_SET_CONEXION (P_COD_APLICACION COD_CORTO, P_ID_CONEXION integer, P_PUERTO integer,
                                 P_ESTACION varchar(63) character set ISO8859_1,
                                 P_USUARIO_SO varchar(63) character set ISO8859_1, P_SIMULACION smallint)
returns (S_ID_CONEXION integer, S_AVISO varchar(255) character set ISO8859_1,
         S_ES_ADMIN char(1) character set ISO8859_1)
as
declare variable G COD_CORTO;
declare variable GUARDADA varchar(4000) character set ISO8859_1;
begin
  S_ES_ADMIN = Z_ES_ADMIN();
  if (P_ID_CONEXION is distinct from current_connection and P_ID_CONEXION is not null and S_ES_ADMIN = 'N') then
    exception E_OVANTA 'Solo un administrador puede registrar otra conexión que la suya.';
  S_ID_CONEXION = cast(coalesce(P_ID_CONEXION, current_connection) as integer);
  select S_VAL_STRING from Z_REG_GET_VALOR('HDBKEY_LOCAL_MACH', null, '', 'OVANTA\TURNOS', 'VISTA_GRANULARIDAD')
    into :GUARDADA;
  G = (select CODIGO from OV_VISTA_GRANULARIDAD where CODIGO = :GUARDADA and MINUTOS_TOTAL <= 1440);
  if (G is null) then
  begin
    G = (select CODIGO from OV_VISTA_GRANULARIDAD where CODIGO = '60M' and MINUTOS_TOTAL <= 1440);
    if (GUARDADA is not null) then
      S_AVISO = 'La escala de la agenda guardada para este puesto (' || substring(GUARDADA from 1 for 40) || ') ' ||
                trim(coalesce((select iif(MINUTOS_TOTAL is null, 'no tiene duración total', 'pasa de un día')
                               from OV_VISTA_GRANULARIDAD where CODIGO = :GUARDADA), 'no existe')) ||
                ': se usa ' || coalesce(G, 'ninguna') || '.';
  end
  update or insert into TPV_DATOS_CONEXION (ID_CONEXION, COD_APLICACION, PUERTO, ESTACION, USUARIO_SO, USUARIO_BD,
                                            DIRECCION_IP, FECHA_CONEXION, SIMULACION, VISTA_GRANULARIDAD)
    values (:S_ID_CONEXION, :P_COD_APLICACION, :P_PUERTO, :P_ESTACION, :P_USUARIO_SO, current_user,
            rdb$get_context('SYSTEM', 'CLIENT_ADDRESS'), current_timestamp, coalesce(:P_SIMULACION, 1), :G)
    matching (ID_CONEXION);
  delete from TPV_DATOS_CONEXION t
    where t.USUARIO_BD = current_user and t.ID_CONEXION <> :S_ID_CONEXION
      and not exists (select 1 from MON$ATTACHMENTS a where a.MON$ATTACHMENT_ID = t.ID_CONEXION);
end^

/* A user writes the row of the current attachment, under its own name, and deletes its own rows;
   the rows of other attachments are an administrator's. */
create trigger TPV_DATOS_CONEXION_BIUD for TPV_DATOS_CONEXION before insert or update or delete
as
begin
  if (Z_ES_ADMIN() = 'N'
      and ((inserting or updating) and (new.ID_CONEXION is distinct from current_connection
                                        or new.USUARIO_BD is distinct from current_user)
           or updating and old.ID_CONEXION is distinct from current_connection
           or deleting and old.ID_CONEXION is distinct from current_connection
              and old.USUARIO_BD is distinct from current_user)) then
    exception E_OVANTA 'Solo un administrador puede cambiar el registro de otra conexión.';
end^

/* The agenda scale chosen on a workstation outlives its connection as the workstation's setting. */
create trigger TPV_DATOS_CONEXION_AU for TPV_DATOS_CONEXION after update
as
begin
  if (new.VISTA_GRANULARIDAD is distinct from old.VISTA_GRANULARIDAD and new.VISTA_GRANULARIDAD is not null) then
    execute procedure Z_REG_SET_VALOR ('HDBKEY_LOCAL_MACH', null, '', 'OVANTA\TURNOS', 'VISTA_GRANULARIDAD',
                                       null, null, null, new.VISTA_GRANULARIDAD, null);
end^

/* A workstation's agenda scale is one the shift form offers: a code of OV_VISTA_GRANULARIDAD of a
   day at most. */
create trigger Z_REGISTRO_BIU_GRANULARIDAD for Z_REGISTRO before insert or update
as
begin
  if (new.CLAVE_ROOT = 'HDBKEY_LOCAL_MACH' and new.CLAVE = 'OVANTA\TURNOS' and new.NOMBRE_VALOR = 'VISTA_GRANULARIDAD'
      and not exists (select 1 from OV_VISTA_GRANULARIDAD where CODIGO = new.VAL_STRING and MINUTOS_TOTAL <= 1440)) then
  begin
    if (exists (select 1 from OV_VISTA_GRANULARIDAD where CODIGO = new.VAL_STRING and MINUTOS_TOTAL is null)) then
      exception E_OVANTA 'La escala de la agenda ' || new.VAL_STRING ||
                         ' no tiene duración total: no se sabe si pasa de un día.';
    if (exists (select 1 from OV_VISTA_GRANULARIDAD where CODIGO = new.VAL_STRING)) then
      exception E_OVANTA 'La escala de la agenda ' || new.VAL_STRING ||
                         ' pasa de un día: no se permiten granularidades de más de un día.';
    exception E_OVANTA 'La escala de la agenda ' || coalesce(substring(new.VAL_STRING from 1 for 40), '(nula)') ||
                       ' no existe.';
  end
end^

create trigger EMPRESA_AI for EMPRESA after insert
as
begin
  insert into EMPRESA_COMUNICACION (CODIGO) values (new.CODIGO);
end^

set term ;^
commit;

insert into Z_APLICACION (CODIGO, NOMBRE, DESCRIPCION) values ('OVANTA', 'Ovanta', 'Programa de escritorio');
commit;
