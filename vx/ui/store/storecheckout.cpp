/*
 * Runs the pages a store order is typed into: payment card, billing address, account link, new
 * account details and login. A page creates its child controls from tables, stacks the visible
 * ones with LayRows, and after an edit tells its parent through STORE_PANEL_NOTIFY_COMPLETE
 * whether it is complete. A message carrying a record makes it copy its fields out, without asking
 * for completeness again. The child controls hold the typed text, while the classes keep little
 * beyond the payment options and the check bits. Countries and states travel as two characters
 * packed into a list entry's data. The exported procedures at the end bind the classes to their
 * frames.
 */
#include "vx/ui/store/storecheckout.h"

#include "base/os/win32/ostime.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/consttime.h"
#include "vx/const/programmer/constcountry.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/store/storeinput.h"
#include "vx/ui/store/storeorder.h"
#include "vx/uimsg/uimsgstore.h"
#include "net/gamelib/gmname.h"
#include "engine/controls/ctlmarkupctl.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uictlbase.h"

#include <math.h>
#include <stdio.h>
#include <wchar.h>

#include <utility>

namespace {

constexpr uint32_t STYLE_SHOWN = 0x300, STYLE_LABEL = 0x8000 | 0x300, STYLE_LIST = 0x1300;
constexpr uint32_t STYLE_CHECK = 0x8301;
constexpr TextId   TEXT_NONE = 100298, TEXT_NUMBER = 8, TEXT_NO_COUNTRY = 79, TEXT_BLANK = 1;
constexpr int32_t  TITLE_TEXT_STYLE = 7;

// A field of a checkout page: a labelled secret box taking at most `limit`
// characters (its record's room less the terminator), under the store's
// markup filter.
struct FieldSpec {
    int32_t  code;
    uint32_t style;
    TextId   label;
    uint32_t limit;
};

// Returns the labelled control, whose edit box is a child of its own. The text, length and limit
// calls here go to the labelled control, while the filter class and the keyboard focus need the
// inner box, fetched through UI_LABELLED_EDIT_CHILD_EDIT. The result is 0 when the control cannot
// be made.
FrameId CreateField(FrameId parent, const FieldSpec& f) {
    // The secret style is added here for every field, so a FieldSpec names only what sets its
    // field apart.
    const UiCtlLabelledEditParam param = {f.style | CTL_EDIT_STYLE_SECRET, TextEncode(f.label)};
    const FrameId field = FrameCreate(parent, STYLE_SHOWN, f.code, UiCtlLabelledEditProc, (uintptr_t)&param, nullptr);
    if (!field)
        return 0;
    if (const FrameId box = FrameGetChild(field, UI_LABELLED_EDIT_CHILD_EDIT))
        FrameAddClass(box, StoreInputFilterProc, 0);
    // The table's limit leaves out the terminator, so it is added back here: the security code
    // with a limit of 4 gets a maximum of 5.
    CtlEditSetMaxChars(field, f.limit + 1);
    return field;
}

FrameId CreateText(FrameId parent, int32_t code, uint32_t style, TextId text) {
    return FrameCreate(parent, style, code, CtlTextProc, (uintptr_t)TextEncode(text), nullptr);
}

FrameId CreateList(FrameId parent, int32_t code, uint32_t style) {
    return FrameCreate(parent, style, code, UiCtlDropListProc, 0, nullptr);
}

// An entry's data is its month number, 1 to 12, so SelectedData gives 0 only when nothing is
// chosen. The first entry is selected at once, which means these lists start on January and not on
// an empty choice.
void FillMonths(FrameId list) {
    for (unsigned m = 1; m <= 12; ++m)
        CtlDropListAddItem(list, TextEncode(ConstTimeGetMonthName(m, false)), m);
    CtlDropListSetSelection(list, 0);
}

// Years first to last as text 8 with the digits; the year is the entry's data.
void FillYears(FrameId list, uint32_t first, uint32_t last) {
    // Both ends are included: with 2030 as the current year the expiry list runs from 2030 to
    // 2050, which is 21 entries.
    for (uint32_t y = first; y <= last; ++y) {
        wchar_t digits[12];
        swprintf(digits, sizeof(digits) / sizeof(digits[0]), L"%u", y);
        CtlDropListAddItem(list, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_STR1, digits, 0), y);
    }
    CtlDropListSetSelection(list, 0);
}

// Zero stands for "nothing chosen". This works because months, days and years start above 0 and a
// packed code is 0 only when the code is missing. The payment options, whose slots do begin at 0,
// are read through Slot() instead.
uint32_t SelectedData(FrameId list) {
    const int32_t selection = CtlDropListGetSelection(list);
    return selection < 0 ? 0 : CtlDropListGetItemData(list, (uint32_t)selection);
}

// Selects the entry holding data, if any (the list's selection stays otherwise).
void Reselect(FrameId list, uint32_t data) {
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
        if (CtlDropListGetItemData(list, i) == data) {
            CtlDropListSetSelection(list, i);
            return;
        }
}

uint32_t CurrentYear() {
    OsTimeDesc today;
    OsTimeToDesc(TimeGetFileTime(), &today);
    return today.year;
}

// A field's text into a record's array (always terminated); the copy on
// the way is the caller's record, nothing else.
template <size_t N> void ReadField(FrameId parent, int32_t code, wchar_t (&out)[N]) {
    // N is taken from the destination array, so the length passed on matches the record's member
    // whatever limit the field table gives.
    CtlEditGetText(FrameGetChild(parent, code), (uint32_t)N, out);
}

bool FieldEmpty(FrameId parent, int32_t code) { return CtlEditGetLength(FrameGetChild(parent, code)) == 0; }

void Show(FrameId parent, int32_t code, bool show) { FrameShow(FrameGetChild(parent, code), show ? 1 : 0); }
// Visibility is read back as state: the free text fields for a state or country count towards
// completeness, and are copied, only while they are shown. It therefore has to be settled before
// either question is asked.
bool Shown(FrameId parent, int32_t code) { return FrameIsShown(FrameGetChild(parent, code)) != 0; }

// Rows from the top with half a line height between them and to the edges;
// `measure` only sums their heights.
float LayRows(FrameId parent, const int32_t (*rows)[4], unsigned count, float width, float height, bool place) {
    // Y runs upward, so the first row hangs a gap below the full height and the next ones lie
    // lower. The total starts with one gap and grows by a row and a gap each time: rows of 30 and
    // 20 with a gap of 10 take 10 + 40 + 30 = 80.
    const float gap = FrameGetLineHeight(parent) / 2;
    float       top = height - gap, used = gap;
    for (unsigned r = 0; r < count; ++r) {
        float rowHeight = 0, rowWidth = 0;
        unsigned shown = 0;
        // A code of -1 marks an unused cell, and hidden or missing children are passed over in the
        // same way. A row with nothing left takes neither height nor gap, which is how a page
        // closes up when its fields are hidden.
        for (int32_t code : rows[r]) {
            const FrameId child = code >= 0 ? FrameGetChild(parent, code) : 0;
            if (!child || !FrameIsShown(child))
                continue;
            const Vec2 size = FrameMeasure(child, Vec2{width - 2 * gap, 0});
            rowHeight = fmaxf(rowHeight, size.y);
            rowWidth += size.x;
            ++shown;
        }
        if (!shown)
            continue;
        if (place) {
            float left = gap;
            // The visible children share the row evenly. In a width of 320 with a gap of 10, three
            // children get 100 each and start at 10, 110 and 210, while two get 150 each.
            const float share = (width - 2 * gap) / (float)shown;
            for (int32_t code : rows[r]) {
                const FrameId child = code >= 0 ? FrameGetChild(parent, code) : 0;
                if (!child || !FrameIsShown(child))
                    continue;
                FrameSetRect(child, Vec2{left, top - rowHeight}, Vec2{share, rowHeight});
                left += share;
            }
        }
        // Both totals move on even when nothing is placed. A measuring call passes a height of 0,
        // so top turns negative, but it is used for placing only.
        top -= rowHeight + gap;
        used += rowHeight + gap;
    }
    return used;
}

// ---- the payment card panel ---------------------------------------------------------

constexpr TextId TEXT_CARD_TITLE = 40462, TEXT_EXPIRY = 34886, TEXT_START = 43666, TEXT_NO_START = 44249;
constexpr TextId TEXT_ON_FILE = 34866, TEXT_TYPE_BASE = 34853, TEXT_REFERENCE = 36099;

// The limits belong together with the buffers the fields are read into. The issue number's 31
// characters, for instance, just fit the 32 element arrays in Complete and Fill, so raising that
// limit means enlarging both.
constexpr FieldSpec s_cardFields[] = {
    {STORE_CARD_CHILD_NAME, CTL_EDIT_STYLE_ENABLE_IME, 34879, 63},
    {STORE_CARD_CHILD_NUMBER, CTL_EDIT_STYLE_NUMERIC, 34882, 19},
    {STORE_CARD_CHILD_CODE, CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_PASSWORD, 34884, 4},
    {STORE_CARD_CHILD_ACCOUNT1, 0, 43664, 63},
    {STORE_CARD_CHILD_ACCOUNT2, 0, 43663, 63},
    {STORE_CARD_CHILD_ACCOUNT3, CTL_EDIT_STYLE_NUMERIC, 43662, 8},
    {STORE_CARD_CHILD_ISSUE, CTL_EDIT_STYLE_NUMERIC, 43665, 31},
};

