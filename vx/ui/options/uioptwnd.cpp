/*
 * Runs a window made of a version line and a tab control whose pages come from one table. Creation
 * adds every tab, disabling those not offered before play, then selects the first page and
 * restores the stored placement. When a tab is chosen, its index is remembered in a variable
 * shared by all windows of this kind, and a message tells listeners whether customisation is on.
 * Moving or resizing ends in writing the placement back to the preferences. The free functions at
 * the end let other code reach a page frame through the same nesting that creation built.
 */
#include "vx/ui/options/uioptwnd.h"

#include "base/rtl/program.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltab.h"
#include "vx/ui/options/uioptcustom.h"
#include "vx/ui/options/uioptgeneral.h"
#include "vx/ui/options/uioptgfx.h"
#include "vx/ui/options/uioptkeys.h"
#include "vx/ui/options/uioptsound.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uimsg.h"

namespace {

constexpr uint32_t TEXT_VERSION = 1346;
constexpr uint32_t VERSION_FORMAT = 16;
constexpr uint32_t TABS_STYLE = CTL_PAGE_STYLE_MULTI_ROW;
constexpr uint32_t WRAPPED_PAGE_STYLE = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
constexpr uint32_t VERSION_PLACE = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_V;
constexpr uint32_t TABS_PLACE = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;

// A stored placement, shown or not, anchored to the parent's left and top.
constexpr uint32_t PLACEMENT_STORED = PREF_WINDOW_ANCHOR_1 | PREF_WINDOW_ANCHOR_4;
constexpr uint32_t PLACEMENT_ANCHORS = FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP;
static_assert(PLACEMENT_STORED == 12 && PLACEMENT_ANCHORS == 18, "the stored placement's flags");

struct Tab {
    uint32_t  text;
    FrameProc proc;
    bool      wrapped;  // in a scrolling view
    bool      inPregame;
};
// The position in the table is the tab index, so the rows must stay in the order of the
// UI_OPT_PAGE enum. That index also serves as the page's code inside the tab control and inside
// its frame list.
const Tab s_tabs[UI_OPT_PAGES] = {
    {38697, UiOptGeneralProc, true, true},
    {38700, UiOptGraphicsProc, true, true},
    {38701, UiOptSoundProc, true, true},
    {38699, UiOptKeysProc, false, false},
    {38698, UiOptCustomProc, false, false},
};

// Outlives the window, which is how the next one opens on the same page. It is not saved anywhere
// here, so each program run starts on the general page.
int32_t s_lastPage = UI_OPT_PAGE_GENERAL;

// Sends 0 for every page but the customisation one, so listeners also hear when that mode ends.
void BroadcastCustomizeMode(int32_t page) {
    UiMsgBroadcast<UI_MSG_CUSTOMIZE_MODE>({page == UI_OPT_PAGE_CUSTOMIZE ? 1u : 0u});
}

class UiOptions : public UiCtlBase {
    bool Pregame() const { return (Styles() & UI_OPT_STYLE_PREGAME) != 0; }
    bool Customize() const { return (Styles() & UI_OPT_STYLE_CUSTOMIZE) != 0; }
    unsigned WindowPref() const { return Pregame() ? UI_OPT_PREF_WINDOW_PREGAME : UI_OPT_PREF_WINDOW; }

    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameValidate(id);
        const FrameId version =
            FrameCreate(id, 0, UI_OPT_CHILD_VERSION, CtlTextProc,
                        (uintptr_t)TextEncodeParams(TEXT_VERSION, TEXT_PARAM_NUM1, ProgramGetBuild(),
                                                    TEXT_PARAM_STR1, ProgramGetShortName(), 0),
                        L"TxtVersion");
        if (version)
            CtlTextSetFormat(version, VERSION_FORMAT);
        const FrameId tabs = FrameCreate(id, TABS_STYLE, UI_OPT_CHILD_TABS, UiCtlTabProc, 0, L"Tabs");
        if (!tabs)
            return;
        // Every tab must exist before SelectFirstPage asks whether the remembered one is enabled.
        for (int32_t tab = 0; tab < UI_OPT_PAGES; ++tab)
            AddTab(tabs, tab);
        SelectFirstPage(tabs);
        PlaceFromPrefs();
    }

    // A page that is not offered still gets its tab, disabled at the end, so that the indices of
    // the others do not shift. Wrapped pages are nested three deep: the tab holds a scrolling
    // view, the view a frame list, and the list the page. The rest sit directly in the tab
    // control.
    void AddTab(FrameId tabs, int32_t tab) {
        const Tab& t = s_tabs[tab];
        const bool offered = t.inPregame || !Pregame();
        const FrameProc proc = offered ? t.proc : nullptr;
        const uintptr_t label = (uintptr_t)TextEncode(t.text);
        const uintptr_t param = tab == UI_OPT_PAGE_GENERAL && Pregame() ? 1 : 0;
        if (t.wrapped) {
            // This record lives only inside this block, so its address serves the creation call
            // below and must not be kept.
            const CtlViewPageRecord list = {0, CtlFrameListProc, 0};
            const FrameId view = CtlPageAddPage(tabs, label, WRAPPED_PAGE_STYLE, tab, UiCtlViewProc, (uintptr_t)&list);
            FrameId page = 0;
            FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
            if (page && proc)
                CtlFrameListAddItem(page, 0, tab, proc, param);
        } else {
            // A tab without its page (before play) holds an empty list.
            CtlPageAddPage(tabs, label, 0, tab, proc ? proc : CtlFrameListProc, param);
        }
        if (!offered)
            CtlPageEnablePage(tabs, tab, false);
    }

