-- Each demo company keeps its own parameter rows under its own code.
UPDATE GN_EMPRE SET COD_PXFL = COD_EMPR;
UPDATE GN_PLEXF SET TIP_DATO = 'C';
-- Parameters of the vacation postponement and the overdue payroll events:
-- general rows, one country row and one company row.
INSERT INTO GN_PLEXF (COD_VARI, DES_VARI, VAL_VARI, EMP_VARI, PAI_VARI, TIP_DATO) VALUES
  ('Z0000332', 'Aplazar vacaciones por días hábiles del calendario de vacaciones (S/N)', 'N', 0, 0, 'C'),
  ('Z0000332', 'Aplazar vacaciones por días hábiles del calendario de vacaciones (S/N)', 'S', 0, 2, 'C'),
  ('Z0000427', 'Protocolo de conceptos de vacaciones adicionales', '0', 0, 0, 'N'),
  ('Z0000169', 'Protocolo de causas que extienden el luto al fin de semana', '0', 0, 0, 'N'),
  ('Z0000208', 'Extender el luto al fin de semana siguiente (S/N)', 'N', 0, 0, 'C'),
  ('Z0000208', 'Extender el luto al fin de semana siguiente (S/N)', 'S', 1, 0, 'C');
