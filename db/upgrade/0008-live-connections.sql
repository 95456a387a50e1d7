/* Revision 0008 on a database made before it: Conexiones activas (the view Z_CONEXION) leaves out
   a program the server no longer has (killed or cut off), wherever the reader can see it gone.
   Every statement can run again: an administrator (the owner of the database) runs it with
   `ovanta-create-db DATABASE --upgrade`. */

/* The registered connections under the name the menus read. A row whose attachment the server no
   longer has (a program killed or cut off) is left out wherever the reader can see it gone: the
   reader's own attachments, and every one for SYSDBA, the database's owner and RDB$ADMIN; the
   server shows nobody else the attachments of others. */
create or alter view Z_CONEXION (ID_CONEXION, COD_APLICACION, PUERTO, ESTACION, USUARIO_SO, USUARIO_BD, DIRECCION_IP,
                        FECHA_CONEXION, SIMULACION) as
  select t.ID_CONEXION, t.COD_APLICACION, t.PUERTO, t.ESTACION, t.USUARIO_SO, t.USUARIO_BD, t.DIRECCION_IP,
         t.FECHA_CONEXION, t.SIMULACION
  from TPV_DATOS_CONEXION t
  where exists (select 1 from MON$ATTACHMENTS a where a.MON$ATTACHMENT_ID = t.ID_CONEXION)
     or not (t.USUARIO_BD = current_user or current_user = 'SYSDBA' or current_role = 'RDB$ADMIN'
             or current_user = (select RDB$OWNER_NAME from RDB$RELATIONS where RDB$RELATION_NAME = 'RDB$DATABASE'));
commit;

update or insert into Z_CONTROL_VERSION (NOMBRE) values ('0008_CONEXIONES_VIVAS') matching (NOMBRE);
commit;
