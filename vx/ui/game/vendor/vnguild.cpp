// The guild's service pages of the vendor window: buying guild services,
// pledging faction points for the guild's alliance, and registering a guild.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/chat/ctchatedit.h"
#include "vx/const/programmer/constguild.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uinamecreator.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace vendor {

// Text and icon values handed out for a service number past the end of s_guildServices, and used
// by the table itself for service 0.
constexpr uint32_t NO_TEXT = 100298, NO_ICON = 0xFFFFFFFF;
constexpr uint32_t COLOR_NORMAL = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t CHANNEL_NOTICE = 10;

// Two text ids and an icon index for one service. VnGuildServiceIcon hands out the index, and
// SetService uses it to pick a picture from the shared s_icons list.
struct GuildServiceRow {
    uint32_t name, desc, icon;
};
// Indexed by service number, so the order of the rows must stay as it is. The icon index does not
// simply follow the row: service 11 has icon 10, but 12 has 13, 13 has 11 and 14 has 12.
const GuildServiceRow s_guildServices[GUILD_SERVICES] = {
    {NO_TEXT, NO_TEXT, NO_ICON}, {986, 987, 0},     {988, 989, 1},     {990, 991, 2},    {992, 993, 3},
    {994, 995, 4},               {996, 997, 5},     {998, 999, 6},     {1000, 1001, 7},  {1002, 1003, 8},
    {1004, 1005, 9},             {1006, 1007, 10},  {79112, 79113, 13}, {79114, 79115, 11}, {79116, 79117, 12},
};

// Places a child against an edge of the margins; returns its extent.
FrameMarginsParams AtLeast(float width) {
    // Only the parameter record is made here; the placing is done by the FrameMarginsPlace call
    // that takes it. Zeroing it first leaves every field but the minimum width neutral, outHeight
    // included.
    FrameMarginsParams p = {};
    p.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
    p.width = width;
    return p;
}

// Cancel and then the action button at the bottom right, each at least
// minWidth wide; the bottom edge rises by the taller.
void PlaceButtonRow(FrameId page, int32_t cancel, int32_t action, float minWidth, FrameRectF* m) {
    // Works on a copy, because the buttons eat into the width of the rectangle they are placed in.
    // The caller's margins must lose height only, not width.
    FrameRectF row = *m;
    float      tallest = 0;
    for (int32_t code : {cancel, action}) {
        const FrameId b = FrameGetChild(page, code);
        // A missing or hidden button takes no width and does not count towards the height, so the
        // other one moves up to the right edge.
        if (!b || !FrameIsShown(b))
            continue;
        // The record is made anew for each button, since FrameMarginsPlace also writes its
        // outHeight into it.
        FrameMarginsParams p = AtLeast(minWidth);
        // FRAME_MARGINS_CONSUME_H takes the placed width off the right of the row. Cancel comes
        // first and gets the outer edge; the action button then lands to the left of it.
        FrameMarginsPlace(b, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_H, &row, &p);
        tallest = std::max(tallest, p.outHeight);
    }
    // With heights of 20 and 24 the bottom edge rises by 24. With neither button shown it does not
    // move.
    FrameMarginsInset(std::max(tallest, 0.0f), FRAME_MARGINS_BOTTOM, m);
}

// Returns 0 when the frame could not be made. The label is set in a second step because the button
// is created with no creation parameter.
FrameId Button(FrameId parent, uint32_t style, int32_t code, uint32_t text, const wchar_t* name) {
    const FrameId b = FrameCreate(parent, style, code, UiCtlBtnProc, 0, name);
    if (b)
        CtlBtnSetCodedText(b, TextEncode(text));
    return b;
}

// Unlike Button, this hands the coded string to the control as its creation parameter, so the text
// is there from the start.
FrameId Text(FrameId parent, uint32_t style, int32_t code, const wchar_t* coded, const wchar_t* name) {
    return FrameCreate(parent, style, code, CtlTextProc, (uintptr_t)coded, name);
}

// Both halves are needed: a page gets notifications from several children, and one child can send
// more than one kind.
bool Clicked(const FrameMsgNotify* n, int32_t code) {
    return n->controlId == code && n->notifyId == CTL_BTN_NOTIFY_CLICKED;
}

// ---- the service entry ----

constexpr uint32_t TEXT_OWNED = 981;
constexpr uint32_t ENTRY_NAME_STYLE = 0x20000, ENTRY_OWNED_STYLE = 0xA0100, ENTRY_GOLD_STYLE = 0x20100;
constexpr int32_t  ENTRY_OWNED_TEXT_STYLE = 4, ENTRY_DETAIL_NAME_STYLE = 7;
// All sizes are in the units of the layout rectangles. Of the detail entry's 150, the upper 64 are
// the row with icon, name and price, which leaves 86 below for the description.
constexpr float    ENTRY_ICON = 24, DETAIL_ICON = 64, DETAIL_HEIGHT = 150, DETAIL_HEADER = 64;
constexpr float    ENTRY_INSET_H = 4, ENTRY_INSET_V = 2, ENTRY_GAP = 4, DETAIL_RIGHT = 10;

