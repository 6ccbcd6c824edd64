// Fixtures of the news tests: a save folder of its own, a game object that
// draws in software, the publisher's server on 127.0.0.1 (python3 serving a
// folder at /news/iphone/), and JPEG pictures made by the art writers.
#pragma once

#include "FileTestGame.h"
#include "ImageFiles.h"
#include "NewsEngine.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of environ to the program. NewsServer hands it to posix_spawnp, so
// the python process inherits this process's environment.
extern char** environ;

namespace newstest
{

// mkdtemp overwrites the six X characters in place, so it needs a writable, zero-terminated copy
// of the pattern. The result ends in "/" so that file names can be appended directly. On failure
// it is an empty string, which callers test with empty().
inline std::string MakeTempFolder(const char* stem)
{
    std::string pattern = std::string("/tmp/") + stem + "_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    return mkdtemp(name.data()) ? std::string(name.data()) + "/" : std::string();
}

// Works depth first, because rmdir removes nothing but an empty folder. An empty name, as left by
// a failed MakeTempFolder, does nothing.
inline void RemoveFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "/" + name;
            // lstat does not follow links, so a link to a folder is deleted as a link and the
            // files behind it stay.
            struct stat info;
            if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                RemoveFolder(path);
            else
                std::remove(path.c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

// True for folders as well as files. stat follows links, so a link whose target is gone counts as
// absent.
inline bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A file that cannot be opened gives an empty vector, the same as a file of no bytes.
inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream is destroyed at the end of the statement, so the text is written out
    // and the file closed before the function returns. A server that reads the file afterwards
    // gets the whole text.
    std::ofstream(path, std::ios::binary) << text;
}

// A w x h picture of one colour.
inline std::vector<uint8_t> Jpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    imagefiles::RgbaImage image(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            image.Set(x, y, r, g, b);
    std::vector<uint8_t> bytes;
    imagefiles::EncodeJpeg(image, imagefiles::JpegOptions(), bytes);
    return bytes;
}

// The save folder and the game object around one manager.
struct NewsGame
{
    NewsGame() : folder(MakeTempFolder("news_save")), game(folder) {}
    ~NewsGame() { RemoveFolder(folder); }
    std::string Path(const std::string& name) const { return folder + name; }

    // Must stay declared before game: members are initialised in order of declaration, and game's
    // constructor is given this path.
    std::string folder;
    CFileTestGame game;
};

// The calendar the manager sees.
struct TestDate
{
    // Atomic so that a test may change the date while another thread asks for it. The three values
    // are separate atomics, so a change of more than one of them can be seen half done.
    std::atomic<int> year{2026}, month{12}, day{19};
    CStonefellNewsManager::DateProvider Provider()
    {
        // The function keeps a pointer to this object, which must therefore outlive whatever holds
        // the provider. Later changes to the fields show up at the next call.
        return [this](int& y, int& m, int& d)
        {
            y = year;
            m = month;
            d = day;
        };
    }
};

// The publisher's server: files of a folder at /news/iphone/<name>; a file
// "<name>.rule" changes that name's answer: "404" (an HTML error page),
// "stall" (nothing for a minute), "slow [S]" (the file after S seconds,
// 1.5 unless given), "big" (70000 bytes). Every request path is
// appended to requests.log.
class NewsServer
{
public:
    // Writes the script, starts python and waits for the port file. If a step fails, m_nPort stays
    // 0 and IsRunning() answers false, so a test has to ask before using Host().
    NewsServer() : m_Dir(MakeTempFolder("news_server"))
    {
        if (m_Dir.empty())
            return;
        std::ofstream(m_Dir + "server.py") << kScript;
        // argv needs pointers to writable characters, which these local strings supply until
        // posix_spawnp has returned.
        std::string python = "python3", script = m_Dir + "server.py", root = m_Dir + "www",
                    port = m_Dir + "port";
        mkdir(root.c_str(), 0755);
        char* argv[] = {python.data(), script.data(), root.data(), port.data(), nullptr};
        if (posix_spawnp(&m_Pid, "python3", nullptr, nullptr, argv, environ) != 0)
        {
            // The value of the pid is unspecified after a failed spawn. Zero keeps the destructor
            // from signalling some other process.
            m_Pid = 0;
            return;
        }
        // Up to 3000 waits of 10 ms, about 30 seconds, for python to start and report its port.
        for (int i = 0; i < 3000 && m_nPort == 0; ++i)
        {
            std::ifstream in(port);
            int value = 0;
            if (in >> value && value > 0)
                m_nPort = value;
            else
                usleep(10000);
        }
    }
    ~NewsServer()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            int status = 0;
            // Waiting reaps the child and makes sure it no longer writes to the folder when
            // RemoveFolder runs.
            waitpid(m_Pid, &status, 0);
        }
        RemoveFolder(m_Dir);
    }

    bool IsRunning() const { return m_nPort > 0; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_nPort); }
    void Put(const std::string& name, const std::string& text) const
    {
        WriteText(m_Dir + "www/" + name, text);
    }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        imagefiles::WriteFileBytes(m_Dir + "www/" + name, bytes);
    }
    // The rule file is read anew at each request, so a rule holds from the next request on.
    // Remove(name + ".rule") brings the normal answer back.
    void Rule(const std::string& name, const std::string& rule) const { Put(name + ".rule", rule); }
    void Remove(const std::string& name) const { std::remove((m_Dir + "www/" + name).c_str()); }
    // How many requests asked for /news/iphone/<name>.
    int Requests(const std::string& name) const
    {
        // The server logs the path before it looks at rules, so a stalled or slow request is
        // already counted while its client still waits. Paths are logged as sent, before
        // percent-decoding, and must match the whole line.
        std::ifstream in(m_Dir + "www/requests.log");
        std::string line;
        int count = 0;
        while (std::getline(in, line))
            count += line == "/news/iphone/" + name;
        return count;
    }

