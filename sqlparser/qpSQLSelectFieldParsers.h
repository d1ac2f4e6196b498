#pragma once
// The items of a SELECT list: «value [[AS] alias]».
//
// An item starts by assuming a plain column (a TqpSQLFieldReference); when
// the column refuses a token («A + B», «F(X)») the item reads its tokens
// again as a TqpSQLSelectExpression. A name, quoted name or string after a
// blank ends the value and becomes the alias (AS is passed over); «T.*» ends
// at the "*". The item registers with its statement's AllFields while it is
// parsed; FieldName, FieldPrefix and FieldAlias are what the rewriting parser
// reads. Writing FieldName or FieldPrefix of an item whose value is not a
// plain column raises "Can not change field attributes in expression";
// writing FieldAlias replaces, inserts or (with an empty value) removes the
// alias in the statement's text.

#include <QString>

#include <memory>

#include "sqlparser/qpSQLExpressionParsers.h"

class TqpSQLSelectExpression : public TqpSQLExpression {
public:
    using TqpSQLExpression::TqpSQLExpression;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
};

class TqpSQLSelectField : public TqpSQLStatementPart {
public:
    explicit TqpSQLSelectField(TqpCustomSQLStatement* AOwnerStatement);
    ~TqpSQLSelectField() override;

    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    bool CanParseEnd() const override;
    void StartParse() override;
    void FinishParse() override;
    void LeaveStatementStack() override;
    QString GetFieldName() const override { return FieldName(); }

    QString FieldAlias() const;
    void SetFieldAlias(const QString& Value);
    TqpSQLTokenListBookmark* FieldAliasToken() const { return FFieldAlias.get(); }
    QString FieldName() const;
    void SetFieldName(const QString& Value);
    QString FieldPrefix() const;
    void SetFieldPrefix(const QString& Value);
    // The value when it is a plain column, else null.
    TqpSQLFieldReference* FieldRef() const;
    TqpSQLExpressionBase* ValueExpression() const { return FValueExpression.get(); }

private:
    bool ValueCanEnd() const;
    void ReplaceValueByExpression(void* Sender);

    std::unique_ptr<TqpSQLTokenListBookmark> FFieldAlias;
    bool FLastWasDelmitier = false;
    std::unique_ptr<TqpSQLExpressionBase> FValueExpression;
    // FValueExpression while it is the plain column it starts as, else null.
    TqpSQLFieldReference* FValueRef = nullptr;
    bool FRegistered = false;
};

class TqpSQLSelectFieldList : public TqpSQLStatementPartList {
public:
    explicit TqpSQLSelectFieldList(TqpCustomSQLStatement* AOwnerStatement);
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    bool IsIgnorableToken(const TqpSQLTokenObj* AToken) const override;
    // The list's current item, typed (CurrentItem is the untyped one).
    virtual TqpSQLSelectField* CurrentSelectField() const;
};
