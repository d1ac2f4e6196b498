-- Demo Word mail merges of two screens.
INSERT INTO GN_CWORD (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_CWOR, RMT_CWOR, NOM_CWOR, RUT_PLAN, RUT_DATA, CAM_GENE) VALUES
  ('ADMIN', '2024-01-15 10:00', 'A', 'NMEMPLE', 1, 'Carta de bienvenida',
   '/home/ostrak/Desktop/Ostrak Combinacion Word/CW_Plan01_FrmEmpleados.docx',
   '/home/ostrak/Desktop/Ostrak Combinacion Word/CW_Data01_FrmEmpleados.txt', 'COD_EMPL,NOM_EMPL,APE_EMPL'),
  ('ADMIN', '2024-02-01 11:30', 'A', 'NMEMPLE', 2, 'Certificado laboral',
   '/home/ostrak/Desktop/Ostrak Combinacion Word/CW_Plan02_FrmEmpleados.docx',
   '/home/ostrak/Desktop/Ostrak Combinacion Word/CW_Data02_FrmEmpleados.txt', 'COD_EMPL,NOM_EMPL,FEC_INGR,SAL_BASI'),
  ('ADMIN', '2024-03-10 09:15', 'A', 'NMCONTR', 1, 'Prórroga de contrato',
   '/home/ostrak/Desktop/Ostrak Combinacion Word/CW_Plan01_FrmContratos.docx',
   '/home/ostrak/Desktop/Ostrak Combinacion Word/CW_Data01_FrmContratos.txt', 'COD_EMPL,NUM_CONT,FEC_FINA')
ON CONFLICT DO NOTHING;
