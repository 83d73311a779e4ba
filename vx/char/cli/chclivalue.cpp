// Agent value channels: the small messages (a channel, an agent, a value,
// sometimes a source) through which the server tells what happens to a
// character.  The client keeps what it needs (three value pools and server
// flags per agent, the display record, a few parameters) and asks the agent
// view to show it through one operation record (CharAvOp).  Also the
// equipment display messages, the 3D sounds started by the server and the
// other presentation messages.
#include "vx/char/cli/chclictx.h"

#include "vx/const/tool/constcomposite.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/handle.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"

#include <math.h>

using namespace ICharCli;

namespace {

// Bounds the display step of CharCliAgentValue. A higher channel is still passed to the character
// object before the function returns.
constexpr uint32_t CHAR_CHANNELS = 67;          // 0 to 66 are shown
constexpr uint32_t CHAR_FLAG_CANNOT_ACT = 0x10;  // server flags: dead
// Indices into a record's pools. The view numbers its bars differently: energy is bar 0, but
// health, pool 2 here, is bar 1.
constexpr unsigned POOL_ENERGY = 0, POOL_SHADOW = 1, POOL_HEALTH = 2;

// Equipment slots 0 to 8 as display parts.
constexpr unsigned s_slotPart[CHAR_DISPLAY_PARTS] = { 0, 1, 2, 5, 3, 6, 4, 7, 8 };

// Display parts 7 and 8 carry the body costume and the hat.
constexpr unsigned PART_COSTUME_BODY = 7, PART_COSTUME_HAT = 8;

CharCliWorld* World() { return &Ctx()->world; }

// Records are indexed directly by agent id, and the array grows on demand. The pointer returned
// holds until the array next grows or is freed, so it must not be kept. Null means the id was
// refused.
CharValueRecord* ValueGrow(AgentId agent, const char* operation) {
    if (!AgentIdValid(agent, operation))
        return nullptr;
    TArray<CharValueRecord>& values = World()->values;
    if (agent >= values.Count()) {
        unsigned first = values.Count();
        values.SetCount(agent + 1);
        // Starts at the old count so that existing pools keep their values. With 4 records and
        // agent 9 the array grows to 10, and records 4 to 9 are initialised.
        for (unsigned i = first; i < values.Count(); ++i) {
            for (CharPool& pool : values[i].pools)
                CharPoolInit(&pool);
        }
    }
    return &values[agent];
}

// Returns 0 when the agent has no object, which callers treat as neither a character nor a gadget.
AgentDef DefOf(AgentId agent) {
    AgentDef def = 0;
    void* object = nullptr;
    return AgentGetObject(agent, &def, &object) ? def : 0;
}

// Packs the arguments into one operation record. Mind the order: d is the fourth integer of the
// record but comes last in the parameter list, after both floats.
void Av(uint32_t kind, AgentId agent, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, float f = 0, float g = 0,
        uint32_t d = 0) {
    CharAvOp op = { kind, agent, { a, b, c, d }, { f, g } };
    LinksGet<CharCliLinks>().avCharOp(op);
}

void EffectParamsClear(CharCliWorld* world) {
    for (uint32_t& p : world->effectParams)
        p = 0;
}

// The aura of a costume item in part 7 or 8 for the agent's profession
// (CONST_AURAS: none, also for an item that is no costume).
uint32_t CostumeAuraOf(AgentId agent, unsigned part, uint32_t item) {
    const ItemData* data = item ? LinksGet<CharCliLinks>().itemGetData(item) : nullptr;
    const uint32_t profession = CharCliAgentGetPrimaryProf(agent);
    // The subtraction is unsigned, so profession 0 wraps to the largest value and fails the same
    // test as a profession that is too high.
    if (!data || profession - 1 >= COSTUME_PROFESSIONS)
        return CONST_AURAS;
    if (part == PART_COSTUME_BODY) {
        // Set 0 means the file belongs to no body costume of this profession, so real sets are
        // numbered from 1.
        const unsigned set = ConstCostumeFindBody(data->fileId, profession - 1);
        return set ? ConstCostumeGetBody(set) : CONST_AURAS;
    }
    const unsigned set = ConstCostumeFindHat(data->fileId, profession - 1);
    return set ? ConstCostumeGetHat(set) : CONST_AURAS;
}

// The aura the part showed goes off before the new item's goes on; the
// shown one is kept so that it goes off even once its item is forgotten.
void CostumeAuraSwitch(AgentId agent, unsigned part, uint32_t item) {
    CCharAgent* object = CharAgentFind(agent);
    if (!object)
        return;
    // Part 7 uses entry 0 and part 8 entry 1; another part would index outside these two. Being a
    // reference, it writes the change straight into the character.
    uint32_t& shown = object->costumeAura[part - PART_COSTUME_BODY];
    if (shown != CONST_AURAS) {
        Av(CHAR_AV_SET_EFFECT, agent, shown, 0);
        // Reset at once, because the function may return below without a new aura and the record
        // must then say that none is shown.
        shown = CONST_AURAS;
    }
    const uint32_t aura = CostumeAuraOf(agent, part, item);
    if (aura >= CONST_AURAS)
        return;
    // The model is asked for before the effect goes on. An aura without a row skips the preload
    // but is still switched on and remembered.
    if (const AuraData* row = ConstAuraGet(aura))
        LinksGet<CharCliLinks>().modelPreload(row->modelFile);
    Av(CHAR_AV_SET_EFFECT, agent, aura, 1);
    shown = aura;
}

// With this client flag set, the two channel functions still update pools and characters but show
// nothing.
bool Synthetic() { return Ctx()->clientFlags & CHAR_CLIENT_FLAG_SYNTH; }

// The display half of CharCliAgentValue, called after the pools are updated. Many channels share
// an operation and pass their number along; others store something first and then tell the view.
void PresentValue(uint32_t c, AgentId agent, uint32_t source, uint32_t v) {
    CharCliWorld* world = World();
    uint32_t* p = world->effectParams;
    switch (c) {
        case 0:
            // The appearance is stored before the view is told to refresh, so that the refresh can
            // find the new one.
            CharCliAgentSetAppearance(agent, v);
            Av(CHAR_AV_UPDATE_LOOK, agent);
            break;
        case 1: case 2: case 3: case 9: case 12: case 13: case 19: case 46: case 47: case 49: case 58: case 59:
            Av(CHAR_AV_ON_CHANNEL, agent, c);
            break;
        case 45: case 57:  // one operation for both
            Av(CHAR_AV_ON_CHANNEL, agent, 45);
            break;
        case 4: Av(CHAR_AV_ON_CHANNEL_SOURCE, agent, c, source, 0); break;
        // The comparison gives the on or off argument: channel 6 switches effect v on, channel 7
        // switches it off.
        case 6: case 7: Av(CHAR_AV_SET_EFFECT, agent, v, c == 6); break;
        case 11: case 29: case 30: case 31: case 39: case 65: case 66: Av(CHAR_AV_ON_CHANNEL_VALUE, agent, c, v); break;
        case 14: case 15:
            // For these two channels source is an equipment entry and not an agent, so it is
            // checked against the number of entries before use.
            if (source >= CHAR_EQUIP_ENTRIES) {
                LogMsg(LOG_WARNING, "CharCliAgentValue: channel %u for entry %u refused", c, source);
                break;
            }
            if (c == 14)
                CharCliAgentSetEquipItem(agent, source, v);
            else
                CharCliAgentSetEquipDye(agent, source, v);
            Av(CHAR_AV_UPDATE_LOOK, agent);
            break;
        case 20: Av(CHAR_AV_ON_CHANNEL_SOURCE, agent, 20, source, v); break;
        // Shown as channel 20 with the agent as its own source.
        case 21: Av(CHAR_AV_ON_CHANNEL_SOURCE, agent, 20, agent, v); break;
        // These channels draw nothing; they fill the parameters for the next effect on channel 22
        // or 28. Channel 25, for example, sets p[2].
        case 23: case 24: case 25: case 26: case 27: p[c - 23] = v; break;
        case 22:
            // One form is chosen, in the order p[3], p[4], p[2], and the first that is not zero
            // wins. With p[4] = 7 and p[2] = 9 the P5 form is sent with 7 and the 9 is dropped. If
            // all three are zero, the plain form takes p[1] and p[0].
            if (p[3])
                Av(CHAR_AV_PLAY_EFFECT_P4, agent, v, p[3]);
            else if (p[4])
                Av(CHAR_AV_PLAY_EFFECT_P5, agent, v, p[4]);
            else if (p[2])
                Av(CHAR_AV_PLAY_EFFECT_P3, agent, v, p[2]);
            else
                Av(CHAR_AV_PLAY_EFFECT, agent, v, p[1], p[0]);
            // The parameters serve one effect; left in place, they would alter the next one,
            // whichever agent it is for.
            EffectParamsClear(world);
            break;
        case 28:
            // Uses the plain form with bit 0x10 added to p[0]. It does not read p[2] to p[4], but
            // they are cleared as well.
            Av(CHAR_AV_PLAY_EFFECT, agent, v, p[1], p[0] | 0x10);
            EffectParamsClear(world);
            break;
        case 32:
            // Mirrors on bar 1 what CharCliAgentValue did to the health pool: no rate, and a full
            // bar.
            Av(CHAR_AV_SET_BAR_RATE, agent, 1, 0, 0, 0.0f);
            Av(CHAR_AV_SET_BAR_FRACTION, agent, 1, 0, 0, 1.0f);
            break;
        // Channel 35 has a fixed value of 0.4; float channel 63 sends the same operation with a
        // value from the message.
        case 35: Av(CHAR_AV_ON_CHANNEL_FLOAT, agent, 35, 0, 0, 0.4f); break;
        case 36:
            CharCliAgentSetLevel(agent, v);
            Av(CHAR_AV_SET_LEVEL, agent, v);
            break;
        case 37:
            CharCliAgentSetLevel(agent, v);
            // The hero's level is kept in a second place besides the agent's, and both are set
            // before the view is told.
            LinksGet<CharCliLinks>().heroSetLevel(agent, v);
            Av(CHAR_AV_SET_HERO_LEVEL, agent, v);
            break;
        case 38: case 50: case 60: Av(CHAR_AV_ON_CHANNEL_SOURCE, agent, c, source, v); break;
        // Channel 41 addresses bar 0 and channel 42 bar 1.
        case 41: case 42: Av(CHAR_AV_SET_BAR_MAX, agent, c == 41 ? 0 : 1, v); break;
        case 48: {
            UiMsgAgentValue payload = { agent, v };
            UiMsgBroadcast<UI_MSG_AGENT_VALUE_48>(&payload);
            break;
        }
        case 54: Av(CHAR_AV_ON_CHANNEL_SOURCE, agent, 54, 0, v); break;
        // Channels 10 and 64 end up here: their work is done in CharCliAgentValue and there is
        // nothing to show.
        default: break;
    }
}

// The display half of CharCliAgentFloatValue. The view receives x as it came, while the pools use
// it multiplied by their maximum.
void PresentFloat(uint32_t c, AgentId agent, uint32_t s, float x) {
    CharCliWorld* world = World();
    switch (c) {
        case 16: case 17: case 18:
            // The pending source arrived earlier on channel 10. It is used once and then zeroed,
            // so that a later number is not credited to it.
            Av(CHAR_AV_SHOW_FLOAT, agent, s, world->pendingSource, c - 16, x);
            world->pendingSource = 0;
            break;
        case 33: case 34: Av(CHAR_AV_SET_BAR_FRACTION, agent, c - 33, 0, 0, x); break;
        case 43: case 44: Av(CHAR_AV_SET_BAR_RATE, agent, c - 43, 0, 0, x); break;
        // The last argument tells the two channels apart: 52 gives 0 and 53 gives 1. The fourth is
        // bar 0 here and bar 1 for channels 55 and 56.
        case 52: case 53: Av(CHAR_AV_SHOW_BAR_CHANGE, agent, s, 0, 0, x, 0, c - 52); break;
        case 55: case 56:
            Av(CHAR_AV_SHOW_BAR_CHANGE, agent, s, 1, world->pendingSource, x, 0, c - 55);
            world->pendingSource = 0;
            break;
        case 61: Av(CHAR_AV_ON_CHANNEL_FLOAT, agent, 61, 0, 0, x); break;
        case 62: Av(CHAR_AV_ON_CHANNEL_FLOAT, agent, 62, 0, 0, x); break;
        case 63: Av(CHAR_AV_ON_CHANNEL_FLOAT, agent, 35, 0, 0, x); break;
        default: break;
    }
}

// The sounds that ended give their handles back.
void SoundsPrune(TArray<HSound>* sounds) {
    const CharCliLinks& links = LinksGet<CharCliLinks>();
    // Walks from the end because a removed entry is replaced by the last one. That one has already
    // been looked at, so none is skipped; the order of the list is not kept.
    for (unsigned i = sounds->Count(); i-- > 0;) {
        if (!links.sndIsPlaying((*sounds)[i])) {
            links.sndRelease((*sounds)[i], 0);
            (*sounds)[i] = sounds->Last();
            sounds->SetCount(sounds->Count() - 1);
        }
    }
}

}  // namespace

