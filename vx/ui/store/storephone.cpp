/*
 * Runs payment by phone: the buyer takes one of two options, the page requests that option's
 * product information, shows the matching code panel and sends the typed code as an order.
 * PhonePage owns the two PhoneOption buttons and two CodePanel frames, which reach it by
 * notifications and get prices and information by messages. A choice sets m_awaiting and disables
 * the page until OnPhoneInfo takes the reply. A panel's links turn the cart's row, the option and
 * the country into an address built from s_pages, which StorePhoneConfigure replaces as a whole.
 * PhoneSteps is a guide opened over a panel.
 */
#include "vx/ui/store/storephone.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/links.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/login/gcstoremsg.h"
#include "vx/const/conststore.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/store/storebutton.h"
#include "vx/ui/store/storeorder.h"
#include "vx/ui/store/storeprice.h"
#include "vx/ui/store/storerecord.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsgstore.h"

#include <math.h>
#include <utility>

namespace {

// As the first id out of range, this value also stands for "no product" in m_item and
// PhoneProduct.
constexpr uint32_t STORE_PRODUCTS = 78;  // server product ids below this
constexpr uint32_t CHILD_STYLE = 0x300, BUSY_STYLE = 0x30, STEPS_STYLE = 0x30;
constexpr uint32_t SUBMIT_STYLE = 0x20300, CLOSE_STYLE = 0x26300;
constexpr uint32_t CODE_STYLE = 0x800300 | CTL_EDIT_STYLE_SECRET;  // digits; a payment code is a secret
constexpr int32_t  TEXT_STYLE = 7;
// The sender decides the meaning. An option sends 7 when pressed, and 6 from it asks whether it is
// the chosen one; a code panel sends 6 with a pointer to the typed code.
constexpr uint32_t NOTIFY_ACTION = 6, NOTIFY_PRESS = 7;
constexpr float    SMOOTH_START = 1.0f, SMOOTH = 0.25f, FADE_SECONDS = 0.25f;
constexpr uint32_t COUNTRY_GB = 0, COUNTRY_DE = 1;

constexpr TextId TEXT_PROCESSING = 41250, TEXT_SUBMIT = 31, TEXT_STEPS_LINK = 63256, TEXT_NOTE = 78153,
                 TEXT_NOTE_LOW = 63046, TEXT_PRIVACY = 63437, TEXT_SUPPORT = 68152, TEXT_TERMS = 63436,
                 TEXT_STEPS_INTRO = 63377, TEXT_CLOSE = 40;
constexpr TextId TEXT_OPTION[STORE_PHONE_OPTIONS] = {71949, 71950};
constexpr TextId TEXT_INSTRUCTIONS[STORE_PHONE_OPTIONS] = {63045, 77599};
constexpr TextId TEXT_STEPS[5] = {63426, 63427, 63433, 63434, 63435};
constexpr uint32_t ART_OPTION[STORE_PHONE_OPTIONS] = {329731, 329733};
constexpr uint32_t ART_DIVIDER = 200559, ART_PICTURE = 329739, ART_BADGE = 329737, ART_LOGO = 329735,
                   ART_STEPS = 327195;
constexpr float    PANEL_WIDTH = 575, PANEL_HEIGHT = 406, PANEL_MARGIN = 25;
constexpr float    STEP_COLUMN = 150, OPTION_SIZE = 128, OPTION_INSET = 20;
// One picture and one text per step: the introduction and the five entries of TEXT_STEPS.
constexpr unsigned STEPS = 6;

const UiLinks& Links() { return LinksGet<UiLinks>(); }

// An image control showing a part (pos, size in pixels) of an art file of
// artSize pixels at the part's size.
FrameId RegionImageCreate(FrameId parent, int32_t code, uint32_t art, Vec2 artSize, Vec2 pos, Vec2 size) {
    // The part is given to the image as fractions of the art file. The badge, 222 x 27 pixels of a
    // 256 x 32 file, becomes a texture size of about 0.867 x 0.844 at offset 0, 0.
    const FrameId image = FrameCreate(parent, CHILD_STYLE, code, CtlImgProc, 0, nullptr);
    if (!image)
        return 0;
    HGrMaterial material = UiArtFileMaterial(art);
    CtlImgSetTexture(image, material, size, Vec2{size.x / artSize.x, size.y / artSize.y},
                     Vec2{pos.x / artSize.x, pos.y / artSize.y});
    // The material handle belongs to this function and is closed once the image has been given it.
    HandleCloseSafe(material);
    return image;
}

// The coded text travels as the create parameter. Null makes an empty control whose text comes
// later with CTL_TEXTML_MSG_SET_CODED_TEXT.
FrameId MarkupCreate(FrameId parent, uint32_t style, int32_t code, const wchar_t* coded) {
    return FrameCreate(parent, style, code, CtlTextMlProc, (uintptr_t)coded, nullptr);
}

// The root's size: the screen the page's children glide across.
Vec2 Screen() {
    Vec2 size = {0, 0};
    FrameGetLayoutInfo(0, nullptr, &size, nullptr, nullptr);
    return size;
}

// Copies a text field of the phone information (units long, maybe without
// its terminator) into out, terminated.
void CopyField(TArray<wchar_t>* out, const wchar_t* field, unsigned units) {
    // The array is reused, so what an earlier reply left must go first. The bound is tested before
    // the unit is read: a field of 4 units with no terminator gives 5 elements, the last one 0.
    out->Clear();
    for (unsigned i = 0; i < units && field[i]; ++i)
        out->Add(field[i]);
    out->Add(0);
}

// ---- The service's pages -------------------------------------------------------

const char* const s_pagePaths[STORE_PHONE_PAGE_KINDS] = {"terms.aspx", "privacy.aspx", "support.aspx"};
// Entries come in groups of eight slots: 0 to 7 for option 0, 8 to 15 for option 1, and from 16 on
// for Germany, whatever the option.
constexpr unsigned FIRST_LANGUAGE_ENTRY = 16;

// Plain arrays, so the whole configuration can be copied, changed on the side and put back by
// assignment.
struct PhonePages {
    char host[STORE_PHONE_HOST_CHARS];
    char key[STORE_PHONE_KEY_CHARS];
    char ids[STORE_PHONE_PAGE_ENTRIES][STORE_PHONE_ID_CHARS];
};
// Placeholders under the reserved ".invalid" domain until a deployment names
// the service's host and its merchant pages.
PhonePages DefaultPages();
// DefaultPages is defined further down, in the same unnamed namespace. It has to be declared here
// because this initialiser calls it.
PhonePages s_pages = DefaultPages();

// Slots 2 to 7 of option 0 outside Germany have no page. StorePhoneConfigure insists that these
// entries are empty, and StorePhonePageAddress gives no address for them.
bool EntryAlwaysEmpty(unsigned entry) { return entry >= 2 && entry < 8; }

// ASCII only, whatever the locale, so a name can stand in an address without escaping and be
// narrowed without loss.
bool IsNameChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_';
}

