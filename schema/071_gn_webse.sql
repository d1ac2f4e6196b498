-- Web services of the companies: one address a row, found by its service type
-- ("EML" the translation and dictionary service, "M" the document storage).
-- A company may list several rows of one type; readers take the first whose
-- address is not blank.
CREATE TABLE IF NOT EXISTS GN_WEBSE (
  COD_EMPR  smallint     NOT NULL REFERENCES GN_EMPRE (COD_EMPR),
  TIP_SERV  varchar(5)   NOT NULL,
  CON_WEBS  smallint     NOT NULL DEFAULT 1,
  WES_URLU  varchar(255),
  WES_DESC  varchar(100),
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  PRIMARY KEY (COD_EMPR, TIP_SERV, CON_WEBS)
);
