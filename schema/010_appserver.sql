-- Tables of the local application server: which companies a user works
-- with, the rights of a user on a program, the sessions that programs open
-- and close, and the countries and political divisions it names.
-- Created only when missing, so a later script that brings a fuller
-- definition of a suite table takes precedence.

CREATE TABLE IF NOT EXISTS GN_UEMPR (
  COD_USUA  char(8)      NOT NULL REFERENCES GN_USUAR (COD_USUA),
  COD_EMPR  smallint     NOT NULL REFERENCES GN_EMPRE (COD_EMPR),
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  PRIMARY KEY (COD_USUA, COD_EMPR)
);

CREATE TABLE IF NOT EXISTS GN_PAISE (
  COD_PAIS  smallint     NOT NULL PRIMARY KEY,
  NOM_PAIS  char(40)     NOT NULL,
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1)
);

-- A department row has COD_MPIO and COD_LOCA 0, a municipality row
-- COD_LOCA 0; NOM_MPIO names whichever division the row is.
CREATE TABLE IF NOT EXISTS GN_DIVIP (
  COD_PAIS  smallint     NOT NULL REFERENCES GN_PAISE (COD_PAIS),
  COD_DPTO  smallint     NOT NULL,
  COD_MPIO  smallint     NOT NULL DEFAULT 0,
  COD_LOCA  smallint     NOT NULL DEFAULT 0,
  NOM_MPIO  char(30)     NOT NULL,
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  PRIMARY KEY (COD_PAIS, COD_DPTO, COD_MPIO, COD_LOCA)
);

-- Rights of a user on a program in a company: nine "S"/"N" flags (modify,
-- insert, delete, consult, report, group update by record, group update
-- general, group delete by record, group delete general).
CREATE TABLE IF NOT EXISTS AS_PERMI (
  COD_USUA  char(8)      NOT NULL REFERENCES GN_USUAR (COD_USUA),
  COD_EMPR  smallint     NOT NULL REFERENCES GN_EMPRE (COD_EMPR),
  COD_PROG  varchar(30)  NOT NULL,
  PER_FLAG  char(9)      NOT NULL DEFAULT 'NNNNNNNNN',
  PRIMARY KEY (COD_USUA, COD_EMPR, COD_PROG)
);

-- One row per program login; FEC_SALI is stamped when the program closes.
CREATE TABLE IF NOT EXISTS AS_SESIO (
  SES_IDEN  integer      GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  COD_USUA  char(8)      NOT NULL,
  COD_EMPR  smallint,
  COD_PROG  varchar(30),
  SES_IPDI  varchar(40),
  SES_PROT  varchar(20),
  SES_SERV  varchar(80),
  FEC_ENTR  timestamp    NOT NULL,
  FEC_SALI  timestamp
);

INSERT INTO GN_PAISE (COD_PAIS, NOM_PAIS) VALUES
  (1, 'COLOMBIA'),
  (2, 'VENEZUELA')
ON CONFLICT DO NOTHING;

INSERT INTO GN_DIVIP (COD_PAIS, COD_DPTO, COD_MPIO, COD_LOCA, NOM_MPIO) VALUES
  (1, 5, 0, 0, 'ANTIOQUIA'),
  (1, 5, 1, 0, 'MEDELLIN'),
  (1, 5, 1, 1, 'SAN ANTONIO DE PRADO'),
  (1, 11, 0, 0, 'BOGOTA D.C.'),
  (1, 11, 1, 0, 'BOGOTA'),
  (2, 1, 0, 0, 'DISTRITO CAPITAL'),
  (2, 1, 1, 0, 'CARACAS')
ON CONFLICT DO NOTHING;
