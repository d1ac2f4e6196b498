-- Demo alert rules: the administrator's changes of an employee's names in
-- the employee screen raise alert notes.
INSERT INTO GN_PRONC (COD_USUA, COD_PROG, COD_CAMP) VALUES
  ('ADMIN', 'NMEMPLE', 'NOM_EMPL'),
  ('ADMIN', 'NMEMPLE', 'APE_EMPL');
