// The corpus of real-world SELECT statements that the parser tests and
// benchmarks share: the bodies of the views PostgreSQL defines in its own
// system_views.sql and information_schema.sql, as written there. The files
// are found through pg_config (the installed PostgreSQL 15 as fallback); a
// missing file gives fewer bodies, never an error, so callers check the count.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace ostrak::test {

inline QString PgShareDir()
{
    QProcess p;
    p.start(QStringLiteral("pg_config"), {QStringLiteral("--sharedir")});
    if (p.waitForFinished(10000) && p.exitCode() == 0) {
        const QString dir = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        if (QDir(dir).exists(QStringLiteral("system_views.sql")))
            return dir;
    }
    return QStringLiteral("/usr/share/postgresql/15");
}

// The view bodies of both files, each up to (not including) its ";".
inline const QStringList& PgViewBodies()
{
    static const QStringList bodies = [] {
        static const QRegularExpression header(
            QStringLiteral("CREATE\\s+(?:OR\\s+REPLACE\\s+)?VIEW\\s+[\\w.]+\\s*(?:\\([^)]*\\))?\\s*"
                           "(?:WITH\\s*\\([^)]*\\)\\s*)?AS\\s"),
            QRegularExpression::CaseInsensitiveOption);
        QStringList out;
        for (const QString& file :
             {QStringLiteral("system_views.sql"), QStringLiteral("information_schema.sql")}) {
            QFile f(QDir(PgShareDir()).filePath(file));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString sql = QString::fromUtf8(f.readAll());
            auto it = header.globalMatch(sql);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                qsizetype i = m.capturedEnd();
                QChar quote;
                while (i < sql.size() && (!quote.isNull() || sql.at(i) != QLatin1Char(';'))) {
                    const QChar c = sql.at(i);
                    if (!quote.isNull() && c == quote)
                        quote = QChar();
                    else if (quote.isNull() && (c == QLatin1Char('\'') || c == QLatin1Char('"')))
                        quote = c;
                    else if (quote.isNull() && c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--"))
                        i = sql.indexOf(QLatin1Char('\n'), i) - 1;
                    ++i;
                }
                out.append(sql.mid(m.capturedEnd(), i - m.capturedEnd()));
            }
        }
        return out;
    }();
    return bodies;
}

}  // namespace ostrak::test