// One class for two looks: a row in the service list and, with VN_GUILD_ENTRY_STYLE_DETAIL, the
// larger panel below the list. Its state lives in the children: the service number is the name
// text's user data, and being owned is told by whether the owned text or the price is shown. Both
// are changed through control messages from the page.
class VnGuildServiceEntry : public UiCtlBase {
public:
    // The first living entry makes the icon list and the later ones share it; s_users is tested
    // before it is raised, so only a count of 0 creates.
    VnGuildServiceEntry() {
        if (!s_users++)
            s_icons = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, 0, Coord2u{64, 64},
                                                  Coord2u{256, 256}, UiArtName(VN_GUILD_ICON_ART).c_str(), 14);
    }
    // The count is lowered before the test, so the last entry to go closes the list. Resetting the
    // pointer keeps a closed handle from being used through the static.
    ~VnGuildServiceEntry() override {
        if (!--s_users && s_icons) {
            HandleClose(s_icons);
            s_icons = nullptr;
        }
    }
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        m_detail = (Styles() & VN_GUILD_ENTRY_STYLE_DETAIL) != 0;
        if (const FrameId icon = FrameCreate(id, 0, VN_GUILD_ENTRY_CHILD_ICON, CtlImageListProc, 0, nullptr)) {
            // Stays hidden until SetService finds a service that has an icon.
            FrameShow(icon, false);
            FrameSetMouseFlags(icon, 0, ~0u);
        }
        if (const FrameId name = FrameCreate(id, ENTRY_NAME_STYLE, VN_GUILD_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr)) {
            FrameSetMouseFlags(name, 0, ~0u);
            // Marks the entry as holding no service yet. SetService returns early when the stored
            // number equals the new one, so this must be set before the first call.
            FrameSetUserData(name, VN_GUILD_SERVICE_NONE);
            if (m_detail)
                FrameSetTextStyle(name, ENTRY_DETAIL_NAME_STYLE);
        }
        if (const FrameId owned =
                Text(id, ENTRY_OWNED_STYLE, VN_GUILD_ENTRY_CHILD_OWNED, TextEncode(TEXT_OWNED), nullptr)) {
            FrameSetTextStyle(owned, ENTRY_OWNED_TEXT_STYLE);
            // Owned text hidden and price shown is the starting state, meaning not owned. SetOwned
            // reads the state back from this visibility, so SetOwned(false) right after creation
            // has nothing to do.
            FrameShow(owned, false);
        }
        if (const FrameId gold = FrameCreate(id, ENTRY_GOLD_STYLE, VN_GUILD_ENTRY_CHILD_GOLD, GmGoldProc, 0, nullptr))
            FrameSetMouseFlags(gold, 0, ~0u);
        // Only the detail panel gets a description, and only a list row gets a selection
        // highlight. The other methods look the child up and skip it when it is absent, so they
        // need no test of m_detail for this.
        if (m_detail) {
            const CtlViewPageRecord page = {DESC_PAGE_STYLE, CtlTextMlProc, 0};
            FrameCreate(id, DESC_STYLE, VN_GUILD_ENTRY_CHILD_DESC, UiCtlViewProc, (uintptr_t)&page, nullptr);
        } else if (const FrameId selection = FrameCreate(id, 0, VN_GUILD_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0,
                                                         nullptr)) {
            FrameSetDepthLayer(selection, -1);
        }
        // Creating the children may have ended this frame, so the entry is filled only if the
        // frame still exists.
        if (!FrameIsValid(id))
            return;
        // List rows come with a service and its owned flag. The detail panel is created with a
        // null parameter and stays empty until the page's RefreshDetail sends it a service.
        if (const VnGuildEntryCreate* c = create ? (const VnGuildEntryCreate*)create->createParam : nullptr) {
            SetOwned(c->owned != 0);
            SetService(c->service);
        }
    }
    // Only button 0 counts. A press is reported as either a click or a double click, not both; the
    // list passes it on, and the page buys on the double one.
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            FrameNotify(frameId, mouse->doubleClick ? VN_ITEM_NOTIFY_DOUBLE_CLICKED : VN_ITEM_NOTIFY_CLICKED, 0, 0);
    }
    void OnMouseMove(const FrameMsgMouse*) override { Highlight(GM_SELECTION_MSG_SET_HOVERED, true); }
    void OnNcHoverEnd() override { Highlight(GM_SELECTION_MSG_SET_HOVERED, false); }
    // Handled messages leave the switch by break, set answered and return 1. An unknown message
    // returns 0 with answered untouched.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: {
            // Both list messages take the same path: the flag drives the highlight frame as well
            // as the colour of the name.
            const bool on = msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED;
            Highlight(GM_SELECTION_MSG_SET_SELECTED, on);
            if (const FrameId name = FrameGetChild(frameId, VN_GUILD_ENTRY_CHILD_NAME))
                CtlTextSetColor(name, on ? COLOR_SELECTED : COLOR_NORMAL);
            break;
        }
        // The payload pointer is itself the value here and is not followed: null means not owned,
        // anything else owned.
        case VN_GUILD_ENTRY_MSG_OWNED: SetOwned(payload != nullptr); break;
        // The service number travels inside the pointer value, so no storage has to outlive the
        // send.
        case VN_GUILD_ENTRY_MSG_SERVICE: SetService((uint32_t)(uintptr_t)payload); break;
        case VN_GUILD_ENTRY_MSG_GET_SERVICE:
            if (reply)
                *(uint32_t*)reply = Service();
            break;
        default: return 0;
        }
        *answered = true;
        return 1;
    }
    // Keeps the offered width and computes the height. A list row has to hold either the icon or
    // two lines of name: with a line height of 14 that is max(24, 28) + 4 = 32, and with 10 it is
    // 24 + 4 = 28. The detail panel is fixed at 150.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result) {
            const float line = FrameGetLineHeight(FrameGetChild(frameId, VN_GUILD_ENTRY_CHILD_NAME));
            *m->result = {m->width, m_detail ? DETAIL_HEIGHT : std::max(ENTRY_ICON, 2 * line) + 2 * ENTRY_INSET_V};
        }
        Answer(0);
    }
    // The y axis points upwards, so y1 is the top. Icon, price or owned text, and name share one
    // row and are placed in that order, each taking its width out of the rectangle before the next
    // is placed.
    void OnLayout(const FrameMsgLayout* l) override {
        Answer(0);
        if (!l)
            return;
        const FrameId id = frameId;
        FrameRectF    m = {0, 0, l->width, l->height};
        if (const FrameId selection = FrameGetChild(id, VN_GUILD_ENTRY_CHILD_SELECTION))
            FrameSetRect(selection, {0, 0}, {l->width, l->height});
        FrameRectF row = m;
        // Splits the header off the top. At a height of 150 the row spans 86 to 150 and the
        // description gets 0 to 86. Under a height of 64 the row takes everything and the
        // description area is empty.
        if (m_detail) {
            row.y0 = std::max(m.y0, m.y1 - DETAIL_HEADER);
            m.y1 = row.y0;
        }
        FrameMarginsInset(ENTRY_INSET_H, FRAME_MARGINS_LEFT, &row);
        FrameMarginsInset(m_detail ? DETAIL_RIGHT : ENTRY_INSET_H, FRAME_MARGINS_RIGHT, &row);
        FrameMarginsInset(ENTRY_INSET_V, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &row);
        const float side = m_detail ? DETAIL_ICON : ENTRY_ICON;
        const uint32_t across = FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_H;
        // Placed without asking whether it is shown, so a service without an icon keeps the same
        // indent for its name as the others.
        if (const FrameId icon = FrameGetChild(id, VN_GUILD_ENTRY_CHILD_ICON)) {
            FrameMarginsParams p = {};
            p.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
            p.width = p.height = side;
            FrameMarginsPlace(icon, FRAME_MARGINS_LEFT | across, &row, &p);
            FrameMarginsInset(ENTRY_GAP, FRAME_MARGINS_LEFT, &row);
        }
        // SetOwned shows just one of these two at a time. The hidden one is skipped, so it takes
        // no room from the name.
        for (int32_t code : {VN_GUILD_ENTRY_CHILD_GOLD, VN_GUILD_ENTRY_CHILD_OWNED}) {
            const FrameId c = FrameGetChild(id, code);
            if (!c || !FrameIsShown(c))
                continue;
            FrameMarginsParams p = {};
            // The price is held to one line of text in height. The owned text sets no input and is
            // placed without a given size.
            if (code == VN_GUILD_ENTRY_CHILD_GOLD) {
                p.inputMask = FrameMarginsParams::INPUT_HEIGHT;
                p.height = FrameGetStyleLineHeight(0);
            }
            FrameMarginsPlace(c, FRAME_MARGINS_RIGHT | across, &row, &p);
            FrameMarginsInset(ENTRY_GAP, FRAME_MARGINS_RIGHT, &row);
        }
        // Comes last in the row because it fills the width that is left. Two lines of height match
        // what OnMeasure reserved for a list row.
        if (const FrameId name = FrameGetChild(id, VN_GUILD_ENTRY_CHILD_NAME)) {
            FrameMarginsParams p = {};
            p.inputMask = FrameMarginsParams::INPUT_HEIGHT;
            p.height = 2 * FrameGetLineHeight(name);
            FrameMarginsPlace(name, FRAME_MARGINS_FILL_H | FRAME_MARGINS_CENTER, &row, &p);
        }
        if (const FrameId desc = FrameGetChild(id, VN_GUILD_ENTRY_CHILD_DESC)) {
            // Leaves one line of the description's own text height free between the header and the
            // description.
            FrameMarginsInset(FrameGetLineHeight(VnViewPage(id, VN_GUILD_ENTRY_CHILD_DESC)), FRAME_MARGINS_TOP, &m);
            FrameMarginsPlace(desc, FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V, &m, nullptr);
        }
    }

private:
    // Reads the number back from the name text, the one place where it is stored. Without that
    // child there is no service.
    uint32_t Service() const {
        const FrameId name = FrameGetChild(frameId, VN_GUILD_ENTRY_CHILD_NAME);
        return name ? (uint32_t)FrameGetUserData(name) : VN_GUILD_SERVICE_NONE;
    }
    // Does nothing in the detail panel, which has no selection child. The flag is sent as the
    // pointer value.
    void Highlight(uint32_t msg, bool on) {
        if (const FrameId selection = FrameGetChild(frameId, VN_GUILD_ENTRY_CHILD_SELECTION))
            FrameSendMsg(selection, msg, (const void*)(uintptr_t)on, nullptr);
    }
    // The visibility of the owned text is the stored state. When it already agrees nothing is
    // touched, which spares a new layout; otherwise price and owned text change places together.
    void SetOwned(bool owned) {
        const FrameId id = frameId;
        const FrameId text = FrameGetChild(id, VN_GUILD_ENTRY_CHILD_OWNED);
        const FrameId gold = FrameGetChild(id, VN_GUILD_ENTRY_CHILD_GOLD);
        if (!text || !gold || (FrameIsShown(text) != 0) == owned)
            return;
        FrameShow(text, owned);
        FrameShow(gold, !owned);
        FrameInvalidateLayout(id);
    }
    // Ignores a repeat of the current service and any number without a row in the table, so the
    // entry then keeps what it shows.
    void SetService(uint32_t service) {
        const FrameId id = frameId;
        const FrameId name = FrameGetChild(id, VN_GUILD_ENTRY_CHILD_NAME);
        if (!name || Service() == service || service >= GUILD_SERVICES)
            return;
        FrameSetUserData(name, service);
        if (const FrameId icon = FrameGetChild(id, VN_GUILD_ENTRY_CHILD_ICON)) {
            const uint32_t index = VnGuildServiceIcon(service);
            // There is nothing to draw for a service without an icon, or when the shared list
            // could not be made. The icon is then hidden, so that one from an earlier service does
            // not stay visible.
            FrameShow(icon, index != NO_ICON && s_icons);
            if (index != NO_ICON && s_icons)
                CtlImageListSet(icon, s_icons, (int32_t)index);
        }
        CtlTextSetCodedText(name, TextEncode(VnGuildServiceNameText(service)));
        if (const FrameId gold = FrameGetChild(id, VN_GUILD_ENTRY_CHILD_GOLD)) {
            // The gold control takes the address of the value, hence the local variable.
            const uint32_t price = VnGuildServicePrice(service);
            FrameSendMsg(gold, GM_GOLD_MSG_SET_VALUE, &price, nullptr);
        }
        // Present only in the detail panel; in a list row the lookup finds nothing and the step is
        // skipped.
        if (const FrameId desc = VnViewPage(id, VN_GUILD_ENTRY_CHILD_DESC))
            CtlTextMlSetCodedText(desc, TextEncode(VnGuildServiceDescText(service)));
        // The new name and price can differ in width from the old ones, so the row must be placed
        // again.
        FrameInvalidateLayout(id);
    }

    // Taken from the frame style once in OnCreate; measuring and layout depend on it.
    bool m_detail = false;
    // Shared by all entries. It exists from the first constructor to the last destructor and may
    // still be null in between if creation failed, which SetService checks.
    static HFrameImageList s_icons;
    static uint32_t        s_users;
};

