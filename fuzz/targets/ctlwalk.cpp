// Controls driven by the input's bytes: buttons, text buttons, texts and
// message boxes are made, clicked, pressed, keyed, given texts and decodes
// (some with a link, which a box's markup view shows and which is then
// clicked), and their parents destroy them (or themselves) at chosen
// notifications.
// Nothing of a destroyed control may be touched afterwards: the sanitizers
// catch a use after free, a failed assertion aborts.
#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameplaceint.h"
#include "fuzz/targets/ctlwalkrun.h"

#include <vector>

namespace {

enum Kind { BUTTON, TEXT_BUTTON, TEXT, BOX };

struct Control {
    FrameId id;
    Kind    kind;
};

std::vector<Control> s_controls;
FrameId  s_parent;
uint32_t s_destroyOn;  // notification id (0: none); bit 8: the parent goes instead

int32_t ParentProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && payload && s_destroyOn) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->notifyId == (s_destroyOn & 0xFF))
            FrameDestroy((s_destroyOn & 0x100) ? hdr->frameId : n->frameId);
    }
    return FrameDefProc(hdr, payload, reply);
}

// The box's owner class names the box as its base.
int32_t BoxOwnerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE) {
        *((const FrameMsgQueryBase*)payload)->baseProc = DlgMsgProc;
        return 0;
    }
    return FrameDefProc(hdr, payload, reply);
}

// Ids are issued again after an update pass: an entry is live while its id
// names a frame of its own kind.
bool IsLive(const Control& c) {
    static const FrameProc procs[] = {CtlBtnProc, CtlTextBtnProc, CtlTextProc, DlgMsgProc};
    return FrameIsValid(c.id) && FrameHasClass(c.id, procs[c.kind]);
}

const Control* Pick(Walk& w) {
    std::vector<Control> live;
    for (const Control& c : s_controls)
        if (IsLive(c))
            live.push_back(c);
    s_controls = live;
    if (s_controls.empty())
        return nullptr;
    return &s_controls[w.Next() % s_controls.size()];
}

