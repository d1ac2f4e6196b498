#pragma once
// The report engine's own expression evaluator: what a memo writes between
// brackets ("[QryDatos."NOM_EMPL"]", "[gStTitulo]", "[ValorEscrito(<X."VAL"> * 2)]")
// and what TfrxReport::Calc evaluates.
//
// Grammar: numbers (with "." as decimal point), texts in single or double
// quotes ('' or "" doubled inside), parentheses, unary minus, + - * / with the
// usual precedence; "+" joins texts when either side is text. Operands are
//   Name."FIELD"    a field of a report dataset (also written <Name."FIELD">)
//   Name            a variable (also written <Name>)
//   Name(a, b ...)  a function call
// Names are letters, digits and "_", not starting with a digit. Lookups go
// through the context; whatever a lookup cannot answer, and any syntax error
// or division by zero, raises EfrxError naming the culprit.

#include <QString>
#include <QVariant>
#include <QVariantList>

#include "platform/core/Exceptions.h"

OSTRAK_EXCEPTION(EfrxError, Exception);

class TfrxExpressionContext {
public:
    virtual ~TfrxExpressionContext() = default;
    virtual QVariant FieldValue(const QString& dataSet, const QString& field) = 0;
    // The field as it prints (its display format applied); false when the
    // context has no such text and the value's own text is to be used.
    virtual bool FieldText(const QString& dataSet, const QString& field, QString& text)
    {
        Q_UNUSED(dataSet);
        Q_UNUSED(field);
        Q_UNUSED(text);
        return false;
    }
    virtual QVariant VariableValue(const QString& name) = 0;
    virtual QVariant CallFunction(const QString& name, const QVariantList& args) = 0;
};

QVariant frxEvaluate(const QString& expression, TfrxExpressionContext& context);

// The memo text with every [expression] replaced by its value as text; an
// expression that is a field alone ([DS."FIELD"], [<DS."FIELD">]) prints as
// the field prints, by its display format. A "[" without its "]" raises
// EfrxError.
QString frxExpandText(const QString& text, TfrxExpressionContext& context);
// The same with a memo's own format: every [expression]'s value is written by
// frxFormatValue (the fields' display formats give way to it); an empty
// format is the plain form above.
QString frxExpandText(const QString& text, TfrxExpressionContext& context, const QString& displayFormat);

// A value as a memo shows it: Null and Empty as "", numbers and dates as the
// platform writes them.
QString frxValueToText(const QVariant& value);
// A value by a memo's own format: numbers by FormatFloat, dates and times by
// FormatDateTime, anything else (and every value under an empty format) as
// frxValueToText writes it.
QString frxFormatValue(const QString& displayFormat, const QVariant& value);
