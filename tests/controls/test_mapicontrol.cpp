// The MAPI mail component through the recording back end (structures, flags,
// result boxes and events) and one real send through a stand-in xdg-email.
#include <gtest/gtest.h>

#include <QFile>
#include <QMetaObject>
#include <QMetaProperty>
#include <QTemporaryDir>

#include <memory>

#include "controls/MapiControl.h"
#include "platform/core/ShellApi.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Mapi.h"
#include "support/QtPrinters.h"

namespace {

// Sends end up in a recording back end instead of a mail program. The fixture shares ownership of
// it, so tests can prepare its answers before a send and read the records afterwards. The
// component starts complete enough to send, and each test changes only what it is about.
class MapiControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_backEnd = std::make_shared<TRecordingMapiBackEnd>();
        SetMapiBackEnd(m_backEnd);
        // Both the profile and the password must be filled in, or Sendmail stops with a login
        // failure before it reaches the back end.
        m_mail.SetProfile("Outlook");
        m_mail.SetPassword("secreto");
        m_mail.SetSubject(QString::fromUtf8("Liquidación"));
        m_mail.SetBody("Adjunto su liquidacion.");
        m_mail.SetFromName("Personal");
        m_mail.SetFromAdress("personal@example.com");
        // An arbitrary but recognisable handle, looked for later in the window parameter of the
        // send.
        m_mail.ApplicationHandle = 0x1234;
        m_mail.OnSuccess = [this](TComponent*) { m_events << "success"; };
        m_mail.OnUserAbort = [this](TComponent*) { m_events << "abort"; };
        // The number of boxes already shown goes into the recorded text. This way "error 2 after 1
        // boxes" proves not just that both happened, but that the box came before the event.
        m_mail.OnMapiError = [this](TComponent* sender, int code) {
            EXPECT_EQ(sender, &m_mail);
            m_events << QString("error %1 after %2 boxes")
                            .arg(code)
                            .arg(TDialogService::Instance().Shown(TDialogKind::Message).size());
        };
    }
    // The back end is set globally, so it has to be removed or the recorder would stay in place
    // for later tests.
    void TearDown() override { SetMapiBackEnd(nullptr); }

    std::shared_ptr<TRecordingMapiBackEnd> m_backEnd;
    TMapiControl m_mail;
    QStringList m_events;
};

// Turns UTF-8 literals into the string list that Assign takes.
QStringList Lines(std::initializer_list<const char*> lines)
{
    QStringList out;
    for (const char* l : lines)
        out << QString::fromUtf8(l);
    return out;
}

}  // namespace