    void SelectFirstPage(FrameId tabs) {
        if (Customize()) {
            CtlPageShowPage(tabs, UI_OPT_PAGE_CUSTOMIZE);
            // Sent by hand on both paths, so that listeners learn the mode of the page the window
            // opens on.
            BroadcastCustomizeMode(UI_OPT_PAGE_CUSTOMIZE);
        } else if (CtlPageIsPageEnabled(tabs, s_lastPage)) {
            CtlPageShowPage(tabs, s_lastPage);
            BroadcastCustomizeMode(s_lastPage);
        }
    }

    void PlaceFromPrefs() {
        PrefWindow stored = {};
        PrefGetWindow(WindowPref(), &stored);
        // The open bit is masked off because it says nothing about position. A record with other
        // anchors, or an empty one, is ignored, and the window keeps the placement it was created
        // with.
        if ((stored.flags & ~PREF_WINDOW_OPEN) != PLACEMENT_STORED)
            return;
        FramePlacement placement = {};
        PrefWindowToPlacement(&stored, &placement);
        placement.anchors = PLACEMENT_ANCHORS;
        FrameSetPlacement(frameId, &placement);
    }

    // Vertical positions are measured upwards from the parent's bottom and are turned into
    // distances from its top. With a parent 600 high, a window at (50, 100) sized 400 by 300 gives
    // the four numbers 50, 500, 450 and 200.
    void StorePlacement() {
        Vec2 pos = {}, size = {}, parent = {};
        FrameGetLayoutInfo(frameId, &pos, &size, &parent, nullptr);
        // Left edge from the parent's left, top edges from its top.
        const FramePlacement placement = {
            PLACEMENT_ANCHORS, {pos.x, parent.y - pos.y, pos.x + size.x, parent.y - pos.y - size.y}};
        const unsigned pref = WindowPref();
        PrefWindow record = {};
        PrefWindowFromPlacement(pref, &placement, &record);
        // The whole record is replaced, so the open bit has to be carried over from the stored
        // visibility or moving the window would clear it.
        record.flags = PLACEMENT_STORED | (PrefGetWindowVisible(pref) ? (uint32_t)PREF_WINDOW_OPEN : 0u);
        PrefSetWindow(pref, record);
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != UI_OPT_CHILD_TABS || n->notifyId != CTL_PAGE_NOTIFY_CHOSEN)
            return;
        const int32_t page = (int32_t)n->notifyData;
        // The window opened for customisation leaves the remembered page alone, and the range test
        // keeps an invalid index out of the variable that later windows read.
        if (!Customize() && page >= 0 && page < UI_OPT_PAGES)
            s_lastPage = page;
        BroadcastCustomizeMode(page);
    }

    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // The margins start as the full area and are passed to both placements. The version line
        // comes first and takes its height out of them, so the tabs fill only what is left.
        FrameRectF m = {0, 0, l->width, l->height};
        if (const FrameId version = FrameGetChild(frameId, UI_OPT_CHILD_VERSION))
            FrameMarginsPlace(version, VERSION_PLACE, &m, nullptr);
        if (const FrameId tabs = FrameGetChild(frameId, UI_OPT_CHILD_TABS))
            FrameMarginsPlace(tabs, TABS_PLACE, &m, nullptr);
    }

    void OnNcTrackEnd() override { StorePlacement(); }
    void OnNcHoverEnd() override { StorePlacement(); }
};

}  // namespace

int32_t UiOptionsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UiOptions>(hdr, payload, reply);
}

// Follows the nesting that AddTab made. Zero is returned for an index out of range, a missing tab
// control and a disabled tab, whose frame is only an empty list. For a wrapped tab the view is
// asked for its list, and the page is looked up there under the tab index.
FrameId UiOptionsGetPage(FrameId window, int32_t tab) {
    if (tab < 0 || tab >= UI_OPT_PAGES)
        return 0;
    const FrameId tabs = FrameGetChild(window, UI_OPT_CHILD_TABS);
    const FrameId page = tabs ? CtlPageGetPage(tabs, tab) : 0;
    if (!page || !s_tabs[tab].proc || !CtlPageIsPageEnabled(tabs, tab))
        return 0;
    if (!s_tabs[tab].wrapped)
        return page;
    FrameId list = 0;
    FrameSendMsg(page, CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    return list ? CtlFrameListGetItemFrameId(list, tab) : 0;
}

int32_t UiOptionsGetLastPage() { return s_lastPage; }

void UiOptionsSetLastPage(int32_t page) {
    // A page out of range is refused and the former one stays.
    if (ALWAYS(page >= 0 && page < UI_OPT_PAGES))
        s_lastPage = page;
}
