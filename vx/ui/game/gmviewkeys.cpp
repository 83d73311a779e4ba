// The game view's key actions: the actions registered while the player is
// in a map, the key-down chain that decides who takes a key, the action
// table, and interaction with an agent (keys, clicks and the view's action
// message all end there).
#include "vx/ui/game/gmviewint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frplace.h"
#include "engine/map/mapview.h"
#include "engine/model/mdlapi.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/dialog/dlgdev.h"
#include "vx/ui/game/compass/compass.h"
#include "vx/ui/game/gmcam.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/gmherocommander.h"
#include "vx/ui/game/gmviewmsgint.h"
#include "vx/ui/game/gmwalk.h"
#include "vx/ui/game/hud/gmstartmenu.h"
#include "vx/uimsg/uimsg.h"

#include <stdarg.h>
#include <wchar.h>

namespace {

const GmViewLinks& L() { return LinksGet<GmViewLinks>(); }

// Registration styles.
constexpr uint32_t STYLE_ACTION = FRAME_KEY_ANY_MODS;                                                   // 4
// Key 68 trades this style for STYLE_GM_HELD while it is down. Unregistering names the style the
// key was registered with, so the two must be swapped in pairs.
constexpr uint32_t STYLE_GM = FRAME_KEY_PRIORITY | FRAME_KEY_MOD_CONTROL | FRAME_KEY_MOD_SHIFT;         // 41
// It takes any modifiers, so the release that ends key 68's toggle does not depend on control and
// shift still being down.
constexpr uint32_t STYLE_GM_HELD = FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODS;                             // 5
// MOD_CONTROL | MOD_SHIFT, 2 + 4 = 6. DeveloperKeyDown compares for equality, so a further
// modifier bit makes the key fail the test.
constexpr uint32_t MODS_GM = 6;  // control and shift
constexpr uint32_t MOD_CONTROL = 0x2, MOD_SHIFT = 0x4;

// Each action once, in the order the player and everybody lists give them.
const uint16_t s_playerKeys[] = {175, 204, 129, 130, 131, 132, 178, 179, 180, 181, 205, 134, 143, 138, 139, 194,
                                 253, 142, 202, 203, 184, 301};
// Registered for observers as well, so the handlers of these actions must cope with having no
// controlled agent. The skill runs 164-171, 229-252 and 262-293 stand in neither list;
// GmViewRegisterKeys adds them as ranges for players.
const uint16_t s_everybodyKeys[] = {128, 176, 206, 207, 133, 140, 185, 186, 228, 191, 189, 182, 302, 303, 209,
                                    210, 211, 212, 213, 144, 208, 218, 136, 190, 161, 137, 148, 304, 150, 151,
                                    152, 153, 154, 155, 156, 157, 198, 199, 200, 201, 147, 188, 195, 149, 227,
                                    158, 196, 197, 159, 160, 300, 305, 306, 214, 215, 216, 217, 258, 259, 260,
                                    261, 219, 220, 221, 222, 294, 295, 296, 297, 223, 224, 225, 226, 254, 255,
                                    256, 257};
// The developer keys this client has.
enum : uint32_t {
    // Developer keys share the number space of the actions, and DeveloperKeyDown sees a key first.
    // They stay below 128, the lowest action ActionDown handles, so the two sets cannot collide.
    GM_KEY_FULL_MODELS = 34,
    GM_KEY_DEV_SOUND = 36,
    GM_KEY_DEV_TEXT = 37,
    GM_KEY_PRESET = 38,
    GM_KEY_WRITE = 41,
    GM_KEY_PROP = 42,
    GM_KEY_AGENT_LOG = 65,
    GM_KEY_CONCISE = 68,
    GM_KEY_NOTHING = 69,
    GM_KEY_FREE_CAMERA = 70,
    GM_KEY_SKILL_TRACE = 76,
    GM_KEY_RESYNC = 83,
    GM_KEY_TELEPORT = 84,
    GM_KEY_VIS_DEBUG = 86,
    GM_KEY_HOTKEY = 90,
};
const uint16_t s_gmKeys[] = {GM_KEY_FULL_MODELS, GM_KEY_DEV_SOUND, GM_KEY_DEV_TEXT,   GM_KEY_PRESET,
                             GM_KEY_WRITE,       GM_KEY_PROP,      GM_KEY_AGENT_LOG,  GM_KEY_CONCISE,
                             GM_KEY_NOTHING,     GM_KEY_FREE_CAMERA, GM_KEY_SKILL_TRACE, GM_KEY_RESYNC,
                             GM_KEY_TELEPORT,    GM_KEY_VIS_DEBUG, GM_KEY_HOTKEY};
// The developer windows: the sound dialog (a dialog of the interface's
// class) and the text window.
constexpr int32_t  CHILD_DEV_SOUND = 16, CHILD_DEV_TEXT = 17;
constexpr uint32_t STYLE_DEV_SOUND = 32, DEV_SOUND_DIALOG_FLAGS = 65;

// Agent-kind masks.
constexpr uint32_t ENEMIES_GAME = 0x2008, ENEMIES_OUTPOST = 0x2000001;
// The observer mask is the game mask without bit 0x2000000. GmViewApplyHighlights drops the same
// bit for observers.
constexpr uint32_t INTERACT_GAME = 0xA000093, INTERACT_OBSERVER = 0x8000093, INTERACT_OUTPOST = 0xA0;
constexpr uint32_t ITEMS_AND_GADGETS = 0x1000600;

// The two highlight preferences are the resting state. Keys 137 and 148 show the opposite while
// held, and GmViewKeyUp goes back to the preference.
constexpr unsigned PREF_HIGHLIGHT_ALLIES = 89, PREF_HIGHLIGHT_ENEMIES = 90, PREF_CONCISE = 50;
// Counts the terminator, so a command has room for 49 characters.
constexpr unsigned CHAT_COMMAND_CHARS = 50;

// The hero-flag keys: flag 0 to 7 (action 175 cancels).
const uint16_t s_heroFlagKeys[] = {214, 215, 216, 217, 258, 259, 260, 261};

// The core actions' range; 6 is none.
constexpr uint32_t CORE_NONE = 6;
// The one allegiance from 1 to 5 on which a single click acts; with the others the click leaves a
// character merely selected.
constexpr uint32_t ALLEGIANCE_HOSTILE = 3;
constexpr uint32_t AGENT_FLAG_DEAD = 0x10;
constexpr uint32_t MAP_FLAG_NO_CLICK_HINT = 0x40000;
// Counted in GmViewState::clicks, which goes back to 0 on reaching this number, whether or not the
// hint could be shown.
constexpr uint32_t CLICK_HINT_CLICKS = 5;
constexpr uint32_t CLICK_HINT_TEXT = 2243, CLICK_HINT_MS = 15000, CLICK_HINT_KIND = 18;
// A floating dialog's child code is GMVIEW_DLG_CODE plus its dialog index, which lets the bag keys
// look for an open inventory without asking the dialog code.
constexpr int32_t  CHILD_HINTS = 95, CHILD_LEAVE_OBSERVE = 87, CHILD_INVENTORY = GMVIEW_DLG_CODE + GMVIEW_DLG_INVENTORY;

bool InGameMap() { return L().missionGetMap() == MISSION_MAP_GAME; }
bool InOutpost() { return L().missionGetMap() == MISSION_MAP_OUTPOST; }
// The two masks fall back differently: on a map that is neither game nor outpost EnemyMask gives
// the game mask, while InteractMask gives the outpost one.
uint32_t EnemyMask() { return InOutpost() ? ENEMIES_OUTPOST : ENEMIES_GAME; }
uint32_t InteractMask() {
    if (!InGameMap())
        return INTERACT_OUTPOST;
    return GmViewGetState().observer ? INTERACT_OBSERVER : INTERACT_GAME;
}

// A child that does not exist is passed over silently and the reply stays untouched, so a caller
// that reads a reply must initialise it first.
void ChildMsg(FrameId view, int32_t code, uint32_t msg, const void* payload = nullptr, void* reply = nullptr) {
    if (const FrameId child = FrameGetChild(view, code))
        FrameSendMsg(child, msg, payload, reply);
}
// The payload is the address of this call's own parameter and is gone once the call returns; the
// receiver must read the value while handling the message.
void ChildValue(FrameId view, int32_t code, uint32_t msg, uint32_t value) { ChildMsg(view, code, msg, &value); }

// Chat commands are sent as a chat line, cut at the line's room.
void ChatCommand(const wchar_t* format, ...) {
    wchar_t line[CHAT_COMMAND_CHARS];
    va_list args;
    va_start(args, format);
    const int written = vswprintf(line, CHAT_COMMAND_CHARS, format, args);
    va_end(args);
    // vswprintf returns a negative number when the text does not fit. The terminator is then set
    // by hand at index 49, so the string sent stays within the buffer.
    if (written < 0)
        line[CHAT_COMMAND_CHARS - 1] = 0;
    L().commSendChat(line);
}

void Select(uint32_t how, uint32_t mask) { L().avTarget(how, mask); }

// False also when there is no controlled agent or it is no longer valid, not just on death.
// CycleParty changes both its starting point and its filter on this.
bool ControlledAlive() {
    const AgentId controlled = L().avGetControlled();
    return controlled && L().avValidate(controlled) && !L().charIsDead();
}

// ---- the party ----

void SelectPartySlot(unsigned slot) {
    // No party, or a slot that cannot be read, selects nothing. Slots count from 0: action 150 is
    // slot 0, 157 slot 7 and 198 slot 8.
    const uint32_t party = L().partyGetId();
    uint32_t       kind = 0, id = 0;
    if (!party || !L().partyGetSlot(party, slot, &kind, &id))
        return;
    // Agents and players are numbered separately, so the kind decides which message carries the
    // id. GmViewActionMsg turns a player number into that player's agent before selecting it.
    if (kind == PARTY_MEMBER_AGENT)
        UiMsgBroadcast<UI_MSG_GMVIEW_ACTION>({GMVIEW_SELECT_NO_INTERACT, id});
    else if (kind == PARTY_MEMBER_PLAYER)
        UiMsgBroadcast<UI_MSG_GMVIEW_PLAYER_ACTION>({GMVIEW_SELECT_NO_INTERACT, id});
}

// The slot's agent (a player's character for a player slot), 0 none.
AgentId SlotAgent(uint32_t kind, uint32_t id) {
    return kind == PARTY_MEMBER_AGENT ? id : kind == PARTY_MEMBER_PLAYER ? L().playerGetAgent(id) : 0;
}

// Walks the party slots in a ring from the current target, or from the controlled character when
// that is not alive, and selects the first slot that qualifies. The start slot comes last in the
// walk, so a lone member can be selected again.
void CycleParty(bool forwards) {
    const uint32_t party = L().partyGetId();
    const unsigned count = party ? L().partyGetSlotCount(party) : 0;
    if (!count)
        return;
    const bool    alive = ControlledAlive();
    const AgentId from = alive ? L().avSelectGetTarget() : L().avGetControlled();
    unsigned      start = count;  // just past the end: no entry of the start agent
    // A start agent of 0 skips the search. SlotAgent also returns 0 for a slot without an agent,
    // and without this test such a slot would be taken for the start.
    for (unsigned i = 0; i < count && from; ++i) {
        uint32_t kind = 0, id = 0;
        if (L().partyGetSlot(party, i, &kind, &id) && SlotAgent(kind, id) == from) {
            start = i;
            break;
        }
    }
    unsigned at = start;
    // At most one full round, so the walk ends even if no slot qualifies. With 4 slots and start
    // 2, forwards tries 3, 0, 1, 2. With no start entry, at is 4: forwards begins at 0 and
    // backwards at 3.
    for (unsigned step = 0; step < count; ++step) {
        if (forwards)
            at = at + 1 >= count ? 0 : at + 1;
        else
            at = at == 0 || at >= count ? count - 1 : at - 1;
        uint32_t kind = 0, id = 0;
        // Counts out of step with the slots: a missing slot is skipped.
        if (!L().partyGetSlot(party, at, &kind, &id)) {
            LogMsg(LOG_WARNING, "Party slot %u of %u is missing", at, count);
            continue;
        }
        const AgentId agent = SlotAgent(kind, id);
        // A living player can select just members with a valid agent. Otherwise the slot is taken
        // even without one, since a player may be watched by number alone.
        if (alive && !(agent && L().avValidate(agent)))
            continue;
        if (kind == PARTY_MEMBER_PLAYER)
            UiMsgBroadcast<UI_MSG_GMVIEW_PLAYER_ACTION>({GMVIEW_SELECT_NO_INTERACT, id});
        else
            UiMsgBroadcast<UI_MSG_GMVIEW_ACTION>({GMVIEW_SELECT_NO_INTERACT, id});
        return;
    }
}

// ---- heroes, templates ----

void HeroFlag(FrameId view, uint32_t action) {
    const FrameId compass = FrameGetChild(view, GMVIEW_CHILD_COMPASS);
    if (!compass)
        return;
    // Clearing the flags already placed is a message of its own; the other actions here change
    // which flag is armed.
    if (action == 219) {
        const uint32_t zero = 0;
        FrameSendMsg(compass, COMPASS_MSG_CLEAR_FLAGS, &zero, nullptr);
        return;
    }
    // GMVIEW_DLGS serves as the "no match" mark and must differ from the flag numbers 0 to 7 and
    // from COMPASS_FLAG_NONE. Action 258 sits at index 4 of the table, so it arms flag 4.
    uint32_t flag = action == 175 ? COMPASS_FLAG_NONE : GMVIEW_DLGS;
    for (uint32_t i = 0; i < sizeof(s_heroFlagKeys) / sizeof(s_heroFlagKeys[0]); ++i)
        if (s_heroFlagKeys[i] == action)
            flag = i;
    if (flag == GMVIEW_DLGS) {
        LogMsg(LOG_WARNING, "Hero flag key %u is not one of the flag keys", action);
        return;
    }
    FrameSendMsg(compass, COMPASS_MSG_ARM_FLAG, &flag, nullptr);
}

// Works as a toggle: a broadcast asks whether the dialog of this kind is open. If nobody answers,
// open stays 0 and the dialog is opened. The kind is the action less 207, so actions 209 to 213
// give 2 to 6.
void TemplateDialog(uint32_t kind) {
    uint32_t         open = 0;
    const UiMsgValue query = {kind};
    UiMsgBroadcast<UI_MSG_TEMPLATE_QUERY_OPEN>(&query, &open);
    if (open) {
        UiMsgBroadcast<UI_MSG_TEMPLATE_CLOSE>({kind});
        return;
    }
    const uint32_t controlled = L().avGetControlled();
    // Kinds 2 and 5, which ActionDown allows for PvP characters alone, carry 1 as the first value;
    // their counterparts 3 and 6 carry 0.
    switch (kind) {
    case 2: UiMsgBroadcast<UI_MSG_TEMPLATE_LOAD_OPEN>({1, controlled}); break;
    case 3: UiMsgBroadcast<UI_MSG_TEMPLATE_LOAD_OPEN>({0, controlled}); break;
    case 4: UiMsgBroadcast<UI_MSG_TEMPLATE_MANAGE_OPEN>({2, 0}); break;
    case 5: UiMsgBroadcast<UI_MSG_TEMPLATE_SAVE_OPEN>({1, controlled}); break;
    case 6: UiMsgBroadcast<UI_MSG_TEMPLATE_SAVE_OPEN>({0, controlled}); break;
    }
}

// The agent of the hero holding a commander slot (0 to 6), 0 none.
AgentId CommanderHero(unsigned slot) {
    // The commander slots are asked for only once a game context exists. An empty slot and a hero
    // without an agent both come out as 0.
    const GmCommanderSlot* record = GmContextGet() ? GmHeroCommanderGetSlot(slot) : nullptr;
    return record ? L().heroGetAgent(record->hero) : 0;
}

void CommanderToggle(unsigned slot) {
    // Sends the hero's number and not its agent, so the commander window can be toggled for a hero
    // that has no agent at the moment.
    if (const GmCommanderSlot* record = GmContextGet() ? GmHeroCommanderGetSlot(slot) : nullptr)
        UiMsgBroadcast<UI_MSG_HERO_COMMANDER_TOGGLE>({record->hero});
}

// The pet commander of an owner's pet; an owner without a pet has none.
void PetCommanderToggle(AgentId owner) {
    // Owner 0, as CommanderHero returns for an empty slot, ends here without a pet lookup.
    if (const AgentId pet = owner ? L().petOfOwner(owner) : 0)
        UiMsgBroadcast<UI_MSG_PET_COMMANDER_TOGGLE>({pet});
}

// A hero's skill slot: while actions are held back the key toggles the
// hero's own use of the skill, else the hero uses it (on the target when the
// skill is aimed).
void HeroSkill(unsigned commander, uint32_t slot) {
    const AgentId hero = CommanderHero(commander);
    if (!hero || !L().avValidate(hero))
        return;
    // Skill 0 is an empty slot; neither the toggle nor a use is sent for it.
    const uint32_t skill = L().heroSkillGet(hero, slot);
    if (!skill)
        return;
    // The toggle works on any map, while using the skill needs a game map. An aimed skill is sent
    // with the current target even when that is 0.
    if (GmViewGetState().flags & GMVIEW_FLAG_SUPPRESS_ACTIONS)
        L().heroSkillToggle(hero, slot);
    else if (InGameMap())
        L().heroSkillUse(hero, slot, L().skillNeedsTarget(skill) ? L().avSelectGetTarget() : 0);
}

// The hero-skill keys: seven commander slots of eight skills each, in the
// key runs 229-252 (slots 0-2) and 262-293 (slots 3-6).
bool HeroSkillKey(uint32_t action, unsigned* commander, uint32_t* slot) {
    // The two key runs join into one index from 0 to 55. Key 240 gives 11, commander 1 and skill
    // 3; key 262 gives 24, commander 3 and skill 0; key 293 gives 55, commander 6 and skill 7. The
    // outputs are not written when the result is false.
    uint32_t index;
    if (action >= 229 && action <= 252)
        index = action - 229;
    else if (action >= 262 && action <= 293)
        index = 24 + action - 262;
    else
        return false;
    *commander = index / CHAR_SKILL_HOTKEYS;
    *slot = index % CHAR_SKILL_HOTKEYS;
    return true;
}

// ---- developer keys ----

void ReRegister(FrameId view) {
    // GmViewRegisterKeys only adds keys, so the old set has to go first. Needed whenever a state
    // it depends on changes, as the free camera does.
    FrameUnregisterKeys(view);
    GmViewRegisterKeys(view);
}

// Closes the child with the code, or makes it: true when it was made.
bool ToggleChild(FrameId view, int32_t code) {
    // It creates nothing itself: true means no such child was open and the caller has to make it
    // now.
    if (const FrameId open = FrameGetChild(view, code)) {
        FrameDestroy(open);
        return false;
    }
    return true;
}

void DevSoundToggle(FrameId view) {
    if (!ToggleChild(view, CHILD_DEV_SOUND))
        return;
    // The dialog class is added to the finished frame, so a failed creation must not get that far.
    if (const FrameId dialog = FrameCreate(view, STYLE_DEV_SOUND, CHILD_DEV_SOUND, DlgDevSoundProc, 0, nullptr))
        FrameAddClass(dialog, UiCtlDlgProc, DEV_SOUND_DIALOG_FLAGS);
}

void DevTextToggle(FrameId view) {
    if (!ToggleChild(view, CHILD_DEV_TEXT))
        return;
    if (const FrameId text = FrameCreate(view, 0, CHILD_DEV_TEXT, DlgDevTextProc, 0, L"DevText"))
        FrameApplyForm(text, L"GmView-Dialog");
}

}  // namespace

