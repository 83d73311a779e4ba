// Form files from arbitrary bytes: the input is UTF-16LE form text (it must
// start with the byte-order mark).  Its forms are added to an empty table,
// applied to a frame whose children are named "A" to "F" and to the root,
// and the frames are laid out on a 1024 x 768 screen and measured.
#include "base/rtl/err.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"

#include <stdint.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 14)
        return 0;
    unsigned chars = (unsigned)(size / 2);
    TArray<wchar_t> text;
    text.SetCount(chars);
    memcpy(text.Ptr(), data, (size_t)chars * 2);
    if (text[0] != 0xFEFF)
        return 0;

    FrameRootCreate();
    FrameSetScreenSize(1024, 768);
    FrameFormsParseText(text.Ptr(), chars);
    FrameId parent = FrameCreate(0, 0, 1, nullptr, 0, L"Form");
    FrameSetRect(parent, Vec2{10, 20}, Vec2{500, 400});
    const wchar_t* names[] = {L"A", L"B", L"C", L"D", L"E", L"F"};
    FrameId kids[6];
    for (unsigned i = 0; i < 6; ++i)
        kids[i] = FrameCreate(parent, i == 5 ? FRAME_STYLE_POPUP : 0, (int32_t)i, nullptr, 0, names[i]);
    FrameApplyForm(parent, L"Form");
    FrameApplyForm(0, L"Screen");
    FrameLayoutPass();
    FrameMeasureUnbounded(parent);
    for (FrameId kid : kids) {
        int32_t w, h;
        FrameGetDefaultSize(kid, &w, &h);
        FrameInvalidateSize(kid);
    }
    FrameLayoutPass();
    FrameRootDestroy();
    FrameReleaseIds();
    FrameFormsReset();
    return 0;
}
