// The injection model's condition texts: values as SQL literals whatever the
// format settings, parts that merge and parts that must not, groups of
// sub-groups, joins and where targets with their generated names.
#include <gtest/gtest.h>

#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "sqlrewrite/Ostrak.SQLParser.h"
#include "support/QtPrinters.h"

#include <QRegularExpression>

namespace {

// Line breaks in the generated SQL are CR LF on every platform, so the expected texts spell them
// with this constant.
const QString CRLF = QStringLiteral("\r\n");

// FormatSettings is global and several tests change it. It is reset before each test and again
// after it, so no setting leaks into another test, even when an assertion ends one early.
class InjectionTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
};

// Builds a date-time variant; the time defaults to midnight and the milliseconds are 0.
QVariant Fecha(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return VarFromDateTime(EncodeDateTime(y, m, d, h, n, s, 0));
}

}  // namespace

TEST_F(InjectionTest, ValuesAreWrittenAsLiteralsOfTheirDeclaredKind)
{
    // Settings a screen may have changed must not change the SQL.
    FormatSettings.DecimalSeparator = u',';
    // With these settings the text "1234,5" is a valid number and "08-15-2024" a valid date.
    // Values given as text are read with the settings, but the SQL is always written with a point
    // and in year-month-day order.
    FormatSettings.ThousandSeparator = u'.';
    FormatSettings.ShortDateFormat = "mm/dd/yyyy";
    FormatSettings.DateSeparator = u'-';
    struct Case {
        TFieldType type;
        QVariant value;
        const char* expected;
    };
    // Strings are trimmed and their inner quotes doubled, so "x' OR 'a'='a" stays one literal.
    // 9007199254740993 is one more than 2 to the power of 53, which a double cannot hold, so a
    // detour through floating point would change its last digit. A real such as 3.0 is accepted as
    // an integer because it has no fraction. A declared date drops the time of day; an undeclared
    // one keeps it.
    const Case cases[] = {
        {ftString, "O'Neil", "'O''Neil'"},
        {ftString, "  GER  ", "'GER'"},
        {ftString, "1 OR 1=1", "'1 OR 1=1'"},
        {ftWideString, "x' OR 'a'='a", "'x'' OR ''a''=''a'"},
        {ftFixedChar, "A", "'A'"},
        {ftMemo, "nota", "'nota'"},
        {ftWideMemo, "nota", "'nota'"},
        {ftString, 42, "'42'"},
        {ftInteger, 42, "42"},
        {ftInteger, " 42 ", "42"},
        {ftSmallint, -7, "-7"},
        {ftLargeint, qint64(9007199254740993LL), "9007199254740993"},
        {ftInteger, 3.0, "3"},
        {ftFloat, 1234.5, "1234.5"},
        {ftFloat, "1234,5", "1234.5"},
        {ftCurrency, 0.1, "0.1"},
        {ftBCD, -0.25, "-0.25"},
        {ftFloat, 1e20, "1e+20"},
        {ftDate, Fecha(2024, 8, 15, 10, 30), "'2024-08-15'"},
        {ftDate, "08-15-2024", "'2024-08-15'"},
        {ftDateTime, Fecha(2024, 8, 15, 14, 7, 9), "'2024-08-15 14:07:09'"},
        {ftTimeStamp, Fecha(1999, 12, 31, 23, 59, 59), "'1999-12-31 23:59:59'"},
        // Undeclared kinds write what the value holds.
        {ftUnknown, 5, "5"},
        {ftUnknown, 2.5, "2.5"},
        {ftUnknown, Fecha(2024, 1, 2), "'2024-01-02 00:00:00'"},
        {ftUnknown, "x'y", "'x''y'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZspValueText(c.type, c.value), c.expected)
            << FieldTypeName(c.type).toStdString() << " " << VarToStr(c.value).toStdString();
}

TEST_F(InjectionTest, AValueThatIsNotOfItsDeclaredKindIsRefused)
{
    struct Case {
        TFieldType type;
        QVariant value;
    };
    // The whole text must be of the declared kind: "12; DROP TABLE X" is not read as 12. For an
    // integer column a fraction, a null, an empty text and a boolean are refused too, not rounded
    // or turned into 0 or 1.
    const Case cases[] = {
        {ftInteger, "1 OR 1=1"}, {ftInteger, "12; DROP TABLE X"},
        {ftInteger, 1.5},        {ftInteger, Null()},
        {ftSmallint, ""},        {ftFloat, "abc"},
        {ftFloat, "1e5 OR 1=1"}, {ftCurrency, Null()},
        {ftDate, "mañana"},      {ftDateTime, "1 OR 1=1"},
        {ftDate, Null()},        {ftInteger, true},
    };
    for (const Case& c : cases)
        EXPECT_THROW(ZspValueText(c.type, c.value), EZSPInjectError)
            << FieldTypeName(c.type).toStdString() << " " << VarToStr(c.value).toStdString();
}

TEST_F(InjectionTest, InjectedValueOnANumericColumnRaisesAndOnAStringColumnIsQuoted)
{
    TZSPInjectWheres wheres;
    // Add answers the position of the target and Items a reference to it, so parts added through
    // the reference belong to the list.
    TZSPInjectWhere& numeric = wheres.Items(wheres.Add("BI_EMPLE"));
    // Adding the part does not raise, since the value is kept as given. The kind is checked when
    // the text is built, so callers must expect the exception from SQLStringWhere.
    numeric.Parts().Add("COD_EMPL", ftLargeint, "1 OR 1=1", 1, 1, zspOCAnd, zspOFEEqual);
    EXPECT_THROW(numeric.SQLStringWhere(""), EZSPInjectError);

    TZSPInjectWhere& text = wheres.Items(wheres.Add("NM_CONTR"));
    text.Parts().Add("COD_CARG", ftString, "1 OR 1=1", 1, 1, zspOCAnd, zspOFEEqual);
    // The target has no alias, so its own name qualifies the column. The same value that was
    // refused for a number is here a harmless quoted text.
    EXPECT_EQ(text.SQLStringWhere(""), "AND (( NM_CONTR.COD_CARG = '1 OR 1=1'))");
}

TEST_F(InjectionTest, ConditionTextsOfTargets)
{
    // Each case fills the parts of a new target with alias T, and origin is the name that
    // qualifies the other side of column pairs. The lambdas also check the position each Add
    // answers, which tells a merged part from a new one.
    struct Case {
        const char* name;
        std::function<void(TZSPInjectParts&)> fill;
        const char* origin;
        QString expected;
    };
    const Case cases[] = {
        {"three column pairs and a group of two sub-groups",
         [](TZSPInjectParts& p) {
             // A pair is the origin's column and the target's column. The first is already
             // qualified with "E." and the origin is empty, so it is written as it stands, while
             // the second gets the alias T.
             p.Add("E.COD_EMPR", "COD_EMPR");
             p.Add("E.COD_EMPL", "COD_EMPL");
             p.Add("E.NRO_CONT", "NRO_CONT");
             // The two numbers are the group and the sub-group. Parts of sub-group 1 are joined
             // with AND inside one parenthesis, and sub-group 2 is an alternative joined with OR,
             // all within the single group 1.
             p.Add("COD_CCOS", ftString, "A1", 1, 1, zspOCAnd, zspOFEEqual);
             p.Add("COD_CARG", ftString, "GER", 1, 1, zspOCAnd, zspOFEEqual);
             p.Add("COD_CCOS", ftString, "B2", 1, 2, zspOCAnd, zspOFEEqual);
         },
         "",
         "E.COD_EMPR = T.COD_EMPR" + CRLF + "  AND E.COD_EMPL = T.COD_EMPL" + CRLF +
             "  AND E.NRO_CONT = T.NRO_CONT" + CRLF + "  AND (( T.COD_CCOS = 'A1' AND T.COD_CARG = 'GER')" +
             CRLF + "       OR ( T.COD_CCOS = 'B2'))"},
        {"column pairs qualified by the origin",
         [](TZSPInjectParts& p) {
             // Names and origin are trimmed before they are put together, otherwise the text would
             // read " E . COD_EMPR ".
             p.Add("COD_EMPR", "COD_EMPR");
             p.Add(" COD_EMPL ", " COD_EMPL ");
         },
         " E ", "E.COD_EMPR = T.COD_EMPR" + CRLF + "  AND E.COD_EMPL = T.COD_EMPL"},
        {"grouped parts only begin with the group operator",
         [](TZSPInjectParts& p) { p.Add("IND_ACTI", ftString, "A", 1, 1, zspOCAnd, zspOFEEqual); }, "",
         "AND (( T.IND_ACTI = 'A'))"},
        {"values of one column and sub-group merge into one OR",
         [](TZSPInjectParts& p) {
             // Position 0 each time means that the later values joined the first part. The merge
             // ignores case and blanks in the column name, and the text keeps the first spelling.
             EXPECT_EQ(p.Add("COD_CCOS", ftString, "A1", 1, 1, zspOCAnd, zspOFEEqual), 0);
             EXPECT_EQ(p.Add("cod_ccos ", ftString, "A2", 1, 1, zspOCAnd, zspOFEEqual), 0);
             EXPECT_EQ(p.Add("COD_CCOS", ftString, "A3", 1, 1, zspOCAnd, zspOFEEqual), 0);
             EXPECT_EQ(p.Count(), 1);
         },
         "", "AND (( (T.COD_CCOS = 'A1' OR T.COD_CCOS = 'A2' OR T.COD_CCOS = 'A3')))"},
        {"the same column in two sub-groups: two parts, OR-ed",
         [](TZSPInjectParts& p) {
             // The sub-group is part of what identifies a part, so the same column under another
             // number starts a new one at position 1.
             EXPECT_EQ(p.Add("COD_CCOS", ftString, "A1", 1, 1, zspOCAnd, zspOFEEqual), 0);
             EXPECT_EQ(p.Add("COD_CCOS", ftString, "B1", 1, 2, zspOCAnd, zspOFEEqual), 1);
         },
         "", "AND (( T.COD_CCOS = 'A1')" + CRLF + "       OR ( T.COD_CCOS = 'B1'))"},
        {"excluded values of one part are joined with AND",
         [](TZSPInjectParts& p) {
             // Joined with OR, these two exclusions would hold for any non-null value, since no
             // value equals both GER and AUX. AND is what excludes both.
             p.Add("COD_CARG", ftString, "GER", 1, 1, zspOCAnd, zspOFEDiferent);
             p.Add("COD_CARG", ftString, "AUX", 1, 1, zspOCAnd, zspOFEDiferent);
         },
         "", "AND (( (T.COD_CARG <> 'GER' AND T.COD_CARG <> 'AUX')))"},
        {"an excluded value never merges into an included one",
         [](TZSPInjectParts& p) {
             // One part has one comparison operator, so "=" and "<>" on the same column must
             // remain two parts.
             EXPECT_EQ(p.Add("COD_CARG", ftString, "GER", 1, 1, zspOCAnd, zspOFEEqual), 0);
             EXPECT_EQ(p.Add("COD_CARG", ftString, "AUX", 1, 1, zspOCAnd, zspOFEDiferent), 1);
         },
         "", "AND (( T.COD_CARG = 'GER' AND T.COD_CARG <> 'AUX'))"},
        {"two profile items on one column stay apart",
         [](TZSPInjectParts& p) {
             // Different groups are joined with AND, so a row has to satisfy both. Merging them
             // would turn that into an OR and let more rows through.
             EXPECT_EQ(p.Add("COD_CCOS", ftString, "A1", 1, 1, zspOCAnd, zspOFEEqual), 0);
             EXPECT_EQ(p.Add("COD_CCOS", ftString, "B1", 2, 1, zspOCAnd, zspOFEEqual), 1);
         },
         "", "AND (( T.COD_CCOS = 'A1'))" + CRLF + "  AND (( T.COD_CCOS = 'B1'))"},
        {"numbers and dates whatever the settings",
         [](TZSPInjectParts& p) {
             // The settings change here, before the text is built by the loop below, which resets
             // them after each case.
             FormatSettings.DecimalSeparator = u',';
             FormatSettings.ShortDateFormat = "mm/dd/yyyy";
             p.Add("SAL_BASI", ftFloat, 1234.5, 1, 1, zspOCAnd, zspOFEEqual);
             p.Add("FEC_INGR", ftDate, Fecha(2024, 8, 15), 1, 1, zspOCAnd, zspOFEEqual);
             // An array gives one part with several values, written like values merged one at a
             // time: 1 and 2 become an OR in parentheses.
             p.Add("NRO_CONT", ftInteger, QVariant(QVariantList{1, 2}), 1, 2, zspOCOr, zspOFEEqual);
         },
         "",
         "AND (( T.SAL_BASI = 1234.5 AND T.FEC_INGR = '2024-08-15')" + CRLF +
             "       OR ( (T.NRO_CONT = 1 OR T.NRO_CONT = 2)))"},
        {"expressions and a column against an expression",
         [](TZSPInjectParts& p) {
             // An expression is written without any qualifier and is recognised again by its text,
             // trimmed and without regard to case. Repeating it answers the first position and
             // adds nothing.
             EXPECT_EQ(p.Add("T.IND_ACTI = 'A'"), 0);
             EXPECT_EQ(p.Add(" t.ind_acti = 'a' "), 0) << "one expression, whatever its case";
             // The column is qualified by the origin E and the subquery goes into parentheses. It
             // is laid out again on the way, which is where the line break before FROM comes from.
             p.Add("COD_EMPL", "SELECT COD_EMPL FROM BI_EMPLE", zspOFEIn);
         },
         "E", "T.IND_ACTI = 'A'" + CRLF + "  AND E.COD_EMPL IN (SELECT COD_EMPL" + CRLF + "FROM BI_EMPLE)"},
        {"names beyond ASCII merge in upper case too, blanks around them aside",
         [](TZSPInjectParts& p) {
             // Ñ and ñ are the same letter for the merge, but N is another one, so COD_ANO becomes
             // a part of its own.
             EXPECT_EQ(p.Add(QString::fromUtf8("COD_AÑO"), ftInteger, 1, 1, 1, zspOCAnd, zspOFEEqual), 0);
             EXPECT_EQ(p.Add(QString::fromUtf8(" cod_año"), ftInteger, 2, 1, 1, zspOCAnd, zspOFEEqual), 0);
             EXPECT_EQ(p.Add(QString::fromUtf8("COD_ANO"), ftInteger, 3, 1, 1, zspOCAnd, zspOFEEqual), 1);
             // A pair is recognised by both of its columns: the second spelling finds position 2,
             // and E.COD_EMPRE with the same target column is new at 3. In the text the pairs come
             // before the group, although they were added after it.
             EXPECT_EQ(p.Add("e.cod_empr", "cod_empr"), 2);
             EXPECT_EQ(p.Add(" E.COD_EMPR", "COD_EMPR\t"), 2);
             EXPECT_EQ(p.Add("E.COD_EMPRE", "COD_EMPR"), 3);
         },
         "",
         QString::fromUtf8("e.cod_empr = T.cod_empr") + CRLF + "  AND E.COD_EMPRE = T.COD_EMPR" + CRLF +
             QString::fromUtf8("  AND (( (T.COD_AÑO = 1 OR T.COD_AÑO = 2) AND T.COD_ANO = 3))")},
        {"no parts, no text", [](TZSPInjectParts&) {}, "", ""},
    };
    for (const Case& c : cases) {
        TZSPInjectWhere target("NM_CONTR", "T");
        c.fill(target.Parts());
        EXPECT_EQ(target.SQLStringWhere(c.origin), c.expected) << c.name;
        ResetFormatSettings();
    }
}

TEST_F(InjectionTest, JoinAliasesTakeTheNumberInPlaceOfTheirOnePlaceholder)
{
    // One list serves all the cases, so their order matters: each expected position depends on the
    // joins added before it.
    TZSPInjectJoins joins;
    struct Case {
        const char* alias;
        int index;
        const char* name;
    };
    // The number is the count of joins so far plus one, and it is put in before the name is looked
    // up. That is why the same pattern gives PAD_JN01 and then PAD_JN02, while a finished name
    // such as "x1" or "pad_jn02" finds the join that has it. In "J%d%d" only the first placeholder
    // takes the 5. An empty alias gets a generated name.
    const Case cases[] = {
        {"PAD_JN%.2d", 0, "PAD_JN01"},
        {"PAD_JN%.2d", 1, "PAD_JN02"},
        {"", 2, "ZSP_JN03"},
        {" X1 ", 3, "X1"},
        {"x1", 3, "X1"},
        {"J%d%d", 4, "J5%d"},
        {"A%3d", 5, "A  6"},
        {"P%s%n%x", 6, "P%s%n%x"},
        {"pad_jn02", 1, "PAD_JN02"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(joins.Add("NM_CONTR", c.alias, zspJTInner), c.index) << c.alias;
        EXPECT_EQ(joins.Items(c.index).Name(), QString(c.name)) << c.alias;
    }
    // Nine calls made seven joins; "x1" and "pad_jn02" found existing ones.
    EXPECT_EQ(joins.Count(), 7);
    EXPECT_EQ(joins.IndexOf(" pad_jn01 "), 0);
}

TEST_F(InjectionTest, NumberPlaceholdersAnswerAsTheirPattern)
{
    // The first "%d", "%.<digits>d" or "%<digits>d" (either case) takes the
    // number, as the pattern %(?:\.(\d+)|(\d+))?d reads the text; the rest
    // stays as written.
    const QRegularExpression placeholder(R"(%(?:\.(\d+)|(\d+))?d)", QRegularExpression::CaseInsensitiveOption);
    // An independent reading of the rule through a regular expression, against which the function
    // is compared for each pattern and number.
    auto expected = [&](const QString& pattern, int number) {
        const QRegularExpressionMatch m = placeholder.match(pattern);
        if (!m.hasMatch())
            return pattern;
        QString digits = QString::number(number);
        // A width after a point pads with zeros and a plain width with blanks, so 7 gives "07" for
        // "%.2d" and "  7" for "%3d". A number longer than the width is not cut: 123 stays 123.
        if (!m.captured(1).isEmpty())
            digits = digits.rightJustified(m.captured(1).toInt(), QLatin1Char('0'));
        else if (!m.captured(2).isEmpty())
            digits = digits.rightJustified(m.captured(2).toInt(), QLatin1Char(' '));
        QString result = pattern;
        // Replaces only the matched stretch, so a second placeholder stays as text: "%d%d" with 7
        // gives "7%d".
        result.replace(m.capturedStart(), m.capturedLength(), digits);
        return result;
    };
    // The odd ones mark the limits. "%.d" has no digits after the point and stays as it is; "%%d"
    // matches from its second sign, giving "%7". "%04d" is a plain width of 4, so it pads with
    // blanks, not zeros. The last width does not fit an int, the conversion yields 0 and no
    // padding is added.
    const char* patterns[] = {"PAD_JN%.2d", "ZSP_WH%.2D", "A%d", "A%D", "%d%d", "%3d", "%.3d", "%.d", "%.x%d",
                              "%5x%.2d", "%%d", "%", "x%", "%.", "%.2", "%12", "%.12dz", "%04d", "%-2d", "% d",
                              "no placeholder", "", "%.0d", "%0d", "%99999999999d"};
    for (const char* p : patterns)
        for (int number : {0, 1, 7, 12, 123})
            EXPECT_EQ(ZspExpandNumber(QString::fromLatin1(p), number), expected(QString::fromLatin1(p), number))
                << p << " with " << number;
}

TEST_F(InjectionTest, JoinTexts)
{
    TZSPInjectJoins joins;
    // This reference is still used after the second join is added, so the list must not move its
    // items when it grows.
    TZSPInjectJoin& contr = joins.Items(joins.Add(" NM_CONTR ", "PAD_JN%.2d", zspJTInner));
    contr.Parts().Add("COD_EMPR", "COD_EMPR");
    contr.Parts().Add("COD_EMPL", "COD_EMPL");
    contr.Parts().Add("IND_ACTI", ftString, "A", 1, 1, zspOCAnd, zspOFEEqual);
    // Without an alias the join gets a generated one, ZSP_JN02, numbered by its place in the list.
    TZSPInjectJoin& empre = joins.Items(joins.Add("GN_EMPRE", "", zspJTLeftOuter));
    empre.Parts().Add("COD_EMPR", "COD_EMPR");

    EXPECT_EQ(contr.SQLStringFrom(), "NM_CONTR PAD_JN01");
    // A join built on its own with a blank alias is not given a generated name; numbering belongs
    // to the list.
    EXPECT_EQ(TZSPInjectJoin("GN_EMPRE", " ").SQLStringFrom(), "GN_EMPRE");
    EXPECT_EQ(joins.SQLStringFrom(), "NM_CONTR PAD_JN01, GN_EMPRE ZSP_JN02");
    // The same condition text is expected after ON in the join form and at the start of the WHERE
    // form, so both must come from the same parts.
    const QString contrWhere = "E.COD_EMPR = PAD_JN01.COD_EMPR" + CRLF +
                               "  AND E.COD_EMPL = PAD_JN01.COD_EMPL" + CRLF +
                               "  AND (( PAD_JN01.IND_ACTI = 'A'))";
    EXPECT_EQ(contr.SQLStringJoin("E"), "INNER JOIN NM_CONTR PAD_JN01" + CRLF + "  ON  " + contrWhere);
    EXPECT_EQ(joins.SQLStringJoin("E"), "INNER JOIN NM_CONTR PAD_JN01" + CRLF + "  ON  " + contrWhere + CRLF +
                                            "LEFT OUTER JOIN GN_EMPRE ZSP_JN02" + CRLF +
                                            "  ON  E.COD_EMPR = ZSP_JN02.COD_EMPR");
    // In the WHERE form the conditions of the second join follow with AND, as if they were further
    // parts of the first.
    EXPECT_EQ(joins.SQLStringWhere("E"), contrWhere + CRLF + "  AND E.COD_EMPR = ZSP_JN02.COD_EMPR");
    for (EZspJoinType type : {zspJTRightOuter, zspJTFullOuter}) {
        // The type can change after the parts are in place. It affects only the keyword, and the
        // name and alias stay.
        empre.SetJoinType(type);
        EXPECT_TRUE(empre.SQLStringJoin("E").startsWith(ZspJoinTypeText(type) + " JOIN GN_EMPRE ZSP_JN02"));
    }
}

TEST_F(InjectionTest, WhereTargetsByUpperCaseName)
{
    TZSPInjectWheres wheres;
    EXPECT_EQ(wheres.Add("bi_emple"), 0);
    EXPECT_EQ(wheres.Add(" BI_EMPLE "), 0);
    EXPECT_EQ(wheres.Items(0).Name(), "BI_EMPLE");
    EXPECT_EQ(wheres.Items(0).TableAlias(), "");
    // An empty name always makes a new target with a generated name. Its number is its place in
    // the list, so this second one is ZSP_WH02, and the pattern added next becomes PAD_WH03.
    EXPECT_EQ(wheres.Add(""), 1);
    EXPECT_EQ(wheres.Items(1).Name(), "ZSP_WH02");
    EXPECT_EQ(wheres.Add("pad_wh%.2d"), 2);
    EXPECT_EQ(wheres.Items(2).Name(), "PAD_WH03");
    EXPECT_TRUE(wheres.Contains("Pad_Wh03"));
    EXPECT_FALSE(wheres.Contains("PAD_WH04"));

    wheres.Items(0).Parts().Add("COD_EMPR", ftSmallint, 1, 1, 1, zspOCAnd, zspOFEEqual);
    // Target 1 is left without parts on purpose. The first target's text begins with its group's
    // own AND and the third is attached with another, so the one in between must not leave a stray
    // operator.
    wheres.Items(2).Parts().Add("1 = 1");
    // The target without parts adds nothing, not an empty AND.
    EXPECT_EQ(wheres.SQLStringWhere(""), "AND (( BI_EMPLE.COD_EMPR = 1))" + CRLF + "  AND 1 = 1");
}

TEST_F(InjectionTest, GroupsKeepFirstSeenOrderAndTheirFirstOperator)
{
    TZSPInjectGroups groups;
    // The arguments are the group number, its operator and a sub-group number; the answer is the
    // position in the list. Positions follow the order of arrival, so group 5 comes before group
    // 2.
    EXPECT_EQ(groups.Add(5, zspOCAnd, 1), 0);
    EXPECT_EQ(groups.Add(2, zspOCOr, 3), 1);
    // The group exists, so only sub-group 2 is added and its operator remains zspOCAnd. The next
    // call repeats sub-group 1 and changes nothing.
    EXPECT_EQ(groups.Add(5, zspOCOr, 2), 0);
    EXPECT_EQ(groups.Add(5, zspOCOr, 1), 0);
    // A sub-group of -1 means none: the group is made, but with an empty list.
    EXPECT_EQ(groups.Add(7, zspOCNone, -1), 2);
    EXPECT_EQ(groups.Items(0).OperatorCondition, zspOCAnd);
    EXPECT_EQ(groups.Items(0).SubGroups, QList<int>({1, 2}));
    EXPECT_TRUE(groups.Items(2).SubGroups.isEmpty());
    // Two sub-groups in group 5, one in group 2 and none in group 7.
    EXPECT_EQ(groups.SubGroupsCount(), 3);
    // The argument is the group number, not the position. Despite its name the call removes
    // nothing: the second one finds the group again and the count stays 3. An unknown number gives
    // null, so the result must be tested before use.
    ASSERT_NE(groups.Extract(2), nullptr);
    EXPECT_EQ(groups.Extract(2)->SubGroups, QList<int>({3}));
    EXPECT_EQ(groups.Count(), 3);
    EXPECT_EQ(groups.Extract(9), nullptr);
    groups.Clear();
    EXPECT_EQ(groups.Count(), 0);
    EXPECT_EQ(groups.SubGroupsCount(), 0);
}
