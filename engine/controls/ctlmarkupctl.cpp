// The markup text control: four walks over one decoded text (paint, layout
// of the image and anchor children, measure, anchor collection).
#include "engine/controls/ctlmarkupctl.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlint.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frinput.h"

#include <string.h>

namespace {

// The frame text layout has no mode that breaks at any character (its flag
// 0x10 keeps one line, which would drop the rest of a run): with the
// character-break style too, runs wrap as usual, cutting words wider than a
// line.
constexpr uint32_t RUN_ALIGNMENT = 0;

// What an anchor button stands for; the button's user value is its index
// plus one (a user value is 32 bits: no address fits on every target).
struct AnchorParam {
    // Reported with the notification when the button is clicked, and matched against a query's
    // anchorValue in AnchorText.
    uint32_t anchorValue;
    // A copy, because the state passed to the callbacks lives only as long as the walk.
    wchar_t  anchorText[CTL_TEXTML_TEXT_CHARS];
};

// One cached answer of LoadFileImage, found again by fileId. ReleaseImages or SetCoded closes the
// material.
struct FileImage {
    uint32_t    fileId;
    HGrMaterial material;  // null: the archive has no such file
};

// Each pass is a Walk with its own callbacks over the same text and base state, so paint, layout
// and measure must advance the pen alike or drawn text and anchor buttons drift apart.
struct TextMl : CtlInstance {
    void    OnCreate(uintptr_t createParam);
    void    OnDestroy();
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);

    CtlText                     text;
    // Nonzero: Decoded offers each decoded text to the listener for editing before it is laid out.
    uint32_t                    filter = 0;
    // What every walk starts from. OnCreate and the control messages set it; a walk only reads it.
    CtlTextMlState              base;
    // Filled by the collecting walk only while anchors are hidden. Each entry owns its text.
    TArray<CtlTextMlAnchorText> anchorTexts{32};
    // Rebuilt by each layout together with the buttons that index into it.
    TArray<AnchorParam>         anchorParams{64};
    // Owned materials in the order of the sender's filename list, replaced as a whole when a new
    // text is set.
    TArray<HGrMaterial>         images{64};
    TArray<FileImage>           files{16};

    void ReleaseImages();
    void ClearAnchorTexts();
    void Relayout() const;
    void SetCoded(const wchar_t* coded);
    void Walk(const FrameRectF& bounds, FrameRectF* out, CtlTextMlImageProc imageProc,
              CtlTextMlSnippetProc snippetProc);
    bool HidesAnchors() const { return FrameTestStyles(frameId, CTL_TEXTML_STYLE_HIDE_ANCHORS) != 0; }
};

// The instance now stored for the frame, or null. Code that has just called out compares it with
// the pointer it holds, without dereferencing that pointer, to learn whether its instance is still
// there.
TextMl* Get(const FrameMsgHdr* hdr) { return hdr->param ? (TextMl*)*hdr->param : nullptr; }

void TextMl::ReleaseImages() {
    for (HGrMaterial material : images)
        HandleCloseSafe(material);
    images.Clear();
    for (const FileImage& file : files)
        HandleCloseSafe(file.material);
    files.Clear();
}

// The texts are the MemAlloc copies made by CollectSnippet, so they are freed one by one before
// the array forgets them.
void TextMl::ClearAnchorTexts() {
    for (const CtlTextMlAnchorText& entry : anchorTexts)
        MemFree(entry.text);
    anchorTexts.Clear();
}

// All three are needed after a change of text, colour or format: layout rebuilds the anchor
// buttons, which copy their colours and flags when created, size asks for a new measure, and
// clearing the content drops the text already painted.
void TextMl::Relayout() const {
    FrameInvalidateLayout(frameId);
    FrameInvalidateSize(frameId);
    FrameClearContent(frameId);
}

// Only hands over the coded text. Display and layout follow when FRAME_MSG_TEXT_DECODED reaches
// Decoded.
void TextMl::SetCoded(const wchar_t* coded) {
    // Stored files belong to the old text.
    for (const FileImage& file : files)
        HandleCloseSafe(file.material);
    files.Clear();
    text.SetCoded(frameId, coded, 0);
}