// The full-detail hold ends with the view that took it.
void GmViewDevFullModels(bool on) {
    GmViewState& state = GmViewGetState();
    // The model modules are told only on a real change. Passing false when nothing is held leaves
    // them alone, which makes the call harmless on every teardown of the view.
    if (state.devFullModels == on)
        return;
    state.devFullModels = on;
    ModelLodForceFull(on);
    ModelAnimForceAll(on);
}

namespace {

bool DeveloperKeyDown(FrameId view, uint32_t key, uint32_t mods) {
    // Both tests must pass before a key is claimed; otherwise it returns false and the key goes on
    // down the chain in GmViewKeyDown. A known key counts as taken even if its action found
    // nothing to do.
    if (mods != MODS_GM || !L().missionIsGameMaster())
        return false;
    GmViewState& state = GmViewGetState();
    switch (key) {
    case GM_KEY_FULL_MODELS: GmViewDevFullModels(!state.devFullModels); return true;
    case GM_KEY_DEV_SOUND: DevSoundToggle(view); return true;
    case GM_KEY_DEV_TEXT: DevTextToggle(view); return true;
    case GM_KEY_VIS_DEBUG:
        // The map's visibility debug layer (map preference 0).
        MapPrefSet(MAP_PREF_VIS_DEBUG, !MapPrefGet(MAP_PREF_VIS_DEBUG));
        return true;
    case GM_KEY_PRESET:
        // Each screen effect in turn at full strength, then off.
        if (state.devPreset < GMVIEW_SCREEN_EFFECTS)
            GmViewScreenEffect(state.devPreset, 1);
        else
            GmViewScreenEffect(0, 0);
        // The cycle has one step more than there are effects, the extra one being "off". With 3
        // effects it would run 0, 1, 2, off and back to 0.
        state.devPreset = (state.devPreset + 1) % (GMVIEW_SCREEN_EFFECTS + 1);
        return true;
    case GM_KEY_WRITE: ChatCommand(L"/.write"); return true;
    case GM_KEY_PROP: {
        // Three outcomes: no hit, a hit with a file name, and a hit whose name stays null, which
        // must not reach the %S format.
        const wchar_t* name = nullptr;
        if (!L().propAtScreenPoint(state.mouse, &name))
            LogMsg(LOG_NOTE, "No prop intersection found");
        else if (name)
            LogMsg(LOG_NOTE, "Intersection with prop file \"%S\" found", name);
        else
            LogMsg(LOG_NOTE, "Intersection with a prop of no known file found");
        return true;
    }
    case GM_KEY_AGENT_LOG:
        L().avLogSaved(L"AgentView.log");
        LogMsg(LOG_NOTE, "AgentView log saved to disk");
        return true;
    case GM_KEY_CONCISE:
        // A repeated key-down while the toggle is held is consumed without flipping again.
        // GmViewKeyUp flips once, so a second flip here would leave the preference inverted after
        // the release.
        if (state.flags & GMVIEW_FLAG_QUICK_CONCISE)
            return true;
        LogMsg(LOG_NOTE, "Engaging quick-toggle of concise skill descriptions.");
        PrefSetFlag(PREF_CONCISE, !PrefGetFlag(PREF_CONCISE));
        state.flags |= GMVIEW_FLAG_QUICK_CONCISE;
        // The flag set above tells GmViewKeyUp that the preference is flipped and that the key now
        // has the held style; it undoes all three together.
        FrameUnregisterKey(view, GM_KEY_CONCISE, STYLE_GM);
        FrameRegisterKey(view, GM_KEY_CONCISE, STYLE_GM_HELD);
        return true;
    case GM_KEY_NOTHING: return true;
    case GM_KEY_FREE_CAMERA:
        // The camera's own keys are registered only in free mode, so the whole key set is rebuilt
        // after the switch. The order matters: GmViewRegisterKeys reads the new mode.
        GmCamSetMode(GMCAM_MODE_FREE, GmCamGetMode(GMCAM_MODE_FREE) ? 0 : 1);
        ReRegister(view);
        return true;
    case GM_KEY_SKILL_TRACE:
        // The flag is flipped first and the trace handlers are then set to match its new value.
        state.flags ^= GMVIEW_FLAG_SKILL_TRACE;
        GmViewMsgTraceEnable(view, (state.flags & GMVIEW_FLAG_SKILL_TRACE) != 0);
        return true;
    case GM_KEY_RESYNC: L().agentResyncAll(); return true;
    case GM_KEY_TELEPORT: GmWalkTeleportToScreenPoint(state.mouse); return true;
    case GM_KEY_HOTKEY: ChatCommand(L"/.hotkey 1 4"); return true;
    }
    return false;
}

// ---- the action table ----

void ActionDown(FrameId view, uint32_t action, uint32_t mods) {
    // The key runs are handled first by subtracting their first number, then the hero skills, then
    // single actions in the switch. The three groups share no number, so an action lands in one
    // place at most. An unknown action does nothing.
    GmViewState&   state = GmViewGetState();
    const bool     reverse = (mods & MOD_SHIFT) != 0;
    // Target and controlled agent are read once, before a handler can change the selection. Either
    // may be 0.
    const AgentId  target = L().avSelectGetTarget();
    const AgentId  controlled = L().avGetControlled();
    if (action >= 129 && action <= 132) {
        // The bar gets a set index from 0: action 129 sends 0 and 132 sends 3.
        ChildValue(view, GMVIEW_CHILD_WEAPON_BAR, 70, action - 129);
    } else if (action >= 150 && action <= 157) {
        SelectPartySlot(action - 150);
    } else if (action >= 198 && action <= 201) {
        SelectPartySlot(8 + action - 198);
    } else if (action >= 164 && action <= 171) {
        if (controlled)
            L().charSkillUse(controlled, action - 164, target);
    } else if (action >= 178 && action <= 181) {
        // Runs only while no inventory child exists, and not on a game map of chapter 5. Message
        // 72 goes to the dialog just created, with the bag index 0 to 3 for actions 178 to 181.
        if (!FrameGetChild(view, CHILD_INVENTORY) && !(InGameMap() && L().missionIsChapter5Map()))
            if (const FrameId inventory = GmViewShowFloatingDialog(view, GMVIEW_DLG_INVENTORY, true, 0))
                ChildValue(view, FrameGetChildCode(inventory), 72, action - 178);
    } else if (action >= 209 && action <= 213) {
        // 209 and 212 become kinds 2 and 5 and need a PvP character; 210, 211 and 213 are open to
        // everyone.
        if ((action != 209 && action != 212) || L().charIsPvp())
            TemplateDialog(action - 207);
    } else if ((action >= 214 && action <= 217) || (action >= 258 && action <= 261) || action == 219) {
        HeroFlag(view, action);
    } else if (action >= 220 && action <= 222) {
        CommanderToggle(action - 220);
    } else if (action >= 294 && action <= 297) {
        // The second key run continues the commander slots: 294 is slot 3 and 297 is slot 6. The
        // pet keys split the same way, 224 to 226 for slots 0 to 2 and 254 to 257 for 3 to 6.
        CommanderToggle(3 + action - 294);
    } else if (action >= 224 && action <= 226) {
        PetCommanderToggle(CommanderHero(action - 224));
    } else if (action >= 254 && action <= 257) {
        PetCommanderToggle(CommanderHero(3 + action - 254));
    }
    unsigned commander = 0;
    uint32_t heroSlot = 0;
    if (HeroSkillKey(action, &commander, &heroSlot))
        HeroSkill(commander, heroSlot);
    switch (action) {
    case 128: GmViewInteract(target, 0, 0); break;
    case 133: GmViewCloseAllDialogs(view); break;
    case 134: ChildValue(view, GMVIEW_CHILD_WEAPON_BAR, 71, reverse ? 0 : 1); break;
    case 136:
        // With control held, message 75 carries the target's player number, so the target must be
        // a valid character that belongs to a player. Action 190 sends the same message with no
        // payload.
        if (!(mods & MOD_CONTROL)) {
            ChildMsg(view, GMVIEW_CHILD_CHAT, 74);
            ChildMsg(view, GMVIEW_CHILD_CHAT, 71);
        } else if (target && L().avValidate(target) && GmViewIsCharacter(L().avGetType(target))) {
            const uint32_t player = L().avGetPlayer(target);
            if (player)
                ChildValue(view, GMVIEW_CHILD_CHAT, 75, player);
        }
        break;
    case 137:
        // While the key is down the highlight is the reverse of the preference: on if the
        // preference is off, and off if it is on. The preference itself is not changed.
        state.flags = PrefGetFlag(PREF_HIGHLIGHT_ALLIES) ? state.flags & ~GMVIEW_FLAG_HIGHLIGHT_ALLIES
                                                         : state.flags | GMVIEW_FLAG_HIGHLIGHT_ALLIES;
        GmViewApplyHighlights();
        break;
    case 138: GmViewToggleFloatingDialog(view, GMVIEW_DLG_ATTRIBUTES, 0); break;
    case 139: GmViewToggleFloatingDialog(view, GMVIEW_DLG_INVENTORY, 0); break;
    case 142: GmViewToggleFloatingDialog(view, GMVIEW_DLG_QUEST, 0); break;
    case 143: GmViewToggleFloatingDialog(view, GMVIEW_DLG_DECK_BUILDER, 0); break;
    case 144: GmCamSetReverse(true); break;
    case 147: Select(GMVIEW_TARGET_NEAREST, EnemyMask()); break;
    case 148:
        state.flags = PrefGetFlag(PREF_HIGHLIGHT_ENEMIES) ? state.flags & ~GMVIEW_FLAG_HIGHLIGHT_ENEMIES
                                                          : state.flags | GMVIEW_FLAG_HIGHLIGHT_ENEMIES;
        GmViewApplyHighlights();
        break;
    // Shift reverses the direction. Action 158 is the mirror image, so 158 with shift does the
    // same as 149 without it.
    case 149: Select(reverse ? GMVIEW_TARGET_PREVIOUS : GMVIEW_TARGET_NEXT, EnemyMask()); break;
    case 158: Select(reverse ? GMVIEW_TARGET_NEXT : GMVIEW_TARGET_PREVIOUS, EnemyMask()); break;
    case 159:
        // Without a called target, or while the caller's character has no agent, the selection
        // stays as it is.
        if (const PartyPlayer* called = PartyCliGetCalledTarget(0))
            if (const AgentId agent = L().playerGetAgent(called->playerId))
                UiMsgBroadcast<UI_MSG_GMVIEW_ACTION>({GMVIEW_SELECT_NO_INTERACT, agent});
        break;
    case 160: UiMsgBroadcast<UI_MSG_GMVIEW_ACTION>({GMVIEW_SELECT_NO_INTERACT, controlled}); break;
    case 161: {
        // Message 72 asks the chat for its state and the answer picks between messages 73 and 70.
        // Without a chat child the answer stays 0 and the second message goes nowhere.
        uint32_t answer = 0;
        ChildMsg(view, GMVIEW_CHILD_CHAT, 72, nullptr, &answer);
        ChildMsg(view, GMVIEW_CHILD_CHAT, answer ? 73 : 70);
        break;
    }
    case 175:
        // A dead character has no action to cancel, but walking is still suspended and an armed
        // hero flag still dropped.
        if (!L().charIsDead())
            L().charCancelAction();
        GmWalkSuspend();
        HeroFlag(view, 175);
        break;
    case 176: GmCamSetFreeLook(true); break;
    case 182: GmViewToggleFloatingDialog(view, GMVIEW_DLG_MAP_WINDOW, 0); break;
    case 184: GmViewToggleFloatingDialog(view, GMVIEW_DLG_INV_AGGREGATE, 0); break;
    case 185: GmViewToggleFloatingDialog(view, GMVIEW_DLG_FRIENDS, 0); break;
    case 186: GmViewToggleFloatingDialog(view, GMVIEW_DLG_GUILD, 0); break;
    case 188: Select(GMVIEW_TARGET_NEAREST, InteractMask()); break;
    case 189: GmViewToggleFloatingDialog(view, GMVIEW_DLG_SCORE_CHART, 0); break;
    case 190: ChildMsg(view, GMVIEW_CHILD_CHAT, 74); ChildMsg(view, GMVIEW_CHILD_CHAT, 75); break;
    case 191:
        if (InOutpost())
            GmViewToggleFloatingDialog(view, GMVIEW_DLG_PARTY_SEARCH, 0);
        else
            GmViewPartyToggle(view);
        break;
    case 194:
        if (state.observer)
            GmViewRunStartMenuItem(view, GMVIEW_START_MENU_LEAVE_OBSERVE);
        else
            GmViewToggleFloatingDialog(view, GMVIEW_DLG_OBSERVE_SELECT, 0);
        break;
    case 195: Select(GMVIEW_TARGET_NEAREST, ITEMS_AND_GADGETS); break;
    case 196: Select(reverse ? GMVIEW_TARGET_PREVIOUS : GMVIEW_TARGET_NEXT, ITEMS_AND_GADGETS); break;
    case 197: Select(reverse ? GMVIEW_TARGET_NEXT : GMVIEW_TARGET_PREVIOUS, ITEMS_AND_GADGETS); break;
    case 202: CycleParty(!reverse); break;
    case 203: CycleParty(reverse); break;
    case 204: GmViewInteract(target, 1, 0); break;
    case 205: L().charBundleDrop(); break;
    case 206: GmCamZoom(1); break;
    case 207: GmCamZoom(-1); break;
    // Lasts until the key is released. Meanwhile hero skill keys toggle instead of using,
    // GmViewInteract picks no core action and GmViewActionMsg asks for no watching.
    case 208: state.flags |= GMVIEW_FLAG_SUPPRESS_ACTIONS; break;
    case 218:
        if (L().charIsPvp() && InOutpost())
            GmViewToggleFloatingDialog(view, GMVIEW_DLG_PVP_ITEM_CREATE, 0);
        break;
    case 223: PetCommanderToggle(controlled); break;
    case 227: L().avSelectSetManual(0); break;
    case 228: GmViewToggleFloatingDialog(view, GMVIEW_DLG_HELP_GUIDE, 0); break;
    case 253: GmViewToggleFloatingDialog(view, GMVIEW_DLG_PARTY_MINIONS, 0); break;
    case 300: {
        // Repeated presses move on: from a manually selected enemy to the next one, from an
        // automatically selected enemy to making it the manual selection, and otherwise to the
        // nearest enemy.
        const AgentId manual = L().avSelectGetManual(), automatic = L().avSelectGetAuto();
        if (manual && L().avMatches(manual, EnemyMask()))
            Select(GMVIEW_TARGET_NEXT, EnemyMask());
        else if (automatic && L().avMatches(automatic, EnemyMask()))
            L().avSelectSetManual(automatic);
        else
            Select(GMVIEW_TARGET_NEAREST, EnemyMask());
        break;
    }
    case 301: {
        AgentId manual = L().avSelectGetManual();
        // The automatic selection is made manual first, so the camera focuses on the agent that is
        // then selected. With neither, both calls get 0.
        if (!manual) {
            manual = L().avSelectGetAuto();
            L().avSelectSetManual(manual);
        }
        GmCamSetFocusAgent(manual);
        break;
    }
    case 302:
        // Works in two stages: the first press drops a manual target, and a press without one
        // closes the dialogs.
        if (L().avSelectGetManual())
            L().avTargetClear();
        else
            GmViewCloseAllDialogs(view);
        break;
    case 303: ChildMsg(view, GMVIEW_CHILD_START_MENU, 81); break;
    case 304:
        // Switches both highlights on whatever the preferences say. The release takes away just
        // those whose preference is off.
        state.flags |= GMVIEW_FLAG_HIGHLIGHT_ALLIES | GMVIEW_FLAG_HIGHLIGHT_ENEMIES;
        GmViewApplyHighlights();
        break;
    case 305: Select(GMVIEW_TARGET_RIGHT, EnemyMask()); break;
    case 306: Select(GMVIEW_TARGET_LEFT, EnemyMask()); break;
    }
}

// The key's start-menu items in turn: a key that has some, none of them
// available, does nothing at all.
bool StartMenuKeyUnavailable(uint32_t action) {
    // The index is the cursor with which GmStartMenuItemFromKey steps through the items of one
    // key, so it must survive between calls. A result of START_MENU_ITEMS or more ends the list.
    // One available item is enough to let the key through, and a key with no items passes too.
    unsigned index = 0;
    bool     has = false;
    for (uint32_t item; (item = GmStartMenuItemFromKey(action, &index)) < START_MENU_ITEMS;) {
        if (L().startMenuIsAvailable(item))
            return false;
        has = true;
    }
    return has;
}

}  // namespace

