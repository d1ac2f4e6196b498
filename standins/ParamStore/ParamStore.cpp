// Stand-in of the maker's parameter library: the hand-off text that the
// suite's launcher leaves for the program it starts. The text is kept per
// user in OSTRAK_HOME/ParamStore/<user>.txt (OSTRAK_HOME defaults to
// ~/.ostrak; the user is the login name). SetParams writes it atomically (a
// reader sees the old text or the new one, never part of one); SetParams
// with an empty text consumes it (the file goes away). GetParams gives ""
// when there is none. Each call is written to the stand-in journal.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "standins/StandinJournal.h"

namespace {

QString StoreFile()
{
    QString home = qEnvironmentVariable("OSTRAK_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.ostrak");
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    // A user name never leaves the folder.
    QString safe;
    for (QChar c : user)
        safe += (c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.') ? c : u'_';
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("default");
    return home + QStringLiteral("/ParamStore/") + safe + QStringLiteral(".txt");
}

}  // namespace

STANDIN_EXPORT void GetParams(QString& text)
{
    text.clear();
    QFile f(StoreFile());
    if (f.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(f.readAll());
    standin::Journal("ParamStore", "GetParams", {text});
}

STANDIN_EXPORT void SetParams(const QString& text)
{
    standin::Journal("ParamStore", "SetParams", {text});
    const QString file = StoreFile();
    if (text.isEmpty()) {
        QFile::remove(file);
        return;
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(text.toUtf8());
    out.commit();
}
