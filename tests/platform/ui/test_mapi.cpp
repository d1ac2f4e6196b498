// Simple MAPI over xdg-email, with a stand-in xdg-email script on PATH that
// records the argv it was started with and exits with a chosen code.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/core/AnsiText.h"
#include "platform/core/ShellApi.h"
#include "platform/ui/Mapi.h"
#include "support/QtPrinters.h"

namespace {

// Sends messages through the MAPI functions to a script in a temporary folder, then compares the
// result code and the arguments the script stored. SetUp writes the script, puts its folder first
// on PATH and tells it through environment variables where to record and how to exit; TearDown
// puts PATH and OSTRAK_HOME back. Recorded shows the last run alone, since the script empties its
// record at each start, so it has to be read before the next send.
class XdgEmail : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldPath = qgetenv("PATH");
        m_oldHome = qgetenv("OSTRAK_HOME");
        qputenv("OSTRAK_HOME", m_dir.filePath("home").toLocal8Bit());
        const QString script = m_dir.filePath("xdg-email");
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The record is created even for a run without arguments, which keeps that apart from no
        // run at all. A NUL ends each argument, so spaces and line breaks inside one survive.
        f.write(
            "#!/bin/sh\n"
            ": > \"$XDG_EMAIL_RECORD\"\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$XDG_EMAIL_RECORD\"; done\n"
            "exit \"${XDG_EMAIL_EXIT:-0}\"\n");
        f.close();
        // Without the execute bit the search along PATH would pass the script over.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", m_dir.path().toLocal8Bit() + ":" + m_oldPath);
        qputenv("XDG_EMAIL_RECORD", Record().toLocal8Bit());
        qputenv("XDG_EMAIL_EXIT", "0");
        // Null selects the xdg-email back end, so a replacement left by another test has no effect
        // here.
        SetMapiBackEnd(nullptr);
    }
    void TearDown() override
    {
        qputenv("PATH", m_oldPath);
        qputenv("OSTRAK_HOME", m_oldHome);
        qunsetenv("XDG_EMAIL_RECORD");
        qunsetenv("XDG_EMAIL_EXIT");
    }
    QString Record() const { return m_dir.filePath("argv.bin"); }
    // The arguments the stand-in received; null when it never ran.
    QStringList Recorded() const
    {
        QFile f(Record());
        // Only the script creates this file, so a failure to open it means the client was not
        // started.
        if (!f.open(QIODevice::ReadOnly))
            return {"<not run>"};
        QStringList args;
        for (const QByteArray& a : f.readAll().split('\0'))
            args << QString::fromUtf8(a);
        // Each argument ends with a NUL, so the split leaves one empty piece at the end: "a\0b\0"
        // gives "a", "b" and "".
        args.removeLast();
        return args;
    }

    // A new folder for each test, removed with the fixture, so no record from an earlier test can
    // be found.
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    QByteArray m_oldHome;
};

MapiRecipDesc Recip(ULONG cls, const QByteArray& name, const QByteArray& address)
{
    MapiRecipDesc r;
    r.ulRecipClass = cls;
    r.lpszName = name;
    r.lpszAddress = address;
    return r;
}

}  // namespace

TEST_F(XdgEmail, TheMessageBecomesXdgEmailArgumentsWithoutAShell)
{
    // The To recipients stand apart on purpose: Cc and Bcc turn into options, while both To
    // addresses are gathered at the end of the command line. "SMTP:" is cut off where present, and
    // display names such as "Ana" are not passed on.
    MapiRecipDesc recips[] = {
        Recip(MAPI_TO, "Ana", "SMTP:ana@example.com"),
        Recip(MAPI_CC, "jefe@example.com", "SMTP:jefe@example.com"),
        Recip(MAPI_TO, "bruno@example.com", "bruno@example.com"),
        Recip(MAPI_BCC, "Archivo", "SMTP:archivo@example.com"),
    };
    MapiFileDesc files[2];
    files[0].lpszPathName = "/tmp/carta uno.rtf";
    files[0].lpszFileName = "carta uno.rtf";
    // Run by a shell, this name would create a file called x in the working directory, which the
    // last check looks for. The path is what gets attached; the separate file name "x.pdf" does
    // not show up in the arguments.
    files[1].lpszPathName = StringToAnsi(QString::fromUtf8("/tmp/año;$(touch x).pdf"));
    files[1].lpszFileName = "x.pdf";
    MapiMessage m;
    // The message fields hold code page 1252 bytes, while the script has to receive UTF-8, as
    // --utf8 announces.
    m.lpszSubject = StringToAnsi(QString::fromUtf8("Liquidación `id` $HOME"));
    m.lpszNoteText = StringToAnsi(QString::fromUtf8("Señor:\n\"adjunto\" ; rm -rf /"));
    m.nRecipCount = 4;
    m.lpRecips = recips;
    m.nFileCount = 2;
    m.lpFiles = files;
    EXPECT_EQ(MAPISendMail(0, 0, &m, MAPI_DIALOG), SUCCESS_SUCCESS);
    EXPECT_EQ(
        Recorded(),
        QStringList({"--utf8", "--subject", QString::fromUtf8("Liquidación `id` $HOME"), "--body",
                     QString::fromUtf8("Señor:\n\"adjunto\" ; rm -rf /"), "--cc", "jefe@example.com", "--bcc",
                     "archivo@example.com", "--attach", "/tmp/carta uno.rtf", "--attach",
                     QString::fromUtf8("/tmp/año;$(touch x).pdf"), "ana@example.com", "bruno@example.com"}));
    EXPECT_FALSE(QFile::exists("x")) << "nothing went through a shell";
}

