// The list controls driven by the input's bytes: scroll bars, scrolling
// views whose page is a selecting frame list of selectable texts, and page
// controls are made, pressed, dragged, wheeled, keyed, scrolled, sorted,
// selected, emptied and given texts, decodes and other lists' items, while
// their parents destroy them (or themselves) at chosen notifications and
// any frame of theirs may be destroyed between steps.  Nothing of a
// destroyed control may be touched afterwards: the sanitizers catch a use
// after free, a failed assertion aborts.
#include "base/rtl/err.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltextsel.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameplaceint.h"
#include "fuzz/targets/ctlwalkrun.h"

#include <vector>

namespace {

std::vector<FrameId> s_frames;  // every frame the walk made (ids may be reused: checked by class)
int32_t  s_nextCode;  // item and page codes are never used twice
FrameId  s_parent;
uint32_t s_destroyOn;  // notification id (0: none); bit 8: the parent goes instead

int32_t ParentProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && payload && s_destroyOn) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->notifyId == (s_destroyOn & 0x7FFFFFFF & ~0x100u) || (n->notifyId > 0xFFFF && (s_destroyOn & 0x200)))
            FrameDestroy((s_destroyOn & 0x100) ? hdr->frameId : n->frameId);
    }
    return FrameDefProc(hdr, payload, reply);
}

FrameId Pick(Walk& w, FrameProc proc) { return CtlWalkPick(w, &s_frames, proc); }
FrameId PickAny(Walk& w) { return CtlWalkPick(w, &s_frames); }

// The code of one of the list's items (false when it has none): a list
// asserts on codes it does not hold, as callers never send them.
bool PickCode(Walk& w, FrameId list, int32_t* code) {
    std::vector<int32_t> codes;
    for (FrameId f = FrameGetRelation(list, FRAME_RELATION_CHILD_FIRST, 0); f;
         f = FrameGetRelation(list, FRAME_RELATION_CHILD_NEXT, f))
        codes.push_back(FrameGetChildCode(f));
    if (codes.empty())
        return false;
    *code = codes[w.Next() % codes.size()];
    return true;
}

// An item of any list of the walk (this one too) moved into the list under
// a new code, as a regrouping list moves its entries.
void TakeItem(Walk& w, FrameId list) {
    int32_t code = 0;
    const FrameId from = Pick(w, CtlFrameListProc);
    if (from && PickCode(w, from, &code))
        CtlFrameListTakeItem(list, CtlFrameListGetItemFrameId(from, code), s_nextCode++);
}

const wchar_t* const TEXTS[] = {L"file10", L"file2", L"a01", L"a1", L"x2y", L"", L"99999999999", L"b"};

void AddItem(FrameId list, uint32_t arg) {
    FrameId item = CtlFrameListAddItem(list, (arg & 3) << 13, s_nextCode++, CtlTextSelectableProc,
                                       (arg & 0x10) ? (uintptr_t)TextEncode(arg) : 0);
    // A parent may have destroyed the list (and the item) at a notification.
    if (!item || !FrameIsValid(item))
        return;
    s_frames.push_back(item);
    if (!(arg & 0x10))
        CtlTextSelectableSetText(item, TEXTS[arg % 8]);
    if ((arg & 0x20) && FrameIsValid(item))
        CtlTextSelectableSetNumber(item, (int32_t)(arg % 5) - 1, (float)(arg % 40));
}

