// Finding and narrowing records: Locate, Lookup, Filter / OnFilterRecord,
// bookmarks, sorting by IndexFieldNames and IndexName, calculated and lookup
// fields.
#include <gtest/gtest.h>

#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "support/QtPrinters.h"

#include <memory>

namespace {

// Five employees in two companies, chosen so that comparisons can go wrong visibly. Code 10 occurs
// in both companies, Carlos has neither salary nor date, "andrés" starts with a small letter and
// "Ángela" with an accented one. The expected lists in the tests follow this order of appending
// unless a sort is set.
class Employees : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFormatSettings();
        ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs().Add("COD_EMPR", ftSmallint);
        ds->FieldDefs().Add("COD_EMPL", ftInteger);
        ds->FieldDefs().Add("NOM_EMPL", ftString, 30);
        ds->FieldDefs().Add("SALARIO", ftFloat);
        ds->FieldDefs().Add("FEC_INGR", ftDate);
        ds->FieldDefs().Add("ACTIVO", ftBoolean);
        ds->CreateDataSet();
        const QList<QVariantList> rows = {
            {1, 10, "Ana", 1500.0, VarFromDateTime(EncodeDate(2020, 1, 15)), true},
            {1, 11, "andrés", 2500.0, VarFromDateTime(EncodeDate(2019, 6, 1)), false},
            {2, 10, "Beatriz", 1800.0, VarFromDateTime(EncodeDate(2021, 3, 3)), true},
            {2, 12, "Carlos", QVariant(), QVariant(), true},
            {1, 13, "Ángela", 900.0, VarFromDateTime(EncodeDate(2022, 9, 30)), true},
        };
        for (const QVariantList& r : rows)
            ds->AppendRecord(r);
        ds->First();
    }
    // Walks the current view, so the list reflects both the filter and the sort in force. A
    // bookmark brings the cursor back afterwards, which lets tests call this between steps that
    // depend on the current record.
    QStringList Names()
    {
        QStringList out;
        const TBookmark keep = ds->GetBookmark();
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName("NOM_EMPL")->AsString();
        // Going to a bookmark that is not in the view raises an error, so it is checked first.
        if (ds->BookmarkValid(keep))
            ds->GotoBookmark(keep);
        return out;
    }

    std::unique_ptr<TClientDataSet> ds;
};

}  // namespace

TEST_F(Employees, LocateOnOneAndSeveralFields)
{
    // Field names are separated by semicolons and paired with the keys by position. Code 10 alone
    // would stop at Ana; company 2 makes it Beatriz.
    EXPECT_TRUE(ds->Locate("COD_EMPR;COD_EMPL", VarArrayOf({2, 10}), {}));
    EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), QString("Beatriz"));
    // "ANDR" matches the start of "andrés" with both options set. Without the case option the next
    // search finds nothing.
    EXPECT_TRUE(ds->Locate("nom_empl", "ANDR", {loCaseInsensitive, loPartialKey}));
    EXPECT_EQ(ds->FieldByName("COD_EMPL")->AsInteger(), 11);
    EXPECT_FALSE(ds->Locate("NOM_EMPL", "ANDR", {loPartialKey}));
    EXPECT_EQ(ds->FieldByName("COD_EMPL")->AsInteger(), 11);  // not moved
    // A trailing blank counts: "Ana " is not "Ana".
    EXPECT_FALSE(ds->Locate("NOM_EMPL", "Ana ", {}));
    // A null key matches a null field, so it finds the record without a salary.
    EXPECT_TRUE(ds->Locate("SALARIO", Null(), {}));
    EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), QString("Carlos"));
    EXPECT_TRUE(ds->Locate("FEC_INGR", VarFromDateTime(EncodeDate(2019, 6, 1)), {}));
    EXPECT_EQ(ds->FieldByName("COD_EMPL")->AsInteger(), 11);
    EXPECT_TRUE(ds->Locate("COD_EMPL", QString("13"), {}));  // the key converts to the field's kind
    // An unknown field is an error, unlike a value that is not found, which only gives false.
    EXPECT_THROW(ds->Locate("NOPE", 1, {}), EDatabaseError);
}

