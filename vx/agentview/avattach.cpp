// What a character view shows and plays besides its composite: its shadow,
// the models linked to its attach points, ghosts played at or on it, its
// voice with the lip-sync, its footsteps, and the projectiles and weapon
// streaks it launches.  The character view asks for these through
// AvCharPresent.
#include "vx/agentview/avcharint.h"
#include "vx/agentview/avfx.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "vx/const/const.h"
#include "vx/const/tool/constcomposite.h"

#include <math.h>

using namespace IAgentView;

namespace IAgentView {

// One attachment to a character's model. Kind and key together name it in the add, remove and fade
// calls. The second models slot is filled just for kinds that attach to both hands, and stays null
// otherwise. While fading is nonzero the object is still in the list and still linked, but the
// duplicate test and AvCharLinkRemove pass over it.
struct LinkObject {
    uint32_t          kind;
    uint32_t          key;
    int32_t           fading;
    HModel            models[2];
    TLink<LinkObject> link;
};

// The part of a view's state that is allocated on demand through Fx() and freed by AvCharFxFree.
// Each sound handle in it is owned here and closed here. An infinite projectileTarget means that
// no target was given, and AvCharLaunchProjectile then aims at the character's own position.
struct CharFx {
    HShadow           shadow = nullptr;
    TList<LinkObject> links{LinkOffsetOf(&LinkObject::link)};
    TArray<HSound>    voices;  // sounds that follow the character
    HSound            voiceSound = nullptr;
    HSound            lipSyncSound = nullptr;
    MapPoint          projectileTarget = {INFINITY, INFINITY, 0, 0};
};

}  // namespace IAgentView

// A request to play a ghost, filled by AvCharGhostNew and AvCharGhostSetup and consumed by
// AvCharGhostSubmit. It names its agents by id and not by pointer, because the views may be gone
// by the time the model file is ready.
struct PendingGhost {
    AgentId             owner;
    float               value;
    uint32_t            fileId;
    wchar_t             file[AV_FILE_CHARS];
    TLink<PendingGhost> link;
    uint32_t            kindFlags;
    uint32_t            sequence;
    uint32_t            colorId;
    uint32_t            ghostFlags;
    uint32_t            modelFlags;
    Vec3                position;
    AgentId             target;
};

