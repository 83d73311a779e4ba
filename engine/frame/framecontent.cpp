// Frame content: every frame keeps retained models in ten layers and is asked
// to paint (FRAME_MSG_PAINT) only the layers that went invalid.  Also the
// caret blink of layer 7, the dimming backdrop of modal frames and frame
// opacity with timed fades.
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"

#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/frame/frinput.h"

#include <math.h>

namespace {

constexpr uint32_t SHOWN_MASK = FRAME_STATE_INVISIBLE;  // hidden, empty or transparent
// A full blink takes two of these, so about one second. FrameContentUpdate restarts the timer from
// zero at each flip.
constexpr float CARET_HALF_PERIOD = 0.5f;
// BackdropAlpha multiplies by 4, the reciprocal of this value, so the two must change together.
constexpr float BACKDROP_SECONDS = 0.25f;

// State shared by the rebuild queue, the paint gate, the caret and the fades. The frame lists are
// intrusive: their links sit inside each frame's content part, so a frame is at most once in each
// list and must be unlinked before it goes away.
struct ContentGlobals {
    TList<Frame> rebuild{offsetof(Frame, content) + offsetof(FrameContentPart, rebuildLink)};
    TList<Frame> fades{offsetof(Frame, content) + offsetof(FrameContentPart, fadeLink)};
    // Ids are kept instead of pointers, because a frame can go away before the pass that would
    // destroy it.
    TArray<FrameId> destroy;  // fades with FRAME_FADE_DESTROY that ended
    TList<FrameBackdrop> backdrops{offsetof(FrameBackdrop, link)};
    unsigned    backdropCount = 0;
    HGrMaterial material = nullptr;  // shared by every backdrop
    Frame*      painting = nullptr;   // the frame whose paint runs
    uint32_t    layerInvalid = 0;     // the layers that paint rebuilds
    Frame*      caretOwner = nullptr;
    bool        caretVisible = false;
    float       caretTimer = 0;
    uint32_t    pass = 0;             // content updates so far
};

// The static is built on the first call, so its lists exist whenever another part first asks for
// them.
ContentGlobals& G() {
    static ContentGlobals s_content;
    return s_content;
}

// Walks from the frame up through its ancestors. One hidden ancestor is enough to hide the whole
// branch below it.
bool Shown(const Frame* frame) {
    for (const FrameRel* r = &frame->relation; r && r->frame; r = r->parent) {
        if (r->frame->state & SHOWN_MASK)
            return false;
    }
    return true;
}

// Closes the handles the layer owns and empties its list. An empty layer returns early, which
// spares the command list a needless reset.
void ReleaseLayer(Frame* frame, unsigned layer) {
    TArray<HGrModel>& models = frame->content.layers[layer];
    if (!models.Count())
        return;
    // The command list may name these models: it goes first.
    FrameCacheResetCommands();
    for (unsigned i = models.Count(); i-- > 0;)
        HandleClose(models[i]);
    models.Clear();
}

void ReleaseLayers(Frame* frame, uint32_t layerFlags) {
    for (unsigned layer = 0; layer < frame->content.layerCount; ++layer) {
        if (layerFlags & (1u << layer))
            ReleaseLayer(frame, layer);
    }
}

// A frame that has not yet put anything in this layer may have a layerCount below it, so a missing
// layer is simply skipped.
void SetLayerVisible(Frame* frame, unsigned layer, bool visible) {
    if (layer >= frame->content.layerCount)
        return;
    TArray<HGrModel>& models = frame->content.layers[layer];
    for (unsigned i = 0; i < models.Count(); ++i)
        GrModelSetVisible(models[i], visible ? 1 : 0);
}

// Maps 0..1 to 0..255, for instance 0.2 to 51. Very small opacities round to 0, and ApplyOpacity
// then treats the frame as transparent.
uint32_t AlphaOf(float opacity) { return MathRoundToUnsigned(opacity * 255.0f); }

// Eases out towards 20 percent of 255. At age 0, c is 1 and the alpha 0; at 0.125, c is 0.5 and
// 0.15 * 255 = 38.25 gives 38; from 0.25 on, c is 0 and the alpha stays 51.
float BackdropAlpha(float age) {
    float c = (BACKDROP_SECONDS - age) * 4;
    // Without this stop, c would turn negative past the end, and its square would make the
    // backdrop lighten again.
    if (c < 0)
        c = 0;
    return (float)MathRoundToUnsigned((0.2f - 0.2f * c * c) * 255.0f);
}

// Adds to the layers already waiting and moves the frame to the end of the queue. Nothing is
// closed or painted here; Rebuild does that in the next content update that reaches the frame.
// Unlinking first also takes the frame out of the list of postponed frames if it stands there.
void Invalidate(Frame* frame, uint32_t layerFlags) {
    ASSERT(layerFlags);
    FrameContentPart& content = frame->content;
    content.invalid |= layerFlags;
    content.rebuildLink.Unlink();
    G().rebuild.LinkTail(frame);
}

// Recurses through all descendants, queueing children ahead of their parent.
void InvalidateTree(Frame* frame) {
    for (FrameRel* c = frame->relation.childList.Head(); c; c = frame->relation.childList.Next(c)) {
        if (c->frame)
            InvalidateTree(c->frame);
    }
    Invalidate(frame, FRAME_LAYERS_ALL);
}

// The drawing transforms of the layers just built: the outer group against
// the parent's clip rectangle, the client group against the frame's own.
void Capture(Frame* frame, uint32_t layerFlags) {
    for (int group = 0; group < 2; ++group) {
        uint32_t mask = layerFlags & (group == 0 ? FRAME_LAYERS_OUTER : FRAME_LAYERS_CLIENT);
        if (!mask)
            continue;
        // The transform is current state that the captures below read, so it has to be set before
        // them, once for each group.
        FrameSetDrawTransform(frame, group == 0);
        for (unsigned layer = 0; layer < frame->content.layerCount; ++layer) {
            TArray<HGrModel>& models = frame->content.layers[layer];
            if ((mask & (1u << layer)) && models.Count())
                GrModelCaptureTransforms(models.Count(), models.Ptr());
        }
    }
}

// Fade elapsed time for an opacity between source and target, kept within
// the fade so the opacity it gives stays between the two.
float FadeElapsedFor(const FrameContentPart& c, float opacity) {
    // A fade without length or without change would divide by zero below. Returning the full
    // length makes it count as finished at the next step.
    if (!(c.fadeSeconds > 0) || c.targetOpacity == c.sourceOpacity)
        return c.fadeSeconds;
    // Inverts the linear fade, rising or falling. With 2 seconds from 0 to 1, opacity 0.25 gives
    // 0.5 seconds; from 1 to 0 it gives 2 * -0.75 / -1 = 1.5 seconds.
    float elapsed = c.fadeSeconds * (opacity - c.sourceOpacity) / (c.targetOpacity - c.sourceOpacity);
    // Written as a negated test so that a NaN also becomes 0.
    if (!(elapsed >= 0))
        elapsed = 0;
    if (elapsed > c.fadeSeconds)
        elapsed = c.fadeSeconds;
    return elapsed;
}

// Declared ahead because ApplyOpacity and ApplyToChildren call each other down the tree.
void ApplyOpacity(Frame* frame, float effective);

void ApplyToChildren(Frame* frame, float effective) {
    FrameChildWalk walk(frame);
    for (Frame* child = walk.Step(FRAME_RELATION_CHILD_FIRST); child; child = walk.Step(FRAME_RELATION_CHILD_NEXT)) {
        // Opacity does not pass into a top-level frame. FrameGetEffectiveOpacity stops at the same
        // border, and the two must agree.
        if (child->style & FRAME_STYLE_TOP_LEVEL)
            continue;
        ApplyOpacity(child, child->content.opacity * effective);
    }
}

// Pushes an effective opacity, the product along the parent chain, into the frame's transparent
// state and its models, then down to its children. The frame can disappear on the way, so the id
// is taken first and looked up again after each call that may run handlers.
void ApplyOpacity(Frame* frame, float effective) {
    if (effective < 0)
        effective = 0;
    if (effective > 1)
        effective = 1;
    FrameId id = frame->msg.id;
    uint32_t alpha = AlphaOf(effective);
    if (alpha == 0)
        FrameStateChange(frame, FRAME_STATE_TRANSPARENT, 0, 0);
    else
        FrameStateChange(frame, 0, FRAME_STATE_TRANSPARENT, 0);
    if (FrameLookup(id) != frame)
        return;
    // A frame with this state gets the value by message and its models are left alone. Its
    // children still receive the opacity in the usual way.
    if (frame->state & FRAME_STATE_OWN_OPACITY) {
        FrameSendObj(frame, FRAME_MSG_OPACITY, &effective, nullptr);
        if (FrameLookup(id) != frame)
            return;
    } else {
        for (unsigned layer = 0; layer < frame->content.layerCount; ++layer) {
            TArray<HGrModel>& models = frame->content.layers[layer];
            for (unsigned i = 0; i < models.Count(); ++i)
                GrModelSetAlpha(models[i], alpha);
        }
    }
    ApplyToChildren(frame, effective);
}

void SetOwnOpacity(Frame* frame, float opacity) {
    FrameContentPart& c = frame->content;
    if (opacity == c.opacity)
        return;
    c.opacity = opacity;
    // A running fade goes on from the new opacity: its clock is moved to the moment at which the
    // fade would have had this value.
    if (c.fadeLink.IsLinked())
        c.fadeElapsed = FadeElapsedFor(c, opacity);
    ApplyOpacity(frame, FrameGetEffectiveOpacity(frame));
}

// Closes the invalid layers and has the frame paint them again. The paint handler hands its models
// to FrameContentAddModels, which takes them only while painting and layerInvalid name this frame
// and layer.
void Rebuild(Frame* frame) {
    ContentGlobals& g = G();
    FrameContentPart& c = frame->content;
    // Stamped before the visibility test, so a hidden frame also gets one turn per pass.
    c.rebuildPass = g.pass;
    FramePaintParam param;
    param.layerFlags = c.invalid;
    Vec2 size = FrameRectSize(frame->rect.client);
    param.width = size.x;
    param.height = size.y;
    param.client = FrameRectF{0, 0, size.x, size.y};
    const FrameRectF& fr = frame->rect.frame;
    const FrameRectF& cl = frame->rect.client;
    // The frame rectangle is given relative to the client corner, so its origin can be negative: a
    // frame edge at 100 with a client edge at 104 gives -4.
    param.frame = FrameRectF{fr.x0 - cl.x0, fr.y0 - cl.y0, fr.x1 - cl.x0, fr.y1 - cl.y0};

    // An empty rectangle counts as hidden too. When a state change shows the frame again,
    // FrameContentOnState queues it with all its layers.
    if (!Shown(frame) || fr.x0 >= fr.x1 || fr.y0 >= fr.y1) {
        // Nothing is kept while it cannot be seen; the invalid mask stays
        // for when it can.
        ReleaseLayers(frame, FRAME_LAYERS_ALL);
        return;
    }
    ReleaseLayers(frame, c.invalid);
    uint32_t rebuilding = c.invalid;
    // Cleared before the paint, so that whatever is set afterwards was invalidated by the paint
    // itself. The warning below relies on this.
    c.invalid = 0;
    Frame* outerPainting = g.painting;
    uint32_t outerInvalid = g.layerInvalid;
    g.painting = frame;
    g.layerInvalid = rebuilding;
    FrameId id = frame->msg.id;

    // Layer 0 starts with the modal backdrop and the background element, both handled before the
    // paint message, so the background's models precede those the paint adds to the layer.
    if (rebuilding & 1) {
        if (FrameBackdrop* backdrop = c.backdrop) {
            // The command list may still name the old model, so it is reset before the handle is
            // closed.
            if (backdrop->model) {
                FrameCacheResetCommands();
                HandleClose(backdrop->model);
                backdrop->model = nullptr;
            }
            Frame* root = FrameGetRoot();
            if (root && g.material) {
                const FrameRectF& rf = root->rect.frame;
                const FrameRectF& rc = root->rect.client;
                FrameRectF rect = {rf.x0 - rc.x0, rf.y0 - rc.y0, rf.x1 - rc.x0, rf.y1 - rc.y0};
                backdrop->model = FrameModelQuad(rect, Vec2{0, 0}, Vec2{1, 1}, g.material);
                if (backdrop->model) {
                    // The quad covers the root's frame in the root's client coordinates, so it is
                    // captured under the root's client transform. Capture sets this frame's own
                    // transforms again afterwards.
                    FrameSetDrawTransform(root, false);
                    GrModelCaptureTransform(backdrop->model);
                    // The age is kept across rebuilds, so a new model takes up the darkness
                    // already reached.
                    GrModelSetAlpha(backdrop->model, (uint32_t)BackdropAlpha(backdrop->age));
                }
            }
        }
        FrameElementParam element = {FRAME_ELEMENT_BACKGROUND, 0, param.frame, 0, nullptr};
        FrameSendObj(frame, FRAME_MSG_DRAW_ELEMENT, &element, nullptr);
    }
    if (FrameLookup(id) == frame)
        FrameSendObj(frame, FRAME_MSG_PAINT, &param, nullptr);
    // The handlers may have destroyed the frame, and c refers into it. Neither is touched before
    // the lookup confirms that it still exists.
    if (FrameLookup(id) == frame) {
        Capture(frame, rebuilding);
        if (c.invalid)
            LogMsg(LOG_WARNING, "Frame: Cyclical model invalidation detected (layers:%u)\n", c.invalid);
    }
    g.painting = outerPainting;
    g.layerInvalid = outerInvalid;
}

// The material may never have been made (no device): nothing to close then.
void ReleaseBackdropMaterial() {
    ContentGlobals& g = G();
    if (g.material) {
        HandleClose(g.material);
        g.material = nullptr;
    }
}

}  // namespace

