// The alert mail of the notes window on the PostgreSQL fixture, sent to an
// aiosmtpd peer on loopback (STARTTLS with the tests' CA, each login
// mechanism, variants without STARTTLS or login) and read back from the
// peer's folder: the body text of the note, the attachments, the settings
// and connection failures, the sender's data and stored passwords, and the
// mail going out only once the server holds the note.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include "content/UNotas.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DBClient.h"
#include "platform/db/ReconcileDialog.h"
#include "platform/net/NetSettings.h"
#include "platform/ui/Dialogs.h"
#include "standins/SundryLib/SundryLib.h"
#include "support/NetPeers.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// The fixture stores this pair in CRREMI's row and PeerArgs hands the same pair to the peer, so a
// login succeeds only if the window sends exactly what the table holds.
const QString kBuzon = QStringLiteral("ana@ostrak.test");
const QString kClave = QStringLiteral("cl4ve-secreta");

TDialogService& CorreoDialogs()
{
    return TDialogService::Instance();
}

// A received message: its headers, its text and its attachments.
struct CorreoRecibido {
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray texto;
    QList<QPair<QString, QByteArray>> adjuntos;
};

// Splits a message or one of its parts at the first blank line into headers and body. Names are
// lowered so that lookups need a single spelling, and when a header is repeated the last value
// wins.
QPair<QMap<QByteArray, QByteArray>, QByteArray> CorreoParte(const QByteArray& raw)
{
    QMap<QByteArray, QByteArray> headers;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    QByteArray last;
    for (const QByteArray& line : raw.left(end).split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        // A line that begins with a space or tab continues the header before it. It is joined
        // without a separator, so a boundary or an encoded word on a folded line still belongs to
        // the value that CorreoLeer and CorreoPalabras search.
        if ((l.startsWith(' ') || l.startsWith('\t')) && !last.isEmpty())
            headers[last] += l.trimmed();
        else if (l.contains(':')) {
            last = l.left(l.indexOf(':')).toLower();
            headers[last] = l.mid(l.indexOf(':') + 1).trimmed();
        }
    }
    return {headers, raw.mid(end + 4)};
}

QByteArray CorreoDecodificar(const QMap<QByteArray, QByteArray>& h, const QByteArray& body)
{
    // Only base64 is undone; a body under any other transfer encoding is returned as it came.
    return h.value("content-transfer-encoding").toLower() == "base64" ? QByteArray::fromBase64(body) : body;
}

// Reads a recorded message. A plain message gives only its text; in a multipart one the first part
// is the text and each later part an attachment, so the order of the parts matters. Nested
// multiparts are not opened.
CorreoRecibido CorreoLeer(const QString& file)
{
    QFile f(file);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    const auto [headers, body] = CorreoParte(f.readAll());
    CorreoRecibido r;
    r.headers = headers;
    const QString type = QString::fromLatin1(headers.value("content-type"));
    if (!type.startsWith(QLatin1String("multipart/"))) {
        r.texto = CorreoDecodificar(headers, body);
        return r;
    }
    // The boundary is looked for in double quotes only, and the rest of the parsing depends on
    // having found it.
    const QByteArray boundary =
        QRegularExpression(QStringLiteral("boundary=\"([^\"]+)\"")).match(type).captured(1).toLatin1();
    const QByteArray delim = "\r\n--" + boundary;
    // The line break before a delimiter belongs to the delimiter, not to the part. Putting one in
    // front of the body lets the first delimiter, which may open the body, match the same pattern
    // as the others.
    const QByteArray all = "\r\n" + body;
    qsizetype at = all.indexOf(delim);
    bool primera = true;
    while (at >= 0) {
        at += delim.size();
        // Two dashes straight after the delimiter mark the closing one, so no part follows.
        if (all.mid(at, 2) == "--")
            break;
        const qsizetype next = all.indexOf(delim, at);
        // Here "at" stands on the line break that ends the delimiter line, hence the 2. With at =
        // 10 and next = 50 the part is the 38 bytes from 12 to 49, without the line break before
        // the next delimiter; an attachment therefore compares byte for byte.
        const auto [h, b] = CorreoParte(all.mid(at + 2, next - at - 2));
        if (primera)
            r.texto = CorreoDecodificar(h, b);
        else
            r.adjuntos.append({QString::fromUtf8(QRegularExpression(QStringLiteral("filename=\"([^\"]+)\""))
                                                     .match(QString::fromUtf8(h.value("content-disposition")))
                                                     .captured(1)
                                                     .toUtf8()),
                               CorreoDecodificar(h, b)});
        primera = false;
        at = next;
    }
    return r;
}