namespace {

constexpr uint32_t MODEL_FLAG_NO_SHADOW = 0x20;
constexpr uint32_t STATUS_NO_SHADOW = 0x1000;
constexpr uint32_t KEY_HAND = 0x5F19EA9B;
constexpr uint32_t KEY_OFF_HAND = 0x932B878;
constexpr uint32_t KEY_DEFAULT = 0x8EBF;
// Not used as an attach point itself: Realise turns a model with this link key into a pair, one
// linked at KEY_OFF_HAND and a second at KEY_HAND.
constexpr uint32_t KEY_DOUBLE = 0x1D0CF4FE;
constexpr uint32_t KEY_LAUNCH = 0xAFF10225;
constexpr uint32_t LIP_SYNC_SEQUENCE = 0x339EC012;
// A model file with this flag is not linked to its owner's model in Realise. It becomes a ghost
// that follows the owner and, given a valid target, beams to it.
constexpr uint32_t FILE_FLAG_NO_LINK = 0x200;

// State shared by all character views. The pending list holds just the requests waiting for a
// file, while pendingCount counts from AvCharGhostNew on, so it also includes a request that is
// created but not yet submitted.
struct AttachState {
    TList<PendingGhost> pending{LinkOffsetOf(&PendingGhost::link)};
    uint32_t            pendingCount = 0;
    struct Dancer {
        AgentId agent;
        Ghost*  ghost;
    };
    // Kept in ascending agent order by the insertion in AvCharEmoteAttach.
    TArray<Dancer> dancers;
};

AttachState& A() {
    static AttachState s_state;
    return s_state;
}

// Creates the CharFx on first use. Functions that merely remove or read test m_fx directly
// instead, so that a view without attachments does not get an empty record.
CharFx* Fx(CCharAgent* view) {
    if (!view->m_fx)
        view->m_fx = new CharFx;
    return view->m_fx;
}

// Tests the locally controlled character's flag, which SetControlled switches, and not
// AV_CHAR_FLAG_OWN, which the view's constructor sets from the player id.
bool Own(const CCharAgent* view) { return (view->m_viewFlags & AV_CHAR_FLAG_LOCAL) != 0; }

void ShadowRelease(CharFx* fx) {
    if (fx->shadow)
        HandleClose(fx->shadow);
    fx->shadow = nullptr;
}

const AvFxOps& O() { return LinksGet<AvFxOps>(); }

void CloseSound(HSound* sound) {
    if (*sound)
        O().sndClose(*sound);
    *sound = nullptr;
}

// Detaches both models, closes the handles the object holds and deletes it, so the caller must
// have fetched the next list entry beforehand. The attach key is not stored: it is worked out
// again from the same kind, model and index that AvCharLinkAdd used.
void Unlink(CCharAgent* view, LinkObject* object) {
    for (uint32_t i = 0; i < 2; ++i) {
        HModel m = object->models[i];
        if (!m)
            continue;
        if (view->GetModel())
            ModelUnlink(view->GetModel(), AvCharAttachKey(view, object->kind, m, i), m);
        HandleClose(m);
    }
    object->link.Unlink();
    delete object;
}

// Fades the object out, or unlinks it at once when its models need no time.
void FadeOut(CCharAgent* view, LinkObject* object) {
    // The longer fade of the two models decides, so that neither is cut off while the other
    // finishes.
    float fade = 0.0f;
    for (HModel m : object->models)
        if (m)
            fade = fmaxf(fade, O().modelFadeTime(m));
    // Written as a negated comparison so that NaN also takes the immediate path. An infinite time
    // does too, since its trigger would never come due.
    if (!(fade > 0.0f) || !isfinite(fade)) {
        Unlink(view, object);
        return;
    }
    object->fading = 1;
    // The trigger carries kind and key rather than the object's address, so an object removed in
    // the meantime leaves no dangling pointer. AvCharLinkFaded looks the pair up again when the
    // time is over.
    view->TriggerAdd(fade, TRIGGER_CHAR_LINK_FADED, (int32_t)object->kind, object->key);
}

void FreePending(PendingGhost* p) {
    p->link.Unlink();
    delete p;
    --A().pendingCount;
}

// Turns a request into something visible, in one of two ways: a transient model link on the owner,
// or a ghost of its own at a point or on the agent. It does not free the request or touch the
// count; the callers do both, whichever way this returns.
void Realise(PendingGhost* p) {
    if (NEVER(!p->file[0]))
        return;
    CCharAgent* owner = AvCharFind(p->owner);
    uint32_t flags = p->modelFlags | 0x2;
    if (p->ghostFlags & GHOST_FLAG_MODEL_KIND)
        flags |= 0xA;
    const float at[3] = {p->position.x, p->position.y, p->position.z};
    HModel model = ModelCreate(p->file, at, flags, nullptr);
    if (!model)
        return;
    const uint32_t linkKey = ModelGetLinkKey(model);
    const uint32_t fileFlags = ModelGetFileFlags(model);
    // The link route needs all of these: the request asks for it, the model names a link key, its
    // file does not forbid linking, and the owner has a model to carry it. Otherwise the same
    // model is shown as a ghost.
    if ((p->kindFlags & AV_GHOST_KIND_LINK) && linkKey && !(fileFlags & FILE_FLAG_NO_LINK) && owner &&
        owner->GetModel()) {
        ModelLink(owner->GetModel(), linkKey == KEY_DOUBLE ? KEY_OFF_HAND : linkKey, model, MODEL_LINK_TRANSIENT);
        if (linkKey == KEY_DOUBLE) {
            // A model can be linked at one point here, so the second hand gets an instance of its
            // own from the same file. If that fails, the first one stays.
            HModel second = ModelCreate(p->file, at, flags, nullptr);
            if (second) {
                ModelLink(owner->GetModel(), KEY_HAND, second, MODEL_LINK_TRANSIENT);
                HandleClose(second);
            }
        }
        // The local handle is given up once the model is linked; from here the link has to keep
        // the model alive.
        HandleClose(model);
        return;
    }
    Ghost* ghost;
    if (p->kindFlags & AV_GHOST_KIND_AT_POINT)
        ghost = GhostCreateFromModel(model, p->sequence, p->value, p->position, p->ghostFlags | 0x2);
    else
        ghost = GhostCreateOnAgent(model, p->sequence, p->value, p->owner, p->ghostFlags);
    HandleClose(model);
    if (!AV_FAULT(ghost, "ghost"))
        return;
    // A ghost at a point stays where it was put. A ghost on an agent follows it when the request,
    // the model flags, the ghost flags or the file ask for that, and only a following ghost is
    // turned or beamed to the target.
    if (!(p->kindFlags & AV_GHOST_KIND_AT_POINT)) {
        if ((p->kindFlags & AV_GHOST_KIND_RIDE) || (p->modelFlags & 0x10) || (p->ghostFlags & 0x8) ||
            (fileFlags & FILE_FLAG_NO_LINK)) {
            GhostFollowAgent(ghost, p->owner);
            if (p->target && AgentIsValid(p->target)) {
                if (fileFlags & FILE_FLAG_NO_LINK)
                    GhostBeamTo(ghost, p->target);
                else if (p->modelFlags & 0x20)
                    GhostFaceAgent(ghost, p->target);
            }
        }
    }
    if (p->colorId)
        GhostSetColor(ghost, p->colorId);
    // A radius of 14 counts as normal size: an owner with radius 21 gives a ghost scaled by 1.5.
    // Without a live owner view the ghost keeps its own scale.
    if ((p->kindFlags & AV_GHOST_KIND_SCALED) && owner)
        GhostSetScale(ghost, owner->GetRadius() / 14.0f);
}

// Looks up a file name and reports success only for a non-empty one. The buffer is emptied first,
// so a failed lookup leaves an empty string and not the previous contents.
bool DataFile(uint32_t table, uint32_t index, wchar_t file[AV_FILE_CHARS]) {
    file[0] = 0;
    return O().dataFile(table, index, file) && file[0];
}

}  // namespace

// ---- shadow ----

void AvCharShadowStep(CCharAgent* view, bool culled, float elapsed) {
    CharFx* fx = Fx(view);
    HModel model = view->GetModel();
    // The camera distance at which shadows stop: 2500 at detail level 4, 1500 at the others.
    const float limit = AvShadowGetDetail() == 4 ? 2500.0f : 1500.0f;
    const float distance = AvGetCameraDistance(view->GetPosition());
    // The shadow is released rather than hidden when one of these holds, and created again by the
    // next step in which none does. A radius of zero or less has no shadow either.
    if (culled || !model || (ModelGetFileFlags(model) & MODEL_FLAG_NO_SHADOW) || view->GetRadius() <= 0.0f ||
        distance >= limit || (view->m_dataVisible.status & STATUS_NO_SHADOW)) {
        ShadowRelease(fx);
        return;
    }
    if (!fx->shadow)
        fx->shadow = ShadowCreate(model, view->GetPosition(), view->GetAgentId() == ManagerGetControlled());
    bool rendered = false;
    ShadowDraw(fx->shadow, model, view->GetPosition(), view->GetPlane(), elapsed, 1.0f, distance, &rendered);
}

