// Stand-in of the maker's error library. PGnMostrarError shows the error the
// form's exception handler hands it: an error box through the platform's
// dialog service, titled as given (the application's title when empty),
// with a heading for the kind letter, the exception's class and message
// and, for a database error from the engine, its kind and the object the
// server named. A call without an exception (kind "G") shows a generic text.
// Each call also appends one line to OSTRAK_HOME/ErrorLib/errores.log and
// one to the stand-in journal.
#include <QDateTime>
#include <QFile>

#include "platform/core/DynLibs.h"
#include "platform/core/Exceptions.h"
#include "platform/db/ADConnection.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "standins/StandinJournal.h"
#include "standins/StandinSupport.h"

namespace {

QString Heading(const QString& kind)
{
    if (kind == QLatin1String("R"))
        return QStringLiteral("Recursos del sistema insuficientes");
    if (kind == QLatin1String("D"))
        return QStringLiteral("Error de base de datos");
    if (kind == QLatin1String("C"))
        return QStringLiteral("Error de conversión de datos");
    if (kind == QLatin1String("G"))
        return QStringLiteral("Error general");
    return QStringLiteral("Error de la aplicación");
}

// One line of the log: its fields without their line breaks.
QString OneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    text.replace(u'\t', u' ');
    return text;
}

void AppendToLog(const QStringList& fields)
{
    QFile log(standin::MappedFolder(QStringLiteral("C:\\OSTRAK\\ErrorLib")) + QStringLiteral("/errores.log"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QStringList clean;
    for (const QString& f : fields)
        clean << OneLine(f);
    log.write((clean.join(u'\t') + u'\n').toUtf8());
}

}  // namespace

STANDIN_EXPORT void PGnMostrarError(TMakerWindow form, const QString& titulo, const QString& tipo,
                                    int reservado, const Exception* error)
{
    Q_UNUSED(form);
    Q_UNUSED(reservado);
    const QString kind = tipo.trimmed().toUpper();
    const QString className = error ? error->ClassName() : QString();
    const QString message = error ? error->Message() : QString();
    standin::Journal("ErrorLib", "PGnMostrarError", {titulo, kind, className, message});

    QStringList lines{Heading(kind), QString()};
    if (!error || kind == QLatin1String("G")) {
        lines << QStringLiteral("Se produjo un error del que no se tiene más información.");
    } else {
        lines << QStringLiteral("Clase: %1").arg(className) << QStringLiteral("Mensaje: %1").arg(message);
        if (auto* engine = dynamic_cast<const EADDBEngineException*>(error)) {
            lines << QStringLiteral("Tipo: %1").arg(ADExceptionKindName(engine->Kind()));
            if (!engine->ObjName().isEmpty())
                lines << QStringLiteral("Objeto: %1").arg(engine->ObjName());
        }
    }
    const QString caption = titulo.isEmpty() ? Application->Title() : titulo;
    AppendToLog({QDateTime::currentDateTime().toString(Qt::ISODate), caption, kind, className, message});
    try {
        ShowMessageBox(lines.join(u'\n'), caption, MB_OK | MB_ICONERROR);
    } catch (...) {
        // Nothing the error box raises may go back into the caller's handler.
    }
}
