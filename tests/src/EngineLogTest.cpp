/*
 * Checks the text EngineLog produces, read back through ScopedLogCapture or from captured stderr.
 * The quiet switch outlives a test, so the one that changes it puts the old value back.
 */
#include "EngineLog.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

TEST(EngineLog, LinesCarryTheModulePrefixAndTheFormattedText)
{
    ScopedLogCapture log;
    EngineLog(LOG_ERROR, "ImageLoad", "%s: not in the resource pack", "i_iphone\\logo.png");
    EngineLog(LOG_WARNING, "Sound", "%d channels", 3);
    // Stops the test here on a wrong count, since the lines below index the list.
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0], "ImageLoad: i_iphone\\logo.png: not in the resource pack");
    EXPECT_EQ(log.Lines()[1], "Sound (warning): 3 channels");
}

TEST(EngineLog, APercentInAnArgumentIsPrintedAsItStands)
{
    ScopedLogCapture log;
    // The percent signs sit in an argument, so only the %s in the format is expanded.
    EngineLog(LOG_ERROR, "Parser", "%s: damaged", "%s%n%d.txt");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "Parser: %s%n%d.txt: damaged");
}

TEST(EngineLog, QuietLogWritesNothingToStderrButASinkStillHearsIt)
{
    bool bWasQuiet = EngineLog_IsQuiet();
    EngineLog_SetQuiet(true);
    testing::internal::CaptureStderr();
    EngineLog(LOG_ERROR, "Test", "silent");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    {
        ScopedLogCapture log;
        EngineLog(LOG_ERROR, "Test", "heard");
        EXPECT_EQ(log.All(), "Test: heard\n");
    }
    EngineLog_SetQuiet(false);
    testing::internal::CaptureStderr();
    EngineLog(LOG_ERROR, "Test", "loud");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Test: loud\n");
    EngineLog_SetQuiet(bWasQuiet);
}

TEST(EngineLog, AVeryLongLineIsCutNotOverrun)
{
    ScopedLogCapture log;
    std::string longName(5000, 'x');
    EngineLog(LOG_ERROR, "Test", "%s", longName.c_str());
    ASSERT_EQ(log.Lines().size(), 1u);
    // 5000 characters plus the prefix have to come out shorter than 1024.
    EXPECT_LT(log.Lines()[0].size(), 1024u);
    EXPECT_EQ(log.Lines()[0].substr(0, 7), "Test: x");
}
