// The base of the worker threads, and the blocking URL download they use.
#pragma once

#include <atomic>
#include <pthread.h>

namespace ext
{

class StonefellThread
{
public:
    StonefellThread();
    // Does nothing to a running thread: the owner keeps the object alive
    // until Execute has returned.
    virtual ~StonefellThread();
    virtual void Execute() = 0;

    // Runs Execute once on a new thread; each call makes another. Answers the
    // thread creation's result (0 on success). The thread is detached, so
    // nothing has to join it.
    int Start();
    // Like Start, but the thread stays joinable: its owner calls Join before
    // the next start and before the object goes away, so no finished thread
    // is left unreclaimed and nothing outlives its owner.
    int StartJoinable();
    // Waits for the thread of the last StartJoinable; nothing when none is
    // outstanding. Main thread only.
    void Join();

    pthread_t m_hThread; // the thread of the last Start; 0 before
    bool m_bJoinable;    // m_hThread came from StartJoinable and is not joined yet
};

// The thread entry: runs the object's Execute.
void* ThreadCallback(StonefellThread* thread);

} // namespace ext

// Fetches url (ASCII) into buffer, ignoring caches, with a 60 s timeout;
// blocks, so only workers call it. True with *length bytes copied (no
// terminator added) when the server answered 2xx with a body of 1 to
// capacity bytes; otherwise false with *length 0: a network error, a
// timeout, a status outside 2xx, an empty body or a larger one.
bool DownloadDataFromURL(char* url, char* buffer, int capacity, int* length);
// The same, given up (false) soon after *stop turns true.
bool DownloadDataFromURL(char* url, char* buffer, int capacity, int* length, const std::atomic<bool>* stop);
