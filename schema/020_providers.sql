-- Tables the attachment providers resolve to: attachment headers and their
-- rows. RAD_CONT and ADJ_CONT arrive as 0 and the server numbers them.
-- Created only when missing, so a fuller definition from a later script of
-- the attachment screens takes precedence.

CREATE TABLE IF NOT EXISTS GN_RADJU (
  ACT_ESTA  char(1),
  ACT_USUA  char(8),
  ACT_HORA  timestamp,
  COD_EMPR  smallint     NOT NULL,
  RAD_CONT  integer      NOT NULL,
  RAD_TABL  char(255),
  PRO_CODI  char(8),
  RAD_LLAV  char(250),
  ADJ_GUID  varchar(36),
  PRIMARY KEY (COD_EMPR, RAD_CONT)
);

CREATE TABLE IF NOT EXISTS GN_ADJUN (
  COD_EMPR  smallint     NOT NULL,
  RAD_CONT  integer      NOT NULL,
  ADJ_CONT  integer      NOT NULL,
  ADJ_NOMB  char(255),
  ACT_ESTA  char(1),
  ACT_HORA  timestamp,
  ADJ_TIPO  char(1),
  ACT_USUA  char(8),
  TIP_DOCU  smallint,
  ADJ_GUID  varchar(36),
  UPL_INTF  varchar(1),
  PRIMARY KEY (COD_EMPR, RAD_CONT, ADJ_CONT),
  FOREIGN KEY (COD_EMPR, RAD_CONT) REFERENCES GN_RADJU (COD_EMPR, RAD_CONT)
);
