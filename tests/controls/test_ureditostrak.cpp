// Documents generated from real template files (plain and RTF) on in-memory
// client datasets, read back from the control and from the saved file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

#include "controls/UREditOstrak.h"
#include "data/USClientDataSet.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DBClient.h"
#include "platform/office/PythonReaders.h"
#include "support/QtPrinters.h"

namespace {

// Generates documents with TREditOstrak and compares the resulting text and formats with expected
// ones. The fixture supplies a one-record header dataset for fields in square brackets; Detail
// adds a second dataset for fields in braces on lines opened by @, which are repeated for each
// record. Generate writes the template to a file, runs CrearDocumento and returns the text, and
// ErrorOf does the same but returns the error. L pads or cuts a value to the width of its
// placeholder, which counts the name, its trailing blanks and both delimiters. A generation leaves
// the detail at its end, so it must be rewound before it is used again.
QString L(const QString& text, int width)
{
    return text.leftJustified(width, ' ', true);
}

struct Col {
    QString Name;
    TFieldType Type;
    // Stays 0 for types that have no length of their own, such as dates and numbers.
    int Size = 0;
};

class REditOstrakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dates and numbers become text by these settings, so each test starts from the same ones.
        ResetFormatSettings();
        // Owns the control and the datasets; the raw pointers of the fixture are never deleted
        // directly.
        m_owner = std::make_unique<TComponent>();
        m_edit = new TREditOstrak(m_owner.get());
        // The values are chosen for their edge cases: NOMBRE has blanks to trim, LARGO has 15
        // characters to cut, NULO is null, and RARO holds the delimiters themselves.
        m_header = MakeDataSet({{"NOMBRE", ftString, 30},
                                {"CODIGO", ftString, 10},
                                {"LARGO", ftString, 20},
                                {"FECHA", ftDateTime},
                                {"NULO", ftString, 10},
                                {"RARO", ftString, 20},
                                {"NUM", ftInteger}},
                               {{"  PEREZ  ", "12345", "123456789012345",
                                 QDateTime(QDate(2024, 3, 5), QTime(14, 7)), QVariant(), "[X] {y} @ ]", 42}});
        m_edit->SetSetDatos(m_header);
    }

    SClientDataSet* MakeDataSet(const QList<Col>& cols, const QList<QVariantList>& rows)
    {
        auto* ds = new SClientDataSet(m_owner.get());
        for (const Col& c : cols)
            ds->FieldDefs().Add(c.Name, c.Type, c.Size);
        // Creates the fields from the definitions, so these have to be added first.
        ds->CreateDataSet();
        ds->SetLogChanges(false);
        for (const QVariantList& r : rows)
            ds->AppendRecord(r);
        // Appending leaves the dataset on its last record, while a generation expands from the
        // current one.
        ds->First();
        return ds;
    }

    // Each call attaches a new dataset in place of the former one, which lives on until m_owner
    // goes.
    SClientDataSet* Detail(const QList<QVariantList>& rows)
    {
        SClientDataSet* ds = MakeDataSet({{"COD", ftString, 10}, {"DESC", ftString, 20}}, rows);
        m_edit->SetSetDetalle(ds);
        m_edit->SetIncluirDetalle(true);
        return ds;
    }

    QString Template(const QByteArray& bytes, const QString& name = "plantilla.txt")
    {
        // The default name is used again, so each template overwrites the one before it.
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The file is closed as f goes out of scope, so the control finds it complete.
        return path;
    }

    QString Generate(const QByteArray& templateText)
    {
        m_edit->SetPlantilla(Template(templateText));
        m_edit->CrearDocumento();
        return m_edit->Text();
    }

    QString ErrorOf(const QByteArray& templateText)
    {
        try {
            Generate(templateText);
        } catch (const Exception& e) {
            // Only the exceptions of the platform are turned into text; others reach the test
            // framework.
            return e.Message();
        }
        // A text that matches no expected message, so a generation that succeeds by mistake is
        // noticed.
        return "no error";
    }

    QTextCharFormat FormatAt(QTextDocument* doc, int position)
    {
        QTextCursor c(doc);
        // A cursor reports the format of the character before it, hence one past the position
        // asked for.
        c.setPosition(position + 1);
        return c.charFormat();
    }

    // Declared first and so destroyed last: the folder is there as long as the control is.
    QTemporaryDir m_dir;
    std::unique_ptr<TComponent> m_owner;
    TREditOstrak* m_edit = nullptr;
    SClientDataSet* m_header = nullptr;
};

}  // namespace

