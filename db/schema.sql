/* Schema of an installation: the tables, views, procedures and generators the program uses.
   Run by isql-fb on a database created with default character set ISO8859_1, dialect 3.
   Text columns use the Spanish collation (ES_ES); codes and keys the binary one. */

create domain D_TEXTO as varchar(250) character set ISO8859_1 collate ES_ES;
create domain D_CODIGO as varchar(40) character set ISO8859_1 collate ISO8859_1;
create domain D_SN as char(1) character set ISO8859_1 default 'N' check (value in ('S', 'N'));

/* Builds of the program and their companion files for the self-update: each file stored as one
   zlib stream; DEPENDE_DE names the main file a companion belongs to. */
create table EJECUTABLES (
  EJEC_NOMBRE varchar(120) character set ISO8859_1 not null collate ISO8859_1,
  EJEC_VERSION varchar(40) character set ISO8859_1 collate ISO8859_1,
  EJEC_FECHA timestamp not null,
  EJEC_BINARY blob sub_type 0,
  DEPENDE_DE varchar(120) character set ISO8859_1 collate ISO8859_1,
  constraint PK_EJECUTABLES primary key (EJEC_NOMBRE)
);
commit;
