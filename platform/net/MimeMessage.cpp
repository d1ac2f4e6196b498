/*
 * Turns a message's fields into the text that goes over SMTP. Build() validates the addresses,
 * writes the header fields, then adds either a bare text body or a multipart body, leaning on the
 * helpers in the unnamed namespace for encoding, quoting and line wrapping. Each helper returns
 * finished bytes and keeps no state, so the order of the output is decided in Build() alone. Text
 * that enters a header first loses its line breaks or is checked for them, and this must stay so
 * for any header added later.
 */
#include "platform/net/MimeMessage.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QUrl>

#include "platform/core/Exceptions.h"
#include "platform/net/NetSettings.h"

namespace {

QString WithoutLineBreaks(const QString& text)
{
    QString s = text;
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

// True for an empty text too. Control characters, tab included, count as not plain, so such text
// ends up encoded instead of raw.
bool IsPlainAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

QByteArray EncodedWords(const QString& text)
{
    // Encoded words of at most 45 UTF-8 bytes each (60 base64 characters),
    // cut between characters, on folded lines.
    QByteArray out;
    // A full chunk gives a word of 72 characters: 60 of base64 plus 12 for "=?UTF-8?B?" and "?=".
    // RFC 2047 allows 75.
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    // Characters outside the basic plane take two QChars; converting the halves apart would lose
    // the character, so a pair is encoded as one 4-byte unit and its second half is skipped.
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            len = 2;
        const QByteArray ch = text.mid(i, len).toUtf8();
        // Flushing before the append keeps a character whole: with 44 bytes collected, a 2-byte
        // letter starts the next word.
        if (chunk.size() + ch.size() > 45)
            flush();
        chunk += ch;
        i += len - 1;
    }
    flush();
    return out;
}

// Gives the display name before an address. An encoded word must stand outside quotes to be
// decoded, so only the ASCII form is quoted, with quotes and backslashes escaped.
QByteArray PhraseOf(const QString& name)
{
    const QString clean = WithoutLineBreaks(name).trimmed();
    if (!IsPlainAscii(clean))
        return EncodedWords(clean);
    QByteArray quoted = "\"";
    for (QChar c : clean) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += '\\';
        quoted += char(c.unicode());
    }
    return quoted + '"';
}

// Checks every address before writing it, so a bad one raises and no list comes back. Each further
// address goes on a folded line; the leading space marks it as a continuation of the same header.
QByteArray AddressList(const QList<TMailAddress>& list)
{
    QByteArray out;
    for (const TMailAddress& a : list) {
        CheckMailAddress(a.Address);
        if (!out.isEmpty())
            out += ",\r\n ";
        if (a.Name.trimmed().isEmpty())
            out += a.Address.toUtf8();
        else
            out += PhraseOf(a.Name) + " <" + a.Address.toUtf8() + '>';
    }
    return out;
}

// Wraps at the 76 characters MIME allows per line. 100 bytes become 136 characters, written as
// lines of 76 and 60, each with CR LF: 140 bytes, just what is reserved. Empty data gives no line.
QByteArray Base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < b64.size(); at += 76)
        out += b64.mid(at, 76) + "\r\n";
    return out;
}

// Turns a lone CR, a lone LF and a CR LF pair each into one CR LF, so "a\rb\nc" becomes three
// lines. Text that isn't empty always ends with CR LF. Working on bytes is sound because UTF-8
// never uses these two values inside a longer character.
QByteArray CrLfText(const QString& text)
{
    QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size() + in.size() / 20);
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else if (in[i] == '\n') {
            out += "\r\n";
        } else {
            out += in[i];
        }
    }
    if (!out.isEmpty() && !out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

QByteArray RandomToken()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
           QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

QByteArray FileNameParameter(const QString& fileName)
{
    const QString clean = WithoutLineBreaks(fileName);
    bool plain = IsPlainAscii(clean);
    if (plain) {
        QByteArray q;
        for (QChar c : clean) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                q += '\\';
            q += char(c.unicode());
        }
        return "filename=\"" + q + '"';
    }
    // RFC 2231 for names beyond ASCII.
    return "filename*=UTF-8''" + QUrl::toPercentEncoding(clean);
}

}  // namespace

// The single "@" must have something on both sides: "a@b" passes, "@b" and "a@b@c" do not. Letters
// beyond ASCII are let through. The error quotes at most 100 characters, without line breaks.
void CheckMailAddress(const QString& address)
{
    static const QString forbidden = QStringLiteral(" \t\r\n<>,;\"()[]\\");
    bool bad = address.isEmpty() || address.count(QLatin1Char('@')) != 1 ||
               address.startsWith(QLatin1Char('@')) || address.endsWith(QLatin1Char('@'));
    for (QChar c : address)
        bad = bad || forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F;
    if (bad)
        throw ENetError(
            TNetErrorKind::Refused,
            QStringLiteral("Invalid mail address: \"%1\"").arg(WithoutLineBreaks(address).left(100)));
}

