/* Domains. The first three letters of a domain name set the input flags of a column in the
   program's datasets: CIF (tax identifier), CLA, COD and DOC (code, upper-cased), NOS and SIN
   (S/N check box), NUM (line number the dataset numbers), GEN (key taken from a generator).
   No other domain may start with those letters. Texts use the Spanish collation; codes and keys
   the binary one, which keeps long keys within the index size. */

create domain D_TEXTO as varchar(250) character set ISO8859_1 collate ES_ES;
create domain D_CODIGO as varchar(40) character set ISO8859_1 collate ISO8859_1;
create domain D_SN as char(1) character set ISO8859_1 default 'N' check (value in ('S', 'N'));

create domain COD_CORTO as varchar(10) character set ISO8859_1 collate ISO8859_1;
create domain COD_MEDIO as varchar(20) character set ISO8859_1 collate ISO8859_1;
create domain COD_IDENT as varchar(31) character set ISO8859_1 collate ISO8859_1;
create domain COD_COMP as varchar(60) character set ISO8859_1 collate ISO8859_1;
create domain COD_TIPO as varchar(3) character set ISO8859_1 collate ISO8859_1;
create domain SINO as char(1) character set ISO8859_1 default 'N' check (value is null or value in ('S', 'N'));
create domain SINO_S as char(1) character set ISO8859_1 default 'S' check (value is null or value in ('S', 'N'));
create domain SINO_NULO as char(1) character set ISO8859_1 check (value is null or value in ('S', 'N'));
create domain NUM_LINEA as integer;
create domain GEN_CLAVE as integer;
create domain CIF_NIF as varchar(15) character set ISO8859_1 collate ISO8859_1;

create domain NOMBRE as varchar(60) character set ISO8859_1 collate ES_ES;
create domain NOMBRE_LARGO as varchar(100) character set ISO8859_1 collate ES_ES;
create domain TEXTO as varchar(200) character set ISO8859_1 collate ES_ES;
create domain TEXTO_LARGO as varchar(1000) character set ISO8859_1 collate ES_ES;
create domain TEXTO_SQL as varchar(4000) character set ISO8859_1 collate ES_ES;
create domain MEMO as blob sub_type text character set ISO8859_1;

create domain IMPORTE as numeric(15, 2);
create domain PRECIO as numeric(15, 4);
create domain CANTIDAD as numeric(15, 4);
create domain PORCENTAJE as numeric(5, 2);
create domain FECHA as date;
create domain FECHA_HORA as timestamp;
create domain HORA as time;
create domain ENTERO as integer;
create domain ENTERO_CORTO as smallint;
/* An agenda slot: a shift code, KEL$NULO (free) or KEL$VARIOS (partly covered). */
create domain AGENDA_CELDA as varchar(10) character set ISO8859_1 collate ISO8859_1;

/* Types of the document columns that template items add to OV_TABLA_DATOS. */
create domain OV_TEXTO as varchar(100) character set ISO8859_1 collate ES_ES;
create domain OV_NUMERO as numeric(15, 4);
create domain OV_ENTERO as integer;
create domain OV_FECHA as date;
create domain OV_FECHA_HORA as timestamp;
create domain OV_MEMO as blob sub_type text character set ISO8859_1;
commit;
