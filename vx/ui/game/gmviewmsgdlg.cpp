// The game view's messages that open its dialogs with a server's record:
// the vendor and the second conversation, the announcement and the book; the
// trade request, the heroes' and pets' commanders and salvage.
// Each dialog gets the record by message 70 after it opens; a dialog that
// closes itself while it is made is looked up again by its code.
#include "vx/ui/game/gmviewmsgint.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/gmherocommander.h"
#include "vx/ui/game/autotourn/atn.h"
#include "vx/ui/game/book/book.h"
#include "vx/ui/game/item/inv.h"
#include "vx/ui/game/vendor/vendor.h"

#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/game/controls/gmctlsklistcontext.h"
#include "vx/uimsg/uimsg.h"

namespace gmviewmsgdlg {

constexpr uint32_t MSG_RECORD = 70;

// Vendor kinds: 6 the second conversation, 8 and 9 the big vendor, above 9
// the vendor in its own place.
constexpr uint32_t VENDOR_KIND_CONVERSATION = 6;
constexpr uint32_t VENDOR_KIND_BIG_FIRST = 8, VENDOR_KIND_BIG_LAST = 9;
constexpr unsigned PREF_WINDOW_VENDOR = 92;
constexpr uint32_t DLG_CLASS_FLAG_CENTRED = 4;

int32_t Code(uint32_t index) { return (int32_t)(index + GMVIEW_DLG_CODE); }

void SendRecord(FrameId view, int32_t code, const void* record) {
    if (const FrameId dialog = FrameGetChild(view, code))
        FrameSendMsg(dialog, MSG_RECORD, record, nullptr);
}

void Vendor(FrameId view, const UiMsgAccumHeader* m) {
    // A kind past the table, or the one that never has a page, opens nothing.
    if (!VnServiceOffered(m->kind)) {
        LogMsg(LOG_WARNING, "Game view: vendor service %u is none; not opened", m->kind);
        return;
    }
    const uint32_t index = m->kind == VENDOR_KIND_CONVERSATION ? GMVIEW_DLG_VENDOR_INTERACT : GMVIEW_DLG_VENDOR;
    const int32_t  code = Code(index);
    if (m->fresh) {
        if (const FrameId open = FrameGetChild(view, code))
            FrameDestroy(open);
        GmViewGetState().dialogTarget = m->agent;
        GmViewCloseTargetDialogs(view);
    }
    bool opened = false;
    if (m->kind == VENDOR_KIND_CONVERSATION) {
        opened = !FrameGetChild(view, code);
        GmViewShowFloatingDialog(view, index, true, 0);
    } else {
        const bool big = m->kind >= VENDOR_KIND_BIG_FIRST && m->kind <= VENDOR_KIND_BIG_LAST;
        if (const FrameId present = FrameGetChild(view, code)) {
            if (FrameGetUserData(present) || m->kind > VENDOR_KIND_BIG_LAST) {
                FrameSendMsg(present, MSG_RECORD, m, nullptr);
                return;
            }
        } else {
            opened = GmViewShowFloatingDialog(view, index, true, 0) != 0;
        }
        const FrameId dialog = FrameGetChild(view, code);
        if (!dialog)
            return;
        FrameSetUserData(dialog, big ? 1 : 0);
        if (m->kind > VENDOR_KIND_BIG_LAST) {
            FrameApplyForm(view, L"GmView-Vendor");
            PrefWindow stored = {};
            PrefGetWindow(PREF_WINDOW_VENDOR, &stored);
            if (!PrefGetWindowDefault(PREF_WINDOW_VENDOR)) {
                FramePlacement placement = {};
                PrefWindowToPlacement(&stored, &placement);
                FrameSetPlacement(dialog, &placement);
            }
        } else if (big) {
            FrameApplyForm(view, L"GmView-Vendor-Big");
            FrameSetClassFlags(dialog, UiCtlDlgProc, 0, DLG_CLASS_FLAG_CENTRED);
        }
    }
    if (opened)
        if (const FrameId dialog = FrameGetChild(view, code)) {
            TArray<wchar_t> name;
            GmViewMsgAgentName(m->agent, &name);
            FrameSetTitle(dialog, name.Ptr());
        }
    SendRecord(view, code, m);
}

// The book window toggles: the item it shows closes it again.
void Book(FrameId view, const UiMsgValuePair* m) {
    GmViewCloseTargetDialogs(view);
    if (!FrameGetChild(view, BK_CHILD_CODE)) {
        FrameCreate(view, BK_STYLE, BK_CHILD_CODE, BkMainProc, 0, L"Book");
        FrameApplyForm(view, L"GmView");
    }
    const BkOpen open = {m->value1, m->value2};
    if (const FrameId book = FrameGetChild(view, BK_CHILD_CODE))
        FrameSendMsg(book, BK_MSG_OPEN, &open, nullptr);
}

// A trade request to an agent's player: a trade with another partner is
// cancelled and its dialog closed first; the partner of the open trade only
// hears the request again.
void TradeRequest(FrameId view, const UiMsgAgent* m) {
    const GmViewMsgLinks& links = LinksGet<GmViewMsgLinks>();
    const uint32_t player = m->agent && links.avValidate(m->agent) ? links.avGetPlayer(m->agent) : 0;
    if (!player) {
        LogMsg(LOG_WARNING, "Game view: a trade request to agent %u, which has no player, ignored", m->agent);
        return;
    }
    const int32_t code = Code(GMVIEW_DLG_TRADE);
    if (const FrameId trade = FrameGetChild(view, code)) {
        if (FrameGetUserData(trade) == player) {
            FrameSendMsg(trade, MSG_RECORD, m, nullptr);
            return;
        }
        FrameDestroy(trade);
        links.tradeCancel();
    }
    links.tradeRequest(player);
}

// Hero commanders: each hero of the player holds one of the seven slots
// (gmherocommander.h) while it is in the party; its commander is the
// floating dialog of the slot and hears the hero's agent.  A hero without a
// slot, or without an agent, is logged and opens nothing.
int32_t CommanderDialog(uint32_t hero) {
    const GmCommanderSlot* record = GmHeroCommanderFind(hero);
    if (!record || record->slotIndex >= GM_CONTEXT_COMMANDER_SLOTS) {
        LogMsg(LOG_WARNING, "Game view: no commander slot for hero %u", hero);
        return -1;
    }
    return (int32_t)(GMVIEW_DLG_AGENT_COMMANDER0 + record->slotIndex);
}

void CommanderShow(FrameId view, uint32_t hero, bool show) {
    const int32_t index = CommanderDialog(hero);
    if (index < 0)
        return;
    if (!show) {
        GmViewShowFloatingDialog(view, (uint32_t)index, false, 0);
        return;
    }
    const AgentId agent = LinksGet<GmViewLinks>().heroGetAgent(hero);
    if (!agent) {
        LogMsg(LOG_WARNING, "Game view: hero %u has no agent to command", hero);
        return;
    }
    if (GmViewShowFloatingDialog(view, (uint32_t)index, true, 0)) {
        const UiMsgAgent record = {agent};
        SendRecord(view, Code((uint32_t)index), &record);
    }
}

// The hero id of one of the player's heroes in the party by its agent: the
// hero table while the hero is active, else the records' heroes.
uint32_t HeroOfAgent(AgentId agent) {
    const GmViewLinks& links = LinksGet<GmViewLinks>();
    unsigned           slot = 0;
    while (const GmCommanderSlot* record = GmHeroCommanderEnum(&slot))
        if (links.heroGetAgent(record->hero) == agent)
            return record->hero;
    return 0;
}

// Salvage and identify: the server holds the item until the player answers
// or the client cancels (118) or goes on (120).  The kit is the one the
// player last used.
constexpr uint32_t FORMULA_NO_SALVAGE = 1498;
constexpr uint32_t ITEM_FLAGS_NO_SALVAGE = 0x1100, ITEM_FLAGS_SALVAGE_ANYWAY = 0x4110000;
constexpr uint32_t ITEM_FLAGS_IDENTIFY_ASK = 0x420000, ITEM_FLAGS_SALVAGE_ASK = 0x800000;
constexpr uint32_t TOOL_TYPE_IDENTIFY = 3;
constexpr uint32_t TEXT_NO_SALVAGE = 2516, TEXT_IDENTIFY_ASK = 31618, TEXT_SALVAGE_ASK = 44178;
constexpr uint32_t CHANNEL_ERROR = 7;
constexpr uint32_t CONFIRM_STYLE = 0x254030;
constexpr uint32_t DLG_SALVAGE = 40;

UiMsgSalvageTool s_tool;

void SalvageAsk(FrameId view, int32_t code, uint32_t text, uint32_t item) {
    const wchar_t* name = LinksGet<GmViewMsgLinks>().itemGetName(item);
    GmViewConfirmBox(view, code, CONFIRM_STYLE, TextEncodeParams(text, TEXT_PARAM_CODED1, name ? name : L"", 0), item);
}

void Salvage(FrameId view, const UiMsgItemChoices* m) {
    const GmViewMsgLinks& links = LinksGet<GmViewMsgLinks>();
    const ItemData*       item = links.itemGetData(m->itemId);
    if (!item) {
        LogMsg(LOG_WARNING, "Game view: salvage of item %u, which the player does not hold", m->itemId);
        links.itemSalvageCancel();
        return;
    }
    const uint32_t flags = item->flags;
    if (links.itemGetFormula(m->itemId) == FORMULA_NO_SALVAGE ||
        ((flags & ITEM_FLAGS_NO_SALVAGE) && !(flags & ITEM_FLAGS_SALVAGE_ANYWAY))) {
        links.chatPrint(CHANNEL_ERROR, TextEncode(TEXT_NO_SALVAGE));
        links.itemSalvageCancel();
        return;
    }
    const ItemData* tool = s_tool.tool ? links.itemGetData(s_tool.tool) : nullptr;
    if (tool && tool->type == TOOL_TYPE_IDENTIFY) {
        if (flags & ITEM_FLAGS_IDENTIFY_ASK)
            SalvageAsk(view, GMVIEW_CHILD_SALVAGE_CONFIRM, TEXT_IDENTIFY_ASK, m->itemId);
        else
            links.itemSalvageProceed();
        return;
    }
    // The server's record offers what the item gives: with an offer, the
    // salvage window chooses.
    if (m->entries[0] || m->entries[1] || m->entries[2]) {
        const InvSalvageOpen open = {m->itemId, {m->entries[0], m->entries[1], m->entries[2]}, m->itemId, s_tool.tool};
        GmViewShowFloatingDialog(view, DLG_SALVAGE, true, (uintptr_t)&open);
    }
    else if (flags & ITEM_FLAGS_SALVAGE_ASK)
        SalvageAsk(view, GMVIEW_CHILD_IDENTIFY_CONFIRM, TEXT_SALVAGE_ASK, m->itemId);
    else
        links.itemSalvageProceed();
}

// Pet commanders: dialog 30 for the controlled character's pet, 31 + slot
// for the pet of the hero in that commander slot.  A commander answers
// message 70 with its pet.
constexpr uint32_t DLG_PET_PLAYER = 30, DLG_PET_HERO0 = 31, DLG_PET_LAST = 37;
constexpr uint32_t MSG_PET_OF_COMMANDER = 70;

bool PetCommanderClose(FrameId view, AgentId pet) {
    bool closed = false;
    for (uint32_t index = DLG_PET_PLAYER; pet && index <= DLG_PET_LAST; ++index)
        if (const FrameId dialog = FrameGetChild(view, Code(index));
            dialog && (AgentId)FrameSendMsg(dialog, MSG_PET_OF_COMMANDER, nullptr, nullptr) == pet) {
            GmViewShowFloatingDialog(view, index, false, 0);
            closed = true;
        }
    return closed;
}

void PetCommanderOpen(FrameId view, AgentId pet) {
    const GmViewLinks& links = LinksGet<GmViewLinks>();
    uint32_t           index = 0;
    if (pet && links.petOfOwner(links.avGetControlled()) == pet) {
        index = DLG_PET_PLAYER;
    } else {
        unsigned slot = 0;
        while (const GmCommanderSlot* record = pet && !index ? GmHeroCommanderEnum(&slot) : nullptr)
            if (const AgentId owner = links.heroGetAgent(record->hero); owner && links.petOfOwner(owner) == pet)
                index = DLG_PET_HERO0 + record->slotIndex;
    }
    if (!index) {
        LogMsg(LOG_WARNING, "Game view: pet %u has no commander to open", pet);
        return;
    }
    // The window takes its pet from the create parameter's first word.
    const AgentId param[1] = {pet};
    if (const FrameId open = FrameGetChild(view, Code(index)))
        if ((AgentId)FrameSendMsg(open, MSG_PET_OF_COMMANDER, nullptr, nullptr) == pet) {
            FrameActivate(open);
            return;
        }
    GmViewShowFloatingDialog(view, index, true, (uintptr_t)param);
}

bool OwnHero(uint32_t owner) { return owner && owner == LinksGet<GmViewMsgLinks>().missionGetPlayerId(); }

}  // namespace gmviewmsgdlg

