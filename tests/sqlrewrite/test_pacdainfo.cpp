// The access-profile model without a database: the table-wide marker of the
// field filters, relation filters by table, the filterable columns in the
// order they were added, items by module, company and user, and the removal
// of the marked blocks from a rewritten text.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "sqlrewrite/Ostrak.PacdaInfo.h"
#include "sqlrewrite/Ostrak.PacdaQuery.h"
#include "support/QtPrinters.h"

namespace {
// Read from the library, so the tests hold whatever text the marker has; as a field name it stands
// for the table as a whole.
const QString M = PacdaTableMarker();
}

// The positions that Add returns are followed step by step. The marker entry of PD_PLANT starts at
// 0 and NM_OTRAS at 1; the first real column takes the marker entry out, so NM_OTRAS moves down to
// 0 and the new column lands at 1. A position kept from before such an Add may therefore point at
// another table.
TEST(PacdaInfo, MarkerEntryStandsForTheTableUntilAColumnIsConfirmed)
{
    TZPacdaInfoFiltrosCampo f;
    EXPECT_EQ(f.Add(" pd_plant", M), 0);
    EXPECT_EQ(f.Items(0).TableName, "PD_PLANT");
    EXPECT_EQ(f.Items(0).FieldName, M);
    EXPECT_TRUE(f.Contains("PD_PLANT", M));
    EXPECT_FALSE(f.Contains("PD_PLANT", "COD_CCOS"));
    EXPECT_EQ(f.Add("NM_OTRAS", M), 1);

    // The first real column replaces the marker; a second one is appended.
    EXPECT_EQ(f.Add("PD_PLANT", " cod_ccos "), 1);
    EXPECT_EQ(f.Add("PD_PLANT", "TIP_CONT"), 2);
    EXPECT_EQ(f.Add("pd_plant", "COD_CCOS"), 1);  // already there
    ASSERT_EQ(f.Count(), 3);
    EXPECT_EQ(f.Items(0).TableName, "NM_OTRAS");
    EXPECT_FALSE(f.Contains("PD_PLANT", "X") || f.IndexOf("PD_PLANT", M) != 1);
    // Asking with the marker is a question about the table, not about a marker entry: at this
    // point none is left for PD_PLANT and the answer is still true.
    EXPECT_TRUE(f.Contains("PD_PLANT", M));  // any entry of the table
    EXPECT_EQ(f.IndexOf("pd_plant"), 1);
    ASSERT_EQ(f.ItemsByTable("PD_PLANT").size(), 2);
    EXPECT_EQ(f.ItemsByTable("PD_PLANT")[1]->FieldName, "TIP_CONT");
    EXPECT_TRUE(f.ItemsByTable("NADA").isEmpty());
    EXPECT_EQ(f.ItemByKey("PD_PLANT", "TIP_CONT"), &f.Items(2));
    EXPECT_EQ(f.ItemByKey("PD_PLANT", "NO_HAY"), nullptr);

    EXPECT_EQ(f.Remove("PD_PLANT", "TIP_CONT"), 2);
    EXPECT_EQ(f.Remove("PD_PLANT", "TIP_CONT"), -1);
    EXPECT_EQ(f.Remove("PD_PLANT", M), 1);  // the table's first entry
    EXPECT_FALSE(f.Contains("PD_PLANT", M));
    EXPECT_EQ(f.Count(), 1);
}

TEST(PacdaInfo, RelationFiltersAreFoundAndRemovedByTable)
{
    TZPacdaInfoFiltrosRelacion r;
    EXPECT_EQ(r.Add("pd_movim", "cod_plan"), 0);
    EXPECT_EQ(r.Add("PD_OTROS", M), 1);
    EXPECT_EQ(r.Add("PD_MOVIM", "COD_OTRO"), 2);
    EXPECT_EQ(r.Add("PD_MOVIM", "COD_PLAN"), 0);
    // Add and IndexOf count from 0 while the entry's own Index counts from 1, so position 2
    // carries Index 3.
    EXPECT_EQ(r.Items(0).Index, 1);
    EXPECT_EQ(r.Items(2).Index, 3);
    EXPECT_EQ(r.Items(0).TableName, "PD_MOVIM");
    EXPECT_EQ(r.Items(0).FieldName, "COD_PLAN");
    EXPECT_EQ(r.Items(1).FieldName, "");  // a marker field name is stored empty
    EXPECT_EQ(r.IndexOf("PD_MOVIM", M), 0);
    EXPECT_EQ(r.IndexOf("PD_MOVIM", "COD_OTRO"), 2);
    EXPECT_EQ(r.ItemByKey("PD_MOVIM", "COD_OTRO"), &r.Items(2));
    // PD_MOVIM sits at 0 and 2. Once the entry at 0 is gone the other has moved down to 1, and
    // that is the position returned; PD_OTROS remains.
    EXPECT_EQ(r.Remove("PD_MOVIM", M), 1);  // both entries; the last index removed
    EXPECT_EQ(r.Count(), 1);
    EXPECT_FALSE(r.Contains("PD_MOVIM", M));
    EXPECT_EQ(r.Remove("PD_MOVIM", M), -1);
}

