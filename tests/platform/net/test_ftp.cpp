// An FTP session against a pyftpdlib peer on loopback: transfers that keep
// every byte, replacing and resuming, the server's reply carried with each
// failure, and names that never leave the folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include "platform/net/FtpSession.h"
#include "support/NetPeers.h"

namespace {

// The account the peer is started with; Session uses the same pair unless a test passes another
// password.
const QString kUser = QStringLiteral("adjuntos");
const QString kPassword = QStringLiteral("f7p-clave");

// Each block of 256 holds every byte value, shifted by one from the block before: the first starts
// at 0, the second at 1. A lost or repeated block therefore changes the content and not only the
// length. The size is 256 times copies, so 300 gives 76800 bytes.
QByteArray AllBytes(int copies)
{
    QByteArray b;
    for (int c = 0; c < copies; ++c)
        for (int i = 0; i < 256; ++i)
            b += char((i + c) % 256);
    return b;
}

// A failed ASSERT leaves only this helper, not the test that called it, and is still reported as a
// failure. ASSERT also needs a function that returns void.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Gives a marker text when the file cannot be opened, so a missing file is not mistaken for an
// empty one.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Fixture that starts a fresh FTP peer for each test over a temporary root folder and keeps a
// second folder for local files. Tests drive a session from Session, then check the result on
// three sides: the files on disk through Remote and Local, the commands the peer logged, and the
// error that Fails returns. As the peer is new each time, its log covers the current test alone.
class FtpSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid() && m_local.isValid());
        // The folder must exist on the server's side before a session can change into it.
        ASSERT_TRUE(QDir(m_root.path()).mkpath("adjuntos/2024"));
        m_peer = std::make_unique<TPythonPeer>(
            QStringLiteral("ftp_peer.py"),
            QStringList{"--root", m_root.path(), "--user", kUser, "--password", kPassword});
    }

    // Short limits, 3 seconds to connect and 15 in total, so that a peer that does not answer
    // fails the test and does not hang it.
    TNetSettings Quick() const
    {
        TNetSettings s;
        s.ConnectTimeoutMs = 3000;
        s.TotalTimeoutMs = 15000;
        return s;
    }

    // The session comes back configured but not connected, so a test can still change the port or
    // expect Connect itself to fail.
    std::unique_ptr<TFtpSession> Session(const QString& password = kPassword) const
    {
        auto s = std::make_unique<TFtpSession>(Quick());
        s->Host = QStringLiteral("127.0.0.1");
        s->Port = m_peer->Port();
        s->UserName = kUser;
        s->Password = password;
        return s;
    }

    // The path on disk behind the server's folder, which lets a test prepare or read remote files
    // without going through the session under test.
    QString Remote(const QString& name) const { return m_root.filePath("adjuntos/2024/" + name); }
    QString Local(const QString& name) const { return m_local.filePath(name); }
    QStringList Commands() const { return m_peer->Lines(); }

    QTemporaryDir m_root;
    QTemporaryDir m_local;
    // Declared after the folders and so destroyed before them: the peer object goes while the
    // folders it serves still exist.
    std::unique_ptr<TPythonPeer> m_peer;
};

// Runs the call and returns a copy of the network error it raises, for the test to inspect. An
// exception of another type passes through. If nothing is raised, the test is marked as failed and
// goes on with a placeholder error of kind Protocol.
ENetError Fails(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ENetError& e) {
        return e;
    }
    ADD_FAILURE() << "no ENetError raised";
    return ENetError(TNetErrorKind::Protocol, QString());
}

TEST_F(FtpSessionTest, PutAndGetMoveEveryByteValue)
{
    // The mixed line ends and the closing zero byte would be altered by a text-mode transfer or by
    // treating the data as a C string.
    const QByteArray bytes = AllBytes(1024) + "\r\n\n\r" + QByteArray(1, '\0');
    Write(Local("origen.bin"), bytes);
    auto ftp = Session();
    ftp->Connect();
    ftp->ChangeDir(QStringLiteral("adjuntos/2024"));
    EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("adjuntos/2024"));
    ftp->Put(Local("origen.bin"), QStringLiteral("NM100_1_25_3"));
    EXPECT_EQ(Read(Remote("NM100_1_25_3")), bytes);
    // The last two arguments are overwrite and resume. There is no local copy yet, so resuming
    // means fetching the whole file.
    ftp->Get(QStringLiteral("NM100_1_25_3"), Local("copia.bin"), false, true);
    EXPECT_EQ(Read(Local("copia.bin")), bytes);
    ftp->Disconnect();
    // One login for the whole session.
    EXPECT_EQ(Commands().filter(QRegularExpression("^USER")).size(), 1);
    EXPECT_TRUE(Commands().contains("TYPE I"));
}

