#include "vx/ui/store/storeinput.h"

#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frinput.h"
#include "vx/ui/uictlbase.h"

namespace {

bool IsMarkup(wchar_t c) { return c == L'<' || c == L'>'; }

class InputFilter : public UiCtlBase {
public:
    void OnKeyInput(const FrameMsgChar* ch) override {
        if (ch && ch->character < 0x10000 && IsMarkup((wchar_t)ch->character))
            Answer(1);
    }
    // The box tells itself of a change before its parent hears it; setting
    // the cleaned text tells again, with nothing left to strip.  The copy is
    // wiped: the box may hold a card number.
    void OnNotifySelf(const FrameMsgNotify* n, uint32_t*) override {
        if (!n || n->notifyId != CTL_EDIT_NOTIFY_CHANGED)
            return;
        const FrameId   id = frameId;
        const uint32_t  length = CtlEditGetLength(id);
        TArray<wchar_t> text;
        text.SetCount(length + 1);
        CtlEditGetText(id, length + 1, text.Ptr());
        unsigned kept = 0;
        bool     stripped = false;
        for (unsigned i = 0; i < length && text[i]; ++i) {
            if (IsMarkup(text[i]))
                stripped = true;
            else
                text[kept++] = text[i];
        }
        if (stripped) {
            text[kept] = 0;
            CtlEditSetText(id, text.Ptr());
        }
        MemWipe(text.Ptr(), text.Count() * sizeof(wchar_t));
    }
};

}  // namespace

int32_t StoreInputFilterProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<InputFilter>(hdr, payload, reply);
}
