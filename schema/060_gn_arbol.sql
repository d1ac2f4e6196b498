-- Organisation trees: the trees of a company, their level names and the
-- nodes (one row a node; RMT_ANTE is the parent's RMT_ANIV, 0 at the top).

CREATE TABLE GN_ARBOL (
  COD_EMPR  smallint     NOT NULL,
  COD_ARBO  smallint     NOT NULL,
  IDE_ARBO  char(2)      NOT NULL,
  NOM_ARBO  char(40)     NOT NULL,
  CAN_NIVE  smallint     NOT NULL DEFAULT 7,
  CAP_FIJA  char(1)      DEFAULT 'N',
  PRIMARY KEY (COD_EMPR, COD_ARBO, IDE_ARBO)
);

CREATE TABLE GN_NIVEL (
  COD_EMPR  smallint     NOT NULL,
  COD_ARBO  smallint     NOT NULL,
  IDE_ARBO  char(2)      NOT NULL,
  NUM_NIVE  smallint     NOT NULL,
  COD_NIVE  smallint     NOT NULL,
  IDE_NIVE  integer      NOT NULL DEFAULT 0,
  NOM_NIVE  char(90)     NOT NULL,
  PRIMARY KEY (COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE, COD_NIVE, IDE_NIVE)
);

CREATE TABLE GN_ANIVE (
  COD_EMPR  smallint     NOT NULL,
  RMT_ANIV  integer      NOT NULL,
  COD_ARBO  smallint     NOT NULL,
  IDE_ARBO  char(2)      NOT NULL,
  RMT_ANTE  integer      NOT NULL DEFAULT 0,
  NUM_NIVE  smallint     NOT NULL,
  COD_NIVE  smallint     NOT NULL,
  IDE_NIVE  integer      NOT NULL DEFAULT 0,
  PER_MOVI  char(1)      DEFAULT 'S',
  EST_ACTI  char(1)      DEFAULT 'N',
  PRIMARY KEY (COD_EMPR, RMT_ANIV)
);
CREATE INDEX GN_ANIVE_ANTE ON GN_ANIVE (COD_EMPR, COD_ARBO, IDE_ARBO, RMT_ANTE);
CREATE INDEX GN_ANIVE_NIVE ON GN_ANIVE (COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE);
