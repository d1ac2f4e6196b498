-- Demo: the translation service on this machine, and the languages of the
-- demo companies and users (1 Spanish, 2 English, 3 Portuguese; 0 or none:
-- screens stay as designed).
INSERT INTO GN_WEBSE (COD_EMPR, TIP_SERV, CON_WEBS, WES_URLU, WES_DESC, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES
  (1, 'EML', 1, 'http://127.0.0.1:8733/Pravix/SZWsPravix.svc', 'Traducción y diccionario', 'ADMIN',
   '2026-01-05 08:00:00', 'A');

UPDATE GN_EMPRE SET COD_LANG = 1 WHERE COD_EMPR IN (1, 2);
UPDATE GN_EMPRE SET COD_LANG = 2 WHERE COD_EMPR = 3;
UPDATE GN_USUAR SET COD_LANG = 1 WHERE COD_USUA = 'ADMIN';
UPDATE GN_USUAR SET COD_LANG = 2 WHERE COD_USUA = 'NOMINA';
