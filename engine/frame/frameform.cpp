// Forms: where a window's children go, designed on a fixed canvas and
// stretched to the real parent by each control's anchor letters.
//
// Form files are outside data: every value is cut to the range of its table
// field (with a log line), and indices into the control table are 32-bit so
// that many forms never wrap onto another form's controls.
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "base/rtl/str.h"

#include <algorithm>

namespace {

// A form is a design size plus a run of entries in the control table, from first to first + count
// - 1. The run is held as indices because the control table may move in memory as it grows.
struct FormRec {
    uint32_t hash;  // first: the table is sorted on it
    uint16_t designW, designH;
    uint32_t first;
    uint32_t count;
};

// One control of a form. Frames keep its index in form.formCtl, so entries are appended and never
// moved or removed singly.
struct FormCtl {
    // The hash of the key's name for a form from a file, the child code itself for a form defined
    // in code; FRAME_FORM_CODE in flags tells which.
    uint32_t key;
    uint32_t formHash;
    uint32_t flags;
    int16_t  x, y;
    uint16_t width, height;
    // Handed out by FrameFormCtlDefaultSize; the size and position formulas below do not use them.
    uint16_t defWidth, defHeight;
};

// A static inside the function is built at the first call, so the table is ready even for a caller
// that runs during start-up construction.
TArray<FormRec>& Forms() {
    static TArray<FormRec> s_forms;
    return s_forms;
}

TArray<FormCtl>& FormCtls() {
    static TArray<FormCtl> s_formCtls;
    return s_formCtls;
}

const wchar_t kDefSize[] = L"DefSize";

// Where a value of a form comes from, for the log line of a cut value.
struct Source {
    const wchar_t* form;
    const wchar_t* control;  // null for the form's design size
};

// Both bounds are allowed values. The 64-bit parameter holds any signed or unsigned 32-bit value
// without wrapping, so the comparison sees the true number. A source without a form name cuts
// silently.
int32_t Cut(int64_t v, int32_t lo, int32_t hi, const Source& src) {
    if (v >= lo && v <= hi)
        return (int32_t)v;
    int32_t cut = v < lo ? lo : hi;
    if (src.form)
        LogMsg(LOG_WARNING, L"Frame: Value %lld of '%s' in form '%s' is out of range; %d is used", (long long)v,
               src.control ? src.control : kDefSize, src.form, cut);
    return cut;
}

// Cutting comes before the narrowing cast: 70000 becomes 65535, where the cast alone would wrap it
// to 4464.
uint16_t CutU16(int64_t v, const Source& src) { return (uint16_t)Cut(v, 0, 0xFFFF, src); }
int16_t CutS16(int64_t v, const Source& src) { return (int16_t)Cut(v, -0x8000, 0x7FFF, src); }

// Anchor letters count in any order and either case; other characters are ignored, and a null or
// empty text gives 0, which centres the control on both axes.
uint32_t Letters(const wchar_t* text) {
    uint32_t flags = 0;
    for (; text && *text; ++text) {
        switch (*text) {
        case L'B': case L'b': flags |= FRAME_FORM_BOTTOM; break;
        case L'L': case L'l': flags |= FRAME_FORM_LEFT; break;
        case L'R': case L'r': flags |= FRAME_FORM_RIGHT; break;
        case L'S': case L's': flags |= FRAME_FORM_SCREEN; break;
        case L'T': case L't': flags |= FRAME_FORM_TOP; break;
        default: break;
        }
    }
    return flags;
}

// The hash is compared again after the search, so a neighbouring record is never taken for the
// form; null when the form is unknown.
const FormRec* FindForm(uint32_t hash) {
    const FormRec* rec = Forms().SortedFind(hash);
    return rec && rec->hash == hash ? rec : nullptr;
}

// A new form record at its sorted place; its controls follow at the end of
// the control table.
FormRec* InsertForm(uint32_t hash, uint16_t designW, uint16_t designH) {
    // The first search call is made for the insert position, so the caller must already know that
    // the hash is absent. Both callers have added their controls by now and therefore overwrite
    // first and count. The returned pointer holds until the next insertion.
    unsigned at = 0;
    Forms().SortedFind(hash, &at);
    Forms().Insert(at, FormRec{hash, designW, designH, FormCtls().Count(), 0});
    return &Forms()[at];
}

// Which keys of a form repeat an earlier key of the same form (sorted, so
// that a form of many controls is checked in n log n).
TArray<bool> Repeats(const TArray<uint32_t>& keys) {
    TArray<uint64_t> order;
    TArray<bool> repeats;
    order.SetCount(keys.Count());
    repeats.SetCount(keys.Count());
    for (unsigned i = 0; i < keys.Count(); ++i) {
        // Key in the high half, index in the low half: equal keys become neighbours in their
        // original order, so the earliest one stays unmarked. Keys 7, 3, 7 sort as (3,1), (7,0),
        // (7,2), and only index 2 is marked.
        order[i] = (uint64_t)keys[i] << 32 | i;
        repeats[i] = false;
    }
    std::sort(order.begin(), order.end());
    for (unsigned i = 1; i < order.Count(); ++i) {
        if (order[i] >> 32 == order[i - 1] >> 32)
            repeats[(uint32_t)order[i]] = true;
    }
    return repeats;
}

// A negative index means the frame has no control. The upper bound matters too, since
// FrameFormsReset empties the table without touching the indices that frames hold.
const FormCtl* FormCtlOf(const Frame* frame) {
    int32_t index = frame->form.formCtl;
    return index >= 0 && (uint32_t)index < FormCtls().Count() ? &FormCtls()[(uint32_t)index] : nullptr;
}

int64_t WholeUnits(float v) {
    constexpr float kRange = (float)0x1FFFFF;
    // NaN is the one value unequal to itself; it becomes 0, and everything else is limited to plus
    // or minus 2097151 before rounding, so the conversion to an integer cannot overflow.
    if (!(v == v))
        return 0;
    return MathRoundToInt(v < -kRange ? -kRange : (v > kRange ? kRange : v));
}

Vec2 ScreenWhole() {
    Vec2 s = FrameGetScreenSize();
    return Vec2{(float)WholeUnits(s.x), (float)WholeUnits(s.y)};
}

// Reads one section as a form. The first form with a given hash wins, and a later one is skipped
// whole, because frames and controls refer to forms by hash alone.
void AddSection(HProfile profile, const wchar_t* section) {
    uint32_t hash = StrHashI(section);
    if (FindForm(hash)) {
        LogMsg(LOG_WARNING, L"Frame: Form '%s' hashes to same value as an existing form.", section);
        return;
    }
    Source design = {section, nullptr};
    uint16_t designW = CutU16(ProfileGetUnsigned(profile, section, kDefSize, 0, 0), design);
    uint16_t designH = CutU16(ProfileGetUnsigned(profile, section, kDefSize, 0, 1), design);
    uint32_t first = FormCtls().Count();

    // The keys are walked twice: this pass gathers the hashes so that repeats are known before any
    // control is added, and the second pass pairs each key with its hash by counting.
    TArray<uint32_t> hashes;
    HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
    while (const wchar_t* key = ProfileKeyEnumNext(keys)) {
        if (StrCmpI(key, kDefSize))
            hashes.Add(StrHashI(key));
    }
    HandleClose(keys);
    TArray<bool> repeats = Repeats(hashes);

    unsigned n = 0;
    keys = ProfileKeyEnumOpen(profile, section);
    while (const wchar_t* key = ProfileKeyEnumNext(keys)) {
        // DefSize must be skipped here just as in the first pass, or n would pair keys with the
        // wrong hashes; the count check keeps n inside the array.
        if (!StrCmpI(key, kDefSize) || n >= hashes.Count())
            continue;
        uint32_t keyHash = hashes[n];
        // n advances for a repeated key as well, which keeps the later keys in step.
        if (repeats[n++]) {
            LogMsg(LOG_WARNING,
                   L"Frame: Control key '%s' in form '%s' hashes to the same value as another key in the same "
                   L"section.",
                   key, section);
            continue;
        }
        Source src = {section, key};
        FormCtl ctl;
        ctl.key = keyHash;
        ctl.formHash = hash;
        // The fields of a value are x, y, width, height, letters, default width and default
        // height, numbered 0 to 6; a missing number reads as 0.
        ctl.flags = Letters(ProfileGetString(profile, section, key, L"", 4));
        ctl.x = CutS16(ProfileGetInt(profile, section, key, 0, 0), src);
        ctl.y = CutS16(ProfileGetInt(profile, section, key, 0, 1), src);
        ctl.width = CutU16(ProfileGetUnsigned(profile, section, key, 0, 2), src);
        ctl.height = CutU16(ProfileGetUnsigned(profile, section, key, 0, 3), src);
        ctl.defWidth = CutU16(ProfileGetUnsigned(profile, section, key, 0, 5), src);
        ctl.defHeight = CutU16(ProfileGetUnsigned(profile, section, key, 0, 6), src);
        if (!(ctl.flags & FRAME_FORM_SCREEN)) {
            // With L alone the position is used as it stands. R alone, L with R, and neither
            // letter all measure against the design width, so a width of 0 is reported; the
            // control is still added.
            if ((ctl.flags & (FRAME_FORM_LEFT | FRAME_FORM_RIGHT)) != FRAME_FORM_LEFT && !designW)
                LogMsg(LOG_WARNING, L"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", key,
                       section);
            if ((ctl.flags & (FRAME_FORM_BOTTOM | FRAME_FORM_TOP)) != FRAME_FORM_TOP && !designH)
                LogMsg(LOG_WARNING, L"Control '%s' in form '%s' requires a non-zero 'DefSize' height value", key,
                       section);
        }
        FormCtls().Add(ctl);
    }
    HandleClose(keys);

    // The record goes in after its controls, when the length of the run is known.
    FormRec* rec = InsertForm(hash, designW, designH);
    rec->first = first;
    rec->count = FormCtls().Count() - first;
}

void AddProfileForms(HProfile profile) {
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections))
        AddSection(profile, section);
    HandleClose(sections);
}