// Ends all that this view shows or plays and leaves m_fx null, so a second call finds nothing more
// to free there. The view must still have its model and animation set, because Unlink asks for
// both.
void AvCharFxFree(CCharAgent* view) {
    const AgentId agent = view->GetAgentId();
    // Pending ghosts and dancers live in the shared state and not in CharFx, so they are dropped
    // before the early return for a view that never got one.
    AvCharGhostDropOwner(agent);
    if (view->m_viewFlags & AV_CHAR_FLAG_DANCERS)
        AvCharDancerRemove(agent);
    CharFx* fx = view->m_fx;
    if (!fx)
        return;
    for (HSound& s : fx->voices) {
        // The following sounds are stopped before their handles are closed. The voice and lip-sync
        // handles below are just closed.
        O().sndStop(s, 250);
        CloseSound(&s);
    }
    fx->voices.Free();
    CloseSound(&fx->lipSyncSound);
    CloseSound(&fx->voiceSound);
    ShadowRelease(fx);
    while (LinkObject* object = fx->links.Head())
        Unlink(view, object);
    delete fx;
    view->m_fx = nullptr;
}

// ---- linked models ----

uint32_t AvCharAttachKey(CCharAgent* view, uint32_t kind, HModel model, uint32_t number) {
    uint32_t key;
    switch (kind) {
    case 0:
    case 9: key = KEY_HAND; break;
    case 2: key = 0x9A20; break;
    case 3: key = 0x8EBF; break;
    case 4:
    case 5:
    // Kinds that come as a pair: number 0 goes to the off hand and number 1 to the hand.
    // AvCharLinkAdd must create two models for the same three kinds.
    case 7: key = number ? KEY_HAND : KEY_OFF_HAND; break;
    case 8: key = KEY_OFF_HAND; break;
    case 10: key = 0x2AE38F; break;
    default: key = model ? ModelGetLinkKey(model) : 0; break;
    }
    // A missing key, or one the active set does not have, falls back to KEY_DEFAULT. With no set
    // at all there is nothing to check against, and a nonzero key is taken as it is.
    CharAnimSet* set = view->ActiveSet();
    if (!key || (set && !CharAnimSetHasAttachKey(set, key)))
        key = KEY_DEFAULT;
    return key;
}

// Links one or two models of a file to the character. Flag 0x1 makes the call do nothing when an
// unfading link of the same kind and key exists. Flag 0x2 skips the preload test; without it the
// request is dropped, not queued, when modelPreload returns false. A dead character or one without
// a model gets no link.
void AvCharLinkAdd(CCharAgent* view, uint32_t kind, uint32_t key, const wchar_t* file, float scale, uint32_t flags) {
    if (view->IsDead() || !file || !*file || !view->GetModel())
        return;
    if (!(flags & 0x2) && !LinksGet<AvFxOps>().modelPreload(file))
        return;
    CharFx* fx = Fx(view);
    // A link that is fading out does not count as a duplicate, so the same kind and key can be
    // attached anew while the old one disappears.
    if (flags & 0x1)
        for (LinkObject* o = fx->links.Head(); o; o = fx->links.Next(o))
            if (o->kind == kind && o->key == key && !o->fading)
                return;
    // A character model with a scale other than 1 overrides the caller's scale: for a model at
    // 1.2, a requested 1.0 becomes 1.2.
    const float own = ModelGetScale(view->GetModel());
    if (own != 1.0f)
        scale = own;
    // The object enters the list before its models exist. It stays there even if none can be
    // created, and Unlink therefore skips null slots.
    LinkObject* object = new LinkObject{kind, key, 0, {nullptr, nullptr}, {}};
    fx->links.LinkTail(object);
    const uint32_t count = kind == 4 || kind == 5 || kind == 7 ? 2 : 1;
    static const float s_origin[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        HModel m = ModelCreate(file, s_origin, 2, nullptr);
        object->models[i] = m;
        if (!m)
            continue;
        // A scale of 0 means leave the model as created, and 1 needs no call.
        if (scale != 0.0f && scale != 1.0f)
            ModelSetScale(m, scale);
        ModelLink(view->GetModel(), AvCharAttachKey(view, kind, m, i), m, MODEL_LINK_OWN_ALPHA);
    }
    // The mask has 32 bits and a shift by 32 or more is undefined, so larger kinds are not
    // recorded.
    if (kind < 32)
        view->m_linkedKinds |= 1u << kind;
}

// Removes the links with this exact kind and key. Those already fading are left to their own
// trigger, so a repeated call does not start a second fade.
void AvCharLinkRemove(CCharAgent* view, uint32_t kind, uint32_t key) {
    CharFx* fx = view->m_fx;
    if (!fx)
        return;
    for (LinkObject* o = fx->links.Head(); o;) {
        // The next entry is read first because FadeOut deletes the object at once when its models
        // have no fade time.
        LinkObject* next = fx->links.Next(o);
        if (o->kind == kind && o->key == key && !o->fading)
            FadeOut(view, o);
        o = next;
    }
}

// Every link of the kind, whatever its key (immediately or with a fade).
void LinkRemoveKind(CCharAgent* view, uint32_t kind, bool fade) {
    CharFx* fx = view->m_fx;
    if (!fx)
        return;
    for (LinkObject* o = fx->links.Head(); o;) {
        LinkObject* next = fx->links.Next(o);
        if (o->kind == kind && !o->fading) {
            if (fade)
                FadeOut(view, o);
            else
                Unlink(view, o);
        }
        o = next;
    }
    // The bit is cleared when the removal begins, so links of this kind may still be fading out
    // after it is gone.
    if (kind < 32)
        view->m_linkedKinds &= ~(1u << kind);
}

