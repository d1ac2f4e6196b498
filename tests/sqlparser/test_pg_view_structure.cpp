// The statement model the parser builds for every statement of the view
// corpus (the inputs of pg_view_snapshot.txt, as written and lower-cased),
// compared with a checked-in record: every part of every statement with its
// class, whether it finished, and the stretch of the statement's tokens it
// covers; every field reference, select item and table the statement
// collected; and every error raised while the tokens were read, not only the
// first. The parts' boundaries and the errors after the first refusal do not
// show in the rendered text; this record pins them.
//
// OSTRAK_UPDATE_SNAPSHOT=1 rewrites the record instead of comparing; only
// for a deliberate change of the statement model.
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>

#include <typeinfo>

#include "sqlparser/qpSQLSelectFieldParsers.h"
#include "sqlparser/qpSelectStm.h"
#include "support/QtPrinters.h"
#include "tests/sqlparser/SqlCorpusSnapshot.h"

namespace {

using namespace corpus_snapshot;

// Falls back to the working directory, so without OSTRAK_SOURCE_DIR the test finds its record only
// when run from the source root.
QString StructurePath()
{
    return qEnvironmentVariable("OSTRAK_SOURCE_DIR", QStringLiteral(".")) +
           QStringLiteral("/tests/sqlparser/data/pg_view_structure.txt");
}

// The type comes from typeid on the dereferenced object, so the record names the object's own
// class and not the pointer's declared one. That typeid is evaluated before the null test here, so
// callers have to rule out null first.
QString NameOf(const void* object, const std::type_info& type)
{
    return object ? qp_detail::DemangledName(type.name()) : QStringLiteral("-");
}

// Writes the model of one statement; tokens are named by their place in
// the statement's chain.
class StructureWriter {
public:
    // Has to run after the parse has finished: a token added to the chain later would have no
    // number. Numbers start at 0 and follow chain order.
    explicit StructureWriter(TqpCustomSQLStatement* top)
    {
        TqpSQLTokenHolderList* chain = top->CurrentSQL();
        int i = 0;
        for (TdllNode* n = FirstNode(chain); n && n != chain->Tail(); n = n->dllnNext)
            m_index.insert(n->dllnData, i++);
    }

    QString Text() const { return m_out; }

    // Writes one statement and whatever hangs below it. A union's next part goes one level deeper
    // than the part before it, so three united selects stand at depths 0, 1 and 2.
    void Statement(TqpCustomSQLStatement* stm, int depth)
    {
        if (!stm)
            return;
        Line(depth, NameOf(stm, typeid(*stm)) + QStringLiteral(" status %1").arg(stm->StatusCode()));
        auto* select = dynamic_cast<TqpSelectSQLStatement*>(stm);
        // Statements other than selects get the header line alone.
        if (!select)
            return;
        Line(depth + 1, QStringLiteral("state %1").arg(int(select->StatementState())));
        PartList(select->StatementFields(), depth + 1);
        PartList(select->StatementTables(), depth + 1);
        // Relies on the order of the state enumerators: a select that stopped before sssJoinClause
        // writes no line for its join list.
        if (select->StatementState() >= TSelectStatementState::sssJoinClause)
            PartList(select->JoinCaluses(), depth + 1);
        Part(select->WhereClause(), depth + 1);
        PartList(select->GroupByClause(), depth + 1);
        Part(select->HavingClause(), depth + 1);
        PartList(select->OrderByClause(), depth + 1);
        Statement(select->NextUnionPart(), depth + 1);
    }

    // Writes a flat list at depth 0, in the order the statement collected the items. A missing or
    // detached list leaves no line, so it looks the same in the record as an empty one.
    void Collection(const QString& tag, TqpListOfSQLTokenLists* list)
    {
        if (!list || !list->Head())
            return;
        for (TdllNode* n = list->Head()->dllnNext; n && n != list->Tail(); n = n->dllnNext) {
            auto* item = static_cast<TqpSQLTokenList*>(n->dllnData);
            Line(0, tag + QLatin1Char(' ') + NameOf(item, typeid(*item)) + QLatin1Char(' ') + Span(item));
        }
    }

private:
    static TdllNode* FirstNode(TqpSimpleDoubleList* list)
    {
        return list && list->Head() ? list->Head()->dllnNext : nullptr;
    }