TEST_F(MapiControlTest, TheMessageRecipientAndFileRecords)
{
    // The two main recipients differ on purpose: one is an address and the other a plain name.
    m_mail.Recipients()->Assign(Lines({"ana@example.com", "Bruno Diaz"}));
    m_mail.CopyTo()->Assign(Lines({"jefe@example.com"}));
    m_mail.AttachedFiles()->Assign(Lines({"C:\\Docs\\Cartas\\carta.rtf"}));
    m_mail.Sendmail();

    ASSERT_EQ(m_backEnd->Sends.size(), 1);
    const auto& s = m_backEnd->Sends[0];
    EXPECT_EQ(s.Session, 0u);
    EXPECT_EQ(s.UiParam, 0x1234u);
    // Without ShowDialog being set, the only flag sent is MAPI_DIALOG.
    EXPECT_EQ(s.Flags, MAPI_DIALOG);
    EXPECT_EQ(s.Message.ulReserved, 0u);
    // The subject leaves as single-byte text: the accented o is the one byte F3, where UTF-8 would
    // need two.
    EXPECT_EQ(s.Message.lpszSubject, QByteArray("Liquidaci\xf3n"));
    EXPECT_EQ(s.Message.lpszNoteText, "Adjunto su liquidacion.");
    // Unused fields must be null and not just empty, so that the receiving side sees them as not
    // given.
    EXPECT_TRUE(s.Message.lpszMessageType.isNull());
    EXPECT_TRUE(s.Message.lpszDateReceived.isNull());
    EXPECT_TRUE(s.Message.lpszConversationID.isNull());
    EXPECT_EQ(s.Message.flFlags, MAPI_RECEIPT_REQUESTED);
    ASSERT_TRUE(s.HasOriginator);
    EXPECT_EQ(s.Originator.ulRecipClass, MAPI_ORIG);
    EXPECT_EQ(s.Originator.lpszName, "Personal");
    EXPECT_EQ(s.Originator.lpszAddress, "personal@example.com");
    EXPECT_EQ(s.Originator.ulEIDSize, 0u);
    EXPECT_EQ(s.Originator.lpEntryID, nullptr);

    // The count in the message and the length of the array are separate values in the MAPI
    // structure and have to agree, here 2 main recipients plus 1 copy.
    EXPECT_EQ(s.Message.nRecipCount, 3u);
    ASSERT_EQ(s.Recips.size(), 3);
    // Main recipients come first and copies after them, each in list order. The name field keeps
    // the line as typed, while the address gets the SMTP: prefix, even when the line is only a
    // name.
    const QList<std::tuple<ULONG, QByteArray, QByteArray>> recips = {
        {MAPI_TO, "ana@example.com", "SMTP:ana@example.com"},
        {MAPI_TO, "Bruno Diaz", "SMTP:Bruno Diaz"},
        {MAPI_CC, "jefe@example.com", "SMTP:jefe@example.com"},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.Recips[i].ulReserved, 0u) << i;
        EXPECT_EQ(s.Recips[i].ulRecipClass, std::get<0>(recips[i])) << i;
        EXPECT_EQ(s.Recips[i].lpszName, std::get<1>(recips[i])) << i;
        EXPECT_EQ(s.Recips[i].lpszAddress, std::get<2>(recips[i])) << i;
        EXPECT_EQ(s.Recips[i].ulEIDSize, 0u) << i;
        EXPECT_EQ(s.Recips[i].lpEntryID, nullptr) << i;
    }
    EXPECT_EQ(s.Message.nFileCount, 1u);
    ASSERT_EQ(s.Files.size(), 1);
    EXPECT_EQ(s.Files[0].ulReserved, 0u);
    EXPECT_EQ(s.Files[0].flFlags, 0u);
    // All bits set, which is -1 as a signed number, is how MAPI marks an attachment with no
    // position in the text.
    EXPECT_EQ(s.Files[0].nPosition, 0xFFFFFFFFu);
    EXPECT_EQ(s.Files[0].lpszPathName, "C:\\Docs\\Cartas\\carta.rtf");
    // The path is passed whole, but the name shown is only the part after the last separator.
    EXPECT_EQ(s.Files[0].lpszFileName, "carta.rtf");
    EXPECT_EQ(s.Files[0].lpFileType, nullptr);
    // Sendmail fills this list as it builds the file records.
    EXPECT_EQ(m_mail.DisplayFileName()->ToStringList(), QStringList({"carta.rtf"}));
    EXPECT_EQ(m_events, QStringList({"success"}));
}

TEST_F(MapiControlTest, BlindCopiesNoAttachmentsAndTheDialogFlags)
{
    m_mail.BlindCopyTo()->Assign(Lines({"archivo@example.com"}));
    // A path with forward slashes and a bare file name. The second has no folder to cut off and
    // must come through unchanged.
    m_mail.AttachedFiles()->Assign(Lines({"/home/u/a.pdf", "b.txt"}));
    m_mail.SetShowDialog(true);
    m_mail.Sendmail();
    // The same component sends again, so this also checks that nothing from the first send is
    // carried over.
    m_mail.SetShowDialog(false);
    m_mail.AttachedFiles()->Clear();
    m_mail.Sendmail();
    ASSERT_EQ(m_backEnd->Sends.size(), 2);
    // The flags add up as 1 + 2 + 8 = 11. With ShowDialog off only the 8 is left.
    EXPECT_EQ(m_backEnd->Sends[0].Flags, MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG);
    EXPECT_EQ(m_backEnd->Sends[0].Flags, 11u);
    // A message with nobody but a blind copy is still sent.
    ASSERT_EQ(m_backEnd->Sends[0].Recips.size(), 1);
    EXPECT_EQ(m_backEnd->Sends[0].Recips[0].ulRecipClass, MAPI_BCC);
    EXPECT_EQ(m_backEnd->Sends[0].Message.nFileCount, 2u);
    EXPECT_EQ(m_backEnd->Sends[0].Files[1].lpszFileName, "b.txt");
    EXPECT_EQ(m_backEnd->Sends[1].Flags, 8u);
    EXPECT_EQ(m_backEnd->Sends[1].Message.nFileCount, 0u);
    EXPECT_TRUE(m_backEnd->Sends[1].Files.isEmpty());
    // The second send emptied the list of names that the first had filled.
    EXPECT_EQ(m_mail.DisplayFileName()->Count(), 0);
}