// Removes the links of every kind but keepKind. The immediate form also takes those already
// fading; the other form leaves them to finish.
void AvCharLinkRemoveAll(CCharAgent* view, bool immediately, uint32_t keepKind) {
    CharFx* fx = view->m_fx;
    if (!fx)
        return;
    for (LinkObject* o = fx->links.Head(); o;) {
        LinkObject* next = fx->links.Next(o);
        if (o->kind != keepKind) {
            if (immediately)
                Unlink(view, o);
            else if (!o->fading)
                FadeOut(view, o);
        }
        o = next;
    }
    // Just the kept kind's bit can survive: keepKind 1 leaves at most mask 0x2, while a keepKind
    // of 32 or more clears the mask.
    view->m_linkedKinds &= keepKind < 32 ? 1u << keepKind : 0;
}

// Answers the trigger set by FadeOut. The test for fading matters: a fresh link with the same kind
// and key may have been added during the fade, and it must stay.
void AvCharLinkFaded(CCharAgent* view, uint32_t kind, uint32_t key) {
    CharFx* fx = view->m_fx;
    if (!fx)
        return;
    for (LinkObject* o = fx->links.Head(); o;) {
        LinkObject* next = fx->links.Next(o);
        if (o->kind == kind && o->key == key && o->fading)
            Unlink(view, o);
        o = next;
    }
}

uint32_t AvCharLinkCount(CCharAgent* view, uint32_t kind, bool fading) {
    uint32_t n = 0;
    // Adds 1 for an object whose kind matches and whose fading state equals the one asked for, so
    // fading and standing links are counted separately.
    if (CharFx* fx = view->m_fx)
        for (LinkObject* o = fx->links.Head(); o; o = fx->links.Next(o))
            n += o->kind == kind && (o->fading != 0) == fading;
    return n;
}

// Shows a marker as a link of kind 3 with the marker id as its key. Markers with another id are
// faded out, and the same marker set again is kept by the duplicate flag in AvCharLinkAdd.
void AvCharMarkerSet(CCharAgent* view, uint32_t markerId) {
    const AvCharClass cls = ClassOf(view->GetAgentId(), view->m_classWord);
    const uint32_t variant = (cls.flags & 0x40) ? 1 : (cls.flags & 0x80) ? 2 : 0;
    if (CharFx* fx = view->m_fx)
        for (LinkObject* o = fx->links.Head(); o;) {
            LinkObject* next = fx->links.Next(o);
            if (o->kind == 3 && o->key != markerId && !o->fading)
                FadeOut(view, o);
            o = next;
        }
    wchar_t file[AV_FILE_CHARS];
    // The table has three entries per marker, one per variant: marker 5 with variant 2 is entry
    // 17.
    if (DataFile(AV_FILE_MARKER, markerId * 3 + variant, file))
        AvCharLinkAdd(view, 3, markerId, file, 1.0f, 3);
    view->m_viewFlags |= AV_CHAR_FLAG_MARKER;
    // MatchesFilter reads the marker flag, so the filters are applied again after the flag
    // changes, here and in AvCharMarkerClear.
    ManagerApplyFilters(view);
}

void AvCharMarkerClear(CCharAgent* view) {
    LinkRemoveKind(view, 3, true);
    view->m_viewFlags &= ~AV_CHAR_FLAG_MARKER;
    ManagerApplyFilters(view);
}

// ---- pending ghosts ----

PendingGhost* AvCharGhostNew(AgentId owner, const wchar_t* file, uint32_t sequenceId, float value,
                             uint32_t kindFlags) {
    // Every field is set by hand because new leaves the plain fields unset. The caller must hand
    // the result to AvCharGhostSubmit, which frees it and lowers the count raised here.
    PendingGhost* p = new PendingGhost;
    p->owner = owner;
    p->value = value;
    p->fileId = 0;
    p->file[0] = 0;
    if (file) {
        wcsncpy(p->file, file, AV_FILE_CHARS - 1);
        // wcsncpy does not end the string when the name fills the buffer, so a longer name is cut
        // and closed here.
        p->file[AV_FILE_CHARS - 1] = 0;
    }
    p->kindFlags = kindFlags;
    p->sequence = sequenceId;
    p->colorId = 0;
    p->ghostFlags = 0;
    p->modelFlags = 0;
    p->position = {0, 0, 0};
    p->target = 0;
    ++A().pendingCount;
    return p;
}

void AvCharGhostSetup(PendingGhost* p, uint32_t ghostFlags, uint32_t modelFlags, const Vec3* position,
                      AgentId target, uint32_t colorId) {
    p->ghostFlags = ghostFlags;
    p->modelFlags = modelFlags;
    // Without a position the request keeps the origin that AvCharGhostNew stored.
    if (position)
        p->position = *position;
    p->target = target;
    p->colorId = colorId;
}

// Takes ownership of the request, so the caller must not touch it afterwards. A name without an
// archive file id is realised at once; one with an id waits in the list if modelPreload says the
// file is not ready.
void AvCharGhostSubmit(PendingGhost* p) {
    p->fileId = ExtractArchiveFileId(p->file);
    if (p->fileId && !LinksGet<AvFxOps>().modelPreload(p->file)) {
        // Kept by its id until the model's file is ready.
        A().pending.LinkTail(p);
        return;
    }
    Realise(p);
    --A().pendingCount;
    delete p;
}

// Tries each waiting request again and realises those whose file has become ready. Each request is
// unlinked and freed after its one attempt, even if Realise could create nothing.
void AvCharGhostPoll() {
    AttachState& a = A();
    for (PendingGhost* p = a.pending.Head(); p;) {
        PendingGhost* next = a.pending.Next(p);
        if (AV_FAULT(p->fileId, "curr->fileId") && LinksGet<AvFxOps>().modelPreload(p->file)) {
            p->link.Unlink();
            Realise(p);
            --a.pendingCount;
            delete p;
        }
        p = next;
    }
}

uint32_t AvCharGhostPendingCount() { return A().pendingCount; }