// ---- Value channels ---------------------------------------------------------------------

void CharCliAgentValue(uint32_t c, AgentId agent, uint32_t source, uint32_t v) {
    // The order is state first, view last: the pools, then the character object, then the world's
    // fields, then the display. The record is made even for an agent that has no character object
    // yet.
    CharValueRecord* record = ValueGrow(agent, "CharCliAgentValue");
    if (!record)
        return;
    uint32_t now = AgentGetSyncTime();
    switch (c) {
        case 32:
            // Health becomes full and stops changing; both steps use the same time.
            CharPoolSetFraction(&record->pools[POOL_HEALTH], now, 1.0f);
            CharPoolSetRate(&record->pools[POOL_HEALTH], now, 0.0f);
            break;
        case 41:
        case 42: {
            // The gap is kept only while the dead flag is clear; for a dead agent the new maximum
            // is set without it.
            bool keepGap = !(record->flags & CHAR_FLAG_CANNOT_ACT);
            // Channel 41 sets pools 0 and 1, as energy and shadow share one maximum; channel 42
            // sets pool 2 alone. The loop depends on the numeric order of the pool constants.
            for (unsigned pool = c == 41 ? POOL_ENERGY : POOL_HEALTH; pool <= (c == 41 ? POOL_SHADOW : POOL_HEALTH); ++pool)
                CharPoolSetMax(&record->pools[pool], now, v, keepGap);
            break;
        }
        default: break;
    }
    CCharAgent* object = CharAgentFind(agent);
    bool character = object != nullptr;
    if (object)
        CharCliCharOnValue(object, c, source, v);
    CharCliWorld* world = World();
    // Source 0 means there is nobody to face. Turning comes before the synthetic test below, so it
    // happens in that mode too.
    if ((c == 4 || c == 50 || c == 60) && source && character)
        FaceAgentFrom(agent, source);
    else if (c == 10)
        world->pendingSource = v;
    else if (c == 64)
        world->lastValue64Agent = agent;
    // The state is complete at this point; these cases skip just the display.
    if (Synthetic() || c >= CHAR_CHANNELS)
        return;
    PresentValue(c, agent, source, v);
}