// Ties each control of the form to the first matching child present at this moment and queues that
// child for layout. Controls without a child are passed over, children without a control keep the
// index they had, and an unknown form changes nothing.
void Apply(Frame* frame, uint32_t hash) {
    const FormRec* rec = FindForm(hash);
    if (!rec)
        return;
    // Set before the matching, so FrameFormDesignSize answers even if no child matches.
    frame->form.hasForm = true;
    frame->form.formHash = hash;
    uint32_t first = rec->first, count = rec->count;
    for (uint32_t i = first; i < first + count && i < FormCtls().Count(); ++i) {
        const FormCtl& ctl = FormCtls()[i];
        for (FrameRel* c = frame->relation.childList.Head(); c; c = frame->relation.childList.Next(c)) {
            // A code control is compared with the child's code, a file control with the hash of
            // its name; a child without a name cannot match a file control.
            bool match = (ctl.flags & FRAME_FORM_CODE) ? c->frame && (uint32_t)c->code == ctl.key
                                                        : c->frame && c->name && c->nameHash == ctl.key;
            if (match) {
                c->frame->form.formCtl = (int32_t)i;
                FrameLayoutQueue(c->frame);
                break;
            }
        }
    }
}

Frame* FrameOrRoot(FrameId frameId) { return frameId ? FrameGetObject(frameId) : FrameGetRoot(); }

}  // namespace

