// The ad banner schedule against a recorder of the platform's ad hooks.
#include "AdsEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The hooks capture nothing, so they need a log reachable without an object. The static is shared
// by the tests, which is why SetUp clears it.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

const TAdHooks kRecorder = {
    [] { Calls().push_back("request"); },
    [] { Calls().push_back("fresh"); },
    [](int x, int y, float scale)
    {
        Calls().push_back("place " + std::to_string(x) + "," + std::to_string(y) + " " +
                          std::to_string(int(scale * 100)));
    },
    [](bool visible) { Calls().push_back(visible ? "show" : "hide"); },
};

class AdsEngine : public ::testing::Test
{
protected:
    void SetUp() override { Calls().clear(); }
    void Ticks(int n)
    {
        for (int i = 0; i < n; i++)
            ads.RunProcessAd();
    }
    CAdsEngine ads{nullptr, kRecorder};
};

// A failed load hides the banner at once and starts a countdown: 989 ticks pass silently and the
// 990th requests again. The countdown does not repeat by itself, so 2000 further ticks add
// nothing.
TEST_F(AdsEngine, AFailureBrings990TicksLaterExactlyOneNewRequest)
{
    ads.OnAdReceived(false);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"hide"}));
    Calls().clear();
    Ticks(989);
    EXPECT_TRUE(Calls().empty());
    Ticks(1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"request"}));
    Ticks(2000);
    EXPECT_EQ(Calls().size(), 1u);
}

// Calls made before a banner arrives are only remembered. The first tick after arrival replays
// them, position before visibility, and from then on each call goes straight to the platform.
TEST_F(AdsEngine, NothingReachesThePlatformBeforeTheFirstBannerArrives)
{
    ads.ShowAd(true);
    ads.SetAddPosition(10, 20, 1.5f);
    EXPECT_TRUE(Calls().empty());
    ads.OnAdReceived(true);
    EXPECT_TRUE(Calls().empty()) << "placed on the next tick";
    Ticks(1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"place 10,20 150", "show"}));
    Calls().clear();
    ads.ShowAd(false);
    ads.SetAddPosition(1, 2, 1.0f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"hide", "place 1,2 100"}));
}

// The tick that places the banner counts towards the first period: 1 + 989 + 1 = 991. The next
// period is 990 silent ticks plus one.
TEST_F(AdsEngine, AVisibleBannerIsRefreshedEvery991Ticks)
{
    ads.ShowAd(true);
    ads.OnAdReceived(true);
    Ticks(1);
    Calls().clear();
    Ticks(989);
    EXPECT_TRUE(Calls().empty());
    Ticks(1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"fresh"}));
    Calls().clear();
    Ticks(990);
    EXPECT_TRUE(Calls().empty());
    Ticks(1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"fresh"}));
}

} // namespace
