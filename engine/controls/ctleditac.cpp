// The edit box with a candidate list.
#include "engine/controls/ctleditac.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlint.h"
#include "engine/controls/ctltextsel.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frinput.h"

#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/str.h"

#include <stddef.h>

#include <algorithm>

namespace {

// Adds a drop-down of candidate strings to an edit box: a text change filters the list and
// completes the typed prefix, Up and Down walk the shown items, and a click takes one. The
// candidates live in a hash table for the life of the instance, while the list frame exists only
// while open and is filled from that table. Table and list share the candidate's code, and typed
// keeps the user's own text apart from what completion or the arrow keys put in the box. Frame
// calls may run handlers that destroy frames, so validity is tested again after many of them.
constexpr uint32_t LIST_STYLE = 0x20128;
constexpr uint32_t ITEM_STYLE = 0xE001;

struct Candidate {
    CHashLink       link;
    TArray<wchar_t> text{128};
    // Equals the instance's generation after a SetCandidates pass; a candidate still holding the
    // older value was absent from the new set.
    bool            mark = false;
    // Item id in the list frame, drawn from nextId. Removing a candidate does not free its number
    // for reuse.
    int32_t         code = 0;
};

struct AcInstance : CtlInstance {
    int32_t OnMessage(const FrameMsgHdr* hdr, const void* payload, void* reply, bool* handled);
    // Box text as of the last change notification, with its terminator. TextChanged compares
    // lengths against it and UpDown restores it.
    TArray<wchar_t>       typed{128};
    uint32_t              nextId = 0;
    THashTable<Candidate> candidates{offsetof(Candidate, link), 8};
    bool                  generation = false;

