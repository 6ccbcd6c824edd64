// Saves survive a kill: the worker saves the player data and a checkpoint
// round after round and is killed with SIGKILL at a random moment, again and
// again; after each kill a fresh start must find each file as one whole
// write, the last one finished or the one under way, never neither, never a
// mix, and never fail to start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// The sanitizer builds start the worker several times slower; they check
// the same paths with fewer kills.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const int kDefaultKills = 40;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
const int kDefaultKills = 40;
#else
const int kDefaultKills = 200;
#endif
#else
const int kDefaultKills = 200;
#endif

struct Started
{
    pid_t pid = -1;
    int out = -1; // the worker's standard output
};

Started Spawn(const std::vector<std::string>& args)
{
    Started started;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return started;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        started.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    started.out = pipeEnds[0];
    return started;
}

// Everything the worker printed until it closed its output.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n > 0)
            text.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fd);
    return text;
}

// Reads up to the end of the first line; false when the output ends first.
bool WaitForFirstLine(int fd, std::string& text)
{
    char c = 0;
    while (read(fd, &c, 1) == 1)
    {
        text += c;
        if (c == '\n')
            return true;
    }
    return false;
}

int LastRound(const std::string& printed)
{
    std::istringstream lines(printed);
    int round = -1, value = 0;
    while (lines >> value)
        round = value;
    return round;
}

TEST(SaveKill, EveryKillLeavesTheLastFinishedOrTheUnfinishedWriteWhole)
{
    const char* countText = std::getenv("TUNNELREX_SAVE_KILLS");
    const int kills = countText ? std::max(1, std::atoi(countText)) : kDefaultKills;
    char pattern[] = "/tmp/save_kill_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string data = std::string(TEST_BUILD_DIR) + "/data";
    std::mt19937 random(20261219u);

    int app = -1, volume = -1, checkpoint = -1;
    int finishedRounds = 0, killedAtStart = 0, killedWhileSaving = 0;
    for (int round = 0; round < kills; round++)
    {
        SCOPED_TRACE("kill " + std::to_string(round + 1));
        Started writer = Spawn({SAVE_KILL_WORKER, "write", data, dir});
        ASSERT_GT(writer.pid, 0);
        std::string printed;
        // One kill in ten lands in the start-up (or its first round), which reads both files and
        // may set a damaged one aside; the rest land among the saves.
        const bool duringStart = random() % 10 == 0;
        if (duringStart)
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        else
        {
            ASSERT_TRUE(WaitForFirstLine(writer.out, printed)) << "the worker stopped before its first save";
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        }
        ::kill(writer.pid, SIGKILL);
        printed += ReadAll(writer.out);
        int status = 0;
        ASSERT_EQ(waitpid(writer.pid, &status, 0), writer.pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the worker ended on its own: " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);

        // Each file must hold its old round or the round under way. With a
        // round printed, both files had it; with none, the run was killed in
        // its start-up or its first round, and the round under way is the one
        // after the player data's.
        const int acknowledged = LastRound(printed);
        const int oldApp = acknowledged >= 0 ? acknowledged : app;
        const int oldCheckpoint = acknowledged >= 0 ? acknowledged : checkpoint;
        const int underWay = acknowledged >= 0 ? acknowledged + 1 : (app >= 0 ? app + 1 : 1);
        if (acknowledged >= 0)
            killedWhileSaving++;
        else
            killedAtStart++;

        Started checker = Spawn({SAVE_KILL_WORKER, "check", data, dir});
        ASSERT_GT(checker.pid, 0);
        std::istringstream report(ReadAll(checker.out));
        ASSERT_EQ(waitpid(checker.pid, &status, 0), checker.pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the next start failed";
        int nowApp = -2, nowVolume = -2, nowCheckpoint = -2;
        ASSERT_TRUE(report >> nowApp >> nowVolume >> nowCheckpoint);

        EXPECT_TRUE(nowApp == oldApp || nowApp == underWay) << "player data of round " << nowApp << " where "
                                                            << oldApp << " or " << underWay << " was on disk";
        if (nowApp >= 0)
        {
            EXPECT_EQ(nowVolume, nowApp % 101) << "the name and the volume come from one write";
        }
        EXPECT_TRUE(nowCheckpoint == oldCheckpoint || nowCheckpoint == underWay)
            << "checkpoint of round " << nowCheckpoint << " where " << oldCheckpoint << " or " << underWay
            << " was on disk";
        EXPECT_LE(nowCheckpoint, nowApp) << "the checkpoint is written after the player data";
        if (HasFailure())
            break;
        finishedRounds = std::max(finishedRounds, nowApp);
        app = nowApp;
        volume = nowVolume;
        checkpoint = nowCheckpoint;
    }
    std::printf("%d kills (%d in the start-up, %d among the saves), %d rounds written, "
                "the last checkpoint of round %d\n",
                killedAtStart + killedWhileSaving, killedAtStart, killedWhileSaving, finishedRounds,
                checkpoint);
    EXPECT_GT(finishedRounds, kills / 2) << "most runs got to save";
    (void)volume;
    std::system(("rm -rf '" + dir + "'").c_str());
}
} // namespace