// The set depends on the observer state, the game master right and the camera mode at the moment
// of the call. A later change of any of them has no effect until the keys are unregistered and
// registered anew.
void GmViewRegisterKeys(FrameId view) {
    if (!GmViewGetState().observer) {
        for (uint32_t key : s_playerKeys)
            FrameRegisterKey(view, key, STYLE_ACTION);
        for (uint32_t key = 164; key <= 171; ++key)
            FrameRegisterKey(view, key, STYLE_ACTION);
        // 24 keys, three commander slots of eight skills. The run from 262 to 293 adds 32 for the
        // other four slots. HeroSkillKey decodes the same bounds, so both places must change
        // together.
        for (uint32_t key = 229; key <= 252; ++key)
            FrameRegisterKey(view, key, STYLE_ACTION);
        for (uint32_t key = 262; key <= 293; ++key)
            FrameRegisterKey(view, key, STYLE_ACTION);
        GmWalkRegisterKeys(view);
    }
    for (uint32_t key : s_everybodyKeys)
        FrameRegisterKey(view, key, STYLE_ACTION);
    if (L().missionIsGameMaster())
        for (uint32_t key : s_gmKeys)
            FrameRegisterKey(view, key, STYLE_GM);
    if (GmCamGetMode(GMCAM_MODE_FREE))
        GmCamRegisterKeys(view);
}

