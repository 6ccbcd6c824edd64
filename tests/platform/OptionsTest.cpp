#include "platform/Options.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

bool Parse(std::vector<const char*> args, PlatformOptions* options, std::string* error)
{
    args.insert(args.begin(), "tunnelrex");
    return PlatformParseOptions(int(args.size()), args.data(), options, error);
}

TEST(OptionsTest, ReadsEverySwitch)
{
    PlatformOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--data", "d", "--save-dir", "s", "--headless", "--frames", "60", "--screenshot",
                       "out.png", "--input", "in.txt", "--fixed-seed", "42"},
                      &o, &error))
        << error;
    EXPECT_EQ(o.dataDir, "d");
    EXPECT_EQ(o.saveDir, "s");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 60);
    EXPECT_EQ(o.screenshot, "out.png");
    EXPECT_EQ(o.inputFile, "in.txt");
    EXPECT_TRUE(o.fixedSeed);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_FALSE(o.help);

    ASSERT_TRUE(Parse({"--help"}, &o, &error));
    EXPECT_TRUE(o.help);
    EXPECT_FALSE(o.headless);
}

TEST(OptionsTest, RefusesUnknownSwitchesAndBadValues)
{
    const std::vector<std::vector<const char*>> bad = {
        {"--frame", "3"},   {"--frames"},        {"--frames", "0"},
        {"--frames", "-4"}, {"--frames", "12x"}, {"--fixed-seed", "99999999999"},
        {"--data"},         {"--data", ""},      {"stray"},
    };
    for (const auto& args : bad)
    {
        PlatformOptions o;
        std::string error;
        EXPECT_FALSE(Parse(args, &o, &error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
