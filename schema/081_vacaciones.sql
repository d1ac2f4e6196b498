-- Vacation postponement: contract columns, company and work-group
-- parameters, calendars, absences, payroll events, vacation periods and
-- their postponement records.
ALTER TABLE NM_CONTR ADD COLUMN IF NOT EXISTS OBS_ERVA varchar(120);
ALTER TABLE NM_CONTR ADD COLUMN IF NOT EXISTS TIP_REMU char(1);
ALTER TABLE NM_CONTR ADD COLUMN IF NOT EXISTS COD_FREP numeric(15);
ALTER TABLE NM_CONTR ADD COLUMN IF NOT EXISTS COD_GTUR smallint;

-- Payroll parameters of a company: the vacation concept.
CREATE TABLE IF NOT EXISTS NM_PARCO (
  COD_EMPR  smallint     NOT NULL PRIMARY KEY,
  COD_VACT  smallint     NOT NULL
);

-- Work groups: pay-period set, normal and vacation calendar types and the
-- calendar set.
CREATE TABLE IF NOT EXISTS NM_GPROT (
  COD_EMPR  smallint     NOT NULL,
  COD_GPRO  smallint     NOT NULL,
  NOM_GPRO  varchar(60),
  COD_PARE  smallint     NOT NULL,
  CAL_NORM  smallint     NOT NULL,
  INI_CALN  varchar(4)   NOT NULL,
  CAL_VACA  smallint     NOT NULL,
  PRIMARY KEY (COD_EMPR, COD_GPRO)
);

-- Pay-period sets: how days are counted ("A" actual, "C" commercial).
CREATE TABLE IF NOT EXISTS NM_PARES (
  COD_EMPR  smallint     NOT NULL,
  COD_PARE  smallint     NOT NULL,
  NOM_PARE  varchar(60),
  DIA_TOMA  char(1),
  PRIMARY KEY (COD_EMPR, COD_PARE)
);

-- Shift groups and their protocol.
CREATE TABLE IF NOT EXISTS NM_GRTUR (
  COD_EMPR  smallint     NOT NULL,
  COD_GTUR  smallint     NOT NULL,
  COD_PNAT  smallint     DEFAULT 0,
  PRIMARY KEY (COD_EMPR, COD_GTUR)
);

-- Vacation parameters of a work group.
CREATE TABLE IF NOT EXISTS NM_PAVAC (
  COD_EMPR  smallint     NOT NULL,
  COD_GPRO  smallint     NOT NULL,
  TOM_DAVA  char(1)      DEFAULT 'N',
  PRIMARY KEY (COD_EMPR, COD_GPRO)
);

-- Protocols: the concepts of each protocol.
CREATE TABLE IF NOT EXISTS NM_PROTO (
  COD_EMPR  smallint     NOT NULL,
  COD_PROT  smallint     NOT NULL,
  COD_CONC  integer      NOT NULL,
  INC_VARI  char(1)      DEFAULT 'N',
  RAN_VARI  integer      DEFAULT 0,
  PRIMARY KEY (COD_EMPR, COD_PROT, COD_CONC)
);

-- Calendars: one row per date, per company, calendar type and set.
CREATE TABLE IF NOT EXISTS GN_CALEN (
  COD_EMPR  smallint     NOT NULL,
  COD_TIPC  smallint     NOT NULL,
  INI_TIPC  varchar(4)   NOT NULL,
  FEC_CALE  date         NOT NULL,
  IND_LABO  char(1)      NOT NULL,
  TIP_DIAS  char(1),
  PRIMARY KEY (COD_EMPR, COD_TIPC, INI_TIPC, FEC_CALE)
);

