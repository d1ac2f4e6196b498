// What the normalisation and the statement parser make of every statement of
// the PostgreSQL view corpus, in four forms each (as written, lower-cased,
// CR LF line breaks, extra blanks), compared byte for byte with the
// checked-in snapshot: the normalised text, the statement class, the status
// code, the rendered text (or the first error's class and message), and the
// select items and tables the statement found. Any change to normalising,
// parsing or rendering shows here.
//
// OSTRAK_UPDATE_SNAPSHOT=1 rewrites the snapshot from the installed
// PostgreSQL's view files instead of comparing; only for a deliberate change.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <typeinfo>

#include "sqlparser/qpSQLSelectFieldParsers.h"
#include "sqlparser/qpSelectStm.h"
#include "support/QtPrinters.h"
#include "tests/sqlparser/SqlCorpusSnapshot.h"

namespace {

using namespace corpus_snapshot;

// pg_config is given ten seconds. If it cannot start, times out, crashes or exits with an error,
// the fixed path at the end is returned. The output ends in a line break, which trimmed() takes
// off so that the result can serve as a path.
QString PgShareDir()
{
    QProcess p;
    p.start(QStringLiteral("pg_config"), {QStringLiteral("--sharedir")});
    if (p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    return QStringLiteral("/usr/share/postgresql/15");
}

// The view bodies of both files, from "AS" to the ";" that ends them.
std::vector<Input> LoadInputs()
{
    // The match ends after AS and one blank, so the body starts there. For "CREATE VIEW v (a, b)
    // AS SELECT 1;" captured(1) is "v" and the body becomes "SELECT 1". The column list is matched
    // only to get past it.
    static const QRegularExpression header(
        QStringLiteral("CREATE\\s+(?:OR\\s+REPLACE\\s+)?VIEW\\s+([\\w.]+)\\s*(\\([^)]*\\))?\\s*"
                       "(?:WITH\\s*\\([^)]*\\)\\s*)?AS\\s"),
        QRegularExpression::CaseInsensitiveOption);
    std::vector<Input> out;
    for (const QString& file : {QStringLiteral("system_views"), QStringLiteral("information_schema")}) {
        QFile f(QDir(PgShareDir()).filePath(file + QStringLiteral(".sql")));
        // A file that cannot be opened adds no inputs and raises no error here; the caller's check
        // on the number of inputs has to notice a short list.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString sql = QString::fromUtf8(f.readAll());
        auto it = header.globalMatch(sql);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Skip a header inside a comment line.
            const qsizetype lineStart = sql.lastIndexOf(QLatin1Char('\n'), m.capturedStart()) + 1;
            // On the first line lastIndexOf gives -1, so lineStart is 0. For "-- CREATE VIEW v AS"
            // the text before the match is "-- ", and the match is dropped.
            if (sql.mid(lineStart, m.capturedStart() - lineStart).contains(QLatin1String("--")))
                continue;
            qsizetype i = m.capturedEnd();
            QChar quote;
            // A semicolon ends the body only outside quotes. A doubled quote needs no case of its
            // own: in 'it''s; x' the second quote closes the literal and the third opens it again
            // at once, so the semicolon is still inside.
            while (i < sql.size() && (!quote.isNull() || sql.at(i) != QLatin1Char(';'))) {
                const QChar c = sql.at(i);
                if (!quote.isNull() && c == quote)
                    quote = QChar();
                else if (quote.isNull() && (c == QLatin1Char('\'') || c == QLatin1Char('"')))
                    quote = c;
                else if (quote.isNull() && sql.mid(i, 2) == QLatin1String("--"))
                    i = sql.indexOf(QLatin1Char('\n'), i) - 1;
                ++i;
            }
            // The number is the count of inputs so far over both files, so names stay unique; the
            // first view v gets "system_views#0:v". The name must hold no blank, because Read
            // splits the record's head line at blanks and expects exactly three parts for an
            // input.
            out.push_back({QStringLiteral("%1#%2:%3").arg(file).arg(out.size()).arg(m.captured(1)),
                           sql.mid(m.capturedEnd(), i - m.capturedEnd())});
        }
    }
    return out;
}

// The result is compared as one string, so changing a label, a line break or the order of the
// parts here makes the recorded snapshot differ and means rewriting it.
QString Describe(const QString& sql)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    QString error;
    auto step = [&](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const Exception& e) {
            // Only the first error is kept. Later ones are swallowed so that the remaining tokens
            // are still fed to the statement.
            if (error.isEmpty())
                error = e.ClassName() + QStringLiteral(": ") + e.Message();
        }
    };
    step([&] { parser.SetText(sql); });
    // Bounds the loop in case a step that throws does not advance the parser: a text of 40 units
    // allows at most 50 steps.
    const int limit = int(parser.Text().size()) + 10;
    for (int n = 0; parser.TokenType() != stEnd && n < limit; ++n)
        step([&] { parser.NextToken(); });
    QString out = QStringLiteral("normalised:\n") + parser.Text() + QStringLiteral("\n");
    TqpCustomSQLStatement* stm = parser.CurrentStatement();
    out += QStringLiteral("class: ") + qp_detail::DemangledName(typeid(*stm).name()) + QLatin1Char('\n');
    out += QStringLiteral("status: %1\n").arg(stm->StatusCode());
    const QString rendered = stm->AsString();
    if (!error.isEmpty())
        out += QStringLiteral("error: ") + error + QLatin1Char('\n');
    // The conditional as a whole is appended: a short marker when both texts agree, otherwise the
    // full rendered text.
    out += rendered == parser.Text() ? QStringLiteral("rendered: as normalised\n")
                                     : QStringLiteral("rendered:\n") + rendered + QLatin1Char('\n');
    TqpListOfSQLTokenLists* fields = stm->AllFields();
    for (fields->First(); !fields->Eof(); fields->Next()) {
        auto* f = dynamic_cast<TqpSQLSelectField*>(fields->CurrentList());
        if (f)
            out += QStringLiteral("field: [%1] [%2] [%3]\n")
                       .arg(f->FieldPrefix(), f->FieldName(), f->FieldAlias());
    }
    TqpListOfSQLTokenLists* tables = stm->AllTables();
    for (tables->First(); !tables->Eof(); tables->Next()) {
        auto* t = dynamic_cast<TqpSQLTable*>(tables->CurrentList());
        if (t)
            out += QStringLiteral("table: [%1] [%2] [%3]\n")
                       .arg(t->TablePrefix(), t->TableName(), t->TableAlias());
    }
    return out;
}