// The order of the tests decides who gets a key, and each of them can end the chain. Every path
// returns true, so a key counts as taken even when nothing acted on it.
bool GmViewKeyDown(FrameId view, uint32_t action, uint32_t mods) {
    GmViewState& state = GmViewGetState();
    if (DeveloperKeyDown(view, action, mods))
        return true;
    const bool freeCamera = GmCamGetMode(GMCAM_MODE_FREE) != 0;
    // Comes before the cinematic test, so the free camera can still be steered while a cinematic
    // runs; the same holds for the developer keys above.
    if (freeCamera) {
        uint32_t handled = 0;
        GmCamKeyDown(action, &handled);
        if (handled)
            return true;
    }
    // The key is swallowed, so nothing further down reacts during a cinematic.
    if (L().cinematicIsRunning())
        return true;
    if (StartMenuKeyUnavailable(action))
        return true;
    // Must stand before the test of the open world map below, or the key that opened the map could
    // not close it again.
    if (action == GMVIEW_KEY_WORLD_MAP) {
        GmViewWorldMapToggle(view);
        return true;
    }
    if (state.flags & GMVIEW_FLAG_WORLD_MAP_OPEN)
        return true;
    // Neither an observer nor the free camera moves the character, so their keys skip the walk
    // code and go on to the action table.
    if (!state.observer && !freeCamera) {
        uint32_t handled = 0;
        GmWalkKeyDown(action, &handled);
        // A key that walks also closes the dialogs tied to the target, and it does not reach
        // ActionDown.
        if (handled) {
            GmViewCloseTargetDialogs(view);
            return true;
        }
    }
    ActionDown(view, action, mods);
    return true;
}