    AcInstance() { typed.Add(0); }
    ~AcInstance() {
        while (Candidate* c = candidates.Head()) {
            c->link.Unlink();
            delete c;
        }
    }
    AcInstance(const AcInstance&) = delete;
    AcInstance& operator=(const AcInstance&) = delete;
};

// The open list is looked up by child id each time and not stored, so 0 means closed.
FrameId List(const AcInstance* a) { return FrameGetChild(a->frameId, CTL_EDITAC_CHILD_LIST); }

// The defaults are filled in before the message goes to the box. AcInstance answers it without
// touching the reply, so they stand unless another handler in the chain changes them.
CtlEditAcMetrics Metrics(FrameId frameId) {
    CtlEditAcMetrics m = {CtlTextSelectableProc, CtlViewProc, 0, 0, 0, 0, 100.0f};
    FrameSendMsg(frameId, CTL_EDITAC_MSG_METRICS, nullptr, &m);
    return m;
}

void BoxText(FrameId box, TArray<wchar_t>* out) {
    const uint32_t length = CtlEditGetLength(box);
    out->SetCount(length + 1);
    CtlEditGetText(box, length + 1, out->Ptr());
}

// Shown when its first (typed length) characters equal the typed text.
bool Matches(const wchar_t* item, const wchar_t* typed) {
    // Empty items are never shown. With nothing typed the comparison covers no characters, so
    // every non-empty item matches.
    return item[0] && !StrCmpI(item, typed, StrLen(typed));
}

// text: the caller's scratch, kept across the items of one pass.
void Filter(FrameId list, FrameId item, int32_t code, const wchar_t* typed, TArray<wchar_t>* text) {
    CtlTextSelectableGetText(item, text);
    CtlFrameListShowItem(list, code, Matches(text->Ptr(), typed));
}

FrameId AddItem(FrameId list, const Candidate* c, FrameProc itemProc) {
    FrameId item = CtlFrameListAddItem(list, ITEM_STYLE, c->code, itemProc, 0);
    if (item)
        CtlTextSelectableSetText(item, c->text.Ptr());
    return item;
}

void Open(AcInstance* a) {
    const FrameId f = a->frameId;
    if (!ALWAYS_TEXT(!List(a), "!FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST)"))
        return;
    const CtlEditAcMetrics m = Metrics(f);
    if (!FrameIsValid(f) || !m.listProc)
        return;
    const CtlViewPageRecord page = {0, CtlFrameListSelectProc, 0};
    const FrameId list = FrameCreate(f, LIST_STYLE, CTL_EDITAC_CHILD_LIST, m.listProc, (uintptr_t)&page, nullptr);
    if (!list)
        return;
    FrameSetDepthLayer(list, -1);
    TArray<wchar_t> typed(128), scratch(64);
    BoxText(f, &typed);
    // The whole table is added first and sorted once below; items that arrive while the list is
    // open are placed singly by SetCandidates.
    for (Candidate* c = a->candidates.Head(); c && FrameIsValid(list); c = a->candidates.Next(c)) {
        if (FrameId item = AddItem(list, c, m.itemProc))
            Filter(list, item, c->code, typed.Ptr(), &scratch);
    }
    if (!FrameIsValid(list))
        return;
    CtlFrameListSetSortHandler(list, CtlTextSelectableCompare);
    CtlFrameListSortItems(list);
    // The new list gets its place and size from Layout, which runs on the box's layout message.
    FrameInvalidateLayout(f);
}

void Close(AcInstance* a) { FrameDestroy(List(a)); }

// The box's text changed (its own notification 6).
void TextChanged(AcInstance* a, uint32_t styles) {
    const FrameId f = a->frameId;
    TArray<wchar_t> text(128);
    BoxText(f, &text);
    // Counted on the copy, because a MULTIWORD box leaves a final space out of the text it hands
    // over.
    const uint32_t length = StrLen(text.Ptr());
    const uint32_t typedLength = StrLen(a->typed.Ptr());
    FrameId list = List(a);
    if (!length && !(styles & CTL_EDITAC_STYLE_SHOW_ALL)) {
        Close(a);
    } else if (FrameGetFocus() == f) {
        if (list) {
            int32_t code = 0;
            TArray<wchar_t> scratch(64);
            for (FrameId item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); item;
                 item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code)) {
                Filter(list, item, code, text.Ptr(), &scratch);
                if (!FrameIsValid(list))
                    return;
            }
        } else {
            Open(a);
            if (!FrameIsValid(f))
                return;
            list = List(a);
        }
        // Only growth completes. After "abc" was completed to "abcdef", deleting the selected tail
        // leaves 3 characters against a typed length of 3, so the completion does not come
        // straight back.
        if (list && length > typedLength) {
            // Characters were added: complete with the first match, the
            // completion selected so that typing on replaces it.
            int32_t code = 0;
            if (FrameId first = CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code)) {
                TArray<wchar_t> item(64);
                CtlTextSelectableGetText(first, &item);
                const uint32_t itemLength = StrLen(item.Ptr());
                if (itemLength >= length) {
                    CtlEditSetText(f, item.Ptr());
                    // For "abc" completed to "abcdef" this is (6, 3): the caret at the end and
                    // "def" selected. An item of equal length leaves nothing selected but still
                    // gives the box its own letter case.
                    if (FrameIsValid(f))
                        CtlEditSetSelection(f, itemLength, length);
                }
            }
        } else if (list) {
            CtlFrameListClearSelection(list);
        }
    }
    // The text was read before any completion, so typed receives what the user entered and not the
    // completed tail.
    if (FrameIsValid(f))
        a->typed.Assign(text.Ptr(), length + 1);
}

