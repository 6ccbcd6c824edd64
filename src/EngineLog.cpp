/*
 * Formats each message into a fixed buffer on the caller's stack, then hands the finished line to
 * an installed sink or, unless quiet is set, to stderr. One mutex covers both the sink with its
 * context and the output, while the quiet flag is atomic and needs no lock.
 */
#include "EngineLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{

std::mutex g_LogMutex;
TEngineLogSink g_pLogSink = nullptr;
void* g_pLogSinkContext = nullptr;

bool QuietFromEnvironment()
{
    const char* szValue = std::getenv("TUNNELREX_LOG");
    return szValue != nullptr && std::strcmp(szValue, "quiet") == 0;
}

std::atomic<bool> g_bLogQuiet{QuietFromEnvironment()};

} // namespace

void EngineLog(int nLevel, const char* szModule, const char* szFormat, ...)
{
    char szLine[1024];
    int nPrefix = std::snprintf(szLine, sizeof(szLine), "%s%s: ", szModule ? szModule : "Engine",
                                nLevel == LOG_WARNING ? " (warning)" : "");
    // snprintf returns the length it wanted, not what fitted. A prefix that fills the buffer is
    // dropped, which keeps the offset below inside it.
    if (nPrefix < 0 || nPrefix >= (int)sizeof(szLine))
        nPrefix = 0;
    va_list args;
    va_start(args, szFormat);
    std::vsnprintf(szLine + nPrefix, sizeof(szLine) - nPrefix, szFormat, args);
    va_end(args);

    // Held through the sink call and not recursive: a sink must not log or change the sink itself,
    // and must copy the line to keep it.
    std::lock_guard<std::mutex> lock(g_LogMutex);
    if (g_pLogSink)
    {
        g_pLogSink(nLevel, szLine, g_pLogSinkContext);
        return;
    }
    if (g_bLogQuiet.load())
        return;
    std::fprintf(stderr, "%s\n", szLine);
}

void EngineLog_SetSink(TEngineLogSink pSink, void* pContext)
{
    std::lock_guard<std::mutex> lock(g_LogMutex);
    g_pLogSink = pSink;
    g_pLogSinkContext = pContext;
}

void EngineLog_SetQuiet(bool bQuiet)
{
    g_bLogQuiet.store(bQuiet);
}

bool EngineLog_IsQuiet()
{
    return g_bLogQuiet.load();
}

#if !defined(NDEBUG) || defined(ENGINE_ASSERTS)
void EngineAssertFailed(const char* szCondition, const char* szFile, int nLine)
{
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", szFile, nLine, szCondition);
    std::abort();
}
#endif
