// The guild window context, the dialog, its navigation and the page of a
// player without a guild.
#include "vx/ui/game/guild/guild.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/constmission.h"
#include "vx/const/programmer/constchar.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltab.h"
#include "vx/ui/game/guild/guildtransaction.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <string.h>

namespace {

// The context lives in static storage, so nothing here is allocated or freed. s_context points at
// it only between GuildUiContextCreate and GuildUiContextDestroy, and null means that no context
// exists.
GuildUiContext  s_record;
GuildUiContext* s_context;

constexpr uint32_t TEXT_NAME = 510, TEXT_TRAVEL = 511, TEXT_LEAVE_HALL = 512, TEXT_STATUS = 31242;
constexpr uint32_t TEXT_NO_FIGURE = 537, TEXT_NUMBER = 4;
constexpr uint32_t TEXT_CREATE_TITLE = 526, TEXT_CREATE = 527;
// Indexed by page, in the same order as PAGE_PROCS. Reordering one table without the other would
// put a title on the wrong page.
constexpr uint32_t PAGE_TITLES[GUILD_PAGES] = {535, 536, 534, 533};
constexpr uint32_t COLOR_TITLE = 0xFFFFEAB8;
constexpr int32_t  CREATE_TITLE_TEXT_STYLE = 8;
constexpr uint32_t MAP_TYPE_GUILD_HALL = 4;
constexpr uint32_t OWN_GUILD = 0;  // guild id 0: the player's guild in the getters

constexpr FrameProc PAGE_PROCS[GUILD_PAGES] = {GuildRosterProc, GuildStatusProc, GuildIncomingProc, GuildAllianceProc};

bool InGuildHall() { return MissionCliGetMapType() == MAP_TYPE_GUILD_HALL; }

// Stretches the child over the whole layout area from its origin. A missing child is skipped
// because Guild::Content can leave the dialog empty.
void FillChild(FrameId parent, int32_t code, const FrameMsgLayout* layout) {
    if (const FrameId child = FrameGetChild(parent, code); child && layout)
        FrameSetRect(child, {0, 0}, {layout->width, layout->height});
}

// ---- the page without a guild ----

class Incoming : public UiCtlBase {
public:
    // Serves two places: as a tab of Nav for a guild member, and as the whole dialog content for a
    // player without a guild. The id is copied first so that the validity checks after creating
    // children need not read the member again.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        // Guest invitations are listed in both cases, so this child is created before the guild
        // check.
        FrameCreate(id, 0, GUILD_INCOMING_CHILD_INVITE_GUEST, GuildInvitationListProc, GUILD_INVITE_GUEST, L"InviteGuest");
        if (!FrameIsValid(id))
            return;
        // A guild member stops here with a separate form. The texts about creating a guild and the
        // list of member invitations are built only for a player without one.
        if (GuildCliGetPlayerGuildId()) {
            FrameApplyForm(id, L"GuildInviteIncoming-Guilded");
            return;
        }
        if (const FrameId title = FrameCreate(id, 0, GUILD_INCOMING_CHILD_CREATE_TITLE, CtlTextProc, 0, L"TxtCreateTitle")) {
            CtlTextSetCodedText(title, TextEncode(TEXT_CREATE_TITLE));
            FrameSetTextStyle(title, CREATE_TITLE_TEXT_STYLE);
            CtlTextSetColor(title, COLOR_TITLE);
        }
        if (const FrameId text = FrameCreate(id, 0, GUILD_INCOMING_CHILD_CREATE, CtlTextProc, 0, L"TxtCreate"))
            CtlTextSetCodedText(text, TextEncode(TEXT_CREATE));
        FrameCreate(id, 0, GUILD_INCOMING_CHILD_INVITE_MEMBER, GuildInvitationListProc, GUILD_INVITE_MEMBER, L"InviteMember");
        if (FrameIsValid(id))
            FrameApplyForm(id, L"GuildInviteIncoming-Unguilded");
    }
};

// ---- the navigation ----