// Letters, digits, '-' and '_' only, shorter than chars; copied narrow.
bool TakeName(const wchar_t* text, unsigned length, char* out, unsigned chars) {
    // Equal length is refused too, because the terminator needs the last place. A length of 0
    // passes and gives an empty name. After a refusal out may be half written, so callers pass a
    // copy they can drop.
    if (length >= chars)
        return false;
    for (unsigned i = 0; i < length; ++i) {
        if (!IsNameChar(text[i]))
            return false;
        out[i] = (char)text[i];
    }
    out[length] = 0;
    return true;
}

// Labels of letters, digits and '-' joined by single dots.
bool TakeHost(const wchar_t* text, char* out, unsigned chars) {
    // n counts all characters, label those since the last dot. So "a.b" passes, while "a..b", ".a"
    // and "a." are refused. A colon or slash is refused as well, which keeps ports and paths out.
    unsigned n = 0, label = 0;
    for (; text[n]; ++n) {
        const wchar_t c = text[n];
        // Keeps one place for the terminator: with chars 4, the fourth character (n = 3) is
        // refused.
        if (n + 1 >= chars)
            return false;
        if (c == L'.') {
            if (!label)
                return false;
            label = 0;
        } else if (IsNameChar(c) && c != L'_') {
            ++label;
        } else {
            return false;
        }
        out[n] = (char)c;
    }
    out[n] = 0;
    // An empty text fails on n, a trailing dot on label.
    return n && label;
}

}  // namespace

// Maps a store row to its place within a group of page entries. Rows 37 to 42 share slot 0; a row
// not named here gives -1, which callers must test before using it as an index.
int StorePhoneSlot(uint32_t row) {
    if (row >= 37 && row <= 42)
        return 0;
    switch (row) {
    case 19: return 1;
    case 55: return 2;
    case 49: return 3;
    case 50: return 4;
    case 51: return 5;
    case 52: return 6;
    case 53: return 7;
    default: return -1;
    }
}

// For slot 3, option 0 gives entry 3, option 1 gives entry 11, and Germany gives entry 19 with
// either option. The country is tested first because it outranks the option.
unsigned StorePhoneEntry(unsigned slot, uint32_t panel, uint32_t country) {
    if (country == COUNTRY_DE)
        return FIRST_LANGUAGE_ENTRY + slot;
    return panel == 1 ? slot + 8 : slot;
}

void StorePhonePageAddress(unsigned kind, unsigned entry, char* out, unsigned chars) {
    if (!ALWAYS(out && chars))
        return;
    // Emptied before the checks, so a refusal leaves an empty string, the sign by which OpenPage
    // knows there is nothing to open.
    out[0] = 0;
    // The bounds come first: they guard the reads of ids[entry] and s_pagePaths[kind]. An entry
    // left empty by the configuration counts as having no page, and so does a missing host or key.
    if (kind >= STORE_PHONE_PAGE_KINDS || entry >= STORE_PHONE_PAGE_ENTRIES || EntryAlwaysEmpty(entry) ||
        !s_pages.ids[entry][0] || !s_pages.host[0] || !s_pages.key[0])
        return;
    // The identifier is the value of the configured key; entries from 16 on also ask for a
    // language. With the default pages, entry 17 sends 9117 and the language parameter, entry 9
    // sends 9109 alone.
    StrPrintf(out, chars, "https://%s/%s?%s=%s%s", s_pages.host, s_pagePaths[kind], s_pages.key, s_pages.ids[entry],
              entry >= FIRST_LANGUAGE_ENTRY ? "&langID=2" : "");
}

// All or nothing: the arguments are checked into a copy, and s_pages changes only when each of
// them has passed. A null or empty argument keeps the value in force. A good host given with a bad
// key is therefore dropped too, and the result is false.
bool StorePhoneConfigure(const wchar_t* host, const wchar_t* key, const wchar_t* ids) {
    PhonePages pages = s_pages;
    if (host && host[0] && !TakeHost(host, pages.host, STORE_PHONE_HOST_CHARS)) {
        LogMsg(LOG_WARNING, L"Store: the phone payment host '%s' is not a host name; it is ignored", host);
        return false;
    }
    if (key && key[0] && !TakeName(key, StrLen(key), pages.key, STORE_PHONE_KEY_CHARS)) {
        LogMsg(LOG_WARNING, L"Store: the phone payment page key '%s' is refused", key);
        return false;
    }
    if (ids && ids[0]) {
        // The list is cut at commas in one pass, start marking where the current entry begins. In
        // "12,34" the comma at 2 closes entry 0 and the terminator at 5 closes entry 1, which
        // began at 3.
        unsigned entry = 0, start = 0;
        for (unsigned i = 0;; ++i) {
            if (ids[i] && ids[i] != L',')
                continue;
            // The index is tested before ids[entry] is written, so a list that is too long stops
            // here. Entries 2 to 7 must be empty, which the list shows as commas in a row; another
            // entry may be empty too and then has no page.
            const bool fits = entry < STORE_PHONE_PAGE_ENTRIES &&
                              TakeName(ids + start, i - start, pages.ids[entry], STORE_PHONE_ID_CHARS) &&
                              (!EntryAlwaysEmpty(entry) || i == start);
            if (!fits) {
                LogMsg(LOG_WARNING, "Store: the phone payment page identifiers are refused at entry %u", entry);
                return false;
            }
            ++entry;
            start = i + 1;
            // Tested after the entry is taken, so the last one counts without a comma behind it. A
            // trailing comma adds an empty entry.
            if (!ids[i])
                break;
        }
        // Only a short list gets here with a wrong count; a long one was refused in the loop. A
        // partial list would leave old identifiers among the new ones.
        if (entry != STORE_PHONE_PAGE_ENTRIES) {
            LogMsg(LOG_WARNING, "Store: %u phone payment page identifiers instead of %u; they are ignored", entry,
                   STORE_PHONE_PAGE_ENTRIES);
            return false;
        }
    }
    // The only place where a configuration takes effect, after the last check that can fail.
    s_pages = pages;
    return true;
}

// Drops the configured host, key and identifiers together.
void StorePhoneConfigureDefaults() { s_pages = DefaultPages(); }

