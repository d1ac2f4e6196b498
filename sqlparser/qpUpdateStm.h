#pragma once
// TqpUpdateSQLStatement: the statement the parser makes for a text that
// starts with UPDATE, «UPDATE table SET col = value, ... [WHERE condition]».
//
// The statement owns its target table (StatementTable, no alias allowed),
// the list of assignments (UpdateExpressions, both made at creation) and
// its WHERE clause. It walks ussNone → ussUpdateTable → ussFieldList →
// [ussWhereClause] → ussStatementComplete as UPDATE, SET, WHERE and the end
// of the statement (";" or the end of the text) arrive; a keyword inside a
// part that cannot end yet (an open call or parenthesis) changes nothing.
//
// Each comma-separated assignment «COL = value» is one expression item of
// UpdateExpressions, starting at its first significant token; a comma inside
// a call stays in its item. The list ends at the token before WHERE (or
// before the end), so the last item keeps the blank in front of WHERE:
// «SET A = 1, B = 2 WHERE C = 3» gives the items «A = 1» and «B = 2 ».
//
// A text without WHERE gets, once the statement completes, an empty WHERE
// clause on a placeholder token after the last assignment; setting its
// AsString inserts the condition in place. Before the statement has reached
// the clause's place WhereClause is null.
//
// Errors: a clause out of order (WHERE before SET, SET after WHERE) sets
// StatusCode 257, after which the rest of the text is recorded but not
// parsed and the statement does not complete; an end that comes too early
// («UPDATE T») sets 257 as well and completes the statement all the same.
// No exception is raised for a status code. An alias on the table raises EqpSQLParserException "Alias not
// allowed for table reference"; other exceptions of the parts propagate.

#include <memory>

#include "sqlparser/qpSQLTableRefParsers.h"

enum class TUpdateStatementState {
    ussNone,
    ussUpdateTable,
    ussFieldList,
    ussWhereClause,
    ussStatementComplete
};
using enum TUpdateStatementState;

class TqpUpdateSQLStatement : public TqpCustomSQLStatement {
public:
    explicit TqpUpdateSQLStatement(TqpAdvancedSQLParser* AOwner);
    // Takes over AStatement's tokens (a comment before UPDATE).
    TqpUpdateSQLStatement(TqpAdvancedSQLParser* AOwner, TqpNoSQLStatement* AStatement);
    ~TqpUpdateSQLStatement() override;

    TSQLStatementType StatementType() const override { return sstUpdate; }
    void StatementStateChanged() override;
    void StatementStateChanging() override;
    void ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken) override;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;

    TqpSQLTable* StatementTable() const { return FStatementTable.get(); }
    // The assignments, one TqpSQLExpression item each.
    TqpSQLExpressionList* UpdateExpressions() const { return FUpdateExpressions.get(); }
    // Null until the statement reaches WHERE or completes.
    TqpSQLWhereExpression* WhereClause() const { return FWhereClause.get(); }
    TUpdateStatementState StatementState() const { return FStatementState; }

private:
    void MakeParts();
    TUpdateStatementState NextStatementState(const TqpSQLTokenObj* AToken) const;
    void ChangeState(TUpdateStatementState ANewState);
    void RouteToken(void* Sender, TqpSQLTokenObj* AToken);

    TUpdateStatementState FStatementState = ussNone;
    std::unique_ptr<TqpSQLTable> FStatementTable;
    std::unique_ptr<TqpSQLExpressionList> FUpdateExpressions;
    std::unique_ptr<TqpSQLWhereExpression> FWhereClause;
};
