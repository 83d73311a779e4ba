// The tournament party list as a player sees it, drawn under Wine in the UI
// tests' fixture art: one instance's five parties from the server (the
// mission client's messages through the codec) listed in pairs, two pairs
// under their alternating bands and one party alone, below the column
// header.
#include "dx9missiongolden.h"
#include "vxtest.h"

#include "base/rtl/time.h"
#include "engine/frame/frameint.h"
#include "engine/gr/grdevice.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/autotourn/atn.h"
#include "vx/ui/uilinks.h"

#include <vector>

namespace tournparty_golden_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t FONT_FILE_ID = 7301, STRING_FILE_ID = 7302, STRINGS = 73600;
constexpr uint32_t TOURN = 21, INSTANCE = 2;

// A tournament under way (period 2, nothing played yet: state 1).
std::vector<uint32_t> Tournament() {
    return {368, TOURN, 1, 9000, 100298, 600, 3600, 0, 1200, 0, 0, 0, 1, 4, 3, 8, 2, 0, 0, 5, 1, 0, 0, 2};
}
std::vector<uint32_t> Party(const char* name, uint32_t opponent, uint32_t wins, uint32_t state) {
    std::vector<uint32_t> m = {375, 0};
    TestWireText(&m, name, 64);
    TestWireText(&m, "", 6);
    m.push_back(opponent);
    for (uint32_t w : {wins, 1u, 0u, 0u, 0u, 0u, wins, 1u, 0u, 0u, 12u, 3u})
        m.push_back(w);
    m.insert(m.end(), {0, 1, 0, state});
    return m;
}

class AtnPartyGolden : public DxMissionGolden {
protected:
    static void SetUpTestSuite() {
        OpenSuite({L"tournparty-golden.dat", SCREEN_W, SCREEN_H, FONT_FILE_ID, STRING_FILE_ID, STRINGS},
                  {{4, L"%num1%"},
                   {8, L"%str1%"},
                   {59850, L"Party"},
                   {59851, L"Seed"},
                   {59852, L"Points"},
                   {59853, L"Record"},
                   {59855, L"%num1%-%str1%"},
                   {59857, L"%num1%/%num2%/%num3%"},
                   {61754, L"State"},
                   {61760, L"Waiting"},
                   {61761, L"Playing"},
                   {64873, L"%str1%"},
                   {73507, L"Active parties"}});
    }
};

TEST_F(AtnPartyGolden, TwoPairsAndOnePartyAlone) {
    Deliver({{366}, Tournament(), {367}, Party("Amber Host", 1, 3, 2), Party("Brine Guard", 0, 2, 2),
             Party("Cinder Oath", 3, 1, 1), Party("Dune Wardens", 2, 4, 1), Party("Ember Kin", 0xFFFF, 0, 1),
             {376, TOURN, INSTANCE, 1}});

    const FrameId list = FrameCreate(0, 0, 1, AtnPartyListProc, 0, nullptr);
    ASSERT_TRUE(list);
    FrameSetRect(list, Vec2{200, 300}, Vec2{560, 240});
    const uint32_t viewed[2] = {TOURN, INSTANCE};
    FrameSendMsg(list, ATN_PLIST_MSG_SET, viewed, nullptr);
    FrameSendMsg(list, ATN_PLIST_MSG_MODE, nullptr, nullptr);
    FrameSendMsg(list, ATN_PLIST_MSG_REBUILD, nullptr, nullptr);
    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H);
    ASSERT_TRUE(DxDrawUntilSettled(device, SCREEN_W, SCREEN_H, pixels.data()));
    constexpr uint32_t X = 200, Y = SCREEN_H - 540, W = 560, H = 240;
    EXPECT_TRUE(DxGoldenMatchSized("atn_party_pairs", DxGoldenCrop(pixels.data(), SCREEN_W, X, Y, W, H).data(), W, H));

    FrameDestroy(list);
}

}  // namespace tournparty_golden_test