// Drops the requests that name the agent as owner or as target. A ghost already realised is not
// touched here.
void AvCharGhostDropOwner(AgentId agent) {
    AttachState& a = A();
    for (PendingGhost* p = a.pending.Head(); p;) {
        PendingGhost* next = a.pending.Next(p);
        if (p->owner == agent || p->target == agent)
            FreePending(p);
        p = next;
    }
}

void AvCharGhostShutdown() {
    while (PendingGhost* p = A().pending.Head())
        FreePending(p);
    A().dancers.Free();
}

void AvCharGhostPlayName(AgentId agent, const wchar_t* file, AgentId target) {
    CCharAgent* view = AvCharFind(agent);
    if (!view || !file || !*file)
        return;
    PendingGhost* p = AvCharGhostNew(agent, file, 0, 0.0f, AV_GHOST_KIND_LINK);
    // For the locally controlled character model flag 8 is added, as the AV_PRESENT_GHOST_FILE
    // request does.
    AvCharGhostSetup(p, 0, Own(view) ? 8 : 0, nullptr, target, 0);
    AvCharGhostSubmit(p);
}

void AvCharGhostPlayFile(AgentId agent, uint32_t fileId, AgentId target) {
    if (!FileIdHasPath(fileId)) {
        LogMsg(LOG_WARNING, "(AgentId=%d) ghost file id %#x names no file", (int)agent, fileId);
        return;
    }
    AvCharGhostPlayName(agent, AvFileOfId(fileId).text, target);
}

// Adds the extras of an emote, which are dancers, a dance prop or a plain prop, and returns the
// sequence to play. That is the requested one, except that DANCE becomes DANCE_PLAYED when neither
// dancers nor a dance prop go with it. P comes from the view and K from its class, and both must
// fit. A morphed character gets no new extras.
uint32_t AvCharEmoteAttach(CCharAgent* view, uint32_t sequenceId, uint32_t flags) {
    constexpr uint32_t DANCE = 0x43394F1D, DANCE_PLAYED = 0x31939CBB;
    const AvCharClass cls = ClassOf(view->GetAgentId(), view->m_classWord);
    const bool morph = view->m_morphModelId != 0;
    const uint32_t P = view->GetProfession(0), K = cls.profession;
    uint32_t played = sequenceId;
    wchar_t file[AV_FILE_CHARS];
    if (sequenceId == DANCE) {
        bool kept = false;
        if ((flags & 0x2) && (P == 7 || P == 8) && !morph) {
            if (view->m_viewFlags & AV_CHAR_FLAG_DANCERS) {
                // The flag says dancers are already present, so a repeated dance keeps them and
                // creates no second ghost.
                kept = true;  // its dancers already dance
            } else if ((K == 7 || K == 8) && DataFile(AV_FILE_DANCER, K * 2 + (cls.appearance6 & 1), file)) {
                Ghost* ghost = GhostCreateAtPoint(file, DANCE, INFINITY, view->GetPosition(), GHOST_FLAG_LOAD_NOW);
                if (AV_FAULT(ghost, "dancer")) {
                    GhostSetFacing(ghost, view->GetFacing());
                    AttachState& a = A();
                    uint32_t at = 0;
                    while (at < a.dancers.Count() && a.dancers[at].agent < view->GetAgentId())
                        ++at;
                    a.dancers.Insert(at, {view->GetAgentId(), ghost});
                    view->m_viewFlags |= AV_CHAR_FLAG_DANCERS;
                    kept = true;
                }
            }
        }
        if (!kept) {
            played = DANCE_PLAYED;
            if ((flags & 0x4) && (P == 9 || P == 10) && !morph && !(view->m_viewFlags & AV_CHAR_FLAG_EMOTE_PROP) &&
                (K == 9 || K == 10) && DataFile(AV_FILE_DANCE_PROP, K, file)) {
                AvCharLinkAdd(view, 1, 0, file, 1.0f, 0);
                view->m_viewFlags |= AV_CHAR_FLAG_EMOTE_PROP;
                played = DANCE;
            }
        }
    }
    // Reached for other emotes too, and for a dance that was changed to DANCE_PLAYED. One prop at
    // a time: the flag set here or by the dance prop blocks another until CCharAgent::Update
    // clears it.
    if ((flags & 0x1) && played != DANCE && !morph && !(view->m_viewFlags & AV_CHAR_FLAG_EMOTE_PROP) &&
        DataFile(AV_FILE_PROP, K >= 1 && K <= 10 ? K : 3, file)) {
        AvCharLinkAdd(view, 5, 0, file, 1.0f, 0);
        view->m_viewFlags |= AV_CHAR_FLAG_EMOTE_PROP;
    }
    return played;
}

void AvCharDancerRemove(AgentId agent) {
    AttachState& a = A();
    // Runs backwards so that RemoveAt does not move an entry not yet visited.
    for (uint32_t i = a.dancers.Count(); i-- > 0;)
        if (a.dancers[i].agent == agent) {
            GhostDestroy(a.dancers[i].ghost);
            a.dancers.RemoveAt(i);
        }
}

// ---- impacts, projectiles, streaks, footsteps ----

