/* What revision 0003 leaves as it was, listed by create-db --upgrade at the run that brings the
   revision (read before it runs, printed once it is through); a database that has the revision
   lists nothing. Before it any user's program recorded forms and marked the version it recorded
   each one for (Z_REGISTRO, VersionComponentes). The marks stay: a program of that version takes
   a form marked under its upper-case code for recorded and does not record it again. Reads only. */
set heading off;
select cast(LINEA as varchar(4000) character set ISO8859_1) from (
  select 'Z_REGISTRO ' || CLAVE || ' VersionComponentes ' || coalesce(VAL_STRING, '<null>') ||
         ': marked when any user''s program recorded forms' as LINEA
    from Z_REGISTRO where CLAVE_ROOT = 'HDBKEY_ROOT' and NOMBRE_VALOR = 'VersionComponentes'
) where not exists (select 1 from Z_CONTROL_VERSION where NOMBRE = '0003_REGISTRO_DEL_ADMINISTRADOR')
order by 1;
