-- Process logs, process flags, per-table sequence numbers and the registry of
-- running processes that the utility data module writes and clears.
-- Created only when missing, so a fuller definition elsewhere wins.

CREATE TABLE IF NOT EXISTS GN_PROGR (
  COD_PROG  char(8)      NOT NULL PRIMARY KEY,
  NOM_PROG  varchar(60),
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1)
);

-- Header of a run's log: one row per company, session, user and program.
CREATE TABLE IF NOT EXISTS GN_LOGPR (
  COD_EMPR  smallint     NOT NULL,
  RMT_LOGP  integer      NOT NULL,
  COD_USUA  char(8)      NOT NULL,
  COD_PROG  char(8)      NOT NULL,
  FEC_PROC  timestamp,
  HOR_INIC  timestamp,
  HOR_FINA  timestamp,
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  PRIMARY KEY (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG)
);

CREATE TABLE IF NOT EXISTS GN_DLOGF (
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  COD_EMPR  smallint     NOT NULL,
  RMT_LOGP  integer,
  COD_USUA  char(8),
  COD_PROG  char(8),
  FEC_PROC  timestamp,
  RMT_FLAG  integer      NOT NULL,
  TXT_FLAG  text,
  PRIMARY KEY (COD_EMPR, RMT_FLAG)
);

-- Last number drawn per company and table; one row per pair whatever the
-- case the table name was written in.
CREATE TABLE IF NOT EXISTS GN_CORMT (
  COD_EMPR  smallint     NOT NULL,
  NOM_TABL  varchar(30)  NOT NULL,
  RMT_MAXI  integer
);
CREATE UNIQUE INDEX IF NOT EXISTS GN_CORMT_EMPR_TABL ON GN_CORMT (COD_EMPR, UPPER(NOM_TABL));

CREATE TABLE IF NOT EXISTS GN_RGPRO (
  COD_EMPR  smallint     NOT NULL,
  COD_PROG  char(8)      NOT NULL,
  COD_USUA  char(8)      NOT NULL,
  RMT_IPRO  integer      NOT NULL,
  NUM_REGI  integer,
  DES_REGI  varchar(200),
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1)
);

CREATE TABLE IF NOT EXISTS GN_TOTRG (
  COD_EMPR  smallint     NOT NULL,
  COD_PROG  char(8)      NOT NULL,
  COD_USUA  char(8)      NOT NULL,
  RMT_IPRO  integer      NOT NULL,
  TOT_REGI  integer,
  TOT_PROC  integer,
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1)
);
