/*
 * Works out where the game reads its resources and where it writes its saves, taking the first
 * source that is set: a stored folder, then the environment, then a default. The setters only
 * store text, so they have to run before the folders are asked for. Nothing is cached, and asking
 * for the save folder also tries to create it.
 */
#include "platform/Folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::string g_ModuleDir;
std::string g_SaveDir;

std::string WithSlash(std::string dir)
{
    // An empty text would become "/", the root folder, so callers test for empty first.
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

std::string FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string ExecutableDirectory()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return "./";
    // readlink writes no ending zero, so the text is built from the returned length.
    // /opt/game/tunnelrex then gives /opt/game/ below.
    std::string exe(path, size_t(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

bool IsDirectory(const std::string& dir)
{
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void PlatformFolders_SetModuleDirectory(const std::string& dir)
{
    g_ModuleDir = dir;
}

void PlatformFolders_SetSaveDirectory(const std::string& dir)
{
    g_SaveDir = dir;
}

std::string PlatformFolders_ModuleDirectory()
{
    if (!g_ModuleDir.empty())
        return WithSlash(g_ModuleDir);
    std::string env = FromEnvironment("TUNNELREX_DATA");
    if (!env.empty())
        return WithSlash(env);
    return ExecutableDirectory() + "data/";
}

std::string PlatformFolders_SaveDirectory()
{
    std::string dir = g_SaveDir;
    if (dir.empty())
        dir = FromEnvironment("TUNNELREX_SAVE_DIR");
    if (dir.empty())
    {
        std::string xdg = FromEnvironment("XDG_DATA_HOME");
        if (!xdg.empty())
            dir = WithSlash(xdg) + "tunnelrex";
    }
    if (dir.empty())
    {
        std::string home = FromEnvironment("HOME");
        dir = (home.empty() ? std::string(".") : home) + "/.local/share/tunnelrex";
    }
    dir = WithSlash(dir);
    PlatformMakeDirectories(dir);
    return dir;
}

bool PlatformFolders_CheckSaveDirectory(std::string* why)
{
    const std::string dir = PlatformFolders_SaveDirectory();
    errno = 0;
    if (!PlatformMakeDirectories(dir))
    {
        int error = errno != 0 ? errno : ENOTDIR;
        if (why)
            *why = "cannot make the save folder " + dir + ": " + std::strerror(error);
        return false;
    }
    // Permission bits do not tell (root, read-only mounts, ACLs): a real
    // file is made and removed.
    std::string probe = dir + ".tunnelrex-write-check-XXXXXX";
    // mkstemp replaces the X letters inside probe itself, so unlink below removes the file that
    // was really made.
    int fd = mkstemp(probe.data());
    if (fd < 0)
    {
        if (why)
            *why = "cannot write to the save folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

bool PlatformMakeDirectories(const std::string& dir)
{
    if (dir.empty())
        return false;
    // Starting at 1 skips the leading slash of an absolute path. For "/a/b/" the parts are "/a",
    // "/a/b" and "/a/b/"; parents come first because mkdir makes one level at a time.
    for (size_t pos = 1; pos <= dir.size(); ++pos)
    {
        if (pos != dir.size() && dir[pos] != '/')
            continue;
        std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST also comes from a plain file at that path, so the result is checked once more.
    if (IsDirectory(dir))
        return true;
    errno = ENOTDIR;
    return false;
}
