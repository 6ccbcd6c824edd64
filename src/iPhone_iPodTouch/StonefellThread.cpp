/*
 * Runs an object's Execute on a pthread, either detached or joinable, and wraps the platform's
 * blocking URL request for such workers. Both starts hand the object itself to the new thread, so
 * it must outlive Execute.
 */
#include "StonefellThread.h"

#include "platform/UrlRequest.h"

namespace ext
{

namespace
{

void* ThreadEntry(void* argument)
{
    // The argument was passed as a StonefellThread pointer, so this cast gives back the same
    // object and the virtual Execute picks the derived class.
    return ThreadCallback(static_cast<StonefellThread*>(argument));
}

} // namespace

StonefellThread::StonefellThread() : m_hThread(), m_bJoinable(false) {}

StonefellThread::~StonefellThread() = default;

int StonefellThread::Start()
{
    pthread_t thread;
    int result = pthread_create(&thread, nullptr, ThreadEntry, this);
    if (result != 0)
        return result;
    pthread_detach(thread);
    m_hThread = thread;
    return 0;
}

int StonefellThread::StartJoinable()
{
    // Waits for the previous joinable run to finish, since its handle is about to be overwritten.
    Join();
    pthread_t thread;
    int result = pthread_create(&thread, nullptr, ThreadEntry, this);
    if (result != 0)
        return result;
    m_hThread = thread;
    m_bJoinable = true;
    return 0;
}

void StonefellThread::Join()
{
    // A pthread may be joined only once; the flag makes repeated calls harmless.
    if (!m_bJoinable)
        return;
    pthread_join(m_hThread, nullptr);
    m_bJoinable = false;
}

void* ThreadCallback(StonefellThread* thread)
{
    thread->Execute();
    return nullptr;
}

} // namespace ext

bool DownloadDataFromURL(char* url, char* buffer, int capacity, int* length)
{
    return DownloadDataFromURL(url, buffer, capacity, length, nullptr);
}

bool DownloadDataFromURL(char* url, char* buffer, int capacity, int* length, const std::atomic<bool>* stop)
{
    *length = 0;
    int received = 0;
    // The count goes to a local first, so a failed request leaves *length at 0 even if some bytes
    // had arrived.
    if (PlatformUrl_Get(url, buffer, capacity, &received, nullptr, stop) != kUrlOk)
        return false;
    // An empty reply is no download: callers take a success to mean data.
    if (received == 0)
        return false;
    *length = received;
    return true;
}
