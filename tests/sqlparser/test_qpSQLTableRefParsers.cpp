// Tables of a FROM list: names with prefixes, aliases with and without AS,
// stored-procedure calls, the list-level name
// and alias, and the alias and name setters.
#include <gtest/gtest.h>

#include <memory>

#include "sqlparser/qpSQLTableRefParsers.h"
#include "sqlparser/ListHarness.h"
#include "support/QtPrinters.h"

namespace {

// A global, because the parser creates the statement from the registered class and a test has no
// chance to hand it a setting before the tokens arrive.
bool g_aliasAllowed = true;

// "TABLES <table list>"; with g_aliasAllowed false every table refuses aliases.
class TablesStatement : public ListStatement<TqpSQLTableList> {
public:
    using ListStatement::ListStatement;
    void ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken) override
    {
        // The base class goes first because it makes the list and opens the table part; only then
        // is there a part to switch. The flag is set again after every token, so a table opened
        // later in the list gets it too.
        ListStatement::ProcessStatementToken(Sender, AToken);
        if (!g_aliasAllowed && list && list->CurrentPart())
            static_cast<TqpSQLTable*>(list->CurrentPart())->SetIsAliasAllowed(false);
    }
};

class Tables : public ListParserTest {
protected:
    void SetUp() override
    {
        // A test that turns aliases off leaves the global that way, so each test starts by turning
        // them on again.
        g_aliasAllowed = true;
        TqpAdvancedSQLParser::AddStatementClass("TABLES", qpStatementClass<TablesStatement>());
    }
    TablesStatement* Parse(const QString& sql) { return ListParserTest::Parse<TablesStatement>(sql); }
};

// "prefix|name|alias|listName|listAlias" per table.
QStringList Items(TqpSQLTableList* list)
{
    QStringList out;
    for (list->First(); !list->Eof(); list->Next()) {
        auto* t = static_cast<TqpSQLTable*>(list->CurrentList());
        // The list answers TableName and TableAlias for the table under its cursor, so the last
        // two pieces must repeat the second and third for each step of the walk.
        out << t->TablePrefix() + "|" + t->TableName() + "|" + t->TableAlias() + "|" + list->TableName() +
                   "|" + list->TableAlias();
    }
    return out;
}

}  // namespace

// AS is not part of an alias, so "D AS E" and "D E" would give the same pieces. A quoted name or
// alias keeps its quotes, and the call P (1, 2) leaves the table name empty while its alias is
// still read.
TEST_F(Tables, NamesPrefixesAndAliases)
{
    struct Case {
        const char* sql;
        QStringList items;
    };
    const Case cases[] = {
        {"TABLES A, B C, D AS E", {"|A||A|", "|B|C|B|C", "|D|E|D|E"}},
        {"TABLES S.T X", {"S.|T|X|T|X"}},
        {"TABLES dbo.T", {"dbo.|T||T|"}},
        {"TABLES GN_EMPRE AS E", {"|GN_EMPRE|E|GN_EMPRE|E"}},
        {"TABLES \"My T\" 'a'", {"|\"My T\"|'a'|\"My T\"|'a'"}},
        {"TABLES P (1, 2) X", {"||X||X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TablesStatement* stm = Parse(c.sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(Items(stm->list.get()), c.items);
        EXPECT_EQ(stm->AsString(), QString::fromLatin1(c.sql));
        EXPECT_FALSE(stm->AllTables()->IsEmpty());
    }
}

// A name followed by parentheses is read as a call: the table then holds a stored procedure
// reference, with P as its name and "1" as its parameters, and has no table name of its own.
TEST_F(Tables, StoredProcedureCall)
{
    TablesStatement* stm = Parse("TABLES P (1) X");
    ASSERT_NE(stm, nullptr);
    stm->list->First();
    auto* t = static_cast<TqpSQLTable*>(stm->list->CurrentList());
    auto* proc = dynamic_cast<TqpSQLStoredProcReference*>(t->DataReference());
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->StoredProcedureName(), "P");
    EXPECT_EQ(proc->StoredProcedureParameters()->AsString(), "1");
    EXPECT_EQ(t->TableName(), "");
    // Renaming must go through the procedure reference, as done further down; the table refuses
    // because it holds no plain table.
    try {
        t->SetTableName("Q");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Not table refernce - can't change table name");
    }
    proc->SetStoredProcedureName("Q");
    EXPECT_EQ(stm->AsString(), "TABLES Q (1) X");
}

// Setting an alias inserts or replaces a word, and an empty one removes it together with AS. The
// neighbour U and its comma must stay put, and removing an alias that is not there changes
// nothing.
TEST_F(Tables, AliasSetInsertedAndRemoved)
{
    struct Case {
        const char* sql;
        QString alias;
        QString result;
    };
    const Case cases[] = {
        {"TABLES T, U", "Z", "TABLES T Z, U"}, {"TABLES T X, U", "Z", "TABLES T Z, U"},
        {"TABLES T X, U", "", "TABLES T, U"},  {"TABLES T AS X, U", "", "TABLES T, U"},
        {"TABLES T", "", "TABLES T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TablesStatement* stm = Parse(c.sql);
        ASSERT_NE(stm, nullptr);
        stm->list->First();
        auto* t = static_cast<TqpSQLTable*>(stm->list->CurrentList());
        t->SetTableAlias(c.alias);
        EXPECT_EQ(t->TableAlias(), c.alias);
        EXPECT_EQ(stm->AsString(), c.result);
    }
    TablesStatement* stm = Parse("TABLES S.T");
    stm->list->First();
    auto* t = static_cast<TqpSQLTable*>(stm->list->CurrentList());
    t->SetTableName("U");
    // "S." is replaced by "dbo.", the period being added by the setter.
    t->SetTablePrefix("dbo");
    EXPECT_EQ(stm->AsString(), "TABLES dbo.U");
    EXPECT_THROW(t->SetTableAlias("A B"), Exception);
    // The switch also governs the setter after parsing. The text at the end shows that neither the
    // two-word alias nor the forbidden one got in.
    t->SetIsAliasAllowed(false);
    try {
        t->SetTableAlias("Z");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Using table alias is not allowed");
    }
    EXPECT_EQ(stm->AsString(), "TABLES dbo.U");
}

// The refusal comes while reading: X is the first token after T that could be an alias, and the
// parse ends there with an exception. The assertion on success therefore stands inside the try
// block.
TEST_F(Tables, AliasNotAllowed)
{
    g_aliasAllowed = false;
    try {
        Parse("TABLES T X");
        ADD_FAILURE() << "no exception";
    } catch (const EqpSQLParserException& e) {
        EXPECT_EQ(e.Message(), "Alias not allowed for table reference");
    }
}
