-- Program-parameter rows keep the kind of their value, and a company points
-- at the EMP_VARI under which its own parameter rows are kept.
ALTER TABLE GN_PLEXF ADD COLUMN IF NOT EXISTS TIP_DATO char(1);
ALTER TABLE GN_EMPRE ADD COLUMN IF NOT EXISTS COD_PXFL smallint;
