/* Shifts and their agenda. OV_TURNO_LIN is the plan of a shift in 5-minute periods of the
   reference day; OV_AGENDA shows it at each time scale, one row per shift with a cell per slot
   (C1 to C288): the shift's code, KEL$NULO (free) or KEL$VARIOS (partly covered). The cells written
   by the agenda form go back to the plan. */

create table OV_TURNO_CAB (
  CODIGO COD_CORTO not null,
  NOMBRE NOMBRE,
  ESTADO COD_CORTO,
  FECHA_MODIF FECHA_HORA,
  constraint PK_OV_TURNO_CAB primary key (CODIGO),
  constraint FK_OV_TURNO_CAB_ESTADO foreign key (ESTADO) references OV_RECURSO_ESTADO (CODIGO) on update cascade
);

/* Period k covers the minutes (k - 1) * 5 to k * 5 of the day. */
create table OV_TURNO_LIN (
  COD_TURNO COD_CORTO not null,
  NRO_PERIODO ENTERO_CORTO not null,
  constraint PK_OV_TURNO_LIN primary key (COD_TURNO, NRO_PERIODO),
  constraint FK_OV_TURNO_LIN_CAB foreign key (COD_TURNO) references OV_TURNO_CAB (CODIGO) on delete cascade,
  constraint CK_OV_TURNO_LIN_PERIODO check (NRO_PERIODO between 1 and 288)
);

/* Keys of a table that only the members of some privilege groups see; a key without rows here is
   seen by everybody. */
create table OV_PERMISO_CLAVE (
  NOMBRE_TABLA COD_IDENT not null,
  VALOR_CLAVE COD_MEDIO not null,
  COD_GRUPO_PRIV COD_CORTO not null,
  constraint PK_OV_PERMISO_CLAVE primary key (NOMBRE_TABLA, VALOR_CLAVE, COD_GRUPO_PRIV),
  constraint FK_OV_PERMISO_CLAVE_GRUPO foreign key (COD_GRUPO_PRIV) references OV_GRUPO_PRIV (CODIGO)
    on update cascade on delete cascade
);
commit;

set term ^;

execute block
as
declare variable DDL varchar(32000) character set none;
declare variable I integer = 1;
begin
  DDL = 'create table OV_AGENDA (FECHA_DESDE FECHA not null, NOMBRE_TABLA COD_IDENT not null, '
        || 'VISTA_GRANULARIDAD COD_CORTO not null, VALOR_CLAVE COD_CORTO not null';
  while (I <= 288) do
  begin
    DDL = DDL || ', C' || I || ' AGENDA_CELDA';
    I = I + 1;
  end
  DDL = DDL || ', constraint PK_OV_AGENDA primary key (FECHA_DESDE, NOMBRE_TABLA, VISTA_GRANULARIDAD, VALOR_CLAVE)'
        || ', constraint FK_OV_AGENDA_GRANULARIDAD foreign key (VISTA_GRANULARIDAD) references OV_VISTA_GRANULARIDAD '
        || '(CODIGO) on update cascade on delete cascade)';
  execute statement DDL;
end^

set term ;^
commit;

set term ^;

/* Writes an agenda row made from the plan; P_CELDAS holds the 288 cells, 10 characters each (blank =
   null). A row that already holds them is left alone, and a changed one is written and committed at
   once, without going back to the plan: the rows are shared by every window and workstation, so
   making the agenda keeps no lock on them, and a row another transaction is writing at that moment is
   left as it is. */