private:
    // Port 0 lets the system pick a free port. The number goes to a temporary file that is then
    // renamed, so the polling constructor cannot read half a number. Requests run on threads of
    // their own, which keeps a stalled one from holding up the others.
    static constexpr const char* kScript = R"PY(
import http.server, os, sys, time, urllib.parse

root = sys.argv[1]

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, kind):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        prefix = "/news/iphone/"
        if not self.path.startswith(prefix):
            return self.answer(404, b"<html>no</html>", "text/html")
        name = urllib.parse.unquote(self.path[len(prefix):])
        if "/" in name or name.startswith("."):
            return self.answer(404, b"<html>no</html>", "text/html")
        path = os.path.join(root, name)
        rule = ""
        if os.path.exists(path + ".rule"):
            rule = open(path + ".rule").read().strip()
        if rule == "404":
            return self.answer(404, b"<html><body>Not Found</body></html>", "text/html")
        if rule == "stall":
            time.sleep(60)
            return
        if rule.startswith("slow"):
            parts = rule.split()
            time.sleep(float(parts[1]) if len(parts) > 1 else 1.5)
            rule = ""
        if rule == "big":
            return self.answer(200, b"x" * 70000, "text/plain")
        if not os.path.isfile(path):
            return self.answer(404, b"<html><body>Not Found</body></html>", "text/html")
        self.answer(200, open(path, "rb").read(), "application/octet-stream")

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
)PY";

    std::string m_Dir;
    pid_t m_Pid = 0;
    int m_nPort = 0;
};

// Polls until done() or about `seconds` have passed; answers done().
template <class Done> bool WaitFor(Done done, int seconds = 20)
{
    // The steady clock is not moved by changes of the system time. done() is asked before the time
    // is compared, so it runs at least once even with a limit of 0 seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Ticks the playback until the current item plays or shows the error.
inline bool TickUntilSettled(CStonefellNewsManager& news, int seconds = 20)
{
    // The tick is part of the condition, so playback advances once per poll, about every 2 ms. A
    // connection error also counts as settled and gives true; callers that care must ask
    // IsConnectionError() afterwards.
    return WaitFor(
        [&]
        {
            news.RunAnimationTick();
            return news.IsConnectionError() || !news.IsLoadingCurrentItem();
        },
        seconds);
}

} // namespace newstest
