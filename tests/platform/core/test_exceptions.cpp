// Exception classes: messages, class names, raising again with a new message.
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "support/QtPrinters.h"

TEST(Exceptions, RaiseWithMessageKeepsTheClass)
{
    try {
        try {
            throw EDatabaseError("Key violation");
        } catch (const Exception& e) {
            // The caught reference is of the base class, so the helper has to go by the object's
            // real class. A plain Exception raised here would pass the outer catch and fail the
            // test.
            RaiseWithMessage(e, "CdsEmple: " + e.Message());
        }
        FAIL() << "nothing raised";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("CdsEmple: Key violation"));
        EXPECT_EQ(e.ClassName(), QString("EDatabaseError"));
        EXPECT_STREQ(e.what(), "CdsEmple: Key violation");
    }
}

TEST(Exceptions, ClassTestsFollowTheHierarchy)
{
    const EAbort abort("x");
    EXPECT_TRUE(abort.InheritsFrom("EAbort"));
    EXPECT_TRUE(abort.InheritsFrom("Exception"));
    EXPECT_FALSE(abort.InheritsFrom("EDatabaseError"));
    const EInOutError io("File not found", 2);
    EXPECT_EQ(io.ErrorCode(), 2);
    // Class names are compared without case.
    EXPECT_TRUE(io.InheritsFrom("exception"));
    // The copy is raised through a pointer, and still has to arrive as EInOutError.
    EXPECT_THROW(io.Clone()->Raise(), EInOutError);
}

TEST(Exceptions, AbortAndAssertRaiseCatchableErrors)
{
    EXPECT_THROW(Abort(), EAbort);
    EXPECT_NO_THROW(OSTRAK_ASSERT(true, "never"));
    try {
        OSTRAK_ASSERT(1 + 1 == 3, "arithmetic");
        FAIL();
    } catch (const EAssertionFailed& e) {
        // Only the start is compared, because the raised message goes on after the given text with
        // a part in parentheses.
        EXPECT_TRUE(e.Message().startsWith("arithmetic ("));
    }
    EXPECT_EQ(ExceptionMessage(std::runtime_error("plain")), QString("plain"));
}
