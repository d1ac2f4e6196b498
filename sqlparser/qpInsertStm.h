#pragma once
// TqpInsertSQLStatement: the statement the parser makes for a text that
// starts with INSERT, «INSERT INTO table [(col, ...)] VALUES (value, ...)»
// or «INSERT INTO table [(col, ...)] SELECT ...».
//
// The statement owns its target table (StatementTable, made at creation,
// with no alias allowed), the column list (InsertFields, a field list made
// at the first token after its "("), the value list (InsertValues, an
// expression list written in parentheses, made at the first token after
// VALUES) and the SELECT sub-statement (SelectStm, made at SELECT by the
// class registered for SELECT as an owned statement: its tokens stay in this
// statement's chain, and its tables and fields are listed in this
// statement's AllTables and AllFields as well). A clause the text does not
// have stays null: there is no column list without "(", no value list with
// SELECT and no SelectStm with VALUES.
//
// The states follow the text: issNone → issInsertInto (INSERT) →
// issInsertTable (INTO) → [issColumnList ("(") → issAfterColumnList (")")]
// → issInsertValues (VALUES) → issAfterInsertValues (the ")" that closes
// the values) or issInsertSelect (SELECT) → issStatementComplete (";" or the
// end of the text, which also end the SELECT). A keyword inside
// a part that cannot end yet changes nothing. Leaving a state completes its
// part at the token before the one that caused the change: the table ends
// at its name, the column list at its last column (its parentheses stay
// outside it), and the SELECT is ended as a sub-statement.
//
// Errors: anything but blanks between INSERT and INTO («INSERT T VALUES
// (1)») and a clause out of order set StatusCode 257; the statement then
// records the rest of its text without parsing it and does not complete. An
// end that comes too early («INSERT INTO T») sets 257 as well and completes
// the statement all the same. No exception is raised for a status code. An alias on the table raises
// EqpSQLParserException "Alias not allowed for table reference"; a token
// after a complete table that opens neither a column list, VALUES nor SELECT
// raises EqpSQLInvalidParseState "Waiting for insert column list/insert
// values but <token> found"; VALUES not followed by "(" raises the value
// list's "Parenthes enclosed statement part list must start with "("";
// a class registered for SELECT that cannot make sub-statements raises
// Exception "Statement class <class> can not be created as a
// sub-statement". Exceptions of the parts and of the SELECT propagate
// unchanged.

#include <memory>

#include "sqlparser/qpSQLTableRefParsers.h"

enum class TInsertStatementState {
    issNone,
    issInsertInto,
    issInsertTable,
    issColumnList,
    issAfterColumnList,
    issInsertValues,
    issAfterInsertValues,
    issInsertSelect,
    issStatementComplete,
};
using enum TInsertStatementState;

class TqpInsertSQLStatement : public TqpCustomSQLStatement {
public:
    explicit TqpInsertSQLStatement(TqpAdvancedSQLParser* AOwner);
    // Takes over AStatement's tokens (a comment before INSERT).
    TqpInsertSQLStatement(TqpAdvancedSQLParser* AOwner, TqpNoSQLStatement* AStatement);
    ~TqpInsertSQLStatement() override;

    TSQLStatementType StatementType() const override { return sstInsert; }
    void StatementStateChanged() override;
    void StatementStateChanging() override;
    void ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken) override;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;

    // The columns, one TqpSQLFieldReference each; null without a column list.
    TqpSQLFieldList* InsertFields() const { return FInsertFields.get(); }
    // From "(" to ")", one TqpSQLExpression item a value; null without VALUES.
    TqpSQLExpressionList* InsertValues() const { return FInsertValues.get(); }
    // The SELECT whose rows are inserted; null without SELECT.
    TqpCustomSQLStatement* SelectStm() const { return FSelectStm.get(); }
    TqpSQLTable* StatementTable() const { return FStatementTable.get(); }
    TInsertStatementState StatementState() const { return FStatementState; }
    // Moves to AState when the order of the clauses allows it; otherwise
    // the status code becomes 257. The completed state is entered in any
    // case.
    void SetStatementState(TInsertStatementState AState);

private:
    void MakeParts();
    TInsertStatementState NextStatementState(const TqpSQLTokenObj* AToken) const;
    void RouteToken(void* Sender, TqpSQLTokenObj* AToken);
    void FinishSelect();

    std::unique_ptr<TqpSQLFieldList> FInsertFields;
    std::unique_ptr<TqpSQLExpressionList> FInsertValues;
    std::unique_ptr<TqpCustomSQLStatement> FSelectStm;
    TInsertStatementState FStatementState = issNone;
    std::unique_ptr<TqpSQLTable> FStatementTable;
};
