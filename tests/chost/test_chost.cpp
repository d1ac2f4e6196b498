// The delivered libraries (libAuthMail.so, libAuthMail64.so, libPubFuncs.so)
// driven by the C host (host/chost), a child process that is no Qt program:
// the token server and mail API are one THttpPeer on loopback, the rows are
// the PostgreSQL fixture's. What the host prints, what the peer recorded and
// the rows the calls left are compared whole.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ChostDriver.h"

using namespace ostrak::test;
using namespace chosttest;

namespace {

// One run of the host over every export: the token of each company, the
// refusal and the company without parameters; three mails, where AuthMail64
// fetches its own token although AuthMail holds one (their caches are
// apart) and AuthMail's second mail reuses its own; the postponement and the
// overdue events through the shim's session, twice in a row, bad arguments
// writing nothing, and a closed session refused.
TEST_F(ChostTest, OneHostProcessCallsEveryExport)
{
    const TChostRun run = Run(Scenario());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, ExpectedOut()) << run.Err.toStdString();
    EXPECT_EQ(Requests(), (QStringList{QString::fromLatin1(kTokenPath1) + " -",
                                       QString::fromLatin1(kTokenPath2) + " -",
                                       QString::fromLatin1(kMailPath) + " Bearer tok-32",
                                       QString::fromLatin1(kTokenPath1) + " -",
                                       QString::fromLatin1(kMailPath) + " Bearer tok-64",
                                       QString::fromLatin1(kMailPath) + " Bearer tok-32"}));
    const QList<TPeerRequest> requests = m_peer.Requests();
    ASSERT_EQ(requests.size(), 6);
    EXPECT_EQ(requests[2].Body, kChostMailJson);
    EXPECT_EQ(requests[2].Headers.value("content-type"), "application/json");
    EXPECT_EQ(requests[0].Body, "grant_type=client_credentials&client_id=cliente-1&client_secret=secreto+uno%26%3D&"
                                "scope=https%3A%2F%2Fgraph.test%2F.default");
    EXPECT_EQ(ChostDump(), ExpectedRows());
}

// What a host sees when a library or an export is missing: one line, and a
// status that is not 0, before any call.
TEST_F(ChostTest, MissingLibraryOrExportIsOneLine)
{
    QTemporaryDir dir;
    struct Case {
        QStringList args;
        QString line;
    };
    const QString missing = dir.path() + "/libNoHay.so";
    const Case cases[] = {
        {{"lib", "pubfuncs", missing}, "chost: cannot load " + missing + ": "},
        {{"lib", "pubfuncs", OSTRAK_AUTHMAIL_SO},
         QStringLiteral("chost: %1 lacks the export asignarConexion").arg(OSTRAK_AUTHMAIL_SO)},
        {{"lib", "authmail", OSTRAK_PUBFUNCS_SO},
         QStringLiteral("chost: %1 lacks the export GetToken").arg(OSTRAK_PUBFUNCS_SO)},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.start(OSTRAK_CHOST, c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.startsWith(c.line)) << err.toStdString();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

}  // namespace
