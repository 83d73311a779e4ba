// Requests of the character client: every action of the player on a
// character goes through one of these, which checks what the client can
// check (a controlled character, alive; the map kind) and sends one client
// message.  A refused request sends nothing.
#include "vx/char/cli/charmsg.h"
#include "vx/char/cli/chclictx.h"

#include "vx/const/constskill.h"
#include "vx/mission/mscli.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <math.h>
#include <string.h>

using namespace ICharCli;

namespace {

// Turns calls from the rest of the client into client messages. Requests with preconditions pass a
// mask of these bits to Allowed and send only when it agrees; others check an argument or send
// straight away. Walking requests get the character from Walker instead, move it locally first,
// and fall back on WalkFailed when it made no step. CharCliSkillUse has its own chain of checks
// because it returns a different result for each refusal. The last bit is an action and not a
// condition.
enum : unsigned {
    NEED_CONTROLLED = 1,
    NEED_ALIVE      = 2,
    NEED_GAME_MAP   = 4,
    NEED_OUTPOST    = 8,
    STOP_FIRST      = 16,  // the controlled character stops its local movement first
};

constexpr uint32_t SKILL_TYPE_NONE = 0, SKILL_TYPE_UNUSABLE = 17, SKILL_TYPE_SPELL_37 = 14;
// A skill with this flag does not stop the character when it is used.
constexpr uint32_t SKILL_FLAG_NO_STOP = 0x800000;

// The controlled character stops its local movement before a request the
// server answers from where it stands.
void StopControlled() {
    // Does nothing when no character is controlled or its object is not found, so callers need no
    // check of their own.
    if (CCharAgent* object = ControlledExists() ? CharAgentFind(CharCliAgentGetControlled()) : nullptr)
        CharCliCharStop(object);
}

// The character agent the walking requests steer: the controlled one, alive.
CCharAgent* Walker() {
    // Null means that no character is controlled or that it is dead, and the callers then do
    // nothing.
    CCharAgent* object = Ctx()->playerControlledChar;
    return object && !(CharCliAgentGetServerFlags(object->m_agent) & CHAR_SERVER_FLAG_DEAD) ? object : nullptr;
}

bool OnMap(const MapPoint& point) {
    MapRect rect;
    // Without a map rectangle every point counts as off the map, which also blocks walking to a
    // point.
    if (!LinksGet<CharCliLinks>().mapGetRect(&rect))
        return false;
    // The lower edges belong to the map and the upper ones do not: with x from 0 to 100, 0 is
    // inside and 100 is outside.
    return point.x >= rect.x0 && point.x < rect.x1 && point.y >= rect.y0 && point.y < rect.y1;
}

// A walk that made no step stops the character; when it then stands off the
// map, every agent takes the server's word again.
void WalkFailed(CCharAgent* object) {
    // The stop comes first, so the position tested below is the one where the character came to
    // rest.
    CharCliCharStop(object);
    MapPoint position;
    AgentGetPosition(&position, object->m_agent);
    if (!AgentGetMapQueries().pointIsFree(position))
        AgentResyncAll();
}

bool Allowed(unsigned need) {
    if ((need & NEED_CONTROLLED) && !ControlledExists())
        return false;
    if ((need & NEED_ALIVE) && !ControlledAlive())
        return false;
    // The map kind is asked for only when a map bit is set. Otherwise the 0 is never looked at.
    uint32_t map = (need & (NEED_GAME_MAP | NEED_OUTPOST)) ? LinksGet<CharCliLinks>().missionGetMap() : 0;
    if ((need & NEED_GAME_MAP) && map != MISSION_MAP_GAME)
        return false;
    if ((need & NEED_OUTPOST) && map != MISSION_MAP_OUTPOST)
        return false;
    // Stopping comes after the checks, so a refused request does not halt a walking character.
    if (need & STOP_FIRST)
        StopControlled();
    return true;
}

}  // namespace

