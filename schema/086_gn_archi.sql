-- Employee files: one row per file of an employee's record under a
-- program. The key makes two users who draw the same file number for an
-- employee and program meet a server error instead of a merged row.
CREATE TABLE IF NOT EXISTS GN_ARCHI (
  ACT_USUA  char(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  COD_EMPR  smallint      NOT NULL,
  COD_EMPL  numeric(15)   NOT NULL,
  RMT_REGI  integer       NOT NULL,
  COD_MODU  varchar(2),
  COD_PROG  varchar(8)    NOT NULL,
  COD_ARCH  varchar(255),
  RMT_ARCH  integer       NOT NULL,
  NOM_PRAR  varchar(128),
  NOM_ARCH  varchar(255),
  EXT_ARCH  varchar(8),
  NUM_ARCH  varchar(32),
  PRIMARY KEY (COD_EMPR, COD_EMPL, COD_PROG, RMT_ARCH)
);
