-- The field change log (GN_LOGCA: one row per changed field of a posted
-- edit, one per delete) and its alert rules (GN_PRONC: a user, a program and
-- a field whose change raises alert notes for the users of type "D").
-- LOG_CONT is ours: it keeps the rows in the order they were written.

CREATE TABLE IF NOT EXISTS GN_LOGCA (
  LOG_TIPO  text,
  LOG_USUA  text,
  LOG_FECH  timestamp,
  LOG_TABL  text,
  LOG_REGI  text,
  LOG_IPDI  text,
  LOG_TERM  text,
  LOG_EMPL  double precision,
  TIP_IMPA  text,
  LOG_CAMP  text,
  VAL_INIC  text,
  VAL_FINA  text,
  LOG_CONT  bigserial PRIMARY KEY
);

CREATE TABLE IF NOT EXISTS GN_PRONC (
  COD_USUA  text NOT NULL,
  COD_PROG  text NOT NULL,
  COD_CAMP  text NOT NULL,
  PRIMARY KEY (COD_USUA, COD_PROG, COD_CAMP)
);
