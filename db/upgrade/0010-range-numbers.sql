/* Revision 0010 on a database made before it: the message of a value out of its item's range shows
   the numbers as a Spanish reader reads them ("El valor 150 está fuera del rango -12,5 - 120."),
   not as the server writes them ("150.0000", "-12.5"). Every statement can run again: an
   administrator (the owner of the database) runs it with `ovanta-create-db DATABASE --upgrade`. */

set term ^;

/* Validation of an item: its value in a document row against the item's VALOR_MIN and VALOR_MAX,
   as numbers, dates or texts after the item's type. The column must be a data item of the table.
   The message shows numbers as a Spanish reader reads them. */
create or alter procedure OV_VALIDAR_RANGO (P_SYS_NRO_DOC integer, P_SYS_NRO_GRID integer, P_SYS_NRO_LINEA integer,
                                            P_NOMBRE_CAMPO COD_IDENT)
returns (S_VALIDO SINO, S_MENSAJE TEXTO)
as
declare variable TIPO COD_CORTO;
declare variable MINIMO varchar(30) character set ISO8859_1;
declare variable MAXIMO varchar(30) character set ISO8859_1;
declare variable VALOR varchar(100) character set ISO8859_1;
/* A number with a decimal point written with a decimal comma and without the zeros that close its
   decimals ("-12.5000" reads "-12,5", "150.0000" reads "150"); any other text as it is. */
declare function LEGIBLE (P_NUMERO varchar(100) character set ISO8859_1)
returns varchar(100) character set ISO8859_1
as
declare variable N varchar(100) character set ISO8859_1;
begin
  N = trim(P_NUMERO);
  if (N not similar to '[+\-]?[0-9]+.[0-9]+' escape '\') then return N;
  N = trim(trailing '0' from N);
  if (right(N, 1) = '.') then N = left(N, char_length(N) - 1);
  return replace(N, '.', ',');
end
begin
  select d.TIPO, d.VALOR_MIN, d.VALOR_MAX from OV_DIC_DATO d
    where d.CODIGO = :P_NOMBRE_CAMPO
      and exists (select 1 from RDB$RELATION_FIELDS f
                  where f.RDB$RELATION_NAME = 'OV_TABLA_DATOS' and f.RDB$FIELD_NAME = d.CODIGO)
    into :TIPO, :MINIMO, :MAXIMO;
  if (row_count = 0) then
    exception E_OVANTA 'El campo ' || coalesce(P_NOMBRE_CAMPO, '(nulo)') || ' no es un dato de los formularios.';
  execute statement ('select cast(' || P_NOMBRE_CAMPO || ' as varchar(100)) from VW_OV_TABLA_DATOS '
                     || 'where SYS_NRO_DOC = :D and SYS_NRO_GRID = :G and SYS_NRO_LINEA = :L')
    (D := P_SYS_NRO_DOC, G := P_SYS_NRO_GRID, L := P_SYS_NRO_LINEA)
    into :VALOR;
  S_VALIDO = 'S';
  if (VALOR is not null) then
  begin
    if (TIPO in ('NUMERO', 'ENTERO')) then
      S_VALIDO = iif((MINIMO is null or cast(VALOR as double precision) >= cast(MINIMO as double precision))
                     and (MAXIMO is null or cast(VALOR as double precision) <= cast(MAXIMO as double precision)), 'S', 'N');
    else if (TIPO in ('FECHA', 'FECHAHORA')) then
      S_VALIDO = iif((MINIMO is null or cast(VALOR as timestamp) >= cast(MINIMO as timestamp))
                     and (MAXIMO is null or cast(VALOR as timestamp) <= cast(MAXIMO as timestamp)), 'S', 'N');
    else
      S_VALIDO = iif((MINIMO is null or VALOR >= MINIMO) and (MAXIMO is null or VALOR <= MAXIMO), 'S', 'N');
  end
  if (S_VALIDO = 'N' and TIPO in ('NUMERO', 'ENTERO')) then
  begin
    VALOR = LEGIBLE(VALOR);
    MINIMO = LEGIBLE(MINIMO);
    MAXIMO = LEGIBLE(MAXIMO);
  end
  S_MENSAJE = iif(S_VALIDO = 'S', null,
                  'El valor ' || VALOR || ' está fuera del rango ' || coalesce(MINIMO, '') || ' - ' || coalesce(MAXIMO, '') || '.');
  suspend;
end^

set term ;^
commit;

update or insert into Z_CONTROL_VERSION (NOMBRE) values ('0010_NUMEROS_DEL_RANGO') matching (NOMBRE);
commit;
