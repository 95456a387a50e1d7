/* Forms, their recorded components, stored commands and the menu entries defined in the database;
   form definitions and per-form field overrides. */

create table Z_FORM_TIPO (
  CODIGO COD_CORTO not null,
  DESCRIPCION NOMBRE,
  ES_PRINCIPAL SINO,
  ES_INFORME SINO,
  ES_CABLINDET SINO,
  constraint PK_Z_FORM_TIPO primary key (CODIGO)
);

create table Z_FORM_COMPONENT_TIPO (
  CODIGO COD_CORTO not null,
  DESCRIPCION NOMBRE,
  ES_MAIN_MENU SINO,
  ES_POPUP_MENU SINO,
  ES_MENU_ITEM SINO,
  ES_BOTON SINO,
  constraint PK_Z_FORM_COMPONENT_TIPO primary key (CODIGO)
);

/* Forms of an application: recorded by the program (ES_FIJO 'S') or form definitions. */
create table Z_FORM (
  COD_APLICACION COD_CORTO not null,
  CODIGO COD_COMP not null,
  DESCRIPCION NOMBRE,
  COD_FORM_TIPO COD_CORTO,
  ES_FIJO SINO,
  NOMBRE_CLASE varchar(60) character set ISO8859_1,
  FECHA_REGISTRO FECHA_HORA,
  constraint PK_Z_FORM primary key (COD_APLICACION, CODIGO),
  constraint FK_Z_FORM_APLICACION foreign key (COD_APLICACION) references Z_APLICACION (CODIGO) on update cascade,
  constraint FK_Z_FORM_TIPO foreign key (COD_FORM_TIPO) references Z_FORM_TIPO (CODIGO) on update cascade
);

/* Stored commands: a form to open or a component to click (COD_FORM, COD_FORM_COMPONENT), a table
   or a statement to show. COD_APLICACION null = every application. */
create generator GEN_Z_COMANDO;
create table Z_COMANDO (
  ID GEN_CLAVE not null,
  COD_APLICACION COD_CORTO,
  DESCRIPCION NOMBRE,
  COD_FORM COD_COMP,
  COD_FORM_COMPONENT COD_COMP,
  COMANDO_CRUDO TEXTO_LARGO,
  NOMBRE_TABLA COD_IDENT,
  SQL TEXTO_SQL,
  SOLO_LECTURA SINO,
  MOSTRAR_TODO SINO,
  COD_FORM_TIPO COD_CORTO,
  constraint PK_Z_COMANDO primary key (ID),
  /* An empty command number reads as 0. */
  constraint CK_Z_COMANDO_ID check (ID > 0),
  constraint FK_Z_COMANDO_APLICACION foreign key (COD_APLICACION) references Z_APLICACION (CODIGO) on update cascade,
  constraint FK_Z_COMANDO_TIPO foreign key (COD_FORM_TIPO) references Z_FORM_TIPO (CODIGO) on update cascade
);

/* Components of a form: menus, entries and buttons designed into it (ES_FIJO 'S', recorded by the
   program) and menu entries defined here (ES_FIJO 'N'), which the program creates. */
create table Z_FORM_COMPONENT (
  COD_APLICACION COD_CORTO not null,
  COD_FORM COD_COMP not null,
  CODIGO COD_COMP not null,
  DESCRIPCION NOMBRE,
  PERTENECE_A COD_COMP,
  COD_FORM_COMP_TIPO COD_CORTO,
  ES_FIJO SINO,
  ETIQUETA NOMBRE,
  ORDEN ENTERO_CORTO default 0,
  VISIBLE SINO_S,
  SHORTCUT varchar(30) character set ISO8859_1,
  ID_COMANDO ENTERO,
  constraint PK_Z_FORM_COMPONENT primary key (COD_APLICACION, COD_FORM, CODIGO),
  constraint CK_Z_FORM_COMPONENT_CODIGO check (CODIGO = upper(CODIGO)),
  constraint FK_Z_FORM_COMPONENT_FORM foreign key (COD_APLICACION, COD_FORM) references Z_FORM (COD_APLICACION, CODIGO)
    on update cascade on delete cascade,
  constraint FK_Z_FORM_COMPONENT_TIPO foreign key (COD_FORM_COMP_TIPO) references Z_FORM_COMPONENT_TIPO (CODIGO)
    on update cascade,
  constraint FK_Z_FORM_COMPONENT_COMANDO foreign key (ID_COMANDO) references Z_COMANDO (ID) on delete set null
);
comment on column Z_FORM_COMPONENT.SHORTCUT is 'Keyboard shortcut in text form, e.g. Ctrl+Shift+A';

