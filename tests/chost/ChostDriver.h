/*
 * Each test clears and refills company 1's rows, scripts an HTTP peer, then starts the host as a
 * child process with a flat argument list and captures its exit code, output and errors. The child
 * learns about the test through its environment (home folder, library path, database port) and
 * through the peer URLs stored in GN_POAUT, so SetUp has to finish before Run. The command list,
 * the expected lines, the expected rows and the mail JSON describe one sequence: changing a
 * command means changing its line and often a row. The order matters as well, because tokens, the
 * open session and the shifted dates carry over from one command to the next.
 */
#pragma once
// What the C host tests share: the fixture rows, the loopback token server
// and mail API, the host's run (plain or under Valgrind's memcheck) and the
// scenario with the lines, requests and rows it must leave.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <tuple>

#include "authmail/AuthMailTestSupport.h"
#include "support/NetPeers.h"
#include "support/PgFixture.h"

namespace chosttest {

using namespace ostrak::test;

// SetUp registers this account and names the ini section after it, and the scenario passes it to
// the token and mail commands; the two places must agree.
inline const QString kChostUser = QStringLiteral("CHOST1");
inline const QString kChostPassword = QStringLiteral("clave-chost");
// Separate paths let one peer grant company 1 a token and refuse company 2, since the URL in a
// company's GN_POAUT row picks the scripted answer.
inline const QByteArray kTokenPath1 = "/t1/oauth2/token";
inline const QByteArray kTokenPath2 = "/t2/oauth2/token";
// The mailbox is the address SetUp gives the suite user. GN_POAUT holds the URL just up to
// "/v1.0/users/", so this path matches only if the library adds that mailbox and "/sendMail".
inline const QByteArray kMailPath = "/v1.0/users/buzon@ostrak.test/sendMail";

// Returns the first column of every row as text. A failing query records a test failure and gives
// an empty list rather than stopping, so the caller's whole-list comparison still runs.
inline QStringList ChostRows(const QString& sql)
{
    QStringList out;
    QSqlQuery q(pgDatabase());
    if (!q.exec(sql)) {
        ADD_FAILURE() << q.lastError().text().toStdString();
        return out;
    }
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The rows the PubFuncs calls of the scenario write, one text a row.
inline QStringList ChostDump()
{
    // In SQL, || gives null as soon as one operand is null, which would turn the whole row into an
    // empty text; that is why nullable columns pass through coalesce. The casts to float8 drop a
    // numeric's trailing zeros, so 3.00 reads as 3, while val_cuot is left uncast and reads
    // 500000.00.
    QStringList rows;
    rows << ChostRows(
        "SELECT 'DIASN ' || rmt_dias || '|' || fec_desd || '|' || fec_hast || '|' || num_dias::float8 || '|' || "
        "dia_real::float8 || '|' || num_hora::float8 || '|' || cod_conc || '|' || coalesce(apl_vaca, '-') FROM "
        "nm_diasn WHERE cod_empr = 1 ORDER BY fec_desd, rmt_dias");
    // ExpectedRows has no APLVA line, so this query makes the comparison fail if the scenario
    // leaves any row in nm_aplva for company 1.
    rows << ChostRows("SELECT 'APLVA ' || sec_apla || '|' || fec_apla FROM nm_aplva WHERE cod_empr = 1 ORDER BY 1");
    rows << ChostRows(
        "SELECT 'MNOAT ' || tip_ause || '|' || fec_inic || '|' || fec_fina || '|' || coalesce(fec_fint::text, "
        "'-') || '|' || dia_nove || '|' || act_usua || '|' || act_esta FROM nm_mnoat WHERE cod_empr = 1 ORDER BY "
        "fec_inic, fec_fina");
    rows << ChostRows(
        "SELECT 'NOVED ' || cod_conc || '|' || sec_conc || '|' || fec_pago || '|' || fec_real || '|' || "
        "can_nove::float8 || '|' || val_cuot || '|' || act_esta FROM nm_noved WHERE cod_empr = 1 ORDER BY "
        "cod_conc, sec_conc");
    return rows;
}

// ExitCode stays -1 when the host does not start, runs past its time limit or crashes, so a test
// that asserts 0 catches all three.
struct TChostRun {
    int ExitCode = -1;
    QStringList Out;
    QString Err;
};

// gtest builds a new fixture object for each test, so scripted answers and recorded requests start
// fresh. Database rows are not bound to that object, and there is no TearDown, so SetUp deletes
// before it inserts.
class ChostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = std::make_unique<amtest::TAuthMailHome>();
        amtest::MakeSuiteUser(kChostUser, kChostPassword, QStringLiteral("buzon@ostrak.test"));
        m_home->WriteIni(amtest::TAuthMailHome::Section(kChostUser, pgInfo().database));

        // Company 1 and 2 with OAuth parameters (2 is refused by the token
        // server), company 3 without.
        amtest::TLumHandle lum;
        // Clearing the whole table, not one company, is what leaves company 3 without parameters
        // for the third token command.
        pgExec("DELETE FROM GN_POAUT");
        // The space, & and = make the form encoding visible: "secreto uno&=" has to arrive as
        // "secreto+uno%26%3D" in the token request.
        const QString secret1 = lum.Encrypt(QStringLiteral("secreto uno&="), QString::fromLatin1(amtest::kShippedKey));
        const QString secret2 = lum.Encrypt(QStringLiteral("secreto errado"), QString::fromLatin1(amtest::kShippedKey));
        ASSERT_FALSE(secret1.isEmpty());
        // The first arg() puts the company number into both %1 markers, giving "cliente-1" for
        // company 1. The three texts then go in through one call, so a percent sign inside the
        // encrypted secret or a URL is not taken for another marker.
        for (const auto& [company, path, secret] :
             {std::tuple{1, kTokenPath1, secret1}, std::tuple{2, kTokenPath2, secret2}})
            pgExec(QStringLiteral("INSERT INTO GN_POAUT (COD_EMPR, TIP_TENT, URL_TOKE, CLI_ENID, SEC_RETO, "
                                  "SCO_PESV, END_MAIL) VALUES (%1, 'M', '%2', 'cliente-%1', '%3', "
                                  "'https://graph.test/.default', '%4')")
                       .arg(company)
                       .arg(m_peer.Url(QString::fromLatin1(path)), secret, m_peer.Url(QStringLiteral("/v1.0/users/"))));
        // Two answers on one path are served in order, so the token text shows which fetch it came
        // from: tok-32 for the first, tok-64 for the second. A mail's authorization header then
        // tells whose cached token was used.
        m_peer.AnswerPath(kTokenPath1, 200, R"({"token_type":"Bearer","access_token":"tok-32"})");
        m_peer.AnswerPath(kTokenPath1, 200, R"({"token_type":"Bearer","access_token":"tok-64"})");
        m_peer.AnswerPath(kTokenPath2, 401,
                          R"({"error":"invalid_client","error_description":"AADSTS7000215: Invalid client secret"})");
        m_peer.AnswerPath(kMailPath, 202, "");

        // Employee 1001's contract 1 of company 1: a vacation row the
        // absence interrupts, and April's accumulated values for the events.
        for (const char* t : {"NM_APLVA", "NM_VACAC", "NM_AUSEN", "NM_NOVED", "NM_DIASN", "NM_PROTO", "NM_MNOAT",
                              "NM_ACUMU", "NM_CNOAV"})
            pgExec(QStringLiteral("DELETE FROM %1 WHERE COD_EMPR = 1").arg(QString::fromLatin1(t)));
        pgExec("DELETE FROM GN_PLEXF WHERE COD_VARI IN ('Z0000332', 'Z0000427', 'Z0000169', 'Z0000208')");
        pgExec("UPDATE NM_PAVAC SET TOM_DAVA = 'N' WHERE COD_EMPR = 1");
        pgExec("UPDATE NM_CONTR SET TIP_REMU = 'C', COD_FREP = 1002, OBS_ERVA = NULL WHERE COD_EMPR = 1 AND "
               "COD_EMPL = 1001");
        pgExec("UPDATE NM_EPARC SET MAN_NATR = 'S' WHERE COD_EMPR = 1");
        pgExec("UPDATE NM_PARES SET DIA_TOMA = 'A' WHERE COD_EMPR = 1 AND COD_PARE = 1");
        // Concept 1 carries 601 in RAN_VARI, the concept code of the expected NOVED row; concept 2
        // carries 0 and no row is expected from it.
        pgExec("INSERT INTO NM_PROTO (COD_EMPR, COD_PROT, COD_CONC, INC_VARI, RAN_VARI) VALUES "
               "(1, 1, 1, 'N', 601), (1, 1, 2, 'N', 0)");
        // Five days from March 2 to 6 with 40 hours, so 8 hours a day; the first "aplazar" command
        // takes 2 days from this row.
        pgExec("INSERT INTO NM_DIASN (COD_EMPR, RMT_DIAS, COD_EMPL, NRO_CONT, COD_CONC, FEC_DESD, FEC_HAST, "
               "NUM_DIAS, UNI_AUSE, DIA_REAL, NUM_HORA, APL_VACA) VALUES (1, 580, 1001, 1, 100, '2026-03-02', "
               "'2026-03-06', 5, 'D', 5, 40, 'N')");
        // 3000000 over 30 days is 100000 a day, and the five days of the "noved" command give the
        // expected 500000.00.
        pgExec("INSERT INTO NM_ACUMU (COD_EMPR, COD_EMPL, NRO_CONT, COD_CONC, FEC_ACUM, VAL_ACUM, CAN_ACUM) "
               "VALUES (1, 1001, 1, 1, '2026-04-30', 3000000, 30), (1, 1001, 1, 2, '2026-04-30', 100000, 30)");
    }