// Replaces the whole set by mark and sweep, leaving survivors with their codes and list items.
// With generation false, "ann", "bob" are stored with mark true; a following "bob", "cy" runs with
// g false, re-marks bob, adds cy and removes ann, still true. A null or empty set removes
// everything.
void SetCandidates(AcInstance* a, const CtlEditAcCandidates* set) {
    const bool g = !a->generation;
    const FrameId list = List(a);
    FrameProc itemProc = nullptr;
    TArray<wchar_t> typed(128), scratch(64);
    if (list) {
        itemProc = Metrics(a->frameId).itemProc;
        BoxText(a->frameId, &typed);
    }
    const wchar_t* p = set && set->strings ? set->strings : nullptr;
    uint32_t left = p ? set->length : 0;
    while (left) {
        uint32_t n = 0;
        // Strings are separated by nulls and the last may lack one. For "ab", null, "c" (length 4)
        // the passes use 3 and then 1 characters; an empty string uses just its null.
        while (n < left && p[n])
            ++n;
        if (n) {
            TArray<wchar_t> text(128);
            text.AddRange(p, n);
            text.Add(0);
            // The lookup ignores case, so it must pair with the StrHashI key used below. "ANN"
            // after "Ann" only re-marks the entry, and the first spelling stays.
            Candidate* c = a->candidates.FindStringI(text.Ptr(), [](const Candidate* c) { return c->text.Ptr(); });
            if (c) {
                c->mark = g;
            } else {
                c = new Candidate;
                c->text = std::move(text);
                c->mark = g;
                c->code = (int32_t)a->nextId++;
                a->candidates.Add(c, StrHashI(c->text.Ptr()));
                if (list && FrameIsValid(list) && itemProc) {
                    if (FrameId item = AddItem(list, c, itemProc)) {
                        CtlFrameListResortItem(list, c->code);
                        Filter(list, item, c->code, typed.Ptr(), &scratch);
                    }
                }
            }
        }
        const uint32_t used = n < left ? n + 1 : n;
        p += used;
        left -= used;
    }
    for (Candidate* c = a->candidates.Head(); c;) {
        // Fetched before the candidate can be deleted, since its link goes with it.
        Candidate* next = a->candidates.Next(c);
        if (c->mark != g) {
            if (list && FrameIsValid(list))
                CtlFrameListRemoveItem(list, c->code);
            c->link.Unlink();
            delete c;
        }
        c = next;
    }
    a->generation = g;
}

// The item rectangle is mapped from frame 0 to the view's page, because the scroll call is given
// page coordinates.
void ScrollIntoView(FrameId list, int32_t code) {
    FrameRectF rect;
    CtlFrameListGetItemRect(list, code, &rect);
    const FrameId page = CtlViewGetPage(list);
    if (!page)
        return;
    const Vec2 a = FrameMapPoint(0, Vec2{rect.x0, rect.y0}, page);
    const Vec2 b = FrameMapPoint(0, Vec2{rect.x1, rect.y1}, page);
    CtlViewScrollRectIntoView(list, FrameRectF{a.x, a.y, b.x, b.y});
}

// Steps through shown items only and puts each one's text in the box. With two items shown, Down
// gives the first, the second, then no selection and the typed text again, then the first; Up runs
// the other way from the last.
void UpDown(AcInstance* a, bool down) {
    const FrameId f = a->frameId;
    const FrameId list = List(a);
    if (!list)
        return;
    int32_t selected = 0, found = 0;
    FrameId item;
    if (CtlFrameListGetSelection(list, &selected)) {
        item = CtlFrameListGetRelatedShownItem(list, down ? CTL_FRAMELIST_RELATION_NEXT : CTL_FRAMELIST_RELATION_PREV,
                                               selected, &found);
        if (!item) {
            CtlFrameListClearSelection(list);
            if (FrameIsValid(f))
                CtlEditSetText(f, a->typed.Ptr());
            return;
        }
    } else {
        item = CtlFrameListGetRelatedShownItem(list, down ? CTL_FRAMELIST_RELATION_FIRST : CTL_FRAMELIST_RELATION_LAST,
                                               0, &found);
        if (!item)
            return;
    }
    CtlFrameListSelectItem(list, found);
    if (!FrameIsValid(item) || !FrameIsValid(f))
        return;
    TArray<wchar_t> text(64);
    CtlTextSelectableGetText(item, &text);
    CtlEditSetText(f, text.Ptr());
    if (FrameIsValid(list))
        ScrollIntoView(list, found);
}

