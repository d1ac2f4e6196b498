#pragma once
// The SELECT statement (TqpSelectSQLStatement) and its JOIN clauses.
//
// A TqpSelectSQLStatement is made by the statement parser for a text that
// starts with SELECT, or as a sub-statement (CreateOwned) for a sub-select, the
// SELECT of an INSERT and each UNION branch. It runs a state machine over the
// tokens it receives: a clause keyword (SELECT, FROM, INNER/JOIN/LEFT/RIGHT/
// FULL, WHERE, GROUP, HAVING, ORDER, UNION) moves it to the clause's state only
// while every part in parse can end, so a keyword inside an open call or
// parenthesis changes nothing. Leaving a clause completes its part at the token
// before the keyword; entering one creates the part on the keyword. The end of
// the text, ";" or the end of a sub-statement completes the statement.
//
// After the parse every clause up to the last one the statement passed
// exists: WHERE, GROUP BY, HAVING and ORDER BY that the text leaves out are
// empty parts standing on a placeholder token at their place, so setting their
// AsString inserts the clause there (the statement's AsString shows it at
// once). The SELECT list and the FROM list always exist; the join list exists
// once a join keyword arrived or JoinCaluses was read. Clauses out of order
// («... ORDER BY A WHERE B = 1») and a SELECT without FROM («SELECT 1») raise
// Exception "Statement status code is 257" from the token that caused them;
// the statement keeps every token recorded and goes on recording the rest
// without parsing it. In the FROM list, parentheses, sub-selects (one token
// from the tokenizer), FireDAC condition escapes and the hints WITH/NOLOCK are
// not given to the tables (a table's name ends before them). The SELECT list
// does not see CASE.
//
// A sub-statement's tokens stay in its owner's chain; its tables and fields
// are listed in the AllTables and AllFields of every statement that owns it.
// A sub-select ended by its owner (FinishSubStatement) keeps just its own
// tokens, from SELECT to the end marker; freeing it takes them out of the
// chain. The statement owns every part, list and UNION branch it made.
//
// The JOIN clauses: a TqpJoinClause reads «( INNER | LEFT | RIGHT | FULL )
// [OUTER] JOIN table [ON predicate]» or «JOIN table ...»: the join type, then
// the join table (a TqpSQLTable, alias allowed), then the ON predicate (a
// TqpJoinOnPredicate). A wrong keyword order («INNER OUTER JOIN») marks the
// clause invalid. A clause without ON completes with an empty predicate. A
// FireDAC condition escape after the join table's name ends the name; what
// stands up to the closing escape is passed over. In a
// TqpJoinClauseList a further INNER, JOIN, LEFT, RIGHT or FULL closes the
// clause before it and starts the next; LEFT and RIGHT only where a join
// can follow (not after ON, AND, an operator ...: there they are the
// functions LEFT(...) and RIGHT(...)). A comma after a join clause starts a
// further table of the FROM list (jtCommaEntry, «A JOIN B ON ..., C»), read
// as a clause of its own without join keyword and ON predicate.

#include <QString>

#include <memory>

#include "sqlparser/qpSQLSelectFieldParsers.h"
#include "sqlparser/qpSQLTableRefParsers.h"

enum class TqpJoinType { jtUnknown, jtInnerJoin, jtLeftOuterJoin, jtRightOuterJoin, jtFullOuterJoin, jtCommaEntry };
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
    // False while the join table or the ON predicate in parse cannot end, so
    // that a comma inside them does not end the clause.
    bool CanParseEnd() const override;

    TqpJoinOnPredicate* JoinOnPredicate() const { return FJoinOnPredicate.get(); }
    TqpSQLTable* JoinTable() const { return FJoinTable.get(); }
    TqpJoinType JoinType() const { return FJoinType; }
    TqpJoinParseState ParseState() const { return FParseState; }
    // Whether the ON predicate waits for an operand (right after ON, AND,
    // OR, NOT, an operator, "(" or a comma): a LEFT or RIGHT there is a
    // function, not the next join.
    bool ExpectsOperand() const;

private:
    void MakeParts();

    std::unique_ptr<TqpJoinOnPredicate> FJoinOnPredicate;
    std::unique_ptr<TqpSQLTable> FJoinTable;
    TqpJoinType FJoinType = jtUnknown;
    TqpJoinParseState FParseState = jpsJoinType;
    // The last token of the ON predicate that is no blank, or null.
    const TqpSQLTokenObj* FLastOnToken = nullptr;
};

class TqpJoinClauseList : public TqpSQLStatementPartList {
public:
    explicit TqpJoinClauseList(TqpCustomSQLStatement* AOwnerStatement);
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
};

// ---------------------------------------------------------------------------
// The SELECT statement.

enum class TSelectStatementType { sstSelectAll, sstSelectDistinct };
using enum TSelectStatementType;

enum class TSelectStatementState {
    sssNone,
    sssFieldList,
    sssFromList,
    sssJoinClause,
    sssWhereClause,
    sssGroupBy,
    sssHavingClause,
    sssOrderBy,
    sssUnion,
    sssStatementComplete,
};
using enum TSelectStatementState;

// The name of a state as written above ("sssFromList"), for messages.
QString SelectStatementStateName(TSelectStatementState AState);