TEST_F(Employees, LocateFiresScrollEventsOnlyWhenFound)
{
    QStringList log;
    ds->BeforeScroll = [&](TDataSet*) { log << "before"; };
    ds->AfterScroll = [&](TDataSet*) { log << "after"; };
    ds->Locate("COD_EMPL", 12, {});
    ds->Locate("COD_EMPL", 99, {});
    // BeforeScroll runs before the outcome is known, so the failed search for 99 fires it too.
    // AfterScroll follows only the search that found its record.
    EXPECT_EQ(log, (QStringList{"before", "after", "before"}));
}

TEST_F(Employees, LookupReturnsValuesWithoutMoving)
{
    // Puts the cursor on Ángela, a record that none of the lookups below match, so the last check
    // shows that it has not moved.
    ds->Last();
    EXPECT_EQ(ds->Lookup("COD_EMPR;COD_EMPL", VarArrayOf({1, 11}), "NOM_EMPL"), QVariant(QString("andrés")));
    // Several result fields come back as an array in the order asked for; a single one comes back
    // as a plain value.
    EXPECT_EQ(VarArrayElements(ds->Lookup("COD_EMPL", 12, "NOM_EMPL;COD_EMPR")),
              (QVariantList{QString("Carlos"), 2}));
    // No match gives Null and raises nothing.
    EXPECT_TRUE(VarIsNull(ds->Lookup("COD_EMPL", 99, "NOM_EMPL")));
    EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), QString("Ángela"));
}

// A filter text and the names that must pass it, in the order of the view.
struct FilterCase {
    const char* filter;
    QStringList names;
};

TEST_F(Employees, FilterTexts)
{
    // The null salary decides several cases: Carlos fails both < 1000 and <> 1500, yet passes =
    // NULL, which works like IS NULL. 'A*' matches a beginning and respects case and accents, so
    // just Ana passes. A boolean field can stand alone as a condition, and a constant may come
    // before the field.
    const QList<FilterCase> cases = {
        {"COD_EMPR = 1", {"Ana", "andrés", "Ángela"}},
        {"COD_EMPR = 1 AND SALARIO > 1000", {"Ana", "andrés"}},
        {"COD_EMPR = 2 OR SALARIO < 1000", {"Beatriz", "Carlos", "Ángela"}},
        {"NOT (COD_EMPR = 1)", {"Beatriz", "Carlos"}},
        {"NOM_EMPL = 'A*'", {"Ana"}},
        {"NOM_EMPL LIKE '%a'", {"Ana", "Ángela"}},
        {"SALARIO IS NULL", {"Carlos"}},
        {"SALARIO = NULL", {"Carlos"}},
        {"SALARIO IS NOT NULL AND SALARIO <= 1500", {"Ana", "Ángela"}},
        {"SALARIO <> 1500", {"andrés", "Beatriz", "Ángela"}},
        {"COD_EMPL IN (10, 13)", {"Ana", "Beatriz", "Ángela"}},
        {"FEC_INGR >= '01/01/2021'", {"Beatriz", "Ángela"}},
        {"ACTIVO = FALSE", {"andrés"}},
        {"[NOM_EMPL] <> 'Ana' AND ACTIVO", {"Beatriz", "Carlos", "Ángela"}},
        {"UPPER(NOM_EMPL) = 'ANDRÉS'", {"andrés"}},
        {"1000 < SALARIO", {"Ana", "andrés", "Beatriz"}},
    };
    // Switched on before the loop, so each new text takes effect as soon as it is set.
    ds->SetFiltered(true);
    for (const FilterCase& c : cases) {
        ds->SetFilter(c.filter);
        EXPECT_EQ(Names(), c.names) << c.filter;
        // RecordCount counts the records that pass, not the stored ones.
        EXPECT_EQ(ds->RecordCount(), c.names.size()) << c.filter;
    }
    // Ignoring case lets "andrés" in, but the accent still keeps "Ángela" out.
    ds->SetFilterOptions({foCaseInsensitive});
    ds->SetFilter("NOM_EMPL = 'a*'");
    EXPECT_EQ(Names(), (QStringList{"Ana", "andrés"}));
    // The star is now an ordinary character, and nobody is called "A*".
    ds->SetFilterOptions({foNoPartialCompare});
    ds->SetFilter("NOM_EMPL = 'A*'");
    EXPECT_TRUE(Names().isEmpty());
    ds->SetFiltered(false);
    EXPECT_EQ(ds->RecordCount(), 5);
}