TEST_F(REditOstrakTest, HeaderFieldsPlainFixedAndFormatted)
{
    struct Case {
        const char* tpl;
        QString formato;
        QString expected;
    };
    // A field without trailing blanks takes the trimmed value at its own length; with blanks it
    // fills the placeholder's width. [LARGO     ] is 5 + 5 + 2 = 12 wide and cuts 15 digits to 12,
    // while [NULO     ] gives 11 blanks and [NULO] gives nothing.
    const QList<Case> cases = {
        {"Se\xc3\xb1or [NOMBRE]", "", QString::fromUtf8("Señor PEREZ")},
        {"<[CODIGO    ]>", "", "<" + L("12345", 12) + ">"},
        {"<[LARGO     ]>", "", "<123456789012>"},
        {"<[NOMBRE  ]>", "", "<" + L("PEREZ", 10) + ">"},
        {"[FECHA]", "dd/mm/yyyy hh:nn", "05/03/2024 14:07"},
        {"[FECHA] [FECHA   ]", "d 'de' mmmm yyyy",
         FormatDateTime("d 'de' mmmm yyyy", EncodeDateTime(2024, 3, 5, 14, 7, 0, 0)) + " " +
             L(FormatDateTime("d 'de' mmmm yyyy", EncodeDateTime(2024, 3, 5, 14, 7, 0, 0)), 10)},
        {"A[NULO]B[NULO     ]C", "", "AB" + QString(11, ' ') + "C"},
        {"[NUM]-[NOMBRE]\n[CODIGO]", "", "42-PEREZ\n12345"},
        {"sin campos", "", "sin campos"},
    };
    for (const Case& c : cases) {
        m_edit->SetFormatoFecha(c.formato);
        EXPECT_EQ(Generate(c.tpl), c.expected) << c.tpl;
    }
    m_edit->SetFormatoFecha("");
    // Without a format the field's own text is used.
    EXPECT_EQ(Generate("[FECHA]"), m_header->FieldByName("FECHA")->AsString());
}

TEST_F(REditOstrakTest, ValuesHoldingDelimitersAreNeverPlaceholders)
{
    Detail({{"A1", "{a}@[b]"}, {"B2", "@"}});
    // Values are not scanned again once inserted, so the brackets, braces and @ in RARO and DESC
    // come out as plain text. {DESC  } is 4 + 2 + 2 = 8 wide, which leaves one blank after the
    // seven characters of the value.
    EXPECT_EQ(Generate("[RARO] y [NOMBRE]\n@{COD} {DESC  }\nfin [RARO]"),
              "[X] {y} @ ] y PEREZ\n" + L("A1", 5) + " " + L("{a}@[b]", 8) + "\n" + L("B2", 5) + " " +
                  L("@", 8) + "\n\nfin [X] {y} @ ]");
    // A header value in a detail line is text of that line, not a field.
    Detail({{"A1", "x"}});
    // What follows the last placeholder of a detail line is not copied, so neither the bar nor the
    // header value shows up.
    EXPECT_EQ(Generate("@{COD}|[RARO]"), L("A1", 5) + "\n");
}

TEST_F(REditOstrakTest, DetailLinesExpandOnePerRecord)
{
    SClientDataSet* detail = Detail({{"A1", "Uno"}, {"B2", QVariant()}, {"C3", "  Tres  "}});
    // Text between two placeholders is replaced by as many blanks: {COD} is 5 wide and " x " adds
    // 3, so A1 fills 8. Without trailing blanks in the placeholder the value is not trimmed, so "
    // Tres  " is cut to "  Tres". The template line itself stays behind empty after the records.
    EXPECT_EQ(Generate("Cab [NOMBRE]\n@{COD} x {DESC}\nFin"),
              "Cab PEREZ\n" + L("A1", 8) + L("Uno", 6) + "\n" + L("B2", 14) +
                  "\n" +  // a null value fills its width with blanks
                  L("C3", 8) + "  Tres\n" + "\nFin");
    EXPECT_TRUE(detail->Eof()) << "the detail dataset is left at its end";

    // Fixed-width detail placeholders take the trimmed text.
    detail->First();
    // {DESC    } is 10 wide and the bar becomes one blank, 11 in all; {COD } with the blanks
    // before it is not affected by the last bar, which is dropped.
    EXPECT_EQ(Generate("@{DESC    }|{COD }|"), L("Uno", 11) + L("A1", 6) + "\n" + L("", 11) + L("B2", 6) +
                                                   "\n" + L("Tres", 11) + L("C3", 6) + "\n");
}

