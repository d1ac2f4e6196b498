/*
 * Compiles a textual filter into a condition tree and evaluates that tree against the values its
 * fields hold at that moment. Compile runs the Lexer over the whole text, hands the token list to
 * the Parser and keeps the root node it returns; malformed text is reported there through
 * DatabaseError. The Parser looks up fields and prepares constants while it parses, so Eval needs
 * nothing but the nodes. After one Compile, Evaluate can be called repeatedly as the field values
 * change. The nodes keep plain TField pointers that they do not own, so the fields have to stay
 * alive as long as the expression is used.
 */
#include "platform/db/DBFilter.h"

#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

#include <QRegularExpression>

namespace {

// Keywords such as AND, LIKE and NULL have no kind of their own: they arrive as Name, and the
// parser tells them apart by their text and position.
enum class Tok { End, Name, String, Number, LParen, RParen, Comma, Op };

// For String and bracketed or double-quoted Name tokens, text holds the content without its
// delimiters. A default Token is the End marker.
struct Token {
    Tok kind = Tok::End;
    QString text;
    int pos = 0;
};

// Splits the filter text into tokens in one pass from left to right. It stores a reference to the
// text, so the string must outlive the Lexer.
class Lexer {
public:
    Lexer(const QString& text, const TDataSet* dataSet) : m_text(text), m_dataSet(dataSet) {}