/* Form definitions (datasets of a header/lines/detail form by code) and the switch of the
   per-form overrides of Z_FORM_CAMPO. */
create table Z_FORM_TABLA (
  COD_FORM COD_COMP not null,
  CODIGO COD_IDENT not null,
  SQL TEXTO_SQL,
  NOMBRE_TABLA COD_IDENT,
  SOLO_LECTURA SINO,
  COD_FORM_POSICION COD_CORTO,
  COD_FORM_TABLA_TIPO COD_CORTO,
  NIVEL ENTERO_CORTO,
  SQL_INSERT TEXTO_SQL,
  SQL_DELETE TEXTO_SQL,
  SQL_UPDATE TEXTO_SQL,
  SQL_REFRESH TEXTO_SQL,
  constraint PK_Z_FORM_TABLA primary key (COD_FORM, CODIGO),
  constraint CK_Z_FORM_TABLA_POSICION check (COD_FORM_POSICION is null or COD_FORM_POSICION in ('CAB', 'LIN', 'DET')),
  constraint CK_Z_FORM_TABLA_TIPO check (COD_FORM_TABLA_TIPO is null
                                         or COD_FORM_TABLA_TIPO in ('REJILLA', 'FORMULARIO'))
);

/* Override of one field of a dataset in one form. VISIBLE 'S' shows it; null overrides nothing. */
create table Z_FORM_CAMPO (
  COD_FORM COD_COMP not null,
  COD_TABLA COD_IDENT not null,
  NOMBRE_CAMPO COD_IDENT not null,
  VISIBLE SINO_NULO,
  POS_X ENTERO_CORTO,
  POS_Y ENTERO_CORTO,
  ANCHURA ENTERO_CORTO,
  POSICION ENTERO_CORTO,
  constraint PK_Z_FORM_CAMPO primary key (COD_FORM, COD_TABLA, NOMBRE_CAMPO)
);
commit;

set term ^;

/* Every component of every form of an application (null = the application of the current
   connection), with the root of its menu tree; the rows of one form come together. The root is
   found by walking up PERTENECE_A by the primary key (a missing parent or a cycle gives none): a
   join to a recursive query would run that query again for every row. */
create procedure Z_GET_MENUS (P_COD_APLICACION COD_CORTO)
returns (S_COD_FORM COD_COMP, S_NOMBRE_CLASE varchar(60) character set ISO8859_1, S_COD_FORM_COMP COD_COMP,
         S_COD_FORM_COMP_TIPO COD_CORTO, S_PERTENECE_A COD_COMP, S_RAIZ COD_COMP, S_ORDEN integer,
         S_ETIQUETA NOMBRE, S_ID_COMANDO integer, S_ES_FIJO char(1) character set ISO8859_1,
         S_VISIBLE char(1) character set ISO8859_1, S_SHORTCUT varchar(30) character set ISO8859_1)
as
declare variable A COD_CORTO;
declare variable F COD_COMP;
declare variable NODO COD_COMP;
declare variable PADRE COD_COMP;
declare variable N integer;
begin
  A = coalesce(P_COD_APLICACION, (select COD_APLICACION from TPV_DATOS_CONEXION where ID_CONEXION = current_connection));
  /* Upper case by the Spanish collation's table: the character set's default upper goes through the ICU
     library, which the engine loads at its first use (a long pause when the program starts). */
  for select cast(upper(f.CODIGO collate ES_ES) as COD_COMP), f.NOMBRE_CLASE, c.CODIGO, c.COD_FORM_COMP_TIPO, c.PERTENECE_A, coalesce(c.ORDEN, 0),
             c.ETIQUETA, c.ID_COMANDO, c.ES_FIJO, c.VISIBLE, c.SHORTCUT, c.COD_FORM
      from Z_FORM f
      join Z_FORM_COMPONENT c on c.COD_APLICACION = f.COD_APLICACION and c.COD_FORM = f.CODIGO
      where f.COD_APLICACION = :A
      order by 1, 6, 3
      into :S_COD_FORM, :S_NOMBRE_CLASE, :S_COD_FORM_COMP, :S_COD_FORM_COMP_TIPO, :S_PERTENECE_A, :S_ORDEN,
           :S_ETIQUETA, :S_ID_COMANDO, :S_ES_FIJO, :S_VISIBLE, :S_SHORTCUT, :F
  do begin
    NODO = S_COD_FORM_COMP;
    PADRE = S_PERTENECE_A;
    N = 0;
    while (PADRE is not null and NODO is not null and N < 1024) do begin
      NODO = (select CODIGO from Z_FORM_COMPONENT where COD_APLICACION = :A and COD_FORM = :F and CODIGO = :PADRE);
      PADRE = (select PERTENECE_A from Z_FORM_COMPONENT where COD_APLICACION = :A and COD_FORM = :F and CODIGO = :NODO);
      N = N + 1;
    end
    S_RAIZ = iif(PADRE is null, NODO, null);
    suspend;
  end