bool GmViewKeyUp(FrameId view, uint32_t action, uint32_t mods) {
    (void)mods;
    // Unlike the key-down chain this has no cinematic or world map test, so a state held by a key
    // is undone even if one of them began in between. The modifiers are ignored for the same
    // reason.
    GmViewState& state = GmViewGetState();
    // Starts as true and doubles as "this key was one of ours": cases that do not touch the
    // highlights leave it set, and reapplying an unchanged mask costs nothing.
    bool         highlights = true;
    switch (action) {
    case GM_KEY_CONCISE:
        highlights = false;
        // Without the flag there is no flip to undo, and the release goes on to the camera and the
        // walk code like any other.
        if (!(state.flags & GMVIEW_FLAG_QUICK_CONCISE) || !L().missionIsGameMaster())
            break;
        LogMsg(LOG_NOTE, "Disengaging quick-toggle of concise skill descriptions.");
        // Flips the preference as it stands now; no earlier value was saved.
        PrefSetFlag(PREF_CONCISE, !PrefGetFlag(PREF_CONCISE));
        state.flags &= ~GMVIEW_FLAG_QUICK_CONCISE;
        FrameUnregisterKey(view, GM_KEY_CONCISE, STYLE_GM_HELD);
        FrameRegisterKey(view, GM_KEY_CONCISE, STYLE_GM);
        return true;
    case 137:
        // The mirror of the key-down case: the flag now follows the preference.
        state.flags = PrefGetFlag(PREF_HIGHLIGHT_ALLIES) ? state.flags | GMVIEW_FLAG_HIGHLIGHT_ALLIES
                                                         : state.flags & ~GMVIEW_FLAG_HIGHLIGHT_ALLIES;
        break;
    case 144: GmCamSetReverse(false); break;
    case 148:
        state.flags = PrefGetFlag(PREF_HIGHLIGHT_ENEMIES) ? state.flags | GMVIEW_FLAG_HIGHLIGHT_ENEMIES
                                                          : state.flags & ~GMVIEW_FLAG_HIGHLIGHT_ENEMIES;
        break;
    case 176: GmCamSetFreeLook(false); break;
    case 208: state.flags &= ~GMVIEW_FLAG_SUPPRESS_ACTIONS; break;
    case 304:
        if (!PrefGetFlag(PREF_HIGHLIGHT_ALLIES))
            state.flags &= ~GMVIEW_FLAG_HIGHLIGHT_ALLIES;
        if (!PrefGetFlag(PREF_HIGHLIGHT_ENEMIES))
            state.flags &= ~GMVIEW_FLAG_HIGHLIGHT_ENEMIES;
        break;
    default: highlights = false;
    }
    if (highlights)
        GmViewApplyHighlights();
    // Camera and walk code hear of each release that gets here, even one handled above, so that
    // neither is left with a key it believes is down. Observers have no walking to stop.
    uint32_t handled = 0;
    GmCamKeyUp(action, &handled);
    if (!state.observer) {
        uint32_t walked = 0;
        GmWalkKeyUp(action, &walked);
        handled |= walked;
    }
    return handled != 0 || highlights;
}

