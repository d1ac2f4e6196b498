#pragma once
// MontoEscrito: an amount of money in Spanish words, with the company's
// currency words, for cheques, certificates and reports:
//   1234.56 -> "UN MIL DOSCIENTOS TREINTA Y CUATRO PESOS CON CINCUENTA Y SEIS
//               CENTAVOS  MCTE *****"
// The words keep the suite's spacing (two blanks before the closing word,
// "CIENTO" followed by two blanks), because stored documents carry them.
//
// Currency texts (singular and plural unit, cents word, closing word, cents
// format) come, in this order of preference:
// - with a dataset: from GN_EMPRE's row of the company (UNI_DADE, UNI_DADS,
//   CEN_TAVO, TER_MINA, FOR_CTVO; a null column or a missing row gives the
//   default "PESO", "PESOS", "CENTAVOS", "MCTE", "$U"). The dataset is
//   closed, given the statement (a client dataset as its command text, a
//   query as its SQL lines) and opened; it stays open on that row;
// - when that fails in any way, or without a dataset: from textos.ini,
//   section "MONTO" when gSmEmpPais is 1, else "MONTO" + gSmEmpPais;
// - when textos.ini does not exist: the texts the previous call used; before
//   any texts were ever read, the defaults.
// The texts are process globals (ResetMontoEscrito() clears them and
// gSmEmpPais for tests).
//
// The cents (the fraction times 100, halves to even, so up to 100) are
// written by the cents format: "$U" in words, a format with a "U" with the
// number in place of the first "U" ("U/100" gives "5/100"), any other format
// followed directly by the number. No cents part is written for 0 cents
// unless the four-argument form asks for it. An integer part of 10^15 or
// more raises EConvertError.

#include <QString>
#include <QtGlobal>

class TDataSet;

// Country of the current company; picks the MONTO section of textos.ini.
extern qint16 gSmEmpPais;

QString ValorEscrito(long double Valor);
QString ValorEscrito(long double Valor, int Empresa, TDataSet* DataSet);
QString ValorEscrito(long double Valor, int Empresa, TDataSet* DataSet, bool EscribirCeroCentavos);

void ResetMontoEscrito();
