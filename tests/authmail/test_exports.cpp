// The exports GetToken and SendMail against a loopback identity provider
// and mail API (one THttpPeer answering per path) and the PostgreSQL
// fixture, run two ways: the exports linked into this program, and the
// test shared object (its own copy of the library and of the data layer)
// opened with dlopen. Requests are compared byte for byte: the form, the
// JSON document, the headers, their order and count.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUrlQuery>

#include <dlfcn.h>

#include "authmail/AuthMail.h"
#include "platform/core/ExportAbi.h"
#include "platform/core/Variants.h"
#include "platform/net/NetSettings.h"
#include "support/NetPeers.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"
#include "AuthMailTestSupport.h"

using namespace amtest;
using ostrak::test::pgExec;
using ostrak::test::pgInfo;

namespace {

const QString kUser = QStringLiteral("AMEXP1");
const QString kPassword = QStringLiteral("clave-exp-1");
const QString kMailbox = QStringLiteral("remitente@ostrak.test");
const QByteArray kTokenPath = "/tenant/oauth2/v2.0/token";
// The mail API address is the row's END_MAIL value, here ending in /v1.0/users/, then the user's
// mailbox, then /sendMail. The @ of the mailbox stays unescaped.
const QByteArray kMailPath = "/v1.0/users/remitente@ostrak.test/sendMail";
// The two prefixes can stack. When SendMail fails because the token endpoint refused, the text is
// kSendPrefix, then kTokenPrefix, then the reason; a refused login inside SendMail carries
// kSendPrefix alone.
const QString kTokenPrefix = QStringLiteral("Se generó un error durante el proceso de obtención de Token: ");
const QString kSendPrefix = QStringLiteral("Ocurrió un error durante el proceso: ");

// One set of entry points into one copy of the library. The tests reach the exports only through
// such a table, so the same test body serves both copies. Strings and variants handed out by a
// copy go back to the free functions of the same table.
struct TExports {
    const char* Name;
    int (*GetToken)(const OstrakVariant*, OstrakVariant*, char**);
    int (*SendMail)(const OstrakVariant*, OstrakVariant*, char**);
    void (*FreeString)(char*);
    void (*FreeVariant)(OstrakVariant*);
    void (*Reset)();
};

TExports InProcess()
{
    return {"in-process", &GetToken, &SendMail, &AuthMailFreeString, &AuthMailFreeVariant, &AuthMailResetState};
}

// The test shared object, opened once and kept for the program's life.
TExports FromSharedObject(const char* path, const char* name)
{
    // RTLD_NOW makes an unresolved symbol fail here instead of at the first call, and RTLD_LOCAL
    // keeps the object's symbols out of later lookups by other libraries. The handle is never
    // closed, because the pointers taken below must stay valid until the program ends.
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        ADD_FAILURE() << dlerror();
        return {name, nullptr, nullptr, nullptr, nullptr, nullptr};
    }
    TExports e{name, nullptr, nullptr, nullptr, nullptr, nullptr};
    // dlsym gives null for a name the object does not export, so a renamed export shows up as a
    // null member, which SetUp checks for before the first call.
    e.GetToken = reinterpret_cast<decltype(e.GetToken)>(dlsym(h, "GetToken"));
    e.SendMail = reinterpret_cast<decltype(e.SendMail)>(dlsym(h, "SendMail"));
    e.FreeString = reinterpret_cast<decltype(e.FreeString)>(dlsym(h, "AuthMailFreeString"));
    e.FreeVariant = reinterpret_cast<decltype(e.FreeVariant)>(dlsym(h, "AuthMailFreeVariant"));
    e.Reset = reinterpret_cast<decltype(e.Reset)>(dlsym(h, "AuthMailResetState"));
    return e;
}

const TExports& SharedObject()
{
    // The function-local static loads the object on the first use only. A load failure is
    // therefore reported once, in the test that got here first, and later tests see the null
    // pointers.
    static const TExports e = FromSharedObject(OSTRAK_AUTHMAIL_TEST_SO, "dlopen");
    return e;
}

const TExports& SharedObject64()
{
    static const TExports e = FromSharedObject(OSTRAK_AUTHMAIL64_TEST_SO, "dlopen AuthMail64");
    return e;
}

struct TCall {
    // Starts at -1 so that a record that never went through a call cannot pass for the success
    // code 0.
    int Result = -1;
    QVariant Out;
    // Kept apart from Error because a null error pointer and an empty string would both read as an
    // empty Error. SendMail for a company without parameters is such a case: it returns 3 and sets
    // no text.
    bool ErrorSet = false;
    QString Error;
};