HFrameImageList VnGuildServiceEntry::s_icons;
uint32_t        VnGuildServiceEntry::s_users;

// ---- the add-service page ----

constexpr uint32_t TEXT_INTRO = 985, TEXT_BUY = 982, TEXT_DONE = 1834;
constexpr uint32_t BUY_STYLE = 0x20100, CANCEL_STYLE = 0x20000, LIST_STYLE = 0x20000, LIST_PAGE_STYLE = 0x18000;
constexpr uint32_t DETAIL_STYLE = VN_GUILD_ENTRY_STYLE_DETAIL | 0x100;
constexpr float    SERVICE_BUTTON_MIN = 120;

// Lists the services on offer and buys one at a time. The selected list item decides what the
// detail panel and the buy button show. Buy records the service in m_pending, which keeps the
// button disabled until a result or a done message of this page's kind clears it; only done marks
// the service as owned.
class VnGuildAddService : public VnPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        // The kind must be tested before the header is cast to the longer message with words. On a
        // mismatch the page stays without children.
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_GUILD_ADD_SERVICE,
                         "service.service == CHAR_TRANSACTION_GUILD_ADD_SERVICE"))
            return;
        const UiMsgAccumWords* service = (const UiMsgAccumWords*)header;
        // The first word gives the services to list, the second those the guild already has. Only
        // the second is kept, since the list is filled once.
        const uint32_t         offered = VnGuildServiceMask(service->words[0]);
        m_owned = VnGuildServiceMask(service->words[1]);
        const FrameId id = frameId;
        PageInit(CHAR_TRANSACTION_GUILD_ADD_SERVICE, VN_GUILD_SERVICE_CHILD_MESSAGE);
        UiMsgSubscribe<UI_MSG_CHAR_TRANSACTION_DONE>(id);
        UiMsgSubscribe<UI_MSG_GOLD_CHANGED>(id);
        Text(id, 0, VN_GUILD_SERVICE_CHILD_INTRO, TextEncode(TEXT_INTRO), nullptr);
        if (const FrameId buy = Button(id, BUY_STYLE, VN_GUILD_SERVICE_CHILD_BUY, TEXT_BUY, nullptr))
            FrameSetTipPlacement(buy, 8, 1, Vec2{0, 0});
        Button(id, CANCEL_STYLE, VN_GUILD_SERVICE_CHILD_CANCEL, VN_TEXT_EXIT, nullptr);
        const CtlViewPageRecord page = {LIST_PAGE_STYLE, CtlFrameListSelectProc, 0};
        if (const FrameId view = FrameCreate(id, LIST_STYLE, VN_GUILD_SERVICE_CHILD_LIST, UiCtlViewProc,
                                             (uintptr_t)&page, nullptr))
            FrameAddClass(view, UiCtlPanelSkinProc, 0);
        FrameCreate(id, DETAIL_STYLE, VN_GUILD_SERVICE_CHILD_DETAIL, VnGuildServiceEntryProc, 0, nullptr);
        if (!FrameIsValid(id))
            return;
        if (const FrameId list = List()) {
            // Adding an item can end the page, so its validity is tested again on every round.
            for (uint32_t s = 0; s < GUILD_SERVICES && FrameIsValid(id); ++s) {
                // Bit s stands for service s: a mask of 0x6 lists services 1 and 2.
                if (!(offered & (1u << s)))
                    continue;
                const VnGuildEntryCreate entry = {s, (m_owned >> s) & 1};
                // The service number doubles as the item code. Selection and Done rely on this to
                // get from a list item to its service and back.
                CtlFrameListAddItem(list, 0, (int32_t)s, VnGuildServiceEntryProc, (uintptr_t)&entry);
            }
        }
        if (!FrameIsValid(id))
            return;
        // Sets the buy button and its tip for the initial selection; with none, the button is
        // disabled and has no tip.
        Refresh();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (Clicked(n, VN_GUILD_SERVICE_CHILD_BUY)) {
            Buy();
        } else if (Clicked(n, VN_GUILD_SERVICE_CHILD_CANCEL)) {
            Close();
        } else if (n->controlId == VN_GUILD_SERVICE_CHILD_LIST) {
            // A lost selection matters as much as a new one, because the buy button has to be
            // disabled again.
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED || n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                Refresh();
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData &&
                       ((const FrameMsgNotify*)n->notifyData)->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED) {
                // Goes through the button instead of calling Buy directly, so that a double click
                // and a press of the button end up in the same branch above.
                if (const FrameId buy = FrameGetChild(frameId, VN_GUILD_SERVICE_CHILD_BUY))
                    FrameSendMsg(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);
            }
        }
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (const UiMsgTransactionResult* r = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_RESULT>(msgId, payload)) {
            // Results of other transactions, or ones arriving while this page waits for nothing,
            // are left alone.
            if (r->kind != m_kind || !Waiting())
                return 0;
            // Cleared before RefreshBuy, which keeps the button disabled while a service is
            // pending. The player can then try again.
            m_pending = VN_GUILD_SERVICE_NONE;
            RefreshBuy();
            return VnPage::OnUiMsg(msgId, payload, reply, answered);
        }
        if (const UiMsgTransactionKind* d = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_DONE>(msgId, payload)) {
            if (d->kind == m_kind && Waiting())
                Done();
        } else if (UiMsgPayload<UI_MSG_GOLD_CHANGED>(msgId, payload)) {
            // A change of gold can make the selected service affordable or not, and changes the
            // missing amount in the tip.
            RefreshBuy();
        }
        return 0;
    }
    // Carves the page up from the outside: the intro at the top, one empty line, the buttons at
    // the bottom, then the detail panel. The list gets what remains, so it must be placed last.
    void OnLayout(const FrameMsgLayout* l) override {
        Answer(0);
        if (!l)
            return;
        const FrameId id = frameId;
        FrameRectF    m = {0, 0, l->width, l->height};
        const float   line = FrameGetLineHeight(id);
        if (const FrameId intro = FrameGetChild(id, VN_GUILD_SERVICE_CHILD_INTRO))
            FrameMarginsPlace(intro, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_CONSUME_V, &m, nullptr);
        FrameMarginsInset(line, FRAME_MARGINS_TOP, &m);
        PlaceButtonRow(id, VN_GUILD_SERVICE_CHILD_CANCEL, VN_GUILD_SERVICE_CHILD_BUY, SERVICE_BUTTON_MIN, &m);
        if (const FrameId detail = FrameGetChild(id, VN_GUILD_SERVICE_CHILD_DETAIL)) {
            const float height = FrameMeasure(detail, {m.x1 - m.x0, m.y1 - m.y0}).y;
            // The detail panel may take at most half of what is left; otherwise it is hidden in
            // favour of the list. A panel 150 high needs at least 300: with 280 the limit is 140
            // and it is not shown. This is decided anew on every layout.
            const bool  fits = height <= (m.y1 - m.y0) / 2;
            FrameShow(detail, fits);
            if (fits) {
                FrameMarginsParams p = {};
                p.inputMask = FrameMarginsParams::INPUT_HEIGHT;
                p.height = height;
                FrameMarginsPlace(detail, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_H | FRAME_MARGINS_CONSUME_V, &m,
                                  &p);
            }
        }
        if (const FrameId view = FrameGetChild(id, VN_GUILD_SERVICE_CHILD_LIST))
            FrameMarginsPlace(view, FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V, &m, nullptr);
    }