    // Gives -1 for no node or a node without a token, such as the sentinel before the first token,
    // and -2 for a token that is not in the indexed chain. A -2 in the record therefore marks a
    // part holding a foreign token.
    int IndexOf(const TdllNode* node) const
    {
        return node && node->dllnData ? m_index.value(node->dllnData, -2) : -1;
    }

    // (first..last) of the tokens a list covers, or where an empty one stands.
    QString Span(TqpSimpleDoubleList* list) const
    {
        if (!list || !list->Head())
            return QStringLiteral("(detached)");
        TdllNode* first = list->Head()->dllnNext;
        if (first == list->Tail())
            return QStringLiteral("(empty after %1)").arg(IndexOf(list->Head()));
        // Both ends are inclusive, so a part of one token, the fifth in the chain, reads (4..4).
        return QStringLiteral("(%1..%2)").arg(IndexOf(first)).arg(IndexOf(list->Tail()->dllnPrev));
    }

    void Line(int depth, const QString& text)
    {
        m_out += QString(depth, QLatin1Char(' ')) + text + QLatin1Char('\n');
    }

    // The list itself links the parts, while TokenList() is the stretch of tokens they stand in.
    // Span therefore gets the latter and the loop walks the former.
    void PartList(TqpSQLStatementPartList* list, int depth)
    {
        if (!list)
            return;
        Line(depth, NameOf(list, typeid(*list)) + (list->ParseComplete() ? QStringLiteral(" done ")
                                                                          : QStringLiteral(" open ")) +
                        Span(list->TokenList()));
        if (!list->Head())
            return;
        for (TdllNode* n = list->Head()->dllnNext; n && n != list->Tail(); n = n->dllnNext)
            Part(static_cast<TqpSQLTokenList*>(n->dllnData), depth + 1);
    }

    // Writes the part's own line, then goes down into its children. Only the first matching branch
    // is followed, so a class derived from one tested earlier would never reach a branch of its
    // own further down.
    void Part(TqpSQLTokenList* part, int depth)
    {
        if (!part)
            return;
        // The status word exists only for statement parts; other token lists get a single space,
        // which keeps name and span apart.
        QString flags;
        if (auto* sp = dynamic_cast<TqpSQLStatementPart*>(part))
            flags = sp->ParseComplete() ? QStringLiteral(" done ") : QStringLiteral(" open ");
        else
            flags = QStringLiteral(" ");
        Line(depth, NameOf(part, typeid(*part)) + flags + Span(part));
        if (auto* m = dynamic_cast<TqpSQLMultipartExpression*>(part)) {
            for (TqpSQLExpressionPart* sub = m->FirstSubPart(); sub; sub = sub->NextExpressionPart())
                Part(sub, depth + 1);
        } else if (auto* s = dynamic_cast<TqpSQLSubExpression*>(part)) {
            Part(s->ExpressionBody(), depth + 1);
        } else if (auto* f = dynamic_cast<TqpSQLExpressionFunction*>(part)) {
            PartList(f->FunctionParameters(), depth + 1);
        } else if (auto* q = dynamic_cast<TqpSQLExpressionSubselect*>(part)) {
            Statement(q->SelectStm(), depth + 1);
        } else if (auto* field = dynamic_cast<TqpSQLSelectField*>(part)) {
            Part(field->ValueExpression(), depth + 1);
        } else if (auto* table = dynamic_cast<TqpSQLTable*>(part)) {
            // Part writes the reference's line at depth + 1. What the reference contains, a nested
            // select or the procedure's parameters, goes to depth + 2 so that it reads as lying
            // below it.
            TqpSQLDataReference* ref = table->DataReference();
            Part(ref, depth + 1);
            if (auto* sel = dynamic_cast<TqpSQLSelectReference*>(ref))
                Statement(sel->SelectStm(), depth + 2);
            else if (auto* proc = dynamic_cast<TqpSQLStoredProcReference*>(ref))
                PartList(proc->StoredProcedureParameters(), depth + 2);
        } else if (auto* join = dynamic_cast<TqpJoinClause*>(part)) {
            // Enumerators are written as numbers, so reordering either enumeration changes the
            // record even when parsing stays the same.
            Line(depth + 1, QStringLiteral("join type %1 state %2")
                                .arg(int(join->JoinType()))
                                .arg(int(join->ParseState())));
            Part(join->JoinTable(), depth + 1);
            Part(join->JoinOnPredicate(), depth + 1);
        }
    }