void CharCliAgentAiModeSet(AgentId agent, uint32_t mode) {
    // ALWAYS hands back its condition, so an invalid mode is not sent either.
    if (ALWAYS(mode < CHAR_AI_MODES))
        CharMsgSend19(agent, mode);
}
void CharCliAgentTargetSet(AgentId agent, AgentId target) { CharMsgSend20(agent, target); }
void CharCliAgentCommand21(AgentId agent) { CharMsgSend21(agent); }
void CharCliAgentHotKeyRequest(AgentId agent, uint32_t hotKey) {
    if (ALWAYS(hotKey < CHAR_SKILL_HOTKEYS))
        CharMsgSend23(agent, hotKey);
}
void CharCliCommandPosition(AgentId agent, const MapPoint& position) {
    if (Allowed(NEED_GAME_MAP))
        CharMsgSend24(agent, position);
}
void CharCliCommandPositionAll(const MapPoint& position) {
    if (Allowed(NEED_GAME_MAP))
        CharMsgSend25(position);
}
uint32_t CharCliHeroAdd(uint32_t hero) {
    ASSERT(hero < CHAR_HEROES && hero != CHAR_HERO_UNUSED);
    // The result has three forms: MISSION_MAPS for a hero that cannot be added, the current map
    // kind when it is not an outpost, and 0 once the request is sent.
    if (hero >= CHAR_HEROES || hero == CHAR_HERO_UNUSED)
        return MISSION_MAPS;
    uint32_t map = LinksGet<CharCliLinks>().missionGetMap();
    if (map != MISSION_MAP_OUTPOST)
        return map;
    CharMsgSend28(hero);
    return 0;
}
void CharCliHeroKick(uint32_t hero) {
    // The bound is inclusive: CHAR_HEROES itself passes here, while CharCliHeroAdd refuses it.
    if (ALWAYS(hero <= CHAR_HEROES && hero != CHAR_HERO_UNUSED))
        if (Allowed(NEED_OUTPOST)) CharMsgSend29(hero);
}
// Arguments that travel as one byte are cut to their low 8 bits, here and below, so 0x1FF goes out
// as 0xFF.
void CharCliRequest30(uint32_t byte) { CharMsgSend30(byte & 0xFF); }
void CharCliRequest31(AgentId agent, uint32_t value) { CharMsgSend31(agent, value); }
void CharCliRequest32(AgentId agent, uint32_t value) { CharMsgSend32(agent, value); }
void CharCliAgentCall(uint32_t kind, AgentId agent) { CharMsgSend33(kind & 0xFF, agent); }
void CharCliRequest34(AgentId agent, uint32_t value) { CharMsgSend34(agent, value); }
void CharCliRequest35(AgentId agent, uint32_t value1, uint32_t value2) { CharMsgSend35(agent, value1, value2); }
void CharCliWorldAction0(AgentId agent, uint32_t announce) {
    // Asks for a controlled character but not a living one, unlike the other world actions, and
    // works only on a game map.
    if (Allowed(NEED_GAME_MAP | NEED_CONTROLLED | STOP_FIRST)) CharMsgSend36(agent, announce & 0xFF);
}
void CharCliRequest38() { if (Allowed(NEED_ALIVE)) CharMsgSend38(); }
void CharCliRequest39(uint32_t value) { if (Allowed(NEED_CONTROLLED)) CharMsgSend39(value); }
void CharCliRequest42(uint32_t value, uint32_t byte) { if (Allowed(NEED_GAME_MAP)) CharMsgSend42(value, byte & 0xFF); }
uint32_t CharCliRequest42Default(uint32_t value) {
    uint32_t map = LinksGet<CharCliLinks>().missionGetMap();
    // A refusal returns the current map kind and a sent request returns 0.
    if (map != MISSION_MAP_GAME)
        return map;
    CharMsgSend42(value, 1);
    return 0;
}
void CharCliBundleDrop() {
    // The test for a controlled character comes first because the bundle is looked up by its agent
    // id.
    if (ControlledExists() && CharCliAgentGetBundle(CharCliAgentGetControlled()))
        CharMsgSend44();
}
void CharCliRequest45(uint32_t value) { CharMsgSend45(value); }
void CharCliItemGive(uint32_t item) { CharMsgSend46(item); }
void CharCliItemGiveToAgent(AgentId agent, uint32_t item) { CharMsgSend47(agent, item); }
void CharCliWeaponSetUse(uint32_t slot) { CharMsgSend48(slot & 0xFF); }
void CharCliWorldAction1(AgentId agent) { if (Allowed(NEED_ALIVE | STOP_FIRST)) CharMsgSend49(agent); }
bool CharCliGuildAdjustFaction(uint32_t value1, uint32_t byte, uint32_t value2) {
    // The result tells the caller whether the message was sent, not whether the server agreed.
    if (!Allowed(NEED_ALIVE))
        return false;
    CharMsgSend51(value1, byte & 0xFF, value2);
    return true;
}
void CharCliWorldAction2(AgentId agent, uint32_t announce) { if (Allowed(NEED_ALIVE | STOP_FIRST)) CharMsgSend55(agent, announce & 0xFF); }
bool CharCliDialogSend(uint32_t buttonId) {
    if (!Allowed(NEED_ALIVE))
        return false;
    CharMsgSend57(buttonId);
    return true;
}
void CharCliSkillPlace(uint32_t value) { if (Allowed(NEED_ALIVE)) CharMsgSend58(value); }
void CharCliWorldAction3(AgentId agent, uint32_t announce) { if (Allowed(NEED_ALIVE | STOP_FIRST)) CharMsgSend61(agent, announce & 0xFF); }
void CharCliRequest63(AgentId agent, uint32_t byte) { CharMsgSend63(agent, byte & 0xFF); }
void CharCliRequest64(AgentId agent) { CharMsgSend64(agent); }
void CharCliRequest65(uint32_t byte) { CharMsgSend65(byte & 0xFF); }
void CharCliRequest66(uint32_t value) { CharMsgSend66(value); }
void CharCliRequest71(AgentId agent) { if (Allowed(NEED_ALIVE | STOP_FIRST)) CharMsgSend71(agent); }
// Bag and value keep 8 bits and the slot keeps 16, so a slot of 0x10002 would go out as 2.
void CharCliItemMove(uint32_t bag, uint32_t slot, uint32_t value) { CharMsgSend77(bag & 0xFF, slot & 0xFFFF, value & 0xFF); }
void CharCliItemMoveForAgent(AgentId agent, uint32_t bag, uint32_t slot, uint32_t value) {
    CharMsgSend78(agent, bag & 0xFF, slot & 0xFFFF, value & 0xFF);
}
void CharCliWorldAction5(AgentId agent, uint32_t announce) { if (Allowed(NEED_ALIVE | STOP_FIRST)) CharMsgSend79(agent, announce & 0xFF); }
void CharCliRequest80(AgentId agent, uint32_t value) { if (Allowed(NEED_ALIVE | STOP_FIRST)) CharMsgSend80(agent, value); }
bool CharCliNpcRequest81(uint32_t value) {
    if (!Allowed(NEED_ALIVE))
        return false;
    CharMsgSend81(value);
    return true;
}
void CharCliRequest83(uint32_t value) { CharMsgSend83(value); }
void CharCliRequest85(uint32_t value1, uint32_t value2) { CharMsgSend85(value1, value2); }
void CharCliTitleDisplaySet(uint32_t title) { CharMsgSend86(title); }
void CharCliTitleDisplayClear() { CharMsgSend87(); }
void CharCliSkillCaptureCancel() { CharMsgSend88(); }
void CharCliSkillCaptureChoose(uint32_t value) { CharMsgSend89(value); }
void CharCliCreateRequest94(uint32_t byte1, uint32_t byte2) { CharMsgSend94(byte1 & 0xFF, byte2 & 0xFF); }
void CharCliRequest191(AgentId agent1, AgentId agent2) { CharMsgSend191(agent1, agent2); }

