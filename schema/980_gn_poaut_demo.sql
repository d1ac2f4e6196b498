-- Demo: company 1 asks a token endpoint on this machine; its client secret
-- ("demo-client-secret") is stored encrypted under the shipped default key.
-- Companies 2 and 3 have no OAuth parameters.
INSERT INTO GN_POAUT (COD_EMPR, TIP_TENT, URL_TOKE, CLI_ENID, SEC_RETO, SCO_PESV, END_MAIL, ACT_USUA, ACT_HORA, ACT_ESTA) VALUES
  (1, 'M', 'http://127.0.0.1:8734/oauth2/v2.0/token', 'ostrak-demo-client',
   '4nGF7qTMjNfz2+BLqxkUgkkqXhVk6YOfCF8ly4HT3TJOEsNBNhTjkOTAXGb7C8vu',
   'https://graph.microsoft.com/.default', 'http://127.0.0.1:8735/v1.0/users/', 'ADMIN',
   '2026-01-05 08:00:00', 'A');