// One export call the way a host makes it: the input as the host's own
// variant, the outputs freed with the library's functions.
TCall Call(const TExports& x, bool sendMail, const QVariant& input)
{
    OstrakVariant in{};
    OstrakAbiFromVariant(input, &in);
    OstrakVariant out{};
    char* error = nullptr;
    TCall c;
    c.Result = (sendMail ? x.SendMail : x.GetToken)(&in, &out, &error);
    // The input was built by this program's own conversion, so it is released by this program's
    // function and not by the table's. It stays the caller's property during and after the call.
    OstrakAbiFreeVariant(&in);
    // The output is copied into a QVariant before FreeVariant runs, since that call must leave the
    // variant empty, which the check after it confirms for every call made through this helper.
    c.Out = OstrakAbiToVariant(&out);
    x.FreeVariant(&out);
    EXPECT_EQ(out.Kind, OSTRAK_VAR_EMPTY);
    c.ErrorSet = error != nullptr;
    c.Error = QString::fromUtf8(error ? error : "");
    // Runs after a successful call too, when error is still null, so FreeString has to accept
    // null. The text was copied into c.Error beforehand.
    x.FreeString(error);
    return c;
}

QVariant TokenInput(int company, const QString& password = kPassword)
{
    // The exports read their input by position: company, user, password. SendMail's input begins
    // with the same three and adds six more.
    return QVariantList{company, kUser, password};
}

QVariant MailInput(int company, const QString& to, const QString& cc, const QString& bcc, const QString& files,
                   const QString& subject, const QString& body)
{
    return QVariantList{company, kUser, kPassword, to, cc, bcc, files, subject, body};
}

QByteArray TokenJson(const QByteArray& token)
{
    // The token is spliced in without JSON escaping, so callers must pass one that has no quotes
    // or backslashes.
    return R"({"token_type":"Bearer","expires_in":3599,"access_token":")" + token + R"("})";
}

// The parameter picks the copy of the library under test: 0 is the one linked in, 1 the shared
// object. The home directory, the user and the connection file last for the whole suite, while the
// peer, the table rows and the library's state are renewed for each test.
class ExportsTest : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        s_home = std::make_unique<TAuthMailHome>();
        // Both spellings are set because HTTP clients differ in which one they read. Without them
        // a proxy configured on the machine could receive the requests meant for the loopback
        // peer.
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        qputenv("no_proxy", "127.0.0.1,localhost");
        MakeSuiteUser(kUser, kPassword, kMailbox);
        s_home->WriteIni(TAuthMailHome::Section(kUser, pgInfo().database));
    }
    static void TearDownTestSuite() { s_home.reset(); }

    const TExports& X() const
    {
        static const TExports inProcess = InProcess();
        return GetParam() == 0 ? inProcess : SharedObject();
    }

    void SetUp() override
    {
        ASSERT_TRUE(X().GetToken && X().SendMail && X().FreeString && X().FreeVariant && X().Reset);
        // Drops what an earlier test left in this copy, above all cached tokens. A leftover token
        // would let SendMail skip the token request and upset the expected request counts.
        X().Reset();
        m_savedNet = DefaultNetSettings();
        m_peer = std::make_unique<THttpPeer>();
        // Two companies with parameters, their secrets stored encrypted by
        // the security library under the default key.
        TLumHandle lum;
        pgExec("DELETE FROM GN_POAUT");
        struct Row {
            int company;
            const char* client;
            const char* secret;
            const char* scope;
        };
        // The first secret mixes a space, &, =, +, a non-ASCII letter and ~, each of which has to
        // change when written into a form body. The second row gives a second client id, so
        // requests for the two companies can be told apart.
        for (const Row& r : {Row{1, "cliente-uno", "s3cr3t &=+ñ~", "https://graph.test/.default"},
                             Row{2, "cliente-dos", "secreto-dos", "mail.send offline"}}) {
            const QString cipher = lum.Encrypt(QString::fromUtf8(r.secret), kShippedKey);
            ASSERT_FALSE(cipher.isEmpty());
            // The company number fills %1 first, then a single arg call replaces %2 to %6
            // together. A percent sign followed by a digit inside one of those strings is thus not
            // taken for a placeholder.
            pgExec(QStringLiteral("INSERT INTO GN_POAUT (COD_EMPR, TIP_TENT, URL_TOKE, CLI_ENID, SEC_RETO, "
                                  "SCO_PESV, END_MAIL) VALUES (%1, 'M', '%2', '%3', '%4', '%5', '%6')")
                       .arg(r.company)
                       .arg(m_peer->Url(QString::fromLatin1(kTokenPath)), QString::fromLatin1(r.client), cipher,
                            QString::fromLatin1(r.scope), m_peer->Url(QStringLiteral("/v1.0/users/"))));
        }
        qputenv("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
    }
    void TearDown() override
    {
        // Undoes the changes made by the timeout and certificate tests. The settings belong to the
        // process and not to the fixture, so they would otherwise carry over into the next test.
        SetDefaultNetSettings(m_savedNet);
        m_peer.reset();
        X().Reset();
    }

    QList<TPeerRequest> Requests() const { return m_peer->Requests(); }
    QStringList Paths() const
    {
        QStringList paths;
        // Cuts the query off, since token requests arrive with ?redirect_uri=... appended. The
        // result compares directly with kTokenPath and kMailPath.
        for (const TPeerRequest& r : Requests())
            paths << QString::fromUtf8(r.Path.left(r.Path.indexOf('?') < 0 ? r.Path.size() : r.Path.indexOf('?')));
        return paths;
    }

    static std::unique_ptr<TAuthMailHome> s_home;
    std::unique_ptr<THttpPeer> m_peer;
    TNetSettings m_savedNet;
};
std::unique_ptr<TAuthMailHome> ExportsTest::s_home;

