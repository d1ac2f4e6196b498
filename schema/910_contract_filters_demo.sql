-- Demo values for the contract filters of the query-by-example button and for
-- the employee filters the demo employees left empty (internal code,
-- nationality, document number).
UPDATE NM_CONTR AS C SET
  COD_CCOS = V.CCOS, COD_CENP = V.CENP, COD_AREA = V.AREA, COD_GPRO = V.GPRO, COD_TNOM = V.TNOM,
  TIP_CONT = V.TCON, TIP_SALA = V.TSAL, FOR_PAGO = V.FPAG, COD_ARBO = V.ARBO, IDE_ARBO = V.IDEA,
  COD_NIV1 = V.N1, COD_NIV2 = V.N2, COD_NIV3 = V.N3, COD_NIV4 = V.N4, COD_NIV5 = V.N5,
  COD_NIV6 = V.N6, COD_NIV7 = V.N7, RMT_NIVE = V.RMT
FROM (VALUES
  (1, 1001, 1, 100, 10, 1, 3, 1, 'IND', 'INT', 'CON', 1, 'OR', 1, 10, 101, 1011, NULL, NULL, 7, 501),
  (1, 1002, 1, 200, 10, 2, 1, 1, 'FIJ', 'ORD', 'CON', 1, 'OR', 1, 11, 111, 1111, 5, NULL, NULL, 502),
  (1, 1003, 1, 200, 20, 2, 1, 2, 'OBR', 'ORD', 'EFE', 2, 'CC', 2, 20, 201, NULL, NULL, 6, NULL, 503),
  (2, 2001, 1, 300, 30, 1, 1, 1, 'IND', 'ORD', 'CON', 1, 'OR', 1, 10, 101, NULL, NULL, NULL, NULL, 601),
  (3, 3001, 1, 400, 40, 3, 2, 1, 'FIJ', 'INT', 'CHE', 1, 'OR', 3, 30, 301, NULL, NULL, NULL, NULL, 701)
) AS V (EMPR, EMPL, CONT, CCOS, CENP, AREA, GPRO, TNOM, TCON, TSAL, FPAG, ARBO, IDEA,
        N1, N2, N3, N4, N5, N6, N7, RMT)
WHERE C.COD_EMPR = V.EMPR AND C.COD_EMPL = V.EMPL AND C.NRO_CONT = V.CONT;

UPDATE BI_EMPLE AS E SET COD_INTE = V.INTE, NAC_IONA = V.NACI, REL_EMPL = V.RELE
FROM (VALUES
  (1, 1001, 'E-001', 'COL', '101'),
  (1, 1002, 'E-002', 'COL', '102'),
  (1, 1003, 'E-003', 'USA', '103'),
  (2, 2001, 'A-001', 'COL', '201'),
  (3, 3001, 'P-001', 'ECU', '301')
) AS V (EMPR, EMPL, INTE, NACI, RELE)
WHERE E.COD_EMPR = V.EMPR AND E.COD_EMPL = V.EMPL;