namespace {

// Starts from zeroes, so the entries skipped below stay empty strings. The others are numbered by
// their index: entry 0 gets 9100 and entry 8 gets 9108.
PhonePages DefaultPages() {
    PhonePages pages = {};
    StrCopy(pages.host, "pay.vexholm.invalid", STORE_PHONE_HOST_CHARS);
    StrCopy(pages.key, "PayWindowId", STORE_PHONE_KEY_CHARS);
    for (unsigned entry = 0; entry < STORE_PHONE_PAGE_ENTRIES; ++entry)
        if (!EntryAlwaysEmpty(entry))
            StrPrintf(pages.ids[entry], STORE_PHONE_ID_CHARS, "%u", 9100 + entry);
    return pages;
}

// ---- The page -------------------------------------------------------------------

struct Glide {
    float smooth;
    // value is where the frame is drawn now and target where it is heading. Setting both makes it
    // jump, setting target alone makes it glide. velocity is carried from one frame to the next by
    // the damping.
    Vec2  value, target, velocity;
};

// The page has at most one option chosen and waits for at most one reply that it will accept.
// m_chosen, m_row and m_awaiting hold that state; the four glides move the option buttons and the
// panels independently of it.
class PhonePage : public UiCtlBase {
public:
    // The children are made first, because placing them needs their measured sizes. Refresh comes
    // last: it sends them prices and may already request product information.
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        for (uint32_t o = 0; o < STORE_PHONE_OPTIONS; ++o) {
            // The option number is the create parameter as well as the offset of the child code,
            // so button, panel and glide of one option share an index.
            FrameCreate(id, CHILD_STYLE, STORE_PHONE_CHILD_OPTION + (int32_t)o, StorePhoneOptionProc, o, nullptr);
            if (const FrameId panel = FrameCreate(id, CHILD_STYLE, STORE_PHONE_CHILD_PANEL + (int32_t)o,
                                                  StorePhoneCodePanelProc, o, nullptr))
                FrameShow(panel, 0);
        }
        for (Glide& g : m_glides)
            g = {SMOOTH_START, {0, 0}, {0, 0}, {0, 0}};
        // The pre-render message drives the glides, and the application event brings the product
        // information.
        FrameMsgSubscribe(id, FRAME_MSG_PRE_RENDER);
        FrameMsgSubscribe(id, FRAME_MSG_APP_EVENT);
        UiMsgSubscribe<UI_MSG_STORE_PAY_BY_PHONE>(id);
        ResetPositions();
        CentreOptions();
        StoreShopCart* cart = StoreGetCart();
        m_item = cart ? cart->GetPhoneProductId() : STORE_PRODUCTS;
        Refresh(cart ? cart->GetPhoneRow() : STORE_ROW_NONE);
        // Refresh sends messages and perhaps a request, so the frame is checked again before it is
        // used.
        if (FrameIsValid(id))
            FrameSetMouseFlags(id, 0, ~0u);
    }
    // Moves the four children one step closer to their targets. Without a payload the time step is
    // 0.
    void OnPreRender(const void* payload) override {
        const float dt = payload ? *(const float*)payload : 0;
        // i serves as glide index and child code at once, so the child codes of options and panels
        // have to match the order of the GLIDE_ values.
        for (unsigned i = 0; i < 4; ++i) {
            Glide& g = m_glides[i];
            g.value = MathSmoothDamp2d(g.value, g.target, &g.velocity, g.smooth, dt);
            const FrameId child = Child((int32_t)i);
            // The size is measured each time, so a child whose price text has changed gets its new
            // size here as well.
            if (child)
                FrameMoveRect(child, g.value, Size(child));
        }
    }
    void OnEvent(const FrameMsgAppEvent* event) override {
        if (event && event->code == GC_STORE_CODE_PRODUCT_INFO)
            OnPhoneInfo(event);
    }
    // Answers the page's own children. The code handed over by a panel is only on loan:
    // CodePanel::Submit wipes it as soon as the notification returns.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const int32_t code = n->controlId;
        if (code == STORE_PHONE_CHILD_OPTION || code == STORE_PHONE_CHILD_OPTION + 1) {
            const uint32_t option = (uint32_t)(code - STORE_PHONE_CHILD_OPTION);
            if (n->notifyId == NOTIFY_PRESS)
                ChooseOption(option);
            else if (n->notifyId == NOTIFY_ACTION && n->notifyData)
                *(uint32_t*)n->notifyData = m_chosen == option ? 1 : 0;
        } else if ((code == STORE_PHONE_CHILD_PANEL || code == STORE_PHONE_CHILD_PANEL + 1) &&
                   n->notifyId == NOTIFY_ACTION) {
            // The panels are numbered the other way round from the flag: the panel of option 0
            // passes 1, the panel of option 1 passes 0.
            Purchase(code == STORE_PHONE_CHILD_PANEL ? 1 : 0, (const wchar_t*)n->notifyData);
        }
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // The helper's result is null for a message of another kind, so only the pay-by-phone
        // broadcast refreshes the page.
        if (const UiMsgStoreRow* r = UiMsgPayload<UI_MSG_STORE_PAY_BY_PHONE>(msgId, payload))
            Refresh(r->row);
        return 0;
    }

