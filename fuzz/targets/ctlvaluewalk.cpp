// Sliders, progress bars and multi-column lists driven by the input's
// bytes: made with ranges, maxima and columns from the input, pressed,
// dragged, held, wheeled, keyed, run, filled with rows, read, found,
// changed, moved, removed and emptied, given texts and decodes (late ones
// too), while their parents destroy them (or themselves) at chosen
// notifications and any frame of theirs may be destroyed between steps.
// Nothing of a destroyed control may be touched afterwards: the sanitizers
// catch a use after free, a failed assertion aborts.  Calls stay within
// what each control's contract allows its callers (values inside a
// slider's range, rows and columns that exist for a change).
#include "base/rtl/err.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameplaceint.h"
#include "fuzz/targets/ctlwalkrun.h"

#include <vector>

namespace {

// Ids stay here after their frames are destroyed, so an entry is a candidate and not proof of a
// live frame. Take them out through Pick or PickAny rather than indexing directly.
std::vector<FrameId> s_frames;
// Zero or stale until Step makes a new one, so every step may count on a live parent after its
// first lines.
FrameId  s_parent;
uint32_t s_destroyOn;  // notification id (0: none); bit 8: the parent goes instead

int32_t ParentProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && payload && s_destroyOn) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        // The low byte is the id to match and bit 8 picks the victim: 0x10A waits for notification
        // 10 and destroys the parent. The destroy runs inside the control's own notify call, so
        // the control returns into code whose frame is gone. The measure answer below is given
        // only while a destroy is armed for another id. Its height comes from the same value, 266
        // % 40 = 26 here.
        if (n->notifyId == (s_destroyOn & 0xFF))
            FrameDestroy((s_destroyOn & 0x100) ? hdr->frameId : n->frameId);
        else if (n->notifyId == CTL_LIST_NOTIFY_OWNER_MEASURE && FrameIsValid(n->frameId))
            *((const CtlListOwnerMeasure*)n->notifyData)->size = Vec2{30, (float)(s_destroyOn % 40)};
    }
    return FrameDefProc(hdr, payload, reply);
}

FrameId Pick(Walk& w, FrameProc proc) { return CtlWalkPick(w, &s_frames, proc); }
FrameId PickAny(Walk& w) { return CtlWalkPick(w, &s_frames); }

// Creating or sizing a control can notify the parent, which may destroy it at once. The validity
// test keeps such a frame, or a failed create's 0, out of the list.
void Add(FrameId f) {
    if (f && FrameIsValid(f))
        s_frames.push_back(f);
}

uint32_t Columns(FrameId list) {
    CtlListItem probe = {};
    // The list has as many columns as a read of column c finds in row 0.
    uint32_t columns = 1;
    // Stops at four because Step creates no list with more columns. The row count is asked again
    // each round, so an empty list gives 1. With three columns, the reads of 1 and 2 succeed, the
    // read of 3 fails, and the result is 3.
    for (uint32_t c = 1; c < 4 && CtlListCount(list); ++c) {
        // Set again each round because the read writes its outcome into index. The field mask
        // stays zero, so the probe asks for no contents.
        probe.index = 0;
        probe.column = c;
        FrameSendMsg(list, CTL_LIST_MSG_READ, &probe, nullptr);
        if (probe.index == CTL_LIST_NONE)
            break;
        columns = c + 1;
    }
    return columns;
}

// The item keeps the caller's pointers, so both arrays must outlive the message it is sent with.
// They need room for 3 images and 4 data bytes, the largest counts drawn here. Index and column
// are left as the caller set them.
void FillItem(CtlListItem* item, Walk& w, uint32_t* images, uint8_t* data) {
    const uint32_t bits = w.Next();
    item->fieldMask = bits & 0x77;  // never FIELD_INDEX here
    item->dataBytes = w.Next() % 5;
    item->data = data;
    item->flags = w.Next() & 3;
    item->imageCount = w.Next() % 4;
    item->images = images;
    item->value = w.Next();
    // The field is writable because a read fills it, as the read case of ListStep does with its
    // own buffer; hence the cast.
    item->text = const_cast<wchar_t*>(TextEncode(1 + w.Next() % 4));
    item->color1 = 0xFF000000u | w.Next();
    item->color2 = 0xFF000000u | w.Next();
}