private:
    FrameId List() const { return VnViewPage(frameId, VN_GUILD_SERVICE_CHILD_LIST); }
    // The record starts zeroed, so a missing list reads as no selection. The cast to unsigned
    // turns a negative code into a large number, which fails the range test as well.
    uint32_t Selection() const {
        CtlFrameListSelection s = {};
        if (const FrameId list = List())
            FrameSendMsg(list, CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &s);
        return s.hasSelection && (uint32_t)s.code < GUILD_SERVICES ? (uint32_t)s.code : VN_GUILD_SERVICE_NONE;
    }
    // The range test comes before the shift, so VN_GUILD_SERVICE_NONE or another number outside
    // the table counts as not owned.
    bool Owned(uint32_t service) const { return service < GUILD_SERVICES && ((m_owned >> service) & 1); }
    void Refresh() {
        RefreshBuy();
        RefreshDetail();
    }
    void RefreshBuy() {
        const FrameId buy = FrameGetChild(frameId, VN_GUILD_SERVICE_CHILD_BUY);
        if (!buy)
            return;
        const uint32_t s = Selection();
        const uint32_t gold = GmGoldCharacter();
        // The button is enabled only with no purchase on its way, a service selected that is not
        // owned yet, and enough gold; gold equal to the price is enough.
        FrameEnable(buy, m_pending == VN_GUILD_SERVICE_NONE && s != VN_GUILD_SERVICE_NONE && !Owned(s) &&
                             gold >= VnGuildServicePrice(s));
        // Cleared first because there may be no new tip: once the player has the gold,
        // VnGuildServiceBuyTip returns null and the old shortage text would otherwise stay.
        FrameClearTip(buy);
        if (const wchar_t* tip = s != VN_GUILD_SERVICE_NONE ? VnGuildServiceBuyTip(s, Owned(s), gold) : nullptr)
            UiTipSetText(buy, 0, tip);
    }
    void RefreshDetail() {
        const FrameId  detail = FrameGetChild(frameId, VN_GUILD_SERVICE_CHILD_DETAIL);
        const uint32_t s = Selection();
        // Without a selection the panel keeps the last service it showed.
        if (!detail || s == VN_GUILD_SERVICE_NONE)
            return;
        FrameSendMsg(detail, VN_GUILD_ENTRY_MSG_SERVICE, (const void*)(uintptr_t)s, nullptr);
        FrameSendMsg(detail, VN_GUILD_ENTRY_MSG_OWNED, (const void*)(uintptr_t)Owned(s), nullptr);
    }
    // Checks the state again before sending, then sends the price along with the service. With
    // nothing selected the price is 0xFFFFFFFF, and the test on the selection refuses.
    void Buy() {
        const uint32_t s = Selection();
        const uint32_t price = VnGuildServicePrice(s);
        // The button's enabled state keeps these from arising.
        if (m_pending != VN_GUILD_SERVICE_NONE || s == VN_GUILD_SERVICE_NONE || Owned(s) || price > GmGoldCharacter()) {
            LogMsg(LOG_WARNING, "Guild services: buying service %u refused", s);
            return;
        }
        const bool sent = CharCliGuildServiceAdd(s, price, 0, nullptr);
        // Called whether or not the request was sent. m_pending is set only after a send that
        // worked, so a failed one leaves nothing waiting for an answer.
        Issued(sent);
        if (sent)
            m_pending = s;
        RefreshBuy();
    }
    // Finishes a purchase the server confirmed. The waiting state is cleared first, so every way
    // out leaves the page ready for the next purchase.
    void Done() {
        m_issued = false;
        // Copied before m_pending is reset. The current selection cannot be used instead, since
        // the player may have chosen another service in the meantime.
        const uint32_t s = m_pending;
        m_pending = VN_GUILD_SERVICE_NONE;
        const FrameId list = List();
        const FrameId entry = list ? CtlFrameListGetItemFrameId(list, (int32_t)s) : 0;
        if (!entry) {
            LogMsg(LOG_WARNING, "Guild services: service %u done but not listed; ignored", s);
            RefreshBuy();
            return;
        }
        // Any payload other than null means owned; the list row swaps its price for the owned
        // text.
        FrameSendMsg(entry, VN_GUILD_ENTRY_MSG_OWNED, (const void*)(uintptr_t)1, nullptr);
        LinksGet<UiLinks>().commPrintCoded(
            CHANNEL_NOTICE, TextEncodeParams(TEXT_DONE, TEXT_PARAM_CODED1, TextEncode(VnGuildServiceNameText(s)), 0));
        // Must come before the refreshes below, because both ask Owned, which reads this mask.
        m_owned |= 1u << s;
        // The detail panel shows the selected service, so it changes only if that is still the one
        // just bought.
        if (Selection() == s)
            RefreshDetail();
        RefreshBuy();
    }

    // One bit for each service, bit 0 being service 0. Loaded in OnCreate and extended by Done.
    uint32_t m_owned = 0;
    // The service whose purchase was sent and not yet answered, or VN_GUILD_SERVICE_NONE.
    uint32_t m_pending = VN_GUILD_SERVICE_NONE;
};

// ---- the faction page ----

struct FactionRow {
    uint32_t stat, otherStat, pointsText;
    uint32_t ready, otherAllegiance, few, otherAlliance, half, noGuild;
    uint32_t confirmTitle, confirmPrompt;
};
// Indexed by faction, so only 0 and 1 are valid. The stats mirror each other: faction 0 has 1 as
// its own and 3 as the other, faction 1 the reverse.
const FactionRow s_factions[2] = {
    {1, 3, 1012, 1011, 1013, 1014, 1015, 1016, 1017, 1021, 1020},
    {3, 1, 1018, 31190, 31191, 31192, 31193, 31194, 31195, 1022, 1019},
};

constexpr uint32_t TEXT_ADJUST = 1010, TEXT_NAME_HINT = 1009;
constexpr uint32_t POINTS_STYLE = 0x8300, STATUS_STYLE = 0x300, CONFIRM_STYLE = 0x300, FACTION_BUTTON_STYLE = 0x20300;
constexpr uint32_t CONFIRM_SKIN = 4, CONFIRM_EDIT_STYLE = 0x92E400;
constexpr int32_t  POINTS_TEXT_STYLE = 3, CONFIRM_TITLE_TEXT_STYLE = 8;
// Bits of VnGuildAdjustFaction::m_flags: the typed name matches, and a pledge was sent and not yet
// answered.
constexpr uint32_t FLAG_MATCH = 0x1, FLAG_ISSUED = 0x2;
// Key given to FrameDecodeText and compared in OnDecodedText to recognise the answer.
constexpr uint32_t DECODE_NAME = 1;
constexpr float    FACTION_WIDTH = 272, FACTION_BUTTON_MIN = 120;
// Divides the shortfall texts: 2499 points give the few text, 2500 the half text.
constexpr uint32_t HALF_POINTS = 2500;

// The name of the alliance's leading guild, empty when none (guild id 0
// would name the own guild).
const wchar_t* LeadingGuildName() {
    const uint32_t leader = GuildCliGetAllianceLeader();
    const wchar_t* name = leader ? GuildCliGetName(leader) : nullptr;
    // Null becomes an empty string, so callers can pass the result straight on as a text
    // parameter.
    return name ? name : L"";
}