// The agent view's highlight mask from the two toggles.
void GmViewApplyHighlights() {
    // Builds the mask afresh from the two flags, so with both off it becomes 0. For a player on a
    // game map with both on it is 0x2008 | 0xA000693 = 0xA00269B; in an outpost it is 0x2000001 |
    // 0x6A0 = 0x20006A1.
    GmViewState&   state = GmViewGetState();
    const bool     game = InGameMap();
    uint32_t       mask = 0;
    if (state.flags & GMVIEW_FLAG_HIGHLIGHT_ENEMIES)
        mask |= game ? ENEMIES_GAME : ENEMIES_OUTPOST;
    if (state.flags & GMVIEW_FLAG_HIGHLIGHT_ALLIES)
        mask |= !game ? 0x6A0u : state.observer ? 0x8000693u : 0xA000693u;
    state.highlightMask = mask;
}

// Picks a core action for the agent, adjusts it to the kind of click and to flag, and runs it.
// With no action left, the agent may instead be announced to the party. The agent must already be
// selected if that is wanted, as nothing here changes the selection.
void GmViewInteract(AgentId agent, uint32_t flag, uint32_t selectFlags) {
    // Callers must filter out the no-interaction flag themselves, as GmViewActionMsg does, and a
    // double click must also be marked as due to a click. If either rule is broken nothing
    // happens.
    if (!ALWAYS_TEXT(!(selectFlags & GMVIEW_SELECT_NO_INTERACT), "!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT)") ||
        !ALWAYS_TEXT(!((selectFlags & GMVIEW_SELECT_DBL_CLICK) && !(selectFlags & GMVIEW_SELECT_DUE_TO_CLICK)),
                     "!( (selectFlags & UiMsgGameSelect::FLAG_DBL_CLICK) && !(selectFlags & UiMsgGameSelect::FLAG_DUE_TO_CLICK) )"))
        return;
    const GmViewLinks& links = L();
    GmViewState&       state = GmViewGetState();
    if (!agent || !links.avValidate(agent) || state.observer)
        return;
    // True for a click without the double-click flag. A key press and a double click both give
    // false and are treated alike below.
    const bool    singleClick = (selectFlags & (GMVIEW_SELECT_DUE_TO_CLICK | GMVIEW_SELECT_DBL_CLICK)) ==
                                GMVIEW_SELECT_DUE_TO_CLICK;
    const AgentId controlled = links.avGetControlled();
    uint32_t      action = CORE_NONE;
    // The action stays none while actions are held back, for a single click in select-only mode,
    // without a living controlled character, and for the character itself.
    if (!(state.flags & GMVIEW_FLAG_SUPPRESS_ACTIONS) && !(singleClick && (state.flags & GMVIEW_FLAG_SELECT_ONLY)) &&
        controlled && !links.charIsDead() && agent != controlled) {
        const uint32_t allegiance = links.avGetAllegiance(agent);
        // A single click on a character of allegiance 1 to 5 acts just on the hostile ones. A
        // double click or a key acts on the others too.
        if (singleClick && GmViewIsCharacter(links.avGetType(agent)) && allegiance >= 1 && allegiance <= 5)
            action = allegiance == ALLEGIANCE_HOSTILE ? links.coreActionOfAgent(agent) : CORE_NONE;
        else
            action = links.coreActionOfAgent(agent);
        // Action key 204 passes flag 1, which turns core actions 0, 2, 3 and 5 into 1. Actions 1
        // and 4 stay, and so does 6, none.
        if (flag == 1 && action <= 5 && action != 1 && action != 4)
            action = 1;
    }
    if (action == CORE_NONE) {
        // Reached without an action, for instance while key 208 holds actions back. A dead agent
        // is called with kind 0, any other with kind 10.
        if (!singleClick && links.announceKeyIsDown())
            links.charAgentCall((links.avGetFlags(agent) & AGENT_FLAG_DEAD) ? 0 : 10, agent);
        return;
    }
    const uint32_t type = links.missionGetMapType();
    // Counts each core action 0 on map types 7 and 11, from keys as well as clicks. The fifth one
    // shows the hint and starts the count again.
    if (action == 0 && (type == 7 || type == 11) && !(links.missionGetMapFlags() & MAP_FLAG_NO_CLICK_HINT)) {
        state.clicks += 1;
        if (state.clicks >= CLICK_HINT_CLICKS) {
            // No hint goes out while the hint child is hidden for customizing.
            if (!(state.hidden[CHILD_HINTS] & GMVIEW_SHOW_CUSTOMIZE)) {
                const UiMsgHintShow hint = {UI_HINT_ID_BIT_CLIENT, TextEncode(CLICK_HINT_TEXT), 0, CLICK_HINT_MS,
                                            CLICK_HINT_KIND};
                UiMsgBroadcast<UI_MSG_HINT_SHOW>(&hint);
            }
            state.clicks = 0;
        }
    }
    if (selectFlags & GMVIEW_SELECT_DUE_TO_CLICK)
        GmCamNoteSelect();
    // The last argument suppresses the announcement, so a single click acts quietly while a key or
    // a double click may announce.
    links.coreActionRun(action, agent, singleClick);
}

