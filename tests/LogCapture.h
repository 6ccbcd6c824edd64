/*
 * Gathers engine log lines in a vector for tests to inspect. The constructor registers Receive
 * with this object as its context, and the destructor clears the sink.
 */
#pragma once

#include "EngineLog.h"

#include <string>
#include <vector>

// Collects what the engine's log says while it lives.
class ScopedLogCapture
{
public:
    ScopedLogCapture() { EngineLog_SetSink(&ScopedLogCapture::Receive, this); }
    ~ScopedLogCapture() { EngineLog_SetSink(nullptr, nullptr); }
    // The sink holds this object's address, and a copy's destructor would clear the sink while the
    // first object still needs it.
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return m_Lines; }
    std::string All() const
    {
        std::string text;
        for (const std::string& line : m_Lines)
            text += line + "\n";
        return text;
    }
    void Clear() { m_Lines.clear(); }

private:
    static void Receive(int, const char* szLine, void* pContext)
    {
        static_cast<ScopedLogCapture*>(pContext)->m_Lines.push_back(szLine);
    }
    std::vector<std::string> m_Lines;
};