    // Each branch looks at the first character, sets kind and text, and moves i past what it
    // consumed. The list ends with an End token, even for empty text, and the parser relies on
    // that to look ahead without a bounds check.
    QList<Token> Run()
    {
        QList<Token> out;
        const int n = int(m_text.size());
        int i = 0;
        while (i < n) {
            const QChar c = m_text[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            if (c == u'\'') {
                t.kind = Tok::String;
                int j = i + 1;
                // A doubled quote inside a string stands for one quote: 'O''Brien' yields O'Brien.
                // The second quote has to be tested before the string is closed, otherwise the
                // token would end after the O. Two quotes with nothing between them give an empty
                // string.
                for (;;) {
                    if (j >= n)
                        Fail(QStringLiteral("Unterminated string"));
                    if (m_text[j] == u'\'') {
                        if (j + 1 < n && m_text[j + 1] == u'\'') {
                            t.text += u'\'';
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    t.text += m_text[j++];
                }
                i = j + 1;
            } else if (c == u'[' || c == u'"') {
                // The first closing character ends the name, with no way to escape it inside. This
                // form allows names with spaces, such as [Order No].
                const QChar close = c == u'[' ? u']' : u'"';
                const int end = int(m_text.indexOf(close, i + 1));
                if (end < 0)
                    Fail(QStringLiteral("Unterminated field name"));
                t.kind = Tok::Name;
                t.text = m_text.mid(i + 1, end - i - 1);
                i = end + 1;
            } else if (c.isDigit() || (c == u'.' && i + 1 < n && m_text[i + 1].isDigit())) {
                int j = i;
                // Accepts any run of digits and dots, so 1.2.3 becomes one token here and is
                // rejected later, when ParseOperand converts it to a double.
                while (j < n && (m_text[j].isDigit() || m_text[j] == u'.'))
                    ++j;
                // The exponent is taken only if a digit follows the e and its optional sign. 12e3
                // is one number, while 12e gives the number 12 followed by the name e.
                if (j < n && (m_text[j] == u'e' || m_text[j] == u'E')) {
                    int k = j + 1;
                    if (k < n && (m_text[k] == u'+' || m_text[k] == u'-'))
                        ++k;
                    if (k < n && m_text[k].isDigit()) {
                        j = k;
                        while (j < n && m_text[j].isDigit())
                            ++j;
                    }
                }
                t.kind = Tok::Number;
                t.text = m_text.mid(i, j - i);
                i = j;
            } else if (c.isLetter() || c == u'_') {
                int j = i;
                // Dots belong to a bare name, so T.Code is one token and is looked up as a whole.
                // Digits may follow the first character but cannot start a name, because the
                // number branch is tested first.
                while (j < n && (m_text[j].isLetterOrNumber() || m_text[j] == u'_' || m_text[j] == u'.'))
                    ++j;
                t.kind = Tok::Name;
                t.text = m_text.mid(i, j - i);
                i = j;
            } else if (c == u'(') {
                t.kind = Tok::LParen;
                // The text of punctuation is kept so that Expected can quote it in an error
                // message.
                t.text = c;
                ++i;
            } else if (c == u')') {
                t.kind = Tok::RParen;
                t.text = c;
                ++i;
            } else if (c == u',') {
                t.kind = Tok::Comma;
                t.text = c;
                ++i;
            } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
                t.kind = Tok::Op;
                int j = i + 1;
                // Takes a second character for <=, >=, != and <>. It also joins == into one token,
                // which ParseTerm then rejects as an invalid operator.
                if (j < n && (m_text[j] == u'=' || (c == u'<' && m_text[j] == u'>')))
                    ++j;
                t.text = m_text.mid(i, j - i);
                if (t.text == QLatin1String("!"))
                    Fail(QStringLiteral("Invalid character '!'"));
                // A minus sign directly before a digit is part of the number, since the grammar
                // has no arithmetic. In A>-5 the tokens are A, > and -5; with a space after the
                // minus, the character is invalid.
                i = j;
            } else if (c == u'-' && i + 1 < n && m_text[i + 1].isDigit()) {
                int j = i + 1;
                while (j < n && (m_text[j].isDigit() || m_text[j] == u'.'))
                    ++j;
                t.kind = Tok::Number;
                t.text = m_text.mid(i, j - i);
                i = j;
            } else {
                Fail(QStringLiteral("Invalid character '%1'").arg(c));
            }
            out.append(t);
        }
        // Keeps the default kind End, which no branch above produces.
        Token end;
        end.pos = n;
        out.append(end);
        return out;
    }

private:
    [[noreturn]] void Fail(const QString& what) const
    {
        DatabaseError(QStringLiteral("Filter expression: %1").arg(what), m_dataSet);
    }
    const QString& m_text;
    const TDataSet* m_dataSet;
};

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };
enum class Case { None, Upper, Lower };

}  // namespace

// One condition or logical connective. And and Or use left and right, Not uses left only, and the
// other kinds are leaves that read field. Which remaining members matter depends on kind, so a new
// kind needs matching code in both ParseTerm and Eval.
struct TFilterExpression::Node {
    enum Kind { And, Or, Not, Compare, IsNull, Like, In, BoolField } kind = Compare;
    std::unique_ptr<Node> left, right;
    // operands
    TField* field = nullptr;
    // Set only for a comparison of two fields; when it is null, Compare uses constant instead.
    TField* otherField = nullptr;
    Case fieldCase = Case::None;
    Case otherCase = Case::None;
    QVariant constant;  // native of the field's kind
    QVariantList list;
    // Set for IS NOT NULL, NOT LIKE and NOT IN, and for <> NULL. A NOT in front of a whole
    // condition becomes a Not node instead, which treats null fields differently.
    bool negate = false;
    // Marks constant as a prefix to test with startsWith, not as a full value.
    bool partial = false;
    bool caseInsensitive = false;
    bool constIsNull = false;
    bool constLeft = false;  // "const op field": the comparison is mirrored
    Op op = Op::Eq;
    QRegularExpression pattern;
};

namespace {

using Node = TFilterExpression::Node;

QString ApplyCase(const QString& s, Case c)
{
    switch (c) {
        case Case::Upper:
            return s.toUpper();
        case Case::Lower:
            return s.toLower();
        default:
            return s;
    }
}

// Result of parsing one side of a condition: either field is set or isConst is true. For the
// constant NULL, isNull is set and value stays invalid.
struct Operand {
    TField* field = nullptr;
    Case fieldCase = Case::None;
    bool isConst = false;
    bool isNull = false;
    QVariant value;  // string (from a quoted literal), double, bool
    bool quoted = false;
};

// Recursive descent parser with one method per precedence level: ParseOr calls ParseAnd, which
// calls ParseNot, which calls ParseTerm. The methods share m_pos, and each leaves it on the first
// token it did not use.
class Parser {
public:
    Parser(TDataSet* dataSet, const QList<Token>& tokens, TFilterOptions options)
        : m_dataSet(dataSet), m_tokens(tokens), m_options(options)
    {
    }

