-- Security parameters of the installation; NOM_SQUE names the schema that
-- holds the suite's tables.
CREATE TABLE IF NOT EXISTS GN_PSEGU (
  NOM_SQUE  varchar(30)  NOT NULL PRIMARY KEY,
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1)
);
