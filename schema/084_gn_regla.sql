-- Event rules stored per program: the program in FOR_REGL, the rule's number
-- within it in RMT_REGL and its name in NOM_REGL. The master form lists them
-- under its tools menu. Created only when missing.

CREATE TABLE IF NOT EXISTS GN_REGLA (
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  FOR_REGL  varchar(30)  NOT NULL,
  RMT_REGL  integer      NOT NULL,
  NOM_REGL  varchar(50)  NOT NULL,
  DES_REGL  varchar(255),
  PRIMARY KEY (FOR_REGL, RMT_REGL),
  CHECK (RMT_REGL BETWEEN 1 AND 32767)
);

-- The help file of a program, opened from the master form's "Ayuda" under
-- the help folder.
ALTER TABLE GN_PROGR ADD COLUMN IF NOT EXISTS RTF_HELP varchar(100);
