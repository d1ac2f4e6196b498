#pragma once
// The injection model of the rewriting parser: what is to be added to a
// statement, as extra joined tables (TZSPInjectJoin) and extra conditions on
// a table (TZSPInjectWhere), each made of condition parts (TZSPInjectPart)
// grouped for AND/OR, and the SQL condition text each target renders.
//
// Condition texts (lines end in CR LF; N is the target's Name, O the origin
// table given to the call):
// - ungrouped parts, one line each: "c1", "  AND c2", ...;
// - each group of value parts after them: "  AND (" + its first sub-group,
//   a line "       OR " + each further sub-group, then ")"; a sub-group is
//   "( c1 AND c2)" on one line;
// - a value part compares N.<column> with its value, or with each of its
//   values: "(N.F = 1 OR N.F = 2)"; excluded values ("<>") are joined with
//   AND instead, since an OR of them would always hold.
//
// Values are written as SQL literals, never as bare caller text: string
// kinds quoted with apostrophes doubled, dates and date-times as quoted ISO
// literals ('yyyy-mm-dd', 'yyyy-mm-dd hh:nn:ss'), numbers in the C locale.
// A value that does not convert to its declared number or date kind raises
// EZSPInjectError. A value of another declared kind is written as a number
// or an ISO date when it holds one, else quoted.
//
// Two value parts are the same part when column, group, sub-group and
// comparison agree; adding the same part again adds the value to it. Join
// aliases and where names may carry one number placeholder ("%d", "%.2d",
// "%3d"), replaced by the list's count + 1: "PAD_JN%.2d" on an empty list is
// PAD_JN01. The rest of the text is taken literally.

#include "platform/core/Exceptions.h"
#include "platform/db/FieldTypes.h"
#include "sqlparser/qpAdvancedSQLParser.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

OSTRAK_EXCEPTION(EZSPInjectError, Exception);

enum class EZspPartType { zspPTNone, zspPTColumns, zspPTParam, zspPTExpresion, zspPTColExpr };
using enum EZspPartType;
enum class EZspOperatorCondition { zspOCNone, zspOCOr, zspOCAnd };
using enum EZspOperatorCondition;
enum class EZspOperatorFieldEval { zspOFEEqual, zspOFEDiferent, zspOFEIn };
using enum EZspOperatorFieldEval;
enum class EZspJoinType { zspJTInner, zspJTLeftOuter, zspJTRightOuter, zspJTFullOuter };
using enum EZspJoinType;

// "", "OR", "AND"; "=", "<>", "IN"; "INNER", "LEFT OUTER", "RIGHT OUTER", "FULL OUTER".
QString ZspOperatorConditionText(EZspOperatorCondition value);
QString ZspOperatorFieldEvalText(EZspOperatorFieldEval value);
QString ZspJoinTypeText(EZspJoinType value);

// The literal a value part writes for one value of the declared type.
QString ZspValueText(TFieldType paramType, const QVariant& value);

// Replaces the first number placeholder of pattern with number.
QString ZspExpandNumber(const QString& pattern, int number);

struct TZSPInjectPart {
    EZspPartType PartType = zspPTNone;
    int GroupId = 0;
    EZspOperatorCondition OperatorGroupCondition = zspOCOr;
    int SubGroupId = 0;
    QString FieldNameOrigin;
    QString FieldNameInject;
    QString ParamName;
    TFieldType ParamType = ftUnknown;
    QVariant ParamValue = QVariant::fromValue(nullptr);
    EZspOperatorFieldEval OperatorFieldEval = zspOFEEqual;
    QString SQLExpresion;

    // Whether this part stands for the same condition as other (by this
    // part's kind; see the header).
    bool SameAs(const TZSPInjectPart& stored) const;
};

class TZSPInjectGroup {
public:
    int GroupId = 0;
    EZspOperatorCondition OperatorCondition = zspOCAnd;
    QList<int> SubGroups;
};

class TZSPInjectGroups {
public:
    int Add(int AGroupId, EZspOperatorCondition AOperatorCondition, int ASubGroupId);
    int IndexOf(int GroupId) const;
    bool Contains(int GroupId) const { return IndexOf(GroupId) >= 0; }
    // The group, or null; it stays in the list.
    TZSPInjectGroup* Extract(int GroupId);
    void Clear();
    int SubGroupsCount() const;
    int Count() const { return int(m_items.size()); }
    TZSPInjectGroup& Items(int index) const { return *m_items.at(index); }

private:
    std::vector<std::unique_ptr<TZSPInjectGroup>> m_items;
};

class TZSPInjectParts {
public:
    TZSPInjectParts() = default;
    TZSPInjectParts(const TZSPInjectParts&) = delete;
    TZSPInjectParts& operator=(const TZSPInjectParts&) = delete;