TEST_P(ExportsTest, GetTokenPostsTheFormAndHandsOutTheToken)
{
    m_peer->AnswerPath(kTokenPath, 200, TokenJson("tok-1"));
    const TCall c = Call(X(), false, TokenInput(1));
    ASSERT_EQ(c.Result, 0) << c.Error.toStdString();
    EXPECT_FALSE(c.ErrorSet);
    // The output array holds the token type first and the token second.
    EXPECT_EQ(c.Out, QVariant(QVariantList{QStringLiteral("Bearer"), QStringLiteral("tok-1")}));

    const QList<TPeerRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Method, QByteArray("POST"));
    EXPECT_EQ(requests[0].Path, kTokenPath + "?redirect_uri=http://127.0.0.1");
    EXPECT_EQ(requests[0].Headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // Form encoding of the stored secret: the space becomes +, & becomes %26, = becomes %3D, +
    // becomes %2B, the letter ñ its two UTF-8 bytes %C3%B1, and ~ becomes %7E. The match also
    // shows that the secret was decrypted before it was sent.
    EXPECT_EQ(requests[0].Body, QByteArray("grant_type=client_credentials&client_id=cliente-uno&client_secret="
                                           "s3cr3t+%26%3D%2B%C3%B1%7E&scope=https%3A%2F%2Fgraph.test%2F.default"));
    // QUrlQuery does not read + as a space, so the pluses are turned into %20 first. A real plus
    // in the secret is already %2B and is not touched. The body is copied because replace works in
    // place.
    QUrlQuery form(QString::fromUtf8(QByteArray(requests[0].Body).replace('+', "%20")));
    EXPECT_EQ(form.queryItemValue("client_secret", QUrl::FullyDecoded), QStringLiteral("s3cr3t &=+ñ~"));
    EXPECT_EQ(form.queryItemValue("scope", QUrl::FullyDecoded), QStringLiteral("https://graph.test/.default"));
}

TEST_P(ExportsTest, SendMailPostsTheDocumentAsWritten)
{
    QTemporaryDir files;
    auto write = [&](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Sixty bytes make 20 base64 groups, 80 characters, which is just past the 76 where the
    // encoder breaks a line. The expected document therefore has 19 groups, a \r\n and one last
    // group.
    write(files.path() + "/informe.pdf", QByteArray(60, 'A'));
    // The upper-case extension comes out with an empty contentType, unlike informe.pdf: the type
    // lookup is case-sensitive. The file without an extension gets an empty type as well.
    write(files.path() + "/LEEME.PDF", "hola");
    write(files.path() + "/consulta.sql", "SELECT 1");
    write(files.path() + "/sinext", "x");
    // This file is asked for below as C:\Ostrak\Adjuntos\nota.txt. The drive letter has to map to
    // the directory c under the home, and Ostrak has to find OSTRAK, so the lookup must ignore
    // case.
    write(s_home->Path() + "/c/OSTRAK/Adjuntos/nota.txt", "nota");
    const QString attachments = files.path() + "/informe.pdf;" + files.path() + "/LEEME.PDF;" + files.path() +
                                "/consulta.sql;" + files.path() + "/sinext;C:\\Ostrak\\Adjuntos\\nota.txt;";
    m_peer->AnswerPath(kTokenPath, 200, TokenJson("tok-1"));
    m_peer->AnswerPath(kMailPath, 202, QByteArray());

    const TCall c = Call(X(), true,
                         MailInput(1, "a@x.test;;b@x.test;", "   ", " c@x.test", "  " + attachments + " ",
                                   QStringLiteral("Asunto ñ \"citado\""), "uno\r\ndos\ntres <b>&</b>"));
    ASSERT_EQ(c.Result, 0) << c.Error.toStdString();
    EXPECT_FALSE(c.ErrorSet);
    EXPECT_FALSE(c.Out.isValid());

    const QList<TPeerRequest> requests = Requests();
    ASSERT_EQ(Paths(), QStringList({QString::fromLatin1(kTokenPath), QString::fromLatin1(kMailPath)}));
    const TPeerRequest& mail = requests[1];
    EXPECT_EQ(mail.Method, QByteArray("POST"));
    EXPECT_EQ(mail.Path, kMailPath);
    EXPECT_EQ(mail.Headers.value("authorization"), QByteArray("Bearer tok-1"));
    EXPECT_EQ(mail.Headers.value("content-type"), QByteArray("application/json"));
    // Key order, the empty address and the unescaped ñ and <b> are all part of the contract, as
    // the body is compared whole. The \r\n in the base64 text is the JSON escape sequence, not
    // real line-break bytes, because these are raw strings.
    const QByteArray expected =
        R"({"message":{"subject":"Asunto ñ \"citado\"","body":{"contentType":"HTML","content":"uno<br>dos\ntres <b>&</b>"},)"
        R"("toRecipients":[{"emailAddress":{"address":"a@x.test"}},{"emailAddress":{"address":""}},)"
        R"({"emailAddress":{"address":"b@x.test"}}],"ccRecipients":[],)"
        R"("bccRecipients":[{"emailAddress":{"address":" c@x.test"}}],"attachments":[)"
        R"({"@odata.type":"#microsoft.graph.fileAttachment","name":"informe.pdf","contentType":"application/pdf",)"
        R"("contentBytes":")" +
        QByteArray("QUFB").repeated(19) + R"(\r\nQUFB"},)"
        R"({"@odata.type":"#microsoft.graph.fileAttachment","name":"LEEME.PDF","contentType":"","contentBytes":"aG9sYQ=="},)"
        R"({"@odata.type":"#microsoft.graph.fileAttachment","name":"consulta.sql","contentType":"text/plain",)"
        R"("contentBytes":"U0VMRUNUIDE="},)"
        R"({"@odata.type":"#microsoft.graph.fileAttachment","name":"sinext","contentType":"","contentBytes":"eA=="},)"
        R"({"@odata.type":"#microsoft.graph.fileAttachment","name":"nota.txt","contentType":"text/plain",)"
        R"("contentBytes":"bm90YQ=="}]}})";
    EXPECT_EQ(QString::fromUtf8(mail.Body), QString::fromUtf8(expected));
}

