#pragma once
// A mail message built for sending over SMTP.
//
// Build() gives the RFC 5322 text with CR LF line ends: Date, Message-ID,
// From, To, Cc (Bcc recipients travel in the envelope only), Subject and
// MIME-Version; a UTF-8 text body (its line ends normalised to CR LF) and,
// when there are attachments, a multipart/mixed message whose attachment
// parts are base64 and named after their files. The sender's name and the
// subject are RFC 2047 encoded when they are not plain ASCII; line breaks in
// them are dropped, so no header can be added through them. Addresses are
// checked: one without "@" or holding spaces, angle brackets, commas or line
// breaks is refused (ENetError of kind Refused).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

struct TMailAddress {
    QString Name;
    QString Address;
};

struct TMailAttachment {
    QString FileName;  // the name the recipient sees
    QByteArray Data;
    QByteArray ContentType;  // empty: guessed from the name
};

class TMimeMessage {
public:
    TMailAddress From;
    QList<TMailAddress> To;
    QList<TMailAddress> Cc;
    QList<TMailAddress> Bcc;
    QString Subject;
    QString Body;
    QList<TMailAttachment> Attachments;
    QDateTime Date;  // invalid: the time of Build()

    // Reads the file whole and attaches it under its file name; a file that
    // cannot be read raises EInOutError.
    void AttachFile(const QString& path);

    // Every envelope recipient: To, Cc and Bcc.
    QList<QString> Recipients() const;

    QByteArray Build() const;
};

// Raises ENetError (Refused) for an address that cannot go into a header or
// an SMTP command.
void CheckMailAddress(const QString& address);
// An RFC 2047 form of a header text, line breaks dropped; ASCII stays as is.
QByteArray EncodeHeaderText(const QString& text);