    // The check for End catches leftovers: in A = 1 B = 2 the parser stops after the 1, and
    // without the check the rest would be silently ignored.
    std::unique_ptr<Node> Parse()
    {
        auto node = ParseOr();
        if (Peek().kind != Tok::End)
            Expected(QStringLiteral("Operator or end of expression"));
        return node;
    }

private:
    // Valid without a bounds check because End is last in the list and no caller takes it.
    const Token& Peek() const { return m_tokens[m_pos]; }
    Token Take() { return m_tokens[m_pos++]; }
    bool IsWord(const char* word) const
    {
        return Peek().kind == Tok::Name && Peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    // Reports the current token as the one found, so it must be called before that token is taken.
    [[noreturn]] void Expected(const QString& what) const
    {
        const Token& t = Peek();
        const QString found =
            t.kind == Tok::End ? QStringLiteral("end of expression") : QStringLiteral("'%1'").arg(t.text);
        DatabaseError(QStringLiteral("Filter expression: %1 expected but %2 found").arg(what, found),
                      m_dataSet);
    }

    // Lowest precedence. A = 1 OR B = 2 AND C = 3 becomes Or(A = 1, And(B = 2, C = 3)), because
    // ParseAnd collects its whole chain first. Repeated ORs nest to the left, which makes Eval
    // test them in written order.
    std::unique_ptr<Node> ParseOr()
    {
        auto left = ParseAnd();
        while (IsWord("OR")) {
            Take();
            auto node = std::make_unique<Node>();
            node->kind = Node::Or;
            node->left = std::move(left);
            node->right = ParseAnd();
            left = std::move(node);
        }
        return left;
    }

    std::unique_ptr<Node> ParseAnd()
    {
        auto left = ParseNot();
        while (IsWord("AND")) {
            Take();
            auto node = std::make_unique<Node>();
            node->kind = Node::And;
            node->left = std::move(left);
            node->right = ParseNot();
            left = std::move(node);
        }
        return left;
    }

    // Binds tighter than AND: NOT A = 1 AND B = 2 negates only the first comparison. The recursion
    // allows NOT NOT.
    std::unique_ptr<Node> ParseNot()
    {
        if (IsWord("NOT")) {
            Take();
            auto node = std::make_unique<Node>();
            node->kind = Node::Not;
            node->left = ParseNot();
            return node;
        }
        return ParseTerm();
    }

    // Parses a parenthesised condition or a single leaf. Parentheses group conditions, not
    // operands, so (A) = 1 is not accepted as a comparison. After the first operand, the next word
    // or operator decides the kind of node.
    std::unique_ptr<Node> ParseTerm()
    {
        if (Peek().kind == Tok::LParen) {
            Take();
            auto node = ParseOr();
            if (Peek().kind != Tok::RParen)
                Expected(QStringLiteral("')'"));
            Take();
            return node;
        }
        Operand left = ParseOperand();
        auto node = std::make_unique<Node>();
        // Copied into the leaf because Eval sees only nodes, not the parser's options.
        node->caseInsensitive = m_options.Contains(foCaseInsensitive);
        if (IsWord("IS")) {
            Take();
            bool negate = false;
            if (IsWord("NOT")) {
                Take();
                negate = true;
            }
            if (!IsWord("NULL"))
                Expected(QStringLiteral("NULL"));
            Take();
            RequireField(left);
            node->kind = Node::IsNull;
            node->field = left.field;
            node->negate = negate;
            return node;
        }
        bool negate = false;
        // This NOT comes after the operand, as in Name NOT LIKE 'A%'; a leading one has already
        // been handled by ParseNot.
        if (IsWord("NOT")) {
            Take();
            negate = true;
            if (!IsWord("LIKE") && !IsWord("IN"))
                Expected(QStringLiteral("LIKE or IN"));
        }
        if (IsWord("LIKE")) {
            Take();
            RequireField(left);
            if (Peek().kind != Tok::String)
                Expected(QStringLiteral("Pattern"));
            const QString pattern = Take().text;
            // Translates the pattern to an anchored regular expression: A_% becomes ^A..*$, so it
            // needs at least two characters. Other characters are escaped, so a dot in the pattern
            // matches only a dot.
            QString rx = QStringLiteral("^");
            for (QChar c : pattern) {
                if (c == u'%')
                    rx += QStringLiteral(".*");
                else if (c == u'_')
                    rx += u'.';
                else
                    rx += QRegularExpression::escape(QString(c));
            }
            rx += u'$';
            node->kind = Node::Like;
            node->field = left.field;
            node->fieldCase = left.fieldCase;
            node->negate = negate;
            // The expression is built once here and reused for every evaluation.
            // DotMatchesEverythingOption lets % and _ match line breaks inside the value.
            node->pattern =
                QRegularExpression(rx, QRegularExpression::DotMatchesEverythingOption |
                                           (node->caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                                                  : QRegularExpression::NoPatternOption));
            return node;
        }
        if (IsWord("IN")) {
            Take();
            RequireField(left);
            if (Peek().kind != Tok::LParen)
                Expected(QStringLiteral("'('"));
            Take();
            node->kind = Node::In;
            node->field = left.field;
            node->fieldCase = left.fieldCase;
            node->negate = negate;
            // The list needs at least one constant: for IN (), ParseOperand meets the closing
            // parenthesis and reports an error. A trailing comma fails the same way.
            for (;;) {
                Operand v = ParseOperand();
                if (!v.isConst)
                    Expected(QStringLiteral("Constant"));
                // Items are converted now, so that Eval compares native values directly. NULL is
                // stored as an invalid QVariant, which Eval skips.
                node->list << ToFieldNative(left.field, v);
                if (Peek().kind == Tok::Comma) {
                    Take();
                    continue;
                }
                if (Peek().kind != Tok::RParen)
                    Expected(QStringLiteral("')'"));
                Take();
                break;
            }
            return node;
        }
        if (Peek().kind != Tok::Op) {
            // A bare boolean field stands for "field = TRUE".
            if (left.field && left.field->DataType() == ftBoolean) {
                node->kind = Node::BoolField;
                node->field = left.field;
                return node;
            }
            Expected(QStringLiteral("Operator"));
        }
        const QString opText = Take().text;
        Operand right = ParseOperand();
        node->kind = Node::Compare;
        if (opText == QLatin1String("="))
            node->op = Op::Eq;
        else if (opText == QLatin1String("<>") || opText == QLatin1String("!="))
            node->op = Op::Ne;
        else if (opText == QLatin1String("<"))
            node->op = Op::Lt;
        else if (opText == QLatin1String(">"))
            node->op = Op::Gt;
        else if (opText == QLatin1String("<="))
            node->op = Op::Le;
        else if (opText == QLatin1String(">="))
            node->op = Op::Ge;
        else
            DatabaseError(QStringLiteral("Filter expression: invalid operator '%1'").arg(opText), m_dataSet);

        // Two constants leave no field whose type could guide the conversion. Past this check at
        // least one side is a field, which the swap below relies on.
        if (left.isConst && right.isConst)
            DatabaseError(QStringLiteral("Filter expression: a comparison needs a field"), m_dataSet);
        if (left.isConst) {
            // Puts the field on the left so the code below handles one layout only. The operator
            // is left as written and constLeft tells Eval to mirror it: 5 < A is stored as field
            // A, op Lt, constant 5, and evaluated as A > 5.
            std::swap(left, right);
            node->constLeft = true;
        }
        node->field = left.field;
        node->fieldCase = left.fieldCase;
        if (right.field) {
            node->otherField = right.field;
            node->otherCase = right.fieldCase;
            return node;
        }
        // Handles = NULL and <> NULL as IS NULL and IS NOT NULL. An ordinary Compare could not do
        // it, since Eval returns false there for a null field.
        if (right.isNull) {
            if (node->op != Op::Eq && node->op != Op::Ne)
                DatabaseError(QStringLiteral("Filter expression: NULL can only be compared by = or <>"),
                              m_dataSet);
            node->kind = Node::IsNull;
            node->negate = node->op == Op::Ne;
            return node;
        }
        // A trailing * in a quoted string asks for a prefix match: Name = 'Jo*' stores the prefix
        // Jo and accepts John. With foNoPartialCompare, or with an operator such as <, the star
        // stays an ordinary character. A lone '*' leaves an empty prefix, which any non-null value
        // starts with.
        if (right.quoted && IsStringType(left.field->DataType()) && right.value.toString().endsWith(u'*') &&
            !m_options.Contains(foNoPartialCompare) && (node->op == Op::Eq || node->op == Op::Ne)) {
            QString prefix = right.value.toString();
            prefix.chop(1);
            node->partial = true;
            node->constant = prefix;
            return node;
        }
        node->constant = ToFieldNative(left.field, right);
        return node;
    }

    void RequireField(const Operand& o) const
    {
        if (!o.field)
            DatabaseError(QStringLiteral("Filter expression: a field name is needed"), m_dataSet);
    }

    // Converts a constant to the form that the field's NativeValue is compared with. String fields
    // get text even when the constant was written as a number or boolean.
    QVariant ToFieldNative(TField* field, const Operand& o) const
    {
        if (o.isNull)
            return QVariant();
        if (IsStringType(field->DataType()))
            return o.value.typeId() == QMetaType::QString ? o.value.toString() : VarToStr(o.value);
        // Dates and numbers written as text go through the field's own rule.
        return FieldNativeOf(field, o.value);
    }

    static QVariant FieldNativeOf(TField* field, const QVariant& value);

    // Returns a field reference or a constant, and unwraps UPPER and LOWER by calling itself for
    // the argument. Tokens that can start neither, including End, are reported without being
    // taken.
    Operand ParseOperand()
    {
        Operand o;
        const Token t = Peek();
        switch (t.kind) {
            case Tok::String:
                Take();
                o.isConst = true;
                o.quoted = true;
                o.value = t.text;
                return o;
            case Tok::Number: {
                Take();
                o.isConst = true;
                bool ok = false;
                const double d = t.text.toDouble(&ok);
                if (!ok)
                    DatabaseError(QStringLiteral("Filter expression: invalid number '%1'").arg(t.text),
                                  m_dataSet);
                o.value = d;
                return o;
            }
            case Tok::Name: {
                if (IsWord("NULL")) {
                    Take();
                    o.isConst = true;
                    o.isNull = true;
                    return o;
                }
                if (IsWord("TRUE") || IsWord("FALSE")) {
                    Take();
                    o.isConst = true;
                    o.value = t.text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
                    return o;
                }
                Take();
                // UPPER and LOWER count as functions only when a parenthesis follows; otherwise
                // they are looked up as field names.
                if (Peek().kind == Tok::LParen &&
                    (t.text.compare(QLatin1String("UPPER"), Qt::CaseInsensitive) == 0 ||
                     t.text.compare(QLatin1String("LOWER"), Qt::CaseInsensitive) == 0)) {
                    Take();
                    Operand inner = ParseOperand();
                    if (Peek().kind != Tok::RParen)
                        Expected(QStringLiteral("')'"));
                    Take();
                    const Case c = t.text.compare(QLatin1String("UPPER"), Qt::CaseInsensitive) == 0
                                       ? Case::Upper
                                       : Case::Lower;
                    // A field has no value yet, so the case is remembered and applied in Eval,
                    // whereas a constant is converted at once. When calls are nested, the
                    // outermost one wins: UPPER(LOWER(Name)) ends up as Upper.
                    if (inner.field)
                        inner.fieldCase = c;
                    else if (inner.isConst && !inner.isNull)
                        inner.value = ApplyCase(VarToStr(inner.value), c);
                    return inner;
                }
                o.field = m_dataSet->FieldByName(t.text);
                return o;
            }
            default:
                Expected(QStringLiteral("Field name or constant"));
        }
    }

    TDataSet* m_dataSet;
    QList<Token> m_tokens;
    TFilterOptions m_options;
    int m_pos = 0;
};

// The filter sees fields only through the public API; ToNative is reached
// through a field of the same kind that converts without a dataset.
QVariant Parser::FieldNativeOf(TField* field, const QVariant& value)
{
    // Naming ToNative through a derived struct is how the language grants access to a protected
    // member. The resulting pointer is applied to f itself, and no Access object is ever created.
    struct Access : TField {
        static QVariant Convert(const TField* f, const QVariant& v) { return (f->*(&Access::ToNative))(v); }
    };
    return Access::Convert(field, value);
}

// Turns a three-way result, negative, zero or positive, into the answer for one operator. With c =
// -1, Lt, Le and Ne hold.
int CompareOp(int c, Op op)
{
    switch (op) {
        case Op::Eq:
            return c == 0;
        case Op::Ne:
            return c != 0;
        case Op::Lt:
            return c < 0;
        case Op::Gt:
            return c > 0;
        case Op::Le:
            return c <= 0;
        case Op::Ge:
            return c >= 0;
    }
    return false;
}

// Gives the operator that keeps the meaning when the two sides trade places. Eq and Ne are
// symmetric and come back unchanged, which is also why prefix tests are not affected by mirroring.
Op Mirror(Op op)
{
    switch (op) {
        case Op::Lt:
            return Op::Gt;
        case Op::Gt:
            return Op::Lt;
        case Op::Le:
            return Op::Ge;
        case Op::Ge:
            return Op::Le;
        default:
            return op;
    }
}

// Changes case for string fields only; an invalid value is passed through so that callers can
// still recognise null.
QVariant CasedNative(const QVariant& v, TFieldType type, Case c)
{
    if (c == Case::None || !v.isValid() || !IsStringType(type))
        return v;
    return ApplyCase(v.toString(), c);
}

// Walks the tree recursively, with And and Or stopping as soon as the result is known. There is no
// third state for null: leaves other than IsNull return false for a null field.
bool Eval(const Node& n)
{
    switch (n.kind) {
        case Node::And:
            return Eval(*n.left) && Eval(*n.right);
        case Node::Or:
            return Eval(*n.left) || Eval(*n.right);
        case Node::Not:
            // Inverts the plain boolean, so a null field can pass here: with A null, A = 1 is
            // false and NOT (A = 1) is true, yet A <> 1 is false.
            return !Eval(*n.left);
        case Node::IsNull:
            // Comparing with negate inverts the result when it is set; Like and In use the same
            // technique.
            return n.field->IsNull() != n.negate;
        case Node::BoolField:
            return !n.field->IsNull() && n.field->AsBoolean();
        case Node::Like: {
            // Has to return before negate is applied, so a null field fails both LIKE and NOT
            // LIKE.
            if (n.field->IsNull())
                return false;
            const bool match = n.pattern.match(ApplyCase(n.field->AsString(), n.fieldCase)).hasMatch();
            return match != n.negate;
        }
        case Node::In: {
            // Only the field's value is cased, not the list: UPPER(Name) IN ('ann') finds nothing
            // unless the comparison ignores case.
            const QVariant v = CasedNative(n.field->NativeValue(), n.field->DataType(), n.fieldCase);
            if (!v.isValid())
                return false;
            bool found = false;
            for (const QVariant& item : n.list)
                if (item.isValid() &&
                    CompareNativeValues(v, item, n.field->DataType(), n.caseInsensitive) == 0) {
                    found = true;
                    break;
                }
            return found != n.negate;
        }
        case Node::Compare: {
            const QVariant v = CasedNative(n.field->NativeValue(), n.field->DataType(), n.fieldCase);
            if (!v.isValid())
                return false;
            const Op op = n.constLeft ? Mirror(n.op) : n.op;
            if (n.otherField) {
                const QVariant w =
                    CasedNative(n.otherField->NativeValue(), n.otherField->DataType(), n.otherCase);
                if (!w.isValid())
                    return false;
                // Native values are compared directly only when both fields share a type or both
                // are strings. Other pairs are brought to a common form below: text if either side
                // is a string, otherwise double.
                if (n.field->DataType() == n.otherField->DataType() ||
                    (IsStringType(n.field->DataType()) && IsStringType(n.otherField->DataType())))
                    return CompareOp(CompareNativeValues(v, w, n.field->DataType(), n.caseInsensitive), op);
                const int c =
                    IsStringType(n.field->DataType()) || IsStringType(n.otherField->DataType())
                        ? QString::compare(n.field->AsString(), n.otherField->AsString(),
                                           n.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive)
                        : [&] {
                              const double a = n.field->AsFloat(), b = n.otherField->AsFloat();
                              return a < b ? -1 : (a > b ? 1 : 0);
                          }();
                return CompareOp(c, op);
            }
            if (n.partial) {
                // Ne means that the value does not start with the prefix. Null values were already
                // turned away above, so they fail both forms.
                const bool starts = v.toString().startsWith(
                    n.constant.toString(), n.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
                return op == Op::Eq ? starts : !starts;
            }
            return CompareOp(CompareNativeValues(v, n.constant, n.field->DataType(), n.caseInsensitive), op);
        }
    }
    return false;
}

}  // namespace

// Defined here because Node is complete only in this file, and destroying the tree needs the
// complete type.
TFilterExpression::~TFilterExpression() = default;

// Text that is empty or only spaces is an error, not an accept-all filter, because ParseOperand
// then finds End where an operand has to be. The data set is used for field lookup and error
// reports during compilation.
std::shared_ptr<TFilterExpression> TFilterExpression::Compile(TDataSet* dataSet, const QString& text,
                                                              TFilterOptions options)
{
    const QList<Token> tokens = Lexer(text, dataSet).Run();
    Parser parser(dataSet, tokens, options);
    std::shared_ptr<TFilterExpression> expr(new TFilterExpression());
    expr->m_root = parser.Parse();
    return expr;
}

// Without a tree there is no condition to fail, so the result is true.
bool TFilterExpression::Evaluate() const
{
    return m_root ? Eval(*m_root) : true;
}