class Nav : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameCreate(id, 0, GUILD_NAV_CHILD_NAME, UiCtlTitleTextProc, 0, L"TxtGuild");
        FrameCreate(id, FRAME_STYLE_OVERLAY, GUILD_NAV_CHILD_TRAVEL, UiCtlBtnProc, 0, L"BtnTravel");
        if (const FrameId status = FrameCreate(id, 0, GUILD_NAV_CHILD_STATUS, CtlTextMlProc, 0, L"TxtStatus"))
            FrameSetMouseFlags(status, 0, ~0u);
        // These three find their children by code and do nothing when a child is absent, so they
        // must run after the children above are created. They supply the first values, and later
        // messages refresh them.
        Name();
        Travel();
        StatusLine();
        if (const FrameId pages = FrameCreate(id, 0, GUILD_NAV_CHILD_PAGES, UiCtlTabProc, 0, L"Pages")) {
            for (int32_t page = 0; page < GUILD_PAGES; ++page)
                CtlPageAddPage(pages, (uintptr_t)TextEncode(PAGE_TITLES[page]), 0, page, PAGE_PROCS[page], 0);
            // Restores the page last stored by OnNotify. Without a context the index is 0, and an
            // index of GUILD_PAGES or more falls back to the roster page.
            const uint32_t chosen = GuildUiContextGet() ? GuildUiContextGet()->page : 0;
            CtlPageShowPage(pages, chosen < GUILD_PAGES ? (int32_t)chosen : GUILD_PAGE_ROSTER);
        }
        if (!FrameIsValid(id))
            return;
        // OnUiMsg answers UI_MSG_GUILD_VALUE_CHANGED with the travel button,
        // UI_MSG_GUILD_WINDOW_NOTICE with all three displays, and the rest with the status line. A
        // message added here without its own branch also refreshes the status line.
        UiMsgSubscribe<UI_MSG_GUILD_MEMBER_UPDATED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_RECORD_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_ALLIANCE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_ALLIANCE_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_VALUE303_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_FACTION_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_VALUE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_VALUE292_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_VALUE285_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_GUILD_WINDOW_NOTICE>(id);
        FrameApplyForm(id, L"GuildNav");
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        if (notify->controlId == GUILD_NAV_CHILD_TRAVEL && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            TravelClicked(notify->frameId);
        } else if (notify->controlId == GUILD_NAV_CHILD_PAGES && notify->notifyId == CTL_PAGE_NOTIFY_CHOSEN) {
            // The choice is kept in the context rather than in this object, because Guild::Content
            // destroys and recreates the navigation when guild data changes.
            if (notify->notifyData < GUILD_PAGES)
                if (GuildUiContext* context = GuildUiContextGet())
                    context->page = (uint32_t)notify->notifyData;
        }
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgGuildStatus* status = UiMsgPayload<UI_MSG_GUILD_VALUE_CHANGED>(msgId, payload)) {
            // A value change of another guild does not affect the player's travel button.
            if (status->guildId == GuildCliGetPlayerGuildId())
                Travel();
        } else if (msgId == UI_MSG_GUILD_WINDOW_NOTICE) {
            Travel();
            Name();
            StatusLine();
        } else {
            StatusLine();
        }
        return 0;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void    Name() {
        const wchar_t* name = GuildCliGetName(OWN_GUILD);
        const wchar_t* tag = GuildCliGetTag(OWN_GUILD);
        if (const FrameId text = Child(GUILD_NAV_CHILD_NAME))
            CtlTextSetCodedText(text, TextEncodeParams(TEXT_NAME, TEXT_PARAM_STR1, name ? name : L"", TEXT_PARAM_STR1 + 1,
                                                       tag ? tag : L"", 0));
    }
    // Text id 0 from GuildNavTravelText means travel is not offered. The button is then hidden and
    // keeps its old label.
    void Travel() {
        const FrameId button = Child(GUILD_NAV_CHILD_TRAVEL);
        if (!button)
            return;
        const uint32_t text = GuildNavTravelText();
        if (text)
            CtlBtnSetCodedText(button, TextEncode(text));
        FrameShow(button, text ? 1 : 0);
    }
    void TravelClicked(FrameId button) {
        // This condition is the exact opposite of the one that picks TEXT_LEAVE_HALL in
        // GuildNavTravelText, and the two must change together. In the hall with the flag clear,
        // the label is 512 and the click goes to the last outpost; otherwise the label is 511 and
        // the click travels by key.
        if (!InGuildHall() || GuildCliGetFlag2(OWN_GUILD)) {
            static const uint8_t none[16] = {};
            const uint8_t*       guid = GuildCliGetHallLocation();
            // Without a guild identifier there is no hall to travel to.
            if (!guid || !memcmp(guid, none, sizeof(none)))
                return;
            UiMsgTravelKey key = {};
            memcpy(key.key, guid, sizeof(key.key));
            UiMsgBroadcast<UI_MSG_TRAVEL_BY_KEY>(&key);
        } else {
            UiMsgBroadcast<UI_MSG_TRAVEL_TO_LAST_OUTPOST>();
        }
        // Handlers of the broadcast may have destroyed the button, so it is checked before use.
        // Disabling it stops a second click from sending the request again; the early return above
        // leaves it enabled.
        if (FrameIsValid(button))
            FrameEnable(button, 0);
    }
    void StatusLine() {
        const FrameId status = Child(GUILD_NAV_CHILD_STATUS);
        if (!status)
            return;
        // The getter's result is not checked, so these starting values are what is shown if it
        // writes nothing.
        uint32_t faction = GUILD_NO_FACTION, points = 0;
        GuildCliGetAllianceFaction(&faction, &points);
        // The encoded parameters below point into these buffers, so they must stay in scope until
        // the status text is encoded.
        TArray<wchar_t> factionText, territoryText, figure3Text;
        TextEncodeToBuffer(&factionText, faction == GUILD_NO_FACTION ? TEXT_NO_FIGURE : ConstCharGetFactionText(faction));
        TextEncodeToBuffer(&territoryText, UiTerritoryGetNameTextId((int32_t)GuildCliGetTerritory(OWN_GUILD)));
        const uint32_t figure3 = GuildCliGetValue292(OWN_GUILD);
        // Zero is shown as the "no figure" text, not as a number: 0 gives text 537, while 25 gives
        // text 4 with 25 as its number.
        if (figure3)
            TextEncodeParamsToBuffer(&figure3Text, TEXT_NUMBER, TEXT_PARAM_NUM1, figure3, 0);
        else
            TextEncodeToBuffer(&figure3Text, TEXT_NO_FIGURE);
        // Arguments are pairs of slot and value ended by 0. The slot constant decides where a
        // value goes, not its position in the call, which is why the third coded text can come
        // before the first.
        CtlTextMlSetCodedText(status, TextEncodeParams(TEXT_STATUS, TEXT_PARAM_NUM1, GuildCliGetValue285(OWN_GUILD),
                                                       TEXT_PARAM_NUM1 + 1, points, TEXT_PARAM_CODED1 + 2, factionText.Ptr(),
                                                       TEXT_PARAM_NUM1 + 2, GuildCliGetValue303(OWN_GUILD), TEXT_PARAM_CODED1,
                                                       territoryText.Ptr(), TEXT_PARAM_CODED1 + 1, figure3Text.Ptr(), 0));
    }
};

