-- Demo payroll set-up of company 1: vacation concept 100, work group 1 with
-- calendar types 1 (normal) and 2 (vacation) of set 'GEN', pay-period set 1
-- counted in actual days, and 2026's calendars with weekends off.
INSERT INTO NM_PARCO (COD_EMPR, COD_VACT) VALUES (1, 100), (2, 100);
INSERT INTO NM_PARES (COD_EMPR, COD_PARE, NOM_PARE, DIA_TOMA) VALUES (1, 1, 'MENSUAL', 'A'), (2, 1, 'MENSUAL', 'C');
INSERT INTO NM_GPROT (COD_EMPR, COD_GPRO, NOM_GPRO, COD_PARE, CAL_NORM, INI_CALN, CAL_VACA) VALUES
  (1, 1, 'ADMINISTRATIVOS', 1, 1, 'GEN', 2), (2, 1, 'ADMINISTRATIVOS', 1, 1, 'GEN', 2);
INSERT INTO NM_GRTUR (COD_EMPR, COD_GTUR, COD_PNAT) VALUES (1, 1, 0);
INSERT INTO NM_PAVAC (COD_EMPR, COD_GPRO, TOM_DAVA) VALUES (1, 1, 'N'), (2, 1, 'N');
-- Contract 1 of employee 1001 is in work group 3 of the contract filters'
-- demo rows: give that group the same set-up.
INSERT INTO NM_GPROT (COD_EMPR, COD_GPRO, NOM_GPRO, COD_PARE, CAL_NORM, INI_CALN, CAL_VACA) VALUES
  (1, 3, 'OPERATIVOS', 1, 1, 'GEN', 2), (1, 2, 'PLANTA', 1, 1, 'GEN', 2);
INSERT INTO NM_PAVAC (COD_EMPR, COD_GPRO, TOM_DAVA) VALUES (1, 3, 'N'), (1, 2, 'N');
UPDATE NM_CONTR SET TIP_REMU = 'C', COD_GTUR = 1, COD_FREP = 1002 WHERE COD_EMPR IN (1, 2);
INSERT INTO GN_CALEN (COD_EMPR, COD_TIPC, INI_TIPC, FEC_CALE, IND_LABO, TIP_DIAS)
SELECT 1, t.tipo, 'GEN', d::date,
       CASE WHEN EXTRACT(ISODOW FROM d) >= 6 THEN 'N' ELSE 'S' END,
       CASE WHEN EXTRACT(ISODOW FROM d) >= 6 THEN 'N' ELSE 'H' END
  FROM generate_series(DATE '2026-01-01', DATE '2026-12-31', INTERVAL '1 day') AS d,
       (VALUES (1), (2)) AS t(tipo);