// Archive files shown by "<img fileId=...>": loaded on first use, kept
// until the text changes.
HGrMaterial LoadFileImage(uint32_t fileId, void* user) {
    auto* t = (TextMl*)user;
    // A file that was missing is stored with a null material and found here too, so the archive is
    // asked once per file id and text, however many walks run.
    for (const FileImage& file : t->files)
        if (file.fileId == fileId)
            return file.material;
    HGrMaterial material = nullptr;
    if (ArchiveFileExists(nullptr, fileId, 0)) {
        wchar_t path[3];
        FileIdToPath(fileId, path);
        material = CtlTextMlLoadImage(path);
    }
    t->files.Add(FileImage{fileId, material});
    return material;
}

void TextMl::Walk(const FrameRectF& bounds, FrameRectF* out, CtlTextMlImageProc imageProc,
                  CtlTextMlSnippetProc snippetProc) {
    // Borrows the arrays for this one walk. Passing this as user lets LoadFileImage reach the file
    // cache.
    const CtlTextMlImages list = {images.Ptr(), images.Count(), LoadFileImage, this};
    CtlTextMl::Markup(base, FrameGetLineHeight(frameId), bounds, out, text.Display(), &list, imageProc, snippetProc,
                      this);
}

// ---- the passes' callbacks ------------------------------------------------------

// Runs of hidden anchors take no room: their characters count as taken.
bool SkipHidden(const TextMl* t, const CtlTextMlState& state, uint32_t ideal, uint32_t* taken) {
    // Needs both an open anchor and the hiding style; other runs go on to be laid out or painted.
    if (!state.inAnchor || !t->HidesAnchors())
        return false;
    *taken = ideal;
    // The caller returns at once, leaving pen and extent untouched, so the following text
    // continues where the hidden run would have started.
    return true;
}

// Stands in for the image callback while painting and measuring. A null callback would make the
// walk place no images or bullets, and text would then flow differently from the layout pass.
void NoImage(const CtlTextMlState&, HGrMaterial, Vec2, Vec2, Vec2, Vec2, Vec2, void*) {}

void PaintSnippet(const CtlTextMlState& state, const FrameRectF& rect, Vec2* pen, FrameRectF* extent, uint32_t ideal,
                  uint32_t* taken, const wchar_t* run, void* user) {
    auto* t = (TextMl*)user;
    if (SkipHidden(t, state, ideal, taken))
        return;
    // Measuring without drawing still moves the pen, so text after the anchor is painted beside
    // the buttons and not on top of them.
    if (state.inAnchor) {  // the anchor's buttons draw it
        CtlTextMlMeasureRun(t->frameId, RUN_ALIGNMENT, state, rect, pen, extent, ideal, taken, run, nullptr);
        return;
    }
    FrameRectF bounds = CTL_TEXTML_EMPTY_RECT;
    uint32_t consumed = 0;
    // The pen is handed in as the flow position, so the run starts where the previous one ended
    // and the pen moves on with it.
    const FrameTextParams params = {FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CONSUMED | FRAME_TEXT_PARAM_FLOW,
                                    &bounds, &consumed, nullptr, pen};
    FrameAddText(t->frameId, run, ideal, rect, RUN_ALIGNMENT, state.textStyle, state.formatFlags, state.textColor,
                 &params, nullptr, FRAME_LAYER_TEXT);
    *taken = consumed < ideal ? consumed : ideal;
    // When nothing was drawn, extent stays the empty rectangle the walk passed in and widens no
    // bounds.
    if (consumed && !CtlTextMlRectIsEmpty(bounds))
        *extent = bounds;
}

void MeasureSnippet(const CtlTextMlState& state, const FrameRectF& rect, Vec2* pen, FrameRectF* extent,
                    uint32_t ideal, uint32_t* taken, const wchar_t* run, void* user) {
    auto* t = (TextMl*)user;
    if (!SkipHidden(t, state, ideal, taken))
        CtlTextMlMeasureRun(t->frameId, RUN_ALIGNMENT, state, rect, pen, extent, ideal, taken, run, nullptr);
}