// A box in which the player types the character's name to unlock the pledge. The name belongs to
// the page: it either pushes it with SET_NAME or fills a buffer when the box asks. The box keeps
// only whether the typed text matches and reports when that changes.
class VnGuildFactionConfirm : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // The parameter is the faction number itself. A missing message is turned into 2, which
        // the range test then refuses, leaving the box without children.
        const uint32_t faction = create ? (uint32_t)create->createParam : 2;
        if (faction > 1)
            return;
        m_faction = faction;
        const FrameId id = frameId;
        if (const FrameId title = FrameCreate(id, 0, VN_GUILD_CONFIRM_CHILD_TITLE, CtlTextMlProc, 0, nullptr)) {
            CtlTextMlSetCodedText(title, TextEncode(s_factions[faction].confirmTitle));
            FrameSetTextStyle(title, CONFIRM_TITLE_TEXT_STYLE);
            FrameSetMouseFlags(title, 0, ~0u);
        }
        if (const FrameId prompt = FrameCreate(id, 0, VN_GUILD_CONFIRM_CHILD_PROMPT, CtlTextMlProc, 0, nullptr))
            FrameSetMouseFlags(prompt, 0, ~0u);
        if (const FrameId edit =
                FrameCreate(id, CONFIRM_EDIT_STYLE, VN_GUILD_CONFIRM_CHILD_EDIT, GmCtlEditBoxProc, 0, nullptr)) {
            CtlEditSetMaxChars(edit, VN_GUILD_NAME_CHARS + 1);
            CtlEditSetHint(edit, TextEncode(TEXT_NAME_HINT));
        }
    }
    // Passes the box's state on to the edit field; the page uses this to block typing while a
    // pledge is on its way.
    void OnEnable(uintptr_t enable) override {
        if (const FrameId edit = FrameGetChild(frameId, VN_GUILD_CONFIRM_CHILD_EDIT))
            FrameEnable(edit, enable != 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == VN_GUILD_CONFIRM_MSG_CAN_EXECUTE) {
            if (reply)
                *(uint32_t*)reply = m_match;
        } else if (msgId == VN_GUILD_CONFIRM_MSG_SET_NAME) {
            const wchar_t* name = payload ? (const wchar_t*)payload : L"";
            if (const FrameId prompt = FrameGetChild(frameId, VN_GUILD_CONFIRM_CHILD_PROMPT))
                CtlTextMlSetCodedText(prompt, TextEncodeParams(s_factions[m_faction].confirmPrompt, TEXT_PARAM_STR1,
                                                               name, TEXT_PARAM_STR1 + 1, LeadingGuildName(), 0));
            // Text may already have been typed before the name arrived, so the match is worked out
            // again. No notification is sent from here; the page asks with CAN_EXECUTE straight
            // afterwards.
            m_match = Matches(name);
        } else {
            return 0;
        }
        *answered = true;
        return 1;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != VN_GUILD_CONFIRM_CHILD_EDIT)
            return;
        if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            wchar_t name[VN_GUILD_NAME_CHARS + 1] = {};
            // The page writes the name into this buffer while the notification runs. If it has no
            // name the buffer stays empty, and Matches says no.
            FrameNotify(frameId, VN_GUILD_CONFIRM_NOTIFY_NAME, (uintptr_t)name, 0);
            const bool match = Matches(name);
            // Only a change is reported, not every keystroke.
            if (match != m_match) {
                m_match = match;
                FrameNotify(frameId, VN_GUILD_CONFIRM_NOTIFY_MATCH, match, 0);
            }
        } else if (n->notifyId == CTL_EDIT_NOTIFY_ENTER && m_match) {
            FrameNotify(frameId, VN_GUILD_CONFIRM_NOTIFY_EXECUTE, 0, 0);
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        Answer(0);
        if (l)
            Arrange(l->width, l->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {m->width, Arrange(m->width, 0, false)};
        Answer(0);
    }

private:
    // An empty name matches nothing: the player's name may not be known yet.
    bool Matches(const wchar_t* name) const {
        // Reads the edit field afresh on each call and compares up to VN_GUILD_NAME_CHARS
        // characters with the given name.
        const FrameId edit = FrameGetChild(frameId, VN_GUILD_CONFIRM_CHILD_EDIT);
        if (!edit || !name || !*name)
            return false;
        wchar_t typed[VN_GUILD_NAME_CHARS + 1] = {};
        CtlEditGetText(edit, VN_GUILD_NAME_CHARS + 1, typed);
        return StrCmp(typed, name, VN_GUILD_NAME_CHARS) == 0;
    }
    // Stacks title, prompt and edit from the top down, y pointing up, and returns the height used.
    // OnMeasure runs it without placing, so measured and actual layout cannot drift apart. With a
    // line of 12 and heights of 20, 30 and 18 it uses 32 + 42 + 24 = 98, and in a box of that
    // height the edit starts at y = 6.
    float Arrange(float width, float height, bool place) {
        const float line = FrameGetStyleLineHeight(0);
        float       y = height, used = 0;
        for (int32_t code : {VN_GUILD_CONFIRM_CHILD_TITLE, VN_GUILD_CONFIRM_CHILD_PROMPT, VN_GUILD_CONFIRM_CHILD_EDIT}) {
            const FrameId c = FrameGetChild(frameId, code);
            if (!c)
                continue;
            const float h = FrameMeasure(c, {width, 0}).y;
            const float gap = code == VN_GUILD_CONFIRM_CHILD_EDIT ? line / 2 : line;
            if (place)
                FrameSetRect(c, {0, y - h}, {width, h});
            y -= h + gap;
            used += h + gap;
        }
        return used;
    }

    // An index into s_factions, kept at 0 or 1 by the test in OnCreate.
    uint32_t m_faction = 0;
    bool     m_match = false;
};

// The page for pledging faction points. What it shows follows from Now: a status text in every
// case, the points line once the allegiances agree, and the confirm box and button once the points
// suffice as well. The button also needs a matching name and no pledge on its way.
class VnGuildAdjustFaction : public VnPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_GUILD_ADJUST_FACTION,
                         "service.service == CHAR_TRANSACTION_GUILD_ADJUST_FACTION"))
            return;
        const uint32_t faction = ((const UiMsgAccumWords*)header)->words[0];
        // The number indexes the two rows of s_factions, so anything above 1 is refused. m_valid
        // then stays false and Refresh does nothing.
        if (faction > 1) {
            LogMsg(LOG_WARNING, "Guild faction: faction %u from the server; page refused", faction);
            return;
        }
        m_faction = faction;
        m_valid = true;
        const FrameId    id = frameId;
        const FactionRow& row = s_factions[faction];
        PageInit(CHAR_TRANSACTION_GUILD_ADJUST_FACTION, VN_GUILD_FACTION_CHILD_MESSAGE);
        UiMsgSubscribe<UI_MSG_CHAR_TRANSACTION_DONE>(id);
        // This and the guild messages below are the events that can change what Now computes, so
        // OnUiMsg answers them with a refresh.
        UiMsgSubscribe<UI_MSG_CHAR_STAT_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_INFO>(id);
        UiMsgSubscribe<UI_MSG_GUILD_RESET>(id);
        UiMsgSubscribe<UI_MSG_GUILD_FACTION_CHANGED>(id);
        if (const FrameId points = Text(id, POINTS_STYLE, VN_GUILD_FACTION_CHILD_POINTS,
                                        TextEncodeParams(row.pointsText, TEXT_PARAM_NUM1, VN_GUILD_FACTION_POINTS,
                                                         TEXT_PARAM_NUM1 + 1, VN_GUILD_FACTION_POINTS, 0),
                                        nullptr))
            FrameSetTextStyle(points, POINTS_TEXT_STYLE);
        if (const FrameId status = FrameCreate(id, STATUS_STYLE, VN_GUILD_FACTION_CHILD_STATUS, CtlTextMlProc, 0, nullptr))
            FrameSetMouseFlags(status, 0, ~0u);
        // The faction number is handed over as the creation parameter; the box picks its own texts
        // with it.
        if (const FrameId box = FrameCreate(id, CONFIRM_STYLE, VN_GUILD_FACTION_CHILD_CONFIRM, VnGuildFactionConfirmProc,
                                            faction, nullptr))
            FrameAddClass(box, UiCtlPanelSkinProc, CONFIRM_SKIN);
        if (const FrameId adjust = Button(id, FACTION_BUTTON_STYLE, VN_GUILD_FACTION_CHILD_ADJUST, TEXT_ADJUST, nullptr))
            FrameEnable(adjust, false);
        Button(id, FACTION_BUTTON_STYLE, VN_GUILD_FACTION_CHILD_CANCEL, VN_TEXT_EXIT, nullptr);
        if (!FrameIsValid(id))
            return;
        // The name comes in coded form and must be decoded before it can be compared with typed
        // text. Until OnDecodedText delivers it, m_name is empty and nothing typed can match.
        const wchar_t* coded = CharCliPlayerGetName(MissionCliGetPlayerId());
        if (coded)
            FrameDecodeText(id, coded, DECODE_NAME);
        else
            LogMsg(LOG_WARNING, "Guild faction: the player has no name yet");
        Refresh();
    }
    void OnDecodedText(const FrameMsgTextDecoded* t) override {
        if (!t || t->key != DECODE_NAME || !m_valid)
            return;
        // A failed decoding without text gives an empty name rather than a null pointer.
        ChatNameCopy(m_name, t->text ? t->text : L"", VN_GUILD_NAME_CHARS + 1);
        if (const FrameId box = FrameGetChild(frameId, VN_GUILD_FACTION_CHILD_CONFIRM)) {
            FrameSendMsg(box, VN_GUILD_CONFIRM_MSG_SET_NAME, m_name, nullptr);
            // SET_NAME sends no notification, so the match is asked for here. It starts at 0 in
            // case the box leaves it unwritten.
            uint32_t match = 0;
            FrameSendMsg(box, VN_GUILD_CONFIRM_MSG_CAN_EXECUTE, nullptr, &match);
            m_flags = (m_flags & ~FLAG_MATCH) | (match ? FLAG_MATCH : 0);
        }
        Refresh();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (Clicked(n, VN_GUILD_FACTION_CHILD_ADJUST)) {
            Adjust();
        } else if (Clicked(n, VN_GUILD_FACTION_CHILD_CANCEL)) {
            Close();
        } else if (n->controlId == VN_GUILD_FACTION_CHILD_CONFIRM) {
            if (n->notifyId == VN_GUILD_CONFIRM_NOTIFY_MATCH) {
                m_flags = (m_flags & ~FLAG_MATCH) | (n->notifyData ? FLAG_MATCH : 0);
                RefreshButton();
            } else if (n->notifyId == VN_GUILD_CONFIRM_NOTIFY_EXECUTE) {
                // Enter in the box presses the button, so both ways arrive at the Adjust branch
                // above.
                if (const FrameId adjust = FrameGetChild(frameId, VN_GUILD_FACTION_CHILD_ADJUST))
                    FrameSendMsg(adjust, CTL_BTN_MSG_CLICK, nullptr, nullptr);
            } else if (n->notifyId == VN_GUILD_CONFIRM_NOTIFY_NAME && n->notifyData) {
                // Fills the buffer on the box's stack while its notification is still running.
                // Both sides use VN_GUILD_NAME_CHARS + 1 as the size and must be changed together.
                StrCopy((wchar_t*)n->notifyData, m_name, VN_GUILD_NAME_CHARS + 1);
            }
        }
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (const UiMsgTransactionResult* r = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_RESULT>(msgId, payload)) {
            if (r->kind != m_kind || !Waiting())
                return 0;
            // The flag goes down before the refreshes, which would otherwise leave the box and the
            // button disabled. The base class handles the result itself in between.
            m_flags &= ~FLAG_ISSUED;
            VnPage::OnUiMsg(msgId, payload, reply, answered);
            RefreshBox();
            RefreshButton();
        } else if (const UiMsgTransactionKind* d = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_DONE>(msgId, payload)) {
            if (d->kind != m_kind || !Waiting())
                return 0;
            m_issued = false;
            m_flags &= ~FLAG_ISSUED;
            RefreshBox();
            RefreshButton();
        } else if (const UiMsgStat* s = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload)) {
            // Compared with both stats of the faction's row; changes to other stats need no new
            // status.
            if (s->stat == s_factions[m_faction].stat || s->stat == s_factions[m_faction].otherStat)
                Refresh();
        } else if (msgId == UI_MSG_GUILD_INFO || msgId == UI_MSG_GUILD_RESET || msgId == UI_MSG_GUILD_FACTION_CHANGED) {
            Refresh();
        }
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        Answer(0);
        if (l)
            Arrange(l->width, l->height, true);
    }
    // Asks for a fixed width whatever is offered, and for the height Arrange finds at that width.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {FACTION_WIDTH, Arrange(FACTION_WIDTH, 0, false)};
        Answer(0);
    }

