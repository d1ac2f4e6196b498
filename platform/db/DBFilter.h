#pragma once
// The compiled form of a dataset's Filter text. Compile parses the text once
// against the dataset's fields (a name that is not a field raises "Field 'X'
// not found"; a malformed text raises EDatabaseError naming what was
// expected) and turns every literal compared with a field into that field's
// native kind; Evaluate then tests the record the dataset currently reads
// (its peek record while the view is built).
//
// Grammar: or-expression of and-expressions of [NOT] terms; a term is a
// parenthesised expression, `operand IS [NOT] NULL`, `operand [NOT] LIKE
// 'pattern'` (% any run, _ one character), `operand [NOT] IN (v1, v2 ...)` or
// `operand op operand` with op one of = <> != < > <= >=. Operands are field
// names (bare, [bracketed] or "quoted"), 'strings' ('' for a quote), numbers,
// TRUE, FALSE, NULL, and UPPER(x) / LOWER(x). A comparison with Null is false
// (`= NULL` and `<> NULL` mean IS NULL and IS NOT NULL). A string literal
// ending in '*' compared by = or <> matches by prefix unless the options hold
// foNoPartialCompare; foCaseInsensitive compares strings without case.

#include "platform/db/DB.h"

#include <memory>

class TFilterExpression {
public:
    static std::shared_ptr<TFilterExpression> Compile(TDataSet* dataSet, const QString& text,
                                                      TFilterOptions options);
    bool Evaluate() const;

    struct Node;
    ~TFilterExpression();

private:
    TFilterExpression() = default;
    std::unique_ptr<Node> m_root;
};