TEST_F(MapiControlTest, EachResultCodeGivesItsBoxAndEvent)
{
    struct Case {
        ULONG code;
        const char* box;
        const char* event;
    };
    // Only the general failure and the login failure put up a box. The other two errors leave it
    // to the event to tell the user, and an abort has an event of its own and does not count as an
    // error.
    const QList<Case> cases = {
        {SUCCESS_SUCCESS, nullptr, "success"},
        {MAPI_USER_ABORT, nullptr, "abort"},
        {MAPI_E_FAILURE, "Fallo en el Envio del Correo", "error 2 after 1 boxes"},
        {MAPI_E_LOGIN_FAILURE, "Fallo al Iniciar Session", "error 3 after 1 boxes"},
        {MAPI_E_ATTACHMENT_NOT_FOUND, nullptr, "error 11 after 0 boxes"},
        {MAPI_E_UNKNOWN_RECIPIENT, nullptr, "error 14 after 0 boxes"},
    };
    m_mail.Recipients()->Add("ana@example.com");
    for (const Case& c : cases) {
        // The box record and the events are cleared for each case, because the counts below refer
        // to one send only.
        TDialogService::Instance().CheckAndReset();
        m_events.clear();
        m_backEnd->SendResults = {c.code};
        if (c.box)
            TDialogService::Instance().ExpectMessage(mrOk, QString("^%1$").arg(c.box));
        EXPECT_NO_THROW(m_mail.Sendmail()) << c.code;
        EXPECT_EQ(m_events, QStringList({c.event})) << c.code;
        const auto shown = TDialogService::Instance().Shown(TDialogKind::Message);
        // The first box is read below, so a wrong count has to end the test here.
        ASSERT_EQ(shown.size(), c.box ? 1 : 0) << c.code;
        if (c.box) {
            EXPECT_EQ(shown[0].DlgType, mtError);
            EXPECT_EQ(shown[0].Buttons, QStringList({"OK"}));
        }
    }
    // Unassigned events are skipped.
    m_mail.OnSuccess = nullptr;
    m_mail.OnMapiError = nullptr;
    // The two results serve the two sends in turn, so each of the handlers just removed is missed
    // once.
    m_backEnd->SendResults = {SUCCESS_SUCCESS, 26};
    EXPECT_NO_THROW(m_mail.Sendmail());
    EXPECT_NO_THROW(m_mail.Sendmail());
}

TEST_F(MapiControlTest, NoProfileOrPasswordIsALoginFailureAndNothingIsSent)
{
    // Either value missing is enough to fail, and both missing still gives one box and one event.
    const QList<QPair<QString, QString>> cases = {{"", "secreto"}, {"Outlook", ""}, {"", ""}};
    m_mail.Recipients()->Add("ana@example.com");
    for (const auto& c : cases) {
        TDialogService::Instance().CheckAndReset();
        m_events.clear();
        m_mail.SetProfile(c.first);
        m_mail.SetPassword(c.second);
        TDialogService::Instance().ExpectMessage(mrOk, "^Fallo al Iniciar Session$");
        m_mail.Sendmail();
        EXPECT_EQ(m_events, QStringList({"error 3 after 1 boxes"}));
    }
    // Checked after all three cases. As the back end was never called, the login failure comes
    // from the component itself and not from a result code.
    EXPECT_TRUE(m_backEnd->Sends.isEmpty());
}

