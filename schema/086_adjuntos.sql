-- Attachments: the attachment parameters of each company (kept by the
-- maker's AttachSetup), the file contents of attachments kept in the
-- database, and the document types offered when a file is added to the
-- document storage service, with their assignment to programs.
CREATE TABLE IF NOT EXISTS GN_PAOST (
  COD_EMPR  smallint      NOT NULL PRIMARY KEY REFERENCES GN_EMPRE (COD_EMPR),
  USA_BASD  char(1)       DEFAULT 'N',
  USA_RFTP  char(1)       DEFAULT 'N',
  FTP_HOST  varchar(255),
  FTP_PUER  integer,
  FTP_USUA  varchar(50),
  FTP_PASS  varchar(100),
  FTP_RUTA  varchar(255),
  ARC_PHAT  varchar(255),
  PES_ARCH  integer       DEFAULT 0,
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1)
);

-- One row per attachment kept in the database: the whole file.
CREATE TABLE IF NOT EXISTS GN_ADJFI (
  COD_EMPR  smallint      NOT NULL,
  RAD_CONT  integer       NOT NULL,
  ADJ_CONT  integer       NOT NULL,
  ADJ_FILE  bytea,
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  ACT_USUA  varchar(128),
  PRIMARY KEY (COD_EMPR, RAD_CONT, ADJ_CONT)
);

CREATE TABLE IF NOT EXISTS BI_DOCUM (
  COD_EMPR  smallint      NOT NULL REFERENCES GN_EMPRE (COD_EMPR),
  COD_DOCU  smallint      NOT NULL,
  NOM_DOCU  char(100),
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  PRIMARY KEY (COD_EMPR, COD_DOCU)
);

CREATE TABLE IF NOT EXISTS BI_DDOPR (
  COD_EMPR  smallint      NOT NULL,
  COD_DOCU  smallint      NOT NULL,
  COD_PROG  varchar(30)   NOT NULL,
  PRIMARY KEY (COD_EMPR, COD_DOCU, COD_PROG),
  FOREIGN KEY (COD_EMPR, COD_DOCU) REFERENCES BI_DOCUM (COD_EMPR, COD_DOCU)
);