// ---- the parts' seams -------------------------------------------------------

void FrameContentInit(Frame* frame) { G().rebuild.LinkTail(frame); }

// Closes the frame's models and takes it out of every list and global pointer that could still
// lead to it. The layers are released while layerCount still covers them; setting it to 0 then
// makes later layer walks do nothing.
void FrameContentDestroy(Frame* frame) {
    ContentGlobals& g = G();
    FrameContentPart& c = frame->content;
    ReleaseLayers(frame, FRAME_LAYERS_ALL);
    for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
        c.layers[layer].Free();
    c.layerCount = 0;
    if (FrameBackdrop* backdrop = c.backdrop) {
        if (backdrop->model) {
            FrameCacheResetCommands();
            HandleClose(backdrop->model);
        }
        backdrop->link.Unlink();
        delete backdrop;
        c.backdrop = nullptr;
        ASSERT(g.backdropCount);
        // The shared material goes with the last backdrop.
        if (g.backdropCount && !--g.backdropCount)
            ReleaseBackdropMaterial();
    }
    c.fadeLink.Unlink();
    c.rebuildLink.Unlink();
    if (g.caretOwner == frame)
        g.caretOwner = nullptr;
    // With no painting frame set, models that the rest of this paint tries to add are refused.
    if (g.painting == frame)
        g.painting = nullptr;
}

