/*
 * Sends HTTP requests through one reused TCurlEasy handle and collects the answer under a size
 * limit. Send() does the work, and Get() and Post() only fill in a request for it. During the
 * transfer libcurl pulls the body through ReadParts(), hands header lines to a lambda that fills
 * the response, and pushes the answer through WriteBody() into the response or the request's sink.
 * These callbacks work on locals of Send(), which must live until Perform() returns.
 */
#include "platform/net/HttpClient.h"

#include <algorithm>
#include <cstring>

#include "platform/net/CurlEasy.h"

namespace {

// Room taken ahead of what has arrived: small, so that a peer's claim of a
// long answer costs nothing until the bytes are there.
constexpr qsizetype kFirstReserve = 64 * 1024;

// A reading position in the caller's parts, which are not copied and so must stay unchanged during
// the transfer.
struct Upload {
    const QList<QByteArray>* parts;
    qsizetype part = 0;
    qsizetype offset = 0;
};

// Joins the parts into one stream. With parts of 3 and 5 bytes and room for 4, the first call
// copies 3 + 1 and stops at offset 1 of the second part; the next copies the other 4. When the
// parts are used up it returns 0.
size_t ReadParts(char* buffer, size_t size, size_t count, void* data)
{
    auto* up = static_cast<Upload*>(data);
    const size_t room = size * count;
    size_t written = 0;
    while (written < room && up->part < up->parts->size()) {
        const QByteArray& p = up->parts->at(up->part);
        const size_t n = std::min(room - written, size_t(p.size() - up->offset));
        std::memcpy(buffer + written, p.constData() + up->offset, n);
        written += n;
        up->offset += qsizetype(n);
        // An empty part meets this at once with n = 0, so the loop moves on instead of spinning.
        if (up->offset == p.size()) {
            ++up->part;
            up->offset = 0;
        }
    }
    return written;
}

// received is counted apart from the body's size because the body stays empty when a sink takes
// the data.
struct Download {
    QByteArray* body;
    qint64 limit;
    qint64 claimed = -1;  // the answer's Content-Length, when it gave one
    bool tooLarge = false;
    const std::function<void(const char*, qsizetype, qint64)>* sink = nullptr;
    qint64 received = 0;
};

size_t WriteBody(char* data, size_t size, size_t count, void* target)
{
    auto* down = static_cast<Download*>(target);
    const qint64 n = qint64(size * count);
    QByteArray& body = *down->body;
    const qint64 need = down->received + n;
    // The announced length is checked too, so an answer that claims too much is stopped at its
    // first bytes.
    if (need > down->limit || down->claimed > down->limit) {
        // A short count makes libcurl end the transfer.
        down->tooLarge = true;
        return 0;
    }
    down->received = need;
    // A sink gets each block with the claimed length, or -1 when that is unknown.
    if (down->sink && *down->sink) {
        (*down->sink)(data, qsizetype(n), down->claimed);
        return size_t(n);
    }
    // Take a claim of 400000, a larger limit and blocks of 16384. The first block reserves 65536,
    // as 16384 * 8 is below the claim; when 81920 bytes have come, 81920 * 8 exceeds it and the
    // full 400000 is reserved.
    if (need > body.capacity()) {
        // Doubling as the bytes come, but never past the limit, so the
        // buffer itself stays within it.
        qint64 grown = std::max<qint64>(need, std::max<qint64>(kFirstReserve, qint64(body.capacity()) * 2));
        // Once an eighth of a claimed length has arrived, room for all of
        // it: no more copies of a long answer, and a false claim costs at
        // most eight times what the peer really sent.
        if (down->claimed > need && need * 8 >= down->claimed)
            grown = std::max<qint64>(grown, down->claimed);
        body.reserve(qsizetype(std::min<qint64>(grown, down->limit)));
    }
    body.append(data, qsizetype(n));
    return size_t(n);
}

// A line break would start another header, and a zero byte would cut the text short when it is
// passed on as a C string.
bool HasLineBreak(const QByteArray& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

}  // namespace

// The handle lives as long as the client, so a following request to the same server can reuse the
// open connection.
struct THttpClient::Private {
    TCurlEasy curl;
};

// Ignores case and returns the first match. A missing header and one with an empty value look the
// same to the caller.
QByteArray THttpResponse::Header(const QByteArray& name) const
{
    for (const auto& h : Headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

THttpClient::THttpClient(const TNetSettings& settings) : m_settings(settings), d(new Private) {}

THttpClient::~THttpClient()
{
    delete d;
}

THttpResponse THttpClient::Get(const QString& url, const THttpHeaders& headers)
{
    THttpRequest r;
    r.Url = url;
    r.Headers = headers;
    return Send(r);
}

THttpResponse THttpClient::Post(const QString& url, const QByteArray& body, const THttpHeaders& headers)
{
    THttpRequest r;
    r.Method = "POST";
    r.Url = url;
    r.Headers = headers;
    r.BodyParts = {body};
    return Send(r);
}

THttpResponse THttpClient::Send(const THttpRequest& request)
{
    const QString what = QString::fromLatin1(request.Method) + QLatin1Char(' ') + UrlForMessage(request.Url);
    TCurlEasy& curl = d->curl;
    const TNetSettings& settings = request.Settings ? *request.Settings : m_settings;
    curl.Prepare(TCurlProtocol::Http, settings, request.Call);
    CURL* c = curl.Handle();

    curl_slist* list = nullptr;
    // Holds a reference because the first append changes the list's head. It frees the list on
    // every way out, including the throw for a refused header.
    struct ListFree {
        curl_slist*& l;
        ~ListFree() { curl_slist_free_all(l); }
    } listFree{list};
    for (const auto& h : request.Headers) {
        if (h.first.isEmpty() || HasLineBreak(h.first) || HasLineBreak(h.second) || h.first.contains(':'))
            throw ENetError(TNetErrorKind::Protocol, what + QStringLiteral(": header refused: ") +
                                                         QString::fromLatin1(h.first.left(64)));
        list = curl_slist_append(list, (h.first + ": " + h.second).constData());
    }
    // A name without a value removes the header libcurl would otherwise add to larger uploads, and
    // with it the wait for a "100 Continue" answer.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

    const QByteArray url = request.Url.toUtf8();
    curl.SetUrl(url);

    Upload upload{&request.BodyParts};
    qint64 total = 0;
    for (const QByteArray& p : request.BodyParts)
        total += p.size();
    const QByteArray method = request.Method.toUpper();
    // A GET that has body parts takes the upload route below and gets its name back through
    // CURLOPT_CUSTOMREQUEST.
    if (method == "GET" && request.BodyParts.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadParts);
        curl_easy_setopt(c, CURLOPT_READDATA, &upload);
        // Knowing the total up front lets libcurl send a Content-Length.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(total));
        if (method != "POST")
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    THttpResponse response;
    Download down{&response.Body, settings.MaxAnswerBytes};
    down.sink = &request.BodySink;
    curl.OnHeaderLine([&response, &down](const QByteArray& line) {
        // A status line opens a new answer, for example after an interim "100 Continue", so the
        // headers of the one before are dropped.
        if (line.startsWith("HTTP/")) {
            response.Headers.clear();
            down.claimed = -1;
            return;
        }
        const qsizetype colon = line.indexOf(':');
        // Skips the empty line that closes the headers and lines with no name before the colon.
        if (colon <= 0)
            return;
        QByteArray name = line.left(colon).trimmed();
        QByteArray value = line.mid(colon + 1).trimmed();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // A length that is not a number counts as not given.
            down.claimed = ok ? length : -1;
        }
        response.Headers.append({name, value});
    });
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &down);
    if (settings.MaxAnswerBytes > 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(settings.MaxAnswerBytes));

    try {
        curl.Perform(what);
    } catch (const ENetError& e) {
        // When WriteBody() stops the transfer, libcurl reports only a write error, so the flag is
        // needed to recognise it. The kind covers the case where libcurl's own size check stopped
        // it.
        if (!down.tooLarge && e.Kind() != TNetErrorKind::TooLarge)
            throw;
        throw ENetError(TNetErrorKind::TooLarge,
                        what + QStringLiteral(": the answer is too large (more than %1 bytes)")
                                   .arg(settings.MaxAnswerBytes),
                        e.LibraryText());
    }
    // A 4xx or 5xx answer does not raise; the caller has to look at Status. libcurl writes a long
    // here, so an int must not be passed.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    response.Status = int(status);
    return response;
}
