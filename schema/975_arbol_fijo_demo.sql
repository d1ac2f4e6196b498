-- Organisation trees of fixed structure (CAP_FIJA 'S', kind 'FJ'): the ones
-- the organisation-tree chooser offers. Company 1 has a seven-level tree with
-- active nodes (EST_ACTI 'N', blank or null), an inactive one and one that
-- takes no movements, a two-node tree and an empty tree; a tree of company 1
-- that is not fixed and a fixed tree of company 2 complete the list.

INSERT INTO GN_ARBOL (COD_EMPR, COD_ARBO, IDE_ARBO, NOM_ARBO, CAN_NIVE, CAP_FIJA) VALUES
  (1, 5, 'FJ', 'ESTRUCTURA FIJA', 7, 'S'),
  (1, 6, 'FJ', 'SEDES', 1, 'S'),
  (1, 7, 'FJ', 'BORRADOR', 1, 'N'),
  (1, 8, 'FJ', 'VACIO', 1, 'S'),
  (2, 5, 'FJ', 'ESTRUCTURA FIJA DOS', 2, 'S');

INSERT INTO GN_NIVEL (COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE, COD_NIVE, IDE_NIVE, NOM_NIVE) VALUES
  (1, 5, 'FJ', 1, 10, 0, 'PRESIDENCIA'),
  (1, 5, 'FJ', 2, 50, 0, 'VICEPRESIDENCIA FINANCIERA'),
  (1, 5, 'FJ', 2, 60, 0, 'VICEPRESIDENCIA COMERCIAL'),
  (1, 5, 'FJ', 3, 120, 0, 'VENTAS'),
  (1, 5, 'FJ', 3, 130, 0, 'TESORERIA'),
  (1, 5, 'FJ', 3, 140, 0, 'CONTABILIDAD'),
  (1, 5, 'FJ', 3, 150, 0, 'Ventas Internas'),
  (1, 5, 'FJ', 3, 160, 0, 'MERCADEO'),
  (1, 5, 'FJ', 4, 200, 0, 'VENTAS NACIONALES'),
  (1, 5, 'FJ', 5, 300, 0, 'ZONA NORTE VENTAS'),
  (1, 5, 'FJ', 6, 400, 0, 'OFICINA BARRANQUILLA'),
  (1, 5, 'FJ', 7, 500, 0, 'PUNTO DE VENTA CENTRO'),
  (1, 6, 'FJ', 1, 1, 0, 'SEDE BOGOTA'),
  (1, 6, 'FJ', 1, 2, 0, 'SEDE CALI'),
  (1, 7, 'FJ', 1, 1, 0, 'BORRADOR UNO'),
  (2, 5, 'FJ', 1, 1, 0, 'GERENCIA'),
  (2, 5, 'FJ', 2, 2, 0, 'PLANTA');

INSERT INTO GN_ANIVE (COD_EMPR, RMT_ANIV, COD_ARBO, IDE_ARBO, RMT_ANTE, NUM_NIVE, COD_NIVE, IDE_NIVE, PER_MOVI, EST_ACTI) VALUES
  (1, 101, 5, 'FJ', 0, 1, 10, 0, 'S', 'N'),
  (1, 102, 5, 'FJ', 101, 2, 50, 0, 'S', 'N'),
  (1, 103, 5, 'FJ', 101, 2, 60, 0, 'S', NULL),
  (1, 104, 5, 'FJ', 102, 3, 130, 0, 'S', ' '),
  (1, 105, 5, 'FJ', 102, 3, 140, 0, 'S', 'S'),
  (1, 106, 5, 'FJ', 103, 3, 120, 0, 'S', 'N'),
  (1, 107, 5, 'FJ', 103, 3, 150, 0, 'S', 'N'),
  (1, 108, 5, 'FJ', 106, 4, 200, 0, 'S', 'N'),
  (1, 109, 5, 'FJ', 103, 3, 160, 0, 'N', 'N'),
  (1, 110, 5, 'FJ', 108, 5, 300, 0, 'S', 'N'),
  (1, 111, 5, 'FJ', 110, 6, 400, 0, 'S', 'N'),
  (1, 112, 5, 'FJ', 111, 7, 500, 0, 'S', 'N'),
  (1, 121, 6, 'FJ', 0, 1, 1, 0, 'S', 'N'),
  (1, 122, 6, 'FJ', 0, 1, 2, 0, 'S', 'N'),
  (1, 131, 7, 'FJ', 0, 1, 1, 0, 'S', 'N'),
  (2, 201, 5, 'FJ', 0, 1, 1, 0, 'S', 'N'),
  (2, 202, 5, 'FJ', 201, 2, 2, 0, 'S', 'N');