private:
    // The player's situation at one moment. base means in a guild, with no opposing allegiance,
    // and an alliance of this faction; full adds enough points to pledge.
    struct Standing {
        bool     base, full;
        uint32_t allegiance, allianceFaction, points;
    };
    // Computed from the client data on every call and not stored, so no refresh can work with old
    // values.
    Standing Now() const {
        Standing s = {};
        const bool inGuild = GuildCliGetPlayerGuildId() != 0;
        s.allegiance = CharCliFactionCompare();
        uint32_t alliancePoints = 0;
        // Preset, so that a call which sets nothing reads as an alliance without a faction.
        s.allianceFaction = GUILD_NO_FACTION;
        GuildCliGetAllianceFaction(&s.allianceFaction, &alliancePoints);
        s.points = CharCliStatGet(s_factions[m_faction].stat);
        s.base = inGuild && (s.allegiance == VN_GUILD_FACTION_NONE || s.allegiance == m_faction) &&
                 s.allianceFaction == m_faction;
        s.full = s.base && s.points >= VN_GUILD_FACTION_POINTS;
        return s;
    }
    void Refresh() {
        if (!m_valid)
            return;
        const FrameId  id = frameId;
        const Standing s = Now();
        if (const FrameId points = FrameGetChild(id, VN_GUILD_FACTION_CHILD_POINTS)) {
            // Visibility is changed only when it differs, because each change costs a new layout.
            if ((FrameIsShown(points) != 0) != s.base) {
                FrameShow(points, s.base);
                FrameInvalidateLayout(id);
            }
        }
        if (const FrameId status = FrameGetChild(id, VN_GUILD_FACTION_CHILD_STATUS)) {
            const uint32_t text = VnGuildFactionStatusText(m_faction, GuildCliGetPlayerGuildId() != 0, s.allegiance,
                                                           s.allianceFaction, s.points);
            // The same parameters are passed whichever status text was chosen; each text can use
            // the ones it needs.
            CtlTextMlSetCodedText(status, TextEncodeParams(text, TEXT_PARAM_NUM1, s.allianceFaction, TEXT_PARAM_NUM1 + 1,
                                                           s.points, TEXT_PARAM_NUM1 + 2, VN_GUILD_FACTION_POINTS,
                                                           TEXT_PARAM_STR1, m_name, TEXT_PARAM_STR1 + 1,
                                                           LeadingGuildName(), 0));
        }
        RefreshBox();
        RefreshButton();
    }
    void RefreshBox() {
        const FrameId box = FrameGetChild(frameId, VN_GUILD_FACTION_CHILD_CONFIRM);
        if (!box)
            return;
        const bool full = Now().full;
        if ((FrameIsShown(box) != 0) != full) {
            FrameShow(box, full);
            FrameInvalidateLayout(frameId);
        }
        // Locked while a pledge is on its way; the box's OnEnable carries this over to the edit
        // field.
        FrameEnable(box, !(m_flags & FLAG_ISSUED));
    }
    void RefreshButton() {
        const FrameId adjust = FrameGetChild(frameId, VN_GUILD_FACTION_CHILD_ADJUST);
        if (!adjust)
            return;
        const bool full = Now().full;
        if ((FrameIsShown(adjust) != 0) != full) {
            FrameShow(adjust, full);
            FrameInvalidateLayout(frameId);
        }
        // Needs the standing, the matching name and no pledge on its way, all three together.
        FrameEnable(adjust, full && (m_flags & FLAG_MATCH) && !(m_flags & FLAG_ISSUED));
    }
    void Adjust() {
        // Refuses a second pledge until the result or done message of the first has cleared the
        // flag.
        if (m_flags & FLAG_ISSUED) {
            LogMsg(LOG_WARNING, "Guild faction: a second pledge while one is on its way; ignored");
            return;
        }
        const bool sent = CharCliGuildAdjustFaction(0, m_faction, VN_GUILD_FACTION_POINTS);
        Issued(sent);
        if (sent)
            m_flags |= FLAG_ISSUED;
        RefreshBox();
        RefreshButton();
    }
    // Status and points are stacked from the top, the buttons sit at the bottom and the box goes
    // under the texts. With a line of 12, a status of 30, points of 14, buttons of 24 and a box of
    // 90, the height is 42 + 26 + 24 + 90 = 182. The box then spans 24 to 114, ending right on the
    // buttons.
    float Arrange(float width, float height, bool place) {
        const FrameId id = frameId;
        const float   line = FrameGetStyleLineHeight(0);
        float         top = height, used = 0;
        for (int32_t code : {VN_GUILD_FACTION_CHILD_STATUS, VN_GUILD_FACTION_CHILD_POINTS}) {
            const FrameId c = FrameGetChild(id, code);
            if (!c || !FrameIsShown(c))
                continue;
            const float h = FrameMeasure(c, {width, 0}).y;
            if (place)
                FrameSetRect(c, {0, top - h}, {width, h});
            top -= h + line;
            used += h + line;
        }
        float right = width, buttons = 0;
        for (int32_t code : {VN_GUILD_FACTION_CHILD_CANCEL, VN_GUILD_FACTION_CHILD_ADJUST}) {
            const FrameId c = FrameGetChild(id, code);
            if (!c || !FrameIsShown(c))
                continue;
            const Vec2 size = FrameMeasure(c, {width, 0});
            // Laid from right to left with a minimum width. In a page 272 wide, two narrow buttons
            // start at 152 for cancel and 32 for adjust.
            const float w = std::max(size.x, FACTION_BUTTON_MIN);
            if (place)
                FrameSetRect(c, {right - w, 0}, {w, size.y});
            right -= w;
            buttons = std::max(buttons, size.y);
        }
        // The buttons share one row, so only the taller counts.
        used += buttons;
        if (const FrameId box = FrameGetChild(id, VN_GUILD_FACTION_CHILD_CONFIRM); box && FrameIsShown(box)) {
            const float h = FrameMeasure(box, {width, 0}).y;
            if (place)
                FrameSetRect(box, {0, top - h}, {width, h});
            used += h;
        }
        return used;
    }

    uint32_t m_faction = 0;
    uint32_t m_flags = 0;
    // Set once OnCreate has accepted the faction; Refresh and OnDecodedText do nothing without it.
    bool     m_valid = false;
    // The player's decoded name, empty until it is known. It goes into the status text and is lent
    // to the confirm box.
    wchar_t  m_name[VN_GUILD_NAME_CHARS + 1] = {};
};

