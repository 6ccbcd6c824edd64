/*
 * Runs command lines through PlatformParseOptions and checks the values, the refusals and the
 * exact error texts. The last test compares the help text with the key binding table, so that a
 * key usable in input scripts can't go unmentioned.
 */
#include "platform/Options.h"

#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Takes args by value because it inserts the program name in front, which gives the layout of
// main's argv with the first switch at index 1.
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

    // The same object is used again on purpose: headless was true and must now be false, so a
    // parse starts from the defaults and doesn't add to earlier results.
    ASSERT_TRUE(Parse({"--help"}, &o, &error));
    EXPECT_TRUE(o.help);
    EXPECT_FALSE(o.headless);
}

TEST(OptionsTest, RefusesUnknownSwitchesAndBadValues)
{
    // The rows cover a misspelt switch, a missing or empty value, numbers below the minimum, text
    // after the digits, a seed beyond 32 bits and an argument that belongs to no switch.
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

TEST(OptionsTest, NumberErrorsSayTheRealRange)
{
    struct Case
    {
        std::vector<const char*> args;
        const char* message;
    };
    // The limits are 2^31 - 1 for the frame count and 2^32 - 1 for the unsigned seed. 99999999999
    // is beyond both and must be refused with the range, not wrapped or cut down to fit.
    const Case cases[] = {
        {{"--frames", "99999999999"}, "--frames needs a whole number from 1 to 2147483647"},
        {{"--frames", "0"}, "--frames needs a whole number from 1 to 2147483647"},
        {{"--fixed-seed", "99999999999"}, "--fixed-seed needs a whole number from 0 to 4294967295"},
    };
    for (const Case& c : cases)
    {
        PlatformOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, &o, &error)) << c.args[1];
        EXPECT_EQ(error, c.message);
    }
    // The limit itself is taken.
    PlatformOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--frames", "2147483647"}, &o, &error)) << error;
    EXPECT_EQ(o.frames, 2147483647);
}

TEST(OptionsTest, HelpNamesEveryScriptKey)
{
    const std::string help = PlatformOptionsHelp();
    EXPECT_NE(help.find("key NAME"), std::string::npos);
    int count = 0;
    const PlatformKeyBinding* bindings = PlatformKeyBindings(&count);
    for (int i = 0; i < count; i++)
    {
        const std::string name = bindings[i].name;
        // As a word of its own: "d" must not be found inside "down".
        bool found = false;
        // Goes through all occurrences, since a short name may first turn up inside a longer word
        // and only later as its own entry.
        for (size_t at = help.find(name); at != std::string::npos; at = help.find(name, at + 1))
        {
            // A match at either end of the text is treated as having a space there, which also
            // keeps the index in range.
            const char before = at > 0 ? help[at - 1] : ' ';
            const char after = at + name.size() < help.size() ? help[at + name.size()] : ' ';
            found = found ||
                    ((before == ' ' || before == '(') && (after == ',' || after == ' ' || after == '\n'));
        }
        EXPECT_TRUE(found) << name;
    }
}

} // namespace