// Makes only the record, at most one per modal frame. Its model is built when Rebuild next handles
// layer 0 for this frame.
void FrameContentCreateBackdrop(Frame* frame) {
    if (!(frame->style & FRAME_STYLE_MODAL) || frame->content.backdrop)
        return;
    ContentGlobals& g = G();
    // The first backdrop makes the material for all later ones. The texture handle is closed once
    // the material has been created from it.
    if (!g.backdropCount) {
        if (ALWAYS(!g.material)) {
            HGrTexture texture = GrBuildColorTextureEx(0xFF000000, 0);
            uint32_t texOp = 7, stageFlags = 0x12;
            g.material = GrMaterialCreate(1, &texture, &texOp, &stageFlags, nullptr, nullptr, 0x3E0, 10);
            if (texture)
                HandleClose(texture);
        }
    }
    FrameBackdrop* backdrop = new FrameBackdrop{frame, nullptr, 0, {}};
    g.backdrops.LinkTail(backdrop);
    ++g.backdropCount;
    frame->content.backdrop = backdrop;
}

void FrameContentOnState(Frame* frame, uint32_t oldState, uint32_t newState) {
    ContentGlobals& g = G();
    // Focus changed. Showing the caret and restarting the timer gives a newly focused frame a full
    // half period of visible caret.
    if ((oldState ^ newState) & FRAME_STATE_FOCUS) {
        bool focus = (newState & FRAME_STATE_FOCUS) != 0;
        SetLayerVisible(frame, FRAME_LAYER_CARET, focus);
        g.caretVisible = true;
        g.caretTimer = 0;
        // A frame losing focus gives up the caret only if it still owns it, so focus gained and
        // lost may arrive in either order.
        if (focus)
            g.caretOwner = frame;
        else if (g.caretOwner == frame)
            g.caretOwner = nullptr;
    }
    // Compares hidden with shown, not the single bits: going from one reason for being hidden to
    // another rebuilds nothing.
    if (!(oldState & SHOWN_MASK) != !(newState & SHOWN_MASK))
        InvalidateTree(frame);
}