TEST_P(ExportsTest, EmptyListsGiveEmptyArraysAndTheMessageStillGoes)
{
    m_peer->AnswerPath(kTokenPath, 200, TokenJson("tok-1"));
    // The mail answer is 200 here and 202 in other tests, and the export must take both as
    // success.
    m_peer->AnswerPath(kMailPath, 200, QByteArray());
    const TCall c = Call(X(), true, MailInput(1, "", "", "", "  ", "", ""));
    ASSERT_EQ(c.Result, 0) << c.Error.toStdString();
    ASSERT_EQ(Requests().size(), 2);
    EXPECT_EQ(Requests()[1].Body,
              QByteArray(R"({"message":{"subject":"","body":{"contentType":"HTML","content":""},"toRecipients":[],)"
                         R"("ccRecipients":[],"bccRecipients":[],"attachments":[]}})"));
}

TEST_P(ExportsTest, ASecondSendReusesTheTokenAndA401RefreshesItOnce)
{
    m_peer->AnswerPath(kTokenPath, 200, TokenJson("tok-1"));
    m_peer->AnswerPath(kTokenPath, 200, TokenJson("tok-2"));
    m_peer->AnswerPath(kMailPath, 202, QByteArray());
    m_peer->AnswerPath(kMailPath, 202, QByteArray());
    // Answers for a path are handed out in the order queued, so this 401 meets the third send.
    // That call then fetches tok-2 and repeats the message, which makes six requests for three
    // calls.
    m_peer->AnswerPath(kMailPath, 401, R"({"error":{"code":"InvalidAuthenticationToken","message":"expired"}})");
    m_peer->AnswerPath(kMailPath, 202, QByteArray());
    const QVariant mail = MailInput(1, "a@x.test", "", "", "", "s", "b");
    for (int i = 0; i < 3; ++i) {
        const TCall c = Call(X(), true, mail);
        ASSERT_EQ(c.Result, 0) << i << c.Error.toStdString();
    }
    const QString token = QString::fromLatin1(kTokenPath), send = QString::fromLatin1(kMailPath);
    EXPECT_EQ(Paths(), QStringList({token, send, send, send, token, send}));
    const QList<TPeerRequest> r = Requests();
    EXPECT_EQ(r[1].Headers.value("authorization"), QByteArray("Bearer tok-1"));
    EXPECT_EQ(r[2].Headers.value("authorization"), QByteArray("Bearer tok-1"));
    EXPECT_EQ(r[3].Headers.value("authorization"), QByteArray("Bearer tok-1"));
    EXPECT_EQ(r[5].Headers.value("authorization"), QByteArray("Bearer tok-2"));
    // The repeated message must be the same document byte for byte, with only the authorization
    // header changed.
    EXPECT_EQ(r[5].Body, r[3].Body);
}