// Turns a header value into readable text. Without an encoded word the raw bytes are taken as
// UTF-8; otherwise the base64 words marked UTF-8 are joined, and any text outside them is dropped,
// so callers pass only the piece they want decoded.
QString CorreoPalabras(const QByteArray& value)
{
    if (!value.contains("=?"))
        return QString::fromUtf8(value);
    // The bytes of all the words are gathered before the UTF-8 decoding, so a character split
    // between two words still comes out whole.
    QByteArray bytes;
    auto it = QRegularExpression(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?=")).globalMatch(QString::fromLatin1(value));
    while (it.hasNext())
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

// Flattens the peer's events into short strings so that a whole conversation can be compared as
// one list. An "auth" event with mechanism PLAIN and ok true becomes "auth:PLAIN:ok"; an event
// without those fields keeps just its name.
QStringList CorreoEventos(const TPythonPeer& peer)
{
    QStringList l;
    for (const QJsonObject& e : peer.Events()) {
        QString t = e.value("event").toString();
        if (e.contains("mechanism"))
            t += ":" + e.value("mechanism").toString();
        if (e.contains("ok"))
            t += e.value("ok").toBool() ? ":ok" : ":no";
        l << t;
    }
    return l;
}

// Most tests follow one path: start a peer, write its port into the company row with ajustes, open
// the window with ventana and let the driver save a note, then compare the peer's events, the
// dialogs and the tables. The settings have to be written before the window opens, since the mail
// goes out while the driver runs.
class CorreoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterLocalAppServer();
        conn.TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn.Open();
        // An earlier run that stopped halfway may have left this constraint and rows behind. The
        // tests count and read GN_NOTAS without a filter, so the table must start empty.
        pgExec("ALTER TABLE GN_NOTAS DROP CONSTRAINT IF EXISTS chk_correo_prueba");
        pgExec("DELETE FROM GN_NFILE");
        pgExec("DELETE FROM GN_CONOT");
        pgExec("DELETE FROM GN_NOTAS");
        pgExec("DELETE FROM GN_USUAR WHERE COD_USUA IN ('CRREMI', 'CRDEST', 'CRSIN')");
        // Three users cover the cases: CRREMI has a mailbox and a password and sends, CRDEST has a
        // mailbox only and receives, CRSIN has neither.
        pgExec(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, USU_MBOX, PAS_MBOX) VALUES "
                              "('CRREMI', 'Ana Pérez', '%1', '%2'), ('CRDEST', 'Luis', 'luis@ostrak.test', NULL), "
                              "('CRSIN', 'Sin buzón', NULL, NULL)")
                   .arg(kBuzon, kClave));
        // The process-wide network settings are kept before they are changed, so that TearDown can
        // put them back.
        viejos = DefaultNetSettings();
        TNetSettings s = viejos;
        // Short limits keep a failed connection from holding up the run.
        s.ConnectTimeoutMs = 3000;
        s.TotalTimeoutMs = 15000;
        s.TransferTimeoutMs = 15000;
        // Makes the tests' own authority the trusted one; the certificate used when otraCA is true
        // is meant to fail against it.
        s.CAFile = TTlsMaterial::Get().CAFile;
        SetDefaultNetSettings(s);
        // Only a starting value: each test that talks to a peer calls ajustes again with the port
        // that peer was given.
        ajustes("127.0.0.1", 25, "S", "N", 2);
    }
    void TearDown() override
    {
        SetDefaultNetSettings(viejos);
        pgExec("ALTER TABLE GN_NOTAS DROP CONSTRAINT IF EXISTS chk_correo_prueba");
        // One case drops this column. It has to be back before the update below, which writes to
        // it.
        pgExec("ALTER TABLE GN_EMPRE ADD COLUMN IF NOT EXISTS SER_CORR varchar(80)");
        // Leaves company 1 as the only default one, also after the case that clears the mark on
        // every company.
        pgExec("UPDATE GN_EMPRE SET EMP_DEFA = CASE WHEN COD_EMPR = 1 THEN 'S' ELSE 'N' END");
        pgExec("UPDATE GN_EMPRE SET SER_CORR = 'smtp.ostrak.test', PUE_RTOC = 587, USA_ETLS = 'S', "
               "USA_GMAI = 'N', VER_TLSS = 2 WHERE COD_EMPR = 1");
        pgExec("DELETE FROM GN_USUAR WHERE COD_USUA IN ('CRREMI', 'CRDEST', 'CRSIN')");
        CorreoDialogs().CheckAndReset();
    }

    // Rewrites the mail settings of company 1. The placeholders are filled from the lowest up:
    // server and port take %1 and %2, the call with two arguments takes %3 and %4, and the last
    // number takes %5.
    static void ajustes(const QString& servidor, int puerto, const QString& etls, const QString& gmai, int tls)
    {
        pgExec(QStringLiteral("UPDATE GN_EMPRE SET SER_CORR = '%1', PUE_RTOC = %2, USA_ETLS = '%3', USA_GMAI = '%4', "
                              "VER_TLSS = %5 WHERE COD_EMPR = 1")
                   .arg(servidor)
                   .arg(puerto)
                   .arg(etls, gmai)
                   .arg(tls));
    }

    // With TLS the peer gets a certificate, from the trusted authority or from the other one.
    // Without TLS it is told to accept logins in the clear, so a client that holds back its
    // password does so by its own choice. The otraCA flag has no effect when tls is false.
    static QStringList PeerArgs(const QString& mecanismos, bool tls = true, bool otraCA = false)
    {
        QStringList a{"--user", kBuzon, "--password", kClave, "--mechanisms", mecanismos};
        if (tls) {
            const TTlsMaterial& m = TTlsMaterial::Get();
            a << "--cert" << (otraCA ? m.OtherCertFile : m.CertFile) << "--key" << (otraCA ? m.OtherKeyFile : m.KeyFile);
        } else {
            a << "--auth-without-tls";
        }
        return a;
    }

    // Opens the notes of screen "Correo" for the user; the driver works on them.
    // Answers queued by "luego" come after the window in the dialog queue.
    void ventana(const QString& usuario, std::function<void(TFrmNotas*)> driver,
                 std::function<void()> luego = nullptr)
    {
        // The answer is queued before the window opens, because the driver runs from inside
        // PGenerarNotas. The lambda keeps its own copy of the driver.
        CorreoDialogs().ExpectModal(
            [driver](TForm* f) {
                auto* n = qobject_cast<TFrmNotas*>(f);
                ASSERT_NE(n, nullptr);
                driver(n);
                // Closing here ends the window, so that PGenerarNotas returns and the test can go
                // on to look at the results.
                n->Close();
            },
            "TFrmNotas");
        if (luego)
            luego();
        TFrmNotas f(nullptr);
        f.PGenerarNotas(nullptr, &conn, usuario, "Correo", "Pantalla de correo", "", "", "");
    }

    // A new note with the mail flag, saved in the window.
    static void notaConCorreo(TFrmNotas* f, const QString& tema, const QString& alterno = QStringLiteral("CRDEST"))
    {
        TDataSet* d = f->QryGnNotas;
        d->Append();
        d->FieldByName("TEM_NOTA")->SetAsString(tema);
        d->FieldByName("USU_ALTE")->SetAsString(alterno);
        d->FieldByName("COR_ALER")->SetAsString("S");
        // Post is the step that saves the note and starts the mail, so every field has to be set
        // by now. Boxes about a failed mail come up during this call.
        d->Post();
    }

    SDCOMConnection conn;
    TNetSettings viejos;
};

