/* Revision 0006 on a database made before it: only the columns a lookup statement selects follow a
   code typed or chosen into a record (before, every empty field named like a column of the lookup
   table did, so a centre's name became its asset's). A delivery-note line's product keeps bringing
   its description, price, tax and unit: its lookup names them, where the dictionary gives the
   field no lookup of its own. Every statement can run again: an administrator (the owner of the
   database) runs it with `ovanta-create-db DATABASE --upgrade`. */

update Z_DIC_CAMPOS
  set OJEAR_TABLA = 'PRODUCTO',
      OJEAR_SQL_SELECT = 'select CODIGO, DESCRIPCION, PRECIO_VENTA, COD_IVA, COD_UDAD from PRODUCTO'
  where NOMBRE_TABLA = 'LIN_ALBARAN_VENTA' and NOMBRE_CAMPO = 'COD_PRODUCTO'
    and OJEAR_TABLA is null and OJEAR_SQL_SELECT is null;
commit;

update or insert into Z_CONTROL_VERSION (NOMBRE) values ('0006_CAMPOS_QUE_SIGUEN') matching (NOMBRE);
commit;