TEST_F(Employees, BadFiltersRaiseAndKeepTheOldOne)
{
    ds->SetFiltered(true);
    ds->SetFilter("COD_EMPR = 2");
    // These cover a missing operand, an unknown field, a value of the wrong kind, an unclosed
    // bracket, an unclosed string and a dangling AND.
    const QList<const char*> bad = {"COD_EMPR =",    "NOPE = 1",         "COD_EMPR = 'x'",
                                    "(COD_EMPR = 1", "NOM_EMPL = 'open", "COD_EMPR = 1 AND"};
    for (const char* text : bad) {
        // The texts fail in different ways, so the common base class is expected.
        EXPECT_THROW(ds->SetFilter(text), Exception) << text;
        // A refused text must leave the old filter both readable and in effect: company 2 still
        // gives its two records.
        EXPECT_EQ(ds->Filter(), QString("COD_EMPR = 2"));
        EXPECT_EQ(ds->RecordCount(), 2);
    }
}

TEST_F(Employees, OnFilterRecordNarrowsTogetherWithTheText)
{
    // A record must pass the text and the handler alike. In company 1 the handler turns away
    // andrés, who is not active. The dataset is in filter state during the call, so FieldByName
    // reads the record being tested.
    ds->OnFilterRecord = [](TDataSet* d, bool& accept) {
        accept = d->FieldByName("ACTIVO")->AsBoolean();
        EXPECT_EQ(d->State(), dsFilter);
    };
    ds->SetFilter("COD_EMPR = 1");
    ds->SetFiltered(true);
    EXPECT_EQ(Names(), (QStringList{"Ana", "Ángela"}));
    // A record edited so that it no longer passes leaves the view.
    ds->First();
    ds->Edit();
    ds->FieldByName("ACTIVO")->SetAsBoolean(false);
    // The post tests the record again. Ana now fails and the cursor lands on Ángela, the one left.
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), QString("Ángela"));
}

TEST_F(Employees, BookmarksSurviveSortAndFilterChanges)
{
    ds->Locate("COD_EMPL", 12, {});
    // The bookmark stands for the record and not for its place, so it still finds Carlos after the
    // sort has moved him.
    const TBookmark carlos = ds->GetBookmark();
    ds->First();
    ds->SetIndexFieldNames("NOM_EMPL");
    ds->GotoBookmark(carlos);
    EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), QString("Carlos"));
    EXPECT_TRUE(ds->BookmarkValid(carlos));
    ds->SetFilter("COD_EMPR = 1");
    ds->SetFiltered(true);
    // The record still exists but the filter hides it, and a bookmark is valid only for a record
    // in the view.
    EXPECT_FALSE(ds->BookmarkValid(carlos));
    try {
        ds->GotoBookmark(carlos);
        FAIL() << "nothing raised";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("Record not found"));
    }
    ds->SetFiltered(false);
    // With the filter off the same bookmark works again, until the record itself is deleted.
    ds->GotoBookmark(carlos);
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(carlos));
    // FreeBookmark empties its argument, and carlos is const, so a copy is passed.
    TBookmark copy = carlos;
    ds->FreeBookmark(copy);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_FALSE(ds->BookmarkValid(copy));
}

