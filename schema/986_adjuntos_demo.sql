-- Demo: one storage kind per company. Company 1 keeps attachment files in
-- the database, company 2 on the FTP server of this machine (user
-- "adjuntos", password "adjuntos", scrambled as AttachSetup stores it),
-- company 3 in a shared folder. Files up to 20 MB.
INSERT INTO GN_PAOST (COD_EMPR, USA_BASD, USA_RFTP, FTP_HOST, FTP_PUER, FTP_USUA, FTP_PASS, FTP_RUTA, ARC_PHAT,
                      PES_ARCH, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES
  (1, 'S', 'N', NULL, NULL, NULL, NULL, NULL, NULL, 20480, 'ADMIN', '2026-01-05 08:00:00', 'A'),
  (2, 'N', 'S', '127.0.0.1', 2121, 'adjuntos', '884888883889882893899902', 'adjuntos', NULL, 20480, 'ADMIN',
   '2026-01-05 08:00:00', 'A'),
  (3, 'N', 'N', NULL, NULL, NULL, NULL, NULL, '\\srvarchivos\adjuntos', 20480, 'ADMIN', '2026-01-05 08:00:00', 'A');

INSERT INTO BI_DOCUM (COD_EMPR, COD_DOCU, NOM_DOCU, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES
  (1, 1, 'HOJA DE VIDA', 'ADMIN', '2026-01-05 08:00:00', 'A'),
  (1, 2, 'CONTRATO FIRMADO', 'ADMIN', '2026-01-05 08:00:00', 'A'),
  (1, 3, 'CERTIFICADO MEDICO', 'ADMIN', '2026-01-05 08:00:00', 'A'),
  (2, 1, 'HOJA DE VIDA', 'ADMIN', '2026-01-05 08:00:00', 'A');

-- Program NM100 offers only the contract and the medical certificate.
INSERT INTO BI_DDOPR (COD_EMPR, COD_DOCU, COD_PROG) VALUES
  (1, 2, 'NM100'),
  (1, 3, 'NM100');