void Step(Walk& w) {
    static const uint32_t keys[] = {CTL_KEY_ENTER, CTL_KEY_SPACE, CTL_KEY_ESCAPE, CTL_KEY_TAB, CTL_KEY_PAD_ENTER,
                                    'S', '1'};
    if (!FrameIsValid(s_parent)) {
        s_parent = FrameCreate(0, 0, 0, ParentProc, 0, nullptr);
        FrameSetRect(s_parent, {0, 0}, {1024, 768});
        FrameAddClass(s_parent, CtlDefDlgProc, 0);
    }
    const uint32_t op = w.Next() % 12;
    const uint32_t arg = w.Next();
    const float x = (float)(arg % 8) * 100 + 20, y = (float)(arg / 8 % 8) * 80 + 20;
    switch (op) {
    case 0: {
        static const uint32_t bits[] = {CTL_BTN_STYLE_CHECKBOX, CTL_BTN_STYLE_RADIO, CTL_BTN_STYLE_GROUP,
                                        CTL_BTN_STYLE_CLICK_ON_PRESS, CTL_BTN_STYLE_ESCAPE, CTL_BTN_STYLE_DEFAULT,
                                        CTL_STYLE_FOCUSABLE, CTL_BTN_STYLE_ENTER};
        uint32_t style = 0, pick = w.Next();
        for (unsigned i = 0; i < 8; ++i)
            style |= (pick >> i & 1) ? bits[i] : 0;
        FrameId b = FrameCreate(s_parent, style, (int32_t)s_controls.size(), CtlBtnProc, 0, nullptr);
        if (b) {
            FrameSetRect(b, {x, y}, {80, 20});
            CtlBtnSetText(b, (arg & 1) ? L"_save" : L"_1st");
            s_controls.push_back({b, BUTTON});
        }
        break;
    }
    case 1: {
        uint32_t style = (arg & 1 ? CTL_TEXTBTN_STYLE_NOTIFY_ON_PRESS : 0) | (arg & 2 ? CTL_STYLE_FOCUSABLE : 0);
        // The control copies the coded string before the next encode.
        FrameId b = FrameCreate(s_parent, style, 50, CtlTextBtnProc, (uintptr_t)TextEncode(arg), nullptr);
        if (b) {
            FrameSetRect(b, {x, y}, {80, 20});
            s_controls.push_back({b, TEXT_BUTTON});
        }
        break;
    }
    case 2: {
        FrameId t = FrameCreate(s_parent, 0, 60, CtlTextProc, 0, nullptr);
        if (t) {
            CtlTextSetCodedText(t, TextEncode(arg));
            s_controls.push_back({t, TEXT});
        }
        break;
    }
    case 3: {
        uint32_t style = (w.Next() << 12) & 0x5FF000;
        // The box copies its text before the next encode.
        FrameId box = FrameCreate(s_parent, style, 70, BoxOwnerProc, (arg & 4) ? (uintptr_t)TextEncode(arg) : 0,
                                  nullptr);
        if (box) {
            FrameSetRect(box, {x, y}, {0, 0});
            s_controls.push_back({box, BOX});
        }
        break;
    }
    case 4:
        if (const Control* c = Pick(w)) {
            if (c->kind == BUTTON || c->kind == TEXT_BUTTON)
                CtlSendPtr(c->id, c->kind == BUTTON ? CTL_BTN_MSG_CLICK : CTL_TEXTBTN_MSG_CLICK, nullptr);
            else if (c->kind == BOX && (arg & 2)) {
                // The first link of the box's markup text, when it has one.
                const FrameId view = FrameGetChild(c->id, DLG_MSG_CHILD_TEXT);
                const FrameId page = view ? CtlViewGetPage(view) : 0;
                if (const FrameId link = page ? FrameGetChild(page, CTL_TEXTML_CHILD_ANCHOR) : 0)
                    CtlSendPtr(link, CTL_TEXTBTN_MSG_CLICK, nullptr);
            } else if (c->kind == BOX && FrameGetChild(c->id, 2))
                CtlBtnClick(FrameGetChild(c->id, 2));
        }
        break;
    case 5:
        Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, x + 5, y + 5, 0);
        Mouse(EVENT_MOUSE_DOWN, arg >> 7, x + 5, y + 5, 1u << (arg >> 7));
        break;
    case 6:
        Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, x + 5, y + 5, arg & 1);
        break;
    case 7:
        Mouse(EVENT_MOUSE_UP, arg & 1, x + 5, y + 5, 0);
        break;
    case 8:
        FrameKeyDown(keys[arg % 7], arg >> 7, (arg >> 3) & 7);
        FrameKeyUp(keys[arg % 7], 0, 0);
        break;
    case 9:
        if (!CtlWalkDecodes().empty()) {
            auto d = CtlWalkDecodes()[arg % CtlWalkDecodes().size()];
            FrameTextDeliverDecoded(d.first, d.second, (arg & 0x80) ? L"Go <a=7>to Ash</a> now" : L"Ash");
        }
        break;
    case 10:
        s_destroyOn = arg % 12 < 6 ? 0 : (arg % 12) | (arg & 0x100 ? 0x100 : 0) | (arg & 0x80 ? 0x100 : 0);
        break;
    default:
        if (const Control* c = Pick(w)) {
            if (arg & 1) {
                FrameDestroy(c->id);
            } else if (c->kind == BUTTON) {
                const float period = 0.5f;
                CtlBtnSetFlash(c->id, (arg & 2) ? &period : nullptr);
            } else {
                FrameSetFocus(c->id);
            }
        }
        CtlWalkPasses();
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
    CtlWalkRun(data, size, Step);
    s_controls.clear();
    return 0;
}