TEST_F(CorreoTest, TheBodyTextOfTheNote)
{
    QTemporaryDir dir;
    // These two files are never created: the body needs only the name at the end of the stored
    // path and the description from the row.
    const QString a = dir.filePath("acta.txt");
    const QString b = dir.filePath("anexo.pdf");
    pgExec("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA, USU_NOTA, TIP_ALER, ALE_NOTA) VALUES "
           "('Correo', 1, 'Solo tema', 'CRREMI', 'U', 'N')");
    pgExec("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA, USU_NOTA, TIP_ALER, ALE_NOTA, FEC_ALER, PRI_ALER, "
           "DES_NOT1, DES_NOT3, LIT_NOTA) VALUES ('Correo', 2, 'Todo', 'CRREMI', 'U', 'S', '2027-01-15 14:30:00', "
           "'0', 'primera', 'tercera', 'libre uno' || chr(13) || chr(10) || 'libre dos')");
    // The time is exactly midnight, for which DateTimeToStr writes the date alone. The priorities
    // of notes 2 and 3 also show the two ends: '0' reads Alta and '2' reads Baja.
    pgExec("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA, USU_NOTA, TIP_ALER, ALE_NOTA, FEC_ALER, PRI_ALER) "
           "VALUES ('Correo', 3, 'Medianoche', 'CRREMI', 'U', 'S', '2027-01-15 00:00:00', '2')");
    pgExec("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA, USU_NOTA, TIP_ALER, ALE_NOTA) VALUES "
           "('Correo', 4, 'Un archivo', 'CRREMI', 'U', 'N'), ('Correo', 5, 'Dos archivos', 'CRREMI', 'U', 'N')");
    pgExec(QStringLiteral("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE) VALUES "
                          "('Correo', 4, '%1', 'El acta'), ('Correo', 5, '%1', 'El acta'), ('Correo', 5, '%2', 'Anexo')")
               .arg(a, b));
    // The expected dates come from the same formatting function, so the test does not depend on
    // the date format in force.
    const QString conHora = DateTimeToStr(EncodeDateTime(2027, 1, 15, 14, 30, 0, 0));
    const QString sinHora = DateTimeToStr(EncodeDate(2027, 1, 15));
    // The midnight case proves something only if the formatted date really has no time in it.
    ASSERT_FALSE(sinHora.contains(':'));
    // The bodies mix full line breaks with lone carriage returns, and the comparison is exact.
    // Note 1, with nothing optional, still yields a line break and one lone return.
    const QList<std::pair<int, QString>> casos = {
        {1, "\r\n\r"},
        {2, "\r\nFecha: " + conHora + "\r\nPrioridad: Alta\r\n\r\n1: primera\r\n3: tercera\r\nTexto: \r\n"
            "libre uno\r\nlibre dos\r\n\r"},
        {3, "\r\nFecha: " + sinHora + "\r\nPrioridad: Baja\r\n\r"},
        {4, "\r\n\r\rArchivo: acta.txt\rEl acta"},
        {5, "\r\n\r\rArchivo: acta.txt\rEl acta\rArchivo: anexo.pdf\rAnexo"},
    };
    ventana("CRREMI", [&](TFrmNotas* f) {
        for (const auto& [numero, cuerpo] : casos) {
            SCOPED_TRACE(numero);
            // CuerpoCorreo works on the current record, so the cursor has to be moved to the note
            // first.
            ASSERT_TRUE(f->QryGnNotas->Locate("RMT_NOTA", numero));
            // A fresh list for each note, so that its size counts the attachments of that note
            // alone.
            QStringList archivos;
            EXPECT_EQ(f->CuerpoCorreo(&archivos), cuerpo);
            EXPECT_EQ(archivos.size(), numero == 5 ? 2 : numero == 4 ? 1 : 0);
        }
    });
}