void AvCharImpactEffect(CCharAgent* view, AgentId other, uint32_t variant) {
    wchar_t file[AV_FILE_CHARS];
    if (variant > 2 || !DataFile(AV_FILE_IMPACT, variant, file))
        return;
    const CAgent* target = ManagerFindAgent(other);
    const Vec3& p = view->GetPosition();
    // A default direction for the cases where none can be computed: the other agent is unknown, or
    // stands at the same x and y, where the vector to normalise would be zero.
    Vec2 d = {1.0f, 0.0f};
    if (target) {
        const Vec2 v = {target->GetPosition().x - p.x, target->GetPosition().y - p.y};
        if (v.x != 0.0f || v.y != 0.0f)
            MathNormalize2(&d, v);
    }
    const float r = view->GetRadius() * 0.5f;
    // Half a radius towards the other agent and 45% of the height above the feet; z grows
    // downwards, so the height is subtracted.
    const Vec3 at = {p.x + d.x * r, p.y + d.y * r, p.z - 0.45f * view->GetHeight()};
    const CCharAgent* otherChar = AvCharFind(other);
    const bool local = Own(view) || (otherChar && Own(otherChar));
    PendingGhost* g = AvCharGhostNew(view->GetAgentId(), file, 0, 0.0f, AV_GHOST_KIND_AT_POINT);
    AvCharGhostSetup(g, local ? (uint32_t)GHOST_FLAG_MODEL_KIND : 0u, 0, &at, 0, 0);
    AvCharGhostSubmit(g);
}

// Starts a projectile from the launch point, or from the hand if the active set has no launch
// point, and sets the trigger that reports the landing. What is linked as kind 0 fades out at the
// same moment.
void AvCharLaunchProjectile(CCharAgent* view, uint32_t key, float flightTime, uint32_t effectId,
                            const MapPoint& target) {
    CharAnimSet* set = view->ActiveSet();
    Vec3 launch;
    view->GetAttachPoint(set && CharAnimSetHasAttachKey(set, KEY_LAUNCH) ? KEY_LAUNCH : KEY_HAND, &launch);
    const MapPoint under = {launch.x, launch.y, 0, 0};
    const float ground = LinksGet<AvMapOps>().getAltitude(under, 1.0f);
    if (launch.z > ground)
        launch.z = ground - 1.0f;  // below the ground: one unit above it
    LinkRemoveKind(view, 0, true);
    wchar_t file[AV_FILE_CHARS];
    const bool thrown = view->m_mainHandKind == 36 && effectId == 143;
    if (thrown ? !DataFile(AV_FILE_ITEM_MODEL, view->m_mainHandItem, file) : !DataFile(AV_FILE_EFFECT, effectId, file))
        file[0] = 0;
    MapPoint at = target;
    // The idle value of projectileTarget is infinite, which selects the character's own place as
    // the destination.
    if (!isfinite(at.x) || !isfinite(at.y))
        at = {view->GetPosition().x, view->GetPosition().y, view->GetPlane(), 0};
    // The projectile ends 24 units above the ground at the target.
    const Vec3 end = {at.x, at.y, LinksGet<AvMapOps>().getAltitude(at, 1.0f) - 24.0f};
    if (file[0]) {
        if (Projectile* p = ProjCreate(file, launch, end, flightTime, 0)) {
            if (view->m_streakClass)
                ProjSetStreak(p, view->m_streakClass);
            if (view->m_weaponKind == 4 && flightTime > 0.25f)
                AvSoundPlayFlyby(flightTime, launch, end, Own(view));
        }
    }
    // Set even when no file or projectile was found, so code waiting for the landing under this
    // key still hears of it.
    view->TriggerAdd(flightTime, TRIGGER_CHAR_LANDED, (int32_t)key, 0);
}

void AvCharStreak(CCharAgent* view, uint32_t streakClass, float seconds) {
    // The negated comparison also refuses NaN. A character that is not drawn or has no model
    // leaves no streak.
    if (!(seconds > 0.0f) || !(view->GetFlags() & AV_AGENT_FLAG_DRAWN) || !view->GetModel())
        return;
    // A held weapon is linked to the model: its points travel with the hand.
    StreakCreate(streakClass, view->GetModel(), seconds, STREAK_NO_HANDLE);
}

// Translates model file flags into the body mask the sound calls take. Several bits may combine:
// 0x2400 is 0x2000 and 0x400 and gives 0x10 | 0x4 = 0x14. If no bit is known the result is 0x8,
// the same value the callers use when there is no model.
uint32_t AvCharBodyFlags(uint32_t fileFlags) {
    static const uint32_t s_map[8][2] = {{0x1, 0x1},     {0x800, 0x2}, {0x400, 0x4}, {0x2000, 0x10},
                                         {0x10, 0x20},   {0x8, 0x40},  {0x80, 0x80}, {0x100, 0x100}};
    uint32_t out = 0;
    for (const auto& m : s_map)
        if (fileFlags & m[0])
            out |= m[1];
    if (fileFlags & 0x4000)
        out |= 0x200;
    if (!out)
        out = 0x8;
    return out;
}

// One step of foot 0 or 1: a splash for the local character, the step and foley sounds, and a
// print on the ground.
void AvCharFootstep(CCharAgent* view, uint32_t foot) {
    const Vec3& p = view->GetPosition();
    const MapPoint at = {p.x, p.y, view->GetPlane(), 0};
    uint32_t surface;
    // Standing in water decides the surface before the map is asked, except on map type 677, where
    // the map's own surface is used.
    if ((view->m_viewFlags & AV_CHAR_FLAG_WATER) && MapType() != 677)
        surface = (view->m_viewFlags & AV_CHAR_FLAG_DEEP_WATER) ? 36 : 32;
    else
        surface = O().surfaceKind(at);
    const bool own = Own(view);
    if (own && (surface == 4 || surface == 44 || surface == 24 || surface == 48)) {
        wchar_t file[AV_FILE_CHARS];
        Vec3 v;
        view->GetVelocity(&v);
        if (DataFile(AV_FILE_SPLASH, surface, file)) {
            PendingGhost* g = AvCharGhostNew(view->GetAgentId(), file, 0, 0.0f, AV_GHOST_KIND_AT_POINT);
            // The splash is put ahead of the character by 0.06 of its velocity: a velocity of 100
            // along x moves it 6 units.
            const Vec3 splash = {p.x + v.x * 0.06f, p.y + v.y * 0.06f, p.z};
            AvCharGhostSetup(g, 0, 0, &splash, 0, 0);
            AvCharGhostSubmit(g);
        }
    }
    // An unknown surface becomes 4 on plane 0 and 12 on other planes, which the division by 4
    // below turns into sound surfaces 1 and 3. This comes after the splash test, so a surface
    // replaced by 4 here makes no splash.
    if (surface == 0)
        surface = view->GetPlane() == 0 ? 4 : 12;
    uint32_t profession = view->GetProfession(0);
    HModel model = view->GetModel();
    AvSoundPlayFootstep(model, foot, profession, surface / 4, p, own);
    const uint32_t body = model ? AvCharBodyFlags(ModelGetFileFlags(model)) : 0x8;
    AvSoundPlayFoley(0, body, p, own);
    Vec3 print = p;
    if (model)
        view->GetAttachPoint(foot ? 0x5F19F6F2 : 0x932A411, &print);
    // Four kinds of print: 0 and 1 are the two feet with the appearance flag, 2 and 3 the two feet
    // without it.
    const uint32_t kind = (view->m_viewFlags & AV_CHAR_FLAG_APPEARANCE1) ? foot : 2 + foot;
    AvFootprintAdd(at, print, view->GetFacing(), view->GetScale(), kind);
}

