/* What revision 0006 changes, one line each, read by create-db --upgrade before the run that brings
   the revision and printed once it is through; a database that has the revision lists nothing.
   From that revision on a lookup table carries nothing into a record: the fields named like its
   columns that a code typed or chosen filled before stay as they are. Listed for every code field
   whose lookup is a table, the dictionary's (Z_DIC_CAMPOS.OJEAR_TABLA without a lookup statement)
   or its table's foreign key, with the fields it filled: its own key columns, the record's key,
   computed and read-only fields never followed. Reads only. */
set heading off;
with CLAVE as (
  select c.RDB$RELATION_NAME as TABLA, s.RDB$FIELD_NAME as CAMPO, s.RDB$FIELD_POSITION as POSICION
    from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME
    where c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'),
/* The revision gives this field a lookup statement that names what keeps following. */
PRODUCTO_DE_LINEA as (
  select NOMBRE_TABLA as TABLA, NOMBRE_CAMPO as CAMPO from Z_DIC_CAMPOS
    where NOMBRE_TABLA = 'LIN_ALBARAN_VENTA' and NOMBRE_CAMPO = 'COD_PRODUCTO'
      and OJEAR_TABLA is null and OJEAR_SQL_SELECT is null),
/* Each code field with its lookup table; a foreign key's lookup is on its last column, the key's
   other columns (INDICE) and the columns it references (INDICE_REF) are the lookup's own. A
   dictionary's "TABLE:values" lookup (FIJOS) keeps the table's whole key as its own, a plain one
   its first key column. */
OJEO as (
  select cast(d.NOMBRE_TABLA as varchar(63)) as TABLA, cast(d.NOMBRE_CAMPO as varchar(63)) as CAMPO,
         cast(upper(trim(iif(position(':' in d.OJEAR_TABLA) > 0,
                             substring(d.OJEAR_TABLA from 1 for position(':' in d.OJEAR_TABLA) - 1),
                             d.OJEAR_TABLA))) as varchar(63)) as OJEAR,
         iif(position(':' in d.OJEAR_TABLA) > 0, 1, 0) as FIJOS,
         cast(null as varchar(63)) as INDICE, cast(null as varchar(63)) as INDICE_REF
    from Z_DIC_CAMPOS d
    where trim(d.OJEAR_TABLA) <> '' and coalesce(trim(d.OJEAR_SQL_SELECT), '') = ''
  union all
  select trim(fk.RDB$RELATION_NAME), trim(s.RDB$FIELD_NAME), trim(uq.RDB$RELATION_NAME), 0,
         trim(fk.RDB$INDEX_NAME), trim(uq.RDB$INDEX_NAME)
    from RDB$RELATION_CONSTRAINTS fk
    join RDB$REF_CONSTRAINTS r on r.RDB$CONSTRAINT_NAME = fk.RDB$CONSTRAINT_NAME
    join RDB$RELATION_CONSTRAINTS uq on uq.RDB$CONSTRAINT_NAME = r.RDB$CONST_NAME_UQ
    join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = fk.RDB$INDEX_NAME
    where fk.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'
      and s.RDB$FIELD_POSITION = (select max(x.RDB$FIELD_POSITION) from RDB$INDEX_SEGMENTS x
                                    where x.RDB$INDEX_NAME = fk.RDB$INDEX_NAME)
      and not exists (select 1 from Z_DIC_CAMPOS d
                        where d.NOMBRE_TABLA = fk.RDB$RELATION_NAME and d.NOMBRE_CAMPO = s.RDB$FIELD_NAME
                          and (trim(d.OJEAR_TABLA) <> '' or trim(d.OJEAR_SQL_SELECT) <> ''))),
/* The fields each one filled, in the record's order. */
SEGUIA as (
  select o.TABLA, o.CAMPO, o.OJEAR, trim(rf.RDB$FIELD_NAME) as COLUMNA, rf.RDB$FIELD_POSITION as POSICION
    from OJEO o
    join RDB$RELATION_FIELDS lf on lf.RDB$RELATION_NAME = o.OJEAR
    join RDB$RELATION_FIELDS rf on rf.RDB$RELATION_NAME = o.TABLA and rf.RDB$FIELD_NAME = lf.RDB$FIELD_NAME
    join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE
    where rf.RDB$FIELD_NAME <> o.CAMPO and f.RDB$COMPUTED_BLR is null
      and not exists (select 1 from CLAVE k where k.TABLA = o.TABLA and k.CAMPO = rf.RDB$FIELD_NAME)
      and not exists (select 1 from CLAVE k where o.INDICE_REF is null and k.TABLA = o.OJEAR
                        and k.CAMPO = lf.RDB$FIELD_NAME and (o.FIJOS = 1 or k.POSICION = 0))
      and not exists (select 1 from RDB$INDEX_SEGMENTS x
                        where x.RDB$INDEX_NAME in (o.INDICE, o.INDICE_REF) and x.RDB$FIELD_NAME = rf.RDB$FIELD_NAME)
      and not exists (select 1 from Z_DIC_CAMPOS d
                        where d.NOMBRE_TABLA = o.TABLA and d.NOMBRE_CAMPO = rf.RDB$FIELD_NAME and d.SOLO_LECTURA = 'S')
      and not exists (select 1 from PRODUCTO_DE_LINEA p where p.TABLA = o.TABLA and p.CAMPO = o.CAMPO)
    order by o.TABLA, o.CAMPO, rf.RDB$FIELD_POSITION)
select cast(LINEA as varchar(4000) character set ISO8859_1) from (
  select TABLA || ' ' || CAMPO || ': a code typed or chosen no longer fills ' || list(COLUMNA, ', ') ||
         ' from the lookup table ' || OJEAR as LINEA
    from SEGUIA group by TABLA, CAMPO, OJEAR
  union all
  select TABLA || ' ' || CAMPO || ': given the lookup statement that names DESCRIPCION, PRECIO_VENTA, COD_IVA and ' ||
         'COD_UDAD, which a product''s code keeps filling'
    from PRODUCTO_DE_LINEA
) where not exists (select 1 from Z_CONTROL_VERSION where NOMBRE = '0006_CAMPOS_QUE_SIGUEN')
order by 1;