void FrameContentNotify(Frame* frame, unsigned kind, uint32_t layerFlags) {
    switch (kind) {
    case FRAME_CONTENT_REBUILD:
    case FRAME_CONTENT_RESIZED:
        Invalidate(frame, FRAME_LAYERS_ALL);
        break;
    case FRAME_CONTENT_MOVED:
    case FRAME_CONTENT_RECAPTURE:
        // A move keeps the models and only captures their transforms again, with no paint. A new
        // size needs the full rebuild above.
        Capture(frame, FRAME_LAYERS_ALL);
        FrameCacheResetCommands();
        break;
    case FRAME_CONTENT_LAYERS_DIRTY:
        if (layerFlags)
            Invalidate(frame, layerFlags);
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'element'");
        break;
    }
}

// Appends the layer's handles without duplicating them, so they stay the frame's own. The backdrop
// goes in ahead of the frame's models in layer 0. The result is true for a layer within layerCount
// even if it is empty.
bool FrameContentCollect(Frame* frame, unsigned layer, TArray<HGrModel>* models) {
    FrameContentPart& c = frame->content;
    if (layer == 0 && c.backdrop && c.backdrop->model)
        models->Add(c.backdrop->model);
    if (layer >= c.layerCount)
        return layer == 0 && c.backdrop && c.backdrop->model;
    models->AddRange(c.layers[layer].Ptr(), c.layers[layer].Count());
    return true;
}