// The view's select-and-act messages: the agent (a player's character for
// the player message) becomes the manual selection, then, unless the sender
// asked for no interaction, the view interacts with it.
void GmViewActionMsg(uint32_t msgId, const UiMsgGmViewAction* action) {
    if (!action)
        return;
    const GmViewLinks& links = L();
    // In the player message the agent field holds a player number, not an agent. The result may be
    // 0 while that player has no agent.
    const AgentId agent = msgId == UI_MSG_GMVIEW_PLAYER_ACTION ? links.playerGetAgent(action->agent) : action->agent;
    if (agent && links.avValidate(agent))
        links.avSelectSetManual(agent);
    // Independent of the selection above: a player who has no agent here can still be watched by
    // number.
    if (!(GmViewGetState().flags & GMVIEW_FLAG_SUPPRESS_ACTIONS)) {
        const uint32_t player = msgId == UI_MSG_GMVIEW_PLAYER_ACTION ? action->agent
                                : agent && links.avValidate(agent) ? links.avGetPlayer(agent)
                                                                   : 0;
        // The player is tried first, and the agent only if that fails, so at most one watch
        // request goes out.
        if (GmPlayerCanBeWatched(player))
            links.charWatchPlayer(player);
        else if (GmAgentCanBeWatched(agent))
            links.charWatchAgent(agent);
    }
    if (action->flags & GMVIEW_SELECT_DUE_TO_CLICK)
        GmCamNoteAction();
    // The flags are handed on whole, and this test is what guarantees GmViewInteract its first
    // precondition.
    if (!(action->flags & GMVIEW_SELECT_NO_INTERACT))
        GmViewInteract(agent, 0, action->flags);
}

