// A small HTTP server on 127.0.0.1 for the download tests, run with python3:
//   /bytes/N      200 with N bytes (byte i is i % 251)
//   /empty        200 with no body
//   /status/C     status C with a short body
//   /stall        answers nothing for a minute
//   /redirect/N   302 to /bytes/N
//   /to-file      302 to a file: address
#pragma once

#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that python3
// inherits this process's environment.
extern char** environ;

// Keeps the script running in a child process for as long as the object lives: the constructor
// writes it to a temporary folder, starts it and waits for its port, and the destructor stops it
// and removes the folder. The constructor reports no failure itself, so check IsRunning() before
// using Url(), which would otherwise name port 0.
class LoopbackHttpServer
{
public:
    LoopbackHttpServer()
    {
        char dir[] = "/tmp/loopback_http_XXXXXX";
        if (!mkdtemp(dir))
            return;
        m_Dir = dir;
        std::string script = m_Dir + "/server.py";
        std::ofstream(script) << kScript;
        std::string portFile = m_Dir + "/port";
        std::string python = "python3";
        // The argument array takes writable char pointers, hence data() on named strings. The port
        // file's path reaches the script as sys.argv[1].
        char* argv[] = {python.data(), script.data(), portFile.data(), nullptr};
        if (posix_spawnp(&m_Pid, "python3", nullptr, nullptr, argv, environ) != 0)
        {
            // The pid is unspecified after a failed spawn, and the destructor signals any positive
            // one.
            m_Pid = 0;
            return;
        }
        // Polls for up to about 30 seconds (3000 tries, 10 ms apart). The system picks the port,
        // so the file is how it gets here; if none appears, m_nPort stays 0.
        for (int i = 0; i < 3000 && m_nPort == 0; ++i)
        {
            std::ifstream in(portFile);
            int port = 0;
            if (in >> port && port > 0)
                m_nPort = port;
            else
                usleep(10000);
        }
    }

    ~LoopbackHttpServer()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            int status = 0;
            // Reaps the child so that no zombie is left, and makes sure it has ended before its
            // files go.
            waitpid(m_Pid, &status, 0);
        }
        if (!m_Dir.empty())
        {
            // rmdir takes only an empty folder, so both files are removed first.
            std::remove((m_Dir + "/server.py").c_str());
            std::remove((m_Dir + "/port").c_str());
            rmdir(m_Dir.c_str());
        }
    }

    bool IsRunning() const { return m_nPort > 0; }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_nPort) + path;
    }

private:
    // The port is written under a temporary name and then renamed, so the polling constructor
    // finds either no file or the complete number. The socket already listens by then. Each
    // request has its own thread, which keeps /stall from holding up the others.
    static constexpr const char* kScript = R"PY(
import http.server, os, sys, time

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        if parts[0] == "bytes":
            n = int(parts[1])
            self.reply(200, bytes(i % 251 for i in range(n)))
        elif parts[0] == "empty":
            self.reply(200, b"")
        elif parts[0] == "status":
            self.reply(int(parts[1]), b"<html>error page</html>")
        elif parts[0] == "stall":
            time.sleep(60)
        elif parts[0] == "redirect":
            self.reply(302, b"", [("Location", "/bytes/" + parts[1])])
        elif parts[0] == "to-file":
            self.reply(302, b"", [("Location", "file:///etc/hostname")])
        else:
            self.reply(404, b"no such route")

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
tmp = sys.argv[1] + ".tmp"
with open(tmp, "w") as f:
    f.write(str(server.server_address[1]))
os.rename(tmp, sys.argv[1])
server.serve_forever()
)PY";

    std::string m_Dir;
    pid_t m_Pid = 0;
    int m_nPort = 0;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
inline int UnusedLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    int port = 0;
    // sin_port is still zero here, which asks bind for any free port; getsockname tells which one
    // it was. If either call fails, 0 is returned.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}