// ---- loading and defining ---------------------------------------------------

void FrameLoadForms(const wchar_t* filename) {
    if (!ALWAYS_TEXT(filename, "filename"))
        return;
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, filename)) {
        // A name that yields an archive file id is logged as that number rather than as text.
        if (uint32_t fileId = ExtractArchiveFileId(filename))
            LogMsg(LOG_WARNING, "Frame: Failed to load form file %#08x", fileId);
        else
            LogMsg(LOG_WARNING, L"Frame: Failed to load form file %s", filename);
        HandleClose(profile);
        return;
    }
    AddProfileForms(profile);
    HandleClose(profile);
}

void FrameFormsParseText(const wchar_t* text, unsigned chars) {
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, text, chars);
    AddProfileForms(profile);
    HandleClose(profile);
}

// Defines the form the first time its name is seen and applies it on every call. If the name is
// already known, from a file or an earlier call, the controls and size passed here are ignored.
// The frame is looked up first, so an unknown frame id defines nothing.
void FrameDefineForm(FrameId frameId, const wchar_t* formName, int32_t width, int32_t height, unsigned controlCount,
                     const FrameFormControl* controls) {
    if (!ALWAYS_TEXT(formName, "formName") || !ALWAYS_TEXT(controlCount, "formControlCount") ||
        !ALWAYS_TEXT(controls, "formControls"))
        return;
    Frame* frame = FrameOrRoot(frameId);
    if (!frame)
        return;
    uint32_t hash = StrHashI(formName);
    if (!FindForm(hash)) {
        Source design = {formName, nullptr};
        uint16_t designW = CutU16(width, design), designH = CutU16(height, design);
        uint32_t first = FormCtls().Count();
        TArray<uint32_t> codes;
        for (unsigned i = 0; i < controlCount; ++i)
            codes.Add((uint32_t)controls[i].childCode);
        TArray<bool> repeats = Repeats(codes);
        for (unsigned i = 0; i < controlCount; ++i) {
            const FrameFormControl& c = controls[i];
            // The first control with a given child code is kept and later ones are dropped without
            // a log line.
            if (repeats[i])
                continue;
            // Code forms are the program's own: cut without a log line.
            Source src = {nullptr, nullptr};
            FormCtl ctl;
            ctl.key = (uint32_t)c.childCode;
            ctl.formHash = hash;
            ctl.flags = c.flags | FRAME_FORM_CODE;
            ctl.x = CutS16(c.x, src);
            ctl.y = CutS16(c.y, src);
            ctl.width = CutU16(c.width, src);
            ctl.height = CutU16(c.height, src);
            ctl.defWidth = CutU16(c.defWidth, src);
            ctl.defHeight = CutU16(c.defHeight, src);
            FormCtls().Add(ctl);
        }
        FormRec* rec = InsertForm(hash, designW, designH);
        rec->first = first;
        rec->count = FormCtls().Count() - first;
    }
    Apply(frame, hash);
}