TEST_F(CorreoTest, EachLoginGoesAfterStartTlsAndTheMailArrivesWhole)
{
    QTemporaryDir dir;
    QByteArray binario;
    // The values run from 0 to 250 and start over, so the content includes zero bytes, carriage
    // returns and line feeds, which a text-minded transfer would damage.
    for (int i = 0; i < 3000; ++i)
        binario += char(i % 251);
    {
        // The inner block closes both files, so their content is on disk before the window reads
        // them.
        QFile f(dir.filePath("anexo.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(binario);
        QFile g(dir.filePath("acta.txt"));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("acta\r\n");
    }
    // The first field goes to USA_ETLS, the second is what the peer offers, and the third is the
    // exact conversation expected, in order. The second "ehlo" is needed because a session starts
    // afresh after STARTTLS.
    struct Caso {
        const char* etls;
        const char* ofrecidos;
        QStringList eventos;
    };
    const Caso casos[] = {
        {"S", "CRAM-MD5", {"ehlo", "starttls", "ehlo", "auth-command:CRAM-MD5", "auth:CRAM-MD5:ok", "mail", "rcpt", "data"}},
        {"S", "DIGEST-MD5",
         {"ehlo", "starttls", "ehlo", "auth-command:DIGEST-MD5", "auth:DIGEST-MD5:ok", "mail", "rcpt", "data"}},
        {"S", "PLAIN", {"ehlo", "starttls", "ehlo", "auth-command:PLAIN", "auth:PLAIN:ok", "mail", "rcpt", "data"}},
        {"S", "LOGIN", {"ehlo", "starttls", "ehlo", "auth-command:LOGIN", "auth:LOGIN:ok", "mail", "rcpt", "data"}},
        // Not "S": the default login, whatever else the server offers.
        {"N", "CRAM-MD5,PLAIN,LOGIN",
         {"ehlo", "starttls", "ehlo", "auth-command:LOGIN", "auth:LOGIN:ok", "mail", "rcpt", "data"}},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ofrecidos);
        // A new peer for each case, so the events start empty and the message is always recorded
        // as msg-1.
        TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs(c.ofrecidos));
        ajustes("127.0.0.1", peer.Port(), c.etls, "N", 0);
        ++n;
        ventana("CRREMI", [&](TFrmNotas* f) {
            TDataSet* d = f->QryGnNotas;
            d->Append();
            // A line break inside the subject would begin a header of its own, here a hidden
            // recipient. The checks after the window closes expect the break to be gone and the
            // text to stay in the subject.
            d->FieldByName("TEM_NOTA")->SetAsString("Revisión\r\nBcc: intruso@otro.test");
            d->FieldByName("DES_NOT2")->SetAsString("segunda línea");
            d->Post();  // no mail flag: nothing goes
            EXPECT_TRUE(CorreoEventos(peer).isEmpty());
            for (const char* archivo : {"anexo.bin", "acta.txt"}) {
                f->QryGnNfile->Append();
                f->QryGnNfile->FieldByName("RUT_FILE")->SetAsString(dir.filePath(archivo));
                f->QryGnNfile->FieldByName("DES_FILE")->SetAsString(QString("Archivo ") + archivo);
                f->QryGnNfile->Post();
            }
            // The flag is set on a note that is already saved and has its files, so this second
            // Post covers mail from an edited note as well as the attachments.
            d->Edit();
            d->FieldByName("USU_ALTE")->SetAsString("CRDEST");
            d->FieldByName("COR_ALER")->SetAsString("S");
            d->Post();
        });
        EXPECT_EQ(CorreoEventos(peer), c.eventos);
        const CorreoRecibido r = CorreoLeer(peer.RecordDir() + "/msg-1.eml");
        // Only the line break disappears: the two pieces are joined directly, as "RevisiónBcc:".
        EXPECT_EQ(CorreoPalabras(r.headers.value("subject")), "RevisiónBcc: intruso@otro.test");
        EXPECT_FALSE(r.headers.contains("bcc"));
        EXPECT_TRUE(r.headers.value("from").endsWith("<" + kBuzon.toUtf8() + ">"));
        // The display name may be encoded while the address is not, so the part before the angle
        // bracket is decoded separately.
        EXPECT_EQ(CorreoPalabras(r.headers.value("from").left(r.headers.value("from").indexOf('<')).trimmed()),
                  "Ana Pérez");
        EXPECT_EQ(r.headers.value("to"), "luis@ostrak.test");
        // The lone carriage returns from CuerpoCorreo arrive as full line breaks, and the text
        // ends with one. The two lone returns ahead of the first file name therefore show up as
        // two line breaks, after the one that closes the description.
        EXPECT_EQ(QString::fromUtf8(r.texto), "\r\n\r\n2: segunda línea\r\n\r\n\r\nArchivo: anexo.bin\r\n"
                                              "Archivo anexo.bin\r\nArchivo: acta.txt\r\nArchivo acta.txt\r\n");
        // ASSERT, because the lines below index the list and must not run on a shorter one.
        ASSERT_EQ(r.adjuntos.size(), 2);
        EXPECT_EQ(r.adjuntos[0].first, "anexo.bin");
        EXPECT_EQ(r.adjuntos[0].second, binario);
        EXPECT_EQ(r.adjuntos[1].first, "acta.txt");
        EXPECT_EQ(r.adjuntos[1].second, "acta\r\n");
        pgExec("DELETE FROM GN_NFILE");
        pgExec("DELETE FROM GN_NOTAS");
    }
}

