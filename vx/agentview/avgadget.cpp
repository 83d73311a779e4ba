// Gadget views: a gadget's model at rest, its activation and launch
// sequences timed on the trigger clock, the projectiles it throws and the
// landing waits they end, its team colours and its name plate.
#include "vx/agentview/avobject.h"

#include "vx/agentview/avcharint.h"
#include "vx/agentview/avfx.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex.h"
#include "vx/const/programmer/constguild.h"

#include <math.h>

using namespace IAgentView;

// Shows a gadget's model and times what it does on the trigger clock. Activate and PlayLaunch
// start a sequence and create a trigger at its execute event; OnTrigger then reports the
// activation, throws the projectile or ends the landing wait. QueueLaunch and QueueImpact hang
// their data, as actions, on the matching trigger, so PlayLaunch should come before QueueLaunch
// for the throw to match the animation. m_triggerList and m_actionList hold the pending work,
// which Flush and the destructor clear. The object hooks start out null here, so the code tests
// each before calling it.
template <> const AvObjectOps TLinks<AvObjectOps>::program = {};

namespace {

constexpr uint32_t SEQ_REST = 0x36F05E31;
constexpr uint32_t SEQ_ACTIVATE = 0x35E6AE29;
constexpr uint32_t SEQ_LAUNCH = 0x6EBF21C4;
constexpr uint32_t ATTACH_PROJECTILE = 0x884E;
constexpr uint32_t EVENT_EXECUTE = 1;
// A mask of two bits; either one makes the gadget selectable in MatchesFilter.
constexpr uint32_t GADGET_SELECTABLE = 0x6;

enum : int32_t {
    TRIGGER_GADGET_ACTIVATED = 0,
    TRIGGER_GADGET_IMPACT = 14,
    TRIGGER_GADGET_LAUNCH = 15,
};


// The first event with the execute key of a sequence; none (or no
// sequence) is 0.
float ExecuteTime(HModel model, uint32_t index) {
    // Infinity stands in for a missing sequence, so that case and a missing event both fall
    // through the one finite test to 0.
    const float t = index == AV_SEQ_NONE ? INFINITY : AvSeqEventTime(model, index, EVENT_EXECUTE);
    return isfinite(t) ? t : 0.0f;
}

// Returns null for a slot without a texture; otherwise the caller must close the handle, as
// SetColour and SetTeam do.
HGrTexture SlotTexture(HModel model, uint32_t slot) {
    HGrTexture texture = nullptr;
    ModelGetTexture(model, slot, &texture, nullptr);
    return texture;
}

void Adjust(HGrTexture texture, const ItemColorShift& s) {
    GrTextureAdjust(texture, s.brightness, s.contrast, s.hue, s.saturation, s.lightness);
}

}  // namespace