TEST_F(MapiControlTest, ResolvedMainRecipientsAndSkippedNames)
{
    // With this set, each main recipient is looked up before the send. The three names cover a
    // lookup with a known address, one that fails and one with nothing prepared for it.
    m_mail.SetResolveName(true);
    m_mail.Recipients()->Assign(Lines({"Ana", "Nadie", "Bruno"}));
    m_mail.CopyTo()->Assign(Lines({"jefe@example.com"}));
    m_backEnd->ResolveFailures = {{"Nadie", MAPI_E_UNKNOWN_RECIPIENT}};
    m_backEnd->ResolvedAddresses = {{"Ana", "SMTP:ana@example.com"}};
    m_mail.Sendmail();
    // The failed lookup counts too, and it does not stop the names after it from being looked up.
    ASSERT_EQ(m_backEnd->Resolves.size(), 3) << "copy recipients are not resolved";
    for (const auto& r : m_backEnd->Resolves) {
        EXPECT_EQ(r.Session, 0u);
        // Lookups carry no window handle, although the send itself passes the application's.
        EXPECT_EQ(r.UiParam, 0u);
        EXPECT_EQ(r.Flags, MAPI_DIALOG);
    }
    ASSERT_EQ(m_backEnd->Sends.size(), 1);
    const auto& s = m_backEnd->Sends[0];
    // Four names less the failed one. The others close the gap and keep their order, so Bruno
    // moves to index 1.
    EXPECT_EQ(s.Message.nRecipCount, 3u) << "the name that did not resolve is left out";
    ASSERT_EQ(s.Recips.size(), 3);
    // A resolved address is used exactly as returned; adding the prefix again would double it.
    EXPECT_EQ(s.Recips[0].lpszAddress, "SMTP:ana@example.com");
    EXPECT_EQ(s.Recips[0].ulRecipClass, MAPI_TO);
    EXPECT_EQ(s.Recips[1].lpszName, "Bruno");
    EXPECT_EQ(s.Recips[2].ulRecipClass, MAPI_CC);
    EXPECT_EQ(s.Recips[2].lpszAddress, "SMTP:jefe@example.com");
}

TEST_F(MapiControlTest, ResetEmptiesTheMessageAndKeepsTheRest)
{
    TStringList source;
    source.Add("ana@example.com");
    m_mail.SetRecipients(&source);
    // Adding a line to the source after the call shows that the component does not keep a link to
    // the caller's list, so the caller may change or destroy it.
    source.Add("otro@example.com");
    EXPECT_EQ(m_mail.Recipients()->Count(), 1) << "the lines are copied";
    m_mail.CopyTo()->Add("c");
    m_mail.BlindCopyTo()->Add("b");
    m_mail.AttachedFiles()->Add("/tmp/a.txt");
    m_mail.SetShowDialog(true);
    m_mail.SetResolveName(true);
    // A send is needed before Reset, since DisplayFileName is filled only by sending and would
    // otherwise be empty anyway.
    m_mail.Sendmail();
    m_mail.Reset();
    EXPECT_EQ(m_mail.Subject(), "");
    EXPECT_EQ(m_mail.Body(), "");
    EXPECT_EQ(m_mail.FromName(), "");
    EXPECT_EQ(m_mail.FromAdress(), "");
    for (TStrings* list : {m_mail.Recipients(), m_mail.CopyTo(), m_mail.BlindCopyTo(), m_mail.AttachedFiles(),
                           m_mail.DisplayFileName()})
        EXPECT_EQ(list->Count(), 0);
    // Reset clears what belongs to one message. The profile, the password and the options belong
    // to the component and stay, so the next message can be sent without setting them again.
    EXPECT_EQ(m_mail.Profile(), "Outlook");
    EXPECT_TRUE(m_mail.HasPassword());
    EXPECT_TRUE(m_mail.ShowDialog());
    EXPECT_TRUE(m_mail.ResolveName());
    m_events.clear();
    m_mail.Sendmail();
    EXPECT_EQ(m_events, QStringList({"success"})) << "events and credentials stay";
    // An empty recipient list does not stop a send.
    EXPECT_EQ(m_backEnd->Sends.last().Message.nRecipCount, 0u);
}