TEST(PgViewSnapshot, EveryStatementNormalisesAndParsesAsRecorded)
{
    if (qEnvironmentVariableIntValue("OSTRAK_UPDATE_SNAPSHOT") == 1) {
        Snapshot fresh;
        fresh.inputs = LoadInputs();
        // Checked before the file is opened for truncation, so a failed load leaves the old
        // snapshot in place.
        ASSERT_GT(fresh.inputs.size(), 100u);
        for (const Input& in : fresh.inputs)
            for (const QString& form : FormNames())
                fresh.results.push_back({in.view, form, Describe(Form(in.body, form))});
        QFile f(SnapshotPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Write(fresh).toUtf8());
        // Leaves the test here, so a rewriting run is reported as skipped and compares nothing.
        GTEST_SKIP() << "snapshot rewritten: " << SnapshotPath().toStdString();
    }
    Snapshot recorded;
    ASSERT_TRUE(Read(SnapshotPath(), recorded)) << SnapshotPath().toStdString();
    ASSERT_GT(recorded.inputs.size(), 100u);
    // Guards the running index r below, which takes one result per input and form: 130 inputs need
    // 520 results.
    ASSERT_EQ(recorded.results.size(), recorded.inputs.size() * size_t(FormNames().size()));
    size_t r = 0;
    int differing = 0;
    // The bodies come from the snapshot itself, so comparing does not depend on the installed
    // PostgreSQL's files.
    for (const Input& in : recorded.inputs) {
        for (const QString& form : FormNames()) {
            const Result& expected = recorded.results[r++];
            ASSERT_EQ(expected.view, in.view);
            ASSERT_EQ(expected.form, form);
            const QString actual = Describe(Form(in.body, form));
            // The count rises only on a difference, and only the first five are printed. With
            // eight differences, five are shown in full and the final check reports 8.
            if (actual != expected.description && ++differing <= 5)
                ADD_FAILURE() << in.view.toStdString() << " " << form.toStdString() << "\nexpected:\n"
                              << expected.description.toStdString() << "\nactual:\n"
                              << actual.toStdString();
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
