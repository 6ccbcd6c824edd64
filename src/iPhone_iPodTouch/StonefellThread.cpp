#include "StonefellThread.h"

#include "platform/UrlRequest.h"

namespace ext
{

namespace
{

void* ThreadEntry(void* argument)
{
    return ThreadCallback(static_cast<StonefellThread*>(argument));
}

} // namespace

StonefellThread::StonefellThread() : m_hThread() {}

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

void* ThreadCallback(StonefellThread* thread)
{
    thread->Execute();
    return nullptr;
}

} // namespace ext

bool DownloadDataFromURL(char* url, char* buffer, int capacity, int* length)
{
    *length = 0;
    int received = 0;
    if (PlatformUrl_Get(url, buffer, capacity, &received, nullptr) != kUrlOk)
        return false;
    // An empty reply is no download: callers take a success to mean data.
    if (received == 0)
        return false;
    *length = received;
    return true;
}
