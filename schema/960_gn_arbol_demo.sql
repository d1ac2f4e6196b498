-- Demo organisation tree of company 1 (tree 1 "OR", seven levels), a second
-- tree of company 1 and a tree of company 2 under the same code.

INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE, CAP_FIJA) VALUES
  (1, 1, 'OR', 'Estructura organizacional', 7, 'N'),
  (1, 2, 'CC', 'Centros de costo', 2, 'N'),
  (2, 1, 'OR', 'Estructura Dos Ltda.', 2, 'N');

INSERT INTO GN_NIVEL (COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE, COD_NIVE, IDE_NIVE, NOM_NIVE) VALUES
  (1, 1, 'OR', 1, 1, 0, 'Presidencia'),
  (1, 1, 'OR', 2, 5, 0, 'Vicepresidencia Financiera'),
  (1, 1, 'OR', 2, 6, 0, 'Vicepresidencia Comercial'),
  (1, 1, 'OR', 3, 12, 0, 'Gerencia de Contabilidad'),
  (1, 1, 'OR', 3, 13, 0, 'Gerencia de Tesoreria'),
  (1, 1, 'OR', 3, 20, 0, 'Gerencia de Ventas'),
  (1, 1, 'OR', 4, 7, 0, 'Direccion de Impuestos'),
  (1, 1, 'OR', 4, 8, 0, 'Direccion de Costos'),
  (1, 1, 'OR', 5, 3, 0, 'Departamento de Nomina'),
  (1, 1, 'OR', 6, 45, 0, 'Seccion Liquidacion'),
  (1, 1, 'OR', 7, 101, 0, 'Grupo Prestaciones'),
  (1, 1, 'OR', 7, 102, 0, 'Grupo Aportes'),
  (1, 2, 'CC', 1, 1, 0, 'Administracion'),
  (1, 2, 'CC', 2, 10, 0, 'Bodega'),
  (2, 1, 'OR', 1, 1, 0, 'Gerencia General'),
  (2, 1, 'OR', 2, 2, 0, 'Operaciones');

INSERT INTO GN_ANIVE (COD_EMPR, RMT_ANIV, COD_ARBO, IDE_ARBO, RMT_ANTE, NUM_NIVE, COD_NIVE, IDE_NIVE, PER_MOVI, EST_ACTI) VALUES
  (1, 1, 1, 'OR', 0, 1, 1, 0, 'N', 'N'),
  (1, 2, 1, 'OR', 1, 2, 5, 0, 'N', 'N'),
  (1, 3, 1, 'OR', 1, 2, 6, 0, 'N', 'N'),
  (1, 4, 1, 'OR', 2, 3, 12, 0, 'S', 'N'),
  (1, 5, 1, 'OR', 2, 3, 13, 0, 'S', 'N'),
  (1, 6, 1, 'OR', 3, 3, 20, 0, 'S', 'N'),
  (1, 7, 1, 'OR', 4, 4, 7, 0, 'S', 'N'),
  (1, 8, 1, 'OR', 4, 4, 8, 0, 'S', 'S'),
  (1, 9, 1, 'OR', 7, 5, 3, 0, 'S', 'N'),
  (1, 10, 1, 'OR', 9, 6, 45, 0, 'S', 'N'),
  (1, 11, 1, 'OR', 10, 7, 101, 0, 'S', 'N'),
  (1, 12, 1, 'OR', 10, 7, 102, 0, 'S', 'N'),
  (1, 20, 2, 'CC', 0, 1, 1, 0, 'S', 'N'),
  (1, 21, 2, 'CC', 20, 2, 10, 0, 'S', 'N'),
  (2, 30, 1, 'OR', 0, 1, 1, 0, 'S', 'N'),
  (2, 31, 1, 'OR', 30, 2, 2, 0, 'S', 'N');
