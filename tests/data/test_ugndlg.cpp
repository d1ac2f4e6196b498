// The query-by-example dialog driven end to end, headless: conditions typed
// into its grid, sort items, acceptance checks, saved queries on disk, and
// the process-wide date format.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QLineEdit>

#include <functional>

#include "controls/UDateInfo.h"
#include "controls/ZsCmCod.h"
#include "controls/ZsFecha.h"
#include "data/UGNDLG.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WidgetRender.h"
#include "support/QtPrinters.h"

// The screen that owns the dialog; its class names the saved-query folder.
class TFrmPrueba : public TComponent {
    Q_OBJECT
public:
    using TComponent::TComponent;
};

namespace {

using Driver = std::function<void(TZQBE&)>;

// The position in this list fixes the grid row: index 0 is row 1, since row 0 holds the headings.
// The tests count on row 3 being the date field and on rows 4 and 5 carrying their own qualifier.
// The third value is the type, which decides how a typed value becomes a condition.
TListaCampos Campos()
{
    return {
        {QStringLiteral("COD_EMPL"), QStringLiteral("Código Empleado"), TipoOtro, QString()},
        {QStringLiteral("NOM_EMPL"), QStringLiteral("Nombre"), TipoTexto, QString()},
        {QStringLiteral("FEC_INGR"), QStringLiteral("Fecha de Ingreso"), TipoFecha, QString()},
        {QStringLiteral("E.NOM_CARG"), QStringLiteral("Cargo"), TipoTexto, QString()},
        {QStringLiteral("E.NOM_CAPI"), QStringLiteral("Capítulo"), TipoTexto, QString()},
    };
}

// Each test runs the real modal dialog through Llamar: a driver is registered first, the dialog
// opens, the driver types and clicks inside it, and the call returns once the dialog closes. The
// members below are the caller's variables, so the tests read results from them after the call.
class Qbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a valid temporary folder the saved queries would have no private place, so the
        // test stops here.
        ASSERT_TRUE(home.isValid());
        // The dialog keeps its saved queries below this folder, so it must be set before a dialog
        // opens.
        qputenv("OSTRAK_HOME", home.path().toUtf8());
        // The date format and its update flag belong to the process, and opening the dialog may
        // change both. Each test therefore starts from the defaults.
        ResetFormatSettings();
        UpdateFormatSettings = true;
        lista = Campos();
    }
    void TearDown() override
    {
        // Restored again afterwards, as other suites in the same process read the same globals.
        ResetFormatSettings();
        UpdateFormatSettings = true;
        qunsetenv("OSTRAK_HOME");
    }

    // The last folder is the class name of the screen that owns the dialog, so it must match the
    // class of the screen member.
    QString Carpeta() const { return home.path() + QStringLiteral("/c/Ostrak/Consultas/TFrmPrueba"); }

    // An absent file gives a marker text and not an empty one, which lets a test tell "no file"
    // from "empty file". The file is read without text translation, so the \r\n line ends stay
    // visible in comparisons.
    QString Leer(const QString& nombre) const
    {
        QFile f(Carpeta() + QLatin1Char('/') + nombre);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("<missing>");
        return QString::fromUtf8(f.readAll());
    }

    void Escribir(const QString& nombre, const QString& texto) const
    {
        // The temporary home is empty at first, so the folder must exist before a test can place a
        // file there ahead of the dialog.
        QDir().mkpath(Carpeta());
        QFile f(Carpeta() + QLatin1Char('/') + nombre);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto.toUtf8());
    }

    // Opens the dialog owned by the screen, lets the driver work it, returns
    // what FboGn_LlamarQBE returned.
    bool Llamar(const Driver& driver, bool restringe = false,
                const QString& formato = QStringLiteral("dd/mm/yyyy"), std::int16_t where = 1)
    {
        // The driver has to be registered before the dialog is shown, since FboGn_LlamarQBE
        // returns after the dialog has closed. The class name and caption are part of the
        // expectation.
        TDialogService::Instance().ExpectModal(
            [driver](TForm* form) {
                auto* dlg = dynamic_cast<TZQBE*>(form);
                // A failed ASSERT leaves just this lambda, and the driver is then not run.
                ASSERT_NE(dlg, nullptr);
                driver(*dlg);
            },
            QStringLiteral("TZQBE"), QStringLiteral("OSTRAK QBE"));
        TZQBE* dlg = TForm::Create<TZQBE>(&screen);
        // The global is set by hand as a caller would do. Deleting the dialog must clear it again,
        // which is checked below.
        ZQBE = dlg;
        QString tabla = QStringLiteral("C");
        // The filter flags, both filter arrays, the indicator, the field list and the statement
        // are fixture members, and the tests look at them afterwards to see what was accepted or
        // left alone. The list's length is passed separately as a 16-bit count.
        const bool ok = dlg->FboGn_LlamarQBE(false, false, true, tabla, filtroContr, filtroEmple, contrato,
                                             empleado, indicador, 255, lista, std::int16_t(lista.size()),
                                             where, sql, restringe, true, formato);
        delete dlg;
        EXPECT_EQ(ZQBE, nullptr);
        return ok;
    }

    // Column 1 holds the values, and rows count from 1 because row 0 is the heading.
    static void Escribe(TZQBE& d, int row, const QString& texto)
    {
        TZQBE::SetCells(d.StringGrid1(), 1, row, texto);
    }
    static QString Celda(TZQBE& d, int row) { return TZQBE::Cells(d.StringGrid1(), 1, row); }
    static void Ordena(TZQBE& d, int row, bool desc)
    {
        // The sort item is built from the selected row, so the cell must be selected and the
        // direction set before the button is clicked.
        d.SeleccionarCelda(d.StringGrid1(), 1, row);
        (desc ? d.RdDesc() : d.RdAsc())->setChecked(true);
        d.BtnOrdenar()->click();
    }
    static QStringList Orden(TZQBE& d)
    {
        QStringList out;
        for (int i = 0; i < d.ListBoxO()->count(); ++i)
            out << d.ListBoxO()->item(i)->text();
        return out;
    }
    static QStringList Consultas(TZQBE& d)
    {
        QStringList out;
        for (int i = 0; i < d.LstVwConsulta()->count(); ++i)
            out << d.LstVwConsulta()->item(i)->text();
        return out;
    }

    QTemporaryDir home;
    TFrmPrueba screen;
    TListaCampos lista;
    bool filtroContr = false;
    bool filtroEmple = false;
    TFiltroContrato contrato;
    TFiltroEmpleado empleado;
    // One letter stands for each ticked box, in box order. In these tests box 0 gives A, box 1
    // gives I, box 3 gives J and box 5 gives R.
    QString indicador;
    // The alias C matches the table prefix passed in Llamar, which the dialog puts before
    // unqualified fields.
    QString sql = QStringLiteral("select * from NM_CONTR C");
};

