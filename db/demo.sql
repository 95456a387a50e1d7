/* Spanish demo data for the program's demo database; run after schema.sql. */
