-- Demo passwords of the demo users, as hashes: ADMIN "ostrak-admin",
-- NOMINA "ostrak-nomina" (demo data only; docs/demo.md).
UPDATE GN_USUAR SET PAS_HASH = 'pbkdf2-sha256$10000$bPZAe08qnLAl32vKIuqOOQ==$6SNzsceJf1thG2y09lWRKYXLsF7nJL9WNoxbI+vYBrw='
 WHERE COD_USUA = 'ADMIN';
UPDATE GN_USUAR SET PAS_HASH = 'pbkdf2-sha256$10000$FhgdVK/uGm1XWWGFvb5tnQ==$pjbL5HiPmDUE4UF2i3pzYQyYVDWv3tGMVkk0E+h4RZ0='
 WHERE COD_USUA = 'NOMINA';

-- Program variables the demo employee screen uses.
INSERT INTO GN_DPLEX (COD_PROG, COD_VARI) VALUES
  ('BIEMPLE', 'NMSALMIN'),
  ('BIEMPLE', 'NMREDOND')
ON CONFLICT DO NOTHING;

INSERT INTO GN_MONED (COD_MONE, NOM_MONE, INI_MONE, SIM_MONE) VALUES
  ('COP', 'PESO COLOMBIANO', 'COP', '$'),
  ('USD', 'DOLAR ESTADOUNIDENSE', 'USD', 'US$')
ON CONFLICT DO NOTHING;
