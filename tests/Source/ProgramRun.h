// Runs the program (or the auto player, the program with a player of its
// own) headless on the demo pack, and makes the script lines the runs are
// given: taps, drags, pictures and the way from a first start to a selector.
#pragma once
#include "PngPicture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

const std::string kBuildDir = TEST_BUILD_DIR;
const std::string kScreensDir = kBuildDir + "/screens";
const std::string kProgram = kBuildDir + "/tunnelrex";
const std::string kAutoPlayer = kBuildDir + "/tests/Source/auto_player";

struct TProgramRun
{
    int exitCode = 128;
    long peakKilobytes = 0; // the child's peak resident memory
};

// Starts `program` with the arguments; its stdout goes to `out` and its
// stderr to `err` (files). FinishProgram waits for it.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& out, const std::string& err)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFd >= 0)
            dup2(outFd, 1);
        if (errFd >= 0)
            dup2(errFd, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

inline TProgramRun FinishProgram(pid_t child)
{
    TProgramRun result;
    int status = 0;
    rusage usage{};
    if (child > 0 && wait4(child, &status, 0, &usage) == child)
    {
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        result.peakKilobytes = usage.ru_maxrss;
    }
    return result;
}

inline TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::string& out, const std::string& err)
{
    return FinishProgram(StartProgram(program, args, out, err));
}

// The switches of a headless run on the demo pack with the test's seed.
inline std::vector<std::string> HeadlessSwitches(const std::string& saveDir, int frames,
                                                 const std::string& script,
                                                 const std::string& picture = std::string())
{
    std::vector<std::string> args = {
        "--headless", "--data",   kBuildDir + "/data",    "--save-dir", saveDir, "--fixed-seed",
        "7",          "--frames", std::to_string(frames), "--input",    script};
    if (!picture.empty())
    {
        args.push_back("--screenshot");
        args.push_back(picture);
    }
    return args;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A touch that goes down and up two frames later.
inline std::string ScriptTap(int frame, int x, int y)
{
    std::ostringstream line;
    line << frame << " down " << x << " " << y << "\n" << frame + 2 << " up " << x << " " << y << "\n";
    return line.str();
}

// A drag from right to left across the selector's strip: the next card.
inline std::string ScriptSwipeLeft(int frame)
{
    std::ostringstream line;
    line << frame << " down 420 185\n";
    for (int i = 1; i <= 4; i++)
        line << frame + 2 * i << " move " << 420 - 60 * i << " 185\n";
    line << frame + 10 << " up 180 185\n";
    return line.str();
}

// The frame's picture to build/screens/NAME.png (pictures only to look at
// and compare go elsewhere: the contact sheet lays out all that is there).
inline std::string ScriptShot(int frame, const std::string& name)
{
    mkdir(kScreensDir.c_str(), 0755);
    return std::to_string(frame) + " shot " + kScreensDir + "/" + name + ".png\n";
}
inline std::string ScriptShotTo(int frame, const std::string& path)
{
    return std::to_string(frame) + " shot " + path + "\n";
}

// The first run's name (REX, then OK), then the start menu's button.
inline std::string ScriptToSelector(int menuButtonY)
{
    return ScriptTap(60, 172, 115) + ScriptTap(66, 128, 115) + ScriptTap(72, 150, 208) +
           ScriptTap(80, 430, 298) + ScriptTap(190, 368, menuButtonY);
}

const int MENU_CAMPAIGN_Y = 117;
const int MENU_MINI_GAMES_Y = 161;
const int MENU_SURVIVAL_Y = 205;

// From the first start to a mode's card: the start menu's button, the strip
// swiped that many cards on, the card pressed.
inline std::string ScriptToModeCard(int menuButtonY, int swipes)
{
    std::string script = ScriptToSelector(menuButtonY);
    int frame = 250;
    for (int i = 0; i < swipes; i++, frame += 30)
        script += ScriptSwipeLeft(frame);
    return script + ScriptTap(frame + 40, 240, 185);
}

// The share of pixels that differ by more than 24 in a channel.
inline double ChangedShare(const TPicture& a, const TPicture& b)
{
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 1;
    size_t changed = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        for (int c = 0; c < 3; c++)
            if (std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) > 24)
            {
                changed++;
                break;
            }
    return double(changed) / double(a.rgb.size() / 3);
}

// Pictures of every 4th frame from `first` to `last`, to compare with one
// picture: the frame `keptFrame` goes to build/screens/ as `kept`, the others
// stay in the test's folder, where no contact sheet finds them half gone.
struct TFrameShots
{
    int first, last, keptFrame;
    std::string kept;
    std::string folder;

    std::string Path(int frame) const
    {
        return frame == keptFrame ? kScreensDir + "/" + kept + ".png"
                                  : folder + "/frame_" + std::to_string(frame) + ".png";
    }
    std::string Script() const
    {
        mkdir(kScreensDir.c_str(), 0755);
        std::string lines;
        for (int frame = first; frame <= last; frame += 4)
            lines += ScriptShotTo(frame, Path(frame));
        return lines;
    }
    // The least share of pixels changed from `picture`; a picture that cannot
    // be read is named in `unread` (and the answer is then 1).
    double LeastChangedShare(const TPicture& picture, std::string& unread) const
    {
        double least = 1;
        for (int frame = first; frame <= last; frame += 4)
        {
            TPicture shot;
            if (!ReadPicture(Path(frame), shot))
            {
                unread = Path(frame);
                return 1;
            }
            least = std::min(least, ChangedShare(picture, shot));
        }
        return least;
    }
};