    // A free SQL expression (normalised).
    int Add(const QString& SQLExpression);
    // Equality of an origin column and a column of the target.
    int Add(const QString& FieldNameOrigin, const QString& FieldNameInject);
    // A column of the target compared with a value; the same part again
    // takes the value in beside the ones it has.
    int Add(const QString& FieldName, TFieldType ParamType, const QVariant& ParamValue, int GroupId,
            int SubGroupId, EZspOperatorCondition OperatorGroupCondition,
            EZspOperatorFieldEval OperatorFieldEval);
    // An origin column compared with a parenthesised expression.
    int Add(const QString& FieldNameOrigin, const QString& SQLExpression,
            EZspOperatorFieldEval OperatorFieldEval);

    int IndexOf(const TZSPInjectPart& Value) const;
    bool Contains(const TZSPInjectPart& Value) const { return IndexOf(Value) >= 0; }
    void Clear();

    int Count() const { return int(m_items.size()); }
    const TZSPInjectPart& Items(int index) const { return *m_items.at(index); }
    const TZSPInjectGroups& Groups() const { return m_groups; }

private:
    int Append(TZSPInjectPart part);

    std::vector<std::unique_ptr<TZSPInjectPart>> m_items;
    TZSPInjectGroups m_groups;
};

class TZSPInjectBase {
public:
    TZSPInjectBase(const QString& TableName, const QString& TableAlias);
    virtual ~TZSPInjectBase();
    TZSPInjectBase(const TZSPInjectBase&) = delete;
    TZSPInjectBase& operator=(const TZSPInjectBase&) = delete;

    QString TableName() const { return m_tableName; }
    QString TableAlias() const { return m_tableAlias; }
    QString Name() const { return m_tableAlias.isEmpty() ? m_tableName : m_tableAlias; }
    TZSPInjectParts& Parts() { return m_parts; }
    const TZSPInjectParts& Parts() const { return m_parts; }

    // The conditions of the parts of that group and sub-group (-1: any).
    virtual QString SQLStringParts(const QString& TableNameOrigin, int GroupId, int SubGroupId) const;
    // Every condition: ungrouped parts, then the groups.
    virtual QString SQLStringWhere(const QString& TableNameOrigin) const;

private:
    QString m_tableName;
    QString m_tableAlias;
    TZSPInjectParts m_parts;
};

// Conditions to add to the statement's WHERE clause.
class TZSPInjectWhere : public TZSPInjectBase {
public:
    using TZSPInjectBase::TZSPInjectBase;
};

// A table to join; its parts form the join condition.
class TZSPInjectJoin : public TZSPInjectBase {
public:
    TZSPInjectJoin(const QString& TableName, const QString& TableAlias, EZspJoinType JoinType = zspJTInner);

    EZspJoinType JoinType() const { return m_joinType; }
    void SetJoinType(EZspJoinType value) { m_joinType = value; }

    // "TABLE" or "TABLE ALIAS".
    QString SQLStringFrom() const;
    // "<type> JOIN TABLE ALIAS" CR LF "  ON  <conditions>".
    QString SQLStringJoin(const QString& TableNameOrigin) const;

private:
    EZspJoinType m_joinType;
};

class TZSPInjectJoins {
public:
    // Blank alias: "ZSP_JN%.2d". Returns the join's index; a join of that
    // name already listed is kept as it is.
    int Add(const QString& TableName, const QString& TableAlias, EZspJoinType JoinType);
    int IndexOf(const QString& Name) const;
    bool Contains(const QString& Name) const { return IndexOf(Name) >= 0; }
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    TZSPInjectJoin& Items(int index) const { return *m_items.at(index); }

    QString SQLStringFrom() const;
    QString SQLStringJoin(const QString& TableNameOrigin) const;
    QString SQLStringWhere(const QString& TableNameOrigin) const;

private:
    std::vector<std::unique_ptr<TZSPInjectJoin>> m_items;
};

class TZSPInjectWheres {
public:
    // The name upper-cased (a quoted name as written); blank: "ZSP_WH%.2d".
    // Returns the target's index,
    // a new one or the one of that name.
    int Add(const QString& Name);
    int IndexOf(const QString& Name) const;
    bool Contains(const QString& Name) const { return IndexOf(Name) >= 0; }
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    TZSPInjectWhere& Items(int index) const { return *m_items.at(index); }

    QString SQLStringWhere(const QString& TableNameOrigin) const;

private:
    std::vector<std::unique_ptr<TZSPInjectWhere>> m_items;
};

