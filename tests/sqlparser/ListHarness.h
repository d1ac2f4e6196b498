#pragma once
// Test harness for one part list on its own: a statement class that, for a text
// "<KEYWORD> <list>", hands every token after the blank that follows the keyword
// to a list of class TList and completes it at the token before stEnd; and a
// fixture whose parser reads a whole text into the statement class registered
// for its first word.
#include <gtest/gtest.h>

#include <memory>

#include "sqlparser/qpAdvancedSQLParser.h"

template <typename TList>
class ListStatement : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    TSQLStatementType StatementType() const override { return sstDrop; }
    void ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken) override
    {
        ++seen;
        if (seen <= 2)
            return;
        if (!list)
            list = std::make_unique<TList>(this);
        if (AToken->TokenType() == stEnd) {
            if (!list->ParseComplete() && list->CanParseEnd())
                list->CompleteParseAtPreviousToken();
            return;
        }
        list->ExecuteTokenAdded(Sender, AToken);
    }
    int seen = 0;
    std::unique_ptr<TList> list;
};

class ListParserTest : public ::testing::Test {
protected:
    // Reads the whole text; the parser owns the statement.
    template <typename TStatement>
    TStatement* Parse(const QString& sql)
    {
        parser.ScanRawText(sql);
        while (parser.TokenType() != stEnd)
            parser.NextToken();
        return dynamic_cast<TStatement*>(parser.CurrentStatement());
    }
    TqpAdvancedSQLParser parser{nullptr, true};
};