void CharCliAgentFloatValue(uint32_t c, AgentId agent, uint32_t source, float x) {
    // Checked before anything is stored: a NaN in a pool would spread through later sums.
    if (!isfinite(x)) {
        LogMsg(LOG_WARNING, "CharCliAgentFloatValue: channel %u for agent %u with a value that is not finite", c, agent);
        return;
    }
    CharValueRecord* record = ValueGrow(agent, "CharCliAgentFloatValue");
    if (!record)
        return;
    uint32_t now = AgentGetSyncTime();
    CharPool* pools = record->pools;
    switch (c) {
        case 16:
        case 55:
            // x is a signed share of the maximum: with a maximum of 480, an x of -0.25 changes
            // health by -120 from its value now. Channels 17, 18 and 56 are shown but change no
            // pool.
            CharPoolChange(&pools[POOL_HEALTH], now, CharPoolGetValue(&pools[POOL_HEALTH], now),
                           x * pools[POOL_HEALTH].maximum, true);
            break;
        case 33: CharPoolSetFraction(&pools[POOL_ENERGY], now, x); break;
        case 34: CharPoolSetFraction(&pools[POOL_HEALTH], now, x); break;
        // The message gives the rate as a share of the maximum, the pool holds it in points: 0.1
        // with a maximum of 40 becomes 4.
        case 43: CharPoolSetRate(&pools[POOL_ENERGY], now, x * pools[POOL_ENERGY].maximum); break;
        case 44: CharPoolSetRate(&pools[POOL_HEALTH], now, x * pools[POOL_HEALTH].maximum); break;
        case 52:
        case 62: {
            // The change starts from the lower of the two values. With shadow 20, energy 25,
            // maximum 40 and x = -0.25, it is -10 counted from 20, not from 25.
            float shadow = CharPoolGetValue(&pools[POOL_SHADOW], now), energy = CharPoolGetValue(&pools[POOL_ENERGY], now);
            CharPoolChange(&pools[POOL_ENERGY], now, shadow < energy ? shadow : energy, x * pools[POOL_ENERGY].maximum,
                           true);
            break;
        }
        default: break;
    }
    if (CCharAgent* object = CharAgentFind(agent))
        CharCliCharOnFloat(object, c, x);
    if (Synthetic())
        return;
    PresentFloat(c, agent, source, x);
}

