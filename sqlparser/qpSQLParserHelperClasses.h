#pragma once
// Helpers of the statement model that turn SQL text into tokens.
//
// qpSQLTextToTokens clears a holder list and fills it with the tokens of a
// text as a fresh TqpBasicSQLParser reads them: the text is normalised by
// FixSQLtext first, and every token up to (not including) stEnd becomes a new
// TqpSQLTokenObj of the holder. Scanner errors (a missing closing quote)
// propagate; the holder keeps the tokens read before the error.
//
// qpTrimTokenList removes the tokens of the given kinds from the start of a
// list and then from its end, stopping on each side at the first token of
// another kind; a holder that owns its tokens frees them.

#include <QString>

#include <initializer_list>

#include "sqlparser/qpAdvancedSQLParser.h"

void qpSQLTextToTokens(const QString& Text, TqpSQLTokenHolderList* Holder);
void qpTrimTokenList(TqpSQLTokenList* List, std::initializer_list<TqpSQLToken> Kinds);