TEST_P(ExportsTest, TokensAreCachedPerCompany)
{
    // Answers are queued by path and not by company, so the order of the five calls below decides
    // who gets what. The third mail answer, the 401, falls to company 2's second send, and the
    // fourth to its retry.
    m_peer->AnswerPath(kTokenPath, 200, TokenJson("tok-empresa-1"));
    m_peer->AnswerPath(kTokenPath, 200, TokenJson("tok-empresa-2"));
    m_peer->AnswerPath(kTokenPath, 200, TokenJson("tok-nuevo-2"));
    m_peer->AnswerPath(kMailPath, 202, QByteArray());
    m_peer->AnswerPath(kMailPath, 202, QByteArray());
    m_peer->AnswerPath(kMailPath, 401, R"({"error":{"message":"expired"}})");
    m_peer->AnswerPath(kMailPath, 202, QByteArray());
    m_peer->AnswerPath(kMailPath, 202, QByteArray());

    // GetToken also fills the cache: company 1's later sends use tok-empresa-1 without a token
    // request of their own.
    ASSERT_EQ(Call(X(), false, TokenInput(1)).Result, 0);
    ASSERT_EQ(Call(X(), true, MailInput(2, "a@x.test", "", "", "", "s", "b")).Result, 0);
    ASSERT_EQ(Call(X(), true, MailInput(1, "a@x.test", "", "", "", "s", "b")).Result, 0);
    // Company 2's 401 refreshes company 2's token only.
    ASSERT_EQ(Call(X(), true, MailInput(2, "a@x.test", "", "", "", "s", "b")).Result, 0);
    ASSERT_EQ(Call(X(), true, MailInput(1, "a@x.test", "", "", "", "s", "b")).Result, 0);

    const QList<TPeerRequest> r = Requests();
    QStringList seen;
    // Reduces each request to a label, with the client id for a token request and the
    // authorization header for a mail. One list comparison then checks order, company and token
    // together. The prefix test is needed because the token path carries a query.
    for (const TPeerRequest& q : r)
        seen << (q.Path.startsWith(kTokenPath) ? "token " + QUrlQuery(QString::fromUtf8(q.Body))
                                                                .queryItemValue("client_id")
                                               : "mail " + QString::fromUtf8(q.Headers.value("authorization")));
    EXPECT_EQ(seen, QStringList({"token cliente-uno", "token cliente-dos", "mail Bearer tok-empresa-2",
                                 "mail Bearer tok-empresa-1", "mail Bearer tok-empresa-2", "token cliente-dos",
                                 "mail Bearer tok-nuevo-2", "mail Bearer tok-empresa-1"}));
}

// One row of the failure table. The answers are queued on a fresh peer before the call, and
// requests is the exact number the peer must have seen; 0 means the call has to fail before any
// HTTP traffic.
struct FailureCase {
    const char* name;
    bool sendMail;
    QList<std::pair<QByteArray, TPeerAnswer>> answers;
    QVariant input;
    int result;
    bool errorSet;
    QString error;
    int requests;
};

TPeerAnswer Ans(int status, const QByteArray& body, int delayMs = 0)
{
    TPeerAnswer a;
    a.Status = status;
    a.Body = body;
    a.ContentType = "application/json";
    a.DelayMs = delayMs;
    return a;
}

