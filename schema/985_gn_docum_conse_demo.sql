-- Demo document numbering of company 1: invoices numbered from a permanent
-- counter, receipts from a monthly one (January and February 2026), payroll
-- vouchers from a yearly one (2026), and delivery notes numbered by hand.
INSERT INTO GN_CONSE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_CONS, NOM_CONS, PER_CONS, NUM_CONS) VALUES
  ('ADMIN', '2026-01-02 08:00:00', 'A', 1, 1, 'Facturas', 'P', 1001),
  ('ADMIN', '2026-01-02 08:00:00', 'A', 1, 2, 'Recibos', 'M', 1),
  ('ADMIN', '2026-01-02 08:00:00', 'A', 1, 3, 'Comprobantes de nómina', 'A', 1)
ON CONFLICT DO NOTHING;
INSERT INTO GN_DOCUM (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_DOCU, NOM_DOCU, CON_LINE, COD_CONS) VALUES
  ('ADMIN', '2026-01-02 08:00:00', 'A', 1, 10, 'Factura', 'S', 1),
  ('ADMIN', '2026-01-02 08:00:00', 'A', 1, 20, 'Recibo de caja', 'S', 2),
  ('ADMIN', '2026-01-02 08:00:00', 'A', 1, 30, 'Comprobante de nómina', 'S', 3),
  ('ADMIN', '2026-01-02 08:00:00', 'A', 1, 40, 'Remisión', 'N', NULL)
ON CONFLICT DO NOTHING;
INSERT INTO GN_PERCO (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_CONS, ANO_PERI, MES_PERI, NUM_CONS, MAX_CONS) VALUES
  ('ADMIN', '2026-01-02 08:00:00', 'A', 1, 2, 2026, 1, 1, 500),
  ('ADMIN', '2026-01-02 08:00:00', 'A', 1, 2, 2026, 2, 1, 500),
  ('ADMIN', '2026-01-02 08:00:00', 'A', 1, 3, 2026, 0, 1, 9999)
ON CONFLICT DO NOTHING;