// The share of the rectangle's pixels within 12 of the colour.
inline double ShareOfColour(const TPicture& picture, int x0, int y0, int x1, int y1, int r, int g, int b)
{
    int matching = 0;
    int all = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
        {
            const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
            all++;
            if (std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12)
                matching++;
        }
    return all ? double(matching) / all : 0;
}

// The failed and complete dialogs' panel, and its share of the middle of
// the picture, where a dialog shows it.
const int PANEL_RED = 16, PANEL_GREEN = 48, PANEL_BLUE = 66;
inline double DialogPanelShare(const TPicture& picture)
{
    return ShareOfColour(picture, 110, 100, 370, 160, PANEL_RED, PANEL_GREEN, PANEL_BLUE);
}

// The level selector's sky, and an unlocked card's yellow frame along a row.
inline bool SkyBlue(const TPicture& p, int x, int y)
{
    const uint8_t* c = &p.rgb[(size_t(y) * p.width + x) * 3];
    return c[2] > 180 && c[2] > c[0] + 60;
}
inline bool YellowAlong(const TPicture& p, int x0, int x1, int y)
{
    for (int x = x0; x <= x1; x++)
    {
        const uint8_t* c = &p.rgb[(size_t(y) * p.width + x) * 3];
        if (c[0] > 200 && c[1] > 150 && c[2] < 120)
            return true;
    }
    return false;
}
// Where the city's card shows its frame on the selector.
const int CITY_FRAME_X0 = 385, CITY_FRAME_X1 = 405, CITY_FRAME_Y = 180;

// What the auto player printed: "WHAT [VALUE] at FRAME" lines.
struct TSeen
{
    std::string what;
    std::string value;
    int frame = -1;
};

inline std::vector<TSeen> ReadSeen(const std::string& path)
{
    std::vector<TSeen> seen;
    std::istringstream lines(ReadText(path));
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::vector<std::string> words;
        std::string word;
        while (fields >> word)
            words.push_back(word);
        if (words.size() < 3 || words[words.size() - 2] != "at")
            continue;
        TSeen s;
        s.what = words[0];
        if (words.size() == 4)
            s.value = words[1];
        s.frame = std::atoi(words.back().c_str());
        seen.push_back(s);
    }
    return seen;
}

// The first sighting of `what` (with that value, when one is given).
inline const TSeen* FindSeen(const std::vector<TSeen>& seen, const std::string& what,
                             const std::string& value = std::string())
{
    for (const TSeen& s : seen)
        if (s.what == what && (value.empty() || s.value == value))
            return &s;
    return nullptr;
}

// The auto player's run and the shipped program's replay of its touches, in
// a folder of the test's: dir/NAME.rec holds the touches, dir/NAME.out what
// the auto player saw, dir/NAME.auto.png and dir/NAME.png the two runs' last
// frames; both runs' stderr goes to dir/err.txt.
class CPlayedRun
{
public:
    explicit CPlayedRun(const std::string& folder) : dir(folder) {}

    // The auto player after `goal` from the script, on the save folder;
    // answers its exit code and leaves what it saw in `seen`.
    int AutoPlay(const std::string& goal, const std::string& name, const std::string& save,
                 const std::string& script, int frames, std::vector<TSeen>& seen) const
    {
        const std::string scriptFile = dir + "/" + name + ".prefix";
        std::ofstream(scriptFile) << script;
        std::vector<std::string> args = {goal, dir + "/" + name + ".rec"};
        for (const std::string& arg :
             HeadlessSwitches(save, frames, scriptFile, dir + "/" + name + ".auto.png"))
            args.push_back(arg);
        const TProgramRun run = RunProgram(kAutoPlayer, args, dir + "/" + name + ".out", dir + "/err.txt");
        seen = ReadSeen(dir + "/" + name + ".out");
        return run.exitCode;
    }
    // The shipped program on the auto player's touches, the script and
    // `extra` lines (pictures); answers its exit code.
    int Replay(const std::string& name, const std::string& save, const std::string& script,
               const std::string& extra, int frames) const
    {
        const std::string scriptFile = dir + "/" + name + ".script";
        std::ofstream(scriptFile) << ReadText(dir + "/" + name + ".rec") << script << extra;
        return RunProgram(kProgram, HeadlessSwitches(save, frames, scriptFile, dir + "/" + name + ".png"),
                          dir + "/out.txt", dir + "/err.txt")
            .exitCode;
    }
    // The two runs' last frames; false when either cannot be read.
    bool ReadEnds(const std::string& name, TPicture& played, TPicture& replayed) const
    {
        return ReadPicture(dir + "/" + name + ".auto.png", played) &&
               ReadPicture(dir + "/" + name + ".png", replayed);
    }
    std::string Errors() const { return ReadText(dir + "/err.txt"); }

    std::string dir;
};