end^

/* After an administrator's program recorded a form: the date of the recording, and an order on its
   fixed rows. */
create procedure Z_FORM_COMP_ARREGLAR (P_COD_APLICACION COD_CORTO, P_COD_FORM COD_COMP)
as
begin
  update Z_FORM set FECHA_REGISTRO = current_timestamp where COD_APLICACION = :P_COD_APLICACION and CODIGO = :P_COD_FORM;
  update Z_FORM_COMPONENT set ORDEN = 0
    where COD_APLICACION = :P_COD_APLICACION and COD_FORM = :P_COD_FORM and ES_FIJO = 'S' and ORDEN is null;
end^

/* An administrator's program records its forms and their designed components through these
   procedures; the user role may not run them, so an ordinary user's program records nothing. A row
   is written as the program has it, under its upper-case codes. A component's parents are checked
   on the way: no row comes under itself, and none more than 16 levels under the top of its form. */
create procedure Z_FORM_REGISTRA (P_COD_APLICACION COD_CORTO, P_CODIGO COD_COMP, P_DESCRIPCION NOMBRE,
                                  P_COD_FORM_TIPO COD_CORTO, P_NOMBRE_CLASE varchar(60) character set ISO8859_1)
as
declare variable FORMULARIO COD_COMP;
begin
  FORMULARIO = upper(P_CODIGO collate ES_ES);
  update or insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, COD_FORM_TIPO, ES_FIJO, NOMBRE_CLASE)
    values (:P_COD_APLICACION, :FORMULARIO, :P_DESCRIPCION, :P_COD_FORM_TIPO, 'S', :P_NOMBRE_CLASE)
    matching (COD_APLICACION, CODIGO);
end^

create procedure Z_FORM_COMP_REGISTRA (P_COD_APLICACION COD_CORTO, P_COD_FORM COD_COMP, P_CODIGO COD_COMP,
                                       P_DESCRIPCION NOMBRE, P_PERTENECE_A COD_COMP, P_COD_FORM_COMP_TIPO COD_CORTO,
                                       P_ETIQUETA NOMBRE)
as
declare variable FORMULARIO COD_COMP;
declare variable ENTRADA COD_COMP;
declare variable PERTENECE COD_COMP;
declare variable PADRE COD_COMP;
declare variable NIVEL integer = 0;
begin
  FORMULARIO = upper(P_COD_FORM collate ES_ES);
  ENTRADA = upper(P_CODIGO collate ES_ES);
  PERTENECE = upper(P_PERTENECE_A collate ES_ES);
  PADRE = PERTENECE;
  while (PADRE is not null) do
  begin
    if (PADRE = ENTRADA) then
      exception E_OVANTA 'La entrada ' || ENTRADA || ' del formulario ' || FORMULARIO || ' quedaría bajo sí misma.';
    NIVEL = NIVEL + 1;
    if (NIVEL >= 16) then
      exception E_OVANTA 'La entrada ' || coalesce(ENTRADA, '(nula)') || ' del formulario ' || coalesce(FORMULARIO, '(nulo)') || ' quedaría a más de 16 niveles.';
    PADRE = (select PERTENECE_A from Z_FORM_COMPONENT
             where COD_APLICACION = :P_COD_APLICACION and COD_FORM = :FORMULARIO and CODIGO = :PADRE);
  end
  update or insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, DESCRIPCION, PERTENECE_A,
                                          COD_FORM_COMP_TIPO, ES_FIJO, ETIQUETA)
    values (:P_COD_APLICACION, :FORMULARIO, :ENTRADA, :P_DESCRIPCION, :PERTENECE, :P_COD_FORM_COMP_TIPO, 'S',
            :P_ETIQUETA)
    matching (COD_APLICACION, COD_FORM, CODIGO);
