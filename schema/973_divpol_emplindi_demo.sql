-- More countries and political divisions, next to those of the server's
-- schema. Several countries share department code 5 or municipality code 1,
-- as real code lists do.
INSERT INTO GN_PAISE (COD_PAIS, NOM_PAIS) VALUES
  (218, 'ECUADOR'),
  (589, 'PERU')
ON CONFLICT DO NOTHING;

INSERT INTO GN_DIVIP (COD_PAIS, COD_DPTO, COD_MPIO, COD_LOCA, NOM_MPIO) VALUES
  (1, 5, 88, 0, 'BELLO'),
  (1, 5, 649, 0, 'SAN CARLOS'),
  (1, 5, 1, 2, 'LAURELES'),
  (1, 5, 1, 3, 'SAN JAVIER'),
  (1, 11, 1, 1, 'USAQUEN'),
  (1, 11, 1, 2, 'CHAPINERO'),
  (1, 11, 1, 3, 'SANTA FE'),
  (1, 68, 0, 0, 'SANTANDER'),
  (1, 68, 1, 0, 'BUCARAMANGA'),
  (1, 68, 679, 0, 'SAN GIL'),
  (218, 5, 0, 0, 'COTOPAXI'),
  (218, 5, 1, 0, 'LATACUNGA'),
  (218, 5, 5, 0, 'SAN MIGUEL DE SALCEDO'),
  (218, 17, 0, 0, 'PICHINCHA'),
  (218, 17, 1, 0, 'QUITO'),
  (589, 15, 0, 0, 'LIMA'),
  (589, 15, 1, 0, 'LIMA METROPOLITANA'),
  (589, 15, 1, 36, 'SAN ISIDRO')
ON CONFLICT DO NOTHING;

-- The companies the administrator may work with.
INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES
  ('ADMIN', 1), ('ADMIN', 2), ('ADMIN', 3)
ON CONFLICT DO NOTHING;

UPDATE GN_EMPRE AS E SET DIR_EMPR = V.DIR, RIF_EMPR = V.RIF, NUM_SEGU = V.SEGU, NUM_INCE = V.INCE, TIP_ENTI = V.TIPO
FROM (VALUES
  (1, 'CALLE 100 # 8A-55 BOGOTA', 'J-0001', 'SS-1001', 'IN-01', 'PR'),
  (2, 'CARRERA 43A # 1-50 MEDELLIN', 'J-0002', 'SS-2002', NULL, 'PR'),
  (3, 'AV. AMAZONAS N34-120 QUITO', NULL, NULL, NULL, 'PU')
) AS V (EMPR, DIR, RIF, SEGU, INCE, TIPO)
WHERE E.COD_EMPR = V.EMPR;

-- Absence periods long past, so that no demo employee is absent today.
INSERT INTO NM_DIASN (COD_EMPR, COD_EMPL, NRO_CONT, COD_CONC, FEC_DESD, FEC_HAST, NUM_DIAS, UNI_AUSE) VALUES
  (1, 1001, 1, 51, '2022-03-07', '2022-03-11', 5, 'D'),
  (1, 1002, 1, 40, '2023-12-18', '2024-01-05', 19, 'D');