// Multiplies the opacities from the frame up to and including the nearest top-level frame. A child
// at 0.5 in a parent at 0.5 gives 0.25.
float FrameGetEffectiveOpacity(const Frame* frame) {
    float opacity = 1;
    for (const FrameRel* r = &frame->relation; r && r->frame; r = r->parent) {
        opacity *= r->frame->content.opacity;
        if (r->frame->style & FRAME_STYLE_TOP_LEVEL)
            break;
    }
    if (opacity < 0)
        opacity = 0;
    if (opacity > 1)
        opacity = 1;
    return opacity;
}

// The gate through which models enter a layer. With duplicate set, the caller keeps its handles
// and the layer gets copies; otherwise the layer takes over the given handles.
void FrameContentAddModels(Frame* frame, unsigned layer, uint32_t count, const HGrModel* models, bool duplicate) {
    if (!ALWAYS(count) || !ALWAYS(models))
        return;
    ContentGlobals& g = G();
    // The range test comes first so that the shift below it stays within the mask.
    bool allowed = layer < FRAME_CONTENT_LAYERS && g.painting == frame && (g.layerInvalid & (1u << layer));
    if (!allowed) {
        // Kept outside its paint, a model would never be released in step
        // with its layer: it is not kept.
        ASSERT_TEXT(false, "s_layerInvalid & 1 << layer");
        // The refused handles were handed over, so they are closed here instead of leaking. With
        // duplicate set they still belong to the caller.
        if (!duplicate) {
            for (uint32_t i = 0; i < count; ++i)
                if (models[i])
                    HandleClose(models[i]);
        }
        return;
    }
    FrameContentPart& c = frame->content;
    // Grows to the highest layer used: a first model in layer 7 makes the count 8 and leaves the
    // lower layers empty.
    if (c.layerCount < layer + 1)
        c.layerCount = layer + 1;
    TArray<HGrModel>& list = c.layers[layer];
    // Marks where the new models begin, so that alpha and visibility below are set on them alone.
    unsigned first = list.Count();
    for (uint32_t i = 0; i < count; ++i) {
        if (!models[i])
            continue;
        list.Add(duplicate ? (HGrModel)HandleDuplicate(models[i]) : models[i]);
    }
    if (!(frame->state & FRAME_STATE_OWN_OPACITY)) {
        uint32_t alpha = AlphaOf(FrameGetEffectiveOpacity(frame));
        // Models enter at full alpha, so the call is needed only when the opacity is lower.
        if (alpha != 255) {
            for (unsigned i = first; i < list.Count(); ++i)
                GrModelSetAlpha(list[i], alpha);
        }
    }
    FrameCacheResetCommands();
    // A caret painted without focus or during the dark half of a blink starts hidden. The next
    // flip shows it if the frame owns the caret.
    if (layer == FRAME_LAYER_CARET && !(g.caretOwner == frame && g.caretVisible)) {
        for (unsigned i = first; i < list.Count(); ++i)
            GrModelSetVisible(list[i], 0);
    }
}

// Zero when no paint is running.
uint32_t FrameContentPaintLayers() { return G().layerInvalid; }

unsigned FrameContentRebuildQueued() {
    unsigned n = 0;
    for (Frame* f = G().rebuild.Head(); f; f = G().rebuild.Next(f))
        ++n;
    return n;
}

// Forgets the pending destroys without carrying them out. The rebuild and fade lists and the
// backdrops are left as they are.
void FrameContentReset() {
    ContentGlobals& g = G();
    g.caretOwner = nullptr;
    g.caretVisible = false;
    g.caretTimer = 0;
    g.destroy.Free();
}

// ---- the render pass's step ---------------------------------------------------

