/*
 * Checks worker threads and blocking downloads, separately and then together. One thread class
 * holds its workers inside Execute behind a lock and a condition so their identities can be
 * compared while they are all alive. The download tests fetch from a loopback server into a buffer
 * with marked spare bytes, which shows how much was written. The last test runs three downloads at
 * once and hands each result back through an atomic flag.
 */
#include "StonefellThread.h"

#include "../../platform/LoopbackHttpServer.h"
#include "platform/UrlRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Remembers the thread of every Execute until told to let them end.
class RecordingThread : public ext::StonefellThread
{
public:
    void Execute() override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Threads.push_back(pthread_self());
        m_Changed.notify_all();
        // Waiting gives up the lock, so a second worker can enter and record itself. Keeping the
        // workers here also keeps their ids distinct, since the id of an ended thread may be given
        // to a new one.
        m_Changed.wait(lock, [this] { return m_bRelease; });
        // Counted under the lock, so ReleaseAndWait cannot miss the last worker between its test
        // and its wait.
        ++m_nFinished;
        m_Changed.notify_all();
    }
    void WaitForThreads(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Threads.size() >= n; });
    }
    void ReleaseAndWait(int n)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_bRelease = true;
        m_Changed.notify_all();
        m_Changed.wait(lock, [&] { return m_nFinished >= n; });
    }
    // Returns a copy taken under the lock, so the caller can read it while workers are still
    // running.
    std::vector<pthread_t> Threads()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Threads;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<pthread_t> m_Threads;
    bool m_bRelease = false;
    int m_nFinished = 0;
};

TEST(StonefellThreadTest, EachStartMakesAThreadAndTheHandleIsTheLast)
{
    // Static: a detached thread may still be leaving the lock when the test
    // ends.
    static RecordingThread thread;
    EXPECT_EQ(thread.m_hThread, pthread_t());
    ASSERT_EQ(thread.Start(), 0);
    // The first worker must have recorded itself before the second starts. Otherwise the two could
    // enter in either order and threads[1] might not be the later one.
    thread.WaitForThreads(1);
    ASSERT_EQ(thread.Start(), 0);
    thread.WaitForThreads(2);
    std::vector<pthread_t> threads = thread.Threads();
    EXPECT_FALSE(pthread_equal(threads[0], threads[1]));
    EXPECT_TRUE(pthread_equal(thread.m_hThread, threads[1]));
    EXPECT_FALSE(pthread_equal(threads[0], pthread_self()));
    thread.ReleaseAndWait(2);
}

class DownloadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Keeps a proxy set in the environment from taking the loopback requests.
        setenv("no_proxy", "127.0.0.1", 1);
        PlatformUrl_GlobalInit();
    }
    // Puts the timeout back after a test that shortened it, even when an assertion ended that test
    // early.
    void TearDown() override { PlatformUrl_SetTimeoutSeconds(60); }

    bool Download(const std::string& url, int capacity, int* length)
    {
        // Eight bytes beyond the capacity are filled with '#', so the byte after a body that fills
        // the buffer can still be checked. The length starts at -1 to prove that the download sets
        // it, on failure too.
        buffer.assign(size_t(capacity) + 8, '#');
        *length = -1;
        return DownloadDataFromURL(const_cast<char*>(url.c_str()), buffer.data(), capacity, length);
    }

    LoopbackHttpServer server;
    std::vector<char> buffer;
};

TEST_F(DownloadTest, RepliesAreAcceptedOnlyWhenTheyFit)
{
    ASSERT_TRUE(server.IsRunning());
    struct Case
    {
        const char* path;
        int capacity;
        bool ok;
        int length;
    };
    // The limit is inclusive: 100 bytes fit a capacity of 100, while 101 fail with length 0 rather
    // than being cut short. Redirects are followed. A reply without a body is a failure, even with
    // a success status such as 204.
    const Case cases[] = {
        {"/bytes/100", 100, true, 100},    {"/bytes/101", 100, false, 0},   {"/bytes/1", 100, true, 1},
        {"/bytes/70000", 65536, false, 0}, {"/redirect/64", 64, true, 64},  {"/empty", 100, false, 0},
        {"/status/404", 100, false, 0},    {"/status/500", 4096, false, 0}, {"/status/204", 100, false, 0},
        {"/nothing-here", 100, false, 0},
    };
    for (const Case& c : cases)
    {
        int length = -1;
        EXPECT_EQ(Download(server.Url(c.path), c.capacity, &length), c.ok) << c.path;
        EXPECT_EQ(length, c.length) << c.path;
        if (!c.ok)
            continue;
        // The server's bytes count up and start again at 251. Accepted bodies here are at most 100
        // long, so each byte equals its index and a lost or shifted one is noticed.
        for (int i = 0; i < c.length; ++i)
            ASSERT_EQ(static_cast<unsigned char>(buffer[size_t(i)]), i % 251) << c.path;
        // No terminator is added after the body.
        EXPECT_EQ(buffer[size_t(c.length)], '#') << c.path;
    }
}

TEST_F(DownloadTest, RefusedConnectionAndTimeoutFail)
{
    int port = UnusedLoopbackPort();
    ASSERT_GT(port, 0);
    int length = -1;
    EXPECT_FALSE(Download("http://127.0.0.1:" + std::to_string(port) + "/", 100, &length));
    EXPECT_EQ(length, 0);

    ASSERT_TRUE(server.IsRunning());
    // Shortened so that the stalled reply ends the test after about a second.
    PlatformUrl_SetTimeoutSeconds(1);
    EXPECT_FALSE(Download(server.Url("/stall"), 100, &length));
    EXPECT_EQ(length, 0);

    char bad[] = "not a url";
    char out[4];
    // The call before left 0 here, so the marker is set again to show that a malformed address
    // also writes the length.
    length = -1;
    EXPECT_FALSE(DownloadDataFromURL(bad, out, 4, &length));
    EXPECT_EQ(length, 0);
}

// Workers download at the same time.
class DownloadThread : public ext::StonefellThread
{
public:
    std::string url;
    // The only field shared while the worker runs. The others are plain and may be read only once
    // this is seen as true.
    std::atomic<bool> done{false};
    bool ok = false;
    int length = -1;
    char buffer[256];
    void Execute() override
    {
        ok = DownloadDataFromURL(const_cast<char*>(url.c_str()), buffer, sizeof(buffer), &length);
        // The release store comes last, so whoever sees true through an acquire load also sees ok,
        // length and the buffer.
        done.store(true, std::memory_order_release);
    }
};

TEST_F(DownloadTest, WorkersDownloadInParallel)
{
    ASSERT_TRUE(server.IsRunning());
    DownloadThread workers[3];
    for (int i = 0; i < 3; ++i)
    {
        // The address is set before Start because the worker reads it at once. The lengths 100,
        // 101 and 102 differ, so results that got mixed up between workers would show.
        workers[i].url = server.Url("/bytes/" + std::to_string(100 + i));
        ASSERT_EQ(workers[i].Start(), 0);
    }
    for (DownloadThread& w : workers)
    {
        while (!w.done.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(workers[i].ok);
        EXPECT_EQ(workers[i].length, 100 + i);
    }
}

} // namespace