private:
    enum { GLIDE_OPTION0, GLIDE_OPTION1, GLIDE_PANEL0, GLIDE_PANEL1 };

    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    static Vec2 Size(FrameId f) { return f ? FrameMeasure(f, Vec2{0, 0}) : Vec2{0, 0}; }
    Glide& Option(uint32_t o) { return m_glides[GLIDE_OPTION0 + o]; }
    Glide& Panel(uint32_t o) { return m_glides[GLIDE_PANEL0 + o]; }

    // Puts options and panels at their starting places at once, with no glide, by setting value
    // and target alike. On a 1600 x 900 screen a 575 x 406 panel waits at x 512.5, y 1306. The
    // first panel's size serves for both, as they measure the same.
    void ResetPositions() {
        const Vec2 W = Screen(), panel = Size(Child(STORE_PHONE_CHILD_PANEL));
        for (Glide& g : m_glides)
            g.smooth = SMOOTH;
        const Vec2 below[STORE_PHONE_OPTIONS] = {{0.33f * W.x, -100}, {0.66f * W.x, -100}};
        for (uint32_t o = 0; o < STORE_PHONE_OPTIONS; ++o) {
            Option(o).value = Option(o).target = below[o];
            Panel(o).value = Panel(o).target = Vec2{(W.x - panel.x) / 2, W.y + panel.y};
        }
    }
    // Sets targets only, so after ResetPositions the options glide in from y -100. On a screen
    // 1600 wide, options measured 128 wide head for x 464 and 992.
    void CentreOptions() {
        const Vec2 W = Screen();
        const float at[STORE_PHONE_OPTIONS] = {0.33f, 0.66f};
        for (uint32_t o = 0; o < STORE_PHONE_OPTIONS; ++o) {
            const Vec2 s = Size(Child(STORE_PHONE_CHILD_OPTION + (int32_t)o));
            Option(o).target = Vec2{at[o] * W.x - s.x / 2, W.y / 2 - s.y / 2};
        }
    }
    // Lines the options up in a column at x 10, leaving the middle to the panel. With a height of
    // 900 and options 200 tall they go to y 197 and 494.
    void DockOptions() {
        const Vec2 W = Screen();
        const float at[STORE_PHONE_OPTIONS] = {0.33f, 0.66f};
        for (uint32_t o = 0; o < STORE_PHONE_OPTIONS; ++o) {
            const Vec2 s = Size(Child(STORE_PHONE_CHILD_OPTION + (int32_t)o));
            Option(o).target = Vec2{10, at[o] * W.y - s.y / 2};
        }
    }
    // Sets value too, so the panel enters from y -1500 each time, wherever it was left, and glides
    // to the centre.
    void PlacePanel(uint32_t o) {
        const Vec2 W = Screen(), s = Size(Child(STORE_PHONE_CHILD_PANEL + (int32_t)o));
        Panel(o).value = Vec2{(W.x - s.x) / 2, -1500};
        Panel(o).target = Vec2{(W.x - s.x) / 2, (W.y - s.y) / 2};
    }

    // Starts the page over for a store row: no choice, everything back in place, new prices. The
    // row decides only whether the options are offered; product and prices come from the cart.
    void Refresh(uint32_t row) {
        StoreShopCart* cart = StoreGetCart();
        // The store's own broadcast may reach the page it has just made: the
        // request for this row is out already.
        if (m_awaiting && row == m_row)
            return;
        // Without a cart nothing counts as offered.
        const bool offered = cart && cart->IsOffered(row);
        // Must precede ChooseOption, which does nothing when the option asked for is already the
        // chosen one.
        m_chosen = STORE_PHONE_OPTION_NONE;
        ResetPositions();
        CentreOptions();
        // There is no choice to make for such a row: option 1 is taken at once and both buttons
        // are hidden below.
        if (!offered)
            ChooseOption(1);
        if (!FrameIsValid(frameId))
            return;
        for (uint32_t o = 0; o < STORE_PHONE_OPTIONS; ++o)
            FrameShow(Child(STORE_PHONE_CHILD_OPTION + (int32_t)o), offered);
        m_item = cart ? cart->GetPhoneProductId() : STORE_PRODUCTS;
        for (uint32_t o = 0; o < STORE_PHONE_OPTIONS; ++o) {
            // Cleared on each turn, so that without a cart the controls get a record of zeroes and
            // not the other option's prices.
            StorePriceRecord price = {};
            if (cart) {
                if (o == 0)
                    cart->GetPhonePricesB(price.prices);
                else
                    cart->GetPhonePricesC(price.prices);
                price.currency = cart->GetCurrency();
            }
            // The button and the panel of an option show the same record. It lives on the stack,
            // so the receivers may use it only during the call.
            FrameSendMsg(Child(STORE_PHONE_CHILD_OPTION + (int32_t)o), STORE_PHONE_OPTION_MSG_PRICE, &price, nullptr);
            FrameSendMsg(Child(STORE_PHONE_CHILD_PANEL + (int32_t)o), STORE_PHONE_PANEL_MSG_PRICE, &price, nullptr);
        }
    }

    // The cart's phone row and its product, or false (logged) when there is
    // none to pay for.
    static bool PhoneProduct(uint32_t* row, uint32_t* item) {
        // Both results are written even on failure, with values out of range when there is no
        // cart, so callers may read or log them.
        StoreShopCart* cart = StoreGetCart();
        *row = cart ? cart->GetPhoneRow() : STORE_ROW_NONE;
        *item = cart ? cart->GetPhoneProductId() : STORE_PRODUCTS;
        if (*row < STORE_ROWS && *item < STORE_PRODUCTS)
            return true;
        LogMsg(LOG_WARNING, "Store: no product to pay by phone (row %u, product %u)", *row, *item);
        return false;
    }

    // Takes an option and requests its product information; the panel appears only when
    // OnPhoneInfo gets the reply. Taking the chosen option again does nothing, and a number out of
    // range clears the choice.
    void ChooseOption(uint32_t o) {
        if (o == m_chosen)
            return;
        if (o >= STORE_PHONE_OPTIONS) {
            m_chosen = STORE_PHONE_OPTION_NONE;
            ResetPositions();
            CentreOptions();
            return;
        }
        uint32_t row = 0, item = 0;
        // Checked before anything changes, so a cart without a phone product leaves the earlier
        // choice in place.
        if (!PhoneProduct(&row, &item))
            return;
        // Recorded before the request goes out: if the store broadcasts the same row in answer,
        // Refresh sees m_awaiting and m_row and does not start again.
        m_chosen = o;
        m_row = row;
        m_awaiting = true;
        // The second argument is 1 for option 0 and 0 for option 1, the same flag that Purchase
        // sends with the code.
        Links().gcStoreProductInfo(item, o == 0 ? 1 : 0);
        if (!FrameIsValid(frameId))
            return;
        // Holds off a second choice while the reply is due; OnPhoneInfo enables the page again.
        FrameEnable(frameId, 0);
        // The box is found by its child code, so an old one has to go before another takes that
        // code.
        if (const FrameId old = Child(STORE_PHONE_CHILD_BUSY))
            FrameDestroy(old);
        if (const FrameId box = FrameCreate(frameId, BUSY_STYLE, STORE_PHONE_CHILD_BUSY, CtlTextProc, 0, nullptr)) {
            FrameAddClass(box, UiCtlDlgProc, 0);
            CtlTextSetCodedText(box, TextEncode(TEXT_PROCESSING));
        }
    }

    // Takes the reply to the request made by ChooseOption. The wait is ended before the outcome is
    // looked at, so an unreadable or refused reply also leaves the page enabled and without its
    // box.
    void OnPhoneInfo(const FrameMsgAppEvent* event) {
        if (!m_awaiting) {
            LogMsg(LOG_WARNING, "Store: phone information not asked for; ignored");
            return;
        }
        GcStoreProductInfoRecord info;
        const bool read = StoreReadProductInfo(event, &info);
        m_awaiting = false;
        FrameEnable(frameId, 1);
        if (const FrameId box = Child(STORE_PHONE_CHILD_BUSY))
            FrameDestroy(box);
        if (!read) {
            // Unreadable: no panel; the option may be taken again.
            m_chosen = STORE_PHONE_OPTION_NONE;
            return;
        }
        // Only logged: the information is still used, as the panel takes its prices from the cart.
        if (info.value >= STORE_CURRENCIES)
            LogMsg(LOG_WARNING, "Store: phone information in currency %u (not shown here)", info.value);
        if (info.result != 0) {
            // The record is on this function's stack, so the parent has to read what it needs
            // during the notification.
            FrameNotify(frameId, STORE_PHONE_NOTIFY_ERROR, (uintptr_t)&info, 0);
            return;
        }
        const uint32_t taken = m_chosen;
        // A Refresh for another row can clear the choice while the reply is under way; then there
        // is no panel to open.
        if (taken >= STORE_PHONE_OPTIONS)
            return;
        DockOptions();
        // Works because there are exactly two options: 1 - 0 is 1 and 1 - 1 is 0.
        const uint32_t other = 1 - taken;
        const Vec2     W = Screen(), away = Size(Child(STORE_PHONE_CHILD_PANEL + (int32_t)other));
        // A panel left open by an earlier choice glides out to its waiting place while the new one
        // comes in.
        Panel(other).target = Vec2{(W.x - away.x) / 2, W.y + away.y};
        PlacePanel(taken);
        const FrameId panel = Child(STORE_PHONE_CHILD_PANEL + (int32_t)taken);
        FrameShow(panel, 1);
        // Reset comes before the information, so a code typed earlier is gone when the new
        // instructions appear.
        FrameSendMsg(panel, STORE_PHONE_PANEL_MSG_RESET, nullptr, nullptr);
        FrameSendMsg(panel, STORE_PHONE_PANEL_MSG_INFO, &info, nullptr);
    }

    // optionZero: 1 when the panel of option 0 sent the code.
    void Purchase(uint32_t optionZero, const wchar_t* code) {
        uint32_t row = 0, item = 0;
        // The cart is asked again to make sure there is still something to pay for, but the
        // product sent is m_item, the one the page last showed prices for.
        if (!PhoneProduct(&row, &item) || !ALWAYS_TEXT(m_item < STORE_PRODUCTS, "m_currentItem < NET_SHOP_ITEMS"))
            return;
        // The submit button is off while the field is empty; this covers a null pointer or an
        // empty text arriving all the same.
        if (!code || !code[0]) {
            LogMsg(LOG_WARNING, "Store: an empty phone code is not sent");
            return;
        }
        const uint32_t values[3] = {m_item, optionZero, 1};
        Links().gcStoreOrderPhone(values, code);
    }

    Glide    m_glides[4];
    // Out of range until OnCreate or Refresh has asked the cart.
    uint32_t m_item = STORE_PRODUCTS;
    uint32_t m_chosen = STORE_PHONE_OPTION_NONE;
    uint32_t m_row = STORE_ROW_NONE;  // of the request awaited
    // True from the request in ChooseOption until OnPhoneInfo; a reply that comes while it is
    // false is ignored.
    bool     m_awaiting = false;
};

