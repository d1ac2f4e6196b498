-- The mail settings of a company that the notes window reads for the alert
-- mail (the default company's row, EMP_DEFA = 'S'): SMTP host and port, the
-- SSL and Exchange flags (kept, not used), USA_ETLS "S" for SASL
-- authentication (USA_GMAI "S" then means none), and the TLS versions.
ALTER TABLE GN_EMPRE ADD COLUMN IF NOT EXISTS SER_CORR varchar(80);
ALTER TABLE GN_EMPRE ADD COLUMN IF NOT EXISTS PUE_RTOC integer;
ALTER TABLE GN_EMPRE ADD COLUMN IF NOT EXISTS USA_ESSL char(1) DEFAULT 'N';
ALTER TABLE GN_EMPRE ADD COLUMN IF NOT EXISTS USA_EXCH char(1) DEFAULT 'N';
ALTER TABLE GN_EMPRE ADD COLUMN IF NOT EXISTS USA_ETLS char(1) DEFAULT 'N';
ALTER TABLE GN_EMPRE ADD COLUMN IF NOT EXISTS USA_GMAI char(1) DEFAULT 'N';
ALTER TABLE GN_EMPRE ADD COLUMN IF NOT EXISTS VER_TLSS integer DEFAULT 0;