// ---- the dialog ----

class Guild : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // The manager must exist before the subscriptions, since a notice is passed straight to
        // GuildTransactionComplete. OnDestroy is its counterpart.
        GuildTransactionMgrCreate();
        const FrameId id = frameId;
        UiMsgSubscribe<UI_MSG_GUILD_INFO>(id);
        UiMsgSubscribe<UI_MSG_GUILD_RESET>(id);
        UiMsgSubscribe<UI_MSG_GUILD_DATA_READY>(id);
        UiMsgSubscribe<UI_MSG_GUILD_NOTICE>(id);
        // Builds at once in case the guild data was requested before the dialog opened; otherwise
        // the dialog stays empty until a message leads back here.
        Content();
    }
    void OnDestroy() override { GuildTransactionMgrDestroy(); }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgGuildNotice* notice = UiMsgPayload<UI_MSG_GUILD_NOTICE>(msgId, payload))
            GuildTransactionComplete(*notice);
        else if (msgId == UI_MSG_GUILD_INFO || msgId == UI_MSG_GUILD_RESET || msgId == UI_MSG_GUILD_DATA_READY)
            Content();
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override { FillChild(frameId, GUILD_CHILD_CONTENT, layout); }

private:
    // Rebuilds from scratch instead of updating, so joining or leaving a guild swaps between Nav
    // and Incoming. The old child goes first because the new one uses the same code.
    void Content() {
        const FrameId id = frameId;
        if (const FrameId old = FrameGetChild(id, GUILD_CHILD_CONTENT))
            FrameDestroy(old);
        if (!GuildCliIsDataRequested())
            return;
        FrameCreate(id, GUILD_CONTENT_STYLE, GUILD_CHILD_CONTENT, GuildCliGetPlayerGuildId() ? GuildNavProc : GuildIncomingProc,
                    0, nullptr);
        // The new child gets its size only in OnLayout, so a fresh layout pass is requested.
        FrameInvalidateLayout(id);
    }
};

}  // namespace

void GuildUiContextCreate() {
    // A second create without a destroy trips the check and keeps the existing context and its
    // contents.
    if (!ALWAYS_TEXT(!s_context, "!s_context"))
        return;
    // Clears what an earlier context left behind, as GuildUiContextDestroy drops only the pointer.
    s_record = GuildUiContext{};
    s_context = &s_record;
}

void GuildUiContextDestroy() { s_context = nullptr; }

// Restores the defaults in place, so pointers already obtained from GuildUiContextGet stay valid.
void GuildUiContextReset() {
    if (ALWAYS_TEXT(s_context, "s_context"))
        *s_context = GuildUiContext{};
}

// Can still return null after the assertion, so callers test the result.
GuildUiContext* GuildUiContextGet() {
    ASSERT_TEXT(s_context, "s_context");
    return s_context;
}

// An observer's current map is not the player's own, so the region is looked up from the own map
// id, with 0 when that map has no client data.
uint32_t GuildCurrentWorld() {
    if (!MissionCliIsObserver())
        return MissionCliGetMapWorld();
    const MissionClientData* own = ConstMissionGetClientData(MissionCliGetOwnMapId());
    return own ? own->regionKind : 0;
}

// Returns 0 when there is no guild, when its status ranks below GUILD_STATUS_HALL, or when the
// current world has no hall. Nav::Travel relies on 0 to hide the button.
uint32_t GuildNavTravelText() {
    if (!GuildCliGetPlayerGuildId() || GuildCliGetStatus(OWN_GUILD) < GUILD_STATUS_HALL ||
        GuildCurrentWorld() == GUILD_WORLD_NO_HALL)
        return 0;
    return InGuildHall() && !GuildCliGetFlag2(OWN_GUILD) ? TEXT_LEAVE_HALL : TEXT_TRAVEL;
}

int32_t GuildFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Guild>(hdr, payload, reply);
}
int32_t GuildNavProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Nav>(hdr, payload, reply);
}
int32_t GuildIncomingProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Incoming>(hdr, payload, reply);
}