void ListStep(Walk& w, FrameId list, uint32_t arg) {
    static uint32_t images[4] = {0, 1, 2, 3};
    static uint8_t data[4] = {1, 2, 3, 4};
    const uint32_t rows = CtlListCount(list);
    switch (arg % 10) {
    case 0:
    case 1: {
        // One item for each column a list can have, four at most.
        CtlListItem items[4] = {};
        for (CtlListItem& item : items)
            FillItem(&item, w, images, data);
        // Only the first item carries the row. The row is not held to the current count, so a
        // short list is also given positions past its end. A draw of 9 asks for row 2 in a header
        // list and row 1 in others.
        if (arg & 0x10) {
            items[0].fieldMask |= CtlListItem::FIELD_INDEX;
            // Row 0 of a header list takes only the header.
            items[0].index = FrameTestStyles(list, CTL_LIST_STYLE_HEADER) ? 1 + w.Next() % 8 : w.Next() % 8;
        }
        CtlListInsert(list, items);
        break;
    }
    case 2: {
        // The modulus reaches two past the last row: with 3 rows it gives 0 to 4, and 3 and 4 do
        // not exist. CTL_LIST_NONE stands for the selected row, which is why the test below also
        // looks at the selection to spare the header.
        const uint32_t row = (arg & 0x20) ? CTL_LIST_NONE : w.Next() % (rows + 2);
        if (!(FrameTestStyles(list, CTL_LIST_STYLE_HEADER) && (row == 0 || (row == CTL_LIST_NONE && CtlListGetSelection(list) == 0))))
            CtlListRemove(list, row);
        break;
    }
    case 3: CtlListClear(list); break;
    case 4: {
        uint32_t gotImages[4];
        uint8_t gotData[4];
        wchar_t text[8];
        CtlListItem q = {};
        // Each count drawn below can equal its buffer's size but not exceed it: 4 images, 4 data
        // bytes, 8 characters. Keep them in step with the arrays, or an overrun would be the
        // walk's own and not the list's.
        q.fieldMask = w.Next() & 0x77;
        q.images = gotImages;
        q.imageCount = w.Next() % 5;
        q.data = gotData;
        q.dataBytes = w.Next() % 5;
        q.text = text;
        q.textCapacity = w.Next() % 9;
        q.index = (arg & 0x20) ? CTL_LIST_NONE : w.Next() % (rows + 2);
        q.column = w.Next() % 5;
        FrameSendMsg(list, (arg & 0x40) ? CTL_LIST_MSG_FIND : CTL_LIST_MSG_READ, &q, nullptr);
        break;
    }
    case 5: {
        if (!rows)
            break;
        // A change names an existing item and no more images or data than it holds.
        CtlListItem q = {};
        q.index = w.Next() % rows;
        // Columns probes row 0, which exists because rows was checked above.
        q.column = w.Next() % Columns(list);
        CtlListItem held = {};
        uint32_t heldImages[4];
        uint8_t heldData[4];
        held.fieldMask = CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_DATA;
        held.index = q.index;
        held.column = q.column;
        held.images = heldImages;
        held.imageCount = 4;
        held.data = heldData;
        held.dataBytes = 4;
        // The counts go in as the room available and are used below as what the cell holds.
        FrameSendMsg(list, CTL_LIST_MSG_READ, &held, nullptr);
        if (held.index == CTL_LIST_NONE || !FrameIsValid(list))
            break;
        FillItem(&q, w, images, data);
        q.index = held.index;
        q.column = held.column;
        // Must follow FillItem, which sets its own counts. A cell holding 2 images is given 0 to
        // 2.
        q.imageCount = held.imageCount ? q.imageCount % (held.imageCount + 1) : 0;
        q.dataBytes = 0;
        FrameSendMsg(list, CTL_LIST_MSG_CHANGE, &q, nullptr);
        break;
    }
    case 6: {
        const uint32_t header = FrameTestStyles(list, CTL_LIST_STYLE_HEADER) ? 1 : 0;
        if (rows > header) {
            // Both ends come from the rows below the header, and the test above keeps the modulus
            // from being zero. With a header and 4 rows, each is 1 to 3, and the two may be equal.
            const CtlListMove move = {header + w.Next() % (rows - header), header + w.Next() % (rows - header)};
            FrameSendMsg(list, CTL_LIST_MSG_MOVE, &move, nullptr);
        }
        break;
    }
    case 7: {
        // The one value past the last row means no row: it clears the selection or, without bit 5,
        // sets the top row to an unchecked number. An empty list can only take this path.
        const uint32_t row = w.Next() % (rows + 1);
        if (row < rows || (arg & 0x20))
            CtlListSelect(list, row < rows ? row : CTL_LIST_NONE);
        else
            CtlListSetTop(list, w.Next());
        break;
    }
    case 8: {
        CtlListHitTest t = {(float)(w.Next() % 200), (float)(w.Next() % 200), 0, 0};
        FrameSendMsg(list, CTL_LIST_MSG_HIT_TEST, &t, nullptr);
        if (FrameIsValid(list)) {
            const CtlListPoint p = {CTL_LIST_NONE, t.x, t.y};
            FrameSendMsg(list, (arg & 0x20) ? CTL_LIST_MSG_ACTIVATE : CTL_LIST_MSG_CONTEXT, &p, nullptr);
        }
        break;
    }
    default: {
        // Row and column may lie outside the list here, unlike in a change.
        const CtlListField f = {(arg & 0x20) ? CTL_LIST_NONE : w.Next() % (rows + 2),
                                (arg & 0x40) ? CTL_LIST_NONE : w.Next() % 4};
        FrameSendMsg(list, CTL_LIST_MSG_FORGET, &f, nullptr);
        break;
    }
    }
}

