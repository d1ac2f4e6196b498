#pragma once
// The tables of a statement: one table of a FROM list, of a JOIN or the
// target of INSERT/UPDATE/DELETE (TqpSQLTable), what it refers to (a name
// with prefixes, or a stored-procedure call «P(1, 2)») and its alias, and the
// FROM list (TqpSQLTableList).
//
// A table starts at its first significant token with a table reference; a
// "(" the reference refuses turns it into a stored-procedure call, or into a
// sub-select when the table itself starts with "(", read again from the
// table's first token. A name, quoted name or string after a
// blank ends the reference and becomes the alias (AS is passed over); a table
// whose alias is not allowed raises "Alias not allowed for table reference"
// on any token after its reference. Tokens between a FireDAC conditional
// escape and its closing escape are passed over. Every table registers with
// the AllTables of its statement and of all owning statements while parsed.
//
// TqpSQLTableList.TableName and TableAlias read the current item (position
// the list first): the table's own name (the last name part, not the schema)
// and alias (AS skipped), trimmed; a WITH or NOLOCK table hint read as alias
// gives an empty alias.

#include <QString>

#include <memory>

#include "sqlparser/qpSQLExpressionParsers.h"

class TqpSQLDataReference : public TqpSQLStatementPart {
public:
    using TqpSQLStatementPart::TqpSQLStatementPart;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
};

class TqpSQLTableReference : public TqpSQLDataReference {
public:
    using TqpSQLDataReference::TqpSQLDataReference;
    ~TqpSQLTableReference() override;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    bool IsValidFirstToken(const TqpSQLTokenObj* AToken) const override;
    bool IsValidNextToken(const TqpSQLTokenObj* AToken) const override;
    void StartParse() override;
    void FinishParse() override;
    void LeaveStatementStack() override;

    QString TableName() const;
    void SetTableName(const QString& Value);
    TqpSQLTokenListBookmark* TableNameToken() const { return FTableName.get(); }
    QString TablePrefix() const;
    void SetTablePrefix(const QString& Value);
    TqpSQLTokenList* TablePrefixies() const { return FTablePrefixies.get(); }

private:
    std::unique_ptr<TqpSQLTokenListBookmark> FTableName;
    std::unique_ptr<TqpSQLTokenList> FTablePrefixies;
};

class TqpSQLStoredProcReference : public TqpSQLDataReference {
public:
    explicit TqpSQLStoredProcReference(TqpCustomSQLStatement* AOwnerStatement);
    ~TqpSQLStoredProcReference() override;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    bool CanParseEnd() const override { return false; }
    void ResetParsePositions() override;
    void LeaveStatementStack() override;

    QString StoredProcedureName() const;
    void SetStoredProcedureName(const QString& Value);
    TqpSQLExpressionList* StoredProcedureParameters() const { return FStoredProcedureParameters.get(); }

private:
    bool FParameterParseStarted = false;
    std::unique_ptr<TqpSQLTokenListBookmark> FStoredProcedureNameToken;
    std::unique_ptr<TqpSQLExpressionList> FStoredProcedureParameters;
};

// «( SELECT ... ) [alias]» in a table whose "(" and SELECT arrive apart (in a
// JOIN; the tokenizer gives a sub-select after FROM as one token, which the
// FROM list passes over). The sub-select is a statement of the class
// registered for SELECT, owned by the reference; its tables and fields are
// listed with every owning statement.
class TqpSQLSelectReference : public TqpSQLDataReference {
public:
    explicit TqpSQLSelectReference(TqpCustomSQLStatement* AOwnerStatement);
    ~TqpSQLSelectReference() override;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    bool CanParseEnd() const override { return false; }
    void ResetParsePositions() override;
    void LeaveStatementStack() override;

    TqpCustomSQLStatement* SelectStm() const { return FSelectStm.get(); }

private:
    bool FFirstToken = true;
    std::unique_ptr<TqpCustomSQLStatement> FSelectStm;
};

class TqpSQLTable : public TqpSQLStatementPart {
public:
    explicit TqpSQLTable(TqpCustomSQLStatement* AOwnerStatement);
    ~TqpSQLTable() override;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    bool CanParseEnd() const override;
    void StartParse() override;
    void FinishParse() override;
    void LeaveStatementStack() override;

    TqpSQLDataReference* DataReference() const { return FDataReference.get(); }
    bool IsAliasAllowed() const { return FIsAliasAllowed; }
    void SetIsAliasAllowed(bool Value) { FIsAliasAllowed = Value; }
    // A table of a FROM list may be a sub-select the scanner read as one
    // token («(SELECT ...) AS x»): its reference is then a
    // TqpSQLSelectReference of that one token, without a statement.
    bool IsSubSelectAllowed() const { return FIsSubSelectAllowed; }
    void SetIsSubSelectAllowed(bool Value) { FIsSubSelectAllowed = Value; }
    QString TableAlias() const;
    // One token; an empty value removes the alias with AS and the blanks in
    // front of it.
    void SetTableAlias(const QString& Value);
    TqpSQLTokenListBookmark* TableAliasToken() const { return FTableAlias.get(); }
    QString TableName() const;
    void SetTableName(const QString& Value);
    QString TablePrefix() const;
    void SetTablePrefix(const QString& Value);

private:
    void SwitchReference(void* Sender, TqpSQLTokenObj* AToken);

    std::unique_ptr<TqpSQLDataReference> FDataReference;
    bool FIsAliasAllowed = true;
    bool FIsSubSelectAllowed = false;
    bool FLastWasDelmitier = false;
    std::unique_ptr<TqpSQLTokenListBookmark> FTableAlias;
    bool FIgnoreToken = false;
    bool FRegistered = false;
};

class TqpSQLTableList : public TqpSQLStatementPartList {
public:
    explicit TqpSQLTableList(TqpCustomSQLStatement* AOwnerStatement);
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    // Its tables may be sub-selects (TqpSQLTable::IsSubSelectAllowed).
    TqpSQLStatementPart* NewListItem(TqpSQLTokenObj* AToken) override;
    QString TableName() const;
    QString TableAlias() const;
};
