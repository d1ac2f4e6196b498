// The shared clause scanner as a table of statements: clause positions, FROM
// items, condition and order, the alias taken off only as a qualifier, and
// upper-casing that leaves literals alone. Words inside literals, comments
// and parentheses are never the statement's own.
#include <gtest/gtest.h>

#include "data/UClausulasSQL.h"

namespace {

using namespace ClausulasSQL;

// Offset of the n-th (0-based) occurrence of a word in a text, -1 for none.
int PosicionClausula(const char* texto, const char* palabra, int n = 0)
{
    const QString t = QString::fromUtf8(texto);
    // Starting at -1 makes the first search begin at offset 0.
    int pos = -1;
    for (int i = 0; i <= n; ++i) {
        // Each search resumes one character after the last hit. For s2 with n = 1, the first FROM
        // found is the one inside the subselect and the second is the statement's own.
        pos = int(t.indexOf(QString::fromUtf8(palabra), pos + 1));
        if (pos < 0)
            return -1;
    }
    return pos;
}

// Expected scan of one statement. A position of -1 means that the statement has no such clause of
// its own.
struct CasoClausulas {
    const char* sql;
    bool ok;
    // finFrom is the offset of the clause that ends the FROM list: WHERE if present, else GROUP or
    // ORDER, whichever comes next, and -1 when the list runs to the end of the text.
    int from, where, finFrom, order;
};

TEST(SharedClauseScanner, ClausePositionsAsTable)
{
    const char* s1 = "SELECT A FROM T WHERE X=1 ORDER BY A";
    // The subselect in the column list has its own FROM and WHERE. Neither counts, so where is -1
    // and the outer ORDER ends the FROM list.
    const char* s2 = "SELECT (SELECT MAX(B) FROM U WHERE 1=1) M FROM T ORDER BY M";
    const char* s3 = "SELECT * FROM T WHERE N = 'A WHERE B ORDER BY C' ORDER BY N";
    // The ORDER BY belongs to the window function and sits in parentheses, so the statement has no
    // order of its own.
    const char* s4 = "SELECT ROW_NUMBER() OVER (ORDER BY A) R FROM T";
    // Keywords are found in lower case too, and GROUP ends the FROM list ahead of ORDER.
    const char* s5 = "select a, count(*) from t group by a order by a";
    const char* s6 = "SELECT * FROM T -- ORDER BY X\nWHERE /* WHERE */ Y = 1";
    // A literal left open makes the whole scan fail: Ok is false and every position is -1, even
    // for the FROM that stands before it.
    const char* s7 = "SELECT * FROM T WHERE N = 'SIN CERRAR";
    // A quoted identifier is skipped like a literal, so the second FROM is the clause.
    const char* s8 = "SELECT \"FROM\" FROM T";
    // Offsets are computed from the texts by PosicionClausula, so a statement can be edited
    // without counting characters again.
    const CasoClausulas casos[] = {
        {s1, true, PosicionClausula(s1, "FROM"), PosicionClausula(s1, "WHERE"), PosicionClausula(s1, "WHERE"),
         PosicionClausula(s1, "ORDER")},
        {s2, true, PosicionClausula(s2, "FROM", 1), -1, PosicionClausula(s2, "ORDER"), PosicionClausula(s2, "ORDER")},
        {s3, true, PosicionClausula(s3, "FROM"), PosicionClausula(s3, "WHERE"), PosicionClausula(s3, "WHERE"),
         PosicionClausula(s3, "ORDER", 1)},
        {s4, true, PosicionClausula(s4, "FROM"), -1, -1, -1},
        {s5, true, PosicionClausula(s5, "from"), -1, PosicionClausula(s5, "group"), PosicionClausula(s5, "order")},
        {s6, true, PosicionClausula(s6, "FROM"), PosicionClausula(s6, "WHERE"), PosicionClausula(s6, "WHERE"), -1},
        {s7, false, -1, -1, -1, -1},
        {s8, true, PosicionClausula(s8, "FROM", 1), -1, -1, -1},
    };
    for (const CasoClausulas& caso : casos) {
        SCOPED_TRACE(caso.sql);
        const TClausulasSQL c = UbicarClausulas(QString::fromUtf8(caso.sql));
        EXPECT_EQ(c.Ok, caso.ok);
        EXPECT_EQ(c.From, caso.from);
        EXPECT_EQ(c.Where, caso.where);
        EXPECT_EQ(c.FinFrom, caso.finFrom);
        EXPECT_EQ(c.Order, caso.order);
    }
    // The own text blanks what is inside parentheses, quotes and comments.
    EXPECT_EQ(TextoPropio(QStringLiteral("SELECT F(X) FROM T WHERE N='A'")),
              QStringLiteral("SELECT F    FROM T WHERE N=   "));
}

// Expected split of one statement. The condition and the order include their own keywords, and an
// empty text means that the clause is absent.
struct CasoPartes {
    const char* sql;
    QStringList items;
    const char* condicion;
    const char* orden;
};

TEST(SharedClauseScanner, FromItemsConditionAndOrderAsTable)
{
    // Commas split the FROM list at the top level alone: "(SELECT A, B FROM X, Y) Q, Z" gives two
    // items, not four. The condition stops before GROUP BY, which appears in neither part, and the
    // texts keep their original case.
    const CasoPartes casos[] = {
        {"SELECT * FROM GN_EMPLE A WHERE A.COD_EMPR = 1", {"GN_EMPLE A"}, "WHERE A.COD_EMPR = 1", ""},
        {"SELECT E.*, C.NRO_CONT FROM BI_EMPLE E, NM_CONTR C WHERE E.COD_EMPL = C.COD_EMPL ORDER BY 1",
         {"BI_EMPLE E", "NM_CONTR C"}, "WHERE E.COD_EMPL = C.COD_EMPL", "ORDER BY 1"},
        {"SELECT * FROM (SELECT A, B FROM X, Y) Q, Z", {"(SELECT A, B FROM X, Y) Q", "Z"}, "", ""},
        {"SELECT * FROM T where n = 'a, b ORDER BY c' group by n order by n desc", {"T"},
         "where n = 'a, b ORDER BY c'", "order by n desc"},
        {"SELECT 1", {}, "", ""},
    };
    for (const CasoPartes& caso : casos) {
        SCOPED_TRACE(caso.sql);
        const TPartesSQL p = Partes(QString::fromUtf8(caso.sql));
        // An empty item list in the table stands for a statement without FROM, such as SELECT 1.
        EXPECT_EQ(p.TieneFrom, !caso.items.isEmpty());
        EXPECT_EQ(p.Items, caso.items);
        EXPECT_EQ(p.Condicion, QString::fromUtf8(caso.condicion));
        EXPECT_EQ(p.Orden, QString::fromUtf8(caso.orden));
    }
    // The optional AS is skipped. Without an alias the result is empty and does not fall back to
    // the table name.
    EXPECT_EQ(AliasDe(QStringLiteral("BI_EMPLE AS E")), QStringLiteral("E"));
    EXPECT_EQ(AliasDe(QStringLiteral("BI_EMPLE")), QString());
    // The first word comes back in upper case, whatever the case of the item.
    EXPECT_EQ(PrimeraPalabra(QStringLiteral("bi_emple e")), QStringLiteral("BI_EMPLE"));
}

TEST(SharedClauseScanner, AliasOffOnlyAsQualifierAndUpperCaseOutsideLiterals)
{
    // The alias matches in either case, so both E. and e. go. It stays where E is the tail of a
    // longer name (LE.X), is itself qualified (S.E.Y), or stands in a literal, a comment or
    // quotes. An empty alias leaves the text as it is.
    const struct {
        const char* texto;
        const char* alias;
        const char* esperado;
    } casos[] = {
        {"WHERE E.COD_EMPR = 1 AND e.NOM_EMPL LIKE 'JOSE.%'", "E", "WHERE COD_EMPR = 1 AND NOM_EMPL LIKE 'JOSE.%'"},
        {"WHERE NOM LIKE 'E.%' AND LE.X = 2 AND S.E.Y = 3", "E", "WHERE NOM LIKE 'E.%' AND LE.X = 2 AND S.E.Y = 3"},
        {"WHERE E.X = 1 -- E.Y\n AND \"E\".Z = 2", "E", "WHERE X = 1 -- E.Y\n AND \"E\".Z = 2"},
        {"WHERE A.X = 1", "", "WHERE A.X = 1"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        EXPECT_EQ(QuitarAlias(QString::fromUtf8(caso.texto), QString::fromUtf8(caso.alias)),
                  QString::fromUtf8(caso.esperado));
    }
    // The doubled quote in 'abc''d' does not end the literal, so the d after it keeps its case, as
    // does the quoted identifier.
    EXPECT_EQ(MayusculasFueraDeLiterales(QStringLiteral("select sum(a) from t where n = 'abc''d' and \"x\" = 1")),
              QStringLiteral("SELECT SUM(A) FROM T WHERE N = 'abc''d' AND \"x\" = 1"));
}

}  // namespace
