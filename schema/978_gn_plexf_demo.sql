-- Demo program variables: general ones, one per country and one per company.
INSERT INTO GN_PLEXF (COD_VARI, DES_VARI, VAL_VARI, EMP_VARI, PAI_VARI) VALUES
  ('NMREDOND', 'Redondeo de valores de nómina al múltiplo indicado', '100', 0, 0),
  ('NMDIASME', 'Días que se liquidan por mes completo', '30', 0, 0),
  ('NMSALMIN', 'Salario mínimo legal mensual del país', '1300000', 0, 1),
  ('NMSALMIN', 'Salario mínimo legal mensual del país', '450', 0, 2),
  ('NMPERPAG', 'Periodicidad de pago propia de la compañía (Q quincenal, M mensual)', 'Q', 1, 0),
  ('NMPERPAG', 'Periodicidad de pago propia de la compañía (Q quincenal, M mensual)', 'M', 2, 0),
  ('GNCOMI''L', 'Código con apóstrofo, para filtros con comillas', 'SI', 0, 0);
