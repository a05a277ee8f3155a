/*
 * Checks that ModuleErrorHandler keeps errors in the order added, duplicates included, and that
 * GetErrorsText joins them with a line feed after each one while showing control characters
 * escaped. CopyErrorsFrom appends another handler's errors and empties that handler only when
 * asked, and Clear empties the list so that the handler can be used again.
 */
#include "app/ModuleErrorHandler.h"

#include <gtest/gtest.h>

namespace {

TEST(ModuleErrorHandler, ErrorsTextEndsEveryErrorWithALineFeed) {
    App::ModuleErrorHandler handler;
    EXPECT_FALSE(handler.HasErrors());
    EXPECT_EQ(handler.GetErrorsText(), "");
    handler.AddError("a");
    handler.AddError("b");
    // A repeated message is kept, not merged, so "b" appears twice in the text.
    handler.AddError("b");
    EXPECT_TRUE(handler.HasErrors());
    EXPECT_EQ(handler.GetErrorsText(), "a\nb\nb\n");
}

// A name or a server's reply in an error text cannot hide part of it or overwrite a line; the text's own
// line feeds stay.
TEST(ModuleErrorHandler, ControlCharactersInAnErrorAreShown) {
    App::ModuleErrorHandler handler;
    handler.AddError("Unable to open input file: /s/x.p190\rRN: DELE x.p190\x01\xE2\x80\xAE");
    // Each CR LF becomes a line feed, and the error's own trailing line end leaves an empty line
    // before the separator, hence the doubled line feed in the expected text.
    handler.AddError("550 No such file\r\nsecond line\r\n");
    handler.AddError("caf\xC3\xA9 \\ ok");
    EXPECT_EQ(handler.GetErrorsText(), "Unable to open input file: /s/x.p190\\rRN: DELE x.p190\\x01\\u202E\n"
                                       "550 No such file\nsecond line\n\n"
                                       "caf\xC3\xA9 \\ ok\n");
}

TEST(ModuleErrorHandler, CopyErrorsFromAppendsAndLeavesTheSourceUnlessAsked) {
    App::ModuleErrorHandler source;
    source.AddError("x");
    App::ModuleErrorHandler target;
    target.AddError("first");
    target.CopyErrorsFrom(source, false);
    EXPECT_EQ(target.GetErrorsText(), "first\nx\n");
    EXPECT_EQ(source.GetErrorsText(), "x\n");
    target.CopyErrorsFrom(source, true);
    EXPECT_EQ(target.GetErrors().size(), 3u);
    EXPECT_FALSE(source.HasErrors());
    // Copying a handler into itself adds nothing: the count stays at 3.
    target.CopyErrorsFrom(target, false);
    EXPECT_EQ(target.GetErrors().size(), 3u);
}

TEST(ModuleErrorHandler, ClearingErrorsLeavesTheHandlerUsable) {
    App::ModuleErrorHandler handler;
    handler.AddError("e");
    // ClearWarnings leaves the errors in place; only Clear removes them.
    handler.ClearWarnings();
    EXPECT_TRUE(handler.HasErrors());
    handler.Clear();
    EXPECT_FALSE(handler.HasErrors());
    handler.AddError("again");
    EXPECT_EQ(handler.GetErrorsText(), "again\n");
}

} // namespace