TEST_F(XdgEmail, ExitCodesGiveMapiResults)
{
    MapiRecipDesc to = Recip(MAPI_TO, "ana@example.com", "SMTP:ana@example.com");
    MapiMessage m;
    m.nRecipCount = 1;
    m.lpRecips = &to;
    // Of these codes, 3 alone gives MAPI_E_LOGIN_FAILURE, the result also expected below when the
    // program cannot be started; the other nonzero codes give the general failure.
    const QList<QPair<QByteArray, ULONG>> cases = {
        {"0", SUCCESS_SUCCESS},      {"1", MAPI_E_FAILURE}, {"2", MAPI_E_FAILURE},
        {"3", MAPI_E_LOGIN_FAILURE}, {"4", MAPI_E_FAILURE}, {"5", MAPI_E_FAILURE},
    };
    for (const auto& c : cases) {
        qputenv("XDG_EMAIL_EXIT", c.first);
        EXPECT_EQ(MAPISendMail(0, 0, &m, MAPI_DIALOG), c.second) << "exit " << c.first.constData();
        // An empty subject and body add no options, so just the encoding switch and the address
        // remain.
        EXPECT_EQ(Recorded(), QStringList({"--utf8", "ana@example.com"}));
    }
    // No mail client program at all.
    TXdgEmailBackEnd missing("ostrak-no-such-mail-client");
    // The back end is called directly, leaving the installed one as it is.
    EXPECT_EQ(missing.SendMail(0, 0, m, MAPI_DIALOG), MAPI_E_LOGIN_FAILURE);
}

TEST_F(XdgEmail, BadMessagesAndOptionLikeAddressesNeverStartTheClient)
{
    // Once "SMTP:" is cut off, the first address would read as an option and the second as a file
    // path.
    MapiRecipDesc sneaky[] = {Recip(MAPI_TO, "--attach", "SMTP:--attach"),
                              Recip(MAPI_TO, "/etc/passwd", "SMTP:/etc/passwd")};
    MapiMessage m;
    m.nRecipCount = 2;
    m.lpRecips = sneaky;
    EXPECT_EQ(MAPISendMail(0, 0, &m, MAPI_DIALOG), MAPI_E_INVALID_RECIPS);
    EXPECT_EQ(MAPISendMail(0, 0, nullptr, MAPI_DIALOG), MAPI_E_INVALID_MESSAGE);
    // One file is announced but no array is set, so the count has to be checked before the array
    // is read.
    MapiMessage countWithoutArray;
    countWithoutArray.nFileCount = 1;
    EXPECT_EQ(MAPISendMail(0, 0, &countWithoutArray, MAPI_DIALOG), MAPI_E_INVALID_MESSAGE);
    // One look covers all three calls, as any start of the script would have created the record.
    EXPECT_EQ(Recorded(), QStringList({"<not run>"}));
}

TEST_F(XdgEmail, ANameResolvesToItself)
{
    MapiRecipDesc* r = nullptr;
    EXPECT_EQ(MAPIResolveName(0, 0, "ana@example.com", MAPI_DIALOG, 0, &r), SUCCESS_SUCCESS);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ulRecipClass, MAPI_TO);
    EXPECT_EQ(r->lpszName, "ana@example.com");
    EXPECT_EQ(r->lpszAddress, "SMTP:ana@example.com");
    // The descriptor was allocated by the call and is handed back through MAPIFreeBuffer.
    MAPIFreeBuffer(r);
    // The pointer still holds the freed address here, so the null check after it shows that a
    // failed lookup resets it.
    EXPECT_EQ(MAPIResolveName(0, 0, "  ", MAPI_DIALOG, 0, &r), MAPI_E_UNKNOWN_RECIPIENT);
    EXPECT_EQ(r, nullptr);
}

TEST_F(XdgEmail, TheBackEndCanBeSwapped)
{
    auto recorder = std::make_shared<TRecordingMapiBackEnd>();
    // Results are used up in order: the first send takes MAPI_USER_ABORT, and the second finds the
    // list empty and succeeds.
    recorder->SendResults = {MAPI_USER_ABORT};
    auto previous = SetMapiBackEnd(recorder);
    EXPECT_NE(dynamic_cast<TXdgEmailBackEnd*>(previous.get()), nullptr);
    MapiMessage m;
    m.lpszSubject = "x";
    EXPECT_EQ(MAPISendMail(7, 9, &m, MAPI_LOGON_UI | MAPI_DIALOG), MAPI_USER_ABORT);
    EXPECT_EQ(MAPISendMail(7, 9, &m, MAPI_DIALOG), SUCCESS_SUCCESS);
    ASSERT_EQ(recorder->Sends.size(), 2);
    EXPECT_EQ(recorder->Sends[0].Session, 7u);
    EXPECT_EQ(recorder->Sends[0].UiParam, 9u);
    EXPECT_EQ(recorder->Sends[0].Flags, MAPI_LOGON_UI | MAPI_DIALOG);
    EXPECT_EQ(Recorded(), QStringList({"<not run>"}));
    SetMapiBackEnd(nullptr);
    EXPECT_EQ(MAPISendMail(0, 0, &m, MAPI_DIALOG), SUCCESS_SUCCESS);
    EXPECT_EQ(Recorded(), QStringList({"--utf8", "--subject", "x"}));
}