execute block
as
declare variable DDL varchar(32000) character set none;
declare variable ANTES varchar(10000) character set none = '';
declare variable COLUMNAS varchar(2000) character set none = '';
declare variable VALORES varchar(17000) character set none = '';
declare variable I integer = 1;
begin
  while (I <= 288) do
  begin
    ANTES = ANTES || iif(I = 1, '', ' || ') || 'rpad(coalesce(C' || I || ', ''''), 10)';
    COLUMNAS = COLUMNAS || ', C' || I;
    VALORES = VALORES || ', nullif(trim(substring(:P_CELDAS from ' || ((I - 1) * 10 + 1) || ' for 10)), '''')';
    I = I + 1;
  end
  DDL = 'create or alter procedure OV_AGENDA_ESCRIBE (P_FECHA_DESDE FECHA, P_NOMBRE_TABLA COD_IDENT, '
        || 'P_VISTA_GRANULARIDAD COD_CORTO, P_VALOR_CLAVE COD_CORTO, P_CELDAS varchar(2880) character set ISO8859_1) '
        || 'as declare variable ANTES varchar(2880) character set ISO8859_1; declare variable MARCA integer; begin '
        || 'select ' || ANTES || ' from OV_AGENDA where FECHA_DESDE = :P_FECHA_DESDE '
        || 'and NOMBRE_TABLA = :P_NOMBRE_TABLA and VISTA_GRANULARIDAD = :P_VISTA_GRANULARIDAD '
        || 'and VALOR_CLAVE = :P_VALOR_CLAVE into :ANTES; '
        || 'if (trim(trailing from ANTES) is not distinct from trim(trailing from P_CELDAS)) then exit; '
        || 'in autonomous transaction do begin '
        || 'MARCA = rdb$set_context(''USER_TRANSACTION'', ''OV_AGENDA_DEL_PLAN'', ''S''); '
        || 'update or insert into OV_AGENDA (FECHA_DESDE, NOMBRE_TABLA, VISTA_GRANULARIDAD, VALOR_CLAVE' || COLUMNAS
        || ') values (:P_FECHA_DESDE, :P_NOMBRE_TABLA, :P_VISTA_GRANULARIDAD, :P_VALOR_CLAVE' || VALORES
        || ') matching (FECHA_DESDE, NOMBRE_TABLA, VISTA_GRANULARIDAD, VALOR_CLAVE); '
        || 'when gdscode lock_conflict, gdscode update_conflict, gdscode deadlock, gdscode unique_key_violation do '
        || 'begin end end end';
  execute statement DDL;
end^

/* The shift a cell changed to, or KEL$NULO, goes back to the plan: the periods of the slot are
   added or removed. P_NUEVAS and P_ANTIGUAS hold the 288 cells, 10 characters each. */
create procedure OV_AGENDA_DEVUELVE (P_VALOR_CLAVE COD_CORTO, P_VISTA_GRANULARIDAD COD_CORTO,
                                     P_NUEVAS varchar(2880) character set ISO8859_1,
                                     P_ANTIGUAS varchar(2880) character set ISO8859_1)
as
declare variable PERIODOS integer;
declare variable N integer;
declare variable I integer = 1;
declare variable K integer;
declare variable NUEVA varchar(10) character set ISO8859_1;
begin
  select MINUTOS_PERIODO / 5, MINUTOS_TOTAL / MINUTOS_PERIODO from OV_VISTA_GRANULARIDAD
    where CODIGO = :P_VISTA_GRANULARIDAD into :PERIODOS, :N;
  while (I <= N) do
  begin
    NUEVA = trim(substring(P_NUEVAS from (I - 1) * 10 + 1 for 10));
    if (NUEVA is distinct from trim(substring(P_ANTIGUAS from (I - 1) * 10 + 1 for 10))
        and (NUEVA = P_VALOR_CLAVE or NUEVA = 'KEL$NULO')) then
    begin
      K = (I - 1) * PERIODOS;
      while (K < I * PERIODOS) do
      begin
        if (NUEVA = 'KEL$NULO') then
          delete from OV_TURNO_LIN where COD_TURNO = :P_VALOR_CLAVE and NRO_PERIODO = mod(:K, 288) + 1;
        else
          update or insert into OV_TURNO_LIN (COD_TURNO, NRO_PERIODO) values (:P_VALOR_CLAVE, mod(:K, 288) + 1)
            matching (COD_TURNO, NRO_PERIODO);
        K = K + 1;
      end
    end
    I = I + 1;
  end