end^

create procedure Z_FORM_COMP_BORRA (P_COD_APLICACION COD_CORTO, P_COD_FORM COD_COMP, P_CODIGO COD_COMP)
as
declare variable FORMULARIO COD_COMP;
declare variable ENTRADA COD_COMP;
begin
  FORMULARIO = upper(P_COD_FORM collate ES_ES);
  ENTRADA = upper(P_CODIGO collate ES_ES);
  delete from Z_FORM_COMPONENT
    where COD_APLICACION = :P_COD_APLICACION and COD_FORM = :FORMULARIO and CODIGO = :ENTRADA and ES_FIJO = 'S';
end^

/* A form is known by its upper-case code, in whatever case it is written: one row, one form. */
create trigger Z_FORM_BIU for Z_FORM before insert or update
as
begin
  new.CODIGO = upper(new.CODIGO collate ES_ES);
end^

create trigger Z_FORM_COMPONENT_BIU for Z_FORM_COMPONENT before insert or update
as
begin
  new.COD_FORM = upper(new.COD_FORM collate ES_ES);
  new.PERTENECE_A = upper(new.PERTENECE_A collate ES_ES);
end^

/* A form definition and its field overrides are kept under the form's upper-case code too. */
create trigger Z_FORM_TABLA_BIU for Z_FORM_TABLA before insert or update
as
begin
  new.COD_FORM = upper(new.COD_FORM collate ES_ES);
end^

create trigger Z_FORM_CAMPO_BIU for Z_FORM_CAMPO before insert or update
as
begin
  new.COD_FORM = upper(new.COD_FORM collate ES_ES);
end^

set term ;^
commit;

insert into Z_FORM_TIPO (CODIGO, DESCRIPCION, ES_PRINCIPAL, ES_INFORME, ES_CABLINDET)
  values ('PRINCIPAL', 'Formulario principal', 'S', 'N', 'N');
insert into Z_FORM_TIPO (CODIGO, DESCRIPCION, ES_PRINCIPAL, ES_INFORME, ES_CABLINDET)
  values ('INFORME', 'Informe', 'N', 'S', 'N');
insert into Z_FORM_TIPO (CODIGO, DESCRIPCION, ES_PRINCIPAL, ES_INFORME, ES_CABLINDET)
  values ('CABLINDET', 'Cabecera, líneas y detalle', 'N', 'N', 'S');
insert into Z_FORM_TIPO (CODIGO, DESCRIPCION, ES_PRINCIPAL, ES_INFORME, ES_CABLINDET)
  values ('DIALOGO', 'Diálogo', 'N', 'N', 'N');
insert into Z_FORM_TIPO (CODIGO, DESCRIPCION, ES_PRINCIPAL, ES_INFORME, ES_CABLINDET)
  values ('FORMULARIO', 'Formulario', 'N', 'N', 'N');
insert into Z_FORM_COMPONENT_TIPO (CODIGO, DESCRIPCION, ES_MAIN_MENU, ES_POPUP_MENU, ES_MENU_ITEM, ES_BOTON)
  values ('MENU', 'Menú principal', 'S', 'N', 'N', 'N');
insert into Z_FORM_COMPONENT_TIPO (CODIGO, DESCRIPCION, ES_MAIN_MENU, ES_POPUP_MENU, ES_MENU_ITEM, ES_BOTON)
  values ('POPUP', 'Menú contextual', 'N', 'S', 'N', 'N');
insert into Z_FORM_COMPONENT_TIPO (CODIGO, DESCRIPCION, ES_MAIN_MENU, ES_POPUP_MENU, ES_MENU_ITEM, ES_BOTON)
  values ('ITEM', 'Entrada de menú', 'N', 'N', 'S', 'N');
insert into Z_FORM_COMPONENT_TIPO (CODIGO, DESCRIPCION, ES_MAIN_MENU, ES_POPUP_MENU, ES_MENU_ITEM, ES_BOTON)
  values ('BOTON', 'Botón', 'N', 'N', 'N', 'S');
commit;
