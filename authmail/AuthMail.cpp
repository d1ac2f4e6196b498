/*
 * Obtains OAuth client-credentials tokens and sends mail with attachments as JSON over HTTP,
 * offered both as C exports and as plain C++ functions. Each call reads its input by position from
 * a variant array, loads the parameter set through ConsultarParametros into globals, then builds
 * its request from those globals. Sending takes the authorization value from a cache shared by all
 * calls and falls back on the token path when the entry is blank or the server answers 401. The
 * exports add a layer that converts variants, supplies a core application object and turns
 * exceptions into a result code and text.
 */
#include "authmail/AuthMail.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <tuple>

#include "authmail/DGnOauth.h"
#include "platform/core/Classes.h"
#include "platform/core/ExportAbi.h"
#include "platform/core/Variants.h"
#include "platform/core/WinPaths.h"
#include "platform/net/HttpClient.h"

using ordered_json = nlohmann::ordered_json;

namespace {

// A send that fails while getting its token carries both prefixes, kSendPrefix first: RefreshToken
// throws the text GetTokenCall has already prefixed, and SendMailCall puts its own in front.
const QString kTokenPrefix = QStringLiteral("Se generó un error durante el proceso de obtención de Token: ");
const QString kSendPrefix = QStringLiteral("Ocurrió un error durante el proceso: ");
const QString kNoParams = QStringLiteral("El maestro de Parámetros de OAuth 2.0 no existe. Valide por favor.");
// The redirect endpoint the token request names (nothing listens there: the
// client-credentials grant never redirects).
const QString kRedirectUri = QStringLiteral("http://127.0.0.1");

using TTokenKey = std::tuple<int, QString, QString>;

// The cached authorization values ("<token_type> <access_token>"), wiped
// when the library goes.
struct TTokenCache {
    std::map<TTokenKey, QString> Entries;
    void Clear()
    {
        // The values are wiped while the map still owns them; clearing alone would release their
        // memory with the text still in it.
        for (auto& [key, value] : Entries)
            WipeSecret(value);
        Entries.clear();
    }
    ~TTokenCache() { Clear(); }
} g_tokenCache;

// Reads the globals at the moment of the call, so gSmCodEmpr must be set and ConsultarParametros
// must have run before it. Company, token URL and client each separate entries: two companies
// sharing one client still get an entry each.
TTokenKey CurrentTokenKey()
{
    return {gSmCodEmpr, gStUrlToken, gStClientID};
}

// A private core application object for a host that is not a Qt program,
// so that QtSql finds its PostgreSQL driver; gone again when the call ends.
class TAuthMailAppGuard {
public:
    TAuthMailAppGuard()
    {
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }

private:
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are members, not locals. They stand before m_app because members are destroyed in reverse
    // order, which ends the application first. The name takes 8 letters plus the terminator, hence
    // 9.
    int m_argc = 1;
    char m_name[9] = "AuthMail";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

// The data module of one export call: made unless one runs already (GetToken
// inside SendMail), freed with the reference cleared when the call ends.
class TDtmScope {
public:
    TDtmScope()
    {
        // A nested scope finds the module set and leaves m_own empty, so its destructor does
        // nothing and the outer call keeps its module.
        if (!gDtmGnOauth) {
            m_own = std::make_unique<TDtmGnOauth>();
            gDtmGnOauth = m_own.get();
        }
    }
    ~TDtmScope()
    {
        // This body runs before m_own is destroyed, so the global is already null while the module
        // is being torn down.
        if (m_own)
            gDtmGnOauth = nullptr;
    }

private:
    std::unique_ptr<TDtmGnOauth> m_own;
};

qint16 InCompany(const QVariant& in)
{
    return qint16(VarAsType(VarArrayGet(in, 0), varSmallint).toInt());
}

QString InText(const QVariant& in, int index)
{
    return VarToString(VarArrayGet(in, index));
}

// Puts a ceiling on both timeouts. Zero, negative or larger values become the ceiling: a connect
// timeout of 45000 turns into 30000, while 10000 stays as it is.
TNetSettings AuthMailNetSettings()
{
    TNetSettings s = DefaultNetSettings();
    if (s.ConnectTimeoutMs <= 0 || s.ConnectTimeoutMs > 30000)
        s.ConnectTimeoutMs = 30000;
    if (s.TotalTimeoutMs <= 0 || s.TotalTimeoutMs > 120000)
        s.TotalTimeoutMs = 120000;
    return s;
}

// get throws when the value is not a JSON string, so a number or null in the answer ends in the
// caller's error handling.
QString JsonText(const ordered_json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

// The token request of the current parameter set; on success the pair
// [token_type, access_token], cached under the current key.
QVariantList RequestToken()
{
    const QByteArray body = "grant_type=client_credentials&client_id=" + AuthMailFormEncode(gStClientID) + "&" +
                            "client_secret=" + AuthMailFormEncode(gStSecret) + "&" + "scope=" +
                            AuthMailFormEncode(gStScope);
    THttpClient http(AuthMailNetSettings());
    const THttpResponse answer = http.Post(gStUrlToken + QStringLiteral("?redirect_uri=") + kRedirectUri, body,
                                           {{"Content-Type", "application/x-www-form-urlencoded"}});
    if (answer.Status < 200 || answer.Status > 204)
        throw Exception(QStringLiteral("No fue posible conectar con el Endpoint para obtener un Token de sesión."));
    // The last argument turns parse exceptions off: malformed text yields a discarded value, which
    // is not an object either, so both cases end in the same message below.
    const ordered_json doc = ordered_json::parse(answer.Body.constData(),
                                                 answer.Body.constData() + answer.Body.size(), nullptr, false);
    if (!doc.is_object())
        throw Exception(QStringLiteral("La respuesta del Endpoint de Token no es un objeto JSON."));
    // at throws when the member is missing. Both members are read before the cache is touched, so
    // an incomplete answer leaves the earlier entry as it was.
    const QString type = JsonText(doc.at("token_type"));
    const QString token = JsonText(doc.at("access_token"));
    QString& cached = g_tokenCache.Entries[CurrentTokenKey()];
    WipeSecret(cached);
    cached = type + QLatin1Char(' ') + token;
    return {type, token};
}

QString ErrorText(const std::exception& e)
{
    return ExceptionMessage(e);
}

// Input elements are 0 company, 1 user, 2 password. Returns 0 with the pair in pDataOut, 3 when
// ConsultarParametros reports 3, and 1 for any exception; no exception leaves it.
int GetTokenCall(const QVariant& pDataIn, QVariant& pDataOut, QString& pStError)
{
    try {
        const QVariant in = pDataIn;
        const qint16 company = InCompany(in);
        const QString user = InText(in, 1);
        QString password = InText(in, 2);
        // Set before the parameters are read and the token requested, because the cache key
        // includes it.
        gSmCodEmpr = company;
        TDtmScope dtm;
        gDtmGnOauth->GenerarLog(QStringLiteral("GetToken.txt"), QStringLiteral("Inicio"));
        const int read = ConsultarParametros(user, password);
        WipeSecret(password);
        if (read == 3) {
            pStError = kNoParams;
            return 3;
        }
        pDataOut = QVariant(RequestToken());
        return 0;
    } catch (const std::exception& e) {
        pStError = kTokenPrefix + ErrorText(e);
        return 1;
    } catch (...) {
        pStError = kTokenPrefix + QStringLiteral("unknown error");
        return 1;
    }
}

ordered_json Recipients(const QStringList& addresses)
{
    ordered_json list = ordered_json::array();
    for (const QString& address : addresses)
        list.push_back({{"emailAddress", {{"address", address.toStdString()}}}});
    return list;
}

ordered_json Attachment(const QString& path)
{
    // The mapped path is used only to reach the file; the error texts and the attachment's name
    // come from the path the caller gave.
    const QString local = MapWindowsPath(path);
    QFile file(local);
    if (QFileInfo(local).isDir() || !file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(path, QFileInfo(local).isDir() ? QStringLiteral("Is a directory")
                                                                   : file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll cannot report a failure itself. Without this check a read that breaks off would
    // attach a truncated file.
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    const QString name = ExtractFileName(path);
    ordered_json a;
    a["@odata.type"] = "#microsoft.graph.fileAttachment";
    a["name"] = name.toStdString();
    a["contentType"] = AuthMailContentType(name).toStdString();
    a["contentBytes"] = AuthMailBase64Lines(bytes).toStdString();
    return a;
}

// The error text of a final mail answer outside 200 to 204.
QString MailFailure(const THttpResponse& answer)
{
    // An object without error.message makes at throw; SendMailCall then reports that exception's
    // text instead of the one built here.
    const ordered_json doc = ordered_json::parse(answer.Body.constData(),
                                                 answer.Body.constData() + answer.Body.size(), nullptr, false);
    if (!doc.is_object())
        return QStringLiteral("No fue posible enviar el correo: el servidor de correo respondió %1 sin un "
                              "objeto JSON.")
            .arg(answer.Status);
    return QStringLiteral("No fue posible enviar el correo: ") + JsonText(doc.at("error").at("message"));
}

// A new token for the current key through GetToken; its text on failure.
QString RefreshToken(const QVariant& in)
{
    // Works on the same input array as the send, since elements 0 to 2 mean the same in both
    // calls. The parameters are therefore read again, and a result of 3 also becomes an exception
    // here.
    QVariant out;
    QString error;
    if (GetTokenCall(in, out, error) != 0)
        throw Exception(error);
    const QVariantList pair = out.toList();
    return VarToStr(pair.value(0)) + QLatin1Char(' ') + VarToStr(pair.value(1));
}

int SendMailCall(const QVariant& pDataIn, QString& pStError)
{
    int result = 0;
    // Held for the whole send, so that a GetTokenCall made through RefreshToken shares this
    // module.
    TDtmScope dtm;
    try {
        // Clearing the logs is optional: the first failure ends the loop and the mail is still
        // sent.
        for (const char* log : {"SendMail.txt", "GetToken.txt", "ConsultarParametros.txt", "AsignarConexion.txt"})
            gDtmGnOauth->LimpiarLog(QString::fromLatin1(log));
    } catch (...) {
    }
    try {
        const QVariant in = pDataIn;
        gSmCodEmpr = InCompany(in);
        const QString user = InText(in, 1);
        QString password = InText(in, 2);
        const int read = ConsultarParametros(user, password);
        WipeSecret(password);
        if (read == 3)
            return 3;

        ordered_json message;
        message["subject"] = "";  // keeps the member order as written
        const QString cc = InText(in, 4);
        const QString bcc = InText(in, 5);
        const QString files = InText(in, 6).trimmed();
        // Attachments are read before any request goes out, so a file that cannot be opened ends
        // the call with nothing sent.
        ordered_json attachments = ordered_json::array();
        if (!files.isEmpty())
            for (const QString& path : AuthMailSplitList(files))
                attachments.push_back(Attachment(path));
        message["subject"] = InText(in, 7).toStdString();
        QString body = InText(in, 8);
        body.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        message["body"] = {{"contentType", "HTML"}, {"content", body.toStdString()}};
        message["toRecipients"] = Recipients(AuthMailSplitList(InText(in, 3)));
        // The blank test matters because the splitter does not trim: a field of one space would
        // otherwise become one recipient with a blank address.
        message["ccRecipients"] = Recipients(cc.trimmed().isEmpty() ? QStringList() : AuthMailSplitList(cc));
        message["bccRecipients"] = Recipients(bcc.trimmed().isEmpty() ? QStringList() : AuthMailSplitList(bcc));
        message["attachments"] = std::move(attachments);
        ordered_json document;
        document["message"] = std::move(message);
        const std::string text = document.dump();
        const QByteArray json(text.data(), qsizetype(text.size()));

        const TTokenKey key = CurrentTokenKey();
        // Nothing is inserted between the first two parts, so gStApiGraph has to end with its own
        // separator.
        const QString mailUrl = gStApiGraph + gStUser + QStringLiteral("/sendMail");
        // Indexing creates an empty entry for a key not seen before; the blank test below then
        // requests a token, which RequestToken stores under the same key.
        QString authorization = g_tokenCache.Entries[key];
        if (authorization.trimmed().isEmpty())
            authorization = RefreshToken(in);
        THttpClient http(AuthMailNetSettings());
        // Captures by reference, so the second post sends the renewed authorization.
        auto post = [&] {
            return http.Post(mailUrl, json,
                             {{"Authorization", authorization.toUtf8()}, {"Content-Type", "application/json"}});
        };
        THttpResponse answer = post();
        // A cached token may no longer be accepted. It is renewed and the mail posted once more; a
        // second 401 falls through to the failure below.
        if (answer.Status == 401) {
            authorization = RefreshToken(in);
            answer = post();
        }
        WipeSecret(authorization);
        if (answer.Status < 200 || answer.Status > 204)
            throw Exception(MailFailure(answer));
    } catch (const std::exception& e) {
        pStError = kSendPrefix + ErrorText(e);
        result = 1;
    } catch (...) {
        pStError = kSendPrefix + QStringLiteral("unknown error");
        result = 1;
    }
    return result;
}

// Runs an export body on the ABI: converts the input, catches everything.
template <typename F>
int AbiExport(const QString& prefix, const OstrakVariant* pDataIn, OstrakVariant* pDataOut, char** pStError,
              F body)
{
    QString error;
    int result = 1;
    try {
        // Declared first in the block, so it outlives the variants and everything body creates.
        TAuthMailAppGuard app;
        QVariant out;
        QVariant in;
        try {
            in = OstrakAbiToVariant(pDataIn);
        } catch (const std::exception& e) {
            error = prefix + ErrorText(e);
            in = QVariant();
        }
        if (error.isEmpty()) {
            result = body(in, out, error);
            // Output is written only on success. If this conversion throws, the handlers below
            // turn the result into 1.
            if (result == 0 && out.isValid() && pDataOut)
                OstrakAbiFromVariant(out, pDataOut);
        }
    } catch (const std::exception& e) {
        error = prefix + ErrorText(e);
        result = 1;
    } catch (...) {
        error = prefix + QStringLiteral("unknown error");
        result = 1;
    }
    if (result != 0 && !error.isEmpty() && pStError) {
        // Making the string can itself fail; the caller then gets a null text with the result
        // code, and no exception crosses the C boundary.
        try {
            *pStError = OstrakAbiNewString(error);
        } catch (...) {
            *pStError = nullptr;
        }
    }
    return result;
}

}  // namespace

// Drops one trailing empty entry and keeps the others: "a;b;" gives a and b, "a;;b" gives three
// entries, and an empty text gives none.
QStringList AuthMailSplitList(const QString& list)
{
    QStringList entries = list.split(QLatin1Char(';'));
    if (!entries.isEmpty() && entries.last().isEmpty())
        entries.removeLast();
    return entries;
}

QString AuthMailContentType(const QString& fileName)
{
    const QString name = ExtractFileName(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot stays in the extension, as in the table's keys. Matching is exact, including case,
    // and an unlisted or absent extension gives an empty type.
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    static const std::map<QString, QString> types = {
        {QStringLiteral(".pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral(".txt"), QStringLiteral("text/plain")},
        {QStringLiteral(".sql"), QStringLiteral("text/plain")},
        {QStringLiteral(".csv"), QStringLiteral("text/csv")},
        {QStringLiteral(".xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral(".docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral(".doc"), QStringLiteral("application/msword")},
        {QStringLiteral(".rtf"), QStringLiteral("application/rtf")},
        {QStringLiteral(".bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral(".jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral(".png"), QStringLiteral("image/png")},
    };
    const auto it = types.find(ext);
    return it == types.end() ? QString() : it->second;
}

// Lines hold 76 characters, or 57 input bytes, with no line break after the last. For example, 100
// bytes encode to 136 characters: a line of 76, CR LF and a line of 60, 138 in all.
QByteArray AuthMailBase64Lines(const QByteArray& bytes)
{
    const QByteArray flat = bytes.toBase64();
    QByteArray lines;
    lines.reserve(flat.size() + flat.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < flat.size(); i += 76) {
        if (i > 0)
            lines += "\r\n";
        lines += flat.mid(i, 76);
    }
    return lines;
}

// Works on the UTF-8 bytes, so one letter may give several escapes: "a b&ñ" becomes
// "a+b%26%C3%B1".
QByteArray AuthMailFormEncode(const QString& value)
{
    static const char* hex = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : value.toUtf8()) {
        // Where char is signed, bytes from 128 up are negative, and the shift below would index
        // before the start of hex.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int AuthMailGetToken(const QVariant& pDataIn, QVariant& pDataOut, QString& pStError)
{
    return GetTokenCall(pDataIn, pDataOut, pStError);
}

// Runs without the export layer: no application object is made here, and pDataOut is left
// untouched.
int AuthMailSendMail(const QVariant& pDataIn, QVariant& pDataOut, QString& pStError)
{
    Q_UNUSED(pDataOut);
    return SendMailCall(pDataIn, pStError);
}

extern "C" __attribute__((visibility("default"))) int GetToken(const OstrakVariant* pDataIn,
                                                                OstrakVariant* pDataOut, char** pStError)
{
    return AbiExport(kTokenPrefix, pDataIn, pDataOut, pStError,
                     [](const QVariant& in, QVariant& out, QString& error) { return GetTokenCall(in, out, error); });
}

extern "C" __attribute__((visibility("default"))) int SendMail(const OstrakVariant* pDataIn,
                                                                OstrakVariant* pDataOut, char** pStError)
{
    return AbiExport(kSendPrefix, pDataIn, pDataOut, pStError, [](const QVariant& in, QVariant&, QString& error) {
        return SendMailCall(in, error);
    });
}

// Returns the library to having no company, parameters or tokens; the next send must request a
// token again.
extern "C" __attribute__((visibility("default"))) void AuthMailResetState(void)
{
    g_tokenCache.Clear();
    LimpiarParametrosOauth();
    gSmCodEmpr = 0;
}

OSTRAK_ABI_DEFINE_FREE(AuthMail)