void LayoutSnippet(const CtlTextMlState& state, const FrameRectF& rect, Vec2* pen, FrameRectF* extent,
                   uint32_t ideal, uint32_t* taken, const wchar_t* run, void* user) {
    auto* t = (TextMl*)user;
    if (SkipHidden(t, state, ideal, taken))
        return;
    if (!state.inAnchor) {
        CtlTextMlMeasureRun(t->frameId, RUN_ALIGNMENT, state, rect, pen, extent, ideal, taken, run, nullptr);
        return;
    }
    // A button holds one line of text, so a run that wraps needs its lines. An anchor run broken
    // over three lines becomes three buttons with the same anchor value.
    TArray<FrameTextLine> lines;
    CtlTextMlMeasureRun(t->frameId, RUN_ALIGNMENT, state, rect, pen, extent, ideal, taken, run, &lines);
    const FrameId self = t->frameId;
    const uint32_t style =
        FrameTestStyles(self, CTL_TEXTML_STYLE_NOTIFY_ON_PRESS) ? CTL_TEXTBTN_STYLE_NOTIFY_ON_PRESS : 0;
    for (const FrameTextLine& line : lines) {
        const FrameId button = FrameCreate(self, style, CTL_TEXTML_CHILD_ANCHOR, CtlTextBtnProc, 0, nullptr);
        if (!FrameIsValid(self))
            return;
        if (!button)
            continue;
        AnchorParam param = {state.anchorValue, {0}};
        StrCopy(param.anchorText, state.anchorText, CTL_TEXTML_TEXT_CHARS);
        // Add gives the new entry's index: the first button gets 1 and refers to entry 0, which
        // leaves 0 to mean no entry.
        FrameSetUserData(button, t->anchorParams.Add(param) + 1);
        // The line points into the run and is not terminated there, so its drawn length goes
        // along.
        CtlTextBtnSetPlainText(button, line.start, line.drawn);
        CtlTextBtnSetColor(button, state.anchorColor);
        CtlTextBtnSetHoverColor(button, state.hoverColor);
        CtlTextBtnSetTextFlags(button, state.anchorFlags);
        FrameSetPos(button, Vec2{line.x0, line.y0});
    }
}

void LayoutImage(const CtlTextMlState& state, HGrMaterial material, Vec2 pos, Vec2 size, Vec2 artSize, Vec2 viewPos,
                 Vec2 viewSize, void* user) {
    auto* t = (TextMl*)user;
    const FrameId self = t->frameId;
    const int32_t code = state.inAnchor ? CTL_TEXTML_CHILD_ANCHOR_IMAGE : CTL_TEXTML_CHILD_IMAGE;
    const FrameId image = FrameCreate(self, 0, code, CtlImgProc, 0, nullptr);
    if (!image || !FrameIsValid(self))
        return;
    // An image has no entry in anchorParams; its user value is the anchor value itself, which
    // AnchorOfChild reads back without a lookup.
    if (state.inAnchor) {
        FrameSetMouseFlags(image, FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER, 0);
        FrameSetUserData(image, state.anchorValue);
    } else {
        FrameSetMouseFlags(image, 0, ~0u);
    }
    // Turns artwork units into fractions of the texture. A 32 by 32 view at (32, 0) in 128 by 64
    // artwork gives size (0.25, 0.5) and position (0.25, 0).
    CtlImgSetTexture(image, material, size, Vec2{viewSize.x / artSize.x, viewSize.y / artSize.y},
                     Vec2{viewPos.x / artSize.x, viewPos.y / artSize.y});
    FrameSetRect(image, pos, size);
}

// Takes every run whole and never touches rectangle or pen, so the bounds of the collecting walk
// do not matter.
void CollectSnippet(const CtlTextMlState& state, const FrameRectF&, Vec2*, FrameRectF*, uint32_t ideal,
                    uint32_t* taken, const wchar_t* run, void* user) {
    auto* t = (TextMl*)user;
    *taken = ideal;
    if (!state.inAnchor)
        return;
    // The run is not terminated at ideal, so one more character is allocated: a run of 4 takes 5.
    // The entry added below owns the copy until ClearAnchorTexts.
    auto* copy = (wchar_t*)MEM_ALLOC((ideal + 1) * sizeof(wchar_t), 0);
    memcpy(copy, run, ideal * sizeof(wchar_t));
    copy[ideal] = 0;
    t->anchorTexts.Add(CtlTextMlAnchorText{state.anchorValue, copy});
}

// ---- messages ---------------------------------------------------------------------

bool SameColor(uint32_t* field, const void* payload) {
    // A null payload counts as no change, so the caller keeps the colour and skips the relayout.
    if (!payload)
        return true;
    uint32_t color;
    memcpy(&color, payload, sizeof(color));
    if (*field == color)
        return true;
    *field = color;
    return false;
}