TEST_F(Qbe, ConditionsAndSortItemsBecomeTheStatementTail)
{
    struct Case {
        const char* name;
        // With 1 the tail opens its own where clause. With 0 it continues an existing one, so it
        // starts with "and".
        std::int16_t where;
        QStringList celdas;  // rows 1..5
        // Each pair is a grid row and whether it sorts descending.
        QList<std::pair<int, bool>> orden;
        QString tail;
    };
    // A bare value is completed by field type: 5 becomes =5, and ANA% becomes a case-insensitive
    // like. A value that opens with an operator is used as typed, and a bare date is quoted.
    // Unqualified fields get the prefix C., while those written with E. keep it. An apostrophe is
    // doubled, so O'BRIEN becomes 'O''BRIEN'. The cell with the forbidden text yields no
    // condition, and the other cells still do.
    const Case cases[] = {
        {"number, text and qualified text",
         1,
         {QStringLiteral("5"), QStringLiteral("ANA%"), QString(), QStringLiteral("= 'JEFE'"), QString()},
         {{2, false}, {1, true}},
         QStringLiteral(
             " where  (C.COD_EMPL=5) and (UPPER(C.NOM_EMPL) like UPPER('ANA%')) and (E.NOM_CARG = 'JEFE')"
             " order by C.NOM_EMPL ASC,C.COD_EMPL DESC")},
        {"continuing a where clause, date and IS NULL",
         0,
         {QStringLiteral(">= 100"), QString(), QStringLiteral("01/02/2024"), QStringLiteral("IS NULL"),
          QString()},
         {},
         QStringLiteral(
             " and (C.COD_EMPL >= 100) and (C.FEC_INGR = '01/02/2024') and (UPPER(E.NOM_CARG) IS NULL)")},
        {"forbidden text is dropped",
         1,
         {QString(), QStringLiteral("x'; drop table GN_USUAR; --"), QString(), QStringLiteral("O'BRIEN"),
          QString()},
         {},
         QStringLiteral(" where  (UPPER(E.NOM_CARG) like UPPER('O''BRIEN'))")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call changes both the list and the statement, so each case needs them new, or it
        // would inherit the entries and tail of the one before.
        lista = Campos();
        sql = QStringLiteral("select * from NM_CONTR C");
        const bool ok = Llamar(
            [&c](TZQBE& d) {
                EXPECT_EQ(TZQBE::Cells(d.StringGrid1(), 0, 0), QStringLiteral("DESCRIPCION"));
                // The prefix was passed as "C" and the dialog adds the dot.
                EXPECT_EQ(d.Tabla(), QStringLiteral("C."));
                // Empty cells are skipped and not written, because writing an empty text into row
                // 3 would erase the date placeholder.
                for (int r = 0; r < c.celdas.size(); ++r)
                    if (!c.celdas[r].isEmpty())
                        Escribe(d, r + 1, c.celdas[r]);
                for (auto [row, desc] : c.orden)
                    Ordena(d, row, desc);
                d.BtnAceptar()->click();
            },
            false, QStringLiteral("dd/mm/yyyy"), c.where);
        ASSERT_TRUE(ok);
        EXPECT_EQ(sql, QStringLiteral("select * from NM_CONTR C") + c.tail);
        // Accepting copies the grid back into the list as typed, including the text that produced
        // no condition. An untouched date row (index 2) comes back holding the placeholder.
        for (int r = 0; r < c.celdas.size(); ++r)
            EXPECT_EQ(lista[r].lStValoCampo,
                      r == 2 && c.celdas[r].isEmpty() ? QStringLiteral("dd/mm/yyyy") : c.celdas[r])
                << r;
    }
}

TEST_F(Qbe, CancelLeavesStatementAndFieldEntriesAlone)
{
    // List index 1 is grid row 2, so the entry must show there when the dialog opens.
    lista[1].lStValoCampo = QStringLiteral("PEDRO");
    const bool ok = Llamar([](TZQBE& d) {
        EXPECT_EQ(Celda(d, 2), QStringLiteral("PEDRO"));
        EXPECT_EQ(Celda(d, 3), QStringLiteral("dd/mm/yyyy"));  // the placeholder
        Escribe(d, 1, QStringLiteral("7"));
        d.BtnCancelar()->click();
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(sql, QStringLiteral("select * from NM_CONTR C"));
    // The 7 typed in row 1 is not copied back, since the dialog was cancelled.
    EXPECT_EQ(lista[0].lStValoCampo, QString());
    EXPECT_EQ(lista[1].lStValoCampo, QStringLiteral("PEDRO"));
}

TEST_F(Qbe, RestrictedScreenRefusesAGridThatProducesNoCondition)
{
    struct Case {
        const char* name;
        // Row 0 means that nothing is typed, which leaves the grid with just its date placeholder.
        int row;
        QString texto;
    };
    // These are the ways a grid can look filled and still give no condition. In the last one only
    // the day was entered over the placeholder.
    const Case cases[] = {
        {"only the date placeholder", 0, QString()},
        {"a forbidden text", 2, QStringLiteral("x' or 1=1; delete from GN_USUAR --")},
        {"an unfinished date", 3, QStringLiteral("12/mm/yyyy")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lista = Campos();
        // The check below searches for the condition alone, so the base statement is not needed.
        sql.clear();
        const bool ok = Llamar(
            [&c](TZQBE& d) {
                // The message appears during the click, so its answer must be registered
                // beforehand. The pattern is anchored at both ends to match the whole text.
                TDialogService::Instance().ExpectMessage(
                    mrOk, QStringLiteral("^Query Restringido a Filtrar Siempre$"));
                if (c.row)
                    Escribe(d, c.row, c.texto);
                d.BtnAceptar()->click();
                EXPECT_EQ(d.ModalResult(), mrNone);  // still open
                // A real condition lets it through.
                Escribe(d, 1, QStringLiteral("12"));
                // The rejected text is still in its row, so this also shows that one usable
                // condition is enough.
                d.BtnAceptar()->click();
                EXPECT_EQ(d.ModalResult(), mrOk);
            },
            true);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(sql.contains(QStringLiteral("(C.COD_EMPL=12)"))) << sql.toStdString();
        const auto shown = TDialogService::Instance().Shown(TDialogKind::Message);
        // The last message is read below, which needs the list to hold at least one.
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last().Caption, QStringLiteral("Error"));  // the platform's empty caption
        EXPECT_EQ(shown.last().DlgType, mtWarning);
    }
}

TEST_F(Qbe, UnfilteredQueryIsAskedForUnlessAFilterBoxIsTickedAndAceptarPressed)
{
    // No keeps it open, Yes lets it go.
    EXPECT_TRUE(Llamar([](TZQBE& d) {
        // The two answers are used in the order registered: the first click gets No and stays
        // open, the second gets Yes and closes.
        TDialogService::Instance().ExpectMessage(mrNo, QStringLiteral("^Consulta Todos los Registros \\?$"));
        TDialogService::Instance().ExpectMessage(mrYes, QStringLiteral("Consulta Todos los Registros"));
        d.BtnAceptar()->click();
        EXPECT_EQ(d.ModalResult(), mrNone);
        d.BtnAceptar()->click();
        EXPECT_EQ(d.ModalResult(), mrOk);
    }));
    // With no conditions nothing is appended, not even an empty where.
    EXPECT_EQ(sql, QStringLiteral("select * from NM_CONTR C"));

    // "Realizar Filtros" ticked: Aceptar does not ask ...
    EXPECT_TRUE(Llamar([](TZQBE& d) {
        d.CBAdicContr()->click();
        // Row 2 of the filter grid maps to contrato[1], as row 0 is its heading.
        TZQBE::SetCells(d.SGAdicContr(), 1, 2, QStringLiteral("100"));
        d.CBIndActi(0)->setChecked(true);
        d.CBIndActi(3)->setChecked(true);
        d.BtnAceptar2()->click();
    }));
    EXPECT_TRUE(filtroContr);
    EXPECT_EQ(contrato[1], QStringLiteral("100"));
    // Boxes 0 and 3 were ticked, which gives A followed by J.
    EXPECT_EQ(indicador, QStringLiteral("AJ"));

    // ... while Enter does.
    filtroContr = false;
    EXPECT_TRUE(Llamar([](TZQBE& d) {
        TDialogService::Instance().ExpectMessage(mrYes, QStringLiteral("Consulta Todos los Registros"));
        d.CBAdicContr()->click();
        // The key event goes to the form itself, so it exercises the keyboard path and not the
        // button.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(d.Widget(), &enter);
        EXPECT_EQ(d.ModalResult(), mrOk);
    }));
    // Ticked without any value: the filter is turned off again.
    EXPECT_FALSE(filtroContr);
}

TEST_F(Qbe, SortListRefusesAFieldTwiceByItsWholeName)
{
    EXPECT_TRUE(Llamar([](TZQBE& d) {
        Ordena(d, 4, false);  // E.NOM_CARG
        Ordena(d, 5, true);   // E.NOM_CAPI: same first 8 characters, other field
        Ordena(d, 4, true);   // E.NOM_CARG again
        Ordena(d, 1, false);
        // The third call named a field already listed, so it added no item and did not change the
        // direction of the first. Three items remain from four calls.
        EXPECT_EQ(Orden(d),
                  QStringList({QStringLiteral("E.NOM_CARG - ASC"), QStringLiteral("E.NOM_CAPI - DESC"),
                               QStringLiteral("COD_EMPL - ASC")}));
        d.ListBoxO()->setCurrentRow(0);
        d.RdDesc()->click();  // rewrites the selected item
        // Two moves up carry COD_EMPL from position 2 to 0 and leave NOM_CARG, now DESC, at 1 and
        // NOM_CAPI at 2. The selection travels with the item, so the calls can be repeated without
        // selecting again.
        d.ListBoxO()->setCurrentRow(2);
        d.SpbArribaClick(&d);
        d.SpbArribaClick(&d);
        d.SpbArribaClick(&d);  // already first: nothing
        // Position 1 is now NOM_CARG. One move down swaps it with NOM_CAPI and gives the order
        // checked below.
        d.ListBoxO()->setCurrentRow(1);
        d.SpbAbajoClick(&d);
        d.SpbAbajoClick(&d);  // already last: nothing
        EXPECT_EQ(Orden(d),
                  QStringList({QStringLiteral("COD_EMPL - ASC"), QStringLiteral("E.NOM_CAPI - DESC"),
                               QStringLiteral("E.NOM_CARG - DESC")}));
        // Removes NOM_CAPI from the middle, so the statement must end with the two remaining
        // fields in list order.
        d.ListBoxO()->setCurrentRow(1);
        d.SpdBttnBorradoClick(&d);
        // A condition is typed so that accepting does not bring up the question about an
        // unfiltered query.
        Escribe(d, 1, QStringLiteral("1"));
        d.BtnAceptar()->click();
    }));
    EXPECT_TRUE(sql.endsWith(QStringLiteral(" order by C.COD_EMPL ASC,E.NOM_CARG DESC")))
        << sql.toStdString();
}

TEST_F(Qbe, OperatorsReplaceFromTheComboAndAppendFromTheMenu)
{
    EXPECT_FALSE(Llamar([](TZQBE& d) {
        d.SeleccionarCelda(d.StringGrid1(), 1, 1);
        Escribe(d, 1, QStringLiteral("5"));
        // Choosing from the combo overwrites the cell: the 5 is gone and just the operator is
        // left.
        d.ZsCmbCodigo1()->Elegir(3);
        EXPECT_EQ(Celda(d, 1), QStringLiteral(">= "));
        Escribe(d, 1, QStringLiteral("5"));
        // The menu adds to the cell's text without a separator, so 5 becomes "5IN ( ) ".
        d.PruebaToken1Click(8);
        EXPECT_EQ(Celda(d, 1), QStringLiteral("5IN ( ) "));
        Escribe(d, 1, QStringLiteral(">= "));
        d.StringGrid1DblClick(d.StringGrid1());  // column 1: the field name is appended
        EXPECT_EQ(Celda(d, 1), QStringLiteral(">= COD_EMPL"));
        // The format arrives as a menu caption. The ampersand marks the shortcut letter and must
        // be taken out of the stored format.
        d.SetupFechaQBEClick(QStringLiteral("yyyy-&mm-dd"));
        EXPECT_EQ(d.FormatoFechaQBE(), QStringLiteral("yyyy-mm-dd"));
        // The search runs as the text changes. Qt numbers the rows without the heading, so its row
        // 3 plus one is the grid row 4 used elsewhere in these tests.
        d.Edit1()->setText(QStringLiteral("CARG"));
        EXPECT_EQ(d.StringGrid1()->currentRow() + 1, 4);
        EXPECT_EQ(d.StringGrid1()->currentColumn(), 1);
        d.Edit1()->setText(QStringLiteral("no hay tal"));
        // A text without a match leaves the selection where it was.
        EXPECT_EQ(d.StringGrid1()->currentRow() + 1, 4);
        d.BtnCancelar()->click();
    }));
}

TEST_F(Qbe, DatePickedForADateRowReplacesThePlaceholderOrFollowsTheOperator)
{
    // The picker is modal and runs inside the double click, so popup must be called just before
    // each click that opens it.
    auto popup = [](QDate pick) {
        TDialogService::Instance().ExpectModal(
            [pick](TForm* f) {
                auto* p = dynamic_cast<TOstrakDate*>(f);
                ASSERT_NE(p, nullptr);
                p->MnthClndrOstrak()->setSelectedDate(pick);
                p->BtnAceptar()->click();
            },
            QStringLiteral("TOstrakDate"));
    };
    EXPECT_TRUE(Llamar(
        [&](TZQBE& d) {
            // The placeholder is the date format itself, as passed to the dialog.
            EXPECT_EQ(Celda(d, 3), QStringLiteral("yyyy-mm-dd"));
            // In column 2 a double click on a date row opens the picker, while in column 1 it
            // appends the field name.
            d.SeleccionarCelda(d.StringGrid1(), 2, 3);
            popup(QDate(2024, 3, 15));
            d.StringGrid1DblClick(d.StringGrid1());
            // The placeholder is replaced whole and the date goes in without quotes.
            EXPECT_EQ(Celda(d, 3), QStringLiteral("2024-03-15"));
            Escribe(d, 3, QStringLiteral(">="));
            popup(QDate(2023, 1, 2));
            d.StringGrid1DblClick(d.StringGrid1());
            // With an operator in the cell, the date is added after a blank and in quotes, because
            // such a text goes into the statement as it stands.
            EXPECT_EQ(Celda(d, 3), QStringLiteral(">= '2023-01-02'"));
            // A text row does not open the picker.
            d.SeleccionarCelda(d.StringGrid1(), 2, 2);
            d.StringGrid1DblClick(d.StringGrid1());
            d.BtnAceptar()->click();
        },
        false, QStringLiteral("yyyy-mm-dd")));
    // The date row is the only one filled, so it gives the single condition.
    EXPECT_EQ(sql, QStringLiteral("select * from NM_CONTR C where  (C.FEC_INGR >= '2023-01-02')"));
}

TEST_F(Qbe, DateFormatArgumentBecomesTheProcessShortDateFormat)
{
    // The case with an equal format proves something only if the process starts with that same
    // format, so this is checked first.
    ASSERT_EQ(FormatSettings.ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_FALSE(Llamar([](TZQBE& d) { d.BtnCancelar()->click(); }, false, QStringLiteral("dd/mm/yyyy")));
    EXPECT_TRUE(UpdateFormatSettings);  // same format: nothing changes

    EXPECT_FALSE(Llamar([](TZQBE& d) { d.BtnCancelar()->click(); }, false, QStringLiteral("yyyy-mm-dd")));
    // The dialog was cancelled and the format changed all the same: it takes effect on opening,
    // not on acceptance.
    EXPECT_EQ(FormatSettings.ShortDateFormat, QStringLiteral("yyyy-mm-dd"));
    // The flag goes off along with the change, and SetUp and TearDown turn it on again.
    EXPECT_FALSE(UpdateFormatSettings);

    // A blank format is ignored, so the one set by the previous call stays.
    EXPECT_FALSE(Llamar([](TZQBE& d) { d.BtnCancelar()->click(); }, false, QStringLiteral("  ")));
    EXPECT_EQ(FormatSettings.ShortDateFormat, QStringLiteral("yyyy-mm-dd"));
}

TEST_F(Qbe, SavedQueryRoundTripOnDisk)
{
    EXPECT_FALSE(Llamar([this](TZQBE& d) {
        EXPECT_TRUE(Consultas(d).isEmpty());
        Escribe(d, 1, QStringLiteral("5"));
        // The file holds one entry per line, so a value with line breaks must be joined before it
        // is written. This one is stored as "JEFE DE AREA", with the blanks at both ends removed.
        Escribe(d, 4, QStringLiteral("  JEFE\r\n\r\nDE AREA "));
        Ordena(d, 2, true);
        Ordena(d, 4, false);
        d.SpdBttnNuevaClick(&d);
        EXPECT_EQ(Consultas(d), QStringList({QStringLiteral("SQL001")}));
        EXPECT_EQ(d.Consultas(), 1);
        // Rows 2 and 5 are empty and get no key, but the untouched date row is written with its
        // placeholder. Sort items are numbered from 0 in list order.
        EXPECT_EQ(Leer(QStringLiteral("SQL001.zqb")),
                  QStringLiteral("[SQL]\r\nCOD_EMPL=5\r\nFEC_INGR=dd/mm/yyyy\r\nE.NOM_CARG=JEFE DE AREA\r\n"
                                 "[ORDER]\r\n0=NOM_EMPL - DESC\r\n1=E.NOM_CARG - ASC\r\n"));

        // Cleared, then shown again from the file.
        d.SpdBttnLimpiarClick(&d);
        EXPECT_EQ(Celda(d, 1), QString());
        EXPECT_EQ(Celda(d, 3), QStringLiteral("dd/mm/yyyy"));
        EXPECT_EQ(Orden(d).size(), 2);  // "Limpiar" keeps the sort list
        d.LstVwConsulta()->setCurrentRow(0);
        d.LstVwConsultaClick(&d);
        EXPECT_EQ(Celda(d, 1), QStringLiteral("5"));
        EXPECT_EQ(Celda(d, 2), QString());
        EXPECT_EQ(Celda(d, 4), QStringLiteral("JEFE DE AREA"));
        // The sort list still held these two items when the file was shown. Two and not four
        // remain, so showing a query replaces the list.
        EXPECT_EQ(Orden(d),
                  QStringList({QStringLiteral("NOM_EMPL - DESC"), QStringLiteral("E.NOM_CARG - ASC")}));
        EXPECT_EQ(d.LstVwConsulta()->item(0)->data(Qt::UserRole).toInt(), 1);  // shown
        d.BtnCancelar()->click();
    }));

    // A later opening lists it, and saving again into the file keeps the
    // keys that are not written again.
    EXPECT_FALSE(Llamar([this](TZQBE& d) {
        EXPECT_EQ(Consultas(d), QStringList({QStringLiteral("SQL001")}));
        Escribe(d, 1, QStringLiteral("6"));
        // The fresh grid has nothing in row 4, so the E.NOM_CARG entry found below comes from the
        // earlier save. Saving updates keys in the existing file and does not start it over.
        d.GuardarExpresion(QStringLiteral("SQL001"));
        EXPECT_TRUE(Leer(QStringLiteral("SQL001.zqb")).contains(QStringLiteral("COD_EMPL=6\r\n")));
        EXPECT_TRUE(
            Leer(QStringLiteral("SQL001.zqb")).contains(QStringLiteral("E.NOM_CARG=JEFE DE AREA\r\n")));
        d.BtnCancelar()->click();
    }));
}

TEST_F(Qbe, NewQueryTakesTheFirstFreeName)
{
    // SQL001 is left out on purpose, so that the number of files (2) and the highest number in use
    // (3) differ.
    Escribir(QStringLiteral("SQL002.zqb"), QStringLiteral("[SQL]\r\nCOD_EMPL=1\r\n"));
    Escribir(QStringLiteral("SQL003.zqb"), QStringLiteral("[SQL]\r\nCOD_EMPL=2\r\n"));
    EXPECT_FALSE(Llamar([this](TZQBE& d) {
        EXPECT_EQ(d.Consultas(), 2);
        Escribe(d, 1, QStringLiteral("9"));
        d.SpdBttnNuevaClick(&d);  // the count says SQL003, which exists
        // The search starts at the count plus one and goes upward: 3 is taken, so 4 is used.
        // SQL001 is free but lies below the start.
        EXPECT_EQ(Consultas(d).last(), QStringLiteral("SQL004"));
        EXPECT_EQ(Leer(QStringLiteral("SQL002.zqb")), QStringLiteral("[SQL]\r\nCOD_EMPL=1\r\n"));
        EXPECT_EQ(Leer(QStringLiteral("SQL003.zqb")), QStringLiteral("[SQL]\r\nCOD_EMPL=2\r\n"));
        EXPECT_TRUE(Leer(QStringLiteral("SQL004.zqb")).contains(QStringLiteral("COD_EMPL=9")));

        // A query with nothing to write has no file, but its name is taken.
        TZQBE::SetCells(d.StringGrid1(), 1, 1, QString());
        TZQBE::SetCells(d.StringGrid1(), 1, 3, QString());
        d.SpdBttnNuevaClick(&d);
        EXPECT_EQ(Consultas(d).last(), QStringLiteral("SQL005"));
        EXPECT_EQ(Leer(QStringLiteral("SQL005.zqb")), QStringLiteral("<missing>"));
        // SQL005 exists just as a list item, so reaching SQL006 shows that names in the list count
        // as taken as well as files.
        d.SpdBttnNuevaClick(&d);
        EXPECT_EQ(Consultas(d).last(), QStringLiteral("SQL006"));
        // Deleting the query without file leaves its item.
        d.LstVwConsulta()->setCurrentRow(3);
        ASSERT_EQ(d.LstVwConsulta()->currentItem()->text(), QStringLiteral("SQL005"));
        d.SpdBttnBorraConsultaClick(&d);
        EXPECT_EQ(Consultas(d).size(), 5);
        d.BtnCancelar()->click();
    }));
}

TEST_F(Qbe, RenameRefusesSeparatorsParentAndTakenNamesAndDeleteRemovesTheFile)
{
    Escribir(QStringLiteral("Activos.zqb"), QStringLiteral("[SQL]\r\nCOD_EMPL=1\r\n"));
    Escribir(QStringLiteral("Retirados.zqb"), QStringLiteral("[SQL]\r\nCOD_EMPL=2\r\n"));
    EXPECT_FALSE(Llamar([this](TZQBE& d) {
        // Queries are listed by file name without the extension. The order matters, as the items
        // are picked by position below.
        ASSERT_EQ(Consultas(d), QStringList({QStringLiteral("Activos"), QStringLiteral("Retirados")}));
        QListWidgetItem* item = d.LstVwConsulta()->item(0);
        d.LstVwConsulta()->setCurrentItem(item);
        // "retirados" differs from an existing query in case alone and still counts as taken. The
        // name made of blanks is refused as empty.
        const QStringList malos = {QStringLiteral("a\\b"),      QStringLiteral("a/b"),
                                   QStringLiteral(".."),        QStringLiteral("..\\..\\fuera"),
                                   QStringLiteral("retirados"), QStringLiteral("  ")};
        for (const QString& malo : malos) {
            SCOPED_TRACE(malo.toStdString());
            // Each refused name brings up one message, so one answer is registered on every pass.
            TDialogService::Instance().ExpectMessage(mrOk, QStringLiteral("consulta"));
            item->setText(malo);  // as the in-place editor commits it
            // A refused name is put back in the item, so the list and the file on disk stay in
            // step.
            EXPECT_EQ(item->text(), QStringLiteral("Activos"));
            EXPECT_NE(Leer(QStringLiteral("Activos.zqb")), QStringLiteral("<missing>"));
        }
        // Blanks around an accepted name are trimmed before the file is renamed.
        item->setText(QStringLiteral("  Vigentes "));
        EXPECT_EQ(item->text(), QStringLiteral("Vigentes"));
        EXPECT_EQ(Leer(QStringLiteral("Activos.zqb")), QStringLiteral("<missing>"));
        // The content moved unchanged with the name, and no file is left under the old one.
        EXPECT_EQ(Leer(QStringLiteral("Vigentes.zqb")), QStringLiteral("[SQL]\r\nCOD_EMPL=1\r\n"));

        // Anterior / Siguiente walk the list and show each query.
        d.LstVwConsulta()->setCurrentItem(nullptr);
        // With true the call steps forward: from no selection to row 0, then to row 1, where it
        // stays.
        d.SpdBttnAnteriorClick(true);
        EXPECT_EQ(d.LstVwConsulta()->currentRow(), 0);
        EXPECT_EQ(Celda(d, 1), QStringLiteral("1"));
        d.SpdBttnAnteriorClick(true);
        EXPECT_EQ(d.LstVwConsulta()->currentRow(), 1);
        EXPECT_EQ(Celda(d, 1), QStringLiteral("2"));
        d.SpdBttnAnteriorClick(true);  // past the end: stays
        EXPECT_EQ(d.LstVwConsulta()->currentRow(), 1);

        // Row 1 is current after the walk, so the query deleted is Retirados.
        d.SpdBttnBorraConsultaClick(&d);
        EXPECT_EQ(Consultas(d), QStringList({QStringLiteral("Vigentes")}));
        EXPECT_EQ(d.Consultas(), 1);
        EXPECT_EQ(Leer(QStringLiteral("Retirados.zqb")), QStringLiteral("<missing>"));
        d.BtnCancelar()->click();
    }));
}

TEST_F(Qbe, PlaceholderSavedUnderAnotherFormatIsRewrittenWhenShown)
{
    // The date entry is a placeholder in another format, not a date, and OTRO_CAMPO matches none
    // of the dialog's fields.
    Escribir(QStringLiteral("Fechas.zqb"),
             QStringLiteral("[SQL]\r\nFEC_INGR=mm/dd/"
                            "yyyy\r\nNOM_EMPL=ANA\r\nOTRO_CAMPO=1\r\n[ORDER]\r\n0=COD_EMPL - ASC\r\n"));
    EXPECT_FALSE(Llamar([this](TZQBE& d) {
        d.LstVwConsulta()->setCurrentRow(0);
        d.LstVwConsultaClick(&d);
        // The old placeholder is recognised and replaced by that of the current format. Taken as a
        // value, it would count as a condition.
        EXPECT_EQ(Celda(d, 3), QStringLiteral("dd/mm/yyyy"));
        EXPECT_EQ(Celda(d, 2), QStringLiteral("ANA"));
        EXPECT_EQ(Orden(d), QStringList({QStringLiteral("COD_EMPL - ASC")}));
        // Showing the query is enough to write the file back. The placeholder's entry is the one
        // that changes: the key without a field and the sort section remain.
        EXPECT_EQ(Leer(QStringLiteral("Fechas.zqb")),
                  QStringLiteral("[SQL]\r\nFEC_INGR=dd/mm/"
                                 "yyyy\r\nNOM_EMPL=ANA\r\nOTRO_CAMPO=1\r\n[ORDER]\r\n0=COD_EMPL - ASC\r\n"));
        d.BtnCancelar()->click();
    }));
}

TEST_F(Qbe, FilterTabsFollowTheBaseQuery)
{
    filtroEmple = true;
    // Filter values map to rows one further down, so index 0 must show in row 1 of the filter
    // grid.
    empleado[0] = QStringLiteral("ANA");
    // These letters must tick boxes 1 and 5 and leave box 0 clear.
    indicador = QStringLiteral("IR");
    EXPECT_FALSE(Llamar([](TZQBE& d) {
        EXPECT_TRUE(d.TabConsultasVisible());  // the fields hold COD_EMPL
        EXPECT_TRUE(d.TabContratosVisible());
        EXPECT_TRUE(d.TabBiodataVisible());
        EXPECT_TRUE(d.CBAdicEmple()->isChecked());
        EXPECT_FALSE(d.CBAdicContr()->isChecked());
        EXPECT_EQ(TZQBE::Cells(d.SGAdicEmple(), 1, 1), QStringLiteral("ANA"));
        EXPECT_EQ(TZQBE::Cells(d.SGAdicEmple(), 0, 9), QStringLiteral("Nro. Documento"));
        EXPECT_EQ(TZQBE::Cells(d.SGAdicContr(), 0, 6), QStringLiteral("Clase de Nómina"));
        EXPECT_FALSE(d.CBIndActi(0)->isChecked());
        EXPECT_TRUE(d.CBIndActi(1)->isChecked());
        EXPECT_TRUE(d.CBIndActi(5)->isChecked());
        // The clear button reaches the filter tabs as well as the main grid: boxes and filter
        // values both go.
        d.SpdBttnLimpiarClick(&d);
        EXPECT_FALSE(d.CBIndActi(1)->isChecked());
        EXPECT_EQ(TZQBE::Cells(d.SGAdicEmple(), 1, 1), QString());
        d.BtnCancelar()->click();
    }));
    // Cancelled: the values passed in come back.
    EXPECT_TRUE(filtroEmple);
    // The values were cleared inside the dialog, so finding them here shows that cancelling does
    // not write the cleared state back.
    EXPECT_EQ(empleado[0], QStringLiteral("ANA"));
    EXPECT_EQ(indicador, QStringLiteral("IR"));

    lista.removeFirst();  // no COD_EMPL: no filter tab
    EXPECT_FALSE(Llamar([](TZQBE& d) {
        EXPECT_FALSE(d.TabConsultasVisible());
        d.BtnCancelar()->click();
    }));
}

TEST_F(Qbe, RendersAsAUsableScreen)
{
    lista[1].lStValoCampo = QStringLiteral("ANA%");
    EXPECT_FALSE(Llamar([](TZQBE& d) {
        Ordena(d, 2, false);
        // The environment variable chooses where the picture is written. Without it the file goes
        // to the system's temporary folder.
        const QString out =
            qEnvironmentVariable("OSTRAK_QBE_PNG", QDir::temp().filePath(QStringLiteral("zqbe.png")));
        ASSERT_TRUE(RenderToPng(d.Widget(), out));
        // The picture is read back from disk, so the size checks apply to the file itself and not
        // to the widget.
        const QImage img(out);
        EXPECT_EQ(img.width(), 636);
        EXPECT_EQ(img.height(), 366);
        // The grid's columns keep their widths.
        EXPECT_EQ(d.StringGrid1()->columnWidth(0), 180);
        EXPECT_EQ(d.StringGrid1()->columnWidth(1), 200);
        EXPECT_EQ(d.StringGrid1()->columnWidth(2), 29);
        EXPECT_EQ(d.StringGrid1()->columnWidth(3), 97);
        d.PageControl()->setCurrentIndex(1);
        // Written next to the first picture, so that both land in the folder chosen above.
        const QString filtros = QFileInfo(out).path() + QStringLiteral("/zqbe_consultas.png");
        ASSERT_TRUE(RenderToPng(d.Widget(), filtros));
        EXPECT_FALSE(QImage(filtros).isNull());
        d.BtnCancelar()->click();
    }));
}

}  // namespace

#include "test_ugndlg.moc"