TEST(PacdaInfo, FilterableColumnsKeepTheirOrderAndFirstType)
{
    TZPacdaInfoOrigFiltDicc d;
    // The names are in neither ascending nor descending order, so a container that sorted its keys
    // would show up below: AA_PRIM would come first instead of ZZ_ULTI.
    const char* names[] = {"ZZ_ULTI", "cod_ccos", "AA_PRIM", "TIP_CONT", "MM_MEDI"};
    for (const char* n : names)
        d.Add(n, ftInteger);
    // Adding a known column returns a reference to its existing entry; the ftString asked for here
    // is ignored and the count stays at five.
    TZPacdaInfoOrigFilt& again = d.Add(" COD_CCOS", ftString);
    EXPECT_EQ(again.FieldType, ftInteger);
    ASSERT_EQ(d.Count(), 5);
    const QStringList expected{"ZZ_ULTI", "COD_CCOS", "AA_PRIM", "TIP_CONT", "MM_MEDI"};
    for (int i = 0; i < d.Count(); ++i)
        EXPECT_EQ(d.Items(i).FieldName, expected[i]);
    EXPECT_EQ(d.Find("tip_cont"), &d.Items(3));
    EXPECT_EQ(d.Find("NADA"), nullptr);
}

TEST(PacdaInfo, ItemsByModuleCompanyAndUserShareTheListsDictionary)
{
    TZPacdaInfoList list(nullptr, nullptr);
    EXPECT_FALSE(list.AplicaFiltros());
    EXPECT_EQ(list.Add("NM", 1, "ADMIN"), 0);
    EXPECT_EQ(list.Add(" nm ", 1, "admin"), 0);
    EXPECT_EQ(list.Add("NM", 2, "ADMIN"), 1);
    EXPECT_EQ(list.Add("BI", 1, "ADMIN"), 2);
    EXPECT_TRUE(list.Contains("bi", 1, " ADMIN"));
    EXPECT_FALSE(list.Contains("BI", 1, "NOMINA"));
    EXPECT_EQ(list.Items(1).DiccTablas(), list.DiccTablas());
    EXPECT_EQ(list.FiltrosCount(), 0);
    EXPECT_FALSE(list.AplicaFiltros());

    // One relation filter is enough for AplicaFiltros to turn true, even though no item has a
    // value yet.
    list.FiltrosRelacion().Add("PD_MOVIM", "COD_PLAN");
    EXPECT_TRUE(list.AplicaFiltros());
    // The values below point at this dictionary entry by address, so the entry has to stay where
    // it is while the items use it.
    TZPacdaInfoOrigFilt& c = list.OrigenFiltros().Add("COD_CCOS", ftInteger);
    list.Items(0).Filtros.push_back({1, "P1", 1, &c, 100, "", false});
    list.Items(2).Filtros.push_back({1, "P1", 1, &c, QVariant(), "", false});
    // The count adds up the items: one, none and one. The value left as an empty QVariant counts
    // too.
    EXPECT_EQ(list.FiltrosCount(), 2);

    // An item built without a list has a dictionary all the same, and starts with module GN and
    // company 0.
    TZPacdaInfoItem alone(nullptr);
    EXPECT_NE(alone.DiccTablas(), nullptr);
    EXPECT_EQ(alone.IniModu, "GN");
    EXPECT_EQ(alone.CodEmpr, 0);
}

struct MarkCase {
    const char* name;
    QString text;
    QString expected;
};

TEST(PacdaInfo, MarkedBlocksComeOutWithTheirNestedBlocks)
{
    const MarkCase cases[] = {
        {"field block",
         "SELECT T.A\r\nFROM PD_PLANT T\r\nWHERE T.A > 1\r\n/*PAD-WHR-IN*/\r\n  AND (( T.B = "
         "1))\r\n/*PAD-WHR-FN*/\r\n"
         "ORDER BY T.A",
         "SELECT T.A\r\nFROM PD_PLANT T\r\nWHERE T.A > 1\r\nORDER BY T.A"},
        {"join block and where block",
         "SELECT T.A\r\nFROM NM_CONTR T\r\n/*PAD-JON-IN*/\r\nINNER JOIN NM_CONTR PAD_JN01\r\n  ON  T.X = "
         "PAD_JN01.X\r\n"
         "/*PAD-JON-FN*/\r\nWHERE T.A = 1\r\n/*PAD-WHR-IN*/\r\n  AND (( T.B = 1))\r\n/*PAD-WHR-FN*/",
         "SELECT T.A\r\nFROM NM_CONTR T\r\nWHERE T.A = 1"},
        {"relation block holding the related table's block",
         "SELECT M.A\r\nFROM PD_MOVIM M\r\n/*PAD-WHR-IN*/\r\nWHERE M.P IN (SELECT DISTINCT P FROM PD_PLANT "
         "PAD_WH01 "
         "/*REL-WHR-IN*/ WHERE PAD_WH01.COD_EMPR = M.COD_EMPR /*REL-WHR-FN*/ /*PAD-WHR-IN*/ AND (( "
         "PAD_WH01.B = 1)) "
         "/*PAD-WHR-FN*/)\r\n/*PAD-WHR-FN*/\r\nORDER BY M.A",
         "SELECT M.A\r\nFROM PD_MOVIM M\r\nORDER BY M.A"},
        {"no mark", "SELECT A FROM PD_PLANT", "SELECT A FROM PD_PLANT"},
        {"a block never closed stays", "SELECT A\r\nFROM PD_PLANT\r\n/*PAD-WHR-IN*/\r\nWHERE B = 1",
         "SELECT A\r\nFROM PD_PLANT\r\n/*PAD-WHR-IN*/\r\nWHERE B = 1"},
        {"blank lines collapse", "SELECT A\r\n\r\n  \r\nFROM X_PLANT", "SELECT A\r\nFROM X_PLANT"},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuitarMarcasPadTexto(c.text), c.expected);
    }
}

