-- Currencies, named by the companies' COD_MONE; the master form shows the
-- company's symbol.
CREATE TABLE IF NOT EXISTS GN_MONED (
  COD_MONE  varchar(5)   NOT NULL PRIMARY KEY,
  NOM_MONE  varchar(40),
  INI_MONE  varchar(5),
  SIM_MONE  varchar(5)
);

-- The program variables each program uses (the rows of GN_PLEXF a screen
-- offers under "Plex Flags"), and the notes and alerts that screens and
-- records carry.

CREATE TABLE IF NOT EXISTS GN_DPLEX (
  COD_PROG  varchar(30)  NOT NULL,
  COD_VARI  varchar(8)   NOT NULL,
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  PRIMARY KEY (COD_PROG, COD_VARI)
);

-- One row per note; FOR_NOTA + RMT_NOTA is the key. A screen note has no
-- CAM_NOTA; a record note names the field and its value (CON_CAMP).
CREATE TABLE IF NOT EXISTS GN_NOTAS (
  FOR_NOTA  char(20)     NOT NULL,
  RMT_NOTA  integer      NOT NULL,
  CAM_NOTA  char(8),
  CON_CAMP  char(255),
  ALE_NOTA  char(1)      DEFAULT 'N',
  TIP_ALER  char(1)      DEFAULT 'U',
  FEC_ALER  timestamp,
  CUM_ALER  char(1)      DEFAULT 'N',
  TEM_NOTA  char(50)     NOT NULL,
  PRI_ALER  char(1),
  COR_ALER  char(1)      DEFAULT 'N',
  USU_NOTA  char(8),
  USU_ALTE  char(8),
  FEC_NOTA  timestamp,
  DES_NOT1  char(50),
  DES_NOT2  char(50),
  DES_NOT3  char(50),
  DES_NOT4  char(50),
  DES_NOT5  char(50),
  MOS_NOTA  char(1)      DEFAULT 'S',
  LIT_NOTA  text,
  ACT_USUA  char(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1),
  PRIMARY KEY (FOR_NOTA, RMT_NOTA)
);

-- The user's password as a salted hash (PBKDF2-HMAC-SHA-256,
-- "pbkdf2-sha256$<iterations>$<salt>$<hash>"); the application server
-- checks a password given at login against it. Never the password itself.
ALTER TABLE GN_USUAR ADD COLUMN IF NOT EXISTS PAS_HASH varchar(200);