void CharCliCompassDrawSend(uint32_t value, unsigned knotCount, const uint32_t* knots) {
    // A drawing with too many knots is not sent at all, rather than being shortened.
    if (ALWAYS(knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT))
        CharMsgSend41(value, knotCount, knots);
}

bool CharCliGuildServiceAdd(uint32_t selection, uint32_t value, unsigned count, const uint32_t* values) {
    ASSERT(count <= 4);
    // The count is tested again after the assertion, so a longer list is not sent even where the
    // assertion lets execution go on.
    if (count > 4 || !Allowed(NEED_ALIVE))
        return false;
    CharMsgSend50(selection, value & 0xFF, count, values);
    return true;
}

bool CharCliGuildRegister(uint32_t value, const wchar_t* name, const wchar_t* tag) {
    if (!Allowed(NEED_ALIVE))
        return false;
    CharMsgSend52(value, name, tag);
    return true;
}

bool CharCliGuildTabardSet(uint32_t value, const CharTabard& tabard) {
    if (!Allowed(NEED_ALIVE))
        return false;
    CharMsgSend54(value, tabard);
    return true;
}

void CharCliPrefDataSend(unsigned bytes, const void* data) {
    ASSERT_TEXT(bytes <= 256, "bytes <= sizeof(message.data)");
    // Data over the limit is refused whole; the sender has to split it.
    if (bytes <= 256 && Allowed(NEED_CONTROLLED))
        CharMsgSend67(bytes, data);
}

