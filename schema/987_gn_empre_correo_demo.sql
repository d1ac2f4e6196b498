-- The demo company's mail server: STARTTLS on the submission port with SASL.
UPDATE GN_EMPRE SET SER_CORR = 'smtp.ostrak.test', PUE_RTOC = 587, USA_ESSL = 'N', USA_EXCH = 'N',
  USA_ETLS = 'S', USA_GMAI = 'N', VER_TLSS = 2
 WHERE COD_EMPR = 1;