end^

set term ;^
commit;

set term ^;

/* Cells changed in the agenda of the shifts go back to their plan; a row made from the plan does not. */
execute block
as
declare variable DDL varchar(32000) character set none;
declare variable NUEVAS varchar(16000) character set none = '';
declare variable ANTIGUAS varchar(16000) character set none = '';
declare variable I integer = 1;
begin
  while (I <= 288) do
  begin
    NUEVAS = NUEVAS || iif(I = 1, '', ' || ') || 'rpad(coalesce(new.C' || I || ', ''''), 10)';
    ANTIGUAS = ANTIGUAS || iif(I = 1, '', ' || ') || 'rpad(coalesce(old.C' || I || ', ''''), 10)';
    I = I + 1;
  end
  DDL = 'create trigger OV_AGENDA_AU for OV_AGENDA after update as begin '
        || 'if (new.NOMBRE_TABLA = ''OV_TURNO_LIN'' '
        || 'and rdb$get_context(''USER_TRANSACTION'', ''OV_AGENDA_DEL_PLAN'') is null) then '
        || 'execute procedure OV_AGENDA_DEVUELVE (new.VALOR_CLAVE, new.VISTA_GRANULARIDAD, '
        || NUEVAS || ', ' || ANTIGUAS || '); end';
  execute statement DDL;
end^

/* Whether the current user sees a key of a table: SYSDBA always; anybody when no privilege group
   keeps it; else the members of those groups. */
create function OV_VE_CLAVE (P_NOMBRE_TABLA COD_IDENT, P_VALOR_CLAVE COD_MEDIO) returns char(1) character set ISO8859_1
as
begin
  return iif(current_user = 'SYSDBA'
             or not exists (select 1 from OV_PERMISO_CLAVE where NOMBRE_TABLA = :P_NOMBRE_TABLA and VALOR_CLAVE = :P_VALOR_CLAVE)
             or exists (select 1 from OV_PERMISO_CLAVE p join OV_USUARIO_PRIV u on u.COD_GRUPO_PRIV = p.COD_GRUPO_PRIV
                        where p.NOMBRE_TABLA = :P_NOMBRE_TABLA and p.VALOR_CLAVE = :P_VALOR_CLAVE
                          and u.COD_USUARIO = current_user), 'S', 'N');
end^

/* The keys of a table the current user may see. Only the tables named here are served. */
create procedure OV_PERMISO_CLAVES (P_NOMBRE_TABLA COD_IDENT)
returns (S_CODIGO COD_MEDIO)
as
begin
  if (P_NOMBRE_TABLA is distinct from 'OV_TURNO_CAB'
      or not exists (select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :P_NOMBRE_TABLA)) then
    exception E_OVANTA 'No se pueden leer las claves de la tabla ' || coalesce(P_NOMBRE_TABLA, '(nula)') || '.';
  for execute statement 'select CODIGO from ' || P_NOMBRE_TABLA || ' order by CODIGO' into :S_CODIGO
  do
    if (OV_VE_CLAVE(P_NOMBRE_TABLA, S_CODIGO) = 'S') then
      suspend;
end^

/* The columns of the agenda at a time scale: C1 to Cn with the start of each slot. Unless
   P_SOLO_COLUMNAS is 'S', the rows of every shift the user sees are made again from their plans first (all
   periods of a slot: the shift's code; none: KEL$NULO; some: KEL$VARIOS), and rows of shifts that
   are gone are deleted. Scales longer than a day repeat the day. */
create procedure OV_GEN_AGENDA (P_FECHA_DESDE FECHA, P_NOMBRE_TABLA COD_IDENT, P_VISTA_GRANULARIDAD COD_CORTO,
                                P_SOLO_COLUMNAS char(1) character set ISO8859_1)