    // The C host with its libraries loaded, then the commands; under
    // Valgrind's memcheck when memcheck names the log file.
    TChostRun Run(const QStringList& commands, const QString& memcheckLog = QString()) const
    {
        // The "lib" entries come before the commands because later commands refer to a library by
        // the alias given here, such as "authmail64".
        QStringList args{"lib", "authmail", OSTRAK_AUTHMAIL_SO, "lib", "authmail64", OSTRAK_AUTHMAIL64_SO,
                         "lib", "pubfuncs", OSTRAK_PUBFUNCS_SO, "lib", "shim", OSTRAK_CLISHIM_SO};
        args << commands;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OSTRAK_HOME", m_home->Path());
        env.insert("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
        env.insert("PGPORT", QString::number(pgInfo().port));
        // Programs differ in which spelling they read, so both are set; otherwise a proxy
        // configured on the machine could swallow the loopback requests.
        env.insert("NO_PROXY", "127.0.0.1,localhost");
        env.insert("no_proxy", "127.0.0.1,localhost");
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        if (memcheckLog.isEmpty()) {
            p.start(OSTRAK_CHOST, args);
        } else {
            args.prepend(OSTRAK_CHOST);
            // Valgrind's own options must precede the program it runs. Reports on undefined values
            // are switched off, leaving the addressing errors, and the log goes to a file so that
            // it does not mix with the host's standard error.
            args = QStringList{"--tool=memcheck", "--undef-value-errors=no", "--log-file=" + memcheckLog,
                               "--num-callers=30"} +
                   args;
            p.start("valgrind", args);
        }
        TChostRun run;
        // The limit is 240 seconds plain and 800 under memcheck, which runs the code many times
        // slower. After the kill, the second wait lets the process end before QProcess is
        // destroyed; the returned run still holds ExitCode -1.
        if (!p.waitForStarted(10000) || !p.waitForFinished(memcheckLog.isEmpty() ? 240000 : 800000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the C host did not finish: " << p.readAllStandardError().toStdString();
            return run;
        }
        // After a crash exitCode() is not meaningful, so it is replaced by -1.
        run.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.Out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        run.Err = QString::fromUtf8(p.readAllStandardError());
        return run;
    }

    QString Connection() const
    {
        const PgConnInfo& info = pgInfo();
        return QStringLiteral("Server=%1;Port=%2;Database=%3;User_Name=%4")
            .arg(info.host)
            .arg(info.port)
            .arg(info.database, info.user);
    }

    // One flat list of 16 commands, each with its own number of arguments; the host prints one
    // line for each. A missing or extra argument would shift everything after it.
    QStringList Scenario() const
    {
        const QString u = kChostUser, pw = kChostPassword;
        // The recipient list ends in a semicolon, which must not yield a third recipient, and the
        // CR LF in the body must come out as <br>.
        const QStringList mail{u, pw, "uno@ostrak.test;dos@ostrak.test;", "", "", "", "Aviso", "Linea 1\r\nLinea 2"};
        return QStringList{"token", "authmail", "1", u, pw}                 //
               + QStringList{"token", "authmail", "2", u, pw}               //
               + QStringList{"token", "authmail", "3", u, pw}               //
               + QStringList{"mail", "authmail", "1"} + mail                //
               + QStringList{"mail", "authmail64", "1"} + mail              //
               + QStringList{"mail", "authmail", "1"} + mail                //
               + QStringList{"open", Connection(), "asignar"}               //
               + QStringList{"aplazar", "1", "1001", "1", "I", "2026-03-02", "2026-03-03", "2", "0", "NOMINA"}
               + QStringList{"aplazar", "1", "1001", "1", "I", "2026-03-02", "2026-03-03", "-1", "0", "NOMINA"}
               + QStringList{"aplazar", "1", "1001", "7", "I", "2026-03-09", "2026-03-10", "2", "0", "NOMINA"}
               + QStringList{"noved", "1", "1001", "1", "I", "2026-04-06", "2026-04-10", "5", "S", "2026-04-30",
                             "10", "NOMINA"}
               + QStringList{"noved", "1", "1001", "1", "I", "2026-04-06", "2026-04-10", "5", "S", "2026-04-30",
                             "10", "NOMINA"}
               + QStringList{"noved", "1", "1001", "1", "I", "2026-04-10", "2026-04-06", "5", "S", "2026-04-30",
                             "10", "NOMINA"}
               + QStringList{"close"}
               + QStringList{"aplazar", "1", "1001", "1", "I", "2026-03-09", "2026-03-10", "2", "0", "NOMINA"};
    }

    // A line holds the command, its code and, on failure, " | " and the message. The texts are
    // compared exactly, accents included.
    QStringList ExpectedOut() const
    {
        return {
            "token authmail: 0 Bearer tok-32",
            "token authmail: 1 | Se generó un error durante el proceso de obtención de Token: No fue posible "
            "conectar con el Endpoint para obtener un Token de sesión.",
            "token authmail: 3 | El maestro de Parámetros de OAuth 2.0 no existe. Valide por favor.",
            "mail authmail: 0",
            "mail authmail64: 0",
            "mail authmail: 0",
            "open: ok",
            "asignar: done",
            "aplazar: 0",
            "aplazar: 1 | Error aplazando vacaciones los días del ausentismo (-1) no son válidos",
            "aplazar: 1 | Error aplazando vacaciones No existe el contrato 7 del empleado 1001 en la compañía 1",
            "noved: 0",
            "noved: 0",
            "noved: 1 | Error creando novedades atrasadas las fechas del ausentismo no son válidas",
            "close: done",
            "aplazar: 1 | Error aplazando vacaciones The shared connection handle is not a live session",
        };
    }

    QStringList ExpectedRows() const
    {
        // The 2 postponed days move March 2-6 to March 4-8, cut the real days from 5 to 3 and the
        // hours from 40 to 24. The "noved" command runs twice with the same arguments and answers
        // 0 both times, yet one MNOAT and one NOVED row are expected.
        return {"DIASN 580|2026-03-04|2026-03-08|5|3|24|100|S",
                "MNOAT I|2026-04-06|2026-04-10|2026-04-30|5|NOMINA|A",
                "NOVED 601|1|2026-05-01|2026-04-06|5|500000.00|A"};
    }

    // The peer's requests as "<path> <authorization>" lines.
    QStringList Requests() const
    {
        QStringList lines;
        for (const TPeerRequest& r : m_peer.Requests()) {
            // indexOf gives -1 when there is no query string, and then the whole path is kept. A
            // request without an authorization header shows "-", as the token requests do.
            const QByteArray path = r.Path.left(r.Path.indexOf('?') < 0 ? r.Path.size() : r.Path.indexOf('?'));
            lines << QString::fromUtf8(path + " " + r.Headers.value("authorization", "-"));
        }
        return lines;
    }

    std::unique_ptr<amtest::TAuthMailHome> m_home;
    // Built together with the fixture, so its address is known when SetUp writes it into GN_POAUT.
    THttpPeer m_peer;
};

// Compared byte for byte with the posted body, so member order and the empty cc, bcc and
// attachment arrays count too.
inline const QByteArray kChostMailJson =
    R"({"message":{"subject":"Aviso","body":{"contentType":"HTML","content":"Linea 1<br>Linea 2"},)"
    R"("toRecipients":[{"emailAddress":{"address":"uno@ostrak.test"}},{"emailAddress":{"address":"dos@ostrak.test"}}],)"
    R"("ccRecipients":[],"bccRecipients":[],"attachments":[]}})";

}  // namespace chosttest