// ---- voice ----

void AvCharPlayVoice(CCharAgent* view, const wchar_t* file, uint32_t flags) {
    CharFx* fx = Fx(view);
    if (fx->voiceSound && O().sndIsPlaying(fx->voiceSound))
        return;  // the first voice finishes
    CloseSound(&fx->voiceSound);
    // Bit 0x10000 is for this function alone: it asks for lip-sync and is masked off before the
    // sound call, which gets the low 16 bits.
    flags &= ~0x40u;
    if (view->IsPlayer())
        flags |= 0x2000;
    fx->voiceSound = O().sndPlay3d(file, flags & 0xFFFF, view->GetPosition(), 0.0f);
    if ((flags & 0x10000) && fx->voiceSound)
        AvCharLipSync(view, fx->voiceSound);
}

// Starts moving the lips to a sound. A previous lip-sync is ended first, since there is one handle
// and one sequence layer for it. The sound is duplicated so that closing voiceSound does not take
// this handle away.
void AvCharLipSync(CCharAgent* view, HSound sound) {
    CharFx* fx = Fx(view);
    AvCharLipSyncStop(view);
    ASSERT_TEXT(!fx->lipSyncSound, "!m_lipSyncSound");
    fx->lipSyncSound = O().sndDuplicate(sound);
    if (view->GetModel())
        ModelAddSequenceLayer(view->GetModel(), LIP_SYNC_SEQUENCE, 1.0f, 0);
}

// Does nothing without a lip-sync handle, so it can be called freely. The sequence layer is
// removed together with the handle.
void AvCharLipSyncStop(CCharAgent* view) {
    CharFx* fx = view->m_fx;
    if (!fx || !fx->lipSyncSound)
        return;
    if (O().sndIsPlaying(fx->lipSyncSound))
        O().sndStop(fx->lipSyncSound, 0);
    CloseSound(&fx->lipSyncSound);
    if (view->GetModel())
        ModelRemoveSequenceLayer(view->GetModel(), LIP_SYNC_SEQUENCE);
}

void AvCharAttachSound(CCharAgent* view, HSound sound) {
    if (!sound)
        return;
    // The view keeps a duplicate and the caller still owns the handle passed in. CharFx is created
    // only if the duplication succeeds.
    if (HSound own = O().sndDuplicate(sound))
        Fx(view)->voices.Add(own);
}

// Gives up the handles of the following sounds without stopping them, unlike AvCharFxFree. The
// voice and the lip-sync are not affected.
void AvCharReleaseSounds(CCharAgent* view) {
    CharFx* fx = view->m_fx;
    if (!fx)
        return;
    for (HSound& s : fx->voices)
        CloseSound(&s);
    fx->voices.Free();
}

// Called in each view update. It moves the sounds to the character, and a sound that no longer
// accepts a position is treated as finished and its handle closed.
void AvCharVoiceFollow(CCharAgent* view) {
    CharFx* fx = view->m_fx;
    if (!fx)
        return;
    const Vec3& p = view->GetPosition();
    for (uint32_t i = fx->voices.Count(); i-- > 0;) {
        if (!O().sndSetPosition(fx->voices[i], p)) {
            CloseSound(&fx->voices[i]);
            fx->voices.RemoveAt(i);
        }
    }
    if (fx->voiceSound && !O().sndSetPosition(fx->voiceSound, p))
        CloseSound(&fx->voiceSound);
    if (fx->lipSyncSound) {
        // While the sound plays, its level, capped at 1, becomes the weight of the lip layer; when
        // it has ended, the layer is removed.
        if (!O().sndIsPlaying(fx->lipSyncSound))
            AvCharLipSyncStop(view);
        else if (view->GetModel())
            ModelAddSequenceLayer(view->GetModel(), LIP_SYNC_SEQUENCE,
                                  fminf(O().sndGetLevel(fx->lipSyncSound), 1.0f), MODEL_PLAY_KEEP);
    }
}

// ---- the character view's requests ----