namespace IAgentView {


HModel ObjectModelCreate(uint32_t fileId, const Vec3& position) {
    // Gadget kinds carry the server's model file ids.
    if (!FileIdHasPath(fileId)) {
        // The constructor accepts the null and leaves the view without a model, which is why the
        // other methods test m_model.
        LogMsg(LOG_WARNING, "Object model file id %#x names no file", fileId);
        return nullptr;
    }
    if (LinksGet<AvObjectOps>().modelCreate)
        return LinksGet<AvObjectOps>().modelCreate(fileId, position);
    wchar_t path[3];
    FileIdToPath(fileId, path);
    const float at[3] = {position.x, position.y, position.z};
    return ModelCreate(path, at, MODEL_CREATE_NO_IMPOSTOR, nullptr);
}

// ---- the view ----

CGadgetAgent::CGadgetAgent(AgentId agent, uint32_t gadgetId) : CAgent(agent, AV_TYPE_GADGET), m_gadgetId(gadgetId) {
    AvGadgetRecord record = {0, 0, 100};
    // The defaults are written again when the lookup fails, so nothing the failed call may have
    // stored is used.
    if (!LinksGet<AvObjectOps>().gadgetGet || !LinksGet<AvObjectOps>().gadgetGet(gadgetId, &record))
        record = {0, 0, 100};
    m_gadgetFlags = record.flags;
    m_flags &= ~(AV_AGENT_FLAG_ACTIVE | AV_AGENT_FLAG_PICKUP);
    if (HModel model = record.modelFileId ? ObjectModelCreate(record.modelFileId, m_position) : nullptr) {
        SetModel(model);
        // Closes the handle from creation once SetModel has taken the model; the view goes on
        // through m_model.
        HandleClose(model);
    }
    // The record's scale is a percentage: 150 becomes 1.5, and 100 needs no call.
    if (record.scale != 100)
        SetScale((float)record.scale * 0.01f, true);
    if (m_model)
        ModelPlaySequence(m_model, SEQ_REST, MODEL_PLAY_AT_END | MODEL_PLAY_NO_CROSSFADE | MODEL_PLAY_CLAMP);
}

CGadgetAgent::~CGadgetAgent() {
    // Actions go first, because they may still be linked into the attached lists of the triggers
    // cancelled next.
    FreeActions();
    while (CTrigger* trigger = m_triggerList.Head())
        AvTriggerCancel(trigger);
}

void CGadgetAgent::FreeActions() {
    while (ActionChar* action = m_actionList.Head()) {
        // An action can sit in the view's list and a trigger's list at once, so it must leave them
        // all before it is freed, or a list would keep a dead entry.
        action->queueLink.Unlink();
        action->sequenceLink.Unlink();
        action->triggerLink.Unlink();
        AvActionFree(action);
    }
}

void CGadgetAgent::GetSelectRing(uint32_t style, SelectRing* ring) {
    // Style 1 is opaque green; any other style is the same green at alpha 0x60, about 38 percent.
    ring->color = style == 1 ? 0xFF00FF00 : 0x6000FF00;
    ring->art = 1;
}

// Either pointer may be null when the caller wants one line only. The name stays null without a
// gadgetName hook, and the second line is always blank.
void CGadgetAgent::GetNamePlate(NamePlateLine* line1, NamePlateLine* line2) {
    if (line1)
        *line1 = {LinksGet<AvObjectOps>().gadgetName ? LinksGet<AvObjectOps>().gadgetName(m_gadgetId) : nullptr, 0, 0xFFFFFF00, 0xC0FFFF00, 0};
    if (line2)
        *line2 = {nullptr, 0, 0, 0, 0};
}

bool CGadgetAgent::Draw(bool culled, float elapsed, TArray<HGrModel>* models) {
    // A culled gadget skips both the alpha update and the animation. Its triggers do not depend on
    // drawing, since they run on the clock.
    if (culled)
        return false;
    UpdateAlpha();
    if (!m_alpha || !m_model)
        return false;
    ModelAnimate(m_model, elapsed, models, 0);
    m_flags |= AV_AGENT_FLAG_DRAWN;
    return true;
}

uint32_t CGadgetAgent::MatchesFilter(uint32_t mask, float* priority) {
    if (priority)
        *priority = 0.0f;
    // Three conditions must hold: the mask includes this view's type, the record has a selectable
    // bit, and the gadget is not inactive.
    return (mask & m_type) && (m_gadgetFlags & GADGET_SELECTABLE) && !(m_flags & AV_AGENT_FLAG_INACTIVE) ? 1 : 0;
}

void CGadgetAgent::Activate(uint32_t flags) {
    uint32_t play = 0;
    // Bits 0x8 and 0x2 switch behaviour off: flags 0 clamps and goes straight to the end pose
    // without a crossfade, 0x2 plays the sequence through and clamps, and 0xA does neither.
    if (!(flags & 0x8))
        play |= MODEL_PLAY_CLAMP;
    if (!(flags & 0x2))
        play |= MODEL_PLAY_AT_END | MODEL_PLAY_NO_CROSSFADE;
    const uint32_t index = m_model ? AvSeqChoose(m_model, SEQ_ACTIVATE, 0) : AV_SEQ_NONE;
    float delay = 0.0f;
    if (index != AV_SEQ_NONE) {
        ModelPlaySequenceIndex(m_model, index, play);
        delay = ExecuteTime(m_model, index);
    }
    // Without the sequence the trigger still comes, at once: items that
    // drop out of the gadget must not wait for an animation it lacks.
    AvTriggerCreate(TRIGGER_GADGET_ACTIVATED, delay, (int32_t)SEQ_ACTIVATE, 0, m_agent);
    m_flags |= AV_AGENT_FLAG_ACTIVE;
}

void CGadgetAgent::Deactivate(uint32_t flags) {
    uint32_t play = 0;
    if (!(flags & 0x8))
        play |= MODEL_PLAY_CLAMP;
    // Bit 0x4 has the part here that 0x2 has in Activate, so one flags word can tell the two
    // directions apart.
    if (!(flags & 0x4))
        play |= MODEL_PLAY_AT_END | MODEL_PLAY_NO_CROSSFADE;
    if (m_model) {
        uint32_t index = AvSeqChoose(m_model, SEQ_REST, 0);
        // A model without the rest sequence tries key 0; if that fails too, it keeps its pose, but
        // the active flag is still cleared below.
        if (index == AV_SEQ_NONE)
            index = AvSeqChoose(m_model, 0, 0);
        if (index != AV_SEQ_NONE)
            ModelPlaySequenceIndex(m_model, index, play);
    }
    m_flags &= ~AV_AGENT_FLAG_ACTIVE;
}

// The listed trigger of a code, else a new one that fires at the next
// advance of the clock (kept out of the list).
CTrigger* CGadgetAgent::TriggerFor(int32_t code) {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->code == code)
            return t;
    return AvTriggerCreate(code, 0.0f, 0, 0, m_agent);
}

