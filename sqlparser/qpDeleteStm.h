#pragma once
// TqpDeleteSQLStatement: the statement the parser makes for a text that
// starts with DELETE, «DELETE FROM table [WHERE condition]».
//
// The statement owns its target table (StatementTable, made at creation,
// with no alias allowed) and its WHERE clause. It walks dssNone →
// dssDeleteTable → [dssWhereClause] → dssStatementComplete as DELETE, WHERE
// and the end of the statement (";" or the end of the text) arrive; a
// keyword inside a part that cannot end yet changes nothing. Leaving a state
// completes that state's part at the token before the one that caused the
// change, so the table ends at its name and the WHERE clause keeps no
// trailing keyword.
//
// A text without WHERE still gets a WHERE clause once the statement
// completes: an empty one standing on a placeholder token right after the
// table, whose AsString can be set to insert a real condition in place
// («X = 1» renders «DELETE FROM T WHERE X = 1 »). Before the statement has
// reached the clause's place WhereClause is null.
//
// Errors: a symbol other than FROM after DELETE sets StatusCode 257, any
// other token there 258; a clause out of order sets 257. A statement with a
// status code ignores the rest of its text and never completes; no exception
// is raised for a status code. An alias on the table raises
// EqpSQLParserException "Alias not allowed for table reference"; other
// exceptions of the parts propagate unchanged.

#include <memory>

#include "sqlparser/qpSQLTableRefParsers.h"

enum class TDeleteStatementState { dssNone, dssDeleteTable, dssWhereClause, dssStatementComplete };
using enum TDeleteStatementState;

class TqpDeleteSQLStatement : public TqpCustomSQLStatement {
public:
    explicit TqpDeleteSQLStatement(TqpAdvancedSQLParser* AOwner);
    // Takes over AStatement's tokens (a comment before DELETE).
    TqpDeleteSQLStatement(TqpAdvancedSQLParser* AOwner, TqpNoSQLStatement* AStatement);
    ~TqpDeleteSQLStatement() override;

    TSQLStatementType StatementType() const override { return sstDelete; }
    void StatementStateChanged() override;
    void StatementStateChanging() override;
    void ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken) override;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;

    TqpSQLTable* StatementTable() const { return FStatementTable.get(); }
    // Null until the statement reaches WHERE or completes.
    TqpSQLWhereExpression* WhereClause() const { return FWhereClause.get(); }
    TDeleteStatementState StatementState() const { return FStatementState; }

private:
    void MakeParts();
    TDeleteStatementState NextStatementState(const TqpSQLTokenObj* AToken) const;
    void ChangeState(TDeleteStatementState ANewState);
    void RouteToken(void* Sender, TqpSQLTokenObj* AToken);

    TDeleteStatementState FStatementState = dssNone;
    std::unique_ptr<TqpSQLTable> FStatementTable;
    std::unique_ptr<TqpSQLWhereExpression> FWhereClause;
};
