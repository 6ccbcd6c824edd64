// The program plays the demo campaign level from a script: the player is
// named, the campaign chosen, the worm steered through the earth and out
// into the air, it eats, and the level ends in its complete dialog. The
// level's scenario is cut down to one task, a single kill, in a copy of
// the pack: the level can only end by the worm's eating.
#include "Game.h"
#include "PackWriter.h"
#include "ProgramRun.h"
#include "iPhoneZipFileReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{

// A dialog button's blue face.
bool ButtonBlue(const TPicture& p, int x, int y)
{
    const uint8_t* c = &p.rgb[(size_t(y) * p.width + x) * 3];
    return c[2] > 120 && c[2] > c[0] + 50;
}

class GameplayRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::string(TEST_BUILD_DIR) + "/gameplay_run";
        std::system(("rm -rf '" + dir + "'").c_str());
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
        ASSERT_TRUE(WriteShortPack());
        std::ofstream script(dir + "/input.txt");
        // Name "A", OK, the campaign, the desert card; then the pad pushed
        // up, right, down and left in turn, so that the worm loops through
        // the earth and bursts out under the people on the surface.
        script << "60 down 62 162\n62 up 62 162\n70 down 430 300\n72 up 430 300\n"
                  "110 down 367 118\n112 up 367 118\n150 down 240 180\n152 up 240 180\n"
                  "300 down 80 200\n";
        for (int k = 0; k < 12; k++)
        {
            const int at = 340 + k * 120;
            script << at << " move 120 240\n"
                   << at + 30 << " move 80 280\n"
                   << at + 60 << " move 40 240\n"
                   << at + 90 << " move 80 200\n";
        }
        // The finger off the pad; then the complete dialog's "Map".
        script << "1800 up 80 200\n2200 down 240 225\n2203 up 240 225\n";
    }

    // The demo pack with the desert's scenario cut to one short task.
    bool WriteShortPack()
    {
        CGame reader;
        CiPhoneZipFileReader pack(&reader);
        if (pack.Init((std::string(TEST_BUILD_DIR) + "/data/_game_iphone.pak").c_str()) != 1)
            return false;
        long count = 0;
        pack.get_FilesCount(&count);
        CPackWriter writer;
        std::string error;
        for (int i = 0; i < count; i++)
        {
            char name[256] = {0};
            long length = 0;
            if (pack.get_FileName(i, name) != 1 || pack.get_FileLength(i, &length) != 1)
                return false;
            std::vector<unsigned char> data(size_t(length) + 1);
            if (length > 0 && pack.ReadFile(i, data.data()) != 1)
                return false;
            data.resize(size_t(length));
            if (std::string(name) == "Data\\Levels\\level1_scenario.txt")
            {
                const std::string scenario =
                    "cp: kill_number\n  kills: 1\n  max_objects: 12\n  spawn: human_civilian, 8, 0, 1\n"
                    "  unlock_level: level2\nend\n";
                data.assign(scenario.begin(), scenario.end());
            }
            if (!writer.AddEntry(name, data, IsStoredByDefault(name), &error))
                return false;
        }
        const std::vector<unsigned char> bytes = writer.Build();
        std::ofstream out(dir + "/data/_game_iphone.pak", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bool(out);
    }

    int Run(int frames, const std::string& picture, const std::string& input)
    {
        std::system(("rm -rf '" + dir + "/save'").c_str());
        const std::string command = std::string(TEST_BUILD_DIR) + "/tunnelrex --headless --data '" + dir +
                                    "/data' --save-dir '" + dir + "/save' --fixed-seed 1 --frames " +
                                    std::to_string(frames) + " --input '" + input + "' --screenshot '" + dir +
                                    "/" + picture + "' 2>'" + dir + "/err.txt'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    std::string Errors() const
    {
        std::ifstream in(dir + "/err.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir;
};

TEST_F(GameplayRun, TheSteeredWormEatsAndTheDesertEndsInItsCompleteDialog)
{
    const std::string script = dir + "/input.txt";
    // Play, then the end. The task is one kill: only a worm that eats ends
    // the level.
    ASSERT_EQ(Run(800, "play_steered.png", script), 0) << Errors();
    ASSERT_EQ(Run(2150, "complete.png", script), 0) << Errors();

    TPicture steered, complete;
    ASSERT_TRUE(ReadPicture(dir + "/play_steered.png", steered));
    ASSERT_TRUE(ReadPicture(dir + "/complete.png", complete));
    EXPECT_EQ(complete.width, 480);
    EXPECT_EQ(complete.height, 320);
    for (int y : {185, 225})
    {
        EXPECT_FALSE(ButtonBlue(steered, 240, y)) << "no dialog during play";
        EXPECT_TRUE(ButtonBlue(complete, 240, y)) << "the complete dialog's buttons, at y " << y;
    }

    // "Map" leads back to the selector, where the stage's completion has
    // unlocked the next card.
    ASSERT_EQ(Run(2400, "map.png", script), 0) << Errors();
    TPicture map;
    ASSERT_TRUE(ReadPicture(dir + "/map.png", map));
    EXPECT_FALSE(SkyBlue(complete, 20, 60));
    EXPECT_TRUE(SkyBlue(map, 20, 60)) << "the level selector";
    EXPECT_TRUE(YellowAlong(map, CITY_FRAME_X0, CITY_FRAME_X1, CITY_FRAME_Y))
        << "the city stage's card is unlocked";
}

} // namespace