void Decoded(const FrameMsgHdr* hdr, TextMl* t, const FrameMsgTextDecoded* msg) {
    // Goes on only if the text object accepts the message.
    if (!t->text.Decoded(msg))
        return;
    const FrameId self = t->frameId;
    if (t->filter) {
        // The listener edits a copy, terminator included, and may change its length freely.
        TArray<wchar_t> copy(128);
        copy.Assign(t->text.Display(), t->text.DisplayLength() + 1);
        FrameNotify(self, CTL_TEXTML_NOTIFY_FILTER, 0, (uintptr_t)&copy);
        // The listener may have destroyed the frame or its instance, so this check comes before t
        // is used again.
        if (!FrameIsValid(self) || Get(hdr) != t)
            return;
        // The listener may have emptied the array or dropped the terminator. The empty test must
        // come first, as Last needs an element.
        if (copy.IsEmpty() || copy.Last())
            copy.Add(0);
        // Cuts off the old decoded text and puts the filtered one in its place; what lies before
        // decodedStart is kept.
        t->text.buffer.SetCount((unsigned)t->text.decodedStart);
        t->text.buffer.AddRange(copy.Ptr(), copy.Count());
    }
    t->Relayout();
    FrameNotify(self, CTL_TEXTML_NOTIFY_DECODED, msg->key, 0);
    if (!FrameIsValid(self) || Get(hdr) != t || !t->HidesAnchors())
        return;
    // Frees the previous list first; a listener must therefore copy any text it wants to keep
    // beyond the next decoding.
    t->ClearAnchorTexts();
    t->Walk(FrameRectF{0, 0, 0, 0}, nullptr, nullptr, CollectSnippet);
    const CtlTextMlAnchorList list = {t->anchorTexts.IsEmpty() ? nullptr : t->anchorTexts.Ptr(),
                                      t->anchorTexts.Count()};
    FrameNotify(self, CTL_TEXTML_NOTIFY_ANCHOR_TEXTS, (uintptr_t)&list, 0);
}

// The value of the anchor a child stands for.
bool AnchorOfChild(const TextMl* t, const FrameMsgNotify* n, uint32_t* value) {
    if (n->controlId == CTL_TEXTML_CHILD_ANCHOR && n->notifyId == CTL_TEXTBTN_NOTIFY_CLICKED) {
        const uint32_t index = FrameGetUserData(n->frameId);
        // With three entries, 1 to 3 are accepted and 0 or 4 is refused.
        if (!index || index > t->anchorParams.Count())
            return false;
        *value = t->anchorParams[index - 1].anchorValue;
        return true;
    }
    if (n->controlId == CTL_TEXTML_CHILD_ANCHOR_IMAGE && n->notifyId == CTL_IMG_NOTIFY_MOUSE_DOWN) {
        *value = FrameGetUserData(n->frameId);
        return true;
    }
    return false;
}

// Message 71 (all the buttons' texts) and 72 (the first's text parameter).
void AnchorText(const TextMl* t, uint32_t msgId, const CtlTextMlAnchorQuery* query, wchar_t* buffer) {
    if (!query || !buffer || !query->bufferChars)
        return;
    // An anchor without a matching button thus answers with an empty text, as hidden anchors do,
    // since they get no buttons.
    buffer[0] = 0;
    uint32_t used = 0;
    // Visits the buttons in child order and joins the texts of those with the wanted value,
    // without separators, which puts a wrapped anchor back together.
    for (FrameId child = FrameGetRelation(t->frameId, FRAME_RELATION_CHILD_FIRST, 0); child;
         child = FrameGetRelation(t->frameId, FRAME_RELATION_CHILD_NEXT, child)) {
        if (FrameGetChildCode(child) != CTL_TEXTML_CHILD_ANCHOR)
            continue;
        const uint32_t index = FrameGetUserData(child);
        if (!index || index > t->anchorParams.Count() || t->anchorParams[index - 1].anchorValue != query->anchorValue)
            continue;
        // The first matching button answers; nothing is joined for this message.
        if (msgId == CTL_TEXTML_MSG_ANCHOR_TEXT_PARAM) {
            StrCopy(buffer, t->anchorParams[index - 1].anchorText, query->bufferChars);
            return;
        }
        // Stops once only the terminator's place is left.
        if (used + 1 >= query->bufferChars)
            return;
        CtlTextBtnGetText(child, buffer + used, query->bufferChars - used);
        // Advances by what was really written, so the next text starts on the terminator. After
        // "read" in a buffer of 10, used is 4 and 6 characters remain.
        used += StrLen(buffer + used);
    }
}