// ---------------------------------------------------------------------------
// The rewriting parser.
//
// TZSQLParser reads one SELECT statement and answers which table is its main
// table (the first of the FROM list) and under which alias, which tables and
// select items it has, and where its clauses stand (TZSPClauses). SQLParsed
// is the text actually run: with CompleteFieldNames set, every column that
// needs it is qualified with its table, the joins of Joins and the
// conditions of Wheres are added and the text is normalised; without it, the
// statement's own text.
//
// Clause boundaries come from the parsed statement (the FROM list, the join
// clauses and the WHERE, GROUP BY, HAVING and ORDER BY clauses), never from a
// search of the text, so keywords in literals, comments, sub-selects or
// function names (LEFT(...)) cut nothing. A text with UNION at its top level
// is read as "SELECT * FROM (<text>) S1_UNION". LIMIT, OFFSET, FETCH and
// FOR UPDATE/SHARE at the top level of a statement are refused when parsing
// (EZSQLParserError): an injected condition would land after them.
//
// Qualifying: symbol tokens only (a literal or a parameter is never taken for
// a column). The owner of a column is the first table of the statement whose
// dictionary entry (DiccTablas) has it; in the select list an item's alias
// stays as written, an already qualified reference stays as written, and a
// select item no table is known to have is qualified with the main table.
// The names and aliases of FROM entries are never qualified (an alias N of
// a table with a column N stays N), and a quoted main-table alias is written
// with its quotes (MainTableAsWritten). Where a condition is added after the
// statement's own WHERE condition, that condition is bracketed first.

OSTRAK_EXCEPTION(EZSQLParserError, EqpSQLParserException);

class TADConnection;
class TZDiccTables;
class TZSQLParser;
class TqpSelectSQLStatement;

struct TZSPTable {
    QString Expresion;
    QString TableName;
    QString TableAlias;
    // The trimmed alias, or the name without one.
    QString TableNameAlias;
};

class TZSPTables {
public:
    int Add(const QString& TableName, const QString& TableAlias);
    int Count() const { return int(m_items.size()); }
    const TZSPTable& Items(int index) const { return m_items.at(index); }

private:
    QList<TZSPTable> m_items;
};

// The clauses of the owner's current statement as texts. The statement text
// is the owner's SQLParsed when it completes field names, else the
// statement's own text. Each read looks at the statement as it is then.
class TZSPClauses {
public:
    explicit TZSPClauses(TZSQLParser* AOwner) : m_owner(AOwner) {}

    TZSQLParser* Owner() const { return m_owner; }
    // Up to the first join, or without joins up to WHERE, GROUP BY, HAVING or
    // ORDER BY; trimmed.
    QString SelectFromString() const;
    // Between SELECT and FROM.
    QString SelectFieldsString() const;
    // From FROM to the end of the table list (the statement's own text).
    QString FromString() const;
    // The join clauses.
    QString JoinString() const;
    // The clauses' texts without their keywords.
    QString WhereString() const;
    QString GroupByString() const;
    QString HavingString() const;
    QString OrderByString() const;
    // Offset of the WHERE keyword, -1 without a WHERE text.
    int WherePosition() const;

    // Offsets of the clauses in one statement's text.
    struct Cut {
        QString Text;
        int Select = -1;                                                      // the SELECT keyword
        int From = -1;                                                        // the FROM keyword
        int Join = -1;                                                        // the first join clause
        int Where = -1, Group = -1, Having = -1, Order = -1;                  // the keywords
        int WhereBody = -1, GroupBody = -1, HavingBody = -1, OrderBody = -1;  // after them
        int End = 0;
        // Start of the first of the given clauses present, or End.
        int FirstOf(std::initializer_list<int> starts) const;
        QString Body(int start, int body) const;
    };
    // With TokenTexts, the statement's text is made of those, one per token
    // of the statement in order, in place of the tokens' own texts (the
    // rewriting's completed names); the clauses stay where the statement
    // has them.
    static Cut CutStatement(TqpCustomSQLStatement* Statement, const QStringList* TokenTexts = nullptr);

private:
    Cut Current(bool Completed) const;

    TZSQLParser* m_owner;
};

struct TZSPSQLParsedItem {
    QString Key;
    QString SQLOrig;
    QString SQLParsed;
};

// Statements known to need no rewriting, by the key of their text: upper
// case, normalised, without line breaks, tabs and blanks.
class TZSPSQLParsedList {
public:
    static QString KeyOf(const QString& SQL);
    int Add(const QString& SQL, const QString& Parsed);
    int IndexOf(const QString& SQL) const;
    bool Contains(const QString& SQL) const { return IndexOf(SQL) >= 0; }
    // The item with that key, or null; it stays in the list.
    TZSPSQLParsedItem* Extract(const QString& SQL);
    int Count() const { return int(m_items.size()); }
    const TZSPSQLParsedItem& Items(int index) const { return *m_items.at(index); }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TZSPSQLParsedItem>> m_items;
};

