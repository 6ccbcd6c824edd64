/*
 * Fetches pages from a loopback HTTP server and checks the result code, byte count and HTTP status
 * PlatformUrl_Get reports for good, refused, oversized and empty answers. One global init serves
 * the suite, while each test has its own server. The buffer, length and status are reused from
 * call to call within a test.
 */
#include "platform/UrlRequest.h"

#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{

class UrlRequestTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Set before the init so that a proxy configured in the environment does not take the
        // loopback requests.
        setenv("no_proxy", "127.0.0.1", 1);
        PlatformUrl_GlobalInit();
    }
    LoopbackHttpServer server;
};

TEST_F(UrlRequestTest, FollowsWebRedirectsButNoOtherScheme)
{
    ASSERT_TRUE(server.IsRunning());
    std::vector<char> buffer(64);
    int length = -1;
    long status = 0;
    EXPECT_EQ(PlatformUrl_Get(server.Url("/redirect/10").c_str(), buffer.data(), 64, &length, &status),
              kUrlOk);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(status, 200);

    EXPECT_NE(PlatformUrl_Get(server.Url("/to-file").c_str(), buffer.data(), 64, &length, &status), kUrlOk);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(PlatformUrl_Get("file:///etc/hostname", buffer.data(), 64, &length, &status),
              kUrlTransportError);
    EXPECT_EQ(length, 0);
}

TEST_F(UrlRequestTest, TellsStatusFromSizeFromTransportFailures)
{
    ASSERT_TRUE(server.IsRunning());
    std::vector<char> buffer(16);
    int length = -1;
    long status = 0;
    EXPECT_EQ(PlatformUrl_Get(server.Url("/status/503").c_str(), buffer.data(), 16, &length, &status),
              kUrlHttpStatus);
    EXPECT_EQ(status, 503);
    EXPECT_EQ(length, 0);
    // 17 bytes is one more than the buffer holds; the length comes back as 0, not as a partial 16.
    EXPECT_EQ(PlatformUrl_Get(server.Url("/bytes/17").c_str(), buffer.data(), 16, &length, &status),
              kUrlTooLarge);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(PlatformUrl_Get(server.Url("/empty").c_str(), buffer.data(), 16, &length, &status), kUrlOk);
    EXPECT_EQ(length, 0);
}

} // namespace