int32_t ControlMessage(const FrameMsgHdr* hdr, TextMl* t, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case CTL_TEXTML_MSG_REDECODE:
        // Decoding again runs the filter notification again; without a filter the message does
        // nothing.
        if (t->filter && t->text.HasDisplay())
            t->text.Redecode(t->frameId, 0);
        break;
    case CTL_TEXTML_MSG_ANCHOR_DISPLAY_TEXT:
    case CTL_TEXTML_MSG_ANCHOR_TEXT_PARAM:
        AnchorText(t, hdr->msgId, (const CtlTextMlAnchorQuery*)payload, (wchar_t*)reply);
        break;
    case CTL_TEXTML_MSG_GET_DECODED_TEXT:
        if (reply)
            CtlTextCopyOut((TArray<wchar_t>*)reply, t->text.Display());
        break;
    case CTL_TEXTML_MSG_GET_CODED_TEXT:
        if (auto* out = (TArray<wchar_t>*)reply) {
            // Emptied first, so a control without text returns an empty array and not the caller's
            // old content.
            out->Clear();
            if (t->text.buffer.Count())
                CtlTextCopyOut(out, t->text.Stored());
        }
        break;
    case CTL_TEXTML_MSG_SET_ANCHOR_COLOR:
        if (!SameColor(&t->base.anchorColor, payload))
            t->Relayout();
        break;
    case CTL_TEXTML_MSG_SET_HOVER_COLOR:
        if (!SameColor(&t->base.hoverColor, payload))
            t->Relayout();
        break;
    case CTL_TEXTML_MSG_SET_TEXT_COLOR:
        if (!SameColor(&t->base.textColor, payload))
            t->Relayout();
        break;
    case CTL_TEXTML_MSG_SET_ANCHOR_FORMAT:
    case CTL_TEXTML_MSG_SET_FORMAT: {
        // The flags travel in the payload pointer's own value, unlike the colours, which are read
        // through it.
        uint32_t* field = hdr->msgId == CTL_TEXTML_MSG_SET_FORMAT ? &t->base.formatFlags : &t->base.anchorFlags;
        if (*field != (uint32_t)(uintptr_t)payload) {
            *field = (uint32_t)(uintptr_t)payload;
            t->Relayout();
        }
        break;
    }
    // Applies from the next decoding on; CTL_TEXTML_MSG_REDECODE brings the current text through
    // it.
    case CTL_TEXTML_MSG_SET_FILTER: t->filter = (uint32_t)(uintptr_t)payload; break;
    case CTL_TEXTML_MSG_SET_CODED_TEXT:
        if (!ALWAYS_TEXT(payload, "codedText"))
            break;
        // Drops the image list too, so a text set this way has no entries for "<img=i" to show.
        t->ReleaseImages();
        t->SetCoded((const wchar_t*)payload);
        break;
    case CTL_TEXTML_MSG_SET_CODED_TEXT_IMAGES: {
        const auto* msg = (const CtlTextMlCodedImages*)payload;
        ASSERT_TEXT(msg && msg->codedText, "msg.codedText");
        ASSERT_TEXT(msg && !(msg->imageCount && !msg->imageFilenames), "!(msg.imageCount && !msg.imageFilenames)");
        // A bad message leaves the current text and images in place. A count of 0 needs no
        // filename list.
        if (!msg || !msg->codedText || (msg->imageCount && !msg->imageFilenames))
            break;
        t->ReleaseImages();
        for (uint32_t i = 0; i < msg->imageCount; ++i) {
            ASSERT_TEXT(msg->imageFilenames[i], "filename");
            // A missing file keeps its index, so later indices stay in place.
            t->images.Add(msg->imageFilenames[i] ? CtlTextMlLoadImage(msg->imageFilenames[i]) : nullptr);
        }
        t->SetCoded(msg->codedText);
        break;
    }
    default: break;
    }
    return 0;
}

void TextMl::OnCreate(uintptr_t createParam) {
    CtlTextMlState& s = base;
    // Zero means no open anchor, no format flags, and a text colour of alpha 0, which selects the
    // text style's own colour.
    memset(&s, 0, sizeof(s));
    s.anchorColor = 0xFF64BEEB;
    // Equals CTL_TEXTML_FORMAT_UNDERLINE: anchors are underlined until a message changes the
    // format.
    s.anchorFlags = 0x100;
    // Each channel is 20 above the anchor colour (100 to 120, 190 to 210, 235 to 255). Setting the
    // anchor colour by message does not change this one.
    s.hoverColor = 0xFF78D2FF;
    s.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    FrameMsgSubscribe(frameId, FRAME_MSG_FONT_SET);
    // The create parameter is the coded text itself; null leaves the control empty until a text is
    // set.
    if (createParam)
        SetCoded((const wchar_t*)createParam);
}