TEST_F(Employees, SortByFieldsAndByIndexDefinitions)
{
    ds->SetIndexFieldNames("COD_EMPR;NOM_EMPL");
    // Names sort by their letters before case and accents: Ana, andrés and Ángela differ at the
    // third letter, a, d, g. By character codes the last two would follow plain capitals.
    EXPECT_EQ(Names(), (QStringList{"Ana", "andrés", "Ángela", "Beatriz", "Carlos"}));
    ds->SetIndexFieldNames("SALARIO");
    // The null salary sorts before the numbers.
    EXPECT_EQ(Names(), (QStringList{"Carlos", "Ángela", "Ana", "Beatriz", "andrés"}));
    ds->IndexDefs().Add("BY_NAME_DESC", "NOM_EMPL", {ixDescending, ixCaseInsensitive});
    ds->SetIndexName("BY_NAME_DESC");
    // Choosing an index by name replaces the sort by fields, so the field list reads back empty.
    EXPECT_EQ(ds->IndexFieldNames(), QString());
    EXPECT_EQ(Names(), (QStringList{"Ángela", "Carlos", "Beatriz", "andrés", "Ana"}));
    EXPECT_THROW(ds->SetIndexName("NOPE"), EDatabaseError);
    EXPECT_THROW(ds->SetIndexFieldNames("NOPE"), EDatabaseError);
    ds->SetIndexFieldNames("");
    // The records are back in the order of appending, so sorting had only arranged the view.
    EXPECT_EQ(Names(), (QStringList{"Ana", "andrés", "Beatriz", "Carlos", "Ángela"}));
}

TEST_F(Employees, PostedRecordsTakeTheirSortedPlace)
{
    // With this order the new key 11, 1 equals that of andrés, which leaves places 1 to 3 to Ana,
    // Beatriz and andrés.
    ds->SetIndexFieldNames("COD_EMPL;COD_EMPR");
    ds->Append();
    ds->FieldByName("COD_EMPR")->SetAsInteger(1);
    ds->FieldByName("COD_EMPL")->SetAsInteger(11);
    ds->FieldByName("NOM_EMPL")->SetAsString("Zoe");
    ds->Post();
    EXPECT_EQ(ds->RecNo(), 4);  // after the equal key already there
    EXPECT_EQ(Names(), (QStringList{"Ana", "Beatriz", "andrés", "Zoe", "Carlos", "Ángela"}));
    // Names has returned the cursor to Zoe, so it is her code that changes from 11 to 1. The post
    // moves her to the front and the cursor goes with her.
    ds->Edit();
    ds->FieldByName("COD_EMPL")->SetAsInteger(1);
    ds->Post();
    EXPECT_EQ(ds->RecNo(), 1);
}

TEST_F(Employees, FieldValuesAndDisabledControls)
{
    ds->Locate("COD_EMPL", 11, {});
    // The values of the current record come back as an array in the order of the names.
    EXPECT_EQ(VarArrayElements(ds->FieldValues("COD_EMPR;NOM_EMPL")), (QVariantList{1, QString("andrés")}));
    EXPECT_FALSE(ds->ControlsDisabled());
    // The calls nest: after two disables, the first enable still leaves the controls disabled.
    ds->DisableControls();
    ds->DisableControls();
    EXPECT_TRUE(ds->ControlsDisabled());
    ds->EnableControls();
    EXPECT_TRUE(ds->ControlsDisabled());
    ds->EnableControls();
    EXPECT_FALSE(ds->ControlsDisabled());
}

