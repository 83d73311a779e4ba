// The program's own links of the interface where they do more than pass a
// call on.
#include "uiharness.h"

#include "engine/map/map.h"
#include "engine/services/partition/partition.h"
#include "vx/agentview/avagent.h"
#include "vx/agentview/agentview.h"
#include "vx/mission/mscli.h"
#include "vx/ui/uilinks.h"

namespace uilinksprogram {

using uih::UiWindowTest;

// Entering a map restarts the agent view over it.  The view the client
// started with had no map rectangle, kept every view out of its cells and
// never drew a character, the player's own included.
TEST_F(UiWindowTest, EnteringAMapRestartsTheAgentViewOverTheMap) {
    AvInitialize();  // as at the client's start, before any map
    ASSERT_FALSE(ManagerGetPartition()->m_created);
    ASSERT_EQ(MapLoad(L"(null)", 0, nullptr, nullptr), 1);
    MapRect rect;
    ASSERT_TRUE(MapGetRect(&rect));

    TLinks<UiLinks>::program.mapEnter(5, MISSION_MAP_GAME);
    const IPartition* partition = ManagerGetPartition();
    EXPECT_TRUE(partition->m_created);
    EXPECT_EQ(partition->m_rect.left, rect.x0);
    EXPECT_EQ(partition->m_rect.right, rect.x1);
    EXPECT_EQ(partition->m_rect.bottom, rect.y0);
    EXPECT_EQ(partition->m_rect.top, rect.y1);
    EXPECT_GT(partition->m_columns, 0u);

    AvDestroy();
    MapDestroy();
}

}  // namespace uilinksprogram