void Step(Walk& w) {
    if (!FrameIsValid(s_parent)) {
        s_parent = FrameCreate(0, 0, 0, ParentProc, 0, nullptr);
        FrameSetRect(s_parent, {0, 0}, {1024, 768});
    }
    const uint32_t op = w.Next() % 16;
    const uint32_t arg = w.Next();
    const float x = (float)(arg % 8) * 100 + 20, y = (float)(arg / 8 % 8) * 80 + 20;
    switch (op) {
    case 0: {
        const uint32_t style = (w.Next() & 7) << 13;
        FrameId bar = FrameCreate(s_parent, style, 1, CtlScrollProc, 0, nullptr);
        if (!bar)
            break;
        s_frames.push_back(bar);
        FrameSetRect(bar, {x, y}, (style & CTL_SCROLL_STYLE_HORZ) ? Vec2{(float)(arg % 300), 12}
                                                                   : Vec2{12, (float)(arg % 300)});
        const int32_t min = (int32_t)(w.Next() % 20) - 10;
        CtlScrollSetRange(bar, min, min + (int32_t)w.Next() * 3);
        CtlScrollSetPage(bar, w.Next() % 40);
        CtlScrollSetPos(bar, (int32_t)w.Next() - 100);
        break;
    }
    case 1: {
        static const uint32_t sides[] = {CTL_VIEW_STYLE_SCROLL_ON_RIGHT, CTL_VIEW_STYLE_SCROLL_ON_LEFT,
                                         CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_RIGHT,
                                         CTL_VIEW_STYLE_SCROLL_ON_TOP | CTL_VIEW_STYLE_SCROLL_ALWAYS};
        const uint32_t listStyle = (w.Next() & 3) * CTL_FRAMELIST_STYLE_SELECT_NEXT;
        const CtlViewPageRecord page = {listStyle, CtlFrameListSelectProc, 0};
        FrameId view = FrameCreate(s_parent, sides[arg & 3] | ((arg >> 2) & 3) << 13, 2, CtlViewProc,
                                   (uintptr_t)&page, nullptr);
        if (!view)
            break;
        s_frames.push_back(view);
        FrameSetRect(view, {x, y}, {150, (float)(arg % 120) + 10});
        if (FrameId list = FrameIsValid(view) ? CtlViewGetPage(view) : 0) {
            s_frames.push_back(list);
            for (uint32_t i = w.Next() % 12; i > 0 && FrameIsValid(list); --i)
                AddItem(list, w.Next());
        }
        break;
    }
    case 2: {
        FrameId pages = FrameCreate(s_parent, (arg & 0xF) << 13 & ~0x4000u, 3, CtlPageProc, 0, nullptr);
        if (!pages)
            break;
        s_frames.push_back(pages);
        FrameSetRect(pages, {x, y}, {(float)(arg % 200) + 20, 100});
        for (uint32_t i = w.Next() % 5; i > 0 && FrameIsValid(pages); --i) {
            if (FrameId page = CtlPageAddPage(pages, (uintptr_t)TextEncode(i), 0, s_nextCode++,
                                              CtlTextSelectableProc, 0))
                s_frames.push_back(page);
        }
        break;
    }
    case 3:
        Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, x + 5, y + 5, 0);
        Mouse(EVENT_MOUSE_DOWN, arg >> 7, x + 5, y + 5, 1u << (arg >> 7));
        break;
    case 4:
        Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, x + 3, y + (float)(arg % 17), arg & 1);
        break;
    case 5:
        Mouse(EVENT_MOUSE_UP, arg & 1, x + 5, y + 5, 0);
        break;
    case 6:
        Mouse(EVENT_MOUSE_WHEEL, (arg & 1) ? 120 : (uint32_t)-120, x + 5, y + 5, 0);
        break;
    case 7: {
        const uint32_t key = 26 + arg % 6;
        if (FrameId any = PickAny(w))
            FrameSetFocus(any);
        FrameKeyDown(key, 0, 0);
        FrameKeyUp(key, 0, 0);
        break;
    }
    case 8:
        if (FrameId bar = Pick(w, CtlScrollProc)) {
            if (arg & 1)
                CtlScrollSmooth(bar, (int32_t)(arg % 64) - 32);
            else
                CtlScrollShowSpan(bar, (int32_t)(arg % 50) - 10, (int32_t)(arg % 50) - 10 + (int32_t)(w.Next() % 30));
        }
        break;
    case 9:
        if (FrameId list = Pick(w, CtlFrameListProc)) {
            int32_t code = 0, sibling = 0;
            const bool has = PickCode(w, list, &code) && PickCode(w, list, &sibling);
            switch (arg % 8) {
            case 0: AddItem(list, w.Next()); break;
            case 1:
                // Only shown items can be selected.
                if (has && FrameIsShown(CtlFrameListGetItemFrameId(list, code)))
                    CtlFrameListSelectItem(list, code);
                break;
            case 2: if (has) CtlFrameListRemoveItem(list, code); break;
            case 3: if (has) CtlFrameListShowItem(list, code, w.Next() & 1); break;
            case 4: CtlFrameListSetSortHandler(list, (w.Next() & 1) ? CtlTextSelectableCompare : nullptr); break;
            case 5: if (has) CtlFrameListMoveItem(list, code, w.Next() % 4, sibling); break;
            case 6: CtlFrameListClear(list); break;
            default:
                if (arg & 8)
                    TakeItem(w, list);
                else
                    CtlFrameListClearSelection(list);
                break;
            }
        }
        break;
    case 10:
        if (FrameId view = Pick(w, CtlViewProc)) {
            const FrameRectF r = {(float)(arg % 50), (float)(arg % 90), (float)(arg % 50) + 20, (float)(arg % 90) + 30};
            if (arg & 1)
                CtlViewScrollRectIntoView(view, r);
            else
                CtlViewSetVertScrollPos(view, (int32_t)(arg % 200));
            if ((arg & 2) && FrameIsValid(view))
                CtlViewSetOption(view, (arg & 4) != 0);
        }
        break;
    case 11:
        if (FrameId pages = Pick(w, CtlPageProc))
            CtlPageShowPage(pages, (int32_t)(arg % (uint32_t)(s_nextCode + 1)));
        break;
    case 12:
        if (FrameId t = Pick(w, CtlTextSelectableProc)) {
            if (arg & 1)
                CtlTextSelectableSetSelectable(t, (arg & 2) != 0);
            else
                FrameEnable(t, (arg & 2) != 0);
        }
        break;
    case 13:
        if (!CtlWalkDecodes().empty()) {
            auto d = CtlWalkDecodes()[arg % CtlWalkDecodes().size()];
            FrameTextDeliverDecoded(d.first, d.second, TEXTS[arg % 8]);
        }
        break;
    case 14:
        // Notifications 6 to 10, the view's page change (bit 9), or none.
        s_destroyOn = arg % 8 < 3 ? 0 : (6 + arg % 5) | (arg & 0x80 ? 0x100 : 0) | (arg & 0x40 ? 0x200 : 0);
        break;
    default:
        if (FrameId any = PickAny(w)) {
            if (arg & 1)
                FrameDestroy(any);
        }
        FrameUpdatePass(16 + arg % 200);
        FrameLayoutPass();
        FrameTimerPass();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return CtlWalkInit(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    s_parent = 0;
    s_destroyOn = 0;
    s_nextCode = 0;
    CtlWalkRun(data, size, Step);
    s_frames.clear();
    return 0;
}