    // Keyed by token address. The addresses are only compared, and they stay meaningful just as
    // long as the statement keeps its tokens.
    QHash<const void*, int> m_index;
    QString m_out;
};

// Parses the text to the end despite errors and returns the error lines followed by the model. The
// parser is local, so the model has to be turned into text before returning.
QString Describe(const QString& sql)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    QString errors;
    QString last;
    int repeats = 0;
    // Writes the pending run of equal errors, if there is one. It runs when a different error
    // arrives and once more after the loop, without which the last run would be lost.
    auto flush = [&] {
        if (repeats > 0)
            errors += QStringLiteral("error x%1: %2\n").arg(repeats).arg(last);
        repeats = 0;
    };
    int tokens = 0;
    // Runs one parser call and keeps its Exception from ending the parse. Exceptions of other
    // types pass through and fail the test.
    auto step = [&](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const Exception& e) {
            const QString text = QStringLiteral("at %1 %2: %3").arg(tokens).arg(e.ClassName(), e.Message());
            // Runs of one message on consecutive tokens are counted, not repeated.
            const QString key = e.ClassName() + QStringLiteral(": ") + e.Message();
            // Skips the first two words to compare without the position: "at 7 EFoo: bad" gives
            // "EFoo: bad". The run keeps the position of its first error, and a token read without
            // error in between does not end it.
            if (repeats > 0 && last.section(QLatin1Char(' '), 2) == key) {
                ++repeats;
                return;
            }
            flush();
            last = text;
            repeats = 1;
        }
    };
    step([&] { parser.SetText(sql); });
    // A read that raises need not move the parser on, so waiting for stEnd alone could loop
    // forever. The text's length plus a margin bounds the number of reads.
    const int limit = int(parser.Text().size()) + 10;
    for (; parser.TokenType() != stEnd && tokens < limit; ++tokens)
        step([&] { parser.NextToken(); });
    flush();
    TqpCustomSQLStatement* stm = parser.CurrentStatement();
    StructureWriter writer(stm);
    writer.Statement(stm, 0);
    writer.Collection(QStringLiteral("reference"), stm->AllFieldReferences());
    writer.Collection(QStringLiteral("field"), stm->AllFields());
    writer.Collection(QStringLiteral("table"), stm->AllTables());
    return errors + writer.Text();
}

// The order counts: the record holds the results of each input in this order, and the comparison
// reads them by a running index.
const QStringList& Forms()
{
    static const QStringList forms{QStringLiteral("written"), QStringLiteral("lower")};
    return forms;
}

TEST(PgViewStructure, EveryStatementBuildsTheRecordedModel)
{
    Snapshot corpus;
    ASSERT_TRUE(Read(SnapshotPath(), corpus)) << SnapshotPath().toStdString();
    // Keeps a truncated corpus from passing with hardly anything compared.
    ASSERT_GT(corpus.inputs.size(), 100u);
    if (qEnvironmentVariableIntValue("OSTRAK_UPDATE_SNAPSHOT") == 1) {
        Snapshot fresh;
        for (const Input& in : corpus.inputs)
            for (const QString& form : Forms())
                fresh.results.push_back({in.view, form, Describe(Form(in.body, form))});
        QFile f(StructurePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Write(fresh).toUtf8());
        // Leaves the test here, so a run that rewrote the record is reported as skipped and not as
        // a passed comparison.
        GTEST_SKIP() << "record rewritten: " << StructurePath().toStdString();
    }
    Snapshot recorded;
    ASSERT_TRUE(Read(StructurePath(), recorded)) << StructurePath().toStdString();
    // Checked before the loop because results[r++] has no bounds check: 120 inputs in two forms
    // need 240 results.
    ASSERT_EQ(recorded.results.size(), corpus.inputs.size() * size_t(Forms().size()));
    size_t r = 0;
    int differing = 0;
    for (const Input& in : corpus.inputs) {
        for (const QString& form : Forms()) {
            const Result& expected = recorded.results[r++];
            // Stops at the first entry out of step, since each comparison after it would set
            // unrelated statements side by side.
            ASSERT_EQ(expected.view, in.view);
            ASSERT_EQ(expected.form, form);
            const QString actual = Describe(Form(in.body, form));
            // Differences are all counted, but only the first three are printed in full. The final
            // check on the count fails the test for the rest.
            if (actual != expected.description && ++differing <= 3)
                ADD_FAILURE() << in.view.toStdString() << " " << form.toStdString() << "\nexpected:\n"
                              << expected.description.toStdString() << "\nactual:\n"
                              << actual.toStdString();
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