void TextMl::OnDestroy() {
    text.Cancel(frameId);
    ReleaseImages();
    ClearAnchorTexts();
}

// Every message ends here: nothing below the markup text answers for it.
int32_t TextMl::OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled) {
    TextMl* t = this;
    *handled = true;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = (const FramePaintParam*)payload;
        // Paints only when the text layer is asked for.
        if (paint && t->text.HasDisplay() && (paint->layerFlags & (1u << FRAME_LAYER_TEXT)))
            t->Walk(FrameRectF{0, 0, paint->width, paint->height}, nullptr, NoImage, PaintSnippet);
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = (const FrameMsgLayout*)payload;
        const FrameId self = t->frameId;
        // Clearing before the buttons are destroyed makes their indices out of range, so a late
        // click finds no entry. The new buttons then count from 1 again.
        t->anchorParams.Clear();
        FrameDestroyChildren(self);
        // Destroying children can end in this frame or instance going away, so it is tested before
        // the walk uses t.
        if (!FrameIsValid(self) || Get(hdr) != t || !layout || !t->text.HasDisplay())
            return 0;
        t->Walk(FrameRectF{0, 0, layout->width, layout->height}, nullptr, LayoutImage, LayoutSnippet);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = (const FrameMsgMeasure*)payload;
        if (!measure || !measure->result || !t->text.HasDisplay())
            return 0;
        // The size is the extent of what was laid out, not the offered area: a result covering x 0
        // to 120 and y 60 to 100 gives 120 by 40, and nothing laid out gives 0 by 0.
        FrameRectF out = CTL_TEXTML_EMPTY_RECT;
        t->Walk(FrameRectF{0, 0, measure->width, measure->height}, &out, NoImage, MeasureSnippet);
        *measure->result = CtlTextMlRectIsEmpty(out) ? Vec2{0, 0} : Vec2{out.x1 - out.x0, out.y1 - out.y0};
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameClearContent(t->frameId);
        FrameInvalidateSize(t->frameId);
        return 0;
    case FRAME_MSG_TEXT_DECODED:
        Decoded(hdr, t, (const FrameMsgTextDecoded*)payload);
        return 0;
    case FRAME_MSG_FONT_SET:
        if (const auto* msg = (const FrameMsgFontSet*)payload)
            t->text.Redecode(t->frameId, msg->note);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const auto* n = (const FrameMsgNotify*)payload;
        uint32_t value;
        // value is set only when AnchorOfChild returns true, so the test must come before its use.
        if (n && AnchorOfChild(t, n, &value))
            FrameNotify(t->frameId, CTL_TEXTML_NOTIFY_ANCHOR, value, n->notifyParam);
        return 0;
    }
    default:
        if (hdr->msgId >= FRAME_MSG_EX)
            return ControlMessage(hdr, t, payload, reply);
        return 0;
    }
}

}  // namespace

int32_t CtlTextMlProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<TextMl>(hdr, payload, reply);
}

void CtlTextMlGetDecodedText(FrameId frameId, TArray<wchar_t>* decodedText) {
    if (ALWAYS(frameId) && ALWAYS(decodedText))
        FrameSendMsg(frameId, CTL_TEXTML_MSG_GET_DECODED_TEXT, nullptr, decodedText);
}

void CtlTextMlGetCodedText(FrameId frameId, TArray<wchar_t>* codedText) {
    if (ALWAYS(frameId) && ALWAYS(codedText))
        FrameSendMsg(frameId, CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, codedText);
}

void CtlTextMlSetCodedText(FrameId frameId, const wchar_t* codedText) {
    CtlSendText(frameId, CTL_TEXTML_MSG_SET_CODED_TEXT, codedText, "codedText");
}

void CtlTextMlSetCodedTextImages(FrameId frameId, const wchar_t* codedText, uint32_t imageCount,
                                 const wchar_t* const* imageFilenames) {
    if (!ALWAYS(frameId) || !ALWAYS(codedText))
        return;
    // Borrows the caller's text and filenames; the handler checks the filename list against the
    // count.
    const CtlTextMlCodedImages msg = {codedText, imageCount, imageFilenames};
    FrameSendMsg(frameId, CTL_TEXTML_MSG_SET_CODED_TEXT_IMAGES, &msg, nullptr);
}
