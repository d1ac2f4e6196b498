// Stand-in of the maker's mail library. FGenerarCorreo shows a modal compose
// form ("Enviar Correo": To, Subject, Text). "Enviar" checks every address
// of To (separated by ';' or ','; one that cannot go into a header is
// refused with an error box and the form stays open), then runs the master
// dataset's command text through the connection's DtsPTemporal, attaches its
// rows as CSV (<program>.csv, a header line of field names, RFC 4180
// quoting, UTF-8) and writes the RFC 5322 message into the outbox folder
// C:\OSTRAK\Correo\Salida under OSTRAK_HOME, as one new .eml file written
// whole or not at all. Sending it over SMTP is not this library's job. A
// command text the server refuses gives an error box and writes nothing.
// The user's password is received and used for nothing: no file, journal
// line or message holds it.
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include "platform/core/DynLibs.h"
#include "platform/net/MimeMessage.h"
#include "platform/ui/Dialogs.h"
#include "standins/StandinJournal.h"
#include "standins/StandinSupport.h"

namespace {

const QString kCaption = QStringLiteral("Enviar Correo");

QString CsvValue(const QString& value)
{
    static const QRegularExpression special(QStringLiteral("[\",;\r\n]"));
    if (!value.contains(special))
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray RowsAsCsv(TDataSet& data)
{
    QStringList lines;
    QStringList header;
    for (int i = 0; i < data.FieldCount(); ++i)
        header << CsvValue(data.Fields()[i]->FieldName());
    lines << header.join(u',');
    data.First();
    while (!data.Eof()) {
        QStringList row;
        for (int i = 0; i < data.FieldCount(); ++i)
            row << CsvValue(data.Fields()[i]->AsString());
        lines << row.join(u',');
        data.Next();
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

QStringList Addresses(const QString& text)
{
    QStringList list;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            list << part.trimmed();
    return list;
}

void ErrorBox(const QString& text)
{
    ShowMessageBox(text, kCaption, MB_OK | MB_ICONERROR);
}

}  // namespace

STANDIN_EXPORT void FGenerarCorreo(TMakerWindow aplicacion, TCustomRemoteServer* servidor,
                                   const QString& programa, const QString& usuario, const QString& clave,
                                   const QString& comando)
{
    Q_UNUSED(aplicacion);
    Q_UNUSED(clave);  // the mail goes to an outbox; no server login is made here
    standin::Journal("MailLib", "FGenerarCorreo", {programa, usuario, comando});

    standin::TFormPtr form = standin::MakeForm(QStringLiteral("FrmCorreo"), kCaption);
    TForm* f = form.get();
    auto* fields = new QFormLayout;
    auto* para = new QLineEdit(f->Widget());
    para->setObjectName(QStringLiteral("EdtPara"));
    auto* asunto = new QLineEdit(f->Widget());
    asunto->setObjectName(QStringLiteral("EdtAsunto"));
    asunto->setText(QStringLiteral("Datos de %1").arg(programa));
    auto* texto = new QPlainTextEdit(f->Widget());
    texto->setObjectName(QStringLiteral("MemTexto"));
    fields->addRow(QStringLiteral("Para:"), para);
    fields->addRow(QStringLiteral("Asunto:"), asunto);
    fields->addRow(QStringLiteral("Texto:"), texto);
    standin::Layout(f)->addLayout(fields);

    QString written;
    standin::AddOkCancel(f, QStringLiteral("&Enviar"), [&] {
        const QStringList to = Addresses(para->text());
        if (to.isEmpty()) {
            ErrorBox(QStringLiteral("Escriba al menos un destinatario."));
            return;
        }
        TMimeMessage mail;
        for (const QString& address : to) {
            try {
                CheckMailAddress(address);
            } catch (const Exception&) {
                ErrorBox(QStringLiteral("La dirección \"%1\" no es válida.").arg(address));
                return;
            }
            mail.To.append({QString(), address});
        }
        QString from = qEnvironmentVariable("OSTRAK_MAIL_FROM");
        if (from.isEmpty())
            from = standin::SafeFileName(usuario.trimmed()).toLower() + QStringLiteral("@localhost");
        mail.From = {usuario.trimmed(), from};
        mail.Subject = asunto->text();
        mail.Body = texto->toPlainText();
        if (!comando.trimmed().isEmpty()) {
            if (!servidor) {
                ErrorBox(QStringLiteral("No hay conexión con el servidor para leer los datos."));
                return;
            }
            try {
                auto data = standin::OpenTemporal(servidor, comando);
                mail.Attachments.append({standin::SafeFileName(programa.trimmed()) + QStringLiteral(".csv"),
                                         RowsAsCsv(*data), QByteArrayLiteral("text/csv; charset=UTF-8")});
            } catch (const Exception& e) {
                ErrorBox(QStringLiteral("No se pudieron leer los datos del correo:\n%1").arg(e.Message()));
                return;
            }
        }
        const QString folder = standin::MappedFolder(QStringLiteral("C:\\OSTRAK\\Correo\\Salida"));
        const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                             u'-' + standin::SafeFileName(programa.trimmed()) + u'-' +
                             QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".eml");
        QSaveFile out(folder + u'/' + name);
        if (!out.open(QIODevice::WriteOnly) || out.write(mail.Build()) < 0 || !out.commit()) {
            ErrorBox(QStringLiteral("No se pudo guardar el correo en %1.").arg(folder));
            return;
        }
        written = name;
        f->SetModalResult(mrOk);
    });
    f->ShowModal();
    if (!written.isEmpty())
        standin::Journal("MailLib", "Guardado", {written});
}