-- Absences; a vacation's absence row points at its NM_DIASN row.
CREATE TABLE IF NOT EXISTS NM_AUSEN (
  COD_EMPR  smallint     NOT NULL,
  RMT_AUSE  integer      NOT NULL PRIMARY KEY,
  RMT_DIAS  integer,
  COD_EMPL  numeric(15)  NOT NULL,
  NRO_CONT  integer      NOT NULL,
  COD_CONC  integer,
  TIP_AUSE  char(1),
  COD_MAUS  integer,
  NUM_RESO  varchar(20),
  FEC_RESO  date,
  UNI_AUSE  char(1),
  FEC_DESD  date         NOT NULL,
  FEC_HAST  date         NOT NULL,
  FEC_INIC  date,
  CAN_AUSE  numeric(10,2),
  OBS_ERVA  varchar(120),
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  DIA_REAL  numeric(10,2),
  NUM_HORA  numeric(10,2),
  GEN_NOVE  char(1),
  CON_NOVE  integer,
  CAN_NOVE  numeric(10,2),
  FEC_NOVE  date,
  DIA_HABI  numeric(10,2),
  TIP_REMU  char(1),
  DIA_ATRA  numeric(10,2),
  APL_VACA  char(1),
  CAS_CONT  integer,
  FOREIGN KEY (COD_EMPR, COD_EMPL, NRO_CONT) REFERENCES NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT)
);
CREATE INDEX IF NOT EXISTS NM_AUSEN_DIASN ON NM_AUSEN (COD_EMPR, RMT_DIAS);

-- Payroll events, by concept and sequence within the contract.
CREATE TABLE IF NOT EXISTS NM_NOVED (
  COD_EMPR  smallint     NOT NULL,
  RMT_NOVE  integer      DEFAULT 0,
  COD_EMPL  numeric(15)  NOT NULL,
  NRO_CONT  integer      NOT NULL,
  COD_CONC  integer      NOT NULL,
  SEC_CONC  integer      NOT NULL,
  FEC_PAGO  date,
  FEC_REAL  date,
  TIP_NOVE  char(1),
  CAN_NOVE  numeric(12,2),
  VAL_CUOT  numeric(16,2),
  NUM_CUOT  integer,
  VAL_TOTA  numeric(16,2),
  SAL_NOVE  numeric(16,2),
  COD_CCOS  integer,
  COD_TERC  numeric(15),
  EST_NOVE  char(1),
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  SEC_APLI  integer,
  ABR_APLI  varchar(10),
  CAS_CONT  integer,
  PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT, COD_CONC, SEC_CONC),
  FOREIGN KEY (COD_EMPR, COD_EMPL, NRO_CONT) REFERENCES NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT)
);

-- Vacation periods of a contract: accrual and enjoyment dates.
CREATE TABLE IF NOT EXISTS NM_VACAC (
  COD_EMPR  smallint     NOT NULL,
  COD_EMPL  numeric(15)  NOT NULL,
  NRO_CONT  integer      NOT NULL,
  SEC_EMPL  integer      NOT NULL,
  FEC_CAU1  date,
  FEC_CAU2  date,
  FEC_DIS1  date,
  FEC_DIS2  date,
  DIA_DISF  numeric(10,2),
  PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT, SEC_EMPL),
  FOREIGN KEY (COD_EMPR, COD_EMPL, NRO_CONT) REFERENCES NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT)
);

-- Postponement records of vacation periods; the sequence is unique per
-- contract.
CREATE TABLE IF NOT EXISTS NM_APLVA (
  COD_EMPR  smallint     NOT NULL,
  COD_EMPL  numeric(15)  NOT NULL,
  NRO_CONT  integer      NOT NULL,
  SEC_APLA  integer      NOT NULL,
  COD_CONC  integer,
  IND_FUNC  char(1),
  SEC_EMPL  integer      NOT NULL,
  DIA_APLA  numeric(10,2),
  DIA_TOMA  numeric(10,2),
  NRO_RESO  varchar(20),
  FEC_RESO  date,
  OBS_ERVA  varchar(120),
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  TIP_DIAS  char(1),
  TIP_INTE  char(1),
  IND_PAGO  char(1),
  VAL_PAGO  numeric(16,2),
  FEC_APLA  date,
  IND_REAN  char(1),
  FOR_RELI  char(1),
  COD_RESP  numeric(15),
  FEC_INID  date,
  FEC_FIND  date,
  EST_PRVA  char(1),
  CAS_CONT  integer,
  FEC_DISD  date,
  FEC_DISH  date,
  PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT, SEC_APLA),
  FOREIGN KEY (COD_EMPR, COD_EMPL, NRO_CONT, SEC_EMPL) REFERENCES NM_VACAC (COD_EMPR, COD_EMPL, NRO_CONT, SEC_EMPL)
);