void ListNotify(AcInstance* a, const FrameMsgNotify* n) {
    const FrameId list = List(a);
    if (!list || n->frameId != list || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->notifyData)
        return;
    // Copied out of the nested payload, so the fields can be used after the calls below. The outer
    // notification is the list's, the inner one the item's.
    const FrameMsgNotify item = *(const FrameMsgNotify*)n->notifyData;
    if (!FrameIsValid(item.frameId))
        return;
    if (item.notifyId == CTL_TEXTSEL_NOTIFY_CLICKED) {
        TArray<wchar_t> text(64);
        CtlTextSelectableGetText(item.frameId, &text);
        const FrameId f = a->frameId;
        CtlEditSetText(f, text.Ptr());
        if (!FrameIsValid(f))
            return;
        // Caret at the end and everything selected, so the next typed character replaces the
        // chosen text.
        CtlEditSetSelection(f, CtlEditGetLength(f), 0);
        if (FrameIsValid(f))
            Close(a);
    } else if (item.notifyId == CTL_TEXTSEL_NOTIFY_DECODED && item.notifyData == 0) {
        // Order and visibility both depend on the item's text, so once it is decoded the item is
        // sorted and filtered again.
        CtlFrameListResortItem(list, item.controlId);
        TArray<wchar_t> typed(128), text(64);
        BoxText(a->frameId, &typed);
        if (FrameIsValid(list) && FrameIsValid(item.frameId))
            Filter(list, item.frameId, item.controlId, typed.Ptr(), &text);
    }
}

void Layout(AcInstance* a, const FrameMsgLayout* l) {
    const FrameId list = List(a);
    if (!list)
        return;
    const CtlEditAcMetrics m = Metrics(a->frameId);
    if (!FrameIsValid(list))
        return;
    const float width = std::max(l->width - m.xOffset + m.extraWidth, 0.0f);
    const float height = std::min(FrameMeasure(list, Vec2{width, m.maxHeight}).y, m.maxHeight);
    // y counts upward from the box's bottom edge and is the list's lower edge. With gapBelow 0 and
    // height 100 it is -100; for a box 20 high with gapAbove 0 the other placement gives 20.
    float y = m.gapBelow - height;
    // Above the box when below it the list would leave the screen.
    if (FrameMapPoint(a->frameId, Vec2{m.xOffset, y}, 0).y < 0)
        y = l->height + m.gapAbove;
    FrameSetRect(list, Vec2{m.xOffset, y}, Vec2{width, height});
}

// handled starts true and is cleared at the bottom: a case that returns has consumed the message,
// one that breaks has only watched it.
int32_t AcInstance::OnMessage(const FrameMsgHdr* hdr, const void* payload, void*, bool* handled) {
    const FrameId id = frameId;
    AcInstance* a = this;
    *handled = true;
    switch (hdr->msgId) {
    case CTL_EDITAC_MSG_SET_CANDIDATES:
        SetCandidates(a, (const CtlEditAcCandidates*)payload);
        return 0;
    case CTL_EDITAC_MSG_METRICS:
        return 0;
    case FRAME_MSG_KEY_DOWN: {
        const FrameMsgKey* key = (const FrameMsgKey*)payload;
        if (key && (key->key == CTL_KEY_DOWN || key->key == CTL_KEY_UP)) {
            // Up and Down are consumed even when no list is open and UpDown does nothing.
            UpDown(a, key->key == CTL_KEY_DOWN);
            return 0;
        }
        break;
    }
    case FRAME_MSG_FOCUS:
        if ((uintptr_t)payload == 1) {
            // Without SHOW_ALL, gaining the focus opens nothing; the list waits for the first text
            // change.
            if ((hdr->styles & CTL_EDITAC_STYLE_SHOW_ALL) && !List(a))
                Open(a);
        } else {
            Close(a);
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (payload)
            ListNotify(a, (const FrameMsgNotify*)payload);
        break;
    case FRAME_MSG_NOTIFY_SELF: {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n && n->frameId == id && n->notifyId == CTL_EDIT_NOTIFY_CHANGED)
            TextChanged(a, hdr->styles);  // and the parent still hears of it
        break;
    }
    case FRAME_MSG_LAYOUT:
        if (payload)
            Layout(a, (const FrameMsgLayout*)payload);
        break;
    default:
        break;
    }
    *handled = false;
    return 0;
}

}  // namespace

int32_t CtlEditAutoCompleteProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return CtlInstanceProc<AcInstance, CtlEditProc>(hdr, payload, reply);
}

// length counts characters over all the strings, separators included. Each string is copied into
// its candidate, so the table keeps no pointer into the caller's buffer.
void CtlEditAcSetCandidates(FrameId frameId, const wchar_t* strings, uint32_t length) {
    const CtlEditAcCandidates set = {strings, 0, length};
    CtlSendPtr(frameId, CTL_EDITAC_MSG_SET_CANDIDATES, &set);
}