void CharCliAgentPoolSet(AgentId agent, float fraction, float rate) {
    if (!isfinite(fraction) || !isfinite(rate)) {
        LogMsg(LOG_WARNING, "CharCliAgentPoolSet: agent %u with values that are not finite", agent);
        return;
    }
    CharValueRecord* record = ValueGrow(agent, "CharCliAgentPoolSet");
    if (!record)
        return;
    uint32_t now = AgentGetSyncTime();
    // Despite the general name, this sets the shadow pool alone; energy and health go through
    // channels 33, 34, 43 and 44.
    CharPool* pool = &record->pools[POOL_SHADOW];
    // Scaled by the maximum that channel 41 set earlier, so that message has to come first for the
    // result to be right. The view gets the unscaled numbers below.
    CharPoolSetValue(pool, now, fraction * pool->maximum);
    CharPoolSetRate(pool, now, rate * pool->maximum);
    Av(CHAR_AV_SET_POOL, agent, 0, 0, 0, fraction, rate);
}

void CharCliAgentServerFlagsSet(AgentId agent, uint32_t flags, bool second) {
    CharValueRecord* record = ValueGrow(agent, "CharCliAgentServerFlagsSet");
    if (!record)
        return;
    // The flags replace the old ones and are not merged, so a message must carry the full set.
    record->flags = flags;
    if (flags & CHAR_FLAG_CANNOT_ACT) {
        uint32_t now = AgentGetSyncTime();
        // A dead agent has all three pools emptied and stopped; otherwise a running rate would go
        // on filling them.
        for (CharPool& pool : record->pools) {
            CharPoolSetFraction(&pool, now, 0.0f);
            CharPoolSetRate(&pool, now, 0.0f);
        }
    }
    // The second form differs only in the operation sent to the view; the stored flags are the
    // same field.
    Av(second ? CHAR_AV_SET_SERVER_FLAGS2 : CHAR_AV_SET_SERVER_FLAGS, agent, flags);
    if (CCharAgent* object = CharAgentFind(agent))
        CharCliCharSetServerFlags(object, flags);
}

