-- Program variables: configuration values of the suite's programs, by
-- company (0: every company) and country (0: every country).
CREATE TABLE GN_PLEXF (
  COD_VARI  varchar(8)   NOT NULL,
  DES_VARI  text,
  VAL_VARI  varchar(20),
  EMP_VARI  smallint     NOT NULL DEFAULT 0,
  PAI_VARI  smallint     NOT NULL DEFAULT 0,
  PRIMARY KEY (COD_VARI, EMP_VARI, PAI_VARI)
);
