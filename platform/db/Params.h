#pragma once
// Query and command parameters, and the parser that finds them in SQL text.
//
// TParam is one named value with a DataType and a ParamType. Its typed
// setters (AsString, AsInteger, AsDateTime ...) store the value and set the
// DataType to the setter's kind; SetValue stores any variant and, while the
// DataType is still ftUnknown, takes the kind from the value. Clear makes the
// value Null and keeps the DataType, so a cleared parameter still binds as a
// typed NULL. The getters follow the platform's variant rules: a Null or
// unassigned parameter reads "" / 0 / false; a value that does not convert
// raises EVariantTypeCastError or EConvertError. A date parameter holds a
// QDateTime with the time cleared.
//
// TParams owns its parameters, in order. Names are matched without regard to
// case. ParamByName raises EDatabaseError "Parameter 'X' not found" when the
// name is missing; FindParam returns null instead. AssignValues copies the
// values (and types) of the same-named parameters of another list and leaves
// the rest alone; Assign replaces the whole list with copies.
//
// ParseSQLParams finds every `:NAME` of a statement, skipping '...' and "..."
// literals (a doubled quote stays inside), E'...' strings with backslash
// escapes, $tag$...$tag$ bodies, `::` casts, `--` line comments and /* */
// comments. A colon followed by anything that is not a letter, digit or
// underscore (":=", ": ", a colon at the end) is not a parameter.
// ParseSQLParamNames gives each distinct name once (compared without case,
// spelled as first written) in order of first appearance. RewriteSQLParams
// replaces every occurrence by the text a callback returns (for example "?"
// or "$1"), leaving everything else of the statement untouched.

#include "platform/db/FieldTypes.h"

#include "platform/core/DateUtils.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TField;
class TParams;

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
using enum TParamType;

class TParam {
public:
    explicit TParam(TParams* collection = nullptr, const QString& name = QString(),
                    TParamType paramType = ptUnknown);
    TParam(const TParam&) = delete;
    TParam& operator=(const TParam&) = delete;

    QString Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    // Alias of Name, as some callers spell it.
    QString DisplayName() const { return m_name; }

    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType type);
    TParamType ParamType() const { return m_paramType; }
    void SetParamType(TParamType type) { m_paramType = type; }
    int Size() const { return m_size; }
    void SetSize(int size) { m_size = size; }
    int Precision() const { return m_precision; }
    void SetPrecision(int precision) { m_precision = precision; }
    int NumericScale() const { return m_numericScale; }
    void SetNumericScale(int scale) { m_numericScale = scale; }
    // False until a value is assigned (Clear counts as an assignment).
    bool Bound() const { return m_bound; }
    void SetBound(bool bound) { m_bound = bound; }

    // The value under the variant convention: Null when cleared, Empty when
    // never assigned.
    QVariant Value() const { return m_value; }
    void SetValue(const QVariant& value);
    QVariant AsVariant() const { return m_value; }
    void SetAsVariant(const QVariant& value) { SetValue(value); }

    QString AsString() const;
    void SetAsString(const QString& value);
    QString AsWideString() const { return AsString(); }
    void SetAsWideString(const QString& value);
    QString AsMemo() const { return AsString(); }
    void SetAsMemo(const QString& value);
    int AsInteger() const;
    void SetAsInteger(int value);
    int AsSmallInt() const { return AsInteger(); }
    void SetAsSmallInt(int value);
    int AsWord() const { return AsInteger(); }
    void SetAsWord(int value);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double value);
    double AsBCD() const { return AsFloat(); }
    void SetAsBCD(double value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    TDateTime AsDate() const { return AsDateTime(); }
    void SetAsDate(TDateTime value);
    TDateTime AsTime() const { return AsDateTime(); }
    void SetAsTime(TDateTime value);
    QByteArray AsBlob() const;
    void SetAsBlob(const QByteArray& value);
    QByteArray AsBytes() const { return AsBlob(); }
    void SetAsBytes(const QByteArray& value);

    // Null or Empty.
    bool IsNull() const;
    // Makes the value Null; the DataType stays.
    void Clear();

    // Copies name, types, sizes and value.
    void Assign(const TParam& source);
    // Takes the field's value, DataType, size and name.
    void AssignField(const TField* field);
    // Takes the field's value and DataType, keeping this parameter's name.
    void AssignFieldValue(const TField* field, const QVariant& value);

    TParams* Collection() const { return m_collection; }
    int Index() const;

private:
    friend class TParams;
    void SetTyped(TFieldType type, const QVariant& value);

    TParams* m_collection;
    QString m_name;
    TFieldType m_dataType = ftUnknown;
    TParamType m_paramType;
    int m_size = 0;
    int m_precision = 0;
    int m_numericScale = 0;
    bool m_bound = false;
    QVariant m_value;
};

class TParams {
public:
    TParams() = default;
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;
    ~TParams();

    int Count() const { return int(m_items.size()); }
    // Raises EListError "List index out of bounds (i)" outside 0..Count-1.
    TParam* Items(int index) const;
    TParam* operator[](int index) const { return Items(index); }

    TParam* FindParam(const QString& name) const;
    TParam* ParamByName(const QString& name) const;
    // Index of the first parameter of that name (without case), or -1.
    int IndexOf(const QString& name) const;

    // Appends a new parameter and returns it (owned by the list).
    TParam* Add();
    TParam* CreateParam(TFieldType type, const QString& name, TParamType paramType);
    void AddParam(std::unique_ptr<TParam> param);
    void RemoveParam(TParam* param);
    void Clear();

    void Assign(const TParams& source);
    void AssignValues(const TParams& source);
    // Same count and, position by position, same name, type and value.
    bool IsEqual(const TParams& other) const;

    // Values of the parameters named in "A;B" (one name: that value; several:
    // a variant array), and the other way round.
    QVariant ParamValues(const QString& names) const;
    void SetParamValues(const QString& names, const QVariant& values);

    // Finds the parameters of sql; with doCreate the list is cleared and
    // refilled with one ptInput parameter per distinct name. Returns the
    // statement with every parameter replaced by "?".
    QString ParseSQL(const QString& sql, bool doCreate);

private:
    std::vector<std::unique_ptr<TParam>> m_items;
};

// One `:NAME` occurrence: Position is the index of the colon in the text,
// Length counts the colon and the name.
struct TSQLParamRef {
    QString Name;
    int Position = 0;
    int Length = 0;
};

QList<TSQLParamRef> ParseSQLParams(const QString& sql);
QStringList ParseSQLParamNames(const QString& sql);
// distinctIndex is the 0-based index of the name in ParseSQLParamNames.
QString RewriteSQLParams(
    const QString& sql,
    const std::function<QString(const TSQLParamRef& ref, int distinctIndex)>& placeholder);