// ---- An option button --------------------------------------------------------------

class PhoneOption : public UiCtlBase {
public:
    // Builds the button from children 0 (picture), 1 (caption) and 2 (price); layout and measuring
    // rely on these codes. A missing or unknown option number falls back to option 0.
    void OnCreate(const FrameMsgCreate* create) override {
        const uint32_t o = create && create->createParam < STORE_PHONE_OPTIONS ? (uint32_t)create->createParam : 0;
        const FrameId  id = frameId;
        FrameAddClass(id, StorePagePanelProc, 0);
        StoreArtImageCreate(id, CHILD_STYLE, 0, ART_OPTION[o], Vec2{OPTION_SIZE, OPTION_SIZE});
        FrameAddClass(id, StoreHoverHighlightProc, 0);
        FrameCreate(id, CHILD_STYLE, 1, CtlTextProc, (uintptr_t)TextEncode(TEXT_OPTION[o]), nullptr);
        FrameCreate(id, CHILD_STYLE, 2, StorePriceLabelProc, 0, nullptr);
    }
    // Reacts to the press itself, not the release, and to button 0 only.
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (!mouse || mouse->button != 0)
            return;
        // Copied first because the notification runs ChooseOption in the page, after which this
        // frame may be gone. Nothing after the call touches a member.
        const FrameId id = frameId;
        FrameNotify(id, NOTIFY_PRESS, 0, 0);
        if (FrameIsValid(id))
            FrameClearContent(id);
        StorePlaySound();
    }
    // Passes the price record on to the label. Other messages are left unanswered.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == STORE_PHONE_OPTION_MSG_PRICE && payload) {
            FrameSendMsg(FrameGetChild(frameId, 2), STORE_PRICE_MSG_SET, payload, nullptr);
            *answered = true;
        }
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float   W = layout->width, H = layout->height, L = FrameGetLineHeight(frameId);
        const FrameId picture = FrameGetChild(frameId, 0), caption = FrameGetChild(frameId, 1),
                      price = FrameGetChild(frameId, 2);
        // A frame narrower than both insets would give a negative width. At a width of 128 the
        // picture gets 88.
        const float width = fmaxf(W - 2 * OPTION_INSET, 0);
        const Vec2  p = FrameMeasure(picture, Vec2{width, 0});
        FrameSetRect(picture, Vec2{OPTION_INSET, H - OPTION_INSET - p.y}, Vec2{width, p.y});
        const Vec2 ps = FrameMeasure(price, Vec2{W, 0}), cs = FrameMeasure(caption, Vec2{W, 0});
        // Price and caption are stacked half a line apart. With a line of 16 and a price 20 high,
        // the price sits at y 8 and the caption at 36.
        const float priceY = L / 2;
        FrameSetRect(price, Vec2{(W - ps.x) / 2, priceY}, ps);
        FrameSetRect(caption, Vec2{(W - cs.x) / 2, priceY + ps.y + L / 2}, cs);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        // The texts are measured a line narrower than the button, 112 for a line of 16. With a
        // price 20 high and a caption 16 high the button is 128 + 24 + 36 = 188 high.
        const float L = FrameGetLineHeight(frameId), inner = OPTION_SIZE - L;
        const Vec2  ps = FrameMeasure(FrameGetChild(frameId, 2), Vec2{inner, 0}),
                   cs = FrameMeasure(FrameGetChild(frameId, 1), Vec2{inner, 0});
        *measure->result = Vec2{OPTION_SIZE, OPTION_SIZE + 1.5f * L + ps.y + cs.y};
    }
};

// ---- A code panel ---------------------------------------------------------------------

class CodePanel : public UiCtlBase {
public:
    CodePanel() : m_text(128) {}