// ---- the register page ----

constexpr uint32_t TEXT_INFO = 1032, TEXT_REGISTER = 35, TEXT_NAME_LABEL = 1025, TEXT_TAG_LABEL = 1026;
constexpr uint32_t NAMES_STYLE = 0x20100, REGISTER_BUTTON_STYLE = 0x20000, REGISTER_GOLD_STYLE = 0x20100;
// What the register page currently shows: nothing built, the note for a guild member, or the form.
constexpr uint32_t MODE_UNINITIALIZED = 0, MODE_MEMBER = 1, MODE_FORM = 2;
constexpr uint32_t RESULT_NAME_TAKEN = 14;
constexpr int32_t  LABEL_TEXT_STYLE = 7;
constexpr float    REGISTER_BUTTON_MIN = 100;

// The form's two inputs with their labels, hosted as the page of a view. It forwards changes to
// its parent and answers for both inputs, so the register page never deals with the name creators
// itself.
class VnGuildRegisterNames : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        for (const auto& [code, text] : {std::pair{VN_GUILD_NAMES_CHILD_NAME_LABEL, TEXT_NAME_LABEL},
                                         std::pair{VN_GUILD_NAMES_CHILD_TAG_LABEL, TEXT_TAG_LABEL}})
            if (const FrameId label = Text(id, 0, code, TextEncode(text), nullptr)) {
                FrameSetTextStyle(label, LABEL_TEXT_STYLE);
                CtlTextSetColor(label, COLOR_SELECTED);
            }
        const FrameId name = FrameCreate(id, 0, VN_GUILD_NAMES_CHILD_NAME, UiNameCreatorProc,
                                         UI_NAME_CREATOR_GUILD_NAME, nullptr);
        FrameCreate(id, 0, VN_GUILD_NAMES_CHILD_TAG, UiNameCreatorProc, UI_NAME_CREATOR_GUILD_TAG, nullptr);
        // The focus goes to the edit inside the name creator, so the player can type the guild
        // name at once.
        if (name && FrameIsValid(id))
            FrameSetFocus(FrameGetChild(name, UI_NAME_CREATOR_CHILD_EDIT));
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->notifyId == UI_NAME_CREATOR_NOTIFY_CHANGED &&
            (n->controlId == VN_GUILD_NAMES_CHILD_NAME || n->controlId == VN_GUILD_NAMES_CHILD_TAG))
            FrameNotify(frameId, VN_GUILD_NAMES_NOTIFY_CHANGED, 0, 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == VN_GUILD_NAMES_MSG_GET_NAME || msgId == VN_GUILD_NAMES_MSG_GET_TAG) {
            const int32_t code = msgId == VN_GUILD_NAMES_MSG_GET_NAME ? VN_GUILD_NAMES_CHILD_NAME : VN_GUILD_NAMES_CHILD_TAG;
            // The payload is the number of characters without the terminator and the reply is the
            // buffer, which needs room for one more; hence the + 1 on the way down. The buffer is
            // emptied first, so a missing creator gives an empty string.
            if (reply) {
                *(wchar_t*)reply = 0;
                if (const FrameId creator = FrameGetChild(frameId, code))
                    FrameSendMsg(creator, UI_NAME_CREATOR_MSG_GET_NAME, (const void*)((uintptr_t)payload + 1), reply);
            }
        } else if (msgId == VN_GUILD_NAMES_MSG_IS_VALID) {
            uint32_t valid = 1;
            for (int32_t code : {VN_GUILD_NAMES_CHILD_NAME, VN_GUILD_NAMES_CHILD_TAG}) {
                // Starts at 0, so a creator that is missing or does not answer makes the whole
                // form invalid.
                uint32_t one = 0;
                if (const FrameId creator = FrameGetChild(frameId, code))
                    FrameSendMsg(creator, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &one);
                valid &= one;
            }
            if (reply)
                *(uint32_t*)reply = valid;
        } else {
            return 0;
        }
        *answered = true;
        return 1;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        Answer(0);
        if (l)
            Arrange(l->width, l->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {m->width, Arrange(m->width, 0, false)};
        Answer(0);
    }

private:
    // Walks down from the top with a gap after each row. With a line of 12, labels of 14 and
    // inputs of 20 it uses 20 + 44 + 20 + 20 = 104. Rows keep their measured width but are cut to
    // the width available.
    float Arrange(float width, float height, bool place) {
        const float line = FrameGetLineHeight(frameId);
        const std::pair<int32_t, float> rows[] = {{VN_GUILD_NAMES_CHILD_NAME_LABEL, line / 2},
                                                  {VN_GUILD_NAMES_CHILD_NAME, 2 * line},
                                                  {VN_GUILD_NAMES_CHILD_TAG_LABEL, line / 2},
                                                  {VN_GUILD_NAMES_CHILD_TAG, 0}};
        float y = height, used = 0;
        for (const auto& [code, gap] : rows) {
            const FrameId c = FrameGetChild(frameId, code);
            if (!c)
                continue;
            const Vec2 size = FrameMeasure(c, {width, 0});
            if (place)
                FrameSetRect(c, {0, y - size.y}, {std::min(size.x, width), size.y});
            y -= size.y + gap;
            used += size.y + gap;
        }
        return used;
    }
};

// Shows a guild member a note and everyone else a form. While it is open, guild messages move it
// on: joining closes the form, and losing the guild turns the note into a form. The server's
// answer to a registration either shows a message or closes the page.
class VnGuildRegister : public VnPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_GUILD_REGISTER,
                         "tabDesc->service == CHAR_TRANSACTION_GUILD_REGISTER"))
            return;
        // The price comes with the message that opens the page; it is displayed, checked against
        // the player's gold and sent back with the request.
        m_price = header->value;
        PageInit(CHAR_TRANSACTION_GUILD_REGISTER, VN_GUILD_REGISTER_CHILD_MESSAGE);
        UiMsgSubscribe<UI_MSG_CHAR_TRANSACTION_DONE>(frameId);
        if (GuildCliGetPlayerGuildId())
            BuildInfo();
        else
            BuildForm();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (Clicked(n, VN_GUILD_REGISTER_CHILD_REGISTER))
            Register();
        else if (Clicked(n, VN_GUILD_REGISTER_CHILD_CANCEL))
            Close();
        else if (n->controlId == VN_GUILD_REGISTER_CHILD_NAMES && n->notifyId == VN_GUILD_NAMES_NOTIFY_CHANGED)
            RefreshButton();
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgTransactionResult* r = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_RESULT>(msgId, payload)) {
            if (r->kind != m_kind || !Waiting())
                return 0;
            // Cleared before RefreshButton, which asks Waiting and would otherwise judge the page
            // by its old state.
            m_issued = false;
            RefreshButton();
            const uint32_t text = VnTransactionResultText(m_kind, r->result);
            // Only the name-taken result has the entered name put into its text.
            ShowBox(r->result == RESULT_NAME_TAKEN ? TextEncodeParams(text, TEXT_PARAM_STR1, m_entered, 0)
                                                   : TextEncode(text));
        } else if (const UiMsgTransactionKind* d = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_DONE>(msgId, payload)) {
            if (d->kind != m_kind || !Waiting())
                return 0;
            m_issued = false;
            Close();
        } else if (msgId == UI_MSG_GUILD_INFO) {
            Close();
        } else if (msgId == UI_MSG_GUILD_RESET) {
            // A member lost the guild: the note is taken down child by child and the form is built
            // in its place. If the form is already there, nothing changes.
            if (m_mode == MODE_MEMBER) {
                for (int32_t code = 0; code <= VN_GUILD_REGISTER_CHILD_MESSAGE; ++code)
                    if (const FrameId c = FrameGetChild(frameId, code))
                        FrameDestroy(c);
                // BuildForm subscribes to this message again, so the subscription made by
                // BuildInfo is given up first.
                FrameMsgUnsubscribe(frameId, UI_MSG_GUILD_RESET);
                m_mode = MODE_UNINITIALIZED;
            }
            if (m_mode != MODE_FORM && FrameIsValid(frameId))
                BuildForm();
        } else if (UiMsgPayload<UI_MSG_GOLD_CHANGED>(msgId, payload)) {
            RefreshButton();
        }
        return 0;
    }
    // Serves both modes, as children the current mode lacks are skipped. The names come last and
    // fill what the button row and the price leave free.
    void OnLayout(const FrameMsgLayout* l) override {
        Answer(0);
        if (!l)
            return;
        const FrameId id = frameId;
        FrameRectF    m = {0, 0, l->width, l->height};
        if (const FrameId info = FrameGetChild(id, VN_GUILD_REGISTER_CHILD_INFO)) {
            FrameMarginsParams p = {};
            FrameMarginsPlace(info, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &m, &p);
        }
        PlaceButtonRow(id, VN_GUILD_REGISTER_CHILD_CANCEL, VN_GUILD_REGISTER_CHILD_REGISTER, REGISTER_BUTTON_MIN, &m);
        if (const FrameId gold = FrameGetChild(id, VN_GUILD_REGISTER_CHILD_GOLD))
            FrameMarginsPlace(gold, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_V, &m, nullptr);
        if (const FrameId names = FrameGetChild(id, VN_GUILD_REGISTER_CHILD_NAMES))
            FrameMarginsPlace(names, FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V, &m, nullptr);
    }

