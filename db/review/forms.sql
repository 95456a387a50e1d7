/* Rows of the form tables that create-db --upgrade cannot vouch for, one line each: before the
   recording of forms was an administrator's act any user's program recorded forms, under any code.
   db/README.md says how to remove them. Reads only. */
set heading off;
select cast(LINEA as varchar(4000) character set ISO8859_1) from (
  select 1 as ORDEN, 'Z_FORM ' || COD_APLICACION || ' ' || CODIGO || ': code not in upper case' as LINEA
    from Z_FORM where CODIGO <> upper(CODIGO collate ES_ES)
  union all
  select 2, 'Z_FORM ' || f.COD_APLICACION || ' ' || f.CODIGO || ': class-level code' ||
            trim(iif(f.ES_FIJO = 'S', ', recorded as a form of the program (ES_FIJO ''S'')', '')) ||
            coalesce(', recorded entries (ES_FIJO ''S''): ' ||
                     (select cast(list(trim(c.CODIGO), ', ') as varchar(2000) character set ISO8859_1) from Z_FORM_COMPONENT c
                       where c.COD_APLICACION = f.COD_APLICACION and c.COD_FORM = f.CODIGO and c.ES_FIJO = 'S'), '')
    from Z_FORM f where f.CODIGO starting with '['
  union all
  select 3, 'Z_FORM_COMPONENT ' || COD_APLICACION || ' ' || COD_FORM || ' ' || CODIGO ||
            ': parent not in upper case (' || PERTENECE_A || ')'
    from Z_FORM_COMPONENT where PERTENECE_A <> upper(PERTENECE_A collate ES_ES)
  union all
  select 4, 'Z_FORM_TABLA ' || COD_FORM || ' ' || CODIGO || ': code not in upper case, and ' ||
            upper(COD_FORM collate ES_ES) || ' has a row of that code'
    from Z_FORM_TABLA where COD_FORM <> upper(COD_FORM collate ES_ES)
  union all
  select 5, 'Z_FORM_CAMPO ' || COD_FORM || ' ' || COD_TABLA || ' ' || NOMBRE_CAMPO || ': code not in upper case, and ' ||
            upper(COD_FORM collate ES_ES) || ' has a row of that field'
    from Z_FORM_CAMPO where COD_FORM <> upper(COD_FORM collate ES_ES)
) order by ORDEN, 1;
