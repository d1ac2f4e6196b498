// The hyperlink conditions a host hands to a master screen: cut only at the
// whole word AND outside quotes, each piece one `field = value` or
// `UPPER(field) = value` on a field of the dataset, re-emitted in the form
// the master query appends them; everything else refused with a clear error.
#include <gtest/gtest.h>

#include <memory>

#include "ancestors/UHiperCondiciones.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DBClient.h"

namespace {

using namespace UHiperCondiciones;

// A dataset with the fields the conditions may name, two of them holding
// the letters AND.
std::unique_ptr<TClientDataSet> EmpleadosHiper(bool abierto)
{
    auto cds = std::make_unique<TClientDataSet>(nullptr);
    cds->FieldDefs().Add(QStringLiteral("COD_EMPL"), ftInteger);
    cds->FieldDefs().Add(QStringLiteral("NOM_EMPL"), ftString, 40);
    cds->FieldDefs().Add(QStringLiteral("COD_BANDA"), ftString, 10);
    cds->FieldDefs().Add(QStringLiteral("ANDEN"), ftFloat);
    if (abierto)
        cds->CreateDataSet();
    return cds;
}

struct CasoHiper {
    const char* texto;
    const char* emitido;  // with the prefix "A."; nullptr: refused
    int piezas;
    const char* ultimoValor;  // the last piece's value as a record takes it
};

TEST(HyperlinkConditions, ReadCheckedAndReEmittedAsTable)
{
    const CasoHiper casos[] = {
        // well-formed: the master query's text, upper-cased, one " AND " each
        {"COD_EMPL = 1020", " AND A.COD_EMPL = 1020", 1, "1020"},
        {"cod_empl=7 and nom_empl = 'Juan'", " AND A.COD_EMPL=7 AND A.NOM_EMPL = 'JUAN'", 2, "Juan"},
        {"UPPER(NOM_EMPL) = 'JUAN PEREZ'", " AND UPPER(A.NOM_EMPL) = 'JUAN PEREZ'", 1, "JUAN PEREZ"},
        {"  COD_EMPL = -3.5  AND  UPPER ( nom_empl ) = 'x' ", " AND A.COD_EMPL = -3.5 AND UPPER(A.NOM_EMPL ) = 'X'", 2,
         "x"},
        // AND inside a text or a name is not a separator
        {"NOM_EMPL = 'JUAN AND PEDRO'", " AND A.NOM_EMPL = 'JUAN AND PEDRO'", 1, "JUAN AND PEDRO"},
        {"COD_BANDA = 'B1' AND ANDEN = 2", " AND A.COD_BANDA = 'B1' AND A.ANDEN = 2", 2, "2"},
        {"NOM_EMPL = 'O''NEIL'", " AND A.NOM_EMPL = 'O''NEIL'", 1, "O'NEIL"},
        {"NOM_EMPL = ''", " AND A.NOM_EMPL = ''", 1, ""},
        // refused: more than one comparison, other operators, statements
        {"COD_EMPL = 1 OR 1=1", nullptr, 0, nullptr},
        {"COD_EMPL = 1; DELETE FROM BI_EMPLE", nullptr, 0, nullptr},
        {"COD_EMPL = 1 -- x", nullptr, 0, nullptr},
        {"NOM_EMPL = 'A' || 'B'", nullptr, 0, nullptr},
        {"NOM_EMPL = 'O'NEIL'", nullptr, 0, nullptr},
        {"NOM_EMPL = 'JUAN", nullptr, 0, nullptr},
        {"COD_EMPL IN (1,2)", nullptr, 0, nullptr},
        {"COD_EMPL = (SELECT MAX(COD_EMPL) FROM BI_EMPLE)", nullptr, 0, nullptr},
        {"COD_EMPL > 5", nullptr, 0, nullptr},
        {"COD_EMPL = NOM_EMPL", nullptr, 0, nullptr},
        {"A.COD_EMPL = 1", nullptr, 0, nullptr},
        {"UPPER(NOM_EMPL = 'X'", nullptr, 0, nullptr},
        {"COD_EMPL = 1 AND", " AND A.COD_EMPL = 1", 1, "1"},
        {"   ", nullptr, 0, nullptr},
        {"AND", nullptr, 0, nullptr},
        // a field the dataset does not have
        {"SUELDO = 1", nullptr, 0, nullptr},
        {"UPPER(CLAVE) = 'X'", nullptr, 0, nullptr},
    };
    for (bool abierto : {true, false}) {
        const auto cds = EmpleadosHiper(abierto);
        for (const CasoHiper& caso : casos) {
            SCOPED_TRACE(QStringLiteral("%1 (open %2)").arg(QLatin1String(caso.texto)).arg(abierto).toStdString());
            const QString texto = QString::fromUtf8(caso.texto);
            if (!caso.emitido) {
                try {
                    ValidarCondiciones(texto, cds.get());
                    ADD_FAILURE() << "accepted";
                } catch (const Exception& e) {
                    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Condición de hipervínculo no válida")))
                        << e.Message().toStdString();
                }
                continue;
            }
            const QList<TCondicionHiper> c = ValidarCondiciones(texto, cds.get());
            ASSERT_EQ(c.size(), caso.piezas);
            EXPECT_EQ(ReemitirCondiciones(c, QStringLiteral("A.")), QString::fromUtf8(caso.emitido));
            EXPECT_EQ(c.last().Valor, QString::fromUtf8(caso.ultimoValor));
        }
    }
}

TEST(HyperlinkConditions, PiecesKnowTheirFieldFormAndValueKind)
{
    const auto cds = EmpleadosHiper(true);
    const QList<TCondicionHiper> c =
        ValidarCondiciones(QStringLiteral("cod_empl = 12 AND upper(nom_empl) = 'Ana Maria'"), cds.get());
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[0].Campo, QStringLiteral("COD_EMPL"));
    EXPECT_FALSE(c[0].Mayusculas);
    EXPECT_FALSE(c[0].EsTexto);
    EXPECT_EQ(c[1].Campo, QStringLiteral("NOM_EMPL"));
    EXPECT_TRUE(c[1].Mayusculas);
    EXPECT_TRUE(c[1].EsTexto);
    EXPECT_EQ(c[1].Valor, QStringLiteral("Ana Maria"));
    // Without a prefix the pieces keep the field unqualified.
    EXPECT_EQ(ReemitirCondiciones(c, QString()), QStringLiteral(" AND COD_EMPL = 12 AND UPPER(NOM_EMPL) = 'ANA MARIA'"));
    // No dataset: no field is known.
    EXPECT_THROW(ValidarCondiciones(QStringLiteral("COD_EMPL = 1"), nullptr), Exception);
    // The splitter alone: whole words outside quotes, any case.
    EXPECT_EQ(DividirCondiciones(QStringLiteral("X=1 and Y='a AND b' AnD BANDA=2")),
              (QStringList{QStringLiteral("X=1"), QStringLiteral("Y='a AND b'"), QStringLiteral("BANDA=2")}));
}

}  // namespace