void CharCliVoteSend(const wchar_t* name, uint32_t vote) {
    if (ALWAYS(vote < CHAR_VOTES))
        CharMsgSend190(name, vote);
}

void CharCliReportPosition() {
    if (!Allowed(NEED_ALIVE))
        return;
    AgentId agent = CharCliAgentGetControlled();
    MapPoint position;
    AgentGetPosition(&position, agent);
    // A reference, so the assignment below updates the context. It holds the last position sent,
    // not the last one seen, so slow drift adds up: moves of 0.6 and 0.6 along x skip the first
    // report and send the second at 1.2.
    MapPoint& last = Ctx()->lastSentPos;
    if (fabsf(position.x - last.x) < 1 && fabsf(position.y - last.y) < 1 && position.plane == last.plane)
        return;
    // Stored before sending and with a null last member, so the context keeps only the values it
    // compares.
    last = MapPoint{ position.x, position.y, position.plane, nullptr };
    CharMsgSend69(position);
}

// The skill of a hot key, used on a target: the result tells a sent use from
// each refusal (an outpost and a sent use are not both 0).
uint32_t CharCliSkillUse(AgentId agent, uint32_t hotKey, AgentId target, uint32_t value) {
    if (NEVER(hotKey >= CHAR_SKILL_HOTKEYS))
        return CHAR_SKILL_USE_NO_SKILL;
    // The order of the checks decides which reason is returned: a dead character on another kind
    // of map gets the map result, not the dead one.
    if (LinksGet<CharCliLinks>().missionGetMap() != MISSION_MAP_GAME)
        return CHAR_SKILL_USE_NOT_GAME_MAP;
    if (!ControlledAlive())
        return CHAR_SKILL_USE_DEAD;
    const CharCliLinks& links = LinksGet<CharCliLinks>();
    uint32_t skill = 0, copy = 0;
    // A slot that cannot be read and an empty slot, with skill 0, give the same result.
    if (!links.skillbarGetSlot(agent, hotKey, &skill, &copy) || !skill)
        return CHAR_SKILL_USE_NO_SKILL;
    if (links.skillbarGetRecharge(agent, hotKey))
        return CHAR_SKILL_USE_RECHARGING;
    const SkillData* data = ConstSkillGet(skill);
    if (data->type == SKILL_TYPE_NONE || data->type == SKILL_TYPE_UNUSABLE)
        return CHAR_SKILL_USE_UNUSABLE;
    const uint32_t type = data->type;
    // Four skill types and flagged skills leave the character moving. The stop applies to the
    // controlled character even when agent is a different one.
    if (type != 3 && type != 15 && type != 16 && type != 20 && !(data->flags & SKILL_FLAG_NO_STOP))
        StopControlled();
    // The use is noted as pending before the message goes out, so it is in place before any answer
    // can arrive.
    links.skillPendingAdd(agent, skill, copy);
    if (type == SKILL_TYPE_SPELL_37)
        CharMsgSend37(target, skill, copy, value & 0xFF);
    else
        CharMsgSend68(skill, copy, target, value & 0xFF);
    // Says only that the message was sent; the server may still refuse the use.
    return CHAR_SKILL_USE_SENT;
}