void FrameApplyForm(FrameId frameId, const wchar_t* formName) {
    if (!ALWAYS_TEXT(formName, "formName"))
        return;
    if (Frame* frame = FrameOrRoot(frameId))
        Apply(frame, StrHashI(formName));
}

unsigned FrameFormCount() { return Forms().Count(); }
unsigned FrameFormControlCount() { return FormCtls().Count(); }

// Both tables go together, since the form records index into the control table.
void FrameFormsReset() {
    Forms().Free();
    FormCtls().Free();
}

// ---- queries of the layout --------------------------------------------------

void FrameFormCtlDefaultSize(const Frame* frame, int32_t* width, int32_t* height) {
    const FormCtl* ctl = FormCtlOf(frame);
    *width = ctl ? ctl->defWidth : 0;
    *height = ctl ? ctl->defHeight : 0;
}

// Returns 0, 0 when no form was applied to the frame or its form is no longer in the table.
Vec2 FrameFormDesignSize(const Frame* frame) {
    const FormRec* rec = frame->form.hasForm ? FindForm(frame->form.formHash) : nullptr;
    return rec ? Vec2{(float)rec->designW, (float)rec->designH} : Vec2{0, 0};
}

static const FormRec* FormOfCtl(const FormCtl* ctl) { return FindForm(ctl->formHash); }

// A stretched side keeps the design's margins: it grows by what the parent
// has beyond the design size, never below 1 unit.
static int64_t CtlExtent(uint16_t size, uint16_t design, bool stretch, int64_t parent) {
    int64_t extent = size;
    // Size 200 in a design of 800 becomes 400 in a parent of 1000; in a parent of 500 it would be
    // -100 and is raised to 1. Without a design size there is nothing to compare with, so the size
    // stays fixed.
    if (stretch && design) {
        extent += parent - design;
        if (extent < 1)
            extent = 1;
    }
    return extent;
}