// The order of the rows from top to bottom, with up to four children side by side. The table names
// the children of all payment types together; which rows really appear depends on the visibility
// set by Reset and ShowOption.
constexpr int32_t s_cardRows[][4] = {
    {STORE_CARD_CHILD_TITLE, -1, -1, -1},
    {STORE_CARD_CHILD_NOTE, -1, -1, -1},
    {STORE_CARD_CHILD_NAME, -1, -1, -1},
    {STORE_CARD_CHILD_OPTIONS, STORE_CARD_CHILD_TYPE_IMAGE, -1, -1},
    {STORE_CARD_CHILD_NUMBER, -1, -1, -1},
    {STORE_CARD_CHILD_CODE, STORE_CARD_CHILD_LOGO, -1, -1},
    {STORE_CARD_CHILD_EXPIRY_LABEL, STORE_CARD_CHILD_EXPIRY_MONTH, STORE_CARD_CHILD_EXPIRY_YEAR, -1},
    {STORE_CARD_CHILD_ACCOUNT1, -1, -1, -1},
    {STORE_CARD_CHILD_ACCOUNT3, -1, -1, -1},
    {STORE_CARD_CHILD_ACCOUNT2, -1, -1, -1},
    {STORE_CARD_CHILD_START_LABEL, STORE_CARD_CHILD_START_MONTH, STORE_CARD_CHILD_START_YEAR,
     STORE_CARD_CHILD_NO_START},
    {STORE_CARD_CHILD_ISSUE, -1, -1, -1},
};

// One payment option of a quote. A value of STORE_CARD_VALUE_NEW lists the plain type name;
// another value is listed as a payment on file. For type 13 the value is also the number shown in
// the note.
struct CardOption {
    uint32_t type;
    uint32_t value;
};

// The type ranges are nested. Types 1 to 12 use the name, number and code, types 1 to 11 an expiry
// date as well, and types 8 and 9 a start date and issue number on top. Type 12 has three account
// fields in place of the dates, and type 13 uses none of the fields.
bool HasCardFields(uint32_t type) { return type >= 1 && type <= 12; }
bool HasExpiry(uint32_t type) { return type >= 1 && type <= 11; }
bool HasStartDate(uint32_t type) { return type == 8 || type == 9; }

// The decimal value of a field's digits; false when it does not fit 32 bits.
bool ParseIssue(const wchar_t* text, uint32_t* value) {
    // The 64 bit sum is tested after each digit, so it stops long before it could overflow:
    // 4294967295 is taken and 4294967296 refused. Empty text gives 0 and counts as valid, which
    // makes the issue number optional. On refusal the caller's value is left unset.
    uint64_t v = 0;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p < L'0' || *p > L'9')
            return false;
        v = v * 10 + (uint64_t)(*p - L'0');
        if (v > 0xFFFFFFFFu)
            return false;
    }
    *value = (uint32_t)v;
    return true;
}