void CGadgetAgent::QueueLaunch(const MapPoint& target, float flightSeconds, uint32_t effectId, uint32_t value) {
    CTrigger*   trigger = TriggerFor(TRIGGER_GADGET_LAUNCH);
    ActionChar* action = AvActionAlloc();
    action->code = ACTION_CHAR_PROJECTILE;
    action->agent = m_agent;
    action->time = (float)AvTriggerClock();
    // The p words are raw 32-bit values, so floats are stored as bit patterns and read back with
    // BitsFloat in OnTrigger: 1.5 seconds is kept as 0x3FC00000. Both sides must agree on the slot
    // order.
    action->p[0] = value;
    action->p[1] = FloatBits(flightSeconds);
    action->p[2] = effectId;
    action->p[3] = FloatBits(target.x);
    action->p[4] = FloatBits(target.y);
    action->p[5] = target.plane;
    // The view's list lets FreeActions find the action, while the trigger's list lets OnTrigger
    // find it.
    m_actionList.LinkTail(action);
    trigger->attached.LinkTail(action);
}

void CGadgetAgent::QueueImpact(uint32_t key, uint32_t value) {
    // The impact trigger is made when the launch fires. If this runs before that, TriggerFor
    // supplies one due at the next clock advance, and the wait ends then instead of after the
    // flight.
    CTrigger*   trigger = TriggerFor(TRIGGER_GADGET_IMPACT);
    ActionChar* action = AvActionAlloc();
    action->code = ACTION_CHAR_WAIT_LANDING;
    action->agent = m_agent;
    action->time = (float)AvTriggerClock();
    action->p[0] = key;
    m_actionList.LinkTail(action);
    trigger->attached.LinkTail(action);
    // Registers the wait under the same key as p[0], which OnTrigger later passes to
    // AvCharWorldFinishKey.
    AvCharQueueWaitLanding(0, key, value);
}

void CGadgetAgent::PlayLaunch() {
    uint32_t index = m_model ? AvSeqChoose(m_model, SEQ_LAUNCH, 0) : AV_SEQ_NONE;
    if (index == AV_SEQ_NONE) {
        AvLog(2, "Gadget lacks launch animation");
        index = 0;
    }
    float delay = 0.0f;
    if (m_model) {
        ModelPlaySequenceIndex(m_model, index, MODEL_PLAY_CLAMP);
        // Asks for the event directly, not through ExecuteTime, so that a missing one can be
        // logged; the delay then stays 0.
        const float t = AvSeqEventTime(m_model, index, EVENT_EXECUTE);
        if (isfinite(t))
            delay = t;
        else
            AvLog(2, "Gadget launch animation lacks execute trigger");
    }
    CTrigger* trigger = AvTriggerCreate(TRIGGER_GADGET_LAUNCH, delay, 0, 0, m_agent);
    // Linked even when the model or its event is missing, so QueueLaunch finds the trigger and the
    // throw still happens.
    m_triggerList.LinkTail(trigger);
}