returns (S_NOMBRE_CAMPO COD_IDENT, S_ETIQUETA varchar(10) character set ISO8859_1,
         S_VISIBLE char(1) character set ISO8859_1)
as
declare variable MINUTOS integer;
declare variable N integer;
declare variable PERIODOS integer;
declare variable I integer;
declare variable CUBIERTOS integer;
declare variable TURNO COD_CORTO;
declare variable CELDAS varchar(2880) character set ISO8859_1;
declare variable PERIODOS_TURNO varchar(288) character set ISO8859_1;
declare variable K integer;
begin
  if (P_NOMBRE_TABLA is distinct from 'OV_TURNO_LIN') then
    exception E_OVANTA 'No hay agenda de la tabla ' || coalesce(P_NOMBRE_TABLA, '(nula)') || '.';
  select MINUTOS_PERIODO, MINUTOS_TOTAL / MINUTOS_PERIODO from OV_VISTA_GRANULARIDAD
    where CODIGO = :P_VISTA_GRANULARIDAD and MINUTOS_PERIODO > 0 and MINUTOS_TOTAL > 0 into :MINUTOS, :N;
  if (row_count = 0) then
    exception E_OVANTA 'No existe la granularidad ' || coalesce(P_VISTA_GRANULARIDAD, '(nula)') || '.';
  PERIODOS = MINUTOS / 5;
  if (P_SOLO_COLUMNAS is distinct from 'S') then
  begin
    for select CODIGO from OV_TURNO_CAB where OV_VE_CLAVE('OV_TURNO_CAB', CODIGO) = 'S' into :TURNO do
    begin
      /* The plan read once: one character per period, '1' when the shift works it. */
      PERIODOS_TURNO = rpad('', 288, '0');
      for select NRO_PERIODO from OV_TURNO_LIN where COD_TURNO = :TURNO into :K do
        PERIODOS_TURNO = overlay(PERIODOS_TURNO placing '1' from K for 1);
      CELDAS = '';
      I = 0;
      while (I < N) do
      begin
        CUBIERTOS = char_length(replace(substring(PERIODOS_TURNO from mod(I * PERIODOS, 288) + 1 for PERIODOS), '0', ''));
        CELDAS = CELDAS || rpad(case CUBIERTOS when 0 then 'KEL$NULO' when PERIODOS then TURNO else 'KEL$VARIOS' end, 10);
        I = I + 1;
      end
      execute procedure OV_AGENDA_ESCRIBE (:P_FECHA_DESDE, :P_NOMBRE_TABLA, :P_VISTA_GRANULARIDAD, :TURNO, :CELDAS);
    end
    delete from OV_AGENDA a
      where a.FECHA_DESDE = :P_FECHA_DESDE and a.NOMBRE_TABLA = :P_NOMBRE_TABLA
        and a.VISTA_GRANULARIDAD = :P_VISTA_GRANULARIDAD
        and not exists (select 1 from OV_TURNO_CAB t where t.CODIGO = a.VALOR_CLAVE);
  end
  I = 0;
  S_VISIBLE = 'S';
  while (I < N) do
  begin
    S_NOMBRE_CAMPO = 'C' || (I + 1);
    S_ETIQUETA = lpad(mod(I * MINUTOS, 1440) / 60, 2, '0') || ':' || lpad(mod(I * MINUTOS, 60), 2, '0');
    suspend;
    I = I + 1;
  end
end^

create trigger OV_TURNO_CAB_BIU for OV_TURNO_CAB before insert or update
as
begin
  if (updating and new.CODIGO is distinct from old.CODIGO) then
    exception E_OVANTA 'No se puede cambiar el código de un turno.';
  new.FECHA_MODIF = current_timestamp;
end^

create trigger OV_TURNO_CAB_AD for OV_TURNO_CAB after delete
as
begin
  delete from OV_AGENDA where NOMBRE_TABLA = 'OV_TURNO_LIN' and VALOR_CLAVE = old.CODIGO;
end^

set term ;^
commit;
