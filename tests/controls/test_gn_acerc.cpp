// The about dialog: its labels from the hand-over values and the system
// figures (memory from the kernel's meminfo, free space of the current
// folder, the program's own path).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QStorageInfo>

#include "controls/Gn_acerc.h"
#include "platform/core/SysInfo.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Dialogs.h"

namespace {

// Reads the total separately from the code under test, so the two can be compared. The result is
// in kB, or 0 when the file cannot be opened or has no such line.
quint64 memTotalKb()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The label is 9 characters long. The rest is padded with spaces, so it is simplified
        // before its first field, the number, is taken.
        if (line.startsWith("MemTotal:"))
            return line.mid(9).simplified().split(' ').value(0).toULongLong();
    }
    return 0;
}

// Copies of what the labels held while the dialog was open, so the tests can check them after it
// has closed. The sizes stay 0 if the driver never runs.
struct Shown {
    QString caption, archivo, fechaCliente, fechaServidor, versionCliente, versionServidor, libre, total,
        usada;
    QString formCaption;
    int width = 0, height = 0;
};

// Shows the dialog modally; the driver reads the labels and closes it with
// its button.
Shown show(TFrmGnAcerc* form)
{
    Shown s;
    // The driver has to be registered before ShowModal, which does not return until the dialog
    // closes. It fills the local result by reference and clicks the button last, once everything
    // has been read. The form is not deleted here, so a test can show it again.
    TDialogService::Instance().ExpectModal([&](TForm*) {
        s.caption = form->LblCaption->Caption();
        s.archivo = form->lblArchivo->Caption();
        s.fechaCliente = form->LblFechaCliente->Caption();
        s.fechaServidor = form->LblFechaServidor->Caption();
        s.versionCliente = form->nVersionCliente->Caption();
        s.versionServidor = form->nVersionServidor->Caption();
        s.libre = form->lblLibre->Caption();
        s.total = form->LblMemoriaTotal->Caption();
        s.usada = form->LblMemoriaUsada->Caption();
        s.formCaption = form->Caption();
        s.width = form->Width();
        s.height = form->Height();
        form->OkButton->Button()->click();
    });
    EXPECT_EQ(form->ShowModal(), mrCancel) << "the close button closes the dialog";
    return s;
}

}  // namespace

TEST(SysInfo, MemoryLoadIsTheUsedShareOfTheTotal)
{
    // Values in kB become bytes, 1000 kB giving 1024000. The load is the used share in whole per
    // cent: (1000 - 250) / 1000 is 75. In the last case the unreadable total is passed over for
    // the next one, and the available memory is cut to the total, since 3000 of 2000 kB would make
    // the load negative.
    struct Case {
        const char* text;
        quint64 total, avail;
        int load;
    } cases[] = {
        {"MemTotal:  1000 kB\nMemFree:  100 kB\nMemAvailable:  250 kB\n", 1024000, 256000, 75},
        {"MemTotal: 1000 kB\nMemFree: 100 kB\n", 1024000, 102400, 90},  // no MemAvailable: MemFree
        {"MemAvailable: 10 kB\n", 0, 0, 0},                             // no total: nothing
        {"MemTotal: 3 kB\nMemAvailable: 1 kB\n", 3072, 1024, 66},       // rounded down
        {"garbage\nMemTotal: x kB\nMemTotal: 2000 kB\nMemAvailable: 3000 kB\n", 2048000, 2048000, 0},
    };
    for (const Case& c : cases) {
        const TMemoryStatus s = ParseMemInfo(QByteArray(c.text));
        EXPECT_EQ(s.TotalPhys, c.total) << c.text;
        EXPECT_EQ(s.AvailPhys, c.avail) << c.text;
        EXPECT_EQ(s.MemoryLoad, c.load) << c.text;
    }
    // The installed total does not change between two readings, so it must match exactly. The load
    // moves all the time and is checked only for its range.
    const TMemoryStatus now = GlobalMemoryStatus();
    EXPECT_EQ(now.TotalPhys, memTotalKb() * 1024);
    EXPECT_GT(now.MemoryLoad, 0);
    EXPECT_LE(now.MemoryLoad, 100);
    EXPECT_EQ(ProgramPath(), QCoreApplication::applicationFilePath());
}