QByteArray EncodeHeaderText(const QString& text)
{
    const QString clean = WithoutLineBreaks(text);
    // An unencoded header stays on one line, and 900 characters leave room for the field name
    // under the 998 a mail line may hold. Longer ASCII text is encoded because that form is
    // folded.
    if (IsPlainAscii(clean) && clean.size() <= 900)
        return clean.toLatin1();
    return EncodedWords(clean);
}

void TMimeMessage::AttachFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    TMailAttachment a;
    a.FileName = QFileInfo(path).fileName();
    a.Data = f.readAll();
    // readAll() returns whatever it got before a failure, so the error state must be checked
    // before the attachment is appended; otherwise a truncated file would be sent.
    if (f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString()));
    Attachments.append(a);
}

// Keeps the order To, Cc, Bcc; an address listed twice is returned twice.
QList<QString> TMimeMessage::Recipients() const
{
    QList<QString> all;
    for (const auto* list : {&To, &Cc, &Bcc})
        for (const TMailAddress& a : *list)
            all.append(a.Address);
    return all;
}

QByteArray TMimeMessage::Build() const
{
    CheckMailAddress(From.Address);
    const QDateTime when = Date.isValid() ? Date : QDateTime::currentDateTime();
    // The sign is taken from the whole offset, since dividing -30 minutes by 60 would lose it. An
    // offset of -210 minutes gives "-0330".
    const int offset = when.offsetFromUtc() / 60;
    const QByteArray zone = QByteArray(offset < 0 ? "-" : "+") +
                            QByteArray::number(qAbs(offset) / 60).rightJustified(2, '0') +
                            QByteArray::number(qAbs(offset) % 60).rightJustified(2, '0');
    // The C locale keeps day and month names English, as the mail format demands, whatever the
    // user's language.
    const QByteArray date =
        QLocale::c().toString(when, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")).toLatin1() + zone;
    const QString fromAddress = From.Address;
    const QByteArray domain = fromAddress.mid(fromAddress.indexOf(QLatin1Char('@')) + 1).toUtf8();

    QByteArray out;
    out += "Date: " + date + "\r\n";
    out += "Message-ID: <" + RandomToken() + '.' + QByteArray::number(when.toMSecsSinceEpoch()) + '@' +
           domain + ">\r\n";
    out += "From: " + AddressList({From}) + "\r\n";
    if (!To.isEmpty())
        out += "To: " + AddressList(To) + "\r\n";
    if (!Cc.isEmpty())
        out += "Cc: " + AddressList(Cc) + "\r\n";
    // Bcc addresses are checked like the others but not written, as a header would reveal them to
    // every recipient.
    for (const TMailAddress& a : Bcc)
        CheckMailAddress(a.Address);
    out += "Subject: " + EncodeHeaderText(Subject) + "\r\n";
    out += "MIME-Version: 1.0\r\n";

    // 8bit keeps the text readable; a line too long for SMTP goes as base64.
    const QByteArray text = CrLfText(Body);
    // Measures each line in bytes without its CR LF: 998 still goes as 8bit, while a single line
    // of 999 switches the whole text to base64.
    bool longLine = false;
    for (qsizetype at = 0, next; at < text.size(); at = next + 2) {
        next = text.indexOf("\r\n", at);
        if (next < 0)
            next = text.size();
        longLine = longLine || next - at > 998;
    }
    const QByteArray textPart = longLine ? "Content-Type: text/plain; charset=utf-8\r\n"
                                           "Content-Transfer-Encoding: base64\r\n\r\n" +
                                               Base64Lines(Body.toUtf8())
                                         : "Content-Type: text/plain; charset=utf-8\r\n"
                                           "Content-Transfer-Encoding: 8bit\r\n\r\n" +
                                               text;
    // Without attachments the text part's own headers complete the message's header block, and its
    // blank line starts the body.
    if (Attachments.isEmpty()) {
        out += textPart;
        return out;
    }

    // Only the text has to be searched for the boundary: base64 has no underscore, so encoded data
    // can't contain it.
    QByteArray boundary;
    do {
        boundary = "=_ostrak_" + RandomToken();
    } while (text.contains(boundary));
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "This is a multi-part message in MIME format.\r\n";
    out += "--" + boundary + "\r\n" + textPart;
    QMimeDatabase types;
    for (const TMailAttachment& a : Attachments) {
        QByteArray type = a.ContentType;
        // Only the name's extension is looked up, so no file needs to exist. A type holding a line
        // break is replaced, because it would otherwise add header lines.
        if (type.isEmpty())
            type = types.mimeTypeForFile(a.FileName, QMimeDatabase::MatchExtension).name().toLatin1();
        if (type.isEmpty() || type.contains('\r') || type.contains('\n'))
            type = "application/octet-stream";
        // The CR LF before the dashes belongs to the delimiter, not to the preceding part.
        out += "\r\n--" + boundary + "\r\n";
        out += "Content-Type: " + type + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; " + FileNameParameter(a.FileName) + "\r\n\r\n";
        out += Base64Lines(a.Data);
    }
    out += "\r\n--" + boundary + "--\r\n";
    return out;
}
