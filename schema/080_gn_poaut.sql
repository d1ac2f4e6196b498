-- OAuth 2.0 parameters of a company for the token and mail library: the token
-- endpoint, the client id, the client secret (encrypted by the security
-- library under the suite's AES key, Base64 text), the scope and the base
-- address of the mail API, which ends where the mailbox name begins.
CREATE TABLE IF NOT EXISTS GN_POAUT (
  COD_EMPR  smallint       NOT NULL PRIMARY KEY REFERENCES GN_EMPRE (COD_EMPR),
  TIP_TENT  char(1)        NOT NULL,
  URL_TOKE  varchar(1024)  NOT NULL,
  CLI_ENID  varchar(4000)  NOT NULL,
  SEC_RETO  varchar(4000),
  SCO_PESV  varchar(1024),
  END_MAIL  varchar(1024),
  ACT_USUA  varchar(8),
  ACT_HORA  timestamp,
  ACT_ESTA  char(1)
);
