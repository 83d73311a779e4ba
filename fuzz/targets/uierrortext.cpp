// Error texts from records of any kind with arbitrary values.  The input is
// read in order, little endian, zeros past its end:
//   kind selector byte: below 0xE0 one of the kinds with texts of their own
//     (selector % 13), else the u32 that follows is the kind;
//   the record: code u32, name 64 UTF-16 units (terminated or not), flags
//     u32, territory i32, the four diagnostics (i16, u16, u16, i16),
//     suspension minutes and type u32, the record's server (24 bytes),
//     service sub-code u32;
//   a byte whose bit 0 gives the record a detail: the detail's name (64
//     units) and server (24 bytes);
//   the reconnect record's server (24 bytes) and the home territory i32.
// Every result is a valid coded string and the reported code is the
// record's, or a service code times 10000 plus its sub-code.
#include "base/rtl/err.h"
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "vx/ui/uierror.h"
#include "vx/ui/uilinks.h"

#include <stdint.h>
#include <string.h>

namespace {

const uint32_t s_kinds[] = {13, 14, 16, 18, 22, 29, 30, 35, 37, 55, 59, 60, 203};

struct Reader {
    const uint8_t* p;
    size_t         left;
    void Bytes(void* out, size_t bytes) {
        size_t n = bytes < left ? bytes : left;
        memcpy(out, p, n);
        memset((uint8_t*)out + n, 0, bytes - n);
        p += n;
        left -= n;
    }
    uint32_t U32() {
        uint32_t v;
        Bytes(&v, 4);
        return v;
    }
    uint16_t U16() {
        uint16_t v;
        Bytes(&v, 2);
        return v;
    }
    uint8_t U8() {
        uint8_t v;
        Bytes(&v, 1);
        return v;
    }
};

NetAddress s_reconnect;
int32_t    s_home;

const UiLinks* Links() {
    static UiLinks s_links = [] {
        UiLinks links = LinksProgram<UiLinks>();
        links.gcGetHomeTerritory = [] { return (int)s_home; };
        links.missionReconnectGetServer = [](NetAddress* address) { *address = s_reconnect; };
        return links;
    }();
    return &s_links;
}

void CheckValid(const wchar_t* coded) { ASSERT_TEXT(coded && TextValidateCoded(coded), "error texts are valid"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    Reader in = {data, size};
    uint8_t selector = in.U8();
    uint32_t kind = selector < 0xE0 ? s_kinds[selector % (sizeof(s_kinds) / sizeof(s_kinds[0]))] : in.U32();

    UiErrorRecord record = {};
    record.code = in.U32();
    in.Bytes(record.name, sizeof(record.name));
    record.flags = in.U32();
    record.territory = (int32_t)in.U32();
    record.diag0 = (int16_t)in.U16();
    record.diag1 = in.U16();
    record.diag2 = in.U16();
    record.diag3 = (int16_t)in.U16();
    record.banMinutes = in.U32();
    record.banType = in.U32();
    in.Bytes(&record.address, sizeof(record.address));
    record.subCode = in.U32();
    UiErrorDetail detail = {};
    if (in.U8() & 1) {
        in.Bytes(detail.name, sizeof(detail.name));
        in.Bytes(&detail.address, sizeof(detail.address));
        record.detail = &detail;
    }
    in.Bytes(&s_reconnect, sizeof(s_reconnect));
    s_home = (int32_t)in.U32();

    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    LinksSet<UiLinks>(Links());

    uint32_t code = 0;
    CheckValid(UiErrorGetText(kind, &record, &code));
    bool service = record.code == UI_ERROR_CODE_SERVICE || record.code == UI_ERROR_CODE_SERVICE_ALT;
    ASSERT_TEXT(code == record.code ||
                    (service && code == record.code * UI_ERROR_SUBCODE_SCALE + record.subCode),
                "the reported code is the record's or its service sub-code");
    CheckValid(UiErrorGetCodeText(record.code));
    CheckValid(UiErrorGetBanText(record.banMinutes, record.banType));
    CheckValid(UiErrorGetServiceText(&record, &code));
    CheckValid(UiErrorGetTerritoryText(record.territory, &record.address, nullptr));

    LinksSet<UiLinks>(nullptr);
    TextBufferRecycle();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