TEST_F(CorreoTest, WithoutLoginNoPasswordIsAskedAndTlsVersionsTakeTheDefault)
{
    // "S" and "S": no login at all; every TLS setting reaches a TLS 1.2+ peer.
    for (int tls : {0, 1, 2, 5, -1}) {
        SCOPED_TRACE(tls);
        TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs("LOGIN"));
        ajustes("127.0.0.1", peer.Port(), "S", "S", tls);
        ventana("CRREMI", [](TFrmNotas* f) { notaConCorreo(f, "Sin login"); });
        // The peer does offer LOGIN, yet no "auth" event appears, and the conversation is the same
        // for each of the TLS numbers.
        EXPECT_EQ(CorreoEventos(peer), QStringList({"ehlo", "starttls", "ehlo", "mail", "rcpt", "data"}));
        pgExec("DELETE FROM GN_NOTAS");
    }
}

TEST_F(CorreoTest, NoPasswordWithoutTlsAndNoServerOfAnotherAuthority)
{
    struct Caso {
        const char* etls;
        bool tls;
        bool otraCA;
    };
    // Two peers, one without STARTTLS and one with a certificate from the other authority, each
    // tried with both values of USA_ETLS. The outcome must not depend on the login setting.
    const Caso casos[] = {{"N", false, false}, {"S", false, false}, {"N", true, true}, {"S", true, true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(QString("%1 %2 %3").arg(c.etls).arg(c.tls).arg(c.otraCA).toStdString());
        TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs("LOGIN,PLAIN", c.tls, c.otraCA));
        ajustes("127.0.0.1", peer.Port(), c.etls, "N", 0);
        ventana("CRREMI", [](TFrmNotas* f) { notaConCorreo(f, "Sin TLS"); }, [] {
            // The pattern wants a lone carriage return after the server name and then at least one
            // more character, so the box has to give a reason too.
            CorreoDialogs().ExpectMessage(mrOk, "^Imposible conectar con el servidor \"127\\.0\\.0\\.1\"\r[^\n]");
        });
        // Greeting the peer or trying STARTTLS is allowed. The prefix "auth" catches both the
        // "auth-command" and the "auth" events.
        for (const QString& e : CorreoEventos(peer))
            EXPECT_FALSE(e.startsWith("auth") || e == "mail" || e == "data") << e.toStdString();
        // The note is saved all the same; the box never holds the password.
        EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_NOTAS").toInt(), 1);
        for (const auto& shown : CorreoDialogs().Shown(TDialogKind::Message))
            EXPECT_FALSE(shown.Text.contains(kClave));
        pgExec("DELETE FROM GN_NOTAS");
        CorreoDialogs().CheckAndReset();
    }
}