// The payment panel. The chosen list entry leads to a slot, the slot to a type, and the type
// decides which fields are visible, what Complete asks for and what Fill writes. Until a quote has
// filled the options Type() gives STORE_CARD_TYPE_NONE, so the panel cannot be complete before
// that.
class CheckoutCard : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        for (const FieldSpec& f : s_cardFields)
            CreateField(id, f);
        if (const FrameId title = CreateText(id, STORE_CARD_CHILD_TITLE, STYLE_SHOWN, TEXT_CARD_TITLE))
            FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        CreateText(id, STORE_CARD_CHILD_EXPIRY_LABEL, STYLE_LABEL, TEXT_EXPIRY);
        CreateText(id, STORE_CARD_CHILD_NOTE, STYLE_SHOWN, TEXT_BLANK);
        CreateText(id, STORE_CARD_CHILD_START_LABEL, STYLE_LABEL, TEXT_START);
        // The year is read once so that the two lists agree: start years run from 2000 up to it
        // and expiry years from it to 20 years later.
        const uint32_t year = CurrentYear();
        FillMonths(CreateList(id, STORE_CARD_CHILD_EXPIRY_MONTH, STYLE_LIST));
        FillYears(CreateList(id, STORE_CARD_CHILD_EXPIRY_YEAR, STYLE_LIST), year, year + 20);
        FillMonths(CreateList(id, STORE_CARD_CHILD_START_MONTH, STYLE_LIST));
        FillYears(CreateList(id, STORE_CARD_CHILD_START_YEAR, STYLE_LIST), 2000, year);
        if (const FrameId check = FrameCreate(id, STYLE_CHECK, STORE_CARD_CHILD_NO_START, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(check, TextEncode(TEXT_NO_START));
        FrameCreate(id, STYLE_SHOWN, STORE_CARD_CHILD_LOGO, CtlImgProc, 0, nullptr);
        FrameCreate(id, STYLE_SHOWN, STORE_CARD_CHILD_TYPE_IMAGE, CtlImgProc, 0, nullptr);
        CreateList(id, STORE_CARD_CHILD_OPTIONS, 0x1302);
        // This comes last because it clears, selects and hides children by their codes, and they
        // have to exist by then.
        Reset();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
        case STORE_CARD_MSG_RESET:
            *answered = true;
            // Reset does not itself report completeness, so Check follows to tell the parent where
            // the emptied panel stands.
            Reset();
            Check();
            return 1;
        case STORE_CARD_MSG_FILL:
            *answered = true;
            // The payload is the sender's own order record and is written in place. With a null
            // payload nothing is written, yet the message still counts as answered.
            if (ALWAYS(payload))
                Fill((StoreOrder*)payload);
            return 1;
        case STORE_CARD_MSG_OPTIONS:
            *answered = true;
            if (ALWAYS(payload))
                SetOptions(*(const GcStoreQuoteRecord*)payload);
            return 1;
        default:
            return 0;
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const int32_t code = n->controlId;
        if (code == STORE_CARD_CHILD_OPTIONS && n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED) {
            ShowOption();
            return;
        }
        if (code == STORE_CARD_CHILD_NO_START &&
            (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
            // A checked box disables the two start date lists and an unchecked one gives them
            // back. Check has to follow because Complete leaves out the date comparison for type 8
            // while the box is checked.
            const bool enable = n->notifyId == CTL_BTN_NOTIFY_UNCHECKED;
            FrameEnable(FrameGetChild(frameId, STORE_CARD_CHILD_START_MONTH), enable ? 1 : 0);
            FrameEnable(FrameGetChild(frameId, STORE_CARD_CHILD_START_YEAR), enable ? 1 : 0);
            Check();
            return;
        }
        // These range tests rely on the child codes being numbered in a row, NAME to ISSUE for the
        // edit boxes and EXPIRY_MONTH to START_YEAR for the lists. A new field with a code outside
        // its range would change without the panel checking itself again.
        const bool field = code >= STORE_CARD_CHILD_NAME && code <= STORE_CARD_CHILD_ISSUE &&
                           n->notifyId == CTL_EDIT_NOTIFY_CHANGED;
        const bool list = code >= STORE_CARD_CHILD_EXPIRY_MONTH && code <= STORE_CARD_CHILD_START_YEAR &&
                          n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED;
        if (field || list)
            Check();
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            LayRows(frameId, s_cardRows, sizeof(s_cardRows) / sizeof(s_cardRows[0]), layout->width, layout->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        // The height depends on which rows are visible at the moment, so it is summed from the
        // same table that OnLayout places them by.
        Answer(1);
        *measure->result = Vec2{measure->width,
                                LayRows(frameId, s_cardRows, sizeof(s_cardRows) / sizeof(s_cardRows[0]),
                                        measure->width, 0, false)};
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }

    // The slot of the chosen entry, or STORE_CARD_OPTIONS when none.
    uint32_t Slot() const {
        const FrameId list = Child(STORE_CARD_CHILD_OPTIONS);
        const int32_t selection = CtlDropListGetSelection(list);
        if (selection < 0)
            return STORE_CARD_OPTIONS;
        // Position and slot differ once a type has been left out of the list: with options of
        // types 1, 3 and 4 the second entry holds slot 2. The comparison with m_count keeps a
        // value outside the filled slots from being used as an index.
        const uint32_t slot = CtlDropListGetItemData(list, (uint32_t)selection);
        return slot < m_count ? slot : STORE_CARD_OPTIONS;
    }
    uint32_t Type() const {
        const uint32_t slot = Slot();
        return slot < STORE_CARD_OPTIONS ? m_options[slot].type : STORE_CARD_TYPE_NONE;
    }

    // Clears the numbers, the account fields and the issue number, while the name and the list of
    // options keep their content. The dates return to their first entries, and the visible fields
    // go back to the plain card set.
    void Reset() {
        for (int32_t code : {STORE_CARD_CHILD_NUMBER, STORE_CARD_CHILD_CODE, STORE_CARD_CHILD_ACCOUNT3,
                             STORE_CARD_CHILD_ACCOUNT2, STORE_CARD_CHILD_ACCOUNT1, STORE_CARD_CHILD_ISSUE})
            CtlEditSetText(Child(code), L"");
        for (int32_t code = STORE_CARD_CHILD_EXPIRY_MONTH; code <= STORE_CARD_CHILD_START_YEAR; ++code)
            CtlDropListSetSelection(Child(code), 0);
        CtlBtnSetChecked(Child(STORE_CARD_CHILD_NO_START), false);
        for (int32_t code : {STORE_CARD_CHILD_NAME, STORE_CARD_CHILD_NUMBER, STORE_CARD_CHILD_CODE,
                             STORE_CARD_CHILD_EXPIRY_LABEL, STORE_CARD_CHILD_EXPIRY_MONTH, STORE_CARD_CHILD_EXPIRY_YEAR})
            Show(frameId, code, true);
        for (int32_t code : {STORE_CARD_CHILD_ACCOUNT1, STORE_CARD_CHILD_ACCOUNT2, STORE_CARD_CHILD_ACCOUNT3,
                             STORE_CARD_CHILD_ISSUE, STORE_CARD_CHILD_START_LABEL, STORE_CARD_CHILD_START_MONTH,
                             STORE_CARD_CHILD_START_YEAR, STORE_CARD_CHILD_NO_START, STORE_CARD_CHILD_TYPE_IMAGE,
                             STORE_CARD_CHILD_NOTE})
            Show(frameId, code, false);
        FrameInvalidateLayout(frameId);
    }

    // The first quote's options fill the list; later ones leave it.  Each
    // entry's data is its slot, so unlisted types never shift the choice.
    void SetOptions(const GcStoreQuoteRecord& quote) {
        const FrameId list = Child(STORE_CARD_CHILD_OPTIONS);
        // The entry count serves as the marker for a quote already taken, so a quote from which
        // nothing could be listed does not block the next one.
        if (CtlDropListGetCount(list))
            return;
        // The count comes from the quote and drives the loop below, so it is cut to the size of
        // m_options before a slot is written.
        uint32_t count = quote.count;
        if (count > STORE_CARD_OPTIONS) {
            LogMsg(LOG_WARNING, "Store: a quote offers %u payment options; the first %u are taken", count,
                   STORE_CARD_OPTIONS);
            count = STORE_CARD_OPTIONS;
        }
        m_count = count;
        int32_t preselected = -1;
        for (uint32_t i = 0; i < count; ++i) {
            m_options[i] = {quote.secondList[i], quote.firstList[i]};
            const uint32_t type = m_options[i].type;
            if (type == 3 || type == 5)
                continue;
            const wchar_t* text;
            // Such an option is still listed, under TEXT_NONE, and keeps its slot. Complete
            // refuses its type, so choosing it leaves the panel incomplete.
            if (type == STORE_CARD_TYPE_NONE || type >= STORE_CARD_TYPES) {
                LogMsg(LOG_FAILURE, "Store: payment option %u has type %u, which cannot be paid with", i, type);
                text = TextEncode(TEXT_NONE);
            } else if (m_options[i].value == STORE_CARD_VALUE_NEW) {
                text = TextEncode(TEXT_TYPE_BASE + type);
            } else {
                text = TextEncodeParams(TEXT_ON_FILE, TEXT_PARAM_CODED1, TextEncode(TEXT_TYPE_BASE + type), 0);
                // The number of entries before the new one is added is the index it will get. With
                // several payments on file the last one wins; with none, the first entry is
                // selected below.
                preselected = (int32_t)CtlDropListGetCount(list);
            }
            CtlDropListAddItem(list, text, i);
        }
        FrameEnable(list, 1);
        if (!CtlDropListGetCount(list)) {
            // With nothing to choose from there is no type to show fields for, so the panel only
            // reports itself as incomplete.
            Check();
            return;
        }
        CtlDropListSetSelection(list, preselected >= 0 ? (uint32_t)preselected : 0);
        ShowOption();
    }

    // Turns the chosen type into a set of visible fields. Type 8 shows the card fields, expiry,
    // start date, issue number, check box and image; type 12 shows the card fields and the three
    // accounts; type 13 hides all of these and shows the note.
    void ShowOption() {
        const uint32_t type = Type();
        const bool cardFields = HasCardFields(type), account = type == 12, expiry = HasExpiry(type);
        const bool start = HasStartDate(type), noStart = type == 8;
        for (int32_t code : {STORE_CARD_CHILD_NAME, STORE_CARD_CHILD_NUMBER, STORE_CARD_CHILD_CODE})
            Show(frameId, code, cardFields);
        for (int32_t code : {STORE_CARD_CHILD_ACCOUNT1, STORE_CARD_CHILD_ACCOUNT2, STORE_CARD_CHILD_ACCOUNT3})
            Show(frameId, code, account);
        for (int32_t code : {STORE_CARD_CHILD_EXPIRY_LABEL, STORE_CARD_CHILD_EXPIRY_MONTH, STORE_CARD_CHILD_EXPIRY_YEAR})
            Show(frameId, code, expiry);
        for (int32_t code : {STORE_CARD_CHILD_ISSUE, STORE_CARD_CHILD_START_LABEL, STORE_CARD_CHILD_START_MONTH,
                             STORE_CARD_CHILD_START_YEAR})
            Show(frameId, code, start);
        Show(frameId, STORE_CARD_CHILD_NO_START, noStart);
        Show(frameId, STORE_CARD_CHILD_TYPE_IMAGE, noStart);
        // The note names the reference of an option paid outside the card fields.
        const FrameId note = Child(STORE_CARD_CHILD_NOTE);
        if (type == 13) {
            // Twelve characters hold the ten digits of the largest 32 bit value and the
            // terminator. Slot() is in range here because type 13 was itself read through it.
            wchar_t value[12];
            swprintf(value, sizeof(value) / sizeof(value[0]), L"%u", m_options[Slot()].value);
            CtlTextSetCodedText(note, TextEncodeParams(TEXT_REFERENCE, TEXT_PARAM_STR1, value, 0));
        }
        FrameShow(note, type == 13 ? 1 : 0);
        // SetOptions comes through here too, so the first quote with a card option moves the focus
        // into the number box, just as a choice by the player does.
        if (cardFields)
            FrameSetFocus(FrameGetChild(Child(STORE_CARD_CHILD_NUMBER), UI_LABELLED_EDIT_CHILD_EDIT));
        // The same typed text can be enough for one type and not for another, so the parent is
        // told again. The new layout is needed because LayRows gives hidden rows no space.
        Check();
        FrameInvalidateLayout(frameId);
    }

    // Goes by the type of the option and not by what is visible. Type 13 needs no fields. The
    // others need a name, a number and a security code of at least 3 digits, or 4 for types 4 and
    // 5. Types 8 and 9 add a readable issue number and dates in order, type 12 its three account
    // fields.
    bool Complete() const {
        const uint32_t type = Type();
        if (type == STORE_CARD_TYPE_NONE || type >= STORE_CARD_TYPES)
            return false;
        if (type == 13)
            return true;
        if (FieldEmpty(frameId, STORE_CARD_CHILD_NAME) || FieldEmpty(frameId, STORE_CARD_CHILD_NUMBER))
            return false;
        const uint32_t codeDigits = (type == 4 || type == 5) ? 4 : 3;
        if (CtlEditGetLength(Child(STORE_CARD_CHILD_CODE)) < codeDigits)
            return false;
        if (HasStartDate(type)) {
            wchar_t issue[32];
            ReadField(frameId, STORE_CARD_CHILD_ISSUE, issue);
            uint32_t value;
            const bool fits = ParseIssue(issue, &value);
            // The buffer holds a copy of payment data, so it is wiped before the result is looked
            // at; that way the early return leaves no copy behind either.
            MemWipe(issue, sizeof(issue));
            if (!fits)
                return false;
            // The start has to lie before the expiry: with a start in June 2024 an expiry in June
            // 2024 is refused and one in July 2024 passes. Type 8 alone can skip the comparison,
            // through its check box.
            if (!(type == 8 && CtlBtnIsChecked(Child(STORE_CARD_CHILD_NO_START)))) {
                const uint32_t startYear = SelectedData(Child(STORE_CARD_CHILD_START_YEAR));
                const uint32_t expiryYear = SelectedData(Child(STORE_CARD_CHILD_EXPIRY_YEAR));
                const uint32_t startMonth = SelectedData(Child(STORE_CARD_CHILD_START_MONTH));
                const uint32_t expiryMonth = SelectedData(Child(STORE_CARD_CHILD_EXPIRY_MONTH));
                if (expiryYear < startYear || (expiryYear == startYear && startMonth >= expiryMonth))
                    return false;
            }
        }
        if (type == 12) {
            for (int32_t code : {STORE_CARD_CHILD_ACCOUNT1, STORE_CARD_CHILD_ACCOUNT2, STORE_CARD_CHILD_ACCOUNT3})
                if (FieldEmpty(frameId, code))
                    return false;
        }
        return true;
    }

    // Sends the answer after each change without comparing it with the last one, so the parent has
    // to accept the same value several times in a row.
    void Check() { FrameNotify(frameId, STORE_PANEL_NOTIFY_COMPLETE, Complete() ? 1 : 0, 0); }

    // Copies what is there without asking Complete. Members the type does not use, such as the
    // accounts for a type other than 12 or the expiry for type 12, stay as the caller set them.
    // Without a chosen option the whole order is left untouched.
    void Fill(StoreOrder* order) const {
        const uint32_t slot = Slot();
        if (slot >= STORE_CARD_OPTIONS) {
            LogMsg(LOG_FAILURE, "Store: an order was asked for without a payment option");
            return;
        }
        const uint32_t type = m_options[slot].type;
        order->cardType = type;
        ReadField(frameId, STORE_CARD_CHILD_NUMBER, order->cardNumber);
        ReadField(frameId, STORE_CARD_CHILD_CODE, order->securityCode);
        if (type != 12) {
            const uint32_t month = SelectedData(Child(STORE_CARD_CHILD_EXPIRY_MONTH));
            const uint32_t year = SelectedData(Child(STORE_CARD_CHILD_EXPIRY_YEAR));
            // The month has two digits and the year four, so March 2030 becomes 03/2030.
            swprintf(order->expiry, sizeof(order->expiry) / sizeof(order->expiry[0]), L"%02u/%u", month, year);
        }
        ReadField(frameId, STORE_CARD_CHILD_NAME, order->cardholder);
        if (HasStartDate(type)) {
            wchar_t issue[32];
            ReadField(frameId, STORE_CARD_CHILD_ISSUE, issue);
            uint32_t value = 0;
            // A number that cannot be parsed is stored as 0, the same as an empty field.
            order->issueNumber = ParseIssue(issue, &value) ? value : 0;
            MemWipe(issue, sizeof(issue));
            if (type == 8 && CtlBtnIsChecked(Child(STORE_CARD_CHILD_NO_START))) {
                order->startMonth = order->startYear = 0;
            } else {
                order->startMonth = SelectedData(Child(STORE_CARD_CHILD_START_MONTH));
                // The start year is cut to its last two digits, 2024 to 24, unlike the year in the
                // expiry text. A start month of 0, set above, means that no start date is given,
                // since the list's months begin at 1.
                order->startYear = SelectedData(Child(STORE_CARD_CHILD_START_YEAR)) % 100;
            }
        }
        if (type == 12) {
            ReadField(frameId, STORE_CARD_CHILD_ACCOUNT1, order->account1);
            ReadField(frameId, STORE_CARD_CHILD_ACCOUNT2, order->account2);
            ReadField(frameId, STORE_CARD_CHILD_ACCOUNT3, order->account3);
        }
    }

    // Filled by SetOptions in the quote's order and indexed by slot, not by list position. Only
    // the first m_count slots hold an option, and m_count never exceeds the size of the array.
    CardOption m_options[STORE_CARD_OPTIONS] = {};
    uint32_t   m_count = 0;
};

// The US state row of an address: the list and its label show only for the
// US, the free state text only for the US with "Ot".
struct StateRow {
    int32_t country, state, label, other;
};
// Serves both address pages, each with its own child codes. The state list keeps its selection
// while hidden, so the last test asks for the US again: an "Ot" chosen earlier would otherwise
// bring up the free text under another country.
void ApplyStateRow(FrameId page, const StateRow& row, uint32_t usCode, uint32_t otherCode) {
    const bool us = SelectedData(FrameGetChild(page, row.country)) == usCode;
    Show(page, row.state, us);
    Show(page, row.label, us);
    Show(page, row.other, us && SelectedData(FrameGetChild(page, row.state)) == otherCode);
    FrameInvalidateLayout(page);
}

// A fill request: `fill` with the record of message `fillMsg`.
template <class Record, class F>
int32_t AnswerFill(uint32_t msgId, uint32_t fillMsg, const void* payload, bool* answered, F fill) {
    // A result of 0 with the answered flag untouched tells the caller that this was some other
    // message. The payload is cast to Record without a test of its type, so the sender has to pass
    // the record that belongs to fillMsg.
    if (msgId != fillMsg)
        return 0;
    *answered = true;
    if (ALWAYS(payload))
        fill((Record*)payload);
    return 1;
}

// ---- the billing address panel ------------------------------------------------------

constexpr TextId TEXT_ADDRESS_TITLE = 40461, TEXT_COUNTRY = 36097, TEXT_STATE = 36096;
// CODE_OTHER ends in a small t, so it cannot equal a code of two capitals. CODE_NONE is a real
// entry's data and not 0, which is why the completeness tests have to rule out both.
constexpr uint32_t CODE_NONE = StoreCodePack(L'_', L'_'), CODE_OTHER = StoreCodePack(L'O', L't');
constexpr uint32_t CODE_US = StoreCodePack(L'U', L'S');

constexpr FieldSpec s_addressFields[] = {
    {STORE_ADDRESS_CHILD_STREET1, CTL_EDIT_STYLE_ENABLE_IME, 34872, 31},
    {STORE_ADDRESS_CHILD_STREET2, CTL_EDIT_STYLE_ENABLE_IME, TEXT_BLANK, 31},
    {STORE_ADDRESS_CHILD_CITY, CTL_EDIT_STYLE_ENABLE_IME, 36095, 27},
    {STORE_ADDRESS_CHILD_OTHER_STATE, CTL_EDIT_STYLE_ENABLE_IME, 40399, 27},
    {STORE_ADDRESS_CHILD_OTHER_COUNTRY, CTL_EDIT_STYLE_ENABLE_IME, 40399, 27},
    {STORE_ADDRESS_CHILD_POSTAL, 0, 34887, 11},
};

constexpr int32_t s_addressRows[][4] = {
    {STORE_ADDRESS_CHILD_TITLE, -1, -1, -1},
    {STORE_ADDRESS_CHILD_STREET1, -1, -1, -1},
    {STORE_ADDRESS_CHILD_STREET2, -1, -1, -1},
    {STORE_ADDRESS_CHILD_COUNTRY_LABEL, STORE_ADDRESS_CHILD_COUNTRY, -1, -1},
    {STORE_ADDRESS_CHILD_OTHER_COUNTRY, -1, -1, -1},
    {STORE_ADDRESS_CHILD_STATE_LABEL, STORE_ADDRESS_CHILD_STATE, -1, -1},
    {STORE_ADDRESS_CHILD_OTHER_STATE, -1, -1, -1},
    {STORE_ADDRESS_CHILD_CITY, -1, -1, -1},
    {STORE_ADDRESS_CHILD_POSTAL, -1, -1, -1},
};

// The billing address panel. A choice of country or state changes which free text fields are
// visible, and Complete and Fill both read that visibility back. After such a choice
// ApplyVisibility therefore has to run before Check.
class CheckoutAddress : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        for (const FieldSpec& f : s_addressFields)
            CreateField(id, f);
        if (const FrameId title = CreateText(id, STORE_ADDRESS_CHILD_TITLE, STYLE_SHOWN, TEXT_ADDRESS_TITLE))
            FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        CreateText(id, STORE_ADDRESS_CHILD_COUNTRY_LABEL, STYLE_LABEL, TEXT_COUNTRY);
        CreateText(id, STORE_ADDRESS_CHILD_STATE_LABEL, STYLE_LABEL, TEXT_STATE);
        StoreFillCountryList(CreateList(id, STORE_ADDRESS_CHILD_COUNTRY, STYLE_LIST));
        StoreFillStateList(CreateList(id, STORE_ADDRESS_CHILD_STATE, 0x1301));
        FrameMsgSubscribe(id, FRAME_MSG_FONT_SET);
        ApplyVisibility();
    }
    // The names in the new language, the choices kept.
    void OnFontSet(const FrameMsgFontSet*) override { StoreRefillAddressLists(frameId); }
    void OnEnable(uintptr_t enable) override {
        if (enable == 1)
            ApplyVisibility();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        return AnswerFill<StoreOrder>(msgId, STORE_ADDRESS_MSG_FILL, payload, answered,
                                      [this](StoreOrder* order) { Fill(order); });
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const int32_t code = n->controlId;
        if ((code == STORE_ADDRESS_CHILD_COUNTRY || code == STORE_ADDRESS_CHILD_STATE) &&
            n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED) {
            ApplyVisibility();
            Check();
        } else if (code >= STORE_ADDRESS_CHILD_STREET1 && code <= STORE_ADDRESS_CHILD_POSTAL &&
                   n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            Check();
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            LayRows(frameId, s_addressRows, sizeof(s_addressRows) / sizeof(s_addressRows[0]), layout->width,
                    layout->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        *measure->result = Vec2{measure->width,
                                LayRows(frameId, s_addressRows, sizeof(s_addressRows) / sizeof(s_addressRows[0]),
                                        measure->width, 0, false)};
    }

private:
    FrameId  Child(int32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Country() const { return SelectedData(Child(STORE_ADDRESS_CHILD_COUNTRY)); }
    uint32_t State() const { return SelectedData(Child(STORE_ADDRESS_CHILD_STATE)); }

    void ApplyVisibility() {
        ApplyStateRow(frameId, {STORE_ADDRESS_CHILD_COUNTRY, STORE_ADDRESS_CHILD_STATE, STORE_ADDRESS_CHILD_STATE_LABEL,
                                STORE_ADDRESS_CHILD_OTHER_STATE},
                      CODE_US, CODE_OTHER);
        Show(frameId, STORE_ADDRESS_CHILD_OTHER_COUNTRY, Country() == CODE_OTHER);
    }

    // The second street line is optional. The free state text is asked for only while its box is
    // shown. With the country "Ot" the typed country name decides; otherwise a real entry must be
    // chosen, and the "no country" entry does not count as one.
    bool Complete() const {
        if (FieldEmpty(frameId, STORE_ADDRESS_CHILD_STREET1) || FieldEmpty(frameId, STORE_ADDRESS_CHILD_CITY))
            return false;
        if (Shown(frameId, STORE_ADDRESS_CHILD_OTHER_STATE) && FieldEmpty(frameId, STORE_ADDRESS_CHILD_OTHER_STATE))
            return false;
        if (FieldEmpty(frameId, STORE_ADDRESS_CHILD_POSTAL))
            return false;
        if (Shown(frameId, STORE_ADDRESS_CHILD_OTHER_COUNTRY))
            return !FieldEmpty(frameId, STORE_ADDRESS_CHILD_OTHER_COUNTRY);
        const uint32_t country = Country();
        return country && country != CODE_NONE;
    }

    void Check() { FrameNotify(frameId, STORE_PANEL_NOTIFY_COMPLETE, Complete() ? 1 : 0, 0); }

    void Fill(StoreOrder* order) const {
        // Line 1, then a line feed and line 2 when given, within the record.
        constexpr uint32_t room = sizeof(order->street) / sizeof(order->street[0]);
        ReadField(frameId, STORE_ADDRESS_CHILD_STREET1, order->street);
        if (!FieldEmpty(frameId, STORE_ADDRESS_CHILD_STREET2)) {
            const uint32_t used = (uint32_t)wcslen(order->street);
            if (used + 2 < room) {
                order->street[used] = 10;
                CtlEditGetText(Child(STORE_ADDRESS_CHILD_STREET2), room - used - 1, order->street + used + 1);
            }
        }
        ReadField(frameId, STORE_ADDRESS_CHILD_CITY, order->city);
        const uint32_t country = Country();
        StoreCodeUnpack(country, order->countryCode);
        if (Shown(frameId, STORE_ADDRESS_CHILD_OTHER_COUNTRY))
            ReadField(frameId, STORE_ADDRESS_CHILD_OTHER_COUNTRY, order->otherCountry);
        // Outside the US the state code is "Ot", whatever the hidden state list still has
        // selected.
        StoreCodeUnpack(country == CODE_US ? State() : CODE_OTHER, order->stateCode);
        if (Shown(frameId, STORE_ADDRESS_CHILD_OTHER_STATE))
            ReadField(frameId, STORE_ADDRESS_CHILD_OTHER_STATE, order->otherState);
        ReadField(frameId, STORE_ADDRESS_CHILD_POSTAL, order->postalCode);
    }
};

// Entries with these codes lead a sorted list, in this order, before the alphabetical rest. The
// "no country" code stands first so that its entry comes out on top.
constexpr uint32_t s_firstCodes[] = {
    StoreCodePack(L'_', L'_'), StoreCodePack(L'C', L'A'), StoreCodePack(L'F', L'R'), StoreCodePack(L'D', L'E'),
    StoreCodePack(L'I', L'T'), StoreCodePack(L'E', L'S'), StoreCodePack(L'G', L'B'), StoreCodePack(L'U', L'S'),
};
constexpr unsigned FIRST_CODES = sizeof(s_firstCodes) / sizeof(s_firstCodes[0]);

// The rank is the position in the table: CA gives 1 and GB gives 6. A code that is not in the
// table gives 8, one past the last position, and so sorts behind all of them.
unsigned Rank(uint32_t code) {
    for (unsigned i = 0; i < FIRST_CODES; ++i)
        if (s_firstCodes[i] == code)
            return i;
    return FIRST_CODES;
}

// Only A to Z are folded. Other characters are compared by their code, so a name that begins with
// an accented letter comes after those that begin with z.
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? (wchar_t)(c + (L'a' - L'A')) : c; }

}  // namespace

// A null pointer or a code of fewer than two characters gives 0, the value that SelectedData uses
// for no choice. Characters after the second are ignored.
uint32_t StoreCodePack(const wchar_t* code) {
    if (!code || !code[0] || !code[1])
        return 0;
    return StoreCodePack(code[0], code[1]);
}

// The first character sits in the low 16 bits and the second in the high 16, so 0x00530055 becomes
// "US". The output needs room for the terminator as well.
void StoreCodeUnpack(uint32_t data, wchar_t out[3]) {
    out[0] = (wchar_t)(data & 0xFFFF);
    out[1] = (wchar_t)(data >> 16);
    out[2] = 0;
}

// Answers whether A belongs after B. A ranked code goes before an unranked one whatever their
// names are; between unranked codes the names decide. Niger against Nigeria gives 0 because the
// shorter name reaches its terminator first, and equal names give 0 too.
int StoreCodeSortAfter(const wchar_t* textA, uint32_t dataA, const wchar_t* textB, uint32_t dataB) {
    const unsigned a = Rank(dataA), b = Rank(dataB);
    if (a != b)
        return a > b;
    // Equal ranks inside the table mean the same code, so neither entry has to go behind the
    // other.
    if (a < FIRST_CODES)
        return 0;
    for (;; ++textA, ++textB) {
        const wchar_t x = FoldAscii(*textA), y = FoldAscii(*textB);
        if (x != y)
            return x > y;
        if (!x)
            return 0;
    }
}

void StoreFillCountryList(FrameId list, bool withNone) {
    if (!list)
        return;
    // The order is set before the first entry is added. CODE_NONE has rank 0, so its entry is
    // sorted to the top and the selection of entry 0 at the end falls on it.
    CtlDropListSetSort(list, StoreCodeSortAfter);
    if (withNone)
        CtlDropListAddItem(list, TextEncode(TEXT_NO_COUNTRY), CODE_NONE);
    for (unsigned i = 0; i < COUNTRY_COUNT; ++i)
        CtlDropListAddItem(list, TextEncode(ConstCountryGetNameText(i)), StoreCodePack(ConstCountryGetCode(i)));
    CtlDropListSetSelection(list, 0);
}

void StoreRefillAddressLists(FrameId panel) {
    const FrameId countries = FrameGetChild(panel, STORE_ADDRESS_CHILD_COUNTRY);
    const FrameId states = FrameGetChild(panel, STORE_ADDRESS_CHILD_STATE);
    // Both choices are read before anything is cleared. Filling the country list selects entry 0,
    // so the country would be lost without the copy that Reselect uses.
    const uint32_t country = SelectedData(countries), state = SelectedData(states);
    // The lists hear the font change too and ask for their texts again in the
    // new language, keeping their choice; filled anew (and asked twice) would
    // add nothing.  Only a chosen country drops the "no country" entry; without
    // one the list keeps it: selecting a country the player never chose would
    // complete the address.
    if (country && country != CODE_NONE && CtlDropListGetCount(countries) != COUNTRY_COUNT) {
        // A count other than COUNTRY_COUNT showed that the extra entry was still present. Once the
        // list has been filled without it the counts agree, and later font changes leave the list
        // alone.
        FrameSendMsg(countries, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        StoreFillCountryList(countries, false);
        Reselect(countries, country);
    }
    Reselect(states, state);
}

void StoreFillStateList(FrameId list) {
    if (!list)
        return;
    // Uses the same comparison as the countries, so the ranks of s_firstCodes apply to the codes
    // in this list as well.
    CtlDropListSetSort(list, StoreCodeSortAfter);
    for (unsigned i = 0; i < STATE_COUNT; ++i)
        CtlDropListAddItem(list, TextEncode(ConstStateGetNameText(i)), StoreCodePack(ConstStateGetCode(i)));
    CtlDropListSetSelection(list, 1);
}

// Counts full years on the given day. On 10 March 2024 a birth on 10 March 2011 gives 13 and one
// on 11 March 2011 gives 12. The values are unsigned, so a birth year in the future and a birthday
// still to come in the birth year itself both give 0 in place of a wrapped number.
uint32_t StoreAgeOn(uint32_t year, uint32_t month, uint32_t day, uint32_t birthYear, uint32_t birthMonth,
                    uint32_t birthDay) {
    if (birthYear > year)
        return 0;
    const bool before = birthMonth > month || (birthMonth == month && day < birthDay);
    const uint32_t age = year - birthYear;
    return before ? (age ? age - 1 : 0) : age;
}

namespace {

constexpr uint32_t STYLE_CHOICE = 0x40300, STYLE_TERMS = 0x8300;
constexpr uint32_t LABEL_ENABLED = 0xFFF0F0F0, LABEL_DISABLED = 0xFFA0A0A0;

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

FrameId CreateButton(FrameId parent, int32_t code, uint32_t style, TextId text) {
    const FrameId button = FrameCreate(parent, style, code, UiCtlBtnProc, 0, nullptr);
    if (button)
        CtlBtnSetCodedText(button, TextEncode(text));
    return button;
}

// The page's background: a panel the mouse goes through.
void CreateBackground(FrameId parent, int32_t code) {
    if (const FrameId panel = FrameCreate(parent, STYLE_SHOWN, code, UiCtlPanelProc, 0, nullptr))
        FrameSetMouseFlags(panel, 0, 0xFFFFFFFFu);
}

void SetStatus(FrameId parent, int32_t code, bool accepted) {
    // The flag travels as the pointer value itself, 0 or 1, and not as the address of a variable.
    FrameSendMsg(FrameGetChild(parent, code), STORE_STATUS_MSG_SET, (const void*)(uintptr_t)(accepted ? 1 : 0),
                 nullptr);
}

// ---- LinkExisting

class LinkPage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        CreateBackground(id, STORE_LINK_CHILD_BACKGROUND);
        CreateButton(id, STORE_LINK_CHILD_EXISTING, STYLE_CHOICE, 34852);
        CreateButton(id, STORE_LINK_CHILD_NEW, STYLE_CHOICE, 34851);
        CreateField(id, {STORE_LINK_CHILD_NAME, 0, 34877, 35});
        CreateField(id, {STORE_LINK_CHILD_PASSWORD, CTL_EDIT_STYLE_PASSWORD, 172, 15});
        FrameCreate(id, STYLE_SHOWN, STORE_LINK_CHILD_IMAGE, CtlImgProc, 0, nullptr);
        CreateText(id, STORE_LINK_CHILD_TEXT, STYLE_SHOWN, 34850);
        UiMsgSubscribe<UI_MSG_STORE_LINK_SHOWN>(id);
    }
    // The account record is written through reply here, whereas the other pages take their record
    // as the payload. The clear message empties the password box and leaves the account name in
    // place.
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId == STORE_LINK_MSG_CLEAR_PASSWORD) {
            *answered = true;
            CtlEditSetText(Child(STORE_LINK_CHILD_PASSWORD), L"");
            return 1;
        }
        if (msgId != STORE_LINK_MSG_ACCOUNT)
            return 0;
        *answered = true;
        if (StoreLinkRecord* record = (StoreLinkRecord*)reply; ALWAYS(record)) {
            ReadField(frameId, STORE_LINK_CHILD_NAME, record->account);
            ReadField(frameId, STORE_LINK_CHILD_PASSWORD, record->password);
        }
        return 1;
    }
    // Brings the fields back in line with the checked button when the page is shown. Completeness
    // is reported only for an existing account, and with neither button checked nothing changes.
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId != (uint32_t)UI_MSG_STORE_LINK_SHOWN)
            return 0;
        if (CtlBtnIsChecked(Child(STORE_LINK_CHILD_NEW)))
            SetFieldsEnabled(false);
        else if (CtlBtnIsChecked(Child(STORE_LINK_CHILD_EXISTING))) {
            SetFieldsEnabled(true);
            Check();
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED &&
            (n->controlId == STORE_LINK_CHILD_EXISTING || n->controlId == STORE_LINK_CHILD_NEW)) {
            const bool existing = n->controlId == STORE_LINK_CHILD_EXISTING;
            // The parent may destroy this page while it handles the choice. The id is copied first
            // so that it can be tested afterwards, and no member may be touched once the frame is
            // gone.
            const FrameId self = frameId;
            FrameNotify(self, STORE_LINK_NOTIFY_CHOICE, existing ? 1 : 0, 0);
            if (!FrameIsValid(self))
                return;
            if (existing)
                FrameSetFocus(FrameGetChild(Child(STORE_LINK_CHILD_NAME), UI_LABELLED_EDIT_CHILD_EDIT));
            // Choosing a new account only disables the two fields. No completeness is reported for
            // it, since name and password do not matter then and the choice notice has already
            // reached the parent.
            SetFieldsEnabled(existing);
            if (existing)
                Check();
        } else if ((n->controlId == STORE_LINK_CHILD_NAME || n->controlId == STORE_LINK_CHILD_PASSWORD) &&
                   n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            Check();
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            LayRows(frameId, s_rows, sizeof(s_rows) / sizeof(s_rows[0]), layout->width, layout->height, true);
    }