TEST(PacdaInfo, StatementPatternsMustAllMatch)
{
    // 'SELECT 1 FROM DUAL' fails just for the table name and 'SELECTA' for the word boundary. An
    // empty list of patterns answers false, although no pattern in it fails.
    const QStringList pad{"\\bSELECT\\b", "\\bFROM\\b", "\\w{2}_\\w{5}"};
    EXPECT_TRUE(SQLContieneTodos("select a from pd_plant", pad));
    EXPECT_FALSE(SQLContieneTodos("SELECT 1 FROM DUAL", pad));
    EXPECT_FALSE(SQLContieneTodos("UPDATE PD_PLANT SET A = 1", pad));
    EXPECT_FALSE(SQLContieneTodos("SELECTA FROM PD_PLANT", pad));
    EXPECT_FALSE(SQLContieneTodos("SELECT A FROM PD_PLANT", {}));

    // Each pattern alone answers as the regular expression does, ignoring
    // case, on words at the ends, beside digits, "_", blanks and letters
    // beyond ASCII (the long s takes part in caseless matching, and no
    // letter beyond ASCII is a word character).
    const QStringList patterns{"\\bSELECT\\b", "\\bFROM\\b", "\\w{2}_\\w{5}"};
    const QString texts[] = {
        "select a from pd_plant", "SELECT", "xSELECT", "SELECT_", "SELECT1", "(select)", "\tSeLeCt\n",
        QString::fromUtf8("ñSELECT"), QString::fromUtf8("SELECTñ"), QString::fromUtf8("ſelect"),
        QString::fromUtf8("xſelect y"), QString::fromUtf8(" ſELECT "), "FROMA", "AFROM", "from", "a.from.b",
        "ab_cdefg", "ab_cdef", "a_bcdefg", "ab_cdef_", "__________", "ab_cd efg", QString::fromUtf8("añ_cdefg"),
        QString::fromUtf8("ab_cdefñ"), "12_34567", "", " "};
    // QRegularExpression is the reference. 'ab_cdef' has four characters after the underscore and
    // fails, 'ab_cdef_' has five, since the underscore counts. The long s is no word character, so
    // a boundary before it needs a letter there: with an x in front the word matches, alone it
    // does not.
    for (const QString& pattern : patterns) {
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
        for (const QString& text : texts)
            EXPECT_EQ(SQLContieneTodos(text, {pattern}), re.match(text).hasMatch())
                << pattern.toStdString() << " on " << text.toStdString();
    }
}

TEST(PacdaInfo, RestrictableTableNamesAnswerAsThePatterns)
{
    // A name the profiles may restrict holds a suite name and no general
    // one, read as the two patterns read it: whole words of exactly two
    // word characters, "_" and five more, "GN" in any case.
    const QRegularExpression suite("\\b\\w{2}_\\w{5}\\b", QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression general("\\bGN_\\w{5}\\b", QRegularExpression::CaseInsensitiveOption);
    const QString names[] = {"PD_PLANT", "pd_plant", "GN_USUAR", "gn_usuar", "Gn_Usuar", "NM_CONTR1", "XNM_CONTR",
                             "NM_CONT", "NM_CONTR.X", "S.NM_CONTR", "GN_USUAR NM_CONTR", "NM_CONTR GN_USUAR",
                             "NM__CONTR", "N_M_CONTR", "12_34567", "__ABCDEF", "a b_cdefg", "ab_cdefg ",
                             QString::fromUtf8("ñM_CONTR"), QString::fromUtf8("NM_CONTñ"), QString::fromUtf8("ñNM_CONTR"),
                             QString::fromUtf8("NM_CONTRñ"), "\"NM_CONTR\"", "(NM_CONTR)", "S1_UNION", "", "GN_"};
    // Both patterns search inside the text, so 'S.NM_CONTR' is restrictable while 'GN_USUAR
    // NM_CONTR' is not, as one general name in it rules it out. 'NM_CONTR1' fails on the closing
    // boundary.
    for (const QString& name : names)
        EXPECT_EQ(TablaRestringible(name), suite.match(name).hasMatch() && !general.match(name).hasMatch())
            << name.toStdString();
    EXPECT_TRUE(TablaRestringible("NM_CONTR"));
    EXPECT_FALSE(TablaRestringible("GN_USUAR"));
}