// Reading does not grow the array: an agent without a record simply has no flags.
uint32_t CharCliAgentGetServerFlags(AgentId agent) {
    const TArray<CharValueRecord>& values = World()->values;
    return agent < values.Count() ? values[agent].flags : 0;
}

// Null when the agent has no record or the pool number is out of range. The pointer leads into the
// array, so use it at once: a message for a higher agent id can move the records.
const CharPool* CharCliAgentGetPool(AgentId agent, unsigned pool) {
    ASSERT(pool < 3);
    const TArray<CharValueRecord>& values = World()->values;
    return agent < values.Count() && pool < 3 ? &values[agent].pools[pool] : nullptr;
}

// ---- Equipment ---------------------------------------------------------------------------

void CharCliAgentEquip(AgentId agent, unsigned firstSlot, unsigned count, const uint32_t* items) {
    // Comparing count with what is left after firstSlot avoids a sum that could wrap. With nine
    // slots and firstSlot 7, a count of 2 passes and 3 is refused. A refused message changes
    // nothing.
    if (firstSlot >= CHAR_DISPLAY_PARTS || count > CHAR_DISPLAY_PARTS - firstSlot) {
        LogMsg(LOG_WARNING, "CharCliAgentEquip: slots %u to %u refused", firstSlot, firstSlot + count - 1);
        return;
    }
    if (!CharAgentFind(agent)) {
        LogMsg(LOG_WARNING, "CharCliAgentEquip: agent %u is not a character", agent);
        return;
    }
    const CharCliLinks& links = LinksGet<CharCliLinks>();
    for (unsigned i = 0; i < count; ++i) {
        unsigned slot = firstSlot + i;
        uint32_t item = items[i];
        // Must be read before the new item is stored, because the bundle test below compares the
        // two.
        uint32_t old = CharCliAgentGetEquipment(agent, slot);
        CharCliCharSetEquipment(agent, slot, item);
        // Bundles are announced for slot 0 alone, and only on a change. Swapping one bundle for
        // another sends just the first message; the drop message is for a bundle that gives way to
        // something else or to nothing.
        if (slot == 0 && item != old) {
            if (item && links.itemGetType(item) == ITEM_TYPE_BUNDLE) {
                UiMsgAgentEquipment payload = { agent, item };
                UiMsgBroadcast<UI_MSG_AGENT_EQUIPMENT_CHANGED>(&payload);
            } else if (old && links.itemGetType(old) == ITEM_TYPE_BUNDLE) {
                UiMsgAgent payload = { agent };
                UiMsgBroadcast<UI_MSG_AGENT_BUNDLE_DROPPED>(&payload);
            }
        }
        // Slots and display parts are numbered differently: slot 3 is part 5, slot 4 is part 3,
        // slot 5 is part 6 and slot 6 is part 4. The character is stored by slot, the view is
        // addressed by part.
        unsigned part = s_slotPart[slot];
        // Called with item 0 as well, which is how the aura goes off when a costume is taken off.
        if (part == PART_COSTUME_BODY || part == PART_COSTUME_HAT)
            CostumeAuraSwitch(agent, part, item);
        if (item)
            Av(CHAR_AV_SET_PART, agent, part, item);
        else
            Av(CHAR_AV_CLEAR_PART, agent, part);
    }
}