void CGadgetAgent::OnTrigger(CTrigger* trigger) {
    switch (trigger->code) {
    case TRIGGER_GADGET_ACTIVATED:
        // The value is the sequence key that Activate stored, so a trigger of this code with
        // another value is ignored.
        if ((uint32_t)trigger->value == SEQ_ACTIVATE)
            ItemGadgetActivated(m_agent);
        break;
    case TRIGGER_GADGET_LAUNCH: {
        ActionChar* action = trigger->attached.Head();
        // A launch trigger without a queued action has no target, so nothing is thrown and no
        // impact is timed.
        if (!action)
            break;
        Vec3 start = {0, 0, 0};
        GetAttachPoint(ATTACH_PROJECTILE, &start);
        const MapPoint at = {BitsFloat(action->p[3]), BitsFloat(action->p[4]), action->p[5], nullptr};
        // The queued target has only x, y and a plane; the height is looked up when the projectile
        // leaves.
        const Vec3 end = {at.x, at.y, LinksGet<AvMapOps>().getAltitude(at, 5.0f)};
        const float flight = BitsFloat(action->p[1]);
        // The launch's word is the server's effect id: one that names no
        // file throws nothing, with or without the hook.
        wchar_t file[AV_FILE_CHARS];
        if (!LinksGet<AvFxOps>().dataFile(AV_FILE_EFFECT, action->p[2], file) || !file[0])
            LogMsg(LOG_WARNING, "Gadget %d: projectile effect %#x names no file", (int)m_agent, action->p[2]);
        else if (LinksGet<AvObjectOps>().projectile)
            LinksGet<AvObjectOps>().projectile(action->p[2], start, end, flight);
        else
            ProjCreate(file, start, end, flight, 0);
        // Timed even when no file was found, so landing waits still end: a flight of 2 seconds
        // puts the impact 2 seconds after the launch. Being listed, it can be found by
        // QueueImpact.
        m_triggerList.LinkTail(AvTriggerCreate(TRIGGER_GADGET_IMPACT, flight, 0, 0, m_agent));
        action->queueLink.Unlink();
        action->triggerLink.Unlink();
        AvActionFree(action);
        break;
    }
    case TRIGGER_GADGET_IMPACT:
        if (ActionChar* action = trigger->attached.Head()) {
            AvCharWorldFinishKey(action->p[0]);
            action->queueLink.Unlink();
            action->triggerLink.Unlink();
            AvActionFree(action);
        }
        break;
    default:
        break;
    }
}

void CGadgetAgent::Flush() {
    AvTriggerFlushList(&m_triggerList);
    FreeActions();
    // A launch handled during the flush links a new impact trigger, so whatever is on the list
    // afterwards is cancelled here, once the actions are gone.
    while (CTrigger* trigger = m_triggerList.Head())
        AvTriggerCancel(trigger);
}

void CGadgetAgent::SetColour(uint32_t colorId) {
    if (!m_model)
        return;
    uint32_t   slot = 2;
    HGrTexture texture = SlotTexture(m_model, slot);
    // Slot 2 is preferred and slot 1 is the fallback. The assignment inside the call keeps slot in
    // step with the texture found, as the blit update below needs it.
    if (!texture)
        texture = SlotTexture(m_model, slot = 1);
    if (!texture)
        return;
    ModelUpdateBlitTexture(m_model, slot);
    // Colour 0 means no shift: the blit texture is still updated, but its colours are left alone.
    if (colorId)
        Adjust(texture, ConstColorGetRecord(colorId));
    HandleClose(texture);
}

void CGadgetAgent::SetTeam(uint32_t team) {
    uint32_t party = 0, colorId = 0;
    bool     tabard = false;
    if (!LinksGet<AvObjectOps>().teamParty)
        return;  // no mission client: no teams to colour by
    const bool found = LinksGet<AvObjectOps>().teamParty(team, &party, &colorId, &tabard);
    ASSERT_TEXT(found && party, "partyId");
    // Party 0 counts as a failure even when the lookup succeeds, so the gadget keeps its present
    // look.
    if (!found || !party || !m_model)
        return;
    HGrTexture texture = SlotTexture(m_model, 2);
    if (!texture) {
        // With slot 2 empty, SetColour's own search ends up at slot 1.
        SetColour(colorId);
        return;
    }
    ModelUpdateBlitTexture(m_model, 2);
    if (tabard && LinksGet<AvObjectOps>().blitTeamTexture) {
        LinksGet<AvObjectOps>().blitTeamTexture(texture, party, colorId);
        HandleClose(texture);
        return;
    }
    // Closed before SetColour, which fetches and closes a handle of its own.
    HandleClose(texture);
    SetColour(colorId);
}

void CGadgetAgent::SetInactive(bool on) {
    if (on) {
        m_flags |= AV_AGENT_FLAG_INACTIVE;
        // MatchesFilter refuses an inactive gadget, so its target and secondary marks are dropped
        // as well. Switching back clears the flag but does not restore them.
        SetTarget(false);
        SetSecondaryMark(false);
    } else {
        m_flags &= ~AV_AGENT_FLAG_INACTIVE;
    }
}

}  // namespace IAgentView