void GmViewRunStartMenuItem(FrameId view, uint32_t item) {
    // The range test also guards the table index below. Keys and icons that come through here are
    // refused while the item is not available.
    if (!view || item >= START_MENU_ITEMS || !L().startMenuIsAvailable(item))
        return;
    // Indexed by start-menu item. The zeros at 3, 8, 11, 12 and 13 are place holders: the switch
    // returns for those items before the table is read, so a new item without a dialog needs a
    // case there.
    static const uint8_t dialogs[START_MENU_ITEMS] = {
        GMVIEW_DLG_INV_AGGREGATE, GMVIEW_DLG_ATTRIBUTES, GMVIEW_DLG_DECK_BUILDER, 0, GMVIEW_DLG_FRIENDS,
        GMVIEW_DLG_GUILD, GMVIEW_DLG_HELP_GUIDE, GMVIEW_DLG_INVENTORY, 0, GMVIEW_DLG_MAP_WINDOW,
        GMVIEW_DLG_OBSERVE_SELECT, 0, 0, 0, GMVIEW_DLG_PARTY_SEARCH, GMVIEW_DLG_QUEST, GMVIEW_DLG_SCORE_CHART};
    switch (item) {
    case 3: UiMsgBroadcast<UI_MSG_EXIT_REQUEST>(); return;
    case 8: GmViewWorldMapToggle(view); return;
    case GMVIEW_START_MENU_LEAVE_OBSERVE: GmViewLeaveObserveConfirm(view); return;
    case 12: UiMsgBroadcast<UI_MSG_OPTIONS_REQUEST>(); return;
    case 13: GmViewPartyToggle(view); return;
    }
    GmViewToggleFloatingDialog(view, dialogs[item], 0);
}

namespace {

// Whether the party holds a member of that kind and id.
bool InParty(uint32_t kind, uint32_t id) {
    const uint32_t party = L().partyGetId();
    const unsigned count = party ? L().partyGetSlotCount(party) : 0;
    // Id 0 ends the loop at once, so it matches no slot. The kind has to agree as well, because a
    // player and an agent may have the same number.
    for (unsigned slot = 0; slot < count && id; ++slot) {
        uint32_t slotKind = 0, slotId = 0;
        if (L().partyGetSlot(party, slot, &slotKind, &slotId) && slotKind == kind && slotId == id)
            return true;
    }
    return false;
}

uint32_t OwnPlayer() {
    const AgentId controlled = L().avGetControlled();
    // 0 when there is no valid controlled agent or it belongs to no player. GmPlayerCanBeWatched
    // rejects player 0 beforehand, so that 0 cannot pass for a match.
    return controlled && L().avValidate(controlled) ? L().avGetPlayer(controlled) : 0;
}

}  // namespace

bool GmPlayerCanBeWatched(uint32_t player) {
    if (!player)
        return false;
    // Observers may watch anyone, and everybody may watch their own character. Beyond that a
    // player must be dead and can watch just party members.
    if (GmViewGetState().observer || player == OwnPlayer())
        return true;
    return L().charIsDead() && InParty(PARTY_MEMBER_PLAYER, player);
}

bool GmAgentCanBeWatched(AgentId agent) {
    if (!agent)
        return false;
    if (GmViewGetState().observer)
        return true;
    // An agent that belongs to a player follows the player rule, since the party lists such
    // members by player number. The checks below are for agents without a player, such as heroes.
    if (const uint32_t player = L().avValidate(agent) ? L().avGetPlayer(agent) : 0)
        return GmPlayerCanBeWatched(player);
    if (agent == L().avGetControlled())
        return true;
    // The player rule again for party members listed by agent: they can be watched once the own
    // character is dead.
    return L().charIsDead() && InParty(PARTY_MEMBER_AGENT, agent);
}
