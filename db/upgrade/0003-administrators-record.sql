/* Revision 0003 on a database made before it: recording the program's forms is an administrator's
   act. The user role may no longer run the procedures that write Z_FORM and Z_FORM_COMPONENT, nor
   write the version for which a form was recorded; a form's codes are kept in upper case. The
   connection's registration, the agenda scale and the keys of this revision come with 0004 and
   0005, which change them again. Every statement can run again: an administrator (the owner of the
   database) runs it with `ovanta-create-db DATABASE --upgrade`. */

set term ^;

/* Whether the current user may write a settings row: one of their own, or the agenda scale of the
   user's own workstation, which runs nothing. The other rows of other users, workstations and the
   installation are an administrator's: among them the version for which a form's components were
   recorded, which only an administrator's program writes. */
create or alter function Z_REG_PERMITIDO (CLAVE_ROOT varchar(40) character set ISO8859_1,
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

/* An administrator's program records its forms and their designed components through these
   procedures; the user role may not run them, so an ordinary user's program records nothing. A row
   is written as the program has it, under its upper-case codes. A component's parents are checked
   on the way: no row comes under itself, and none more than 16 levels under the top of its form. */
create or alter procedure Z_FORM_REGISTRA (P_COD_APLICACION COD_CORTO, P_CODIGO COD_COMP, P_DESCRIPCION NOMBRE,
                                  P_COD_FORM_TIPO COD_CORTO, P_NOMBRE_CLASE varchar(60) character set ISO8859_1)
as
declare variable FORMULARIO COD_COMP;
begin
  FORMULARIO = upper(P_CODIGO collate ES_ES);
  update or insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, COD_FORM_TIPO, ES_FIJO, NOMBRE_CLASE)
    values (:P_COD_APLICACION, :FORMULARIO, :P_DESCRIPCION, :P_COD_FORM_TIPO, 'S', :P_NOMBRE_CLASE)
    matching (COD_APLICACION, CODIGO);
end^

create or alter procedure Z_FORM_COMP_REGISTRA (P_COD_APLICACION COD_CORTO, P_COD_FORM COD_COMP, P_CODIGO COD_COMP,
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

create or alter procedure Z_FORM_COMP_BORRA (P_COD_APLICACION COD_CORTO, P_COD_FORM COD_COMP, P_CODIGO COD_COMP)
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
create or alter trigger Z_FORM_BIU for Z_FORM before insert or update
as
begin
  new.CODIGO = upper(new.CODIGO collate ES_ES);
end^

create or alter trigger Z_FORM_COMPONENT_BIU for Z_FORM_COMPONENT before insert or update
as
begin
  new.COD_FORM = upper(new.COD_FORM collate ES_ES);
  new.PERTENECE_A = upper(new.PERTENECE_A collate ES_ES);
end^

set term ;^
commit;

/* Only an administrator's program records forms. */
revoke execute on procedure Z_FORM_REGISTRA from role OVANTA_USUARIO;
revoke execute on procedure Z_FORM_COMP_REGISTRA from role OVANTA_USUARIO;
revoke execute on procedure Z_FORM_COMP_BORRA from role OVANTA_USUARIO;
revoke execute on procedure Z_FORM_COMP_ARREGLAR from role OVANTA_USUARIO;
commit;

update or insert into Z_CONTROL_VERSION (NOMBRE) values ('0003_REGISTRO_DEL_ADMINISTRADOR') matching (NOMBRE);
commit;