// Qt's property system lists what the class publishes. The password is missing from it, so code
// that walks or saves the properties does not come across it.
TEST_F(MapiControlTest, ThePasswordIsNotPublished)
{
    const QMetaObject* meta = m_mail.metaObject();
    EXPECT_EQ(meta->indexOfProperty("Password"), -1);
    // Lookup is by exact name, including the spelling of FromAdress, so renaming a property breaks
    // this check.
    for (const char* name :
         {"Profile", "ResolveName", "Subject", "Body", "FromName", "FromAdress", "Recipients", "CopyTo",
          "BlindCopyTo", "AttachedFiles", "DisplayFileName", "ShowDialog", "UseAppHandle"})
        EXPECT_GE(meta->indexOfProperty(name), 0) << name;
    // This list is a result of sending, so it can be read but not assigned as a property.
    EXPECT_FALSE(meta->property(meta->indexOfProperty("DisplayFileName")).isWritable());
}

// Runs without the fixture, because this send has to pass through the default back end to a real
// child process.
TEST(MapiControlXdgEmail, OneSendThroughTheDesktopMailClient)
{
    QTemporaryDir dir;
    const QString record = dir.filePath("argv.bin");
    QFile script(dir.filePath("xdg-email"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script empties its record file and then writes each argument followed by a zero byte.
    // Arguments cannot contain that byte, so the ones with spaces come back whole. Its exit code 0
    // is what the component reports as success.
    script.write(
        "#!/bin/sh\n: > \"$XDG_EMAIL_RECORD\"\n"
        "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$XDG_EMAIL_RECORD\"; done\nexit 0\n");
    script.close();
    // Without the execute permission the script could not be started from the search path.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldHome = qgetenv("OSTRAK_HOME");
    // The script's folder goes in front, so it is found before an installed xdg-email, and the old
    // path is kept for the other programs.
    qputenv("PATH", dir.path().toLocal8Bit() + ":" + oldPath);
    qputenv("OSTRAK_HOME", dir.filePath("home").toLocal8Bit());
    qputenv("XDG_EMAIL_RECORD", record.toLocal8Bit());
    // With no back end set, mail goes to the desktop client.
    SetMapiBackEnd(nullptr);
    // The log is shared by the whole program. It is cleared so that the checks at the end see only
    // the calls of this send.
    ClearShellLog();

    TMapiControl mail;
    QStringList events;
    mail.OnSuccess = [&](TComponent*) { events << "success"; };
    mail.SetProfile("Escritorio");
    mail.SetPassword("clave-que-no-sale");
    mail.SetSubject(QString::fromUtf8("Liquidación"));
    mail.SetBody("Adjunto.");
    mail.Recipients()->Assign(Lines({"ana@example.com", "bruno@example.com"}));
    mail.CopyTo()->Assign(Lines({"jefe@example.com"}));
    mail.BlindCopyTo()->Assign(Lines({"archivo@example.com"}));
    mail.AttachedFiles()->Assign(Lines({"/tmp/liq 01.pdf"}));
    mail.Sendmail();
    // The environment is restored before the first check that can end the test, so a failure does
    // not leave later tests with the changed path.
    qputenv("PATH", oldPath);
    qputenv("OSTRAK_HOME", oldHome);
    qunsetenv("XDG_EMAIL_RECORD");

    QFile f(record);
    // The record exists only if the script ran. It is read straight after the send, so the send
    // must have waited for the script to finish.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList argv;
    for (const QByteArray& a : f.readAll().split('\0'))
        argv << QString::fromUtf8(a);
    // Each argument ends with a zero byte, so the split leaves one empty piece at the end, which
    // is not an argument.
    argv.removeLast();
    // Copies and blind copies have options of their own, while the main recipients stand at the
    // end without one. The addresses are plain here, with no SMTP: prefix. The attachment with a
    // space in its name is still a single argument.
    EXPECT_EQ(argv, QStringList({"--utf8", "--subject", QString::fromUtf8("Liquidación"), "--body",
                                 "Adjunto.", "--cc", "jefe@example.com", "--bcc", "archivo@example.com",
                                 "--attach", "/tmp/liq 01.pdf", "ana@example.com", "bruno@example.com"}));
    EXPECT_EQ(events, QStringList({"success"}));
    // Neither the profile nor the password may appear in the arguments, and the password must not
    // be in the logged call text either. The desktop client needs neither of them.
    for (const TShellCall& call : ShellLog()) {
        EXPECT_FALSE(call.Call.contains("clave-que-no-sale"));
        EXPECT_FALSE(call.Argv.join(' ').contains("clave-que-no-sale"));
        EXPECT_FALSE(call.Argv.join(' ').contains("Escritorio"));
    }
}
