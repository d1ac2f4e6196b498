-- Charts stored per program by the maker's chart library: the program in
-- FOR_DGRA, the chart's number within it in RMT_DGRA, its name in NOM_DGRA,
-- and the dataset columns it draws (labels and values). Created only when
-- missing.

CREATE TABLE IF NOT EXISTS GN_DGRAF (
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  FOR_DGRA  varchar(30)  NOT NULL,
  RMT_DGRA  integer      NOT NULL,
  NOM_DGRA  varchar(50)  NOT NULL,
  ETI_DGRA  varchar(60)  NOT NULL,
  VAL_DGRA  varchar(60)  NOT NULL,
  TIP_DGRA  char(1)      NOT NULL DEFAULT 'B',
  PRIMARY KEY (FOR_DGRA, RMT_DGRA),
  CHECK (RMT_DGRA BETWEEN 1 AND 32767)
);
