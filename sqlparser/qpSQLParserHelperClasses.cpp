#include "sqlparser/qpSQLParserHelperClasses.h"

#include <algorithm>

namespace {

bool OfKind(const TqpSQLTokenObj* token, std::initializer_list<TqpSQLToken> kinds)
{
    return token && std::find(kinds.begin(), kinds.end(), token->TokenType()) != kinds.end();
}

}  // namespace

void qpSQLTextToTokens(const QString& Text, TqpSQLTokenHolderList* Holder)
{
    OSTRAK_ASSERT(Holder != nullptr, QStringLiteral("No token holder"));
    Holder->Clear();
    TqpBasicSQLParser parser(nullptr, true);
    parser.SetText(Text);
    parser.Reset();
    while (parser.TokenType() != stEnd) {
        Holder->NewToken()->AssignTokenInfo(&parser);
        parser.NextToken();
    }
}

void qpTrimTokenList(TqpSQLTokenList* List, std::initializer_list<TqpSQLToken> Kinds)
{
    OSTRAK_ASSERT(List != nullptr, QStringLiteral("No token list"));
    List->First();
    while (!List->Eof() && OfKind(List->CurrentToken(), Kinds))
        List->DeleteCurrent();
    List->Last();
    while (!List->Bof() && OfKind(List->CurrentToken(), Kinds)) {
        List->DeleteCurrent();
        List->Last();
    }
}