private:
    static constexpr int32_t s_rows[][4] = {
        {STORE_LINK_CHILD_IMAGE, -1, -1, -1},        {STORE_LINK_CHILD_TEXT, -1, -1, -1},
        {STORE_LINK_CHILD_EXISTING, -1, -1, -1},     {STORE_LINK_CHILD_NAME, -1, -1, -1},
        {STORE_LINK_CHILD_PASSWORD, -1, -1, -1},     {STORE_LINK_CHILD_NEW, -1, -1, -1},
    };
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void SetFieldsEnabled(bool enable) {
        const uint32_t color = enable ? LABEL_ENABLED : LABEL_DISABLED;
        for (int32_t code : {STORE_LINK_CHILD_NAME, STORE_LINK_CHILD_PASSWORD}) {
            const FrameId field = Child(code);
            // The focus is taken away before the field is disabled, so the keyboard does not stay
            // with a box that can no longer be used. Focus that lies elsewhere is left alone.
            if (!enable && FrameGetFocus() == FrameGetChild(field, UI_LABELLED_EDIT_CHILD_EDIT))
                FrameSetFocus(0);
            FrameEnable(field, enable ? 1 : 0);
            // The label gets its colour by a message of its own so that it greys and brightens
            // together with the field.
            FrameSendMsg(FrameGetChild(field, UI_LABELLED_EDIT_CHILD_LABEL), CTL_TEXTML_MSG_SET_TEXT_COLOR, &color,
                         nullptr);
        }
    }
    void Check() {
        const bool complete = !FieldEmpty(frameId, STORE_LINK_CHILD_NAME) && !FieldEmpty(frameId, STORE_LINK_CHILD_PASSWORD);
        FrameNotify(frameId, STORE_PANEL_NOTIFY_COMPLETE, complete ? 1 : 0, 0);
    }
};

