/*
 * Splits the visitor into two levels: model classes accept a plain base that knows only its own
 * name, and cast it to the full interface at the moment of the call. The element's class picks the
 * operation and the visitor's class supplies the body. Since the operations take only pointers,
 * forward declarations are enough here, and a model header can include this one without a cycle.
 */
#pragma once
// The visitor interface of the statement model. Every class of the model
// (statements, statement parts, part lists, token lists) has
// AcceptParserVisitor(Visitor), which calls the visitor's operation for its
// own class with itself: TqpSQLTokenList calls VisitSQLTokenList, and so on.
// A visitor that is not a TqpCustomParserVisitor is a programming error
// (EAssertionFailed "Incorrect parser visitor class <class>"). Nothing in the
// system creates a visitor; the interface is there for code that walks
// the statement model.

#include <QString>

class TqpCustomSQLStatement;
class TqpDeleteSQLStatement;
class TqpHavingClause;
class TqpInsertSQLStatement;
class TqpJoinClause;
class TqpJoinClauseList;
class TqpJoinOnPredicate;
class TqpListOfSQLTokenLists;
class TqpNoSQLStatement;
class TqpSecondaryFieldReference;
class TqpSelectSQLStatement;
class TqpSQLDataReference;
class TqpSQLExpression;
class TqpSQLExpressionBase;
class TqpSQLExpressionConstant;
class TqpSQLExpressionFunction;
class TqpSQLExpressionList;
class TqpSQLExpressionOperator;
class TqpSQLExpressionPart;
class TqpSQLExpressionPartBuilder;
class TqpSQLExpressionSubselect;
class TqpSQLFieldList;
class TqpSQLFieldReference;
class TqpSQLFunctionParamsList;
class TqpSQLGroupByList;
class TqpSQLGroupByReference;
class TqpSQLMultipartExpression;
class TqpSQLOrderByList;
class TqpSQLOrderByReference;
class TqpSQLSelectExpression;
class TqpSQLSelectField;
class TqpSQLSelectFieldList;
class TqpSQLSelectReference;
class TqpSQLStatementPart;
class TqpSQLStatementPartList;
class TqpSQLStoredProcReference;
class TqpSQLSubExpression;
class TqpSQLTable;
class TqpSQLTableList;
class TqpSQLTableReference;
class TqpSQLTokenHolderList;
class TqpSQLTokenList;
class TqpSQLUnrecognizedExpression;
class TqpSQLWhereExpression;
class TqpUnkownSQLStatement;
class TqpUpdateSQLStatement;

// The parameter type of every AcceptParserVisitor.
class TqpParserVisitorBase {
public:
    // Besides allowing deletion through a base pointer, the virtual destructor makes the class
    // polymorphic. Without a virtual member the dynamic_cast in qpCheckParserVisitor would not
    // compile, and typeid in ClassName would yield this base instead of the derived class.
    virtual ~TqpParserVisitorBase();
    // The name of the most derived class, for messages.
    QString ClassName() const;
};

