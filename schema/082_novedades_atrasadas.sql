-- Overdue payroll events: company switches, concepts of earlier years,
-- absence causes, concepts, payroll periods, accumulated values and the
-- register of absence spans already turned into events.
CREATE TABLE IF NOT EXISTS NM_EPARC (
  COD_EMPR  smallint     NOT NULL PRIMARY KEY,
  COD_PROA  smallint     DEFAULT 0,
  MAN_NATR  char(1)      DEFAULT 'N'
);

CREATE TABLE IF NOT EXISTS NM_CNOAV (
  COD_EMPR  smallint     NOT NULL,
  COD_CONC  integer      NOT NULL,
  COD_COVA  integer,
  PRIMARY KEY (COD_EMPR, COD_CONC)
);

CREATE TABLE IF NOT EXISTS NM_MAUSE (
  COD_EMPR  smallint     NOT NULL,
  COD_MAUS  integer      NOT NULL,
  NOM_MAUS  varchar(60),
  LIC_LUTO  char(1)      DEFAULT 'N',
  PRIMARY KEY (COD_EMPR, COD_MAUS)
);

CREATE TABLE IF NOT EXISTS NM_CONCE (
  COD_EMPR  smallint     NOT NULL,
  COD_CONC  integer      NOT NULL,
  NOM_CONC  varchar(60),
  DIA_CONT  integer      DEFAULT 0,
  PRIMARY KEY (COD_EMPR, COD_CONC)
);

CREATE TABLE IF NOT EXISTS NM_PERIO (
  COD_EMPR  smallint     NOT NULL,
  COD_PARE  smallint     NOT NULL,
  FEC_DESD  date         NOT NULL,
  FEC_HAST  date         NOT NULL,
  NUM_MESE  smallint,
  PRIMARY KEY (COD_EMPR, COD_PARE, FEC_DESD)
);

CREATE TABLE IF NOT EXISTS NM_ACUMU (
  COD_EMPR  smallint     NOT NULL,
  COD_EMPL  numeric(15)  NOT NULL,
  NRO_CONT  integer      NOT NULL,
  COD_CONC  integer      NOT NULL,
  FEC_ACUM  date         NOT NULL,
  VAL_ACUM  numeric(16,2) DEFAULT 0,
  CAN_ACUM  numeric(12,2) DEFAULT 0,
  PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT, COD_CONC, FEC_ACUM)
);

CREATE TABLE IF NOT EXISTS NM_MNOAT (
  COD_EMPR  smallint     NOT NULL,
  COD_EMPL  numeric(15)  NOT NULL,
  NRO_CONT  integer      NOT NULL,
  TIP_AUSE  char(1),
  FEC_INIC  date         NOT NULL,
  FEC_FINA  date         NOT NULL,
  FEC_FINT  date,
  FEC_NOVE  date,
  DIA_NOVE  integer,
  CAS_CONT  integer,
  ADJ_GUID  varchar(40),
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT, FEC_INIC, FEC_FINA)
);
