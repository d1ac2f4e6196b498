-- Core tables of the suite: companies, users, employees, contracts and the
-- general log. Names are written unquoted in capitals; PostgreSQL folds them.

CREATE TABLE GN_EMPRE (
  COD_EMPR  smallint     NOT NULL PRIMARY KEY,
  INI_EMPR  varchar(10),
  NOM_EMPR  varchar(80)  NOT NULL,
  NIT_EMPR  numeric(15),
  PAI_EMPR  smallint     DEFAULT 1,
  EMP_DEFA  char(1)      DEFAULT 'N',
  COD_MONE  varchar(5),
  COD_LANG  integer,
  BMP_REPO  bytea,
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1)
);

CREATE TABLE GN_USUAR (
  COD_USUA  char(8)      NOT NULL PRIMARY KEY,
  NOM_USUA  char(40)     NOT NULL,
  TIP_USUA  char(1)      DEFAULT 'U',
  EST_USUA  char(1)      DEFAULT 'A',
  USU_MBOX  char(50),
  PAS_MBOX  varchar(100),
  USU_EMAI  char(50),
  COD_LANG  integer,
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1)
);

CREATE TABLE BI_EMPLE (
  COD_EMPR  smallint     NOT NULL REFERENCES GN_EMPRE (COD_EMPR),
  COD_EMPL  numeric(15)  NOT NULL,
  NOM_EMPL  varchar(40)  NOT NULL,
  APE_EMPL  varchar(40)  NOT NULL,
  TIP_DOCU  varchar(3),
  COD_INTE  varchar(20),
  SEX_EMPL  char(1),
  NAC_IONA  varchar(3),
  FEC_NACI  date,
  EST_CIVI  char(1),
  REL_EMPL  varchar(3),
  BOX_MAIL  varchar(80),
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  PRIMARY KEY (COD_EMPR, COD_EMPL)
);

CREATE TABLE NM_CONTR (
  COD_EMPR  smallint     NOT NULL,
  COD_EMPL  numeric(15)  NOT NULL,
  NRO_CONT  integer      NOT NULL,
  FEC_INGR  date,
  FEC_RETI  date,
  COD_CARG  varchar(10),
  IND_ACTI  char(1)      DEFAULT 'A',
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT),
  FOREIGN KEY (COD_EMPR, COD_EMPL) REFERENCES BI_EMPLE (COD_EMPR, COD_EMPL)
);

-- General log: the first eight columns are written by position.
CREATE TABLE GN_LOGBO (
  LOG_TIPO  char(1)       NOT NULL,
  LOG_USUA  varchar(8),
  LOG_FECH  timestamp     NOT NULL,
  LOG_TABL  varchar(30),
  LOG_REGI  text,
  LOG_IPDI  varchar(40),
  LOG_TERM  varchar(60),
  LOG_EMPL  numeric(15)   DEFAULT 0,
  LOG_CONT  bigserial     PRIMARY KEY
);
