#pragma once
// The JOIN clauses of a SELECT statement (the SELECT statement class itself
// is to join them in this unit).
//
// A TqpJoinClause reads «( INNER | LEFT | RIGHT | FULL ) [OUTER] JOIN table
// [ON predicate]» or «JOIN table ...»: the join type, then the join table (a
// TqpSQLTable, alias allowed), then the ON predicate (a TqpJoinOnPredicate).
// A wrong keyword order («INNER OUTER JOIN») marks the clause invalid. A
// clause without ON completes with an empty predicate. In a
// TqpJoinClauseList a further INNER, JOIN, LEFT, RIGHT or FULL closes the
// clause before it and starts the next.

#include <memory>

#include "sqlparser/qpSQLTableRefParsers.h"

enum class TqpJoinType { jtUnknown, jtInnerJoin, jtLeftOuterJoin, jtRightOuterJoin, jtFullOuterJoin };
using enum TqpJoinType;

enum class TqpJoinParseState { jpsJoinType, jpsJoinTable, jpsOnPredicate };
using enum TqpJoinParseState;

class TqpJoinClause : public TqpSQLStatementPart {
public:
    explicit TqpJoinClause(TqpCustomSQLStatement* AOwnerStatement);
    ~TqpJoinClause() override;

    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    void ResetParsePositions() override;
    void FinishParse() override;
    void LeaveStatementStack() override;

    TqpJoinOnPredicate* JoinOnPredicate() const { return FJoinOnPredicate.get(); }
    TqpSQLTable* JoinTable() const { return FJoinTable.get(); }
    TqpJoinType JoinType() const { return FJoinType; }
    TqpJoinParseState ParseState() const { return FParseState; }

private:
    void MakeParts();

    std::unique_ptr<TqpJoinOnPredicate> FJoinOnPredicate;
    std::unique_ptr<TqpSQLTable> FJoinTable;
    TqpJoinType FJoinType = jtUnknown;
    TqpJoinParseState FParseState = jpsJoinType;
};

class TqpJoinClauseList : public TqpSQLStatementPartList {
public:
    explicit TqpJoinClauseList(TqpCustomSQLStatement* AOwnerStatement);
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
};
