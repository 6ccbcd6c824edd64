/*
 * Runs one blocking HTTP GET per call on a curl handle that is made and destroyed inside the call.
 * curl hands the body to WriteBody, which fills the caller's buffer through a Sink on the stack,
 * while CheckStop polls the caller's flag so that another thread can end the transfer. What calls
 * share is the atomic timeout and the once flag around curl's global setup.
 */
#include "platform/UrlRequest.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace
{

std::atomic<long> g_nTimeoutSeconds{60};
std::once_flag g_CurlInit;

// Invariant: used never exceeds capacity, so capacity - used in WriteBody cannot wrap. With
// capacity 10 and used 8, a chunk of 2 fits and a chunk of 3 is refused whole.
struct Sink
{
    char* buffer;
    size_t capacity;
    size_t used;
    bool overflow;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    Sink* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    if (n > sink->capacity - sink->used)
    {
        // Answering short makes curl abort the transfer.
        sink->overflow = true;
        return 0;
    }
    std::memcpy(sink->buffer + sink->used, data, n);
    sink->used += n;
    return n;
}

// Called by curl about once a second and whenever data moves; a non-zero
// answer ends the transfer.
int CheckStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const std::atomic<bool>* stop = static_cast<const std::atomic<bool>*>(user);
    return stop->load(std::memory_order_acquire) ? 1 : 0;
}

} // namespace

void PlatformUrl_GlobalInit()
{
    std::call_once(g_CurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void PlatformUrl_SetTimeoutSeconds(long seconds)
{
    g_nTimeoutSeconds = seconds > 0 ? seconds : 60;
}

long PlatformUrl_TimeoutSeconds()
{
    return g_nTimeoutSeconds;
}

PlatformUrlResult PlatformUrl_Get(const char* url, char* buffer, int capacity, int* length, long* httpStatus)
{
    return PlatformUrl_Get(url, buffer, capacity, length, httpStatus, nullptr);
}

PlatformUrlResult PlatformUrl_Get(const char* url, char* buffer, int capacity, int* length, long* httpStatus,
                                  const std::atomic<bool>* stop)
{
    *length = 0;
    // length must not be null, httpStatus may be; both are reset before the first early return.
    if (httpStatus)
        *httpStatus = 0;
    // A null buffer with capacity 0 is accepted; a 2xx answer with a body then gives kUrlTooLarge.
    if (!url || capacity < 0 || (!buffer && capacity > 0))
        return kUrlTransportError;
    CURL* curl = curl_easy_init();
    if (!curl)
        return kUrlTransportError;

    Sink sink{buffer, size_t(capacity), 0, false};
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(g_nTimeoutSeconds));
    // Workers call this; signals would reach the wrong thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (stop)
    {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckStop);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
        // curl keeps progress callbacks switched off by default, so without this CheckStop would
        // never run.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // curl does not copy the list, so it can be freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (httpStatus)
        *httpStatus = status;
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return kUrlCancelled;

    // The status line arrives before any body, so it is known even when the
    // body overflowed.
    if (status != 0 && (status < 200 || status > 299))
        return kUrlHttpStatus;
    // A body refused by WriteBody also makes curl report a write error, so this test has to
    // precede the one on code.
    if (sink.overflow)
        return kUrlTooLarge;
    if (code != CURLE_OK || status == 0)
        return kUrlTransportError;
    *length = int(sink.used);
    return kUrlOk;
}