void FrameContentUpdate(float elapsed) {
    ContentGlobals& g = G();
    // A negative or NaN step counts as no time passed.
    if (!(elapsed >= 0))
        elapsed = 0;
    ++g.pass;

    // Rebuilds: a frame invalidated again by its own paint waits for the
    // next pass, so a paint that always invalidates cannot hold the pass.
    TList<Frame> later(offsetof(Frame, content) + offsetof(FrameContentPart, rebuildLink));
    // The head is read afresh each time, because a paint may queue, move or destroy frames.
    while (Frame* frame = g.rebuild.Head()) {
        frame->content.rebuildLink.Unlink();
        // Already rebuilt in this pass. Putting it straight back into the same queue would keep
        // this loop running without end.
        if (frame->content.rebuildPass == g.pass) {
            later.LinkTail(frame);
            continue;
        }
        Rebuild(frame);
    }
    while (Frame* frame = later.Head()) {
        frame->content.rebuildLink.Unlink();
        g.rebuild.LinkTail(frame);
    }

    // Fades with FRAME_FADE_DESTROY that ended last pass.
    TArray<FrameId> destroy;
    // Copied and cleared first, so that ids added while frames are being destroyed wait for the
    // next pass. Since the fades run further down, a frame that finishes fading now lives on until
    // that pass.
    destroy.Assign(g.destroy.Ptr(), g.destroy.Count());
    g.destroy.Clear();
    for (unsigned i = 0; i < destroy.Count(); ++i)
        FrameDestroy(destroy[i]);

    // The caret blinks on its owner.
    g.caretTimer += elapsed;
    // However long the step was, the caret flips at most once: a 3 second step still gives a
    // single change.
    if (g.caretTimer > CARET_HALF_PERIOD) {
        g.caretVisible = !g.caretVisible;
        g.caretTimer = 0;
        if (g.caretOwner)
            SetLayerVisible(g.caretOwner, FRAME_LAYER_CARET, g.caretVisible);
    }

    // Fades.  Each step may destroy frames or start fades: the list is
    // walked from a snapshot of ids.
    TArray<FrameId> fading;
    for (Frame* f = g.fades.Head(); f; f = g.fades.Next(f))
        fading.Add(f->msg.id);
    for (unsigned i = 0; i < fading.Count(); ++i) {
        Frame* frame = FrameLookup(fading[i]);
        // An earlier step in this loop may have destroyed the frame or ended its fade.
        if (!frame || !frame->content.fadeLink.IsLinked())
            continue;
        FrameContentPart& c = frame->content;
        c.fadeElapsed += elapsed;
        if (c.fadeElapsed > c.fadeSeconds)
            c.fadeElapsed = c.fadeSeconds;
        float opacity = c.targetOpacity;
        // From 1 to 0 over 2 seconds, 0.5 seconds gives 1 + 0.25 * -1 = 0.75. A fade of zero
        // length skips the division and goes straight to the target.
        if (c.fadeSeconds > 0)
            opacity = c.sourceOpacity + (c.fadeElapsed / c.fadeSeconds) * (c.targetOpacity - c.sourceOpacity);
        bool ended = c.fadeElapsed >= c.fadeSeconds;
        uint32_t flags = c.fadeFlags;
        FrameId id = frame->msg.id;
        if (opacity != c.opacity) {
            // Set directly because SetOwnOpacity would also recompute the fade clock that has just
            // been advanced.
            c.opacity = opacity;
            ApplyOpacity(frame, FrameGetEffectiveOpacity(frame));
            if (FrameLookup(id) != frame)
                continue;
        }
        if (!ended)
            continue;
        // Unlinked before the focus call, so that a fade started by a focus handler is not taken
        // out of the list again.
        frame->content.fadeLink.Unlink();
        if (flags & FRAME_FADE_FOCUS) {
            FrameSetFocus(id);
            if (FrameLookup(id) != frame)
                continue;
        }
        if (flags & FRAME_FADE_DESTROY)
            g.destroy.Add(id);
    }

    // Backdrops darken over their first quarter second.
    for (FrameBackdrop* b = g.backdrops.Head(); b;) {
        // Read before the unlink below, which would lose the way to the next entry.
        FrameBackdrop* next = g.backdrops.Next(b);
        b->age += elapsed;
        if (b->model)
            GrModelSetAlpha(b->model, (uint32_t)BackdropAlpha(b->age));
        // Fully dark, it needs no more steps. The record stays with its frame, and the kept age
        // makes later rebuilds start at full darkness.
        if (b->age >= BACKDROP_SECONDS)
            b->link.Unlink();
        b = next;
    }
}

// ---- public calls -------------------------------------------------------------

namespace {

bool LayerOk(unsigned layer) {
    ASSERT_TEXT(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    return layer < FRAME_CONTENT_LAYERS;
}

// Hands a new model to the layer, and to the caller when it asked.
HGrModel Deliver(Frame* frame, HGrModel model, unsigned layer, HGrModel* out) {
    if (out)
        *out = model;
    if (!model)
        return nullptr;
    // If the caller asked for the model, it keeps this handle and the layer gets a duplicate. If
    // not, the layer takes the handle itself, which is why the next line returns null then.
    FrameContentAddModels(frame, layer, 1, &model, out != nullptr);
    return out ? model : nullptr;
}

}  // namespace

HGrModel FrameAddImage(FrameId frameId, const FrameRectF& rect, HFrameImageList list, uint32_t index, unsigned layer,
                       HGrModel* out) {
    // Cleared first, so every early return leaves the caller with null.
    if (out)
        *out = nullptr;
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !LayerOk(layer))
        return nullptr;
    Vec2 texDims, texPos;
    HGrMaterial material = FrameImageListGetImage(list, index, &texDims, &texPos);
    if (!material)
        return nullptr;
    HGrModel model = FrameModelQuad(FrameRoundRectToPixel(rect), texPos,
                                    Vec2{texPos.x + texDims.x, texPos.y + texDims.y}, material);
    // The material handle came from the image list for this call and is closed once the model is
    // made. FrameAddTexture leaves its material open, since that one belongs to the caller.
    HandleClose(material);
    return Deliver(frame, model, layer, out);
}