// A company without a parameter row ends with 3, and the other failures with 1. For that 3
// GetToken sets a text while SendMail leaves the error pointer null, so the table checks both the
// flag and the text.
TEST_P(ExportsTest, EveryFailureEndsWithItsCodeAndText)
{
    const QString tokenFailed = QStringLiteral("No fue posible conectar con el Endpoint para obtener un Token de sesión.");
    const QString notJson = QStringLiteral("La respuesta del Endpoint de Token no es un objeto JSON.");
    const QString noParams = QStringLiteral("El maestro de Parámetros de OAuth 2.0 no existe. Valide por favor.");
    const QString login = QStringLiteral("Error de inicio de sesión del usuario \"AMEXP1\". Valide archivo de "
                                         "conexiones por favor.");
    const QVariant mail = MailInput(1, "a@x.test", "", "", "", "s", "b");
    const QByteArray goodToken = TokenJson("tok-1");
    // The counts pin down the order of work. A missing attachment gives 0 requests although a
    // token answer is queued, so files are read before a token is asked for. A second 401 gives 4
    // requests, token, mail, token, mail, and then stops; one queued answer per path is enough
    // there because the last one repeats. Company 70000 exceeds the 32767 of a Smallint, and the
    // three-element input given to SendMail runs out at the fourth index.
    const FailureCase cases[] = {
        {"token: company without parameters", false, {}, TokenInput(3), 3, true, noParams, 0},
        {"mail: company without parameters", true, {}, MailInput(3, "a@x.test", "", "", "", "s", "b"), 3, false,
         QString(), 0},
        {"token: login refused", false, {}, TokenInput(1, "mala"), 1, true, kTokenPrefix + login, 0},
        {"mail: login refused", true, {}, QVariantList{1, kUser, "mala", "", "", "", "", "", ""}, 1, true,
         kSendPrefix + login, 0},
        {"token: endpoint refuses", false, {{kTokenPath, Ans(400, R"({"error":"invalid_client"})")}},
         TokenInput(1), 1, true, kTokenPrefix + tokenFailed, 1},
        {"mail: endpoint refuses", true, {{kTokenPath, Ans(401, R"({"error":"invalid_client"})")}}, mail, 1, true,
         kSendPrefix + kTokenPrefix + tokenFailed, 1},
        {"token: answer not JSON", false, {{kTokenPath, Ans(200, "<html>ok</html>")}}, TokenInput(1), 1, true,
         kTokenPrefix + notJson, 1},
        {"token: answer a JSON array", false, {{kTokenPath, Ans(200, R"(["Bearer","x"])")}}, TokenInput(1), 1,
         true, kTokenPrefix + notJson, 1},
        {"token: access_token missing", false, {{kTokenPath, Ans(200, R"({"token_type":"Bearer"})")}},
         TokenInput(1), 1, true,
         kTokenPrefix + QStringLiteral("[json.exception.out_of_range.403] key 'access_token' not found"), 1},
        {"mail: API error", true,
         {{kTokenPath, Ans(200, goodToken)},
          {kMailPath, Ans(400, R"({"error":{"code":"ErrorInvalidRecipients","message":"Destinatario inválido"}})")}},
         mail, 1, true, kSendPrefix + QStringLiteral("No fue posible enviar el correo: Destinatario inválido"), 2},
        {"mail: 401 twice", true,
         {{kTokenPath, Ans(200, goodToken)}, {kMailPath, Ans(401, R"({"error":{"message":"Token vencido"}})")}},
         mail, 1, true, kSendPrefix + QStringLiteral("No fue posible enviar el correo: Token vencido"), 4},
        {"mail: error without message", true,
         {{kTokenPath, Ans(200, goodToken)}, {kMailPath, Ans(500, R"({"error":{"code":"x"}})")}}, mail, 1, true,
         kSendPrefix + QStringLiteral("[json.exception.out_of_range.403] key 'message' not found"), 2},
        {"mail: error not JSON", true,
         {{kTokenPath, Ans(200, goodToken)}, {kMailPath, Ans(503, "Service Unavailable")}}, mail, 1, true,
         kSendPrefix + QStringLiteral("No fue posible enviar el correo: el servidor de correo respondió 503 sin un "
                                      "objeto JSON."),
         2},
        {"mail: attachment missing", true, {{kTokenPath, Ans(200, goodToken)}},
         MailInput(1, "a@x.test", "", "", "/no/existe/informe.pdf", "s", "b"), 1, true,
         kSendPrefix + QStringLiteral("Cannot open file \"/no/existe/informe.pdf\". No such file or directory"), 0},
        {"token: company not a number", false, {}, QVariantList{"uno", kUser, kPassword}, 1, true,
         kTokenPrefix + QStringLiteral("Could not convert variant of type (String) into type (Smallint)"), 0},
        {"token: company out of range", false, {}, QVariantList{70000, kUser, kPassword}, 1, true,
         kTokenPrefix + QStringLiteral("Variant overflow"), 0},
        {"mail: user null", true, {}, QVariantList{1, Null(), kPassword, "", "", "", "", "", ""}, 1, true,
         kSendPrefix + QStringLiteral("Could not convert variant of type (Null) into type (String)"), 0},
        {"mail: input too short", true, {{kTokenPath, Ans(200, goodToken)}}, TokenInput(1), 1, true,
         kSendPrefix + QStringLiteral("Variant or safe array index out of bounds"), 0},
        {"token: input not an array", false, {}, QVariant(QStringLiteral("1")), 1, true,
         kTokenPrefix + QStringLiteral("Variant is not an array"), 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed between rows: a token cached by the API error row would turn the 4 requests
        // expected of the following 401 row into 3.
        X().Reset();
        // A new peer starts with no queued answers and no recorded requests, so rows cannot affect
        // each other. Its address is new too, which is why both URL columns are written again
        // below; the client ids and secrets stay as SetUp stored them.
        m_peer = std::make_unique<THttpPeer>();
        pgExec(QStringLiteral("UPDATE GN_POAUT SET URL_TOKE = '%1', END_MAIL = '%2'")
                   .arg(m_peer->Url(QString::fromLatin1(kTokenPath)), m_peer->Url(QStringLiteral("/v1.0/users/"))));
        for (const auto& [path, answer] : c.answers)
            m_peer->AnswerPath(path, answer);
        const TCall got = Call(X(), c.sendMail, c.input);
        EXPECT_EQ(got.Result, c.result);
        EXPECT_EQ(got.ErrorSet, c.errorSet);
        EXPECT_EQ(got.Error, c.error);
        EXPECT_FALSE(got.Out.isValid());
        EXPECT_EQ(Requests().size(), c.requests);
    }
}

TEST_P(ExportsTest, AFailedTokenAnswerLeavesTheCachedTokenAsItWas)
{
    m_peer->AnswerPath(kTokenPath, 200, TokenJson("tok-1"));
    m_peer->AnswerPath(kTokenPath, 200, R"({"token_type":"Bearer"})");
    m_peer->AnswerPath(kMailPath, 202, QByteArray());
    ASSERT_EQ(Call(X(), false, TokenInput(1)).Result, 0);
    // The second GetToken reaches the endpoint even though a token is cached: this export asks for
    // a new one each time, and only SendMail reuses the cache. The answer lacks access_token, so
    // the call fails.
    ASSERT_EQ(Call(X(), false, TokenInput(1)).Result, 1);
    ASSERT_EQ(Call(X(), true, MailInput(1, "a@x.test", "", "", "", "s", "b")).Result, 0);
    const QList<TPeerRequest> r = Requests();
    // Two token requests and one mail: the send found tok-1 still cached and did not fetch again.
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[2].Headers.value("authorization"), QByteArray("Bearer tok-1"));
}

