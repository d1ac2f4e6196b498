// Field kinds: AsString and display texts per kind, conversions and their
// errors, text events, and the field classes made for each data type.
#include <gtest/gtest.h>

#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

#include <memory>

namespace {

// One dataset with a field of each kind under test, left in a new, unposted record. The fields can
// therefore be written at once, and they start out null.
class Fields : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The format settings are global and one test changes them. Resetting before and after
        // each test keeps the expected texts independent of the order in which tests run.
        ResetFormatSettings();
        ds = std::make_unique<TClientDataSet>();
        auto& d = ds->FieldDefs();
        d.Add("S", ftString, 5);
        d.Add("W", ftWideString, 10);
        d.Add("I", ftInteger);
        d.Add("SI", ftSmallint);
        d.Add("WO", ftWord);
        d.Add("L", ftLargeint);
        d.Add("F", ftFloat);
        d.Add("C", ftCurrency);
        d.Add("BCD", ftBCD, 2);
        d.Add("B", ftBoolean);
        d.Add("D", ftDate);
        d.Add("T", ftTime);
        d.Add("DT", ftDateTime);
        d.Add("M", ftMemo);
        d.Add("BL", ftBlob);
        d.Add("G", ftGraphic);
        d.Add("A", ftAutoInc);
        ds->CreateDataSet();
        // Puts the dataset into insert state; the fields could not be written while browsing.
        ds->Append();
    }
    void TearDown() override { ResetFormatSettings(); }
    TField* F(const char* name) { return ds->FieldByName(name); }

    std::unique_ptr<TClientDataSet> ds;
};

}  // namespace

TEST_F(Fields, ClassesFollowTheDataType)
{
    const QList<QPair<const char*, const char*>> expected = {
        {"S", "TStringField"},    {"W", "TWideStringField"}, {"I", "TIntegerField"}, {"SI", "TSmallintField"},
        {"WO", "TWordField"},     {"L", "TLargeintField"},   {"F", "TFloatField"},   {"C", "TCurrencyField"},
        {"BCD", "TBCDField"},     {"B", "TBooleanField"},    {"D", "TDateField"},    {"T", "TTimeField"},
        {"DT", "TDateTimeField"}, {"M", "TMemoField"},       {"BL", "TBlobField"},   {"G", "TGraphicField"},
        {"A", "TAutoIncField"},
    };
    for (const auto& [name, cls] : expected)
        EXPECT_EQ(F(name)->ClassName(), QString(cls)) << name;
    // Folding the name to upper case gives a comparison that ignores its case.
    EXPECT_EQ(F("BL")->ClassName().toUpper(), QString("TBLOBFIELD"));
    EXPECT_EQ(F("S")->Size(), 5);
    EXPECT_EQ(F("I")->FieldNo(), 3);
    EXPECT_EQ(F("S")->DisplayLabel(), QString("S"));
    EXPECT_TRUE(F("BL")->IsBlob());
    EXPECT_FALSE(F("S")->IsBlob());
}

// A value to store through SetValue and the text that AsString must then give for it.
struct TextCase {
    const char* field;
    QVariant value;
    const char* asString;
};

TEST_F(Fields, AsStringPerKind)
{
    // In binary floating point 0.1 + 0.2 is slightly more than 0.3, so the expected "0.3" shows
    // that the text is rounded to fewer digits than the number holds. At 1e20 the text turns to
    // exponent form. A date and time at midnight gives the date alone.
    const QList<TextCase> cases = {
        {"S", QString("abc"), "abc"},
        {"I", 42, "42"},
        {"I", -7, "-7"},
        {"L", QVariant::fromValue<qlonglong>(Q_INT64_C(12345678901)), "12345678901"},
        {"F", 0.1 + 0.2, "0.3"},
        {"F", 1.5, "1.5"},
        {"F", 1e20, "1E20"},
        {"C", 12.5, "12.5"},
        {"BCD", 3.25, "3.25"},
        {"B", true, "True"},
        {"B", false, "False"},
        {"D", VarFromDateTime(EncodeDate(2024, 3, 9)), "09/03/2024"},
        {"T", VarFromDateTime(EncodeTime(14, 5, 6, 0)), "14:05:06"},
        {"DT", VarFromDateTime(EncodeDateTime(2024, 3, 9, 14, 5, 6, 0)), "09/03/2024 14:05:06"},
        {"DT", VarFromDateTime(EncodeDate(2024, 3, 9)), "09/03/2024"},
        {"M", QString("line1\nline2"), "line1\nline2"},
    };
    for (const TextCase& c : cases) {
        // The cases share one record, each overwriting what an earlier one left in the same field.
        F(c.field)->SetValue(c.value);
        EXPECT_EQ(F(c.field)->AsString(), QString(c.asString)) << c.field;
    }
    // A cleared field gives an empty text and a null value whatever its kind; a number does not
    // turn into "0" nor a boolean into "False".
    for (TField* f : ds->Fields().List()) {
        f->Clear();
        EXPECT_EQ(f->AsString(), QString()) << f->FieldName().toStdString();
        EXPECT_TRUE(VarIsNull(f->Value()));
    }
}