TEST_F(CorreoTest, SettingsFailuresAreShownAfterTheNoteIsSaved)
{
    struct Caso {
        const char* preparar;
        const char* mensaje;
    };
    // In turn: no default company, a server name made only of spaces, which counts as missing, and
    // a table without the column.
    const Caso casos[] = {
        {"UPDATE GN_EMPRE SET EMP_DEFA = 'N'",
         "^No se encontró información para envío de correos en el Maestro de Empresas$"},
        {"UPDATE GN_EMPRE SET SER_CORR = '   ' WHERE COD_EMPR = 1",
         "^No se encontró el Servidor de Correos, Verificar Maestro Empresas$"},
        // The statement names the column: without it the server refuses the
        // statement, and its text is shown the same way.
        {"ALTER TABLE GN_EMPRE DROP COLUMN SER_CORR", "SER_CORR|ser_corr"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.preparar);
        pgExec(c.preparar);
        ventana(
            "CRREMI",
            [](TFrmNotas* f) {
                notaConCorreo(f, "Ajustes");
                // Browse state and no pending changes mean that the note was applied in full
                // although its mail failed.
                EXPECT_EQ(f->QryGnNotas->State(), dsBrowse);
                EXPECT_EQ(f->QryGnNotas->ChangeCount(), 0);
            },
            [&c] { CorreoDialogs().ExpectMessage(mrOk, c.mensaje, "^Pantalla de correo$"); });
        EXPECT_EQ(pgScalar("SELECT RTRIM(TEM_NOTA) FROM GN_NOTAS").toString(), "Ajustes");
        pgExec("DELETE FROM GN_NOTAS");
        CorreoDialogs().CheckAndReset();
        // TearDown must come first: it restores the column and the default company, which ajustes
        // inside SetUp relies on, and it puts the network settings back before SetUp saves them
        // again. In the opposite order the test's own settings would be kept as the old ones.
        TearDown();
        SetUp();
    }
}

