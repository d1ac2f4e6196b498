-- The employees a note names (GN_CONOT) and the files a note points at
-- (GN_NFILE: only the path is kept; the file stays where it is).

CREATE TABLE IF NOT EXISTS GN_CONOT (
  ACT_USUA  char(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  FOR_NOTA  char(20)     NOT NULL,
  RMT_NOTA  integer      NOT NULL,
  COD_EMPR  smallint,
  COD_EMPL  double precision NOT NULL,
  PRIMARY KEY (FOR_NOTA, RMT_NOTA, COD_EMPL)
);

CREATE TABLE IF NOT EXISTS GN_NFILE (
  ACT_USUA  char(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  FOR_NOTA  char(20)     NOT NULL,
  RMT_NOTA  integer      NOT NULL,
  RUT_FILE  char(250)    NOT NULL,
  DES_FILE  char(255),
  PRIMARY KEY (FOR_NOTA, RMT_NOTA, RUT_FILE)
);