// Each operation is pure virtual, so a concrete visitor has to implement them all, with empty
// bodies for classes it does not care about. An operation added here stops existing visitors from
// being instantiated until they implement it. A class derived directly from TqpParserVisitorBase
// compiles, but fails the check at run time.
class TqpCustomParserVisitor : public TqpParserVisitorBase {
public:
    virtual void VisitCustomSQLStatement(TqpCustomSQLStatement* Instance) = 0;
    virtual void VisitDeleteSQLStatement(TqpDeleteSQLStatement* Instance) = 0;
    virtual void VisitHavingClause(TqpHavingClause* Instance) = 0;
    virtual void VisitInsertSQLStatement(TqpInsertSQLStatement* Instance) = 0;
    virtual void VisitJoinClause(TqpJoinClause* Instance) = 0;
    virtual void VisitJoinClauseList(TqpJoinClauseList* Instance) = 0;
    virtual void VisitJoinOnPredicate(TqpJoinOnPredicate* Instance) = 0;
    virtual void VisitListOfSQLTokenLists(TqpListOfSQLTokenLists* Instance) = 0;
    virtual void VisitNoSQLStatement(TqpNoSQLStatement* Instance) = 0;
    virtual void VisitSecondaryFieldReference(TqpSecondaryFieldReference* Instance) = 0;
    virtual void VisitSelectSQLStatement(TqpSelectSQLStatement* Instance) = 0;
    virtual void VisitSQLDataReference(TqpSQLDataReference* Instance) = 0;
    // An element reaches the operation of its own class alone: a TqpSQLWhereExpression calls
    // VisitSQLWhereExpression and not VisitSQLMultipartExpression as well, though it derives from
    // that class. A visitor that treats related classes alike has to forward between the
    // operations itself.
    virtual void VisitSQLExpression(TqpSQLExpression* Instance) = 0;
    virtual void VisitSQLExpressionBase(TqpSQLExpressionBase* Instance) = 0;
    virtual void VisitSQLExpressionConstant(TqpSQLExpressionConstant* Instance) = 0;
    virtual void VisitSQLExpressionFunction(TqpSQLExpressionFunction* Instance) = 0;
    virtual void VisitSQLExpressionList(TqpSQLExpressionList* Instance) = 0;
    virtual void VisitSQLExpressionOperator(TqpSQLExpressionOperator* Instance) = 0;
    virtual void VisitSQLExpressionPart(TqpSQLExpressionPart* Instance) = 0;
    // The builder exists only while a piece is being recognised and is destroyed once its decision
    // is used, so a finished expression holds none.
    virtual void VisitSQLExpressionPartBuilder(TqpSQLExpressionPartBuilder* Instance) = 0;
    virtual void VisitSQLExpressionSubselect(TqpSQLExpressionSubselect* Instance) = 0;
    virtual void VisitSQLFieldList(TqpSQLFieldList* Instance) = 0;
    virtual void VisitSQLFieldReference(TqpSQLFieldReference* Instance) = 0;
    virtual void VisitSQLFunctionParamsList(TqpSQLFunctionParamsList* Instance) = 0;
    virtual void VisitSQLGroupByList(TqpSQLGroupByList* Instance) = 0;
    virtual void VisitSQLGroupByReference(TqpSQLGroupByReference* Instance) = 0;
    // The expression classes make this single call and do not go on to their pieces. A visitor
    // that needs the pieces walks them from here and calls AcceptParserVisitor on each.
    virtual void VisitSQLMultipartExpression(TqpSQLMultipartExpression* Instance) = 0;
    virtual void VisitSQLOrderByList(TqpSQLOrderByList* Instance) = 0;
    virtual void VisitSQLOrderByReference(TqpSQLOrderByReference* Instance) = 0;
    virtual void VisitSQLSelectExpression(TqpSQLSelectExpression* Instance) = 0;
    virtual void VisitSQLSelectField(TqpSQLSelectField* Instance) = 0;
    virtual void VisitSQLSelectFieldList(TqpSQLSelectFieldList* Instance) = 0;
    virtual void VisitSQLSelectReference(TqpSQLSelectReference* Instance) = 0;
    virtual void VisitSQLStatementPart(TqpSQLStatementPart* Instance) = 0;
    virtual void VisitSQLStatementPartList(TqpSQLStatementPartList* Instance) = 0;
    virtual void VisitSQLStoredProcReference(TqpSQLStoredProcReference* Instance) = 0;
    // Parenthesised pieces arrive here: the expression builder makes a TqpSQLSubExpression for the
    // type eptMultipart.
    virtual void VisitSQLSubExpression(TqpSQLSubExpression* Instance) = 0;
    virtual void VisitSQLTable(TqpSQLTable* Instance) = 0;
    virtual void VisitSQLTableList(TqpSQLTableList* Instance) = 0;
    virtual void VisitSQLTableReference(TqpSQLTableReference* Instance) = 0;
    virtual void VisitSQLTokenHolderList(TqpSQLTokenHolderList* Instance) = 0;
    virtual void VisitSQLTokenList(TqpSQLTokenList* Instance) = 0;
    virtual void VisitSQLUnrecognizedExpression(TqpSQLUnrecognizedExpression* Instance) = 0;
    virtual void VisitSQLWhereExpression(TqpSQLWhereExpression* Instance) = 0;
    virtual void VisitUnkownSQLStatement(TqpUnkownSQLStatement* Instance) = 0;
    virtual void VisitUpdateSQLStatement(TqpUpdateSQLStatement* Instance) = 0;
};

// The visitor as a TqpCustomParserVisitor; anything else fails the
// assertion with the visitor's class name.
TqpCustomParserVisitor* qpCheckParserVisitor(TqpParserVisitorBase* Visitor);
