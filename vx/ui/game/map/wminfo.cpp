/*
 * Runs the travel dialog of the world map for one chosen map. Creation looks up the map's row,
 * builds the children that suit a guild hall, a port list or a plain map, and then picks the first
 * target. The choice lives in four fields: target, territory, language and district. Selecting a
 * target resets the other three and redraws, while the district control changes those three
 * without touching the target. Travel itself is only announced with a notify, and the choice is
 * read back through WM_INFO_MSG_GET_CHOICE. A second small class adds insets and a border to the
 * tabard child.
 */
#include "vx/ui/game/map/wminfo.h"

#include "vx/ui/game/map/wmcoord.h"
#include "vx/ui/game/map/wmlinks.h"
#include "vx/ui/game/map/wmwindow.h"
#include "vx/const/programmer/constchar.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldistrict.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictllist.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilanguage.h"
#include "vx/ui/uimappreview.h"
#include "vx/ui/uitabard.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextsel.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"

namespace {

constexpr uint32_t CLASS_FLAGS = 0x28;
constexpr uint32_t MAP_TYPE_GUILD_HALL = 4;
constexpr uint32_t TEXT_CANCEL = 24, TEXT_TRAVEL = 687, TEXT_PORTS = 697;
constexpr uint32_t TEXT_HELD_BY = 692, TEXT_UNHELD = 693, TEXT_FACTION_VALUE = 694, TEXT_GUILD = 510;
constexpr uint32_t TEXT_SEPARATOR = 2, TEXT_LINE_BREAK = 7;
constexpr uint32_t FACTION_TEXT_OTHER = 3;
constexpr int32_t  TEXT_STYLE_TITLE = 8;
constexpr uint32_t STYLE_CANCEL = 0x222000, STYLE_TRAVEL = 0x224000, STYLE_DISTRICT = 0x1000, STYLE_THUMB = 0x1000;
constexpr uint32_t STYLE_DESCRIPTION = 0x20000, STYLE_TITLE = 0xA4000, STYLE_GAP = 0x4000, STYLE_PORTS = 0x20000;
constexpr uint32_t STYLE_PORTS_TITLE = 0x80000, STYLE_PORT = CTL_TEXTSEL_STYLE_LINE;
// Starting values for a lookup: SelectTarget presets them before it asks for the map's territory
// and language.
constexpr uint32_t TERRITORY_NONE = 7, LANGUAGE_NONE = 18;
constexpr uint32_t DOUBLE_CLICK_BIT = 1;
// A layer index, not a mask: OnPaint tests 1u << 0, which is bit value 1.
constexpr uint32_t LAYER_CALLOUT = 0;
constexpr FrameInsets TABARD_INSETS = {8, 5, 8, 8};
constexpr uint32_t TABARD_BORDER_STYLE = 7;

// The bound check comes before the table lookup, so WM_NO_MAP and anything above it give null.
// That lets Refresh run harmlessly while m_target still has its initial value.
const MissionClientData* Row(uint32_t map) { return map < WM_NO_MAP ? LinksGet<WmLinks>().missionRow(map) : nullptr; }

class MapInfo : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        // Or-ed in, so flags already set in the answer survive.
        if (q->baseFlags)
            *q->baseFlags |= CLASS_FLAGS;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        const WmInfoCreate* record = create ? (const WmInfoCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(record, "msg.createParam"))
            return;
        // Looked up before any child exists: an unknown map leaves an empty frame, with no target
        // and no subscription.
        const MissionClientData* row = Row(record->mission);
        if (!row) {
            LogMsg(LOG_WARNING, "World map: no travel dialog for map %u", record->mission);
            return;
        }
        const uint32_t mission = record->mission;
        m_anchor = record->anchor;
        const bool hall = row->mapType == MAP_TYPE_GUILD_HALL;
        const bool ports = (row->flags & WM_MISSION_FLAG_PORT_LIST) != 0;
        ASSERT_TEXT(!(hall && ports), "!(type == MAP_TYPE_GUILD_HALL && ports)");
        // The children must exist before the list is filled and before SelectTarget, because
        // Refresh finds them by code and silently skips those that are absent.
        CreateChildren(hall, ports);
        if (ports)
            FillPorts(row->regionKind);
        // The form and everything after it work on frameId, so creation stops if the frame did not
        // survive the steps above.
        if (!FrameIsValid(frameId))
            return;
        FrameApplyForm(frameId, hall ? WM_INFO_FORM_GUILD_HALL : ports ? WM_INFO_FORM_PORTS : WM_INFO_FORM);
        // With ports the target is the list's selected entry, not the map the dialog was opened
        // for. That map only supplied the region for FillPorts.
        if (ports) {
            int32_t port = 0;
            const FrameId list = PortList();
            const bool haveSelection = list && CtlFrameListGetSelection(list, &port);
            ASSERT_TEXT(haveSelection, "haveSelection");
            // An empty list has no selection, and creation then ends here without choosing a
            // target or subscribing.
            if (!haveSelection)
                return;
            m_target = (uint32_t)port;
        } else {
            m_target = mission;
        }
        SelectTarget(m_target);
        // Subscribed last, when the target is already set and shown.
        UiMsgSubscribe<UI_MSG_MAP_LIST_CHANGED>(frameId);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & 1u << LAYER_CALLOUT))
            WmCalloutDraw(frameId, m_anchor, paint->client);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case WM_INFO_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameDestroy(frameId);
            break;
        case WM_INFO_CHILD_TRAVEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(frameId, WM_INFO_NOTIFY_TRAVEL, 0, 0);
            break;
        case WM_INFO_CHILD_DISTRICT:
            // Only the fields are stored, with no Refresh. The map in the record is ignored, so
            // the target stays as it was.
            if (n->notifyId == UI_CTL_DISTRICT_NOTIFY_CHOSEN && n->notifyData) {
                const UiDistrict* d = (const UiDistrict*)n->notifyData;
                m_territory = d->territory;
                m_language = (uint32_t)d->language;
                m_district = d->instance;
            }
            break;
        case WM_INFO_CHILD_PORTS:
            // The two notifies use notifyData differently: for a selection it is the port number
            // itself, for an item event it points to the entry's own notify, whose data in turn is
            // the mouse message.
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                SelectTarget((uint32_t)n->notifyData);
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData) {
                // A double click on a port travels at once.
                const FrameMsgNotify* inner = (const FrameMsgNotify*)n->notifyData;
                const FrameMsgMouse* mouse = (const FrameMsgMouse*)inner->notifyData;
                // The notify carries no port. Whoever answers it reads m_target, which the
                // selection branch above keeps current.
                if (inner->notifyId == CTL_TEXTSEL_NOTIFY_CLICKED && mouse && (mouse->doubleClick & DOUBLE_CLICK_BIT))
                    FrameNotify(frameId, WM_INFO_NOTIFY_TRAVEL, 0, 0);
            }
            break;
        default: break;
        }
    }
    // For other messages *answered stays untouched. A missing reply trips the assert, yet the
    // message still counts as answered.
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId != WM_INFO_MSG_GET_CHOICE)
            return 0;
        ASSERT_TEXT(reply, "travelDestination");
        // Filled by position: language, district, target, territory. Reordering the members of
        // WmTravelChoice would break this line.
        if (reply)
            *(WmTravelChoice*)reply = {m_language, m_district, m_target, m_territory};
        *answered = true;
        return 1;
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        // Refresh rather than SelectTarget, so a changed map list redraws the texts and tabard
        // without discarding the district the player picked.
        if (msgId == UI_MSG_MAP_LIST_CHANGED)
            Refresh();
        return 0;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // The list is the page inside the scrolling view, not a direct child. Gives 0 when the dialog
    // was built without ports.
    FrameId PortList() const {
        const FrameId view = Child(WM_INFO_CHILD_PORTS);
        return view ? CtlViewGetPage(view) : 0;
    }
    void CreateChildren(bool hall, bool ports) {
        const FrameId id = frameId;
        // Border, tabard and thumb get depth layers 2, 1 and 0, so their order does not hang on
        // the order of creation.
        if (const FrameId border = FrameCreate(id, 0, WM_INFO_CHILD_BORDER, nullptr, 0, L"BorderThumb")) {
            FrameAddClass(border, UiPanelProc, 1);
            FrameSetDepthLayer(border, 2);
        }
        if (const FrameId cancel = FrameCreate(id, STYLE_CANCEL, WM_INFO_CHILD_CANCEL, UiCtlBtnProc, 0, L"BtnCancel"))
            CtlBtnSetCodedText(cancel, TextEncode(TEXT_CANCEL));
        if (const FrameId travel = FrameCreate(id, STYLE_TRAVEL, WM_INFO_CHILD_TRAVEL, UiCtlBtnProc, 0, L"BtnTravel"))
            CtlBtnSetCodedText(travel, TextEncode(TEXT_TRAVEL));
        // A guild hall has no district control, which is why Refresh tests for the child before
        // sending to it.
        if (!hall)
            FrameCreate(id, STYLE_DISTRICT, WM_INFO_CHILD_DISTRICT, UiCtlDistrictProc, 0, L"District");
        if (const FrameId thumb =
                FrameCreate(id, STYLE_THUMB, WM_INFO_CHILD_THUMB, UiMapPreviewProc, WM_NO_MAP, L"ImgThumb"))
            FrameSetDepthLayer(thumb, 0);
        // Hidden until Refresh finds a guild holding the target.
        if (const FrameId tabard = FrameCreate(id, 0, WM_INFO_CHILD_TABARD, MapInfoTabardProc, 0, L"TabardAlliance")) {
            FrameSetDepthLayer(tabard, 1);
            FrameShow(tabard, 0);
        }
        // Static because its address is handed over as the create parameter; it stays valid after
        // this function returns and is shared by all dialogs.
        static const CtlViewPageRecord description = {0, CtlTextMlProc, 0};
        FrameCreate(id, STYLE_DESCRIPTION, WM_INFO_CHILD_DESCRIPTION, UiCtlViewProc, (uintptr_t)&description,
                    L"TxtDesc");
        if (const FrameId title = FrameCreate(id, STYLE_TITLE, WM_INFO_CHILD_TITLE, CtlTextProc, 0, L"TxtTitle"))
            FrameSetTextStyle(title, TEXT_STYLE_TITLE);
        if (!ports)
            return;
        FrameCreate(id, STYLE_GAP, WM_INFO_CHILD_GAP_PORTS, UiCtlDividerProc, 0, L"GapPorts");
        // The select-first style matters: OnCreate asks for the selection right after filling the
        // list and needs one to set the target.
        static const CtlViewPageRecord list = {CTL_FRAMELIST_STYLE_SELECT_FIRST, CtlFrameListSelectProc, 0};
        if (const FrameId view = FrameCreate(id, STYLE_PORTS, WM_INFO_CHILD_PORTS, UiCtlViewProc, (uintptr_t)&list,
                                             L"ListPorts"))
            FrameAddClass(view, UiPanelProc, 0);
        if (const FrameId title = FrameCreate(id, STYLE_PORTS_TITLE, WM_INFO_CHILD_PORTS_TITLE, CtlTextProc,
                                              (uintptr_t)TextEncode(TEXT_PORTS), L"TxtPorts"))
            FrameSetTextStyle(title, TEXT_STYLE_TITLE);
    }
    // Every port of another world the player may sail to.
    void FillPorts(uint32_t world) {
        TArray<uint32_t> ports;
        WmPortList(world, &ports);
        ASSERT_TEXT(ports.Count(), "portList.Count()");
        const FrameId list = PortList();
        if (!list)
            return;
        for (uint32_t port : ports) {
            const MissionClientData* row = Row(port);
            // The port number doubles as the item's code, so it comes back as the selection. For
            // world 1, a port with regionKind 1 is skipped and one with regionKind 2 is listed.
            if (row && row->regionKind != world)
                CtlFrameListAddItem(list, STYLE_PORT, (int32_t)port, UiCtlListEntryProc,
                                    (uintptr_t)TextEncode(row->nameText));
        }
    }
    // A new target: its own territory and language, any district.
    void SelectTarget(uint32_t map) {
        m_target = map;
        int32_t territory = (int32_t)TERRITORY_NONE;
        uint32_t language = LANGUAGE_NONE;
        UiGetMissionTerritoryLanguage(map, &territory, &language);
        m_territory = territory;
        m_language = language;
        // District 0 replaces whatever was picked for the previous target, since that pick
        // belonged to another map.
        m_district = 0;
        // Must come after all four fields are set, as Refresh sends them to the district control.
        Refresh();
    }
    void Refresh() {
        const MissionClientData* row = Row(m_target);
        if (!row)
            return;
        // Null in two cases, a map that cannot be held (carried0 is zero) and one that nobody
        // holds. The text below tells them apart by testing carried0 first.
        const GuildLocation* control = row->carried0 ? GuildCliLocationGet(m_target) : nullptr;
        if (const FrameId district = Child(WM_INFO_CHILD_DISTRICT)) {
            // The district control gets the destination that belongs to the target, while the
            // thumb, title and text use the target itself.
            const uint32_t map = WmLocationDestination(m_target);
            ASSERT_TEXT(map != WM_NO_MAP, "map != MISSIONS");
            const UiDistrict d = {map, m_territory, (int32_t)m_language, m_district};
            FrameSendMsg(district, UI_CTL_DISTRICT_MSG_SET, &d, nullptr);
        }
        if (const FrameId thumb = Child(WM_INFO_CHILD_THUMB))
            FrameSendMsg(thumb, UI_MAP_PREVIEW_MSG_SHOW, (const void*)(uintptr_t)m_target, nullptr);
        if (const FrameId title = Child(WM_INFO_CHILD_TITLE))
            CtlTextSetCodedText(title, TextEncode(row->nameText));
        // One of three texts: the description alone, a line for an unheld map plus the
        // description, or holder, faction and value plus the description.
        TArray<wchar_t> text;
        if (!row->carried0) {
            TextEncodeToBuffer(&text, row->descriptionText);
        } else if (!control) {
            TextEncodeToBuffer(&text, TEXT_UNHELD);
            TextAppendToBuffer(&text, TEXT_LINE_BREAK);
            TextAppendToBuffer(&text, row->descriptionText);
        } else {
            // The guild client keeps the names terminated; they stay plain text.
            TArray<wchar_t> guild;
            // Built in two stages: name and tag first become one coded string, which is then a
            // parameter of the held-by text. The buffer must live until that second call is done.
            TextEncodeParamsToBuffer(&guild, TEXT_GUILD, TEXT_PARAM_STR1, control->guildName, TEXT_PARAM_STR1 + 1,
                                     control->tag, 0);
            TextEncodeParamsToBuffer(&text, TEXT_HELD_BY, TEXT_PARAM_CODED1, guild.Ptr(), 0);
            TextAppendToBuffer(&text, TEXT_SEPARATOR);
            // Categories 0 and 1 are used as they are, anything higher becomes 3: a category of 5
            // gives faction text 3.
            const uint32_t faction = control->category <= 1 ? control->category : FACTION_TEXT_OTHER;
            TextAppendParamsToBuffer(&text, TEXT_FACTION_VALUE, TEXT_PARAM_CODED1 + 1,
                                     TextEncode(ConstCharGetFactionText(faction)), TEXT_PARAM_NUM1, control->value1,
                                     0);
            TextAppendToBuffer(&text, TEXT_LINE_BREAK);
            TextAppendToBuffer(&text, row->descriptionText);
        }
        if (const FrameId view = Child(WM_INFO_CHILD_DESCRIPTION))
            if (const FrameId page = CtlViewGetPage(view))
                CtlTextMlSetCodedText(page, text.Ptr());
        if (const FrameId tabard = Child(WM_INFO_CHILD_TABARD)) {
            if (control) {
                const UiTabardShow show = {0, control->tabard};
                FrameSendMsg(tabard, UI_TABARD_MSG_SHOW, &show, nullptr);
            }
            // Set on every refresh, so going from a held port to an unheld one hides the earlier
            // guild's tabard.
            FrameShow(tabard, control ? 1 : 0);
        }
    }

    Vec2     m_anchor = {0, 0};
    uint32_t m_language = LANGUAGE_NONE;
    // Stays -1 only until the first SelectTarget, which sets it to 0.
    int32_t  m_district = -1;
    uint32_t m_target = WM_NO_MAP;
    int32_t  m_territory = (int32_t)TERRITORY_NONE;
};

class InfoTabard : public UiCtlBase {
public:
    // The insets keep the tabard's content clear of the border painted below.
    void OnGetInsets(void* reply) override { AnswerInsets(reply, TABARD_INSETS); }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & 1u))
            UiArtAddNineGridEven(frameId, paint->frame, WM_INFO_ART_TABARD_BORDER, Coord2u{32, 32}, TABARD_BORDER_STYLE,
                                 0, nullptr);
    }
};

}  // namespace

// MapInfo's handlers run on top of the standard dialog procedure.
int32_t MapInfoProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<MapInfo, UiCtlDlgProc>(hdr, payload, reply);
}

// The same pairing for the tabard, with UiTabardProc as the base that receives the show message
// sent by Refresh.
int32_t MapInfoTabardProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<InfoTabard, UiTabardProc>(hdr, payload, reply);
}
