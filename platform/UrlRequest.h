// Synchronous HTTP(S) GET into a caller's buffer, over libcurl.
#pragma once

#include <atomic>

// Once, on the main thread, before any worker thread starts.
void PlatformUrl_GlobalInit();

// The whole-request timeout in seconds: 60 unless a test shortens it.
void PlatformUrl_SetTimeoutSeconds(long seconds);
long PlatformUrl_TimeoutSeconds();

enum PlatformUrlResult
{
    kUrlOk,
    kUrlTransportError, // refused, unreachable, timed out, bad URL or scheme
    kUrlTooLarge,       // the body does not fit in the buffer
    kUrlHttpStatus,     // the server answered with a status outside 2xx
    kUrlCancelled,      // the caller's stop flag was raised during the transfer
};

// Fetches url, ignoring caches. The body goes into buffer (no terminator is
// added) and *length is its size; on any failure *length is 0. Only http and
// https, also for redirects. Blocks the calling thread.
PlatformUrlResult PlatformUrl_Get(const char* url, char* buffer, int capacity, int* length, long* httpStatus);
// The same, given up within a fraction of a second once *stop turns true, so
// that an owner going away need not wait for a slow server.
PlatformUrlResult PlatformUrl_Get(const char* url, char* buffer, int capacity, int* length, long* httpStatus,
                                  const std::atomic<bool>* stop);