// ---- CreateNew

constexpr TextId TEXT_DAY = 4;
// Used twice: it ends the list of birth years and it decides the exact test in AgeComplete. The
// list alone is not enough, because people born in its last year may still have their birthday
// ahead of them.
constexpr uint32_t MIN_AGE_YEARS = 13;

// The new account page. Name, age, address, phone and email have one bit each in m_checks, and a
// bit is renewed only when a control it covers sends a notification. The bits start cleared, so a
// group that nobody has touched counts as not done, even if its controls already show something.
class CreateNewPage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        CreateBackground(id, STORE_NEW_CHILD_BACKGROUND);
        StoreFillCountryList(CreateList(id, STORE_NEW_CHILD_COUNTRY, STYLE_LIST));
        // The three birth date lists get no selection here, unlike those filled by FillMonths and
        // FillYears. AgeComplete recognises a date that was not chosen by a selection below 0.
        if (const FrameId months = CreateList(id, STORE_NEW_CHILD_MONTH, STYLE_LIST))
            for (unsigned m = 1; m <= 12; ++m)
                CtlDropListAddItem(months, TextEncode(ConstTimeGetMonthName(m, false)), m);
        if (const FrameId days = CreateList(id, STORE_NEW_CHILD_DAY, STYLE_LIST))
            for (uint32_t d = 1; d <= 31; ++d)
                CtlDropListAddItem(days, TextEncodeParams(TEXT_DAY, TEXT_PARAM_NUM1, d, 0), d);
        if (const FrameId years = CreateList(id, STORE_NEW_CHILD_YEAR, STYLE_LIST)) {
            // In 2024 the last year offered is 2011.
            const uint32_t last = CurrentYear() - MIN_AGE_YEARS;
            for (uint32_t y = 1900; y <= last; ++y) {
                wchar_t digits[12];
                swprintf(digits, sizeof(digits) / sizeof(digits[0]), L"%u", y);
                CtlDropListAddItem(years, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_STR1, digits, 0), y);
            }
        }
        StoreFillStateList(CreateList(id, STORE_NEW_CHILD_STATE, 0x1301));
        CreateButton(id, STORE_NEW_CHILD_CHOICE_YES, STYLE_CHOICE, 420);
        CreateButton(id, STORE_NEW_CHILD_CHOICE_NO, STYLE_CHOICE, 421);
        for (const FieldSpec& f : s_fields)
            CreateField(id, f);
        FrameShow(FrameGetChild(id, STORE_NEW_CHILD_OTHER_STATE), 0);
        const std::pair<uint32_t, TextId> texts[] = {{STYLE_LABEL, 36097}, {STYLE_LABEL, 34871}, {STYLE_SHOWN, 40398},
                                                     {STYLE_SHOWN, 34873}, {STYLE_LABEL, 34875}, {0x8001 | 0x300, 36096}};
        for (int32_t i = 0; i < 6; ++i)
            CreateText(id, STORE_NEW_CHILD_TEXT_FIRST + i, texts[i].first, texts[i].second);
        const TextId status[] = {41043, 44248, 41046, 41045, 41044};
        // Status line i later shows bit i of m_checks, so these texts have to stand in the order
        // of the STORE_NEW_CHECK bits.
        for (int32_t i = 0; i < 5; ++i)
            FrameCreate(id, STYLE_SHOWN, STORE_NEW_CHILD_STATUS_FIRST + i, StoreStatusLineProc, status[i], nullptr);
        ApplyVisibility();
    }
    void OnEnable(uintptr_t enable) override {
        if (enable == 1)
            ApplyVisibility();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        return AnswerFill<StoreAccountRecord>(msgId, STORE_ACCOUNT_MSG_FILL, payload, answered,
                                              [this](StoreAccountRecord* record) { Fill(record); });
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const int32_t code = n->controlId;
        const bool chosen = n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED;
        const bool typed = n->notifyId == CTL_EDIT_NOTIFY_CHANGED;
        if (chosen && (code == STORE_NEW_CHILD_COUNTRY || code == STORE_NEW_CHILD_STATE)) {
            // Visibility is settled first because AddressComplete asks whether the free state text
            // is shown.
            ApplyVisibility();
            Update(STORE_NEW_CHECK_ADDRESS, AddressComplete());
        } else if (chosen && code >= STORE_NEW_CHILD_MONTH && code <= STORE_NEW_CHILD_YEAR) {
            Update(STORE_NEW_CHECK_AGE, AgeComplete());
            Update(STORE_NEW_CHECK_ADDRESS, AddressComplete());
        } else if (typed && (code == STORE_NEW_CHILD_FIRST_NAME || code == STORE_NEW_CHILD_LAST_NAME)) {
            Update(STORE_NEW_CHECK_NAME, !FieldEmpty(frameId, STORE_NEW_CHILD_FIRST_NAME) &&
                                             !FieldEmpty(frameId, STORE_NEW_CHILD_LAST_NAME));
        } else if (typed && code >= STORE_NEW_CHILD_STREET1 && code <= STORE_NEW_CHILD_OTHER_STATE) {
            Update(STORE_NEW_CHECK_ADDRESS, AddressComplete());
        } else if (typed && code == STORE_NEW_CHILD_PHONE) {
            Update(STORE_NEW_CHECK_PHONE, PhoneComplete());
        } else if (typed && code == STORE_NEW_CHILD_EMAIL) {
            Update(STORE_NEW_CHECK_EMAIL, EmailComplete());
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            LayRows(frameId, s_rows, sizeof(s_rows) / sizeof(s_rows[0]), layout->width, layout->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        *measure->result = Vec2{measure->width, LayRows(frameId, s_rows, sizeof(s_rows) / sizeof(s_rows[0]),
                                                        measure->width, 0, false)};
    }

private:
    static constexpr FieldSpec s_fields[] = {
        {STORE_NEW_CHILD_FIRST_NAME, CTL_EDIT_STYLE_ENABLE_IME, 34867, 27},
        {STORE_NEW_CHILD_LAST_NAME, CTL_EDIT_STYLE_ENABLE_IME, 34868, 27},
        {STORE_NEW_CHILD_STREET1, CTL_EDIT_STYLE_ENABLE_IME, 34872, 31},
        {STORE_NEW_CHILD_STREET2, CTL_EDIT_STYLE_ENABLE_IME, TEXT_BLANK, 31},
        {STORE_NEW_CHILD_CITY, CTL_EDIT_STYLE_ENABLE_IME, 36095, 27},
        {STORE_NEW_CHILD_POSTAL, 0, 34887, 11},
        {STORE_NEW_CHILD_OTHER_STATE, CTL_EDIT_STYLE_ENABLE_IME, 40399, 31},
        {STORE_NEW_CHILD_PHONE, 0, 34874, 18},
        {STORE_NEW_CHILD_EMAIL, 0, 34876, 50},
    };
    static constexpr int32_t s_rows[][4] = {
        {STORE_NEW_CHILD_TEXT_FIRST + 3, -1, -1, -1},
        {STORE_NEW_CHILD_FIRST_NAME, STORE_NEW_CHILD_LAST_NAME, -1, -1},
        {STORE_NEW_CHILD_TEXT_FIRST + 2, -1, -1, -1},
        {STORE_NEW_CHILD_TEXT_FIRST + 1, STORE_NEW_CHILD_MONTH, STORE_NEW_CHILD_DAY, STORE_NEW_CHILD_YEAR},
        {STORE_NEW_CHILD_TEXT_FIRST + 4, STORE_NEW_CHILD_CHOICE_YES, STORE_NEW_CHILD_CHOICE_NO, -1},
        {STORE_NEW_CHILD_STREET1, -1, -1, -1},
        {STORE_NEW_CHILD_STREET2, -1, -1, -1},
        {STORE_NEW_CHILD_CITY, -1, -1, -1},
        {STORE_NEW_CHILD_TEXT_FIRST, STORE_NEW_CHILD_COUNTRY, -1, -1},
        {STORE_NEW_CHILD_STATE_LABEL, STORE_NEW_CHILD_STATE, -1, -1},
        {STORE_NEW_CHILD_POSTAL, STORE_NEW_CHILD_OTHER_STATE, -1, -1},
        {STORE_NEW_CHILD_PHONE, -1, -1, -1},
        {STORE_NEW_CHILD_EMAIL, -1, -1, -1},
        {STORE_NEW_CHILD_STATUS_FIRST, STORE_NEW_CHILD_STATUS_FIRST + 3, -1, -1},
        {STORE_NEW_CHILD_STATUS_FIRST + 1, STORE_NEW_CHILD_STATUS_FIRST + 4, -1, -1},
        {STORE_NEW_CHILD_STATUS_FIRST + 2, -1, -1, -1},
    };

    FrameId  Child(int32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Country() const { return SelectedData(Child(STORE_NEW_CHILD_COUNTRY)); }
    uint32_t State() const { return SelectedData(Child(STORE_NEW_CHILD_STATE)); }

    void ApplyVisibility() {
        ApplyStateRow(frameId, {STORE_NEW_CHILD_COUNTRY, STORE_NEW_CHILD_STATE, STORE_NEW_CHILD_STATE_LABEL,
                                STORE_NEW_CHILD_OTHER_STATE},
                      CODE_US, CODE_OTHER);
    }

    // Changes one bit and leaves the others: with checks of 00101, clearing 00100 leaves 00001.
    // The five status lines are then all sent again, and the parent gets 1 only when the bits
    // equal STORE_NEW_CHECKS.
    void Update(uint32_t bit, bool set) {
        m_checks = set ? (m_checks | bit) : (m_checks & ~bit);
        for (int32_t i = 0; i < 5; ++i)
            SetStatus(frameId, STORE_NEW_CHILD_STATUS_FIRST + i, (m_checks >> i) & 1);
        FrameNotify(frameId, STORE_PANEL_NOTIFY_COMPLETE, m_checks == STORE_NEW_CHECKS ? 1 : 0, 0);
    }

    bool AgeComplete() const {
        // All three parts have to be chosen before the age is worked out. SelectedData gives 0 for
        // a missing one, and a birth year of 0 would make the player some two thousand years old
        // and pass the test.
        for (int32_t code : {STORE_NEW_CHILD_MONTH, STORE_NEW_CHILD_DAY, STORE_NEW_CHILD_YEAR})
            if (CtlDropListGetSelection(Child(code)) < 0)
                return false;
        OsTimeDesc today;
        OsTimeToDesc(TimeGetFileTime(), &today);
        return StoreAgeOn(today.year, today.month, today.day, SelectedData(Child(STORE_NEW_CHILD_YEAR)),
                          SelectedData(Child(STORE_NEW_CHILD_MONTH)), SelectedData(Child(STORE_NEW_CHILD_DAY))) >=
               MIN_AGE_YEARS;
    }

    // The second street line may stay empty. This page has no free text for a country, so an entry
    // other than "no country" is enough.
    bool AddressComplete() const {
        for (int32_t code : {STORE_NEW_CHILD_STREET1, STORE_NEW_CHILD_POSTAL, STORE_NEW_CHILD_CITY})
            if (FieldEmpty(frameId, code))
                return false;
        if (Shown(frameId, STORE_NEW_CHILD_OTHER_STATE) && FieldEmpty(frameId, STORE_NEW_CHILD_OTHER_STATE))
            return false;
        const uint32_t country = Country();
        return country && country != CODE_NONE;
    }

    // Digits and the separators a number is written with stay; anything
    // else typed is taken out at once.
    bool PhoneComplete() {
        const FrameId field = Child(STORE_NEW_CHILD_PHONE);
        wchar_t text[20];
        // The field takes at most 18 characters, so 20 places hold all of its text and the
        // terminator. Raising the limit in s_fields means enlarging this buffer.
        CtlEditGetText(field, 20, text);
        unsigned kept = 0, digits = 0;
        bool removed = false;
        for (unsigned i = 0; text[i]; ++i) {
            const wchar_t c = text[i];
            const bool digit = c >= L'0' && c <= L'9';
            if (digit || wcschr(L" ()+-/X\\x", c)) {
                // The text is packed in place. The write position never passes the read position,
                // so no unread character is overwritten. From 555a-1234567 the letter a is
                // dropped, which leaves 555-1234567 with 10 digits.
                text[kept++] = c;
                digits += digit ? 1 : 0;
            } else {
                removed = true;
            }
        }
        text[kept] = 0;
        // The field is written only when something was taken out, so ordinary typing is not
        // disturbed. A second pass over the packed text finds nothing to remove, and a change
        // notice caused by the rewrite therefore ends there.
        if (removed)
            CtlEditSetText(field, text);
        MemWipe(text, sizeof(text));
        // Separators do not count towards the nine digits, so a long row of dashes and brackets is
        // not taken for a number.
        return digits >= 9;
    }

    bool EmailComplete() const {
        wchar_t text[64], checked[64];
        ReadField(frameId, STORE_NEW_CHILD_EMAIL, text);
        // Only the verdict matters. The copy the check writes is thrown away, and both buffers are
        // wiped because they hold the player's email address.
        const bool ok = GmEmailValidate(checked, text, 64, 0) == GM_EMAIL_OK;
        MemWipe(text, sizeof(text));
        MemWipe(checked, sizeof(checked));
        return ok;
    }

    // Writes the personal half of the account record. CreateLoginPage answers the same message
    // with the account name, password, question, answer and terms. The two pages write different
    // members, so one record can be passed to both in either order.
    void Fill(StoreAccountRecord* record) const {
        record->birthYear = SelectedData(Child(STORE_NEW_CHILD_YEAR));
        record->birthMonth = SelectedData(Child(STORE_NEW_CHILD_MONTH));
        record->birthDay = SelectedData(Child(STORE_NEW_CHILD_DAY));
        // With neither button checked this stores 0, the same as for the other choice.
        record->choice = CtlBtnIsChecked(Child(STORE_NEW_CHILD_CHOICE_YES)) ? 1 : 0;
        ReadField(frameId, STORE_NEW_CHILD_FIRST_NAME, record->firstName);
        ReadField(frameId, STORE_NEW_CHILD_LAST_NAME, record->lastName);
        ReadField(frameId, STORE_NEW_CHILD_STREET1, record->street1);
        ReadField(frameId, STORE_NEW_CHILD_STREET2, record->street2);
        ReadField(frameId, STORE_NEW_CHILD_CITY, record->city);
        const uint32_t country = Country();
        StoreCodeUnpack(country == CODE_US ? State() : CODE_OTHER, record->stateCode);
        if (Shown(frameId, STORE_NEW_CHILD_OTHER_STATE))
            ReadField(frameId, STORE_NEW_CHILD_OTHER_STATE, record->otherState);
        StoreCodeUnpack(country, record->countryCode);
        ReadField(frameId, STORE_NEW_CHILD_POSTAL, record->postalCode);
        ReadField(frameId, STORE_NEW_CHILD_PHONE, record->phone);
        ReadField(frameId, STORE_NEW_CHILD_EMAIL, record->email);
    }

    uint32_t m_checks = 0;
};

// ---- CreateLogin

class CreateLoginPage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        CreateBackground(id, STORE_LOGIN_CHILD_BACKGROUND);
        CreateButton(id, STORE_LOGIN_CHILD_TERMS, STYLE_TERMS, 40397);
        for (const FieldSpec& f : s_fields)
            CreateField(id, f);
        const std::pair<uint32_t, TextId> texts[] = {{STYLE_LABEL, 40396}, {STYLE_SHOWN, 34873}, {STYLE_SHOWN, 40395},
                                                     {STYLE_SHOWN, 40394}};
        for (int32_t i = 0; i < 4; ++i)
            CreateText(id, STORE_LOGIN_CHILD_TEXT_FIRST + i, texts[i].first, texts[i].second);
        const TextId status[] = {36300, 36301, 36302};
        for (int32_t i = 0; i < 3; ++i)
            FrameCreate(id, STYLE_SHOWN, STORE_LOGIN_CHILD_STATUS_FIRST + i, StoreStatusLineProc, status[i], nullptr);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != STORE_ACCOUNT_MSG_FILL)
            return 0;
        *answered = true;
        if (StoreAccountRecord* record = (StoreAccountRecord*)payload; ALWAYS(record)) {
            ReadField(frameId, STORE_LOGIN_CHILD_NAME, record->accountName);
            ReadField(frameId, STORE_LOGIN_CHILD_PASSWORD, record->password);
            ReadField(frameId, STORE_LOGIN_CHILD_QUESTION, record->question);
            ReadField(frameId, STORE_LOGIN_CHILD_ANSWER, record->answer);
            // The terms flag is only handed on. It has no bit among the checks, and OnNotify
            // passes over the box's notifications, so the page can report itself complete while
            // the box is unchecked.
            record->terms = CtlBtnIsChecked(FrameGetChild(frameId, STORE_LOGIN_CHILD_TERMS)) ? 1 : 0;
        }
        return 1;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != CTL_EDIT_NOTIFY_CHANGED)
            return;
        switch (n->controlId) {
        case STORE_LOGIN_CHILD_NAME: Update(STORE_LOGIN_CHECK_NAME, NameComplete()); break;
        case STORE_LOGIN_CHILD_PASSWORD:
        case STORE_LOGIN_CHILD_PASSWORD_AGAIN: Update(STORE_LOGIN_CHECK_PASSWORD, PasswordComplete()); break;
        case STORE_LOGIN_CHILD_QUESTION:
        case STORE_LOGIN_CHILD_ANSWER:
            // The question needs at least three characters and the answer at least one.
            Update(STORE_LOGIN_CHECK_QUESTION, CtlEditGetLength(FrameGetChild(frameId, STORE_LOGIN_CHILD_QUESTION)) > 2 &&
                                                   !FieldEmpty(frameId, STORE_LOGIN_CHILD_ANSWER));
            break;
        default: break;
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            LayRows(frameId, s_rows, sizeof(s_rows) / sizeof(s_rows[0]), layout->width, layout->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        *measure->result = Vec2{measure->width, LayRows(frameId, s_rows, sizeof(s_rows) / sizeof(s_rows[0]),
                                                        measure->width, 0, false)};
    }

private:
    static constexpr FieldSpec s_fields[] = {
        {STORE_LOGIN_CHILD_NAME, CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_ALPHA, 34877, 12},
        {STORE_LOGIN_CHILD_PASSWORD, CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_WHITESPACE, 34878, 13},
        {STORE_LOGIN_CHILD_PASSWORD_AGAIN, CTL_EDIT_STYLE_PASSWORD | CTL_EDIT_STYLE_NO_WHITESPACE, 36098, 13},
        {STORE_LOGIN_CHILD_QUESTION, CTL_EDIT_STYLE_ENABLE_IME, 34869, 255},
        {STORE_LOGIN_CHILD_ANSWER, CTL_EDIT_STYLE_ENABLE_IME, 34870, 31},
    };
    static constexpr int32_t s_rows[][4] = {
        {STORE_LOGIN_CHILD_TEXT_FIRST + 1, -1, -1, -1},   {STORE_LOGIN_CHILD_NAME, -1, -1, -1},
        {STORE_LOGIN_CHILD_PASSWORD, -1, -1, -1},         {STORE_LOGIN_CHILD_PASSWORD_AGAIN, -1, -1, -1},
        {STORE_LOGIN_CHILD_TEXT_FIRST + 2, -1, -1, -1},   {STORE_LOGIN_CHILD_TEXT_FIRST + 3, -1, -1, -1},
        {STORE_LOGIN_CHILD_TEXT_FIRST, -1, -1, -1},       {STORE_LOGIN_CHILD_QUESTION, -1, -1, -1},
        {STORE_LOGIN_CHILD_ANSWER, -1, -1, -1},           {STORE_LOGIN_CHILD_TERMS, -1, -1, -1},
        {STORE_LOGIN_CHILD_STATUS_FIRST, -1, -1, -1},     {STORE_LOGIN_CHILD_STATUS_FIRST + 1, -1, -1, -1},
        {STORE_LOGIN_CHILD_STATUS_FIRST + 2, -1, -1, -1},
    };

    // Needs five characters or more with an ASCII letter first: abc12 passes and 1abcd does not.
    // Empty text fails on its length before the first character is looked at.
    bool NameComplete() const {
        wchar_t name[64];
        ReadField(frameId, STORE_LOGIN_CHILD_NAME, name);
        const bool ok = wcslen(name) >= 5 && IsAsciiLetter(name[0]);
        MemWipe(name, sizeof(name));
        return ok;
    }

    // The confirmation must match exactly: a case-folded match would accept
    // a password the player never typed.
    bool PasswordComplete() const {
        wchar_t password[16], again[16];
        ReadField(frameId, STORE_LOGIN_CHILD_PASSWORD, password);
        ReadField(frameId, STORE_LOGIN_CHILD_PASSWORD_AGAIN, again);
        // A password needs 8 characters or more, an ASCII letter first and something other than an
        // ASCII letter after it: abcdefg1 passes, abcdefgh and 1abcdefg do not. The loop starts at
        // 1 because the first place is reserved for the letter. For an empty password the loop
        // does not run and the length test fails.
        const size_t length = wcslen(password);
        bool other = false;
        for (size_t i = 1; i < length; ++i)
            other = other || !IsAsciiLetter(password[i]);
        const bool ok = wcscmp(password, again) == 0 && length >= 8 && IsAsciiLetter(password[0]) && other;
        // Both copies are wiped once the verdict is known, so the password does not stay on the
        // stack.
        MemWipe(password, sizeof(password));
        MemWipe(again, sizeof(again));
        return ok;
    }

    void Update(uint32_t bit, bool set) {
        m_checks = set ? (m_checks | bit) : (m_checks & ~bit);
        // While the page is disabled the bit is still remembered, but no status line and no notice
        // goes out. The first change after the page is enabled sends the whole state.
        if (!FrameIsEnabled(frameId))
            return;
        for (int32_t i = 0; i < 3; ++i)
            SetStatus(frameId, STORE_LOGIN_CHILD_STATUS_FIRST + i, (m_checks >> i) & 1);
        FrameNotify(frameId, STORE_PANEL_NOTIFY_COMPLETE, m_checks == STORE_LOGIN_CHECKS ? 1 : 0, 0);
    }

    uint32_t m_checks = 0;
};

}  // namespace

// This procedure and the four after it are the way in from outside: the page classes stay private
// to this source, and UiCtlInstanceProc ties a frame's messages to an instance of the class it is
// given.
int32_t StoreLinkPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<LinkPage>(hdr, payload, reply);
}

int32_t StoreCreateNewPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CreateNewPage>(hdr, payload, reply);
}

int32_t StoreCreateLoginPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CreateLoginPage>(hdr, payload, reply);
}

int32_t StoreCheckoutCardProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CheckoutCard>(hdr, payload, reply);
}

int32_t StoreCheckoutAddressProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CheckoutAddress>(hdr, payload, reply);
}
