#pragma once
// Reads a text raw, a token at a time, as an editor would while the user
// types: the parser's own refusals are taken in stride, any other exception
// (an internal check) fails the test and stops the reading. The statement
// must then render the text back whole with no part left on its part stack.
#include <gtest/gtest.h>

#include "sqlparser/qpAdvancedSQLParser.h"

inline void ExpectReadWholeWithoutInternalError(const char* text)
{
    SCOPED_TRACE(text);
    TqpAdvancedSQLParser parser(nullptr, true);
    parser.ScanRawText(QString::fromLatin1(text));
    while (parser.TokenType() != stEnd) {
        try {
            parser.NextToken();
        } catch (const EqpSQLParserException&) {
        } catch (const Exception& e) {
            ADD_FAILURE() << e.ClassName().toStdString() << ": " << e.Message().toStdString();
            return;
        }
    }
    EXPECT_EQ(parser.CurrentStatement()->AsString(), QString::fromLatin1(text));
    EXPECT_EQ(parser.CurrentStatement()->PartStackCount(), 0);
}