Vec2 FrameFormCtlSize(const Frame* frame, Vec2 parentSize) {
    const FormCtl* ctl = FormCtlOf(frame);
    if (!ctl)
        return Vec2{0, 0};
    const FormRec* form = FormOfCtl(ctl);
    uint16_t dw = form ? form->designW : 0, dh = form ? form->designH : 0;
    Vec2 parent = (ctl->flags & FRAME_FORM_SCREEN) ? ScreenWhole() : parentSize;
    uint32_t lr = FRAME_FORM_LEFT | FRAME_FORM_RIGHT, bt = FRAME_FORM_BOTTOM | FRAME_FORM_TOP;
    // An axis stretches when both of its letters are set; with one letter or none the control
    // keeps its designed size.
    int64_t w = CtlExtent(ctl->width, dw, (ctl->flags & lr) == lr, WholeUnits(parent.x));
    int64_t h = CtlExtent(ctl->height, dh, (ctl->flags & bt) == bt, WholeUnits(parent.y));
    return Vec2{(float)w, (float)h};
}

// One anchored axis of a control's position: near is L (or T), else the far
// letter R (or B) is set.
static int64_t CtlAxis(uint32_t flags, uint32_t near, int64_t pos, int64_t size, int64_t parent,
                        int64_t design, int64_t own) {
    // The near letter wins when both are set, as CtlExtent has already put the growth into the
    // size.
    if (flags & near)
        return pos;
    // Design 800, pos 650 and size 100 leave a far margin of 50. In a parent of 1000 with an
    // actual size of 120 the result is 650 + 100 + 1000 - 800 - 120 = 830, which ends at 950,
    // again 50 short.
    return pos + size + parent - design - own;  // the far margin stays the same
}

// Halves downward for negative values too: -3 gives -2, where plain division would give -1.
static int64_t Half(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// The size argument is the control's actual size, which may differ from the designed one; it
// shifts far-anchored and centred controls but not near-anchored ones.
Vec2 FrameFormCtlPos(const Frame* frame, Vec2 parentOrigin, Vec2 parentSize, Vec2 size) {
    const FormCtl* ctl = FormCtlOf(frame);
    if (!ctl)
        return Vec2{0, 0};
    const FormRec* form = FormOfCtl(ctl);
    int64_t dw = form ? form->designW : 0, dh = form ? form->designH : 0;
    bool screen = (ctl->flags & FRAME_FORM_SCREEN) != 0;
    Vec2 parent = screen ? ScreenWhole() : parentSize;
    int64_t pw = WholeUnits(parent.x), ph = WholeUnits(parent.y);
    int64_t w = WholeUnits(size.x), h = WholeUnits(size.y);
    int64_t x, y;
    // With neither letter the control's centre keeps its distance from the parent's centre. Design
    // 800, x 350 and width 100 are centred at 400; in a parent of 1000 with an actual width of
    // 120, x is 50 + 500 + 350 - 400 - 60 = 440, centred at 500.
    if (ctl->flags & (FRAME_FORM_LEFT | FRAME_FORM_RIGHT))
        x = CtlAxis(ctl->flags, FRAME_FORM_LEFT, ctl->x, ctl->width, pw, dw, w);
    else
        x = Half(ctl->width) + Half(pw) + ctl->x - Half(dw) - Half(w);
    if (ctl->flags & (FRAME_FORM_TOP | FRAME_FORM_BOTTOM))
        y = CtlAxis(ctl->flags, FRAME_FORM_TOP, ctl->y, ctl->height, ph, dh, h);
    else
        y = Half(ctl->height) + Half(ph) + ctl->y - Half(dh) - Half(h);
    // A screen control was placed against the whole screen; taking off the parent's origin makes
    // the result relative to the parent like the others. Screen x 830 with a parent at 100 gives
    // 730.
    if (screen) {
        x -= WholeUnits(parentOrigin.x);
        y -= WholeUnits(parentOrigin.y);
    }
    return Vec2{(float)x, (float)y};
}