TEST_F(REditOstrakTest, EmptyDetailAndMarkersThatFindNoRecord)
{
    Detail({});
    // With no record only the marker is removed; the placeholders stay as they were typed.
    EXPECT_EQ(Generate("a\n@{COD} {DESC}\nb"), "a\n{COD} {DESC}\nb");

    // The second opening marker finds the dataset at its end.
    Detail({{"A1", "Uno"}});
    // Markers alternate between opening and closing. The first expands A1, the one alone on its
    // line closes, and the third opens again and finds no record, so {DESC} stays. All three are
    // removed from the text.
    EXPECT_EQ(Generate("@{COD}\n@\n@{DESC}\nz"), "A1   \n\n\n{DESC}\nz");

    // Two markers on one line: the second goes with the template line, so
    // the next one closes.
    Detail({{"A1", "Uno"}, {"B2", "Dos"}});
    EXPECT_EQ(Generate("@{COD}@\n@{COD}\n"), "A1   \nB2   \n\n{COD}\n");
}

TEST_F(REditOstrakTest, DetailValuesByTheirKind)
{
    SClientDataSet* ds = MakeDataSet({{"STR_8BIT", ftString, 10},
                                      {"WIDE_TEXT", ftWideString, 10},
                                      {"FLOAT_VAL", ftFloat},
                                      {"INT_VAL", ftInteger},
                                      {"SMALL_VAL", ftSmallint},
                                      {"DATE_VALUE", ftDate},
                                      {"DATETIME_VAL", ftDateTime},
                                      {"CURRENCY_V", ftCurrency},
                                      {"BLOB_VALUE", ftBlob}},
                                     {{" s ", "wide", 2.5, 7, -3, QDate(2024, 1, 9),
                                       QDateTime(QDate(2024, 1, 9), QTime(8, 30)), 12.5, QByteArray("bin")}});
    m_edit->SetSetDetalle(ds);
    m_edit->SetIncluirDetalle(true);
    const QByteArray tpl =
        "@{STR_8BIT}|{WIDE_TEXT}|{FLOAT_VAL}|{INT_VAL}|{SMALL_VAL}|{DATE_VALUE}|{DATETIME_VAL}|{CURRENCY_V}|{"
        "BLOB_VALUE}";
    // Each width is the length of the name plus two, such as 8 + 2 = 10 for STR_8BIT. The parts
    // are joined with blanks because the bars between the placeholders become blanks.
    const QStringList parts = {L(" s ", 10),
                               L("wide", 11),
                               L(FloatToStr(2.5), 11),
                               L("7", 9),
                               L("-3", 11),
                               L(ds->FieldByName("DATE_VALUE")->AsString(), 12),
                               L(ds->FieldByName("DATETIME_VAL")->AsString(), 14),
                               L(ds->FieldByName("CURRENCY_V")->AsString(), 12),
                               L("", 12)};
    // An empty currency text would let the comparison below pass without showing that the value
    // was written.
    EXPECT_FALSE(ds->FieldByName("CURRENCY_V")->AsString().isEmpty());
    EXPECT_EQ(Generate(tpl), parts.join(' ') + "\n")
        << "8-bit strings untrimmed, wide strings, numbers, dates and currency by their text, blobs blank";

    ds->First();
    // The date format applies to detail fields as well, to plain dates and to dates with a time;
    // the result is still padded to the placeholder.
    m_edit->SetFormatoFecha("dd/mm/yy");
    EXPECT_EQ(Generate("@{DATE_VALUE} {DATETIME_VAL}"), L("09/01/24", 12) + " " + L("09/01/24", 14) + "\n");
}