// ---- Walking and facing ----------------------------------------------------------------------

namespace {
void NoteMove(CCharAgent* object) {
    const uint32_t now = AgentGetSyncTime();
    // A sync time of 0 is stored as 1, so lastMoveTime is nonzero once a move has been noted.
    object->lastMoveTime = now ? now : 1;
}
}  // namespace

void CharCliWalkDirection(const Vec2& direction, float speedFactor, float forward, float sideways, bool send) {
    CCharAgent* object = Walker();
    if (!object)
        return;
    MapPoint position;
    AgentGetPosition(&position, object->m_agent);
    // The local walk gets both the plain direction and the scaled step, while the message carries
    // only the step.
    const Vec2 step = { direction.x * speedFactor, direction.y * speedFactor };
    // Codes 1 to 3 are forward, 4 to 6 backward, and 7 and 8 purely sideways; within each group
    // negative sideways comes before positive. Forward -1 with sideways 1 first gives 3, which the
    // next test replaces with 6. With both at 0 the code is 1.
    uint32_t code = sideways < 0 ? 2 : sideways > 0 ? 3 : 1;
    if (forward < 0)
        code = sideways < 0 ? 5 : sideways > 0 ? 6 : 4;
    else if (forward == 0)
        code = sideways < 0 ? 7 : sideways > 0 ? 8 : 1;
    NoteMove(object);
    if (!CharCliCharWalkDirection(object, position, direction, step, code))
        WalkFailed(object);
    // Sent even when the local walk failed, with the position read before the walk began.
    if (send)
        CharMsgSend59(position, step.x, step.y, code);
}

void CharCliWalkToPoint(const MapPoint& point) {
    // A point off the map yields null just as a missing or dead character does, so nothing moves
    // and nothing is sent.
    CCharAgent* object = OnMap(point) ? Walker() : nullptr;
    if (!object)
        return;
    NoteMove(object);
    if (!CharCliCharWalkToPoint(object, point))
        WalkFailed(object);
    // A failed local walk does not hold the message back; the server gets the target either way.
    CharMsgSend60(point);
}

void CharCliMapPoint(const MapPoint& point) {
    // Walker is used here only as a test, and the character does not move locally.
    if (OnMap(point) && Walker())
        CharMsgSend70(point);
}

void CharCliTurn(float rotation) {
    // The range is written as a negated test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (NEVER(!(rotation >= -1.0f && rotation <= 1.0f)))
        return;
    if (CCharAgent* object = Walker())
        CharCliCharTurn(object, rotation);
}

void CharCliFaceDirection(const Vec2& direction) {
    if (CCharAgent* object = Walker())
        CharCliCharFaceDirection(object, direction);
}

void CharCliSetAutoFacing(bool on) {
    // Reads the controlled character directly instead of through Walker, so the setting can be
    // changed while it is dead.
    if (CCharAgent* object = Ctx()->playerControlledChar)
        CharCliCharSetAutoFacing(object, on);
}

// ---- Mercenaries -----------------------------------------------------------------------------

void CharCliMercenaryClear(uint32_t hero) {
    HeroDisable(hero);
    CharCliHeroSetPlayerLook(hero, 0);
    CharCliHeroKick(hero);
    // 0 means no variant. The message goes out even when CharCliHeroKick refused to send because
    // the map is not an outpost.
    CharMsgSend84(hero & 0xFFFF, 0);
}

void CharCliMercenarySet(uint32_t hero, uint32_t variant) {
    CharCliHeroSetPlayerLook(hero, LinksGet<CharCliLinks>().cpsGetSummary());
    CharCliHeroKick(hero);
    // Variants are sent shifted by one, so variant 0 goes out as 1 and cannot be taken for the 0
    // that CharCliMercenaryClear sends.
    CharMsgSend84(hero & 0xFFFF, variant + 1);
}