void CharCliAgentLookRefresh(AgentId agent) {
    if (!agent)
        return;
    Av(CHAR_AV_UPDATE_LOOK, agent);
    // For the controlled character the added message is sent although no agent is added, so its
    // listeners run again after the refresh.
    if (agent == CharCliAgentGetControlled())
    {
        UiMsgAgent payload = { agent };
        UiMsgBroadcast<UI_MSG_AGENT_ADDED>(&payload);
    }
}

// ---- Effect display and monitor ---------------------------------------------------------------

void CharCliAgentEffectDisplaySet(AgentId agent, uint32_t value) {
    TArray<CharEffectDisplay>& list = World()->effectDisplay;
    CharEffectDisplay* entry = nullptr;
    for (CharEffectDisplay& e : list) {
        if (e.agent == agent) {
            entry = &e;
            break;
        }
    }
    // An agent has at most one entry. Updating it works even when the list is full; the limit
    // concerns new agents.
    if (entry) {
        entry->value = value;
    } else if (list.Count() < CHAR_EFFECT_DISPLAY_MAX) {
        list.Add(CharEffectDisplay{ agent, value });
    } else {
        LogMsg(LOG_WARNING, "CharCliAgentEffectDisplaySet: more than %u agents, agent %u dropped",
               CHAR_EFFECT_DISPLAY_MAX, agent);
        // Returns before the broadcast, so listeners are not told of a value that cannot be read
        // back.
        return;
    }
    UiMsgAgentValue payload = { agent, value };
    UiMsgBroadcast<UI_MSG_EFFECT_DISPLAY_CHANGED>(&payload);
}

uint32_t CharCliAgentGetEffectDisplay(AgentId agent) {
    for (const CharEffectDisplay& e : World()->effectDisplay) {
        if (e.agent == agent)
            return e.value;
    }
    // Zero stands for no entry as well as for a stored zero.
    return 0;
}

void CharCliEffectMonitorSet(uint32_t a, uint32_t b) {
    World()->effectMonitor[0] = a;
    World()->effectMonitor[1] = b;
    UiMsgEffectMonitor payload = { a, b };
    UiMsgBroadcast<UI_MSG_EFFECT_MONITOR_CHANGED>(&payload);
}

// ---- Sounds and presentation messages -------------------------------------------------------

void CharCliSound3d(float x, float y, uint32_t plane, uint32_t fileId) {
    if (!isfinite(x) || !isfinite(y) || !FileIdHasPath(fileId)) {
        LogMsg(LOG_WARNING, "CharCliSound3d: sound %u at a position that is not finite, or with no file, refused", fileId);
        return;
    }
    TArray<HSound>& sounds = Ctx()->sounds;
    // Ended sounds are collected here, when the next one is started, so their handles can stay in
    // the list until then.
    SoundsPrune(&sounds);
    // A null handle means that nothing was started and is not stored. A stored handle belongs to
    // the list until SoundsPrune releases it.
    if (HSound sound = LinksGet<CharCliLinks>().sndPlay3d(fileId, MapPoint{ x, y, plane, nullptr }))
        sounds.Add(sound);
}