TEST_F(REditOstrakTest, UnpairedDelimitersStopWithTheLine)
{
    Detail({{"A1", "Uno"}});
    struct Case {
        const char* tpl;
        const char* line;
    };
    // An opening delimiter without its end, a closing one without its start and an opening one
    // inside another are all refused. Lines are counted from 1 in the template, so the bad third
    // line of the third case is reported as "linea 3".
    const QList<Case> cases = {
        {"ok\nSr [NOMBRE", "linea 2"},    {"a ] b [NOMBRE]", "linea 1"},  {"x\ny\n[A [NOMBRE]", "linea 3"},
        {"[NOMBRE]\n@{COD x", "linea 2"}, {"@{COD} } {DESC}", "linea 1"}, {"@{COD {DESC}", "linea 1"},
    };
    for (const Case& c : cases) {
        const QString message = ErrorOf(c.tpl);
        EXPECT_TRUE(message.startsWith("Delimitadores de campo sin pareja"))
            << c.tpl << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(c.line)) << c.tpl << ": " << message.toStdString();
        // Puts the detail back on its record, so that each case starts from the same state.
        m_edit->QueryDetalle()->First();
    }
    // Braces outside detail lines are plain text.
    m_edit->SetIncluirDetalle(false);
    // With the detail switched off, braces are not checked for pairs.
    EXPECT_EQ(Generate("a } { b"), "a } { b");
}

TEST_F(REditOstrakTest, TheThreeMessagesAndTheFieldError)
{
    const QString sinDatos = "No Existe Set de Datos Para Generar Documento!!!";
    m_edit->SetPlantilla(Template("[NOMBRE]"));

    // Has a valid template but no dataset, so only the missing data can be the reason for the
    // error.
    TREditOstrak fresh(nullptr);
    fresh.SetPlantilla(m_edit->Plantilla());
    EXPECT_NE(fresh.QueryDatos(), nullptr) << "empty datasets until the first generation";
    try {
        fresh.CrearDocumento();
        ADD_FAILURE() << "no dataset";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), sinDatos);
    }

    TClientDataSet plain(m_owner.get());
    // Setting such a dataset is accepted; its type is refused when the document is generated.
    m_edit->SetSetDatos(&plain);
    EXPECT_EQ(ErrorOf("[NOMBRE]"), sinDatos) << "not a suite client dataset";
    m_edit->SetSetDatos(m_header);
    m_edit->SetIncluirDetalle(true);
    // The header is valid again, so the same message now comes from the missing detail.
    EXPECT_EQ(ErrorOf("[NOMBRE]"), sinDatos) << "detail asked for, none given";
    m_edit->SetIncluirDetalle(false);

    // No template name at all has its own message, different from a file that cannot be opened.
    m_edit->SetPlantilla("");
    try {
        m_edit->CrearDocumento();
        ADD_FAILURE() << "no template";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Plantilla Para Documento No Existe!!!");
    }
    m_edit->SetPlantilla(m_dir.filePath("missing.rtf"));
    try {
        m_edit->CrearDocumento();
        ADD_FAILURE() << "missing template";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Problemas Abriendo Plantilla Para Generar Documento!!!");
    }
    // The extra closing brace makes the RTF malformed, which gives the same message as a missing
    // file. The template is saved as plantilla.txt, so it is taken for RTF by its content and not
    // by its extension.
    EXPECT_EQ(ErrorOf("{\\rtf1 a}}"), "Problemas Abriendo Plantilla Para Generar Documento!!!");

    // A field the dataset lacks: its own error; the document stays as far as it got.
    EXPECT_EQ(ErrorOf("[NOMBRE] [NOPE] [CODIGO]"), "Field 'NOPE' not found");
    // Fields are replaced from left to right: NOMBRE was done, NOPE raised the error, and CODIGO
    // was never reached.
    EXPECT_EQ(m_edit->Text(), "PEREZ [NOPE] [CODIGO]");
}

