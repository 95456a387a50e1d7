/* Demo: the short label of the workstation's agenda scale, as the shifts form shows it. */

EXECUTE PROCEDURE Z_ACTU_ETIQ_CAMPO 'TPV_DATOS_CONEXION', 'VISTA_GRANULARIDAD', 'Granularidad';
commit;
