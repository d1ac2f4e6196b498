-- The demo company in dollars writes its cents as a fraction of 100.
UPDATE GN_EMPRE SET UNI_DADE = 'DOLAR', UNI_DADS = 'DOLARES', CEN_TAVO = 'CENTAVOS', TER_MINA = 'USD', FOR_CTVO = 'U/100'
 WHERE COD_EMPR = 3;
