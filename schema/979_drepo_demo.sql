-- Demo dynamic reports: two of the employees screen, one without a stored
-- design (it lists, but shows nothing).
INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP, REP_PLAN) VALUES
  ('ADMIN', '2024-01-15 09:30:00', 'A', 'FRMNMEMPLE', 1, 'Empleados por empresa',
   'PLANTILLA DINAMICA FASTREPORTS',
   convert_to('<?xml version="1.0" encoding="UTF-8"?>
<OstrakReport Format="ostrak-report" Version="1" ScriptLanguage="PascalScript">
 <TfrxReportPage Name="Page1">
  <TfrxHeader Name="Header1" Width="718.2" Height="15.12" Stretched="True">
   <TfrxMemoView Name="Memo1" Width="359.1" Height="15.12" Text="Nombre" FontName="Arial" FontSize="8" FontStyle="1" HAlign="haCenter" VAlign="vaCenter" StretchMode="smMaxHeight"/>
   <TfrxMemoView Name="Memo2" Left="359.1" Width="359.1" Height="15.12" Text="Apellido" FontName="Arial" FontSize="8" FontStyle="1" HAlign="haCenter" VAlign="vaCenter" StretchMode="smMaxHeight"/>
  </TfrxHeader>
  <TfrxMasterData Name="MasterData1" Top="20" Width="718.2" Height="15.12" Stretched="True" DataSetName="QryDatos">
   <TfrxMemoView Name="Memo3" Width="359.1" Height="15.12" FontName="Arial" FontSize="8" HAlign="haBlock" VAlign="vaCenter" DataSetName="QryDatos" DataField="NOM_EMPL" StretchMode="smMaxHeight"/>
   <TfrxMemoView Name="Memo4" Left="359.1" Width="359.1" Height="15.12" FontName="Arial" FontSize="8" HAlign="haBlock" VAlign="vaCenter" DataSetName="QryDatos" DataField="APE_EMPL" StretchMode="smMaxHeight"/>
  </TfrxMasterData>
 </TfrxReportPage>
</OstrakReport>', 'UTF8')),
  ('ADMIN', '2024-01-16 10:00:00', 'A', 'FRMNMEMPLE', 2, 'Borrador sin diseño',
   'PLANTILLA DINAMICA FASTREPORTS', NULL)
ON CONFLICT DO NOTHING;
