#pragma once

// The engine's one log. Every loader or reader that refuses outside data
// says so once, with a short module prefix, the file and the reason:
//
//   EngineLog(LOG_ERROR, "ImageLoad", "%s: not in the resource pack", szName);
//
// prints "ImageLoad: i_iphone\logo.png: not in the resource pack" to stderr.
// Names from data only ever travel as %s arguments, never as the format.
// The log is silent when TUNNELREX_LOG=quiet is set (the test runs set it);
// a test that wants to see what was said installs a sink.

enum TEngineLogLevel
{
    LOG_ERROR = 0,
    LOG_WARNING = 1,
    LOG_INFO = 2,
};

void EngineLog(int nLevel, const char* szModule, const char* szFormat, ...)
    __attribute__((format(printf, 3, 4)));

// A sink receives every line (without its newline) instead of stderr, even
// when the log is quiet. Passing nullptr restores stderr.
typedef void (*TEngineLogSink)(int nLevel, const char* szLine, void* pContext);
void EngineLog_SetSink(TEngineLogSink pSink, void* pContext);

// Quiet drops lines that would go to stderr; a sink still gets them.
void EngineLog_SetQuiet(bool bQuiet);
bool EngineLog_IsQuiet();

// Caller contracts (an index out of range, Pop on an empty stack, use before
// Init) are checked in Debug and sanitizer builds and compiled out in release.
// Outside data never reaches an assertion: it gets the specified 1/0 result.
#if !defined(NDEBUG) || defined(ENGINE_ASSERTS)
void EngineAssertFailed(const char* szCondition, const char* szFile, int nLine);
#define ENGINE_ASSERT(condition) ((condition) ? (void)0 : EngineAssertFailed(#condition, __FILE__, __LINE__))
#else
#define ENGINE_ASSERT(condition) ((void)0)
#endif