using namespace gmviewmsgdlg;

void GmViewMsgCommandersRefresh(FrameId view, uint32_t) {
    if (!GmContextGet())
        return;
    // Commanders of heroes the refresh drops close with their slots.
    bool open[GM_CONTEXT_COMMANDER_SLOTS] = {};
    for (unsigned i = 0; i < GM_CONTEXT_COMMANDER_SLOTS; ++i)
        open[i] = GmHeroCommanderGetSlot(i) != nullptr;
    GmHeroCommanderRefresh();
    for (unsigned i = 0; i < GM_CONTEXT_COMMANDER_SLOTS; ++i)
        if (open[i] && !GmHeroCommanderGetSlot(i))
            GmViewShowFloatingDialog(view, GMVIEW_DLG_AGENT_COMMANDER0 + i, false, 0);
}

void GmViewMsgDialogSubscribe(FrameId view) {
    const uint32_t ids[] = {UI_MSG_CHAR_ACCUM_LIST,    UI_MSG_ANNOUNCEMENT,         UI_MSG_BOOK_OPEN,
                            UI_MSG_TRADE_REQUEST,      UI_MSG_PARTY_HERO_ADD,       UI_MSG_PARTY_HERO_REMOVE,
                            UI_MSG_HERO_COMMANDER_CLOSE_REQUEST, UI_MSG_HERO_COMMANDER_OPEN_REQUEST,
                            UI_MSG_HERO_COMMANDER_TOGGLE, UI_MSG_SALVAGE_TOOL, UI_MSG_SALVAGE_OPEN,
                            UI_MSG_PET_COMMANDER_CLOSE_REQUEST, UI_MSG_PET_COMMANDER_OPEN_REQUEST,
                            UI_MSG_PET_COMMANDER_TOGGLE, UI_MSG_AUTO_TOURN_SHOW};
    for (uint32_t id : ids)
        FrameMsgSubscribe(view, id);
    s_tool = {};
}

