-- Document numbering: a company's document types (GN_DOCUM; CON_LINE "S"
-- when the document takes its number on line from the counter COD_CONS),
-- its counters (GN_CONSE; PER_CONS "P" permanent, the number in NUM_CONS,
-- "A" yearly and "M" monthly, the number per period in GN_PERCO) and the
-- numbers of the periods (GN_PERCO; MES_PERI 0 for a yearly counter,
-- MAX_CONS the highest number the period may give, 0 for no limit).
-- Created only when missing.

CREATE TABLE IF NOT EXISTS GN_CONSE (
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  COD_EMPR  integer      NOT NULL,
  COD_CONS  integer      NOT NULL,
  NOM_CONS  varchar(60),
  PER_CONS  char(1)      NOT NULL DEFAULT 'P',
  NUM_CONS  integer      NOT NULL DEFAULT 1,
  PRIMARY KEY (COD_EMPR, COD_CONS),
  CHECK (COD_EMPR BETWEEN 0 AND 65535),
  CHECK (COD_CONS BETWEEN 0 AND 65535)
);

CREATE TABLE IF NOT EXISTS GN_DOCUM (
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  COD_EMPR  integer      NOT NULL,
  COD_DOCU  integer      NOT NULL,
  NOM_DOCU  varchar(60),
  CON_LINE  char(1)      NOT NULL DEFAULT 'N',
  COD_CONS  integer,
  PRIMARY KEY (COD_EMPR, COD_DOCU),
  CHECK (COD_EMPR BETWEEN 0 AND 65535),
  CHECK (COD_DOCU BETWEEN 0 AND 65535)
);

CREATE TABLE IF NOT EXISTS GN_PERCO (
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  COD_EMPR  integer      NOT NULL,
  COD_CONS  integer      NOT NULL,
  ANO_PERI  integer      NOT NULL,
  MES_PERI  integer      NOT NULL DEFAULT 0,
  NUM_CONS  integer      NOT NULL DEFAULT 1,
  MAX_CONS  integer      NOT NULL DEFAULT 0,
  PRIMARY KEY (COD_EMPR, COD_CONS, ANO_PERI, MES_PERI),
  CHECK (MES_PERI BETWEEN 0 AND 12)
);