TEST_F(REditOstrakTest, RtfTemplateKeepsItsFormatsInTheSavedDocument)
{
    Detail({{"A1", "Uno"}, {"B2", "Dos"}});
    // Braces that belong to the text are escaped in RTF, so the detail fields are written as
    // \{COD\} while the bare braces group formats. The bold, blue and italic groups each enclose a
    // field whose format is checked after saving.
    m_edit->SetPlantilla(Template(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue255;})"
                                  R"(\f0\fs20 Se\'f1or {\b [NOMBRE]}, c\'f3digo {\cf1 [CODIGO  ]}\par)"
                                  R"(@{\i \{COD\}} x \{DESC\}\par )"
                                  R"(Fin})",
                                  "carta.rtf"));
    // A widget can take the focus only inside a shown, active window.
    QWidget window;
    m_edit->Widget()->setParent(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    m_edit->CrearDocumento();
    // Lets the pending window activation and focus events arrive before the focus is checked.
    QApplication::processEvents();
    EXPECT_TRUE(m_edit->Focused()) << "the generation leaves the focus in the control";

    const QString out = m_dir.filePath("salida.rtf");
    m_edit->SaveToFile(out);
    TRichEdit back(nullptr);
    back.LoadFromFile(out);
    // [CODIGO  ] is 6 + 2 + 2 = 10 wide, so the five digits are followed by five blanks.
    const QString expected =
        QString::fromUtf8("Señor PEREZ, código 12345     \nA1      Uno   \nB2      Dos   \n\nFin");
    ASSERT_EQ(back.Text(), expected);
    QTextDocument* doc = back.Document();
    const int perez = int(expected.indexOf("PEREZ"));
    for (int i = perez; i < perez + 5; ++i)
        EXPECT_GE(FormatAt(doc, i).fontWeight(), QFont::Bold) << i;
    // The comma after the name lies outside the bold group, so the format must not run on.
    EXPECT_LT(FormatAt(doc, perez + 5).fontWeight(), QFont::Bold);
    const int code = int(expected.indexOf("12345"));
    // Ten characters, since the blanks that pad the value take the colour of the placeholder too.
    for (int i = code; i < code + 10; ++i)
        EXPECT_EQ(FormatAt(doc, i).foreground().color(), QColor(0, 0, 255)) << i;
    const int a1 = int(expected.indexOf("A1"));
    EXPECT_TRUE(FormatAt(doc, a1).fontItalic()) << "the detail line takes its first character's format";
    // RTF gives font sizes in half points: \fs20 is 10 points.
    EXPECT_EQ(FormatAt(doc, a1).fontPointSize(), 10);
    EXPECT_EQ(FormatAt(doc, 0).fontFamilies().toStringList().value(0), "Arial");
    // Takes the control out of the window before that is destroyed, since a widget deletes its
    // children and this one belongs to m_edit.
    m_edit->Widget()->setParent(nullptr);
}

// A letter template with a centred title, a right-aligned date line and an
// indented, justified body keeps those paragraphs through CrearDocumento and
// SaveToFile: in the control, read back by our reader, and as LibreOffice
// Writer reads the saved file (converted to DOCX and read with python-docx).
TEST_F(REditOstrakTest, RtfTemplateKeepsItsParagraphFormats)
{
    // RTF lengths are in twips, 20 to the point: \sb240 is 12 points, \sa120 is 6, \li720 is 36,
    // \ri360 is 18 and \fi-360 is -18. Each \pard resets the paragraph, so no setting carries over
    // to the next one.
    m_edit->SetPlantilla(Template(
        R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20)"
        R"(\pard\qc\sb240\sa120 {\b CARTA A [NOMBRE]}\par)"
        R"(\pard\qr Bogot\'e1, c\'f3digo [CODIGO]\par)"
        R"(\pard\qj\li720\ri360\fi-360 Se\'f1or [NOMBRE], le informamos que su n\'famero es [NUM].\par)"
        R"(\pard Atentamente})",
        "carta.rtf"));
    m_edit->CrearDocumento();
    struct Para {
        QString text;
        Qt::Alignment align;
        double left, right, first, before, after;  // points
    };
    const QList<Para> expected = {
        {"CARTA A PEREZ", Qt::AlignHCenter, 0, 0, 0, 12, 6},
        {QString::fromUtf8("Bogotá, código 12345"), Qt::AlignRight, 0, 0, 0, 0, 0},
        {QString::fromUtf8("Señor PEREZ, le informamos que su número es 42."), Qt::AlignJustify, 36, 18, -18,
         0, 0},
        {"Atentamente", Qt::AlignLeft, 0, 0, 0, 0, 0},
    };
    // Used for the control and for the file read back, so both must meet the same values. A failed
    // ASSERT in it ends only that check, and the test goes on.
    auto check = [&](QTextDocument* doc) {
        int i = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next(), ++i) {
            ASSERT_LT(i, expected.size()) << b.text().toStdString();
            SCOPED_TRACE(b.text().toStdString());
            const Para& p = expected[i];
            const QTextBlockFormat f = b.blockFormat();
            EXPECT_EQ(b.text(), p.text);
            // The alignment may also carry vertical flags, which are masked out.
            EXPECT_EQ(f.alignment() & Qt::AlignHorizontal_Mask, p.align);
            EXPECT_EQ(f.leftMargin(), p.left);
            EXPECT_EQ(f.rightMargin(), p.right);
            EXPECT_EQ(f.textIndent(), p.first);
            EXPECT_EQ(f.topMargin(), p.before);
            EXPECT_EQ(f.bottomMargin(), p.after);
        }
        // The loop alone would accept a document that ends too early.
        EXPECT_EQ(i, expected.size());
    };
    {
        SCOPED_TRACE("in the control");
        check(m_edit->Document());
    }
    const QString out = m_dir.filePath("carta_generada.rtf");
    m_edit->SaveToFile(out);
    {
        SCOPED_TRACE("saved and read back");
        TRichEdit back(nullptr);
        back.LoadFromFile(out);
        check(back.Document());
    }

    // Writes carta_generada.docx into the temporary folder, under the base name of the RTF file.
    const QString error = office_test::ConvertWithLibreOffice(out, "docx:MS Word 2007 XML", m_dir.path());
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QByteArray script = R"PY(
import json, sys
import docx
d = docx.Document(sys.argv[1])
out = []
for p in d.paragraphs:
    f = p.paragraph_format
    pt = lambda v: None if v is None else round(v.pt, 2)
    out.append([p.text, None if p.alignment is None else int(p.alignment), pt(f.left_indent), pt(f.right_indent),
                pt(f.first_line_indent), pt(f.space_before), pt(f.space_after)])