HGrModel FrameAddTexture(FrameId frameId, const FrameRectF& rect, HGrMaterial material, Vec2 texSize,
                         Vec2 texOrigin, unsigned layer, HGrModel* out) {
    if (out)
        *out = nullptr;
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !LayerOk(layer))
        return nullptr;
    HGrModel model = FrameModelQuad(FrameRoundRectToPixel(rect), texOrigin,
                                    Vec2{texOrigin.x + texSize.x, texOrigin.y + texSize.y}, material);
    return Deliver(frame, model, layer, out);
}

namespace {

// Art must be a power of two each way and at least as wide as high: 256 by 64 passes, 64 by 256
// does not. The conditions are tested again in the result, so bad input is refused even where the
// asserts do nothing.
bool ArtOk(const wchar_t* artFilename, Coord2u artDims) {
    ASSERT_TEXT(artDims.x && MathIsPow2(artDims.x), "MathIsPow2(artDims.x)");
    ASSERT_TEXT(artDims.y && MathIsPow2(artDims.y), "MathIsPow2(artDims.y)");
    ASSERT_TEXT(artDims.x >= artDims.y, "artDims.x >= artDims.y");
    ASSERT(artFilename);
    return artDims.x && artDims.y && MathIsPow2(artDims.x) && MathIsPow2(artDims.y) && artDims.x >= artDims.y &&
           artFilename;
}

}  // namespace

HGrModel FrameAddArt(FrameId frameId, const FrameRectF& rect, const wchar_t* artFilename, Coord2u artDims,
                     Vec2 srcPos, Vec2 srcSize, uint32_t texOp, uint32_t stageFlags, unsigned layer, HGrModel* out) {
    if (out)
        *out = nullptr;
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !LayerOk(layer) || !ArtOk(artFilename, artDims))
        return nullptr;
    // The negated comparisons refuse empty and reversed rectangles and also NaN.
    if (!(rect.x0 < rect.x1) || !(rect.y0 < rect.y1))
        return nullptr;
    HGrModel model =
        FrameModelArtQuad(FrameRoundRectToPixel(rect), artFilename, artDims, srcPos, srcSize, texOp, stageFlags);
    return Deliver(frame, model, layer, out);
}

HGrModel FrameAddArtNineGrid(FrameId frameId, const FrameRectF& rect, const FrameInsets& insets,
                             const wchar_t* artFilename, Coord2u artDims, uint32_t texOp, uint32_t stageFlags,
                             unsigned layer, HGrModel* out) {
    if (out)
        *out = nullptr;
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !LayerOk(layer) || !ArtOk(artFilename, artDims))
        return nullptr;
    HGrModel model =
        FrameModelNineGrid(FrameRoundRectToPixel(rect), insets, artFilename, artDims, texOp, stageFlags);
    return Deliver(frame, model, layer, out);
}

HGrModel FrameAddArtNineGridEven(FrameId frameId, const FrameRectF& rect, const wchar_t* artFilename,
                                 Coord2u artDims, uint32_t texOp, uint32_t stageFlags, unsigned layer,
                                 HGrModel* out) {
    // The cast comes before the division to keep the fraction: 64 gives insets of 21.33, not 21.
    float x = (float)artDims.x / 3, y = (float)artDims.y / 3;
    return FrameAddArtNineGrid(frameId, rect, FrameInsets{x, y, x, y}, artFilename, artDims, texOp, stageFlags,
                               layer, out);
}

HGrModel FrameAddColorRect(const FrameColorRect& colorRect) {
    if (colorRect.out)
        *colorRect.out = nullptr;
    Frame* frame = FrameGetObject(colorRect.frameId);
    if (!frame || !LayerOk(colorRect.layer))
        return nullptr;
    float p = FrameGetPixelSize();
    FrameRectF r = colorRect.rect;
    // Each edge is moved up to a whole pixel, with a tolerance of a hundredth. At pixel size 1,
    // 10.3 becomes 11, while 10.005 stays 10, so rounding noise does not push an edge along. A
    // pixel size of 0 would divide by zero and leaves the rectangle unrounded.
    if (p > 0) {
        r.x0 = ceilf(r.x0 / p - 0.01f) * p;
        r.y0 = ceilf(r.y0 / p - 0.01f) * p;
        r.x1 = ceilf(r.x1 / p - 0.01f) * p;
        r.y1 = ceilf(r.y1 / p - 0.01f) * p;
    }
    HGrModel model = FrameModelOutline(r, colorRect.color, colorRect.pattern);
    return Deliver(frame, model, colorRect.layer, colorRect.out);
}