TEST_F(Fields, DateKindsKeepOnlyTheirPart)
{
    // The same moment goes to three kinds: D drops 14:05:06, T drops the day, and DT keeps both
    // parts.
    const TDateTime moment = EncodeDateTime(2024, 3, 9, 14, 5, 6, 0);
    F("D")->SetAsDateTime(moment);
    F("T")->SetAsDateTime(moment);
    F("DT")->SetAsDateTime(moment);
    EXPECT_DOUBLE_EQ(F("D")->AsDateTime(), EncodeDate(2024, 3, 9));
    EXPECT_DOUBLE_EQ(F("T")->AsDateTime(), EncodeTime(14, 5, 6, 0));
    EXPECT_DOUBLE_EQ(F("DT")->AsDateTime(), moment);
    // The variant holds a Qt date and time, while AsDateTime gives the numeric TDateTime.
    EXPECT_EQ(F("DT")->Value().typeId(), QMetaType::QDateTime);
    // With the default settings the text is read day first, so 31 is the day and 12 the month.
    F("D")->SetAsString("31/12/1999");
    EXPECT_DOUBLE_EQ(F("D")->AsDateTime(), EncodeDate(1999, 12, 31));
    // The stored date does not change. The text is built from the current settings each time it is
    // read, so the new format shows at once.
    FormatSettings.ShortDateFormat = "yyyy-mm-dd";
    FormatSettings.DateSeparator = '-';
    EXPECT_EQ(F("D")->AsString(), QString("1999-12-31"));
    try {
        // A text that cannot be parsed raises the general conversion error, whose message does not
        // name the field.
        F("D")->SetAsString("not a date");
        FAIL() << "nothing raised";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QString("'not a date' is not a valid date"));
    }
}

TEST_F(Fields, DisplayAndEditTexts)
{
    // The format setters are reached through the concrete class. The assertion ends the test on a
    // wrong class, before the pointer is used.
    auto* f = qobject_cast<TFloatField*>(F("F"));
    ASSERT_NE(f, nullptr);
    f->SetAsFloat(1234.5);
    f->SetDisplayFormat("#,##0.00");
    EXPECT_EQ(f->DisplayText(), QString("1,234.50"));
    EXPECT_EQ(f->Text(), QString("1,234.50"));  // no EditFormat: the display format
    // From here the two formats part: Text follows the edit format, DisplayText keeps the
    // grouping, and AsString ignores both.
    f->SetEditFormat("0.0");
    EXPECT_EQ(f->Text(), QString("1234.5"));
    EXPECT_EQ(f->AsString(), QString("1234.5"));

    // A currency field has formats without being given any: the currency sign appears in the
    // display text and not in the text for editing.
    F("C")->SetAsFloat(3);
    EXPECT_EQ(F("C")->DisplayText(), QString("$3.00"));
    EXPECT_EQ(F("C")->Text(), QString("3.00"));

    auto* d = qobject_cast<TDateTimeField*>(F("DT"));
    d->SetAsDateTime(EncodeDateTime(2024, 1, 2, 3, 4, 5, 0));
    // Minutes are written nn because mm is the month. The seconds drop out of the display text
    // only; AsString still shows them in the default format.
    d->SetDisplayFormat("yyyy/mm/dd hh:nn");
    EXPECT_EQ(d->DisplayText(), QString("2024/01/02 03:04"));
    EXPECT_EQ(d->AsString(), QString("02/01/2024 03:04:05"));

    // The case of the placeholder tells whether there is content: "(Memo)" for a null field,
    // "(MEMO)" once it holds text.
    EXPECT_EQ(F("M")->DisplayText(), QString("(Memo)"));
    F("M")->SetAsString("x");
    EXPECT_EQ(F("M")->DisplayText(), QString("(MEMO)"));
    F("BL")->SetAsBytes(QByteArray("\x01\x02", 2));
    EXPECT_EQ(F("BL")->DisplayText(), QString("(BLOB)"));
    // Nothing has been written to G, so it gives the mixed-case form.
    EXPECT_EQ(F("G")->DisplayText(), QString("(Graphic)"));
}