void Step(Walk& w) {
    if (!FrameIsValid(s_parent)) {
        s_parent = FrameCreate(0, 0, 0, ParentProc, 0, nullptr);
        FrameSetRect(s_parent, {0, 0}, {1024, 768});
    }
    // The order of draws is the input format: op, arg, then whatever the operation takes. Adding
    // or moving a draw changes what every saved input does.
    const uint32_t op = w.Next() % 16;
    const uint32_t arg = w.Next();
    // An 8 by 8 grid: arg 42 gives x 220 and y 420. The mouse operations use the same grid a few
    // units further in, so an equal arg aims at a control placed there.
    const float x = (float)(arg % 8) * 100 + 20, y = (float)(arg / 8 % 8) * 80 + 20;
    switch (op) {
    case 0: {
        // The two ends are drawn independently, so the second may be below the first, as with 19
        // and -10.
        const CtlSliderRange range = {(int32_t)(w.Next() % 40) - 20, (int32_t)(w.Next() % 40) - 10};
        FrameId s = FrameCreate(s_parent, (arg & 1) ? CTL_SLIDER_STYLE_VERTICAL : 0, 1, CtlSliderProc,
                                (uintptr_t)&range, nullptr);
        if (s)
            FrameSetRect(s, {x, y}, {(float)(w.Next() % 200), (float)(w.Next() % 60)});
        Add(s);
        break;
    }
    case 1: {
        FrameId p = FrameCreate(s_parent, (arg & 3) << 13, 2, CtlProgressProc, 0, nullptr);
        if (p)
            FrameSetRect(p, {x, y}, {(float)(w.Next() % 200), (float)(w.Next() % 200)});
        Add(p);
        break;
    }
    case 2: {
        static const float widths[3] = {0.25f, 0.5f, 0.25f};
        static const uint32_t styles[] = {0, CTL_LIST_STYLE_HEADER, CTL_LIST_STYLE_ORIGIN_BOTTOM,
                                          CTL_LIST_STYLE_OWNER_DRAW, CTL_LIST_STYLE_SCROLL_LEFT | CTL_LIST_STYLE_NO_SELECT,
                                          CTL_LIST_STYLE_SCROLL_ALWAYS | CTL_LIST_STYLE_HEADER};
        CtlListItem header[4] = {};
        for (CtlListItem& h : header) {
            h.fieldMask = CtlListItem::FIELD_TEXT;
            h.text = const_cast<wchar_t*>(TextEncode(7));
        }
        const CtlListCreate create = {1 + w.Next() % 4, widths, header};
        // A header style gets the create record whatever arg says; the other styles get it only
        // with bit 7. Arg 128 picks the bottom-origin style with a record, arg 2 the same style
        // without one.
        FrameId l = FrameCreate(s_parent, styles[arg % 6] | ((arg & 0x40) ? CTL_STYLE_FOCUSABLE : 0), 3, CtlListProc,
                                (arg & 0x80) || (styles[arg % 6] & CTL_LIST_STYLE_HEADER) ? (uintptr_t)&create : 0,
                                nullptr);
        if (l)
            FrameSetRect(l, {x, y}, {(float)(w.Next() % 250), (float)(w.Next() % 250)});
        Add(l);
        break;
    }
    case 3:
        Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, x + 5, y + 5, 0);
        // For an arg up to 255 the button is 0 or 2, and the mask matches it: arg 200 presses
        // button 2 with mask 4.
        Mouse(EVENT_MOUSE_DOWN, (arg >> 7) * 2, x + 5, y + 5, 1u << ((arg >> 7) * 2));
        break;
    case 4:
        // An odd arg reports button 0 as held, which makes the move a drag.
        Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, x + (float)(arg % 50), y + (float)(arg % 17), arg & 1);
        break;
    case 5:
        Mouse(EVENT_MOUSE_UP, (arg & 1) * 2, x + 5, y + 5, 0);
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
        if (FrameId s = Pick(w, CtlSliderProc)) {
            const int32_t min = (int32_t)(w.Next() % 40) - 20, max = min + (int32_t)(w.Next() % 30) - 5;
            if (arg & 1) {
                CtlSliderSetRange(s, min, max);
            } else {
                // Values inside the range only: others are the caller's fault.
                const int64_t lo = min, hi = max;
                if (hi >= lo && FrameIsValid(s)) {
                    CtlSliderSetRange(s, min, max);
                    // Setting the range may have notified the parent and destroyed the slider. The
                    // value wraps into the range: for -3 to 4 the span is 8, and a draw of 13
                    // gives -3 + 5 = 2.
                    if (FrameIsValid(s))
                        CtlSliderSetValue(s, (int32_t)(lo + (int64_t)(w.Next() % (uint32_t)(hi - lo + 1))));
                }
            }
        }
        break;
    case 9:
        if (FrameId p = Pick(w, CtlProgressProc)) {
            switch (arg % 6) {
            // Bit 6 scales the draw by 2 to the 24th, so 200 becomes 3355443200, beyond the signed
            // range.
            case 0: CtlProgressSetCurrent(p, w.Next() * (arg & 0x40 ? 0x1000000u : 1u)); break;
            case 1: CtlProgressSetMaximum(p, w.Next() * (arg & 0x40 ? 0x1000000u : 1u)); break;
            case 2: CtlProgressSetPercent(p, w.Next()); break;
            // Gives negative, zero and huge speeds, all finite: a draw of 0 is -64, or about
            // -1.28e32 with bit 6.
            case 3: CtlProgressSetSpeed(p, (float)((int32_t)w.Next() - 128) * ((arg & 0x40) ? 1e30f : 0.5f)); break;
            case 4:
                if (!FrameTestStyles(p, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK))
                    CtlProgressSetText(p, (arg & 0x20) ? nullptr : TextEncode(1 + w.Next() % 3));
                break;
            default: CtlSendPtr(p, CTL_PROGRESS_MSG_INVALIDATE, (const void*)(uintptr_t)(w.Next() & 7)); break;
            }
        }
        break;
    case 10:
    case 11:
        if (FrameId l = Pick(w, CtlListProc))
            ListStep(w, l, arg);
        break;
    case 12:
        if (!CtlWalkDecodes().empty()) {
            // A copy, so it holds even if the delivery changes the list of decodes. The entry is
            // not removed here, so the same decode can arrive again, or after its control is gone.
            auto d = CtlWalkDecodes()[arg % CtlWalkDecodes().size()];
            static const wchar_t* const TEXTS[] = {L"a", L"", L"long text that wraps a little", L"x"};
            FrameTextDeliverDecoded(d.first, d.second, TEXTS[arg % 4]);
        }
        break;
    case 13:
        // Notifications 6 to 19 (list, slider, progress), or none.
        s_destroyOn = arg % 4 == 0 ? 0 : (6 + arg % 14) | (arg & 0x80 ? 0x100 : 0);
        break;
    case 14: {
        const uint32_t set = w.Next() & 1;
        FrameSetFontSet(set, 0);
        break;
    }
    default:
        if (FrameId any = PickAny(w)) {
            if (arg & 1)
                FrameDestroy(any);
        }
        // The passes run right after a possible destroy, so they meet the tree in that state. Ids
        // can be issued again after this one, so an old entry may then name a new frame.
        FrameUpdatePass(16 + arg % 200);
        FrameLayoutPass();
        FrameContentUpdate(0.016f);  // the paints (no models on the host)
        FrameTimerPass();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return CtlWalkInit(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Many inputs run in one process. Without these resets a result would depend on the inputs
    // before it and could not be reproduced alone.
    s_parent = 0;
    s_destroyOn = 0;
    CtlWalkRun(data, size, Step);
    s_frames.clear();
    return 0;
}