TEST(CalculatedFields, ComputedPerRecordAndAssignableOnlyWhileCalculating)
{
    // Declared before the dataset that looks things up in it, and so destroyed after it.
    TClientDataSet companies;
    companies.FieldDefs().Add("COD_EMPR", ftSmallint);
    companies.FieldDefs().Add("NOM_EMPR", ftString, 20);
    companies.CreateDataSet();
    companies.AppendRecord({1, "Uno S.A."});
    companies.AppendRecord({2, "Dos Ltda."});

    TClientDataSet ds;
    // Persistent fields: data fields from definitions plus a calculated and
    // a lookup field.
    ds.FieldDefs().Add("COD_EMPR", ftSmallint);
    ds.FieldDefs().Add("BASE", ftFloat);
    // Once a dataset has persistent fields it makes none by itself, so the two stored ones have to
    // be created here alongside the calculated and lookup ones.
    for (int i = 0; i < ds.FieldDefs().Count(); ++i)
        ds.FieldDefs()[i]->CreateField(&ds);
    auto* doubled = new TFloatField(&ds);
    doubled->SetFieldName("DOBLE");
    doubled->SetFieldKind(fkCalculated);
    doubled->SetDataSet(&ds);
    auto* company = new TStringField(&ds);
    company->SetFieldName("EMPRESA");
    company->SetFieldKind(fkLookup);
    // For each record the value of KeyFields is searched in LookupKeyFields of the other dataset,
    // and the LookupResultField found there becomes the value.
    company->SetLookupDataSet(&companies);
    company->SetKeyFields("COD_EMPR");
    company->SetLookupKeyFields("COD_EMPR");
    company->SetLookupResultField("NOM_EMPR");
    company->SetDataSet(&ds);
    int calcs = 0;
    // DOBLE may be assigned here because the dataset is in the calculating state. When BASE is
    // null nothing is assigned, and DOBLE must then be null instead of keeping the 21 worked out
    // for the record before.
    ds.OnCalcFields = [&](TDataSet* d) {
        ++calcs;
        EXPECT_EQ(d->State(), dsCalcFields);
        if (!d->FieldByName("BASE")->IsNull())
            d->FieldByName("DOBLE")->SetAsFloat(d->FieldByName("BASE")->AsFloat() * 2);
    };
    ds.CreateDataSet();
    EXPECT_FALSE(ds.DefaultFields());
    // The values go to the two stored fields in order; company 2 and 10.5 then give "Dos Ltda."
    // and 21.
    ds.AppendRecord({2, 10.5});
    ds.AppendRecord({1, QVariant()});
    ds.AppendRecord({3, 1.0});
    ds.First();
    EXPECT_DOUBLE_EQ(doubled->AsFloat(), 21.0);
    EXPECT_EQ(company->AsString(), QString("Dos Ltda."));
    // Zero marks a field that has no place among the stored ones.
    EXPECT_EQ(doubled->FieldNo(), 0);
    ds.Next();
    EXPECT_TRUE(doubled->IsNull());
    EXPECT_EQ(company->AsString(), QString("Uno S.A."));
    ds.Next();
    EXPECT_TRUE(company->IsNull());  // no company 3
    EXPECT_GT(calcs, 0);
    // While editing the calculation follows the edit buffer.
    ds.Edit();
    ds.FieldByName("BASE")->SetAsFloat(4);
    // Recalculated from the unposted 4. The company text likewise follows the code from 3 to 1
    // without a post.
    EXPECT_DOUBLE_EQ(doubled->AsFloat(), 8.0);
    ds.FieldByName("COD_EMPR")->SetAsInteger(1);
    EXPECT_EQ(company->AsString(), QString("Uno S.A."));
    ds.Cancel();
    // Cancel restores the stored 1.0, and the calculation follows it back.
    EXPECT_DOUBLE_EQ(doubled->AsFloat(), 2.0);
    EXPECT_TRUE(doubled->CanModify() == false);
    // Locate and filters see calculated values too.
    EXPECT_TRUE(ds.Locate("EMPRESA", "Dos Ltda.", {}));
    EXPECT_EQ(ds.RecNo(), 1);
    // The doubled values are 21, null and 2, so just the first record passes.
    ds.SetFilter("DOBLE > 5");
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST(LookupFields, ForgetALookupDatasetThatIsFreed)
{
    // Held by pointer so that it can be freed while the field that refers to it still lives.
    auto companies = std::make_unique<TClientDataSet>();
    companies->FieldDefs().Add("COD", ftInteger);
    companies->FieldDefs().Add("NOM", ftString, 10);
    companies->CreateDataSet();
    companies->AppendRecord({1, "Uno"});

    TClientDataSet ds;
    ds.FieldDefs().Add("COD", ftInteger);
    ds.FieldDefs()[0]->CreateField(&ds);
    auto* name = new TStringField(&ds);
    name->SetFieldName("NOMBRE");
    name->SetFieldKind(fkLookup);
    name->SetLookupDataSet(companies.get());
    name->SetKeyFields("COD");
    name->SetLookupKeyFields("COD");
    name->SetLookupResultField("NOM");
    name->SetDataSet(&ds);
    ds.CreateDataSet();
    ds.AppendRecord({1});
    EXPECT_EQ(name->AsString(), QString("Uno"));
    companies.reset();
    // The field must drop its pointer when the dataset dies; a later lookup would otherwise use
    // freed memory.
    EXPECT_EQ(name->LookupDataSet(), nullptr);
    // Moving works the lookup out again, which now gives null and not the "Uno" found earlier.
    ds.First();
    EXPECT_TRUE(name->IsNull());
}