TEST_F(FtpSessionTest, PutReplacesAndNeverAppends)
{
    // The old file has 5000 bytes and the new one 5, so anything kept from the old content would
    // show.
    Write(Remote("nomina.pdf"), QByteArray(5000, 'o'));
    Write(Local("nuevo.pdf"), "corto");
    auto ftp = Session();
    ftp->Connect();
    // A leading slash leads to the same folder as the relative path used in the other tests.
    ftp->ChangeDir(QStringLiteral("/adjuntos/2024"));
    ftp->Put(Local("nuevo.pdf"), QStringLiteral("nomina.pdf"));
    EXPECT_EQ(Read(Remote("nomina.pdf")), "corto");
    EXPECT_TRUE(Commands().contains("STOR nomina.pdf"));
    EXPECT_TRUE(Commands().filter(QRegularExpression("^APPE")).isEmpty());
}

TEST_F(FtpSessionTest, GetResumesAPartialCopyOrReplacesItOnRequest)
{
    const QByteArray bytes = AllBytes(300);
    Write(Remote("contrato.docx"), bytes);
    // The partial copy is the true first 1000 bytes of 76800, so the transfer must restart at
    // offset 1000 and append the rest.
    Write(Local("contrato.docx"), bytes.left(1000));
    auto ftp = Session();
    ftp->Connect();
    ftp->ChangeDir(QStringLiteral("adjuntos"));
    ftp->ChangeDir(QStringLiteral("2024"));
    // Two single steps must add up to the same path as one combined step.
    EXPECT_EQ(ftp->CurrentDir(), QStringLiteral("adjuntos/2024"));

    ftp->Get(QStringLiteral("contrato.docx"), Local("contrato.docx"), false, true);
    EXPECT_EQ(Read(Local("contrato.docx")), bytes);
    EXPECT_TRUE(Commands().contains("REST 1000"));

    // A complete copy is left as it is when resuming.
    ftp->Get(QStringLiteral("contrato.docx"), Local("contrato.docx"), false, true);
    EXPECT_EQ(Read(Local("contrato.docx")), bytes);

    // Overwrite replaces a different local file whole.
    Write(Local("contrato.docx"), QByteArray(90000, 'x'));
    // The local file is 90000 bytes against 76800 on the server, so writing over it without
    // cutting it short would leave 13200 old bytes at the end.
    ftp->Get(QStringLiteral("contrato.docx"), Local("contrato.docx"), true, false);
    EXPECT_EQ(Read(Local("contrato.docx")), bytes);

    // Neither: an existing local file is not touched.
    Write(Local("contrato.docx"), "local");
    // The obstacle is a local file, so the error is EInOutError and not a network error.
    EXPECT_THROW(ftp->Get(QStringLiteral("contrato.docx"), Local("contrato.docx"), false, false),
                 EInOutError);
    EXPECT_EQ(Read(Local("contrato.docx")), "local");
}

TEST_F(FtpSessionTest, FailuresCarryTheServerReplyAndKeepLocalFiles)
{
    auto ftp = Session();
    ftp->Connect();
    ftp->ChangeDir(QStringLiteral("adjuntos/2024"));

    // The file does not exist, and the server's 550 must be found in the reply, in the message and
    // in LastReply alike.
    const ENetError gone = Fails([&] { ftp->Delete(QStringLiteral("NM100_1_25_9")); });
    EXPECT_EQ(gone.Kind(), TNetErrorKind::Refused);
    EXPECT_TRUE(gone.ServerReply().startsWith("550")) << gone.ServerReply().toStdString();
    EXPECT_TRUE(gone.Message().contains(gone.ServerReply())) << gone.Message().toStdString();
    EXPECT_EQ(ftp->LastReply(), gone.ServerReply());

    Write(Local("previo.bin"), "copia anterior");
    const ENetError missing =
        Fails([&] { ftp->Get(QStringLiteral("no-existe"), Local("previo.bin"), true, false); });
    EXPECT_EQ(missing.Kind(), TNetErrorKind::Refused) << missing.Message().toStdString();
    EXPECT_TRUE(missing.ServerReply().startsWith("550")) << missing.ServerReply().toStdString();
    EXPECT_EQ(Read(Local("previo.bin")), "copia anterior");
    EXPECT_FALSE(QFile::exists(Local("nuevo.bin")));
    EXPECT_THROW(ftp->Get(QStringLiteral("no-existe"), Local("nuevo.bin"), false, true), ENetError);
    // A refused download must not leave an empty file behind either.
    EXPECT_FALSE(QFile::exists(Local("nuevo.bin")));

    // The session goes on after a refusal.
    Write(Remote("borrar.txt"), "x");
    ftp->Delete(QStringLiteral("borrar.txt"));
    EXPECT_FALSE(QFile::exists(Remote("borrar.txt")));
    EXPECT_TRUE(ftp->LastReply().startsWith("2")) << ftp->LastReply().toStdString();
}