TEST(AboutBox, LabelsFromTheHandOverValuesAndTheSystemFigures)
{
    ResetFormatSettings();
    auto* form = TForm::Create<TFrmGnAcerc>(nullptr);
    // After the name and the file come two pairs, each a date followed by a version: first the
    // client's, then the server's. All four values differ, so a swapped label would show up.
    form->PGn_Acercade(QStringLiteral("Nomina - Pagos - Liquidacion  "),
                       QStringLiteral("C:\\OSTRAK\\NOMINA.EXE"), QStringLiteral("01/02/2024"),
                       QStringLiteral("5.1.0.3"), QStringLiteral("03/04/2024"), QStringLiteral("5.1.0.4"));
    const Shown s = show(form);
    EXPECT_EQ(s.formCaption, QStringLiteral("Acerca de OSTRAK"));
    // The size is read while the dialog is open, so it is the size the user sees.
    EXPECT_EQ(s.width, 357);
    EXPECT_EQ(s.height, 424);
    EXPECT_EQ(s.caption, QStringLiteral("Liquidacion")) << "the part after the last hyphen, trimmed";
    EXPECT_EQ(s.archivo, QStringLiteral("c:\\ostrak\\nomina.exe"));
    EXPECT_EQ(s.fechaCliente, QStringLiteral("01/02/2024"));
    EXPECT_EQ(s.fechaServidor, QStringLiteral("03/04/2024"));
    EXPECT_EQ(s.versionCliente, QStringLiteral("5.1.0.3"));
    EXPECT_EQ(s.versionServidor, QStringLiteral("5.1.0.4"));

    // The expected text is grouped with commas whatever the system language: 16384000 becomes
    // "16,384,000 KB".
    const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(s.total, grouped.toString(qulonglong(memTotalKb())) + QStringLiteral(" KB"));
    const QRegularExpressionMatch load = QRegularExpression(QStringLiteral("^(\\d{1,3}) %$")).match(s.usada);
    // Without a match the captured text would be empty and convert to 0, so the test stops here
    // instead of comparing a meaningless number.
    ASSERT_TRUE(load.hasMatch()) << s.usada.toStdString();
    // Memory use changes between the dialog's reading and this one, hence the margin of 10 points.
    EXPECT_NEAR(load.captured(1).toInt(), GlobalMemoryStatus().MemoryLoad, 10);
    const QRegularExpressionMatch free =
        QRegularExpression(QStringLiteral("^([\\d,]+) MB libres$")).match(s.libre);
    ASSERT_TRUE(free.hasMatch()) << s.libre.toStdString();
    // Other programs may write to the disk between the two readings. The margin is 64 MB plus one
    // per cent, so with 10000 MB free a difference of 164 MB still passes. The grouping commas
    // must be removed before the text converts to a number.
    const double mb = QStorageInfo(QDir::currentPath()).bytesAvailable() / 1024.0 / 1024.0;
    EXPECT_NEAR(free.captured(1).remove(QLatin1Char(',')).toDouble(), mb, 64.0 + mb * 0.01);
    // The form was created without an owner, so the test has to delete it.
    delete form;
}

TEST(AboutBox, NamesWithoutHyphenOrWithoutFile)
{
    auto* form = TForm::Create<TFrmGnAcerc>(nullptr);
    // With no hyphen the whole name is the title, still trimmed. The dates and versions are left
    // empty because this test does not look at them.
    form->PGn_Acercade(QStringLiteral("  Nomina  "), QStringLiteral("Nomina.EXE"), {}, {}, {}, {});
    Shown s = show(form);
    EXPECT_EQ(s.caption, QStringLiteral("Nomina"));
    EXPECT_EQ(s.archivo, QStringLiteral("nomina.exe"));

    // The option is set after the names were handed over and shown once in lower case. The form
    // must therefore have kept the original spelling and work the label out again from that.
    form->SetKeepFileNameCase(true);
    s = show(form);
    EXPECT_EQ(s.archivo, QStringLiteral("Nomina.EXE")) << "the ancestor forms' copies keep the case";
    delete form;

    // A new form is needed, because the title label of the first one has already been overwritten
    // and its design text could no longer be seen.
    form = TForm::Create<TFrmGnAcerc>(nullptr);
    form->PGn_Acercade(QStringLiteral("Nomina - Pagos"), QString(), {}, {}, {}, {});
    s = show(form);
    EXPECT_EQ(s.archivo, QCoreApplication::applicationFilePath().toLower()) << "the program's own path";
    // The name has a part after the hyphen, but with an empty file name it is not used for the
    // title either.
    EXPECT_EQ(s.caption, QStringLiteral("OSTRAK")) << "the title label keeps its design text";
    delete form;
}