bool GmViewMsgDialogHandle(FrameId view, uint32_t msgId, const void* payload) {
    switch (msgId) {
    case UI_MSG_CHAR_ACCUM_LIST:
        if (const UiMsgAccumHeader* m = UiMsgPayload<UI_MSG_CHAR_ACCUM_LIST>(msgId, payload))
            Vendor(view, m);
        return true;
    case UI_MSG_ANNOUNCEMENT:
        // A new announcement replaces the one shown.
        if (payload) {
            GmViewShowFloatingDialog(view, GMVIEW_DLG_ANNOUNCEMENT, false, 0);
            GmViewShowFloatingDialog(view, GMVIEW_DLG_ANNOUNCEMENT, true, (uintptr_t)payload);
        }
        return true;
    case UI_MSG_AUTO_TOURN_SHOW:
        // Opened (or kept) on that tournament's parties.
        if (const UiMsgValue* m = UiMsgPayload<UI_MSG_AUTO_TOURN_SHOW>(msgId, payload))
            if (const FrameId d = GmViewShowFloatingDialog(view, GMVIEW_DLG_AUTO_TOURN, true, 0))
                FrameSendMsg(d, ATN_MAIN_MSG_SHOW_TOURNAMENT, (const void*)(uintptr_t)m->value, nullptr);
        return true;
    case UI_MSG_BOOK_OPEN:
        if (const UiMsgValuePair* m = UiMsgPayload<UI_MSG_BOOK_OPEN>(msgId, payload))
            Book(view, m);
        return true;
    case UI_MSG_TRADE_REQUEST:
        if (const UiMsgAgent* m = UiMsgPayload<UI_MSG_TRADE_REQUEST>(msgId, payload))
            TradeRequest(view, m);
        return true;
    case UI_MSG_PARTY_HERO_ADD:
        if (const UiMsgPartyHero* m = UiMsgPayload<UI_MSG_PARTY_HERO_ADD>(msgId, payload))
            if (m->hero && OwnHero(m->hero->owner)) {
                GmHeroCommanderSlotOfHero(m->hero->value);
                // The hero's skill lists open the groups of its attributes.
                unsigned user;
                if (SkillListContextExists() && SkillListContextUserOf(m->hero->agent, &user))
                    SkillListContextRefreshAgent(m->hero->agent);
            }
        return true;
    case UI_MSG_PARTY_HERO_REMOVE:
        // The commander closes while the hero still holds its slot.
        if (const UiMsgPartyHeroRemoved* m = UiMsgPayload<UI_MSG_PARTY_HERO_REMOVE>(msgId, payload))
            if (OwnHero(m->owner)) {
                if (const uint32_t hero = HeroOfAgent(m->agent)) {
                    UiMsgBroadcast<UI_MSG_HERO_COMMANDER_CLOSE_REQUEST>({hero});
                    GmHeroCommanderRemoveHero(hero);
                } else {
                    // Its hero already gone from the hero table: the party decides.
                    LogMsg(LOG_WARNING, "Game view: hero agent %u left without a commander record", m->agent);
                    GmViewMsgCommandersRefresh(view, m->party);
                }
            }
        return true;
    case UI_MSG_HERO_COMMANDER_CLOSE_REQUEST:
    case UI_MSG_HERO_COMMANDER_OPEN_REQUEST:
    case UI_MSG_HERO_COMMANDER_TOGGLE:
        if (payload) {
            const uint32_t hero = ((const UiMsgHero*)payload)->heroId;
            const int32_t  index = CommanderDialog(hero);
            const bool     open = index >= 0 && FrameGetChild(view, Code((uint32_t)index));
            const bool     show = msgId == UI_MSG_HERO_COMMANDER_OPEN_REQUEST ||
                              (msgId == UI_MSG_HERO_COMMANDER_TOGGLE && !open);
            if (index >= 0)
                CommanderShow(view, hero, show);
        }
        return true;
    case UI_MSG_SALVAGE_TOOL:
        if (const UiMsgSalvageTool* m = UiMsgPayload<UI_MSG_SALVAGE_TOOL>(msgId, payload))
            s_tool = *m;
        return true;
    case UI_MSG_SALVAGE_OPEN:
        if (const UiMsgItemChoices* m = UiMsgPayload<UI_MSG_SALVAGE_OPEN>(msgId, payload))
            Salvage(view, m);
        return true;
    case UI_MSG_PET_COMMANDER_CLOSE_REQUEST:
    case UI_MSG_PET_COMMANDER_OPEN_REQUEST:
    case UI_MSG_PET_COMMANDER_TOGGLE:
        if (payload) {
            const AgentId pet = ((const UiMsgAgent*)payload)->agent;
            if (msgId == UI_MSG_PET_COMMANDER_CLOSE_REQUEST)
                PetCommanderClose(view, pet);
            else if (msgId == UI_MSG_PET_COMMANDER_OPEN_REQUEST || !PetCommanderClose(view, pet))
                PetCommanderOpen(view, pet);
        }
        return true;
    default: return false;
    }
}