TEST_F(Fields, GetTextAndSetTextEvents)
{
    TField* b = F("B");
    // The handler supplies both texts: displayText is true for DisplayText and false for Text,
    // giving "Sí" and "S" for the same value. Null is tested first, so that an empty field shows
    // "-" and is not taken for "No".
    b->OnGetText = [](TField* sender, QString& text, bool displayText) {
        text = sender->IsNull() ? "-" : (sender->AsBoolean() ? (displayText ? "Sí" : "S") : "No");
    };
    // SetText hands the parsing to this handler, which looks at the first letter alone: "Sí" gives
    // true, and "No" would give false.
    b->OnSetText = [](TField* sender, const QString& text) { sender->SetAsBoolean(text.startsWith("S")); };
    EXPECT_EQ(b->DisplayText(), QString("-"));
    b->SetText("Sí");
    EXPECT_TRUE(b->AsBoolean());
    EXPECT_EQ(b->DisplayText(), QString("Sí"));
    EXPECT_EQ(b->Text(), QString("S"));
    // The saved handler can be restored.
    const TFieldGetTextEvent saved = b->OnGetText;
    // Without a handler the field falls back to its own text for the value.
    b->OnGetText = nullptr;
    EXPECT_EQ(b->DisplayText(), QString("True"));
    b->OnGetText = saved;
    EXPECT_EQ(b->DisplayText(), QString("Sí"));
}

// A text to refuse, the exact message, and which of the two exception classes must carry it.
struct BadText {
    const char* field;
    const char* text;
    const char* message;
    bool convertError;
};

TEST_F(Fields, BadTextIsRefusedAndChangesNothing)
{
    // Number and boolean fields report a database error that names the field; date and time fields
    // let the conversion error through. 40000 is a proper integer but lies above 32767, so SI
    // complains of the range and not of the text.
    const QList<BadText> cases = {
        {"I", "abc", "'abc' is not a valid integer value for field 'I'", false},
        {"L", "1x", "'1x' is not a valid integer value for field 'L'", false},
        {"F", "1,5", "'1,5' is not a valid floating point value for field 'F'", false},
        {"B", "maybe", "'maybe' is not a valid boolean value for field 'B'", false},
        {"SI", "40000", "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767",
         false},
        {"WO", "-1", "-1 is not a valid value for field 'WO'. The allowed range is 0 to 65535", false},
        {"DT", "32/01/2024", "'32/01/2024' is not a valid date and time", true},
        {"T", "25:00", "'25:00' is not a valid time", true},
    };
    for (const BadText& c : cases) {
        TField* f = F(c.field);
        // Starting from null lets the last check of the loop show that the refused text left
        // nothing behind.
        f->Clear();
        try {
            f->SetAsString(c.text);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.field << " took " << c.text;
        } catch (const EConvertError& e) {
            EXPECT_TRUE(c.convertError) << c.field;
            EXPECT_EQ(e.Message(), QString(c.message));
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(c.convertError) << c.field;
            EXPECT_EQ(e.Message(), QString(c.message));
        }
        EXPECT_TRUE(f->IsNull()) << c.field;
    }
}