TEST_F(FtpSessionTest, ConnectLoginAndFolderFailuresAreDistinctKinds)
{
    auto closed = Session();
    closed->Port = ClosedPort();
    EXPECT_EQ(Fails([&] { closed->Connect(); }).Kind(), TNetErrorKind::Connect);
    EXPECT_FALSE(closed->Connected());

    auto wrong = Session(QStringLiteral("mala-clave"));
    const ENetError login = Fails([&] { wrong->Connect(); });
    EXPECT_EQ(login.Kind(), TNetErrorKind::Login) << login.Message().toStdString();
    EXPECT_TRUE(login.ServerReply().startsWith("530")) << login.ServerReply().toStdString();
    // The message may end up on screen or in a log, so it must not repeat the password that was
    // tried.
    EXPECT_FALSE(login.Message().contains("mala-clave"));
    EXPECT_FALSE(wrong->Connected());

    auto ftp = Session();
    ftp->Connect();
    const ENetError folder = Fails([&] { ftp->ChangeDir(QStringLiteral("no/hay")); });
    EXPECT_EQ(folder.Kind(), TNetErrorKind::Refused) << folder.Message().toStdString();
    EXPECT_TRUE(folder.ServerReply().startsWith("550")) << folder.ServerReply().toStdString();
    // The refused change leaves the session in the folder where it was, the login folder, which is
    // shown as an empty path.
    EXPECT_EQ(ftp->CurrentDir(), QString());

    // This session was never connected, so the command fails on order of use, with the kind
    // Protocol and not Connect.
    TFtpSession idle(Quick());
    EXPECT_EQ(Fails([&] { idle.Delete(QStringLiteral("x")); }).Kind(), TNetErrorKind::Protocol);
}

TEST_F(FtpSessionTest, NamesThatLeaveTheFolderAreRefusedBeforeSending)
{
    Write(Local("a.bin"), "a");
    // The file really exists one level up, so "../secreto.txt" would reach it if the name were
    // sent.
    Write(m_root.filePath("adjuntos/secreto.txt"), "no");
    auto ftp = Session();
    ftp->Connect();
    ftp->ChangeDir(QStringLiteral("adjuntos/2024"));
    // The peer's log is measured here and again after the loop; an equal size proves that each
    // name was refused without a command being sent.
    const qsizetype before = Commands().size();
    // Two dots are refused even inside a name, as in "x..y", and so are both kinds of slash. In
    // the last name, the line break would end the FTP command and start a second one, DELE b.
    for (const QString& name : {QStringLiteral("../secreto.txt"), QStringLiteral(".."),
                                QStringLiteral("x..y"), QStringLiteral("sub/a"), QStringLiteral("sub\\a"),
                                QStringLiteral("/etc/passwd"), QString(), QStringLiteral("a\r\nDELE b")}) {
        EXPECT_EQ(Fails([&] { ftp->Put(Local("a.bin"), name); }).Kind(), TNetErrorKind::Refused)
            << name.toStdString();
        // Overwrite is on, so only the name can be the reason for the refusal.
        EXPECT_EQ(Fails([&] { ftp->Get(name, Local("b.bin"), true, false); }).Kind(), TNetErrorKind::Refused);
        EXPECT_EQ(Fails([&] { ftp->Delete(name); }).Kind(), TNetErrorKind::Refused);
    }
    EXPECT_EQ(Commands().size(), before);
    EXPECT_EQ(Read(m_root.filePath("adjuntos/secreto.txt")), "no");
    EXPECT_FALSE(QFile::exists(Local("b.bin")));

    // Names with spaces, '#', '%' and ';type=' are plain names.
    for (const QString& name : {QStringLiteral("acta de grado #1 100%.pdf"), QStringLiteral("x;type=a")}) {
        ftp->Put(Local("a.bin"), name);
        EXPECT_EQ(Read(Remote(name)), "a") << name.toStdString();
    }
}

}  // namespace
