/*
 * Hands web addresses and other strings to PlatformOpenUrl with launching switched off, and checks
 * the answer against the list of opened addresses. The scheme may be in capitals, but a host is
 * required, and spaces, line breaks and null are refused.
 */
#include "platform/OpenUrl.h"

#include <gtest/gtest.h>

namespace
{

TEST(OpenUrlTest, OnlyPlainWebAddressesAreOpened)
{
    struct Case
    {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"http://example.com/iphone/index.php?from_app=tunnel_rex", true},
        {"HTTPS://example.com", true},
        {"https://example.com/a b", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"http://", false},
        {"http:///path", false},
        {"http://example.com/\n--new-window", false},
        {"ftp://example.com", false},
        {"", false},
    };
    PlatformOpenUrl_SetLaunching(false);
    for (const Case& c : cases)
    {
        // Cleared for each case, so the size below counts this address alone.
        PlatformClearOpenedUrls();
        EXPECT_EQ(PlatformOpenUrl(c.url), c.accepted) << c.url;
        EXPECT_EQ(PlatformOpenedUrls().size(), c.accepted ? 1u : 0u) << c.url;
    }
    EXPECT_FALSE(PlatformOpenUrl(nullptr));
    PlatformClearOpenedUrls();
}

} // namespace
