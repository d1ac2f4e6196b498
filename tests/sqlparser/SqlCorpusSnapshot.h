#pragma once
// The statements of the corpus snapshot (tests/sqlparser/data/
// pg_view_snapshot.txt): the view bodies of PostgreSQL's system_views.sql
// and information_schema.sql as they were taken into the snapshot, each in
// four forms, and what normalising and parsing made of each form.
//
// File format, one record after another; every text is preceded by its
// length in UTF-16 code units, so that line breaks and blanks are kept
// exactly:
//   @input <view> <length>\n<body>\n
//   @result <view> <form> <length>\n<description>\n
#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

namespace corpus_snapshot {

struct Input {
    QString view;
    QString body;
};

struct Result {
    QString view;
    QString form;
    QString description;
};

struct Snapshot {
    std::vector<Input> inputs;
    std::vector<Result> results;
};

// The forms of a body: as written (line feeds), lower-cased, with CR LF
// line breaks, and with extra blanks around and inside.
inline QStringList FormNames()
{
    return {QStringLiteral("written"), QStringLiteral("lower"), QStringLiteral("crlf"),
            QStringLiteral("blanks")};
}

inline QString Form(const QString& body, const QString& form)
{
    if (form == QLatin1String("lower"))
        return body.toLower();
    if (form == QLatin1String("crlf")) {
        QString s = body;
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        return s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    }
    if (form == QLatin1String("blanks")) {
        QString s = body;
        s.replace(QLatin1Char(' '), QLatin1String("   "));
        s.replace(QLatin1Char('\n'), QLatin1String(" \n\t"));
        return QStringLiteral("  \n ") + s + QStringLiteral(" \n\n  ");
    }
    return body;
}

inline QString SnapshotPath()
{
    return qEnvironmentVariable("OSTRAK_SOURCE_DIR", QStringLiteral(".")) +
           QStringLiteral("/tests/sqlparser/data/pg_view_snapshot.txt");
}

inline QString Field(const QString& tag, const QString& a, const QString& b, const QString& text)
{
    return QStringLiteral("@%1 %2 %3%4\n%5\n")
        .arg(tag, a, b.isEmpty() ? QString() : b + QLatin1Char(' '))
        .arg(text.size())
        .arg(text);
}

inline QString Write(const Snapshot& s)
{
    QString out;
    for (const Input& in : s.inputs)
        out += Field(QStringLiteral("input"), in.view, QString(), in.body);
    for (const Result& r : s.results)
        out += Field(QStringLiteral("result"), r.view, r.form, r.description);
    return out;
}

// Reads a snapshot; false when the file is missing or damaged.
inline bool Read(const QString& path, Snapshot& s)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString all = QString::fromUtf8(f.readAll());
    qsizetype i = 0;
    while (i < all.size()) {
        const qsizetype eol = all.indexOf(QLatin1Char('\n'), i);
        if (eol < 0 || all.at(i) != QLatin1Char('@'))
            return false;
        const QStringList head = all.mid(i + 1, eol - i - 1).split(QLatin1Char(' '));
        bool ok = false;
        const qsizetype length = head.isEmpty() ? -1 : head.last().toLongLong(&ok);
        if (!ok || length < 0 || eol + 1 + length >= all.size() + 1)
            return false;
        const QString text = all.mid(eol + 1, length);
        if (head.size() == 3 && head[0] == QLatin1String("input"))
            s.inputs.push_back({head[1], text});
        else if (head.size() == 4 && head[0] == QLatin1String("result"))
            s.results.push_back({head[1], head[2], text});
        else
            return false;
        i = eol + 1 + length + 1;
    }
    return true;
}

}  // namespace corpus_snapshot