HGrModel FrameAddColorQuad(FrameId frameId, const FrameRectF& rect, uint32_t color, unsigned layer, HGrModel* out) {
    if (out)
        *out = nullptr;
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !LayerOk(layer))
        return nullptr;
    const FrameRectF r = FrameRoundRectToPixel(rect);
    // Tested after the rounding, because a thin rectangle can shrink to nothing there.
    if (!(r.x0 < r.x1) || !(r.y0 < r.y1))
        return nullptr;
    return Deliver(frame, FrameModelSolid(r, color), layer, out);
}

void FrameAddModels(FrameId frameId, uint32_t count, const HGrModel* models, unsigned layer) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame || !LayerOk(layer))
        return;
    ASSERT_TEXT(!count || models, "!modelCount || models");
    if (!count || !models)
        return;
    // The layer gets duplicates, so the caller still has to close its own handles.
    FrameContentAddModels(frame, layer, count, models, true);
}

int32_t FrameDrawElement(FrameId frameId, uint32_t kind, uint32_t state, const FrameRectF& rect, unsigned layer,
                         HGrModel* out) {
    if (out)
        *out = nullptr;
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return 0;
    FrameElementParam element = {kind, state, rect, layer, out};
    // The frame's handler does the drawing and receives the layer and out unchanged. The result is
    // whatever the message returns, or 0 above for an unknown frame.
    return FrameSendObj(frame, FRAME_MSG_DRAW_ELEMENT, &element, nullptr);
}

// The old models stay until the next rebuild of the frame, so clearing and repainting happen in
// one step.
void FrameClearContent(FrameId frameId) {
    if (Frame* frame = FrameGetObject(frameId))
        Invalidate(frame, FRAME_LAYERS_ALL);
}

void FrameClearContentLayers(FrameId frameId, uint32_t layerFlags) {
    Frame* frame = FrameGetObject(frameId);
    ASSERT_TEXT(layerFlags, "flags");
    if (frame && layerFlags)
        Invalidate(frame, layerFlags);
}

void FrameFadeOpacity(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds, uint32_t flags) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    ASSERT(sourceOpacity >= 0);
    ASSERT(sourceOpacity <= 1);
    ASSERT(targetOpacity >= 0);
    ASSERT(targetOpacity <= 1);
    ASSERT(seconds >= 0);
    // Stated as what must hold, so that a NaN in any argument fails the test and the fade is not
    // started.
    if (!(sourceOpacity >= 0 && sourceOpacity <= 1 && targetOpacity >= 0 && targetOpacity <= 1 && seconds >= 0))
        return;
    FrameContentPart& c = frame->content;
    // With this flag the fade starts at the source opacity; without it, the fade joins at the
    // point that matches the current opacity.
    if (flags & FRAME_FADE_FROM_SOURCE)
        c.opacity = sourceOpacity;
    c.fadeSeconds = seconds;
    c.fadeFlags = flags;
    c.sourceOpacity = sourceOpacity;
    c.targetOpacity = targetOpacity;
    // Needs the four fields above. A 2 second fade from 0 to 1 on a frame at 0.5 starts at 1
    // second and has only 1 second left.
    c.fadeElapsed = FadeElapsedFor(c, c.opacity);
    // A frame has one fade at a time: a new call replaces the values of the running one and queues
    // it again at the end.
    c.fadeLink.Unlink();
    G().fades.LinkTail(frame);
}

// Gives the frame's own opacity, without that of its parents, and 0 for an unknown frame.
float FrameGetOpacity(FrameId frameId) {
    Frame* frame = FrameGetObject(frameId);
    return frame ? frame->content.opacity : 0;
}

void FrameSetOpacity(FrameId frameId, float opacity) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    ASSERT(opacity >= 0);
    ASSERT(opacity <= 1);
    if (!(opacity >= 0 && opacity <= 1))
        return;
    SetOwnOpacity(frame, opacity);
}

void FrameSetOwnOpacity(FrameId frameId, int flag) {
    if (Frame* frame = FrameGetObject(frameId))
        FrameStateChange(frame, flag ? FRAME_STATE_OWN_OPACITY : 0, flag ? 0 : FRAME_STATE_OWN_OPACITY, 0);
}