TEST_F(Fields, ConversionsBetweenKinds)
{
    // The string field stores the text "12" and parses it again when read as an integer.
    F("S")->SetAsInteger(12);
    EXPECT_EQ(F("S")->AsInteger(), 12);
    F("S")->SetAsString("abcdefgh");
    EXPECT_EQ(F("S")->AsString(), QString("abcde"));  // cut to Size
    try {
        (void)F("S")->AsInteger();
        FAIL() << "nothing raised";
    } catch (const EConvertError& e) {
        // Reading a bad text as a number raises the conversion error without a field name, unlike
        // writing a bad text to an integer field.
        EXPECT_EQ(e.Message(), QString("'abcde' is not a valid integer value"));
    }
    F("I")->SetAsFloat(2.5);
    EXPECT_EQ(F("I")->AsInteger(), 2);  // banker's rounding
    // Blanks around the number are ignored.
    F("I")->SetAsString(" 17 ");
    EXPECT_EQ(F("I")->AsFloat(), 17.0);
    F("I")->SetAsString("");
    EXPECT_TRUE(F("I")->IsNull());
    // A leading part of the word is enough, in either case: "t" is taken for True and "FAL" for
    // False.
    F("B")->SetAsString("t");
    EXPECT_TRUE(F("B")->AsBoolean());
    F("B")->SetAsString("FAL");
    EXPECT_FALSE(F("B")->AsBoolean());
    // SetValue converts as well: the string becomes the number that this field kind stores.
    F("F")->SetValue(QString("2.75"));
    EXPECT_DOUBLE_EQ(F("F")->AsFloat(), 2.75);
    try {
        (void)F("B")->AsDateTime();
        FAIL() << "nothing raised";
    } catch (const EDatabaseError& e) {
        // A boolean has no date form at all, so the error is about the access and names the field,
        // not the value.
        EXPECT_EQ(e.Message(), QString("Cannot access field 'B' as type DateTime"));
    }
}

TEST_F(Fields, ValidCharacters)
{
    // Characters are judged one at a time, without the text around them. The minus sign passes for
    // integers, and the point and the exponent letter pass for floats only.
    EXPECT_TRUE(F("I")->IsValidChar('5'));
    EXPECT_TRUE(F("I")->IsValidChar('-'));
    EXPECT_FALSE(F("I")->IsValidChar('.'));
    EXPECT_FALSE(F("I")->IsValidChar('a'));
    EXPECT_TRUE(F("F")->IsValidChar('.'));
    EXPECT_TRUE(F("F")->IsValidChar('E'));
    EXPECT_FALSE(F("F")->IsValidChar('x'));
    EXPECT_TRUE(F("S")->IsValidChar('x'));
}

TEST_F(Fields, BlobsKeepBytesAndLoadFromFiles)
{
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    const QByteArray bytes("\x00\xff\x10zz", 5);
    F("BL")->SetAsBytes(bytes);
    EXPECT_EQ(F("BL")->AsBytes(), bytes);
    auto* blob = qobject_cast<TBlobField*>(F("BL"));
    EXPECT_EQ(blob->BlobSize(), 5);
    QTemporaryDir dir;
    const QString path = dir.filePath("blob.bin");
    blob->SaveToFile(path);
    // Cleared first, so the bytes compared below can only have come from the file.
    F("BL")->Clear();
    blob->LoadFromFile(path);
    EXPECT_EQ(F("BL")->AsBytes(), bytes);
    // A file that cannot be opened raises the input/output error, not a database error.
    EXPECT_THROW(blob->LoadFromFile(dir.filePath("missing.bin")), EInOutError);
    F("M")->SetAsString("ñandú");
    EXPECT_EQ(F("M")->AsString(), QString("ñandú"));
    // Memo text turns into UTF-8 bytes: these five letters take seven, two for each accented one.
    EXPECT_EQ(F("M")->AsBytes(), QString("ñandú").toUtf8());
}

TEST(FieldCreation, DefaultExpressionFillsNewRecords)
{
    TClientDataSet ds;
    ds.FieldDefs().Add("STATE", ftString, 1);
    ds.FieldDefs().Add("N", ftInteger);
    ds.CreateDataSet();
    // The default is an expression, so a text constant carries its own quotes; they do not become
    // part of the value.
    ds.FieldByName("STATE")->SetDefaultExpression("'A'");
    ds.FieldByName("N")->SetDefaultExpression("0");
    ds.Append();
    EXPECT_EQ(ds.FieldByName("STATE")->AsString(), QString("A"));
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 0);
    // Filling in defaults does not count as a change by the user, so the untouched new record is
    // still unmodified.
    EXPECT_FALSE(ds.Modified());
}

TEST(FieldCreation, DuplicateFieldDefinitionsAreRefused)
{
    TClientDataSet ds;
    ds.FieldDefs().Add("A", ftInteger);
    try {
        // Names are compared without regard to case, and a different type makes no difference. The
        // refused definition is not added, so the count stays at one.
        ds.FieldDefs().Add("a", ftString, 3);
        FAIL() << "nothing raised";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("Duplicate field name 'a'"));
    }
    EXPECT_EQ(ds.FieldDefs().Count(), 1);
}