    // Creates the controls once; price, name and instructions stay empty until messages fill them.
    // The option number decides later which field of the information is shown and which page
    // entries are used.
    void OnCreate(const FrameMsgCreate* create) override {
        m_option = create && create->createParam == 1 ? 1 : 0;
        // Gives the array its terminator, so it can be read as an empty text before the first
        // information arrives.
        m_text.Add(0);
        const FrameId id = frameId;
        // Off until the field holds a code; the change notification of the field switches it on.
        if (const FrameId submit = UiCtlBtnCreate(id, SUBMIT_STYLE, STORE_PHONE_PANEL_SUBMIT, TEXT_SUBMIT))
            FrameEnable(submit, 0);
        StoreArtImageCreate(id, CHILD_STYLE, STORE_PHONE_PANEL_DIVIDER_LOW, ART_DIVIDER, Vec2{16, 16});
        StoreArtImageCreate(id, CHILD_STYLE, STORE_PHONE_PANEL_DIVIDER_HIGH, ART_DIVIDER, Vec2{16, 16});
        StoreArtImageCreate(id, CHILD_STYLE, STORE_PHONE_PANEL_PICTURE, ART_PICTURE, Vec2{128, 128});
        RegionImageCreate(id, STORE_PHONE_PANEL_BADGE, ART_BADGE, Vec2{256, 32}, Vec2{0, 0}, Vec2{222, 27});
        RegionImageCreate(id, STORE_PHONE_PANEL_LOGO, ART_LOGO, Vec2{128, 64}, Vec2{0, 0}, Vec2{128, 44});
        FrameCreate(id, CODE_STYLE, STORE_PHONE_PANEL_CODE, UiCtlEditProc, 0, nullptr);
        FrameSetTextStyle(FrameCreate(id, CHILD_STYLE, STORE_PHONE_PANEL_PRICE, StorePriceLabelProc, 0, nullptr),
                          TEXT_STYLE);
        FrameSetTextStyle(MarkupCreate(id, CHILD_STYLE, STORE_PHONE_PANEL_NAME, nullptr), TEXT_STYLE);
        FrameSetTextStyle(MarkupCreate(id, CHILD_STYLE, STORE_PHONE_PANEL_INSTRUCTIONS, nullptr), TEXT_STYLE);
        const std::pair<int32_t, TextId> links[] = {
            {STORE_PHONE_PANEL_STEPS_LINK, TEXT_STEPS_LINK}, {STORE_PHONE_PANEL_NOTE, TEXT_NOTE},
            {STORE_PHONE_PANEL_NOTE_LOW, TEXT_NOTE_LOW},     {STORE_PHONE_PANEL_PRIVACY, TEXT_PRIVACY},
            {STORE_PHONE_PANEL_SUPPORT, TEXT_SUPPORT},       {STORE_PHONE_PANEL_TERMS, TEXT_TERMS}};
        for (const auto& [code, text] : links)
            MarkupCreate(id, CHILD_STYLE, code, TextEncode(text));
        // Only option 0 has the step guide. The badge waits for ShowInfo, which learns the
        // country.
        FrameShow(Child(STORE_PHONE_PANEL_STEPS_LINK), m_option == 0);
        FrameShow(Child(STORE_PHONE_PANEL_BADGE), 0);
        FrameAddClass(id, StorePagePanelProc, 0);
        UiMsgSubscribe<UI_MSG_STORE_PURCHASE_DONE>(id);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case STORE_PHONE_PANEL_SUBMIT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Submit();
            break;
        case STORE_PHONE_PANEL_CODE:
            // The button follows the field, so emptying the field switches it off again.
            if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                FrameEnable(Child(STORE_PHONE_PANEL_SUBMIT), CtlEditGetLength(Child(STORE_PHONE_PANEL_CODE)) > 0);
            break;
        case STORE_PHONE_PANEL_STEPS_LINK:
            if (n->notifyId == CTL_TEXTML_NOTIFY_ANCHOR)
                OpenSteps();
            break;
        case STORE_PHONE_PANEL_TERMS:
        case STORE_PHONE_PANEL_PRIVACY:
        case STORE_PHONE_PANEL_SUPPORT:
            if (n->notifyId == CTL_TEXTML_NOTIFY_ANCHOR) {
                // Support is the remaining case: the labels above let only these three controls
                // through.
                OpenPage(n->controlId == STORE_PHONE_PANEL_TERMS     ? STORE_PHONE_PAGE_TERMS
                         : n->controlId == STORE_PHONE_PANEL_PRIVACY ? STORE_PHONE_PAGE_PRIVACY
                                                                     : STORE_PHONE_PAGE_SUPPORT);
                StorePlaySound();
            }
            break;
        default: break;
        }
    }
    // The three known messages count as answered even with a null payload, which changes nothing
    // shown.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
        case STORE_PHONE_PANEL_MSG_RESET: Reset(); break;
        case STORE_PHONE_PANEL_MSG_INFO:
            if (payload)
                ShowInfo(*(const GcStoreProductInfoRecord*)payload);
            break;
        case STORE_PHONE_PANEL_MSG_PRICE:
            if (payload) {
                FrameSendMsg(Child(STORE_PHONE_PANEL_PRICE), STORE_PRICE_MSG_SET, payload, nullptr);
                StoreShopCart*   cart = StoreGetCart();
                const uint32_t   phoneRow = cart ? cart->GetPhoneRow() : STORE_ROW_NONE;
                // The range test keeps a missing cart or row away from the table. Without a row
                // the name stays as it was, while the price has already been updated.
                const StoreData* row = phoneRow < STORE_ROWS ? ConstStoreGet(phoneRow) : nullptr;
                if (row)
                    FrameSendMsg(Child(STORE_PHONE_PANEL_NAME), CTL_TEXTML_MSG_SET_CODED_TEXT,
                                 TextEncode(row->nameText), nullptr);
            }
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // A finished purchase clears the code and opens the field again.
        if (UiMsgPayload<UI_MSG_STORE_PURCHASE_DONE>(msgId, payload))
            Reset();
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Layout(layout->width, layout->height);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        *measure->result = Vec2{PANEL_WIDTH, PANEL_HEIGHT};
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    // A guide on its way out counts as absent, so the link can open a new one while the old one is
    // being destroyed.
    bool    HasSteps() const {
        const FrameId steps = Child(STORE_PHONE_PANEL_STEPS);
        return steps && !FrameIsDestroying(steps);
    }

    // Hands the code to the page once and leaves button and field disabled; Reset makes them
    // usable again.
    void Submit() {
        // Both frames are looked up before the broadcast, whose receivers may destroy this panel.
        const FrameId id = frameId, edit = Child(STORE_PHONE_PANEL_CODE);
        UiMsgBroadcast<UI_MSG_STORE_BUSY>();
        if (!FrameIsValid(id))
            return;
        FrameEnable(Child(STORE_PHONE_PANEL_SUBMIT), 0);
        FrameEnable(edit, 0);
        wchar_t code[STORE_PHONE_CODE_CHARS + 1];
        CtlEditGetText(edit, STORE_PHONE_CODE_CHARS + 1, code);
        // The page sends the order within this call, using the array directly. It is wiped right
        // after, so the code does not linger on the stack.
        FrameNotify(id, NOTIFY_ACTION, (uintptr_t)code, 0);
        MemWipe(code, sizeof(code));
        StorePlaySound();
    }
    // Ends with an empty, enabled field and a button set from the field's actual length, which
    // keeps both in step whatever setting the text may have triggered.
    void Reset() {
        const FrameId submit = Child(STORE_PHONE_PANEL_SUBMIT), edit = Child(STORE_PHONE_PANEL_CODE);
        FrameEnable(submit, 0);
        FrameEnable(edit, 1);
        CtlEditSetText(edit, L"");
        FrameEnable(submit, CtlEditGetLength(edit) > 0);
    }
    // Fits the panel to the reply. A country other than GB or DE leaves m_country as it was, which
    // is GB in a new panel.
    void ShowInfo(const GcStoreProductInfoRecord& info) {
        // Only the code's four units are compared: it may come unterminated.
        constexpr unsigned COUNTRY_UNITS = sizeof(info.text4) / sizeof(info.text4[0]);
        if (!StrCmp(info.text4, L"GB", COUNTRY_UNITS))
            m_country = COUNTRY_GB;
        else if (!StrCmp(info.text4, L"DE", COUNTRY_UNITS))
            m_country = COUNTRY_DE;
        // Each option has its own text field in the record. The limit is taken from the field
        // itself, as the text may fill it without a terminator.
        if (m_option == 0)
            CopyField(&m_text, info.text16, sizeof(info.text16) / sizeof(info.text16[0]));
        else
            CopyField(&m_text, info.text20, sizeof(info.text20) / sizeof(info.text20[0]));
        FrameSendMsg(Child(STORE_PHONE_PANEL_INSTRUCTIONS), CTL_TEXTML_MSG_SET_CODED_TEXT,
                     TextEncodeParams(TEXT_INSTRUCTIONS[m_option], TEXT_PARAM_STR1, m_text.Ptr(), 0), nullptr);
        FrameShow(Child(STORE_PHONE_PANEL_STEPS_LINK), m_option == 0);
        // Both conditions are needed: the badge belongs to option 0 and to GB alone.
        FrameShow(Child(STORE_PHONE_PANEL_BADGE), m_option == 0 && m_country == COUNTRY_GB);
    }
    // One guide at a time. It gets the text as a bare pointer and copies it in its OnCreate, so
    // later information may replace m_text while the guide is open.
    void OpenSteps() {
        if (HasSteps())
            return;
        if (const FrameId steps = FrameCreate(frameId, STEPS_STYLE, STORE_PHONE_PANEL_STEPS, StorePhoneStepsProc,
                                              (uintptr_t)m_text.Ptr(), nullptr))
            FrameFadeOpacity(steps, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        StorePlaySound();
    }
    // Goes from row to slot, from slot to entry and from entry to address. Row 49 with option 1
    // and GB gives slot 3 and entry 11.
    void OpenPage(unsigned kind) {
        StoreShopCart* cart = StoreGetCart();
        const uint32_t row = cart ? cart->GetPhoneRow() : STORE_ROW_NONE;
        const int      slot = StorePhoneSlot(row);
        // Must come before the cast below, which would turn -1 into a huge index.
        if (slot < 0) {
            LogMsg(LOG_WARNING, "Store: row %u has no phone payment pages", row);
            return;
        }
        char address[STORE_PHONE_ADDRESS_CHARS];
        StorePhonePageAddress(kind, StorePhoneEntry((unsigned)slot, m_option, m_country), address,
                              STORE_PHONE_ADDRESS_CHARS);
        // The page has no address, for instance because option 0 has no entry for this slot.
        if (!address[0])
            return;
        wchar_t wide[STORE_PHONE_ADDRESS_CHARS];
        unsigned i = 0;
        // The address is ASCII, so widening unit by unit is enough. Both arrays have the same
        // size, which leaves room for the terminator.
        for (; address[i]; ++i)
            wide[i] = (wchar_t)(unsigned char)address[i];
        wide[i] = 0;
        Links().urlOpenAddress(wide);
    }

    // Works with m, the rectangle still free: a placed control can cut its strip off it, and the
    // next one gets what is left. The order of the calls is therefore the layout itself.
    void Layout(float width, float height) {
        const float L = FrameGetLineHeight(frameId);
        FrameRectF  m = {0, 0, width, height};
        auto Place = [&m](FrameId f, uint32_t flags) {
            // A hidden control takes no strip. With option 1 the note moves up by the height of
            // the missing steps link, though the gaps around it stay.
            if (f && FrameIsShown(f))
                FrameMarginsPlace(f, flags, &m, nullptr);
        };
        auto Inset = [&m](float d, uint32_t edges) { FrameMarginsInset(d, edges, &m); };
        constexpr uint32_t T = FRAME_MARGINS_TOP, B = FRAME_MARGINS_BOTTOM, Lf = FRAME_MARGINS_LEFT,
                           R = FRAME_MARGINS_RIGHT, C = FRAME_MARGINS_CENTER, FH = FRAME_MARGINS_FILL_H,
                           CH = FRAME_MARGINS_CONSUME_H, CV = FRAME_MARGINS_CONSUME_V;
        // A panel of 575 x 406 leaves 525 x 356 for its controls.
        Inset(PANEL_MARGIN, T | B | Lf | R);
        Place(Child(STORE_PHONE_PANEL_LOGO), T | Lf | CV);
        Inset(L / 2, T);
        Place(Child(STORE_PHONE_PANEL_DIVIDER_HIGH), T | FH | CV);
        Inset(L / 2, T);
        // Takes nothing off m, so the name can share the row; the name then uses up the height for
        // both.
        Place(Child(STORE_PHONE_PANEL_PRICE), T | R);
        Place(Child(STORE_PHONE_PANEL_NAME), T | C | CV);
        Inset(L / 2, B);
        // The links eat into the width from the left. Only the x range is put back afterwards, so
        // that the height taken by the row stays taken.
        FrameRectF saved = m;
        for (int32_t code : {STORE_PHONE_PANEL_TERMS, STORE_PHONE_PANEL_PRIVACY, STORE_PHONE_PANEL_SUPPORT}) {
            Place(Child(code), B | Lf | CH);
            Inset(L / 2, Lf);
        }
        // Placed after the links in the same row, and the one that takes the row's height off the
        // bottom.
        Place(Child(STORE_PHONE_PANEL_NOTE_LOW), B | R | CV);
        Inset(L / 2, B);
        m.x0 = saved.x0, m.x1 = saved.x1;
        Place(Child(STORE_PHONE_PANEL_DIVIDER_LOW), B | FH | CV);
        Inset(L / 2, B);
        Place(Child(STORE_PHONE_PANEL_BADGE), B | R | CV);
        Inset(L / 2, B);
        const FrameId picture = Child(STORE_PHONE_PANEL_PICTURE);
        // Measured here because the right side is inset by the same amount further down.
        const float   pictureWidth = picture ? FrameMeasure(picture, Vec2{0, 0}).x : 0;
        Place(picture, T | Lf | CH);
        Inset(PANEL_MARGIN, Lf);
        Inset(PANEL_MARGIN, T);
        // Placed before the right inset, so it may use the whole width beside the picture: 525 -
        // 128 - 25 = 372 with a picture 128 wide.
        Place(Child(STORE_PHONE_PANEL_INSTRUCTIONS), T | Lf | CV);
        // Mirrors the picture and its gap, which centres the code field in the panel. With 153 off
        // each side, 219 remain for field and button.
        Inset(pictureWidth + PANEL_MARGIN, R);
        Inset(PANEL_MARGIN, T);
        saved = m;
        Place(Child(STORE_PHONE_PANEL_SUBMIT), T | R | CH);
        Inset(5, T);
        Place(Child(STORE_PHONE_PANEL_CODE), T | FH | CV);
        // The button took its width off m; the controls below get the full width back and keep the
        // new top.
        m.x0 = saved.x0, m.x1 = saved.x1;
        Inset(L, T);
        Place(Child(STORE_PHONE_PANEL_STEPS_LINK), T | FH | CV);
        Inset(L, T);
        Place(Child(STORE_PHONE_PANEL_NOTE), T | FH);
        // The guide lies over the other controls, centred on the whole panel, and takes no part in
        // the margins.
        if (HasSteps()) {
            const FrameId steps = Child(STORE_PHONE_PANEL_STEPS);
            const Vec2    s = FrameMeasure(steps, Vec2{0, 0});
            FrameSetRect(steps, Vec2{(width - s.x) / 2, (height - s.y) / 2}, s);
        }
    }

    TArray<wchar_t> m_text;  // the instruction text, terminated
    uint32_t        m_option = 0;
    uint32_t        m_country = COUNTRY_GB;
};