TEST_P(ExportsTest, AHungEndpointEndsWithTheNetworkLayersMessage)
{
    TNetSettings quick = DefaultNetSettings();
    // The peer holds its answer for 6000 ms and the client gives up after 700. The 4500 ms bound
    // below leaves room for the login and the query, yet stays under 6000, so a call that waited
    // for the answer cannot pass. The test runs for both copies, so this setting has to reach the
    // shared object's requests as well.
    quick.TotalTimeoutMs = 700;
    SetDefaultNetSettings(quick);
    m_peer->AnswerPath(kTokenPath, Ans(200, TokenJson("tarde"), 6000));
    QElapsedTimer timer;
    timer.start();
    const TCall c = Call(X(), false, TokenInput(1));
    EXPECT_LT(timer.elapsed(), 4500);
    EXPECT_EQ(c.Result, 1);
    EXPECT_TRUE(c.Error.startsWith(kTokenPrefix)) << c.Error.toStdString();
    // The wording of the timeout message is left open. It must only add more than five characters
    // after the prefix and differ from the text used when the endpoint answers with an error
    // status.
    EXPECT_GT(c.Error.size(), kTokenPrefix.size() + 5);
    EXPECT_FALSE(c.Error.contains(QStringLiteral("No fue posible conectar")));
}

