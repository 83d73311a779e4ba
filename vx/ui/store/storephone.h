// The pay-by-phone page: the store buys one product (the cart's phone row)
// by a code the player gets from an outside payment service.  The page asks
// the login server for the product's phone information, slides the chosen
// option's code panel in, and sends the typed code as a phone purchase; the
// store window handles the purchase reply.  The service's terms, privacy and
// support pages open in the browser, only from the page table below.
//
// The phone information (code 190) is outside data: it is read only at its
// record's size, its texts are copied bounded from their fields and always
// terminated, and its country code only selects a row of the page table.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    STORE_PHONE_CHILD_OPTION = 0,  // .. 1
    STORE_PHONE_CHILD_PANEL = 2,   // .. 3
    STORE_PHONE_CHILD_BUSY = 4,    // while the phone information is awaited
};
constexpr unsigned STORE_PHONE_OPTIONS = 2;
constexpr uint32_t STORE_PHONE_OPTION_NONE = 2;
// The page's notification to the store when the phone information reports an
// error; data: the const GcStoreProductInfoRecord*, valid during the call.
constexpr uint32_t STORE_PHONE_NOTIFY_ERROR = 6;
// The typed code: at most this many characters are sent.
constexpr unsigned STORE_PHONE_CODE_CHARS = 17;

// Code panel children.
enum : int32_t {
    STORE_PHONE_PANEL_SUBMIT = 0,
    STORE_PHONE_PANEL_DIVIDER_LOW = 1,
    STORE_PHONE_PANEL_DIVIDER_HIGH = 2,
    STORE_PHONE_PANEL_PICTURE = 3,
    STORE_PHONE_PANEL_BADGE = 4,  // panel 0 in country "GB" only
    STORE_PHONE_PANEL_LOGO = 5,
    STORE_PHONE_PANEL_CODE = 6,
    STORE_PHONE_PANEL_PRICE = 7,
    STORE_PHONE_PANEL_NAME = 8,
    STORE_PHONE_PANEL_INSTRUCTIONS = 9,
    STORE_PHONE_PANEL_STEPS_LINK = 10,  // panel 0 only
    STORE_PHONE_PANEL_NOTE = 11,
    STORE_PHONE_PANEL_NOTE_LOW = 12,
    STORE_PHONE_PANEL_PRIVACY = 13,
    STORE_PHONE_PANEL_SUPPORT = 14,
    STORE_PHONE_PANEL_TERMS = 15,
    STORE_PHONE_PANEL_STEPS = 17,  // the step guide, while open
};
constexpr int32_t STORE_PHONE_STEPS_CLOSE = 14;  // the guide's button

// Messages: to an option button, its StorePriceRecord; to a code panel,
// reset, the phone information (const GcStoreProductInfoRecord*) and its
// StorePriceRecord.
constexpr uint32_t STORE_PHONE_OPTION_MSG_PRICE = 70;
constexpr uint32_t STORE_PHONE_PANEL_MSG_RESET = 70;
constexpr uint32_t STORE_PHONE_PANEL_MSG_INFO = 71;
constexpr uint32_t STORE_PHONE_PANEL_MSG_PRICE = 72;

int32_t StorePhonePageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t StorePhoneOptionProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t StorePhoneCodePanelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Create parameter: the instruction text (copied at creation).
int32_t StorePhoneStepsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The service's pages: three kinds, each 24 entries in three groups of
// eight (panel 0, panel 1, either panel in country "DE"); entries 2 to 7
// are always empty.
enum : unsigned {
    STORE_PHONE_PAGE_TERMS = 0,
    STORE_PHONE_PAGE_PRIVACY = 1,
    STORE_PHONE_PAGE_SUPPORT = 2,
    STORE_PHONE_PAGE_KINDS = 3,
};
constexpr unsigned STORE_PHONE_PAGE_ENTRIES = 24;
constexpr unsigned STORE_PHONE_ADDRESS_CHARS = 256;
constexpr unsigned STORE_PHONE_HOST_CHARS = 64, STORE_PHONE_KEY_CHARS = 32, STORE_PHONE_ID_CHARS = 32;

// The product slot of a store row within a group (rows 37 to 42 are 0, 19
// is 1, 55 is 2, 49 to 53 are 3 to 7), or -1.
int StorePhoneSlot(uint32_t row);
// The entry of a slot: 16 + slot in country 1 ("DE"), else slot on panel 0
// and slot + 8 on panel 1.
unsigned StorePhoneEntry(unsigned slot, uint32_t panel, uint32_t country);
// The https address of an entry of a kind into out, or empty for an empty
// entry (and for a kind or entry past the table).
void StorePhonePageAddress(unsigned kind, unsigned entry, char* out, unsigned chars);

// Deployment settings: the service's host, the merchant page key and the 24
// page identifiers joined by commas (entries 2 to 7 must be empty).  A null
// or empty argument keeps its current value.  False, logged and nothing
// changed, when the host is not a host name, the key or an identifier holds
// other than letters, digits, '-' and '_', or the identifiers are not 24.
bool StorePhoneConfigure(const wchar_t* host, const wchar_t* key, const wchar_t* ids);
// Back to the built-in placeholders (under the reserved ".invalid" domain).
void StorePhoneConfigureDefaults();