class TqpSelectSQLStatement : public TqpCustomSQLStatement {
public:
    // A statement fed by AOwner (null: fed by hand through DoTokenAdded).
    explicit TqpSelectSQLStatement(TqpAdvancedSQLParser* AOwner);
    // Takes over AStatement's tokens and lists (the parser's hand-over).
    TqpSelectSQLStatement(TqpAdvancedSQLParser* AOwner, TqpNoSQLStatement* AStatement);
    // A sub-statement of AOwnerStatement, starting at the current token of
    // AOwnerStatement's CurrentSQL.
    explicit TqpSelectSQLStatement(TqpCustomSQLStatement* AOwnerStatement);
    ~TqpSelectSQLStatement() override;

    // A new sub-statement of AOwnerStatement (see the constructor above); the
    // caller owns it and feeds it through DoTokenAdded.
    static std::unique_ptr<TqpSelectSQLStatement> CreateOwned(TqpCustomSQLStatement* AOwnerStatement);

    TSQLStatementType StatementType() const override { return sstSelect; }
    void StatementStateChanged() override;
    void StatementStateChanging() override;
    void ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken) override;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;

    TqpSQLGroupByList* GroupByClause() const { return FGroupByClause.get(); }
    TqpHavingClause* HavingClause() const { return FHavingClause.get(); }
    // The join list; made (empty, at the statement's current token) when
    // there is none yet.
    TqpJoinClauseList* JoinCaluses();
    TqpSelectSQLStatement* NextUnionPart() const { return FNextUnionPart.get(); }
    TqpSQLOrderByList* OrderByClause() const { return FOrderByClause.get(); }
    TSelectStatementType SelectType() const { return FSelectType; }
    TqpSQLSelectFieldList* StatementFields() const { return FStatementFields.get(); }
    TqpSQLTableList* StatementTables() const { return FStatementTables.get(); }
    TqpSQLWhereExpression* WhereClause() const { return FWhereClause.get(); }
    TSelectStatementState StatementState() const { return FStatementState; }
    // Moves to AState when the order of clauses allows it; otherwise the
    // status code becomes 257. The completed state is entered in any case.
    void SetStatementState(TSelectStatementState AState);

protected:
    virtual TSelectStatementState NextStatementState(const TqpSQLTokenObj* AToken) const;

private:
    void MakeLists();
    void RouteToken(void* Sender, TqpSQLTokenObj* AToken);
    void RouteFieldListToken(void* Sender, TqpSQLTokenObj* AToken);
    // Parentheses, sub-selects, FireDAC condition escapes and the hints WITH
    // and NOLOCK, which the FROM list does not get.
    static bool IsWithheldFromToken(const TqpSQLTokenObj* AToken);
    // A sub-select where a table of the FROM list starts is that table.
    bool StartsSubSelectTable(const TqpSQLTokenObj* AToken) const;
    void KeepOwnTokensOnly();

    std::unique_ptr<TqpSQLGroupByList> FGroupByClause;
    std::unique_ptr<TqpHavingClause> FHavingClause;
    std::unique_ptr<TqpJoinClauseList> FJoinClauses;
    std::unique_ptr<TqpSelectSQLStatement> FNextUnionPart;
    std::unique_ptr<TqpSQLOrderByList> FOrderByClause;
    TSelectStatementType FSelectType = sstSelectAll;
    std::unique_ptr<TqpSQLSelectFieldList> FStatementFields;
    TSelectStatementState FStatementState = sssNone;
    std::unique_ptr<TqpSQLTableList> FStatementTables;
    std::unique_ptr<TqpSQLWhereExpression> FWhereClause;
};

// ---------------------------------------------------------------------------
// Sub-statements by registered class.
//
// A statement class whose reference can also make sub-statements: the
// reference of TqpSelectSQLStatement (qpStatementClass<TqpSelectSQLStatement>())
// is one. Sub-selects and the SELECT of an INSERT are made through the class
// registered for SELECT, so a class registered in its place is used there too.
class TqpOwnedStatementClassRef : public TqpSQLStatementClassRef {
public:
    virtual TqpCustomSQLStatement* CreateOwned(TqpCustomSQLStatement* AOwnerStatement) const = 0;
};

namespace qp_detail {
template <typename T>
class OwnedStatementClassRef final : public TqpOwnedStatementClassRef {
public:
    explicit OwnedStatementClassRef(const char* name) : m_name(name) {}
    QString ClassName() const override { return DemangledName(m_name); }
    TqpCustomSQLStatement* Create(TqpAdvancedSQLParser* AOwner) const override { return new T(AOwner); }
    TqpCustomSQLStatement* CreateFromStatement(TqpAdvancedSQLParser* AOwner,
                                               TqpNoSQLStatement* AStatement) const override
    {
        return new T(AOwner, AStatement);
    }
    TqpCustomSQLStatement* CreateOwned(TqpCustomSQLStatement* AOwnerStatement) const override
    {
        return new T(AOwnerStatement);
    }

private:
    const char* m_name;
};
}  // namespace qp_detail

template <>
TqpSQLSTatementClass qpStatementClass<TqpSelectSQLStatement>();

// A sub-statement of AOwnerStatement made by the class registered for
// ATokenSymbol, starting at AToken (which must be in AOwnerStatement's
// CurrentSQL; its cursor is left on it). A class that cannot make
// sub-statements raises Exception "Statement class %s can not be created as a
// sub-statement".
std::unique_ptr<TqpCustomSQLStatement> qpCreateOwnedStatement(const QString& ATokenSymbol,
                                                              TqpCustomSQLStatement* AOwnerStatement,
                                                              TqpSQLTokenObj* AToken);