class TZSQLParser : public TqpAdvancedSQLParser {
    Q_OBJECT
public:
    TZSQLParser(TComponent* AOwner, bool ParseTokens);
    // With ADiccTablas (not owned) in place of a dictionary of its own.
    TZSQLParser(TComponent* AOwner, TZDiccTables* ADiccTablas, bool ParseTokens);
    ~TZSQLParser() override;

    // Forgets SQLParsed, then the statement parser's reset.
    void Reset() override;

    // Parses the whole text (wrapped when it has a UNION); returns stEnd.
    TqpSQLToken LastToken();
    TqpSQLToken DoTotalParse() { return LastToken(); }
    // LastToken without its reset when AtFirstToken: the parser was reset
    // onto the first token of its text (ResetCount moved) and has done
    // nothing since, so a second reset would build the same state again.
    TqpSQLToken ParseToEnd(bool AtFirstToken);
    unsigned ResetCount() const { return m_resets; }
    // UNION as a keyword at the text's top level.
    bool HaveUnion() const;
    // The statements a text joins with UNION at its top level, each trimmed
    // and without parentheses around the whole of it; the text alone
    // without UNION.
    static QStringList UnionBranches(const QString& Text);
    // The statement of the sub-select the main table stands for, without
    // its parentheses; "" for a plain table.
    QString MainTableSubSelect() const;

    QString MainTableName() const;
    void SetMainTableName(const QString& Value);
    QString MainTableAlias() const;
    void SetMainTableAlias(const QString& Value);
    QString MainTable() const;
    // MainTable as the statement writes it: a quoted alias or name keeps
    // its quotes.
    QString MainTableAsWritten() const;
    void SetMainTable(const QString& Value);

    // A new list of the statement's tables (sub-selects left out).
    std::unique_ptr<TZSPTables> Tablas() const;
    // The select items as prefix + name, once each.
    QStringList FieldNames() const;
    // "alias-or-name=prefix+name", the first per key.
    QStringList FieldNamesWithAlias() const;
    QString GetFieldNameInSentence(const QString& aFieldName, const QString& aTableName) const;
    bool HaveCrossJoin() const;
    bool HaveJoin() const;

    static QString CleanAndTrim(const QString& Value);
    static int PosToken(const QString& Text, const QStringList& Tokens, int LimitPos, bool Reverse);
    static int BoolToInt(bool B, int FalseValue, int TrueValue) { return B ? TrueValue : FalseValue; }
    static QString CopyFromTo(const QString& S, const QString& A, const QString& B, bool IncludeAB);
    // aSQL with its main table's alias replaced by the table's name.
    static QString TableAliasReplace(const QString& aSQL);

    QString GenerateSQLParsed();
    QString SQLParsed();
    void SetSQLParsed(const QString& Value) { m_sqlParsed = Value; }

    bool CompleteFieldNames() const { return m_completeFieldNames; }
    void SetCompleteFieldNames(bool Value) { m_completeFieldNames = Value; }
    TZSPClauses* SQLClauses() const { return m_clauses.get(); }
    TZSPInjectJoins& Joins() const { return *m_joins; }
    TZSPInjectWheres& Wheres() const { return *m_wheres; }
    TZDiccTables* DiccTablas() const { return m_dicc; }
    void SetDiccTablas(TZDiccTables* Value);
    TADConnection* Connection() const { return m_connection; }
    void SetConnection(TADConnection* Value);
    QString SQLLabel() const { return m_sqlLabel; }
    void SetSQLLabel(const QString& Value) { m_sqlLabel = Value; }

    // The current statement as a SELECT, or null.
    TqpSelectSQLStatement* SelectStatement();

    // True: SQLParsed reads the clauses of the completed statement from its
    // text with a parser of its own before adding joins or conditions, as
    // it does between adding joins and adding conditions, in place of
    // taking them from the statement already parsed. The same text either
    // way; the tests hold both side by side.
    bool ReadBackClauses() const { return m_readBackClauses; }
    void SetReadBackClauses(bool Value) { m_readBackClauses = Value; }

private:
    friend class TZSPClauses;
    struct MainTableTokens;
    MainTableTokens FindMainTable() const;
    QString Marker(const char* kind) const;

    bool m_completeFieldNames = false;
    std::unique_ptr<TZSPClauses> m_clauses;
    std::unique_ptr<TZSPInjectJoins> m_joins;
    std::unique_ptr<TZSPInjectWheres> m_wheres;
    std::unique_ptr<TZDiccTables> m_ownDicc;
    TZDiccTables* m_dicc = nullptr;
    TADConnection* m_connection = nullptr;
    QString m_sqlLabel;
    QString m_sqlParsed;
    QString m_parseError;  // the last parse failed: nothing to rewrite
    unsigned m_resets = 0;  // Reset calls, to tell when setting a text made one
    bool m_readBackClauses = false;
};
