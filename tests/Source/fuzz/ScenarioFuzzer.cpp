// Reads arbitrary bytes as a scenario file and runs what it accepts, then
// reads the same bytes as the saved task lines, floating texts and scenario
// and runs on from there. Nothing may crash, read freed memory or loop.
#include "ScenarioTestGame.h"

#include <cstdint>
#include <string>

using namespace scenario_test;

namespace
{

void RunTicks(CFakeScenarioWindow& window, CScenario& scenario, int ticks)
{
    for (int tick = 0; tick < ticks; tick++)
    {
        window.kills += tick % 3 == 0 ? 1 : 0;
        window.damaged = tick % 17 == 5;
        window.texts.RunProcess();
        scenario.RunProcess();
        window.lines.RunProcess();
        window.lines.Draw();
    }
    window.texts.Draw(nullptr, FIXED_FLOAT_16(), FIXED_FLOAT_16());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 14))
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CScenarioTestGame game;
    game.files["Data\\Levels\\fuzz.txt"] = bytes;
    CFakeScenarioWindow& window = game.Window();
    {
        CScenario scenario(&game);
        window.scenario = &scenario;
        for (int mode : {0, 4})
        {
            window.mode = mode;
            CScenario run(&game);
            window.scenario = &run;
            if (run.Init("Data\\Levels\\fuzz.txt"))
            {
                run.Start();
                RunTicks(window, run, 200);
            }
            window.texts.RemoveAllJumpStrings();
            window.lines.RemoveAllStrings();
        }
        window.scenario = nullptr;
    }

    // The bytes as the records the window reads back, over a scenario of
    // two checkpoints.
    game.files["Data\\Levels\\two.txt"] = "cp: no_damage\nseconds: 2\nspawn: tiger, 2, 1, 2\nend\n"
                                          "cp: kill_number\nkills: 3\nend\n";
    CScenario scenario(&game);
    window.scenario = &scenario;
    window.mode = 0;
    if (scenario.Init("Data\\Levels\\two.txt") != 1)
        return 0;
    auto file = world_test::ReadableFile(std::vector<uint8_t>(data, data + size));
    if (window.lines.Serialize(file.get(), false) && window.texts.Serialize(file.get(), false) &&
        scenario.Serialize(file.get(), false))
        RunTicks(window, scenario, 100);
    window.texts.RemoveAllJumpStrings();
    window.lines.RemoveAllStrings();
    window.scenario = nullptr;
    return 0;
}