private:
    void BuildInfo() {
        const FrameId id = frameId;
        m_mode = MODE_MEMBER;
        const wchar_t* guild = GuildCliGetOwnName();
        // An unknown guild name becomes an empty string.
        Text(id, 0, VN_GUILD_REGISTER_CHILD_INFO, TextEncodeParams(TEXT_INFO, TEXT_PARAM_STR1, guild ? guild : L"", 0),
             nullptr);
        Button(id, REGISTER_BUTTON_STYLE, VN_GUILD_REGISTER_CHILD_CANCEL, VN_TEXT_EXIT, nullptr);
        UiMsgSubscribe<UI_MSG_GUILD_RESET>(id);
        FrameInvalidateLayout(id);
    }
    void BuildForm() {
        const FrameId id = frameId;
        m_mode = MODE_FORM;
        UiMsgSubscribe<UI_MSG_GUILD_INFO>(id);
        UiMsgSubscribe<UI_MSG_GUILD_RESET>(id);
        UiMsgSubscribe<UI_MSG_GOLD_CHANGED>(id);
        const CtlViewPageRecord page = {0, VnGuildRegisterNamesProc, 0};
        FrameCreate(id, NAMES_STYLE, VN_GUILD_REGISTER_CHILD_NAMES, UiCtlViewProc, (uintptr_t)&page, nullptr);
        if (const FrameId gold = FrameCreate(id, REGISTER_GOLD_STYLE, VN_GUILD_REGISTER_CHILD_GOLD, GmGoldProc, 0, nullptr))
            FrameSendMsg(gold, GM_GOLD_MSG_SET_VALUE, &m_price, nullptr);
        Button(id, REGISTER_BUTTON_STYLE, VN_GUILD_REGISTER_CHILD_REGISTER, TEXT_REGISTER, nullptr);
        Button(id, REGISTER_BUTTON_STYLE, VN_GUILD_REGISTER_CHILD_CANCEL, VN_TEXT_EXIT, nullptr);
        if (FrameIsValid(id))
            RefreshButton();
        FrameInvalidateLayout(id);
    }
    // The names frame is the page inside the view, so it is reached through VnViewPage. If it is
    // missing, the form counts as invalid.
    bool Valid() const {
        uint32_t valid = 0;
        if (const FrameId names = VnViewPage(frameId, VN_GUILD_REGISTER_CHILD_NAMES))
            FrameSendMsg(names, VN_GUILD_NAMES_MSG_IS_VALID, nullptr, &valid);
        return valid != 0;
    }
    void RefreshButton() {
        // Gold equal to the price is enough. Valid is asked last, as it sends messages down to
        // both inputs.
        if (const FrameId b = FrameGetChild(frameId, VN_GUILD_REGISTER_CHILD_REGISTER))
            FrameEnable(b, !Waiting() && !GuildCliGetPlayerGuildId() && GmGoldCharacter() >= m_price && Valid());
    }
    void Register() {
        const FrameId names = VnViewPage(frameId, VN_GUILD_REGISTER_CHILD_NAMES);
        if (!names || Waiting())
            return;
        wchar_t tag[VN_GUILD_REGISTER_TAG_CHARS + 1] = {};
        // Kept in a member because the result arrives later, when the inputs may hold something
        // else, and the name-taken text needs the name that was sent.
        m_entered[0] = 0;
        FrameSendMsg(names, VN_GUILD_NAMES_MSG_GET_NAME, (const void*)(uintptr_t)VN_GUILD_REGISTER_NAME_CHARS, m_entered);
        FrameSendMsg(names, VN_GUILD_NAMES_MSG_GET_TAG, (const void*)(uintptr_t)VN_GUILD_REGISTER_TAG_CHARS, tag);
        // Issued gets the outcome of the send, and the refresh then settles whether the button may
        // be pressed again.
        Issued(CharCliGuildRegister(m_price, m_entered, tag));
        RefreshButton();
    }

    uint32_t m_price = 0;
    uint32_t m_mode = MODE_UNINITIALIZED;
    wchar_t  m_entered[VN_GUILD_REGISTER_NAME_CHARS + 1] = {};
};

}  // namespace vendor

using namespace vendor;

uint32_t VnGuildServiceNameText(uint32_t service) { return service < GUILD_SERVICES ? s_guildServices[service].name : NO_TEXT; }
uint32_t VnGuildServiceDescText(uint32_t service) { return service < GUILD_SERVICES ? s_guildServices[service].desc : NO_TEXT; }
uint32_t VnGuildServiceIcon(uint32_t service) { return service < GUILD_SERVICES ? s_guildServices[service].icon : NO_ICON; }

uint32_t VnGuildServicePrice(uint32_t service) {
    // The highest possible price for a number outside the table, so that practically no amount of
    // gold covers it.
    if (service >= GUILD_SERVICES)
        return 0xFFFFFFFFu;
    uint32_t gold = 0, second = 0;
    ConstGuildGetService(service, &gold, &second);
    // Only the first of the two values from the constants is used as the price.
    return gold;
}

// Returns null when there is nothing to explain, that is, when the service can be bought. Being
// owned is tested first and wins over missing gold.
const wchar_t* VnGuildServiceBuyTip(uint32_t service, bool owned, uint32_t gold) {
    const wchar_t* name = TextEncode(VnGuildServiceNameText(service));
    if (owned)
        return TextEncodeParams(984, TEXT_PARAM_CODED1, name, 0);
    const uint32_t price = VnGuildServicePrice(service);
    // Must come before the subtraction below, which is unsigned. With a price of 100 and 60 gold,
    // the text names 40 as missing.
    if (gold >= price)
        return nullptr;
    return TextEncodeParams(983, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1, ItemCliFormatGold(price - gold, 0), 0);
}

// The order of the tests decides which obstacle is named when there are several: no guild, then an
// opposing allegiance, then the alliance's faction, and only then the points. The first three
// together are the opposite of Standing::base.
uint32_t VnGuildFactionStatusText(uint32_t faction, bool inGuild, uint32_t allegiance, uint32_t allianceFaction,
                                  uint32_t points) {
    // Any faction other than 0 uses the second row, so the index stays inside the table.
    const FactionRow& row = s_factions[faction ? 1 : 0];
    if (!inGuild)
        return row.noGuild;
    if (allegiance != VN_GUILD_FACTION_NONE && allegiance != faction)
        return row.otherAllegiance;
    if (allianceFaction != faction)
        return row.otherAlliance;
    if (points >= VN_GUILD_FACTION_POINTS)
        return row.ready;
    return points >= HALF_POINTS ? row.half : row.few;
}

// Frames are created with these plain functions; each passes its messages to UiCtlInstanceProc for
// the class that does the work.
int32_t VnGuildAddServiceProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnGuildAddService>(hdr, payload, reply);
}
int32_t VnGuildServiceEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnGuildServiceEntry>(hdr, payload, reply);
}
int32_t VnGuildAdjustFactionProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnGuildAdjustFaction>(hdr, payload, reply);
}
int32_t VnGuildFactionConfirmProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnGuildFactionConfirm>(hdr, payload, reply);
}
int32_t VnGuildRegisterProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnGuildRegister>(hdr, payload, reply);
}
int32_t VnGuildRegisterNamesProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnGuildRegisterNames>(hdr, payload, reply);
}