TEST_F(CorreoTest, ARefusedNoteOrAnAlternateUserWithoutMailboxSendsNothing)
{
    // The peer is running and reachable, so an empty event list means that no mail was tried, not
    // that it failed to connect.
    TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs("LOGIN"));
    ajustes("127.0.0.1", peer.Port(), "S", "N", 0);
    // No recipient: the send-failure box, and no connection at all.
    ventana("CRREMI", [](TFrmNotas* f) { notaConCorreo(f, "Sin destinatario", "CRSIN"); }, [] {
        CorreoDialogs().ExpectMessage(mrOk, "^Error enviando correo electrónico\\. \r\nENetError: ",
                                      "^Pantalla de correo$");
    });
    EXPECT_TRUE(CorreoEventos(peer).isEmpty());
    CorreoDialogs().CheckAndReset();
    // The server refuses the note: no mail.
    pgExec("ALTER TABLE GN_NOTAS ADD CONSTRAINT chk_correo_prueba CHECK (TEM_NOTA <> 'Rechazada')");
    ventana(
        "CRREMI",
        [](TFrmNotas* f) {
            // Whether or not the refused Post throws, the edit is then cancelled and the pending
            // change discarded, so the window can close without trying to save the note again.
            try {
                notaConCorreo(f, "Rechazada");
            } catch (const Exception&) {
            }
            f->QryGnNotas->Cancel();
            f->QryGnNotas->CancelUpdates();
        },
        [] {
            // The refusal brings up the reconcile form, which is answered with Cancel.
            CorreoDialogs().ExpectModal([](TForm* f) { static_cast<TReconcileErrorForm*>(f)->PressCancel(); },
                                        "TReconcileErrorForm");
        });
    EXPECT_TRUE(CorreoEventos(peer).isEmpty());
    // The one row is the earlier note without a recipient: it was saved, while the refused one was
    // not.
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_NOTAS").toInt(), 1);
}

TEST_F(CorreoTest, TheSendersDataAndTheRecipientsMailbox)
{
    // The backquote is in the middle. A packed password starts with one, so this value must not be
    // taken for packed.
    pgExec("UPDATE GN_USUAR SET PAS_MBOX = 'sin`acento' WHERE COD_USUA = 'CRREMI'");
    ventana("CRREMI", [](TFrmNotas* f) {
        QString nombre, buzon, clave;
        // The sender is found without case; the recipient only exactly.
        EXPECT_TRUE(f->DatosUsuario("crremi", nombre, buzon, clave));
        EXPECT_EQ(nombre, "Ana Pérez");
        EXPECT_EQ(buzon, kBuzon);
        EXPECT_EQ(clave, "sin`acento");  // used as stored: no library asked
        EXPECT_FALSE(f->DatosUsuario("NADIE", nombre, buzon, clave));
        // The variables still held the sender's data from the first lookup, so a failed lookup has
        // to clear all three.
        EXPECT_TRUE(nombre.isEmpty() && buzon.isEmpty() && clave.isEmpty());
        // This user exists, but without a mailbox the lookup still counts as failed.
        EXPECT_FALSE(f->DatosUsuario("CRSIN", nombre, buzon, clave));
        EXPECT_EQ(f->GetMailUsuar("CRDEST"), "luis@ostrak.test");
        EXPECT_EQ(f->GetMailUsuar("crdest"), "");
        EXPECT_EQ(f->GetMailUsuar("CRSIN"), "");
        // The lookups must leave this query closed.
        EXPECT_FALSE(f->QryTemporal->Active());
    });
}