void CharCliAgentPlayFile(AgentId agent, uint32_t fileId) { Av(CHAR_AV_PLAY_FILE, agent, fileId); }

void CharCliAgentSetProfessionsView(AgentId agent, uint32_t primary, uint32_t secondary) {
    LinksGet<CharCliLinks>().avCharSetProfessions(agent, primary, secondary);
}

void CharCliAgentSetAttackTiming(AgentId agent, float interval, float modifier) {
    // The view times attacks by their product: both must be usable numbers.
    if (!isfinite(interval) || !isfinite(modifier) || interval == 0 || modifier == 0) {
        LogMsg(LOG_WARNING, "CharCliAgentSetAttackTiming: agent %u attack timing %g, %g refused", agent, interval, modifier);
        return;
    }
    Av(CHAR_AV_ATTACK_TIMING, agent, 0, 0, 0, interval, modifier);
}

void CharCliAgentMsg71(AgentId agent, uint32_t value) { Av(CHAR_AV_APPLY_71, agent, value); }

void CharCliControlledSetComboReaction(AgentId agent, AgentId other, uint32_t value) {
    // The first agent is only a filter and the reaction is shown on the other one. The test for
    // zero keeps agent 0 from matching when no character is controlled.
    if (agent && agent == CharCliAgentGetControlled())
        Av(CHAR_AV_COMBO_REACTION, other, value);
}

void CharCliAgentMsg163(AgentId agent, const MapPoint& position, uint32_t x, uint32_t a, uint32_t b) {
    AgentDef def = DefOf(agent);
    if (def != VX_AGENTDEF_CHAR && def != CHAR_AGENTDEF_GADGET) {
        LogMsg(LOG_WARNING, "CharCliAgentMsg163: agent %u is neither a character nor a gadget", agent);
        return;
    }
    // Characters and gadgets take the same data under different operation kinds. The position is
    // split: x and y travel as the floats, the plane as the fourth integer.
    CharAvOp op = { def == VX_AGENTDEF_CHAR ? (uint32_t)CHAR_AV_APPLY_163 : (uint32_t)CHAR_AV_GADGET_APPLY_163, agent,
                    { x, a, b, position.plane }, { position.x, position.y } };
    LinksGet<CharCliLinks>().avCharOp(op);
}

void CharCliAgentMsg166(AgentId agent, uint32_t a, uint32_t b) {
    // Other kinds of agent are passed over without a log entry, unlike in CharCliAgentMsg163.
    AgentDef def = DefOf(agent);
    if (def == VX_AGENTDEF_CHAR)
        Av(CHAR_AV_APPLY_166, agent, a, b);
    else if (def == CHAR_AGENTDEF_GADGET)
        Av(CHAR_AV_GADGET_APPLY_166, agent, a, b);
}

void CharCliCinematicValues(float f1, float f2) {
    UiMsgCinematicValues payload = { f1, f2 };
    UiMsgBroadcast<UI_MSG_CINEMATIC_VALUES>(&payload);
}

// The pulse over an agent that the agent view shows for its own effects too.
void CharCliViewValues(float f1, float f2, AgentId agent) {
    UiMsgAgentPulse payload = { f1, f2, agent };
    UiMsgBroadcast<UI_MSG_AGENT_PULSE>(&payload);
}

void CharCliViewPosition(float f1, float f2, const MapPoint& position) {
    UiMsgViewPosition payload = { f1, f2, position.x, position.y, position.plane, 0 };
    UiMsgBroadcast<UI_MSG_VIEW_POSITION>(&payload);
}

// The agent named by the latest channel 64 message, or 0 when none has come since the reset.
uint32_t CharCliLastValue64AgentGet() { return World()->lastValue64Agent; }
uint32_t CharCliEffectMonitorGetA() { return World()->effectMonitor[0]; }
uint32_t CharCliEffectMonitorGetB() { return World()->effectMonitor[1]; }

// ---- Reset ------------------------------------------------------------------------------------

void ICharCli::ValueReset(CharCliWorld* world) {
    // Frees the pools, so pointers from CharCliAgentGetPool end here. The list of playing sounds
    // belongs to the context and is not touched.
    world->values.Free();
    EffectParamsClear(world);
    // Zeroed so that a source announced before the reset is not credited with a number shown after
    // it.
    world->pendingSource = 0;
    world->lastValue64Agent = 0;
    world->effectDisplay.Free();
    world->effectMonitor[0] = world->effectMonitor[1] = 0;
}