TEST_P(ExportsTest, TheTokenEndpointsCertificateIsVerified)
{
    const TTlsMaterial& tls = TTlsMaterial::Get();
    THttpPeer https(tls.CertFile, tls.KeyFile);
    https.AnswerPath(kTokenPath, 200, TokenJson("tok-tls"));
    pgExec(QStringLiteral("UPDATE GN_POAUT SET URL_TOKE = '%1'").arg(https.Url(QString::fromLatin1(kTokenPath))));
    ASSERT_TRUE(https.Url().startsWith(QStringLiteral("https://")));
    struct Case {
        const char* name;
        QString caFile;
        int result;
    };
    // The peer and its certificate are the same in both runs and only the authority file changes,
    // so a different result can only come from verification.
    for (const Case& c : {Case{"trusted authority", tls.CAFile, 0}, Case{"another authority", tls.OtherCAFile, 1}}) {
        SCOPED_TRACE(c.name);
        // Starts from the saved settings on each turn, so the second run does not inherit the
        // first one's authority file.
        TNetSettings settings = m_savedNet;
        settings.CAFile = c.caFile;
        SetDefaultNetSettings(settings);
        const TCall got = Call(X(), false, TokenInput(1));
        EXPECT_EQ(got.Result, c.result) << got.Error.toStdString();
        if (c.result == 0)
            EXPECT_EQ(got.Out, QVariant(QVariantList{QStringLiteral("Bearer"), QStringLiteral("tok-tls")}));
        else
            EXPECT_TRUE(got.Error.startsWith(kTokenPrefix)) << got.Error.toStdString();
    }
    // Only the trusted run got through the handshake.
    EXPECT_EQ(https.Requests().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(TwoWays, ExportsTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Gives the instances readable names, so a failure shows which copy
                             // of the library it came from.
                             return std::string(info.param == 0 ? "InProcess" : "Dlopen");
                         });

// ---------------------------------------------------------------------------
// The 64-bit build loads its own security library.

TEST(AuthMail64, LoadsLumSecurity64)
{
    // This test is outside the fixture, so it sets up its own home, user, connection file, peer
    // and row.
    TAuthMailHome home;
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    MakeSuiteUser(kUser, kPassword, kMailbox);
    home.WriteIni(TAuthMailHome::Section(kUser, pgInfo().database));
    const TExports& x = SharedObject64();
    ASSERT_TRUE(x.GetToken);
    THttpPeer peer;
    peer.AnswerPath(kTokenPath, 200, TokenJson("tok-64"));
    // Both libraries are opened here so that the calls made by the export can be read back from
    // each. The one not expected to be used must show none.
    TLumHandle lum32(QStringLiteral("LumSecurity"));
    TLumHandle lum64(QStringLiteral("LumSecurity64"));
    ASSERT_TRUE(lum32.Handle() && lum64.Handle());
    pgExec("DELETE FROM GN_POAUT");
    // Scope and mail address are left out, as GetToken can do its work without them. The secret is
    // encrypted with the 64-bit library, the one that will have to decrypt it.
    pgExec(QStringLiteral("INSERT INTO GN_POAUT (COD_EMPR, TIP_TENT, URL_TOKE, CLI_ENID, SEC_RETO) VALUES "
                          "(1, 'M', '%1', 'c64', '%2')")
               .arg(peer.Url(QString::fromLatin1(kTokenPath)), lum64.Encrypt("secreto-64", kShippedKey)));
    // Must come after the Encrypt above, which would otherwise count among the calls checked
    // below.
    lum32.ResetCalls();
    lum64.ResetCalls();
    const TCall c = Call(x, false, TokenInput(1));
    EXPECT_EQ(c.Result, 0) << c.Error.toStdString();
    EXPECT_EQ(c.Out, QVariant(QVariantList{QStringLiteral("Bearer"), QStringLiteral("tok-64")}));
    EXPECT_TRUE(lum32.Calls().isEmpty());
    // One GetToken makes two calls into the security library, and the second is the decryption of
    // the secret.
    ASSERT_EQ(lum64.Calls().size(), 2);
    EXPECT_EQ(lum64.Calls()[1]["function"].toString(), QStringLiteral("DataDecryptionAes"));
    ASSERT_EQ(peer.Requests().size(), 1);
    EXPECT_TRUE(peer.Requests()[0].Body.contains("client_secret=secreto-64"));
    x.Reset();
}

// ---------------------------------------------------------------------------
// A host that is not a Qt program: the parent prepares the peer, the rows
// and the connection file and runs this program again without a Qt
// application object; the child calls GetToken twice through the C export.

bool InChildRun()
{
    // The parent process has an application object and the child does not, so its absence alone
    // tells the two runs apart.
    return QCoreApplication::instance() == nullptr;
}

TEST(WithoutQtApplication, GetTokenWorksTwiceFromAHostThatIsNotAQtProgram)
{
    if (InChildRun())
        GTEST_SKIP() << "this is the child run";
    TAuthMailHome home;
    MakeSuiteUser(kUser, kPassword, kMailbox);
    home.WriteIni(TAuthMailHome::Section(kUser, pgInfo().database));
    // The home, the peer and the row must outlive the child, which reads and calls them from its
    // own process.
    THttpPeer peer;
    peer.AnswerPath(kTokenPath, 200, TokenJson("tok-a"));
    peer.AnswerPath(kTokenPath, 200, TokenJson("tok-b"));
    TLumHandle lum;
    pgExec("DELETE FROM GN_POAUT");
    pgExec(QStringLiteral("INSERT INTO GN_POAUT (COD_EMPR, TIP_TENT, URL_TOKE, CLI_ENID, SEC_RETO) VALUES "
                          "(1, 'M', '%1', 'sin-qt', '%2')")
               .arg(peer.Url(QString::fromLatin1(kTokenPath)), lum.Encrypt("secreto", kShippedKey)));
    QProcess child;
    // Copies the environment as it stands now, including variables set earlier in this process, so
    // it has to be taken after the home is prepared.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The choice to run without an application object travels in the environment; the command line
    // carries only the test filter.
    env.insert("OSTRAK_TEST_WITHOUT_QAPP", "1");
    env.insert("NO_PROXY", "127.0.0.1,localhost");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=NoQtApplication.*"});
    // This blocks the thread while the child sends its requests, so the peer has to answer without
    // this thread's help.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not proof enough, since a skipped test or a filter matching nothing also ends
    // with 0. GoogleTest counts a skipped test apart from the passed ones, so this line shows that
    // the child's test really ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_EQ(peer.Requests().size(), 2);
}

TEST(NoQtApplication, GetTokenTwice)
{
    if (!InChildRun())
        GTEST_SKIP() << "runs in the child run only";
    // The input is built by hand, as a plain C host would do it. Items and strings live on this
    // stack frame and belong to the caller, so no free function is called on them. User and
    // password must match kUser and kPassword, with which the parent created the account.
    OstrakVariant items[3] = {};
    items[0].Kind = OSTRAK_VAR_INTEGER;
    items[0].Value.Integer = 1;
    char user[] = "AMEXP1";
    char password[] = "clave-exp-1";
    items[1].Kind = OSTRAK_VAR_STRING;
    items[1].Value.String = user;
    items[2].Kind = OSTRAK_VAR_STRING;
    items[2].Value.String = password;
    OstrakVariant in{};
    in.Kind = OSTRAK_VAR_ARRAY;
    in.Value.Array.Items = items;
    in.Value.Array.Count = 3;
    // The peer hands out tok-a and then tok-b, so the second turn shows both a fresh request and
    // that the first call left the library usable.
    for (const char* expected : {"tok-a", "tok-b"}) {
        OstrakVariant out{};
        char* error = nullptr;
        ASSERT_EQ(GetToken(&in, &out, &error), 0) << (error ? error : "");
        // Checked before the array members are read, since they are meaningful only for this kind.
        ASSERT_EQ(out.Kind, OSTRAK_VAR_ARRAY);
        ASSERT_EQ(out.Value.Array.Count, 2);
        EXPECT_STREQ(out.Value.Array.Items[1].Value.String, expected);
        AuthMailFreeVariant(&out);
        // The library may not leave an application object behind in a host that had none.
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
    }
}

}  // namespace