TEST_F(CorreoTest, PackedPasswordsGoThroughTheGeneralFunctionsLibrary)
{
    // Packing with the library's own function gives a value that the window can unpack to the same
    // password.
    const QString empacada = QString::fromStdString(sundry::SundryPack(kClave.toStdString()));
    ASSERT_TRUE(empacada.startsWith('`'));
    pgExec(QStringLiteral("UPDATE GN_USUAR SET PAS_MBOX = '%1' WHERE COD_USUA = 'CRREMI'").arg(empacada));
    QTemporaryDir vacia;
    // A variable that was not set gives a null array, which differs from an empty one; the
    // restoring code below uses this to choose between unsetting and setting.
    const QByteArray viejaRuta = qgetenv("OSTRAK_LIB_PATH");
    {
        // No library: its message, no mail.
        qputenv("OSTRAK_LIB_PATH", vacia.path().toUtf8());
        TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs("LOGIN"));
        ajustes("127.0.0.1", peer.Port(), "S", "N", 0);
        ventana("CRREMI", [](TFrmNotas* f) { notaConCorreo(f, "Sin librería"); }, [] {
            CorreoDialogs().ExpectMessage(mrOk,
                                          "^No fue posible encontrar la librería de funciones generales de Ostrak\\.$");
        });
        EXPECT_TRUE(CorreoEventos(peer).isEmpty());
        CorreoDialogs().CheckAndReset();
        pgExec("DELETE FROM GN_NOTAS");
    }
    QTemporaryDir diario;
    // Both variables are set before the window opens, so the library is found and writes its
    // journal while the driver runs.
    qputenv("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
    qputenv("OSTRAK_STANDIN_JOURNAL", diario.filePath("diario.jsonl").toUtf8());
    TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs("PLAIN"));
    ajustes("127.0.0.1", peer.Port(), "S", "N", 0);
    ventana("CRREMI", [](TFrmNotas* f) {
        QString nombre, buzon, clave;
        EXPECT_TRUE(f->DatosUsuario("CRREMI", nombre, buzon, clave));
        // DatosUsuario returns the password already unpacked, and the same value then has to pass
        // the peer's login.
        EXPECT_EQ(clave, kClave);
        notaConCorreo(f, "Con librería");
    });
    qunsetenv("OSTRAK_STANDIN_JOURNAL");
    if (viejaRuta.isNull())
        qunsetenv("OSTRAK_LIB_PATH");
    else
        qputenv("OSTRAK_LIB_PATH", viejaRuta);
    EXPECT_EQ(CorreoEventos(peer),
              QStringList({"ehlo", "starttls", "ehlo", "auth-command:PLAIN", "auth:PLAIN:ok", "mail", "rcpt", "data"}));
    // The journal names the calls and holds no value.
    QFile f(diario.filePath("diario.jsonl"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray lineas = f.readAll();
    EXPECT_TRUE(lineas.contains("FstGn_Desempaquetar"));
    EXPECT_TRUE(lineas.contains("FStGn_DesencriptaClave"));
    EXPECT_FALSE(lineas.contains(kClave.toUtf8()));
    // The leading backquote is cut off, so the packed text would be found even if it had been
    // written without its mark.
    EXPECT_FALSE(lineas.contains(empacada.mid(1).toUtf8()));
    // Nor does any event of the peer or box.
    for (const QJsonObject& e : peer.Events())
        EXPECT_FALSE(QJsonDocument(e).toJson().contains(kClave.toUtf8()));
}

}  // namespace