void AvCharPresent(AgentId agent, uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
    CCharAgent* view = AvCharFind(agent);
    if (!view)
        return;
    wchar_t file[AV_FILE_CHARS];
    switch (kind) {
    case AV_PRESENT_GHOST_FILE:
        if (DataFile(AV_FILE_EFFECT, a, file)) {
            PendingGhost* p = AvCharGhostNew(agent, file, 0, 0.0f, AV_GHOST_KIND_LINK);
            AvCharGhostSetup(p, 0, (b & 0x4) || Own(view) ? 8 : 0, nullptr, 0, 0);
            AvCharGhostSubmit(p);
        }
        break;
    case AV_PRESENT_LINK:
        // For kind 1 the key is an aura number and the file comes from its constant data. An aura
        // without a model links nothing.
        if (a == 1 && b < CONST_AURAS) {
            if (const AuraData* aura = ConstAuraGet(b))
                if (aura->modelFile)
                    AvCharLinkAdd(view, 1, b, AvFileOfId(aura->modelFile).text, 1.0f, 1);
        } else if (a >= 7 && a <= 10) {
            // For kinds 7 to 10 the key is itself the file id. Without the duplicate flag, each
            // request adds another link.
            AvCharLinkAdd(view, a, b, AvFileOfId(b).text, 1.0f, 0);
        } else if (DataFile(AV_FILE_LINK, a << 24 | (b & 0xFFFFFF), file)) {
            AvCharLinkAdd(view, a, b, file, 1.0f, 1);
        }
        break;
    case AV_PRESENT_UNLINK:
        // Two special kinds remove nearly everything and keep kind 1 or kind 11. For both, b equal
        // to 0 means at once and any other value lets the links fade.
        if (a == 0xFFFFFFFF)
            AvCharLinkRemoveAll(view, b == 0, 1);  // all but auras
        else if (a == 0xFFFFFFFE)
            AvCharLinkRemoveAll(view, b == 0, 11);
        else if (a == 1 && b)
            AvCharLinkRemove(view, 1, b);
        else
            LinkRemoveKind(view, a, b != 0 || a == 1);
        break;
    case AV_PRESENT_LINK_FADED:
        AvCharLinkFaded(view, a, b);
        break;
    case AV_PRESENT_EVENT_SOUND:
        AvSoundPlayEvent(view->GetModel(), a, view->GetPosition(), Own(view));
        break;
    case AV_PRESENT_IMPACT:
        AvCharImpactEffect(view, a, b);
        break;
    case AV_PRESENT_HIT_SOUND: {
        // A ranged weapon of the player's own is heard from afar; the blow
        // that leaves the victim without health sounds as a killing one.
        const CCharAgent* victim = AvCharFind(a);
        if (!victim)
            break;
        HModel victimModel = victim->GetModel();
        const uint32_t mask = victimModel ? AvCharBodyFlags(ModelGetFileFlags(victimModel)) : 0x8;
        const uint32_t weapon = view->m_weaponKind;
        const float scale = Own(view) && (weapon == 4 || weapon == 7 || weapon == 8) ? 2000.0f : 0.0f;
        const bool killing = AvCharDataGetStat(a, AV_CHAR_STAT_HEALTH).fraction <= 0.0f;
        AvSoundPlayHit(view->GetModel(), b, mask, victim->GetPosition(), scale, (c & AV_DAMAGE_CRITICAL) != 0, killing,
                       Own(view) || Own(victim));
        break;
    }
    case AV_PRESENT_STREAK:
        AvCharStreak(view, a, BitsFloat(b));
        break;
    case AV_PRESENT_PROJECTILE_TARGET:
        // Kept until the next AV_PRESENT_PROJECTILE, which uses it and resets it to infinite, so a
        // target serves a single launch.
        Fx(view)->projectileTarget = {BitsFloat(a), BitsFloat(b), c, 0};
        break;
    case AV_PRESENT_PROJECTILE: {
        CharFx* fx = Fx(view);
        AvCharLaunchProjectile(view, a, BitsFloat(c), b, fx->projectileTarget);
        fx->projectileTarget = {INFINITY, INFINITY, 0, 0};
        break;
    }
    case AV_PRESENT_STRIKE_SOUND: {
        // The struck agent need not be a character. If it is gone, the sound plays at the attacker
        // with body mask 0x8.
        const CAgent* victim = ManagerFindAgent(a);
        HModel victimModel = victim ? victim->GetModel() : nullptr;
        const uint32_t mask = victimModel ? AvCharBodyFlags(ModelGetFileFlags(victimModel)) : 0x8;
        const CCharAgent* victimChar = AvCharFind(a);
        AvSoundPlayStrike(view->m_weaponSoundClass, mask, b, victim ? victim->GetPosition() : view->GetPosition(),
                          Own(view) || (victimChar && Own(victimChar)));
        break;
    }
    case AV_PRESENT_FOOTSTEP:
        AvCharFootstep(view, a);
        break;
    case AV_PRESENT_WATER:
        if (!Own(view))
            break;
        if (a) {
            if (DataFile(AV_FILE_WATER_ENTRY, b, file))
                AvCharGhostPlayName(agent, file, 0);
            if (DataFile(AV_FILE_WATER_RIPPLE, b, file)) {
                // Two sequences, one for moving and one for standing, which CCharAgent::Update
                // switches between later. The infinite value gives the ripple no end of its own;
                // leaving the water ends it below.
                PendingGhost* p = AvCharGhostNew(agent, file, c ? 0x58EF8DB8 : 0xC45A93E0, INFINITY, 0);
                AvCharGhostSetup(p, GHOST_FLAG_WATER_EFFECT, 10, nullptr, agent, 0);
                AvCharGhostSubmit(p);
            }
        } else if (Ghost* ripple = GhostFindWaterEffect(agent)) {
            GhostEndAfter(ripple, 0.0f);
        }
        break;
    case AV_PRESENT_SHADOW_FADE:
        // The time arrives in milliseconds and is passed on in seconds.
        if (view->m_fx && view->m_fx->shadow)
            ShadowFadeOut(view->m_fx->shadow, (float)a / 1000.0f);
        break;
    case AV_PRESENT_MUSIC_CUE:
        if (b)
            AvMusicAddCue(agent, view->GetPosition(), a);
        else
            AvMusicRemoveCue(agent);
        break;
    default:
        break;
    }
}