print(json.dumps(out))
)PY";
    nlohmann::json j;
    const QString readError = office_test::RunPythonJson(script, {m_dir.filePath("carta_generada.docx")}, j);
    ASSERT_TRUE(readError.isEmpty()) << readError.toStdString();
    ASSERT_EQ(j.size(), size_t(expected.size())) << j.dump();
    // python-docx: 0 left (or none), 1 centre, 2 right, 3 justify; lengths in points.
    const int align[] = {1, 2, 3, 0};
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const nlohmann::json& p = j[size_t(i)];
        EXPECT_EQ(office_test::JsonText(p[0]), expected[i].text);
        // No alignment in the paragraph means left, which is 0.
        EXPECT_EQ(p[1].is_null() ? 0 : p[1].get<int>(), align[i]);
        // A length that the paragraph does not set comes as null and counts as 0. The script has
        // rounded the others to two decimals, so they can be compared exactly.
        auto points = [](const nlohmann::json& v) { return v.is_null() ? 0.0 : v.get<double>(); };
        EXPECT_DOUBLE_EQ(points(p[2]), expected[i].left);
        EXPECT_DOUBLE_EQ(points(p[3]), expected[i].right);
        EXPECT_DOUBLE_EQ(points(p[4]), expected[i].first);
        EXPECT_DOUBLE_EQ(points(p[5]), expected[i].before);
        EXPECT_DOUBLE_EQ(points(p[6]), expected[i].after);
    }
}

TEST_F(REditOstrakTest, AFreedDatasetIsDropped)
{
    // The dataset in use is dropped too, even once the screen set another one.
    m_edit->SetPlantilla(Template("[NOMBRE]"));
    // The generation makes the header the dataset in use, which QueryDatos returns.
    m_edit->CrearDocumento();
    EXPECT_EQ(m_edit->QueryDatos(), m_header);
    SClientDataSet* other = MakeDataSet({{"NOMBRE", ftString, 10}}, {{"X"}});
    // Replaces only the dataset for the next generation; the one in use is still the header until
    // then.
    m_edit->SetSetDatos(other);
    m_header->Free();
    // The dataset in use is forgotten when it is freed, although SetDatos already refers to
    // another.
    EXPECT_EQ(m_edit->QueryDatos(), nullptr);
    // Keeps the fixture's pointer from referring to the freed dataset.
    m_header = other;
    m_edit->SetSetDatos(m_header);

    SClientDataSet* detail = Detail({{"A1", "Uno"}});
    EXPECT_EQ(m_edit->SetDetalle(), detail);
    detail->Free();
    EXPECT_EQ(m_edit->SetDetalle(), nullptr);
    m_header->Free();
    EXPECT_EQ(m_edit->SetDatos(), nullptr);
    m_edit->SetPlantilla(Template("x"));
    // The template has no field at all, yet a dataset is still required.
    EXPECT_THROW(m_edit->CrearDocumento(), Exception);
}