// ---- The step guide -----------------------------------------------------------------------

class PhoneSteps : public UiCtlBase {
public:
    PhoneSteps() : m_text(128) {}

    // Child codes pair up by step: picture i has text FIRST_TEXT + i, the introduction being the
    // text of step 0.
    void OnCreate(const FrameMsgCreate* create) override {
        // The text is copied: the panel's array may grow or go before the guide.
        const wchar_t* text = create ? (const wchar_t*)create->createParam : nullptr;
        for (unsigned i = 0; text && text[i]; ++i)
            m_text.Add(text[i]);
        m_text.Add(0);
        const FrameId id = frameId;
        // The art is a strip of six pictures, each 83 wide. The last starts at 415 and ends at
        // 498, inside the 512 pixels of the file.
        for (unsigned i = 0; i < STEPS; ++i)
            RegionImageCreate(id, (int32_t)i, ART_STEPS, Vec2{512, 64}, Vec2{83.0f * (float)i, 0}, Vec2{83, 60});
        MarkupCreate(id, CHILD_STYLE, FIRST_TEXT, TextEncodeParams(TEXT_STEPS_INTRO, TEXT_PARAM_STR1, m_text.Ptr(), 0));
        for (unsigned i = 0; i < 5; ++i)
            MarkupCreate(id, CHILD_STYLE, FIRST_TEXT + 1 + (int32_t)i, TextEncode(TEXT_STEPS[i]));
        if (const FrameId close = UiCtlBtnCreate(id, CLOSE_STYLE, STORE_PHONE_STEPS_CLOSE, TEXT_CLOSE))
            FrameSetClassFlags(close, UiCtlBtnProc, UI_BTN_CLASS_MIN_100, 0);
        FrameAddClass(id, UiCtlDlgProc, 0);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != STORE_PHONE_STEPS_CLOSE || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        StorePlaySound();
        // The frame is destroyed at the end of the fade, so nothing else has to remove the guide.
        FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
    }
    // Sets the steps in two rows of three, each text half a line from its picture. With a line of
    // 16 the columns start at x 8, 174 and 340.
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float L = FrameGetLineHeight(frameId), h = layout->height;
        float       x = L / 2, top = h, rowHeight = 0;
        for (unsigned i = 0; i < STEPS; ++i) {
            const FrameId image = FrameGetChild(frameId, (int32_t)i),
                          text = FrameGetChild(frameId, FIRST_TEXT + (int32_t)i);
            const Vec2 is = FrameMeasure(image, Vec2{0, 0}), ts = FrameMeasure(text, Vec2{STEP_COLUMN, 0});
            FrameSetRect(image, Vec2{x + (STEP_COLUMN - is.x) / 2, top - is.y}, is);
            FrameSetRect(text, Vec2{x + (STEP_COLUMN - ts.x) / 2, top - is.y - L / 2 - ts.y}, ts);
            rowHeight = fmaxf(rowHeight, is.y + ts.y + L / 2);
            x += STEP_COLUMN + L / 2;
            // After the third step the next row starts one line beyond the tallest step of this
            // one, and the column goes back to the first.
            if (i == 2) {
                top -= L + rowHeight;
                x = L / 2, rowHeight = 0;
            }
        }
        const FrameId close = FrameGetChild(frameId, STORE_PHONE_STEPS_CLOSE);
        const Vec2    cs = FrameMeasure(close, Vec2{0, 0});
        FrameSetRect(close, Vec2{layout->width - L / 2 - cs.x, L / 2}, cs);
    }
    // Has to agree with OnLayout. A line of 16 gives a width of 450 + 48 = 498. In the height, 2
    // lines cover the gap between the rows and half a line below, above and under the close
    // button's surroundings.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const float L = FrameGetLineHeight(frameId);
        float       rows[2] = {0, 0};
        for (unsigned i = 0; i < STEPS; ++i) {
            const Vec2 is = FrameMeasure(FrameGetChild(frameId, (int32_t)i), Vec2{0, 0});
            const Vec2 ts = FrameMeasure(FrameGetChild(frameId, FIRST_TEXT + (int32_t)i), Vec2{STEP_COLUMN, 0});
            // i / 3 is 0 for steps 0 to 2 and 1 for steps 3 to 5, so each row keeps its tallest
            // step.
            rows[i / 3] = fmaxf(rows[i / 3], is.y + ts.y + L / 2);
        }
        const Vec2 cs = FrameMeasure(FrameGetChild(frameId, STORE_PHONE_STEPS_CLOSE), Vec2{0, 0});
        *measure->result = Vec2{3 * STEP_COLUMN + 3 * L, 2 * L + rows[0] + rows[1] + cs.y};
    }

private:
    // Lies beyond the picture codes 0 to 5, so pictures and texts cannot collide.
    static constexpr int32_t FIRST_TEXT = 7;
    TArray<wchar_t> m_text;
};

}  // namespace

int32_t StorePhonePageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PhonePage>(hdr, payload, reply);
}

// The create parameter is the option number, 0 or 1.
int32_t StorePhoneOptionProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PhoneOption>(hdr, payload, reply);
}

int32_t StorePhoneCodePanelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CodePanel>(hdr, payload, reply);
}

// The create parameter is a terminated text or null; it has to stay readable only while the frame
// is being created.
int32_t StorePhoneStepsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PhoneSteps>(hdr, payload, reply);
}
