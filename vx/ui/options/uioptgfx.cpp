/*
 * Builds the graphics options page and the advanced pane inside it, and puts a choice into effect
 * as soon as a control reports it. On the page, a display choice goes from the lists through Apply
 * to the device, and Changed then commits it, asks for confirmation or rolls it back. List
 * positions index the mode entries and, through them, the rate array, so those arrays must be
 * filled before anything is selected. The quality slider writes a row of presets straight to the
 * map, device and preferences, then tells the pane to re-read them. The pane writes its own
 * controls to the same places and notifies the page, which moves the slider to match.
 */
#include "vx/ui/options/uioptgfx.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grdevice.h"
#include "engine/map/mapview.h"
#include "engine/services/postproc/postproc.h"
#include "engine/text/text.h"
#include "vx/agentview/avapi.h"
#include "vx/const/consttext.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/dialog/dlgtimeout.h"
#include "vx/ui/options/uioptpage.h"
#include "vx/ui/uiframerate.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"

#include <math.h>
#include <stdlib.h>
#include <wchar.h>

namespace {

constexpr uint32_t HEADER_TEXT_STYLE = 8;
constexpr uint32_t HIGH_LABEL_STYLE = CTL_TEXT_STYLE_RIGHT;
constexpr uint32_t FAILED_STYLE = DLG_MSG_STYLE_BTN_OK;
constexpr uint32_t TEXT_OK = 23;
constexpr int      URL_DRIVER_HELP = 6;  // the page an alert about the display links to
constexpr uint32_t WINDOW_STYLES = 3;
constexpr uint32_t MIN_COLOR_BITS = 24, MIN_WIDTH = 800, MIN_HEIGHT = 600;
constexpr uint32_t AV_PREF_SHADOWS = 0;
constexpr int32_t  QUALITY_MAX = 3;

// ---- Display modes ------------------------------------------------------------

struct DisplayEntry {
    uint32_t deviceMode;   // GR_MODE_FULLSCREEN or GR_MODE_WINDOWED
    uint32_t windowStyle;  // 0 to 2 for the window entries
    // Both are 0 for the window entries, whose size plays no part in matching or applying them.
    uint32_t width, height;
    // The entry's rates are m_rates[firstRefresh] up to, but not including, m_rates[firstRefresh +
    // refreshCount]. A position in the refresh list is an offset into that slice, so it means
    // nothing without the entry.
    uint32_t firstRefresh, refreshCount;  // into the rate array
};

// Indexed by window style, which is also the value written to the borderless metric and
// preference. FillModes lists the styles in this order, so reordering the texts would relabel
// stored choices.
const uint32_t s_windowTexts[WINDOW_STYLES] = {1351, 78864, 100267};
constexpr uint32_t TEXT_FULLSCREEN = 1352, TEXT_RATE = 1354, TEXT_RATE_DEFAULT = 1355;

struct Multisample {
    uint32_t capBit;  // 0: always offered
    uint32_t text;
};
// The index in this table is the multisample level passed to the device and stored in the
// preference, so rows can be added at the end but not reordered. A row with a capability bit is
// offered only when the device's caps contain that bit.
const Multisample s_multisample[] = {{0, 1360}, {1024, 1361}, {2048, 1362}, {4096, 1363}, {8192, 100268}};
constexpr uint32_t MULTISAMPLE_LEVELS = sizeof(s_multisample) / sizeof(s_multisample[0]);

struct ListItem {
    uint32_t text;
    uint32_t data;
};
// The data goes to FrameSetFontScale as a signed number, so the first item arrives there as -1.
// That item must stay at position 0, because OnScreenSize selects position 0 when the scale is
// automatic or the screen is too small for a choice.
const ListItem s_scales[] = {{1397, (uint32_t)-1}, {1396, 0}, {1398, 1}, {1399, 2}};

// The page's children without behaviour of their own: code, form name, text.
struct Label {
    int32_t        code;
    const wchar_t* name;
    uint32_t       text;
    uint32_t       style;
};
// BuildLayout places these labels by their bare codes 1 to 7, so a code changed here must be
// changed there too. The codes share one number space with the page's other children and must not
// collide with the UI_OPT_GFX codes.
const Label s_labels[] = {
    {UI_OPT_GFX_HEADER, L"TxtHeader", 1349, 0}, {1, L"TxtResolution", 1350, 0}, {2, L"TxtRefresh", 1353, 0},
    {3, L"TxtMultiSample", 1364, 0},           {7, L"TxtScale", 1395, 0},      {4, L"TxtQualityLabel", 1357, 0},
    {5, L"TxtQualityLow", 1358, 0},            {6, L"TxtQualityHigh", 1359, HIGH_LABEL_STYLE},
};

// Metrics are set per device mode. Writing both keeps the choice in force when the player later
// switches between a window and full screen.
void SetBothModes(uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, metric, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
}

// Returns the position in the list, not the data of the item. A list that does not exist reads
// like one with nothing selected, so callers need only the one test for CTL_DROPLIST_INDEX_NULL.
uint32_t Selection(FrameId parent, int32_t code) {
    const FrameId list = FrameGetChild(parent, code);
    return list ? (uint32_t)CtlDropListGetSelection(list) : CTL_DROPLIST_INDEX_NULL;
}

// An index that is null or past the end leaves the present selection alone. Rollback and
// MultisampleFromDevice rely on this when they pass a position that may stand for no item.
void Select(FrameId parent, int32_t code, uint32_t index) {
    const FrameId list = FrameGetChild(parent, code);
    if (list && index != CTL_DROPLIST_INDEX_NULL && index < CtlDropListGetCount(list))
        CtlDropListSetSelection(list, index);
}

// Keeps three views of the display settings in step: what the device runs, what the lists show,
// and the last committed positions that a rollback returns to. SelectFromDevice copies the first
// into the second, Apply goes the other way, and Commit records the third.
class UiOptGraphics : public UiOptLayoutPage {
    // The rates of all entries one after another. Element 0 is a default rate shared by the window
    // entries; each full-screen entry then has its own slice, starting with its own 0.
    TArray<uint32_t>     m_rates;
    // In the same order as the items of the mode list, so a list position can be used as an index
    // here. The first WINDOW_STYLES entries are the window styles.
    TArray<DisplayEntry> m_entries;
    // Maps a multisample level to its position in the list, or to CTL_DROPLIST_INDEX_NULL if the
    // device does not offer it. The two differ as soon as a level in the middle is skipped.
    uint32_t             m_multisampleIndex[MULTISAMPLE_LEVELS];

    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        for (const Label& l : s_labels) {
            const FrameId text = UiOptText(id, l.code, l.style, l.text, l.name);
            if (text && l.code == UI_OPT_GFX_HEADER)
                FrameSetTextStyle(text, HEADER_TEXT_STYLE);
        }
        UiOptDropList(id, UI_OPT_GFX_MODES, L"DropResolution");
        UiOptDropList(id, UI_OPT_GFX_REFRESH, L"DropRefresh");
        UiOptDropList(id, UI_OPT_GFX_MULTISAMPLE, L"DropMultiSample");
        UiOptDropList(id, UI_OPT_GFX_SCALE, L"DropScale");
        UiOptSlider(id, UI_OPT_GFX_QUALITY, 0, QUALITY_MAX, L"SliderQuality");
        FrameCreate(id, 0, UI_OPT_GFX_ADVANCED, UiOptGraphicsAdvancedProc, 0, L"Advanced");
        // Creating children may have ended this frame, so its validity is checked before the page
        // is used further. After that the order matters: the lists are filled, then set to what
        // the device runs, and only then committed, so that the first rollback has the settings
        // the page opened with as its target.
        if (!FrameIsValid(id))
            return;
        FrameMsgSubscribe(id, FRAME_MSG_FONT_SET);
        FrameMsgSubscribe(id, FRAME_MSG_IME_KIND_CHANGED);
        FrameMsgSubscribe(id, FRAME_MSG_SCREEN_SIZE);
        FillModes();
        FillMultisample();
        FillScale();
        SelectFromDevice();
        Commit();
        OnScreenSize();
        Rebuild();
    }

    void OnDestroy() override {
        m_rates.Clear();
        m_entries.Clear();
    }

    // Window entries first, then one full-screen entry per size of the
    // device's modes, with the size's rates once each, ascending after the
    // default rate 0.
    void FillModes() {
        m_rates.Clear();
        m_entries.Clear();
        // This single 0 is the slice of every window entry (first 0, count 1), which lets
        // FillRefresh and Apply treat both kinds of entry alike. The mode list itself is not
        // cleared in this method, so a second call would append its items again.
        m_rates.Add(0);
        for (uint32_t style = 0; style < WINDOW_STYLES; ++style)
            m_entries.Add(DisplayEntry{GR_MODE_WINDOWED, style, 0, 0, 0, 1});

        struct Size {
            uint32_t width, height;
            TArray<uint32_t> rates;
        };
        // Sizes are collected as pointers because qsort moves raw bytes: moving pointers is
        // harmless, while a Size holds an array object that must not be copied that way. Each one
        // is deleted once its rates are in m_rates.
        TArray<Size*> sizes;
        const uint32_t interfaceId = GrDeviceGetInterfaceId(nullptr);
        uint32_t width = 0, height = 0, bits = 0, rate = 0;
        // The device lists one mode per combination of size, colour depth and rate, so the same
        // size and rate can come up several times. For 1920 x 1080 reported at 144, 60 and 60
        // again, one Size results with the rates 0, 144 and 60, sorted further down to 0, 60, 144.
        for (uint32_t mode = 0; GrDeviceEnumMode(interfaceId, 0, mode, &width, &height, &bits, &rate); ++mode) {
            if (bits < MIN_COLOR_BITS || width < MIN_WIDTH || height < MIN_HEIGHT)
                continue;
            Size* size = nullptr;
            for (Size* s : sizes)
                if (s->width == width && s->height == height)
                    size = s;
            if (!size) {
                size = new Size;
                size->width = width;
                size->height = height;
                // The default rate goes in first, so a mode that reports rate 0 counts as known
                // and adds no second default. Being the smallest value, it also stays at position
                // 0 after the sort.
                size->rates.Add(0);
                sizes.Add(size);
            }
            bool known = false;
            for (uint32_t r : size->rates)
                known = known || r == rate;
            if (!known)
                size->rates.Add(rate);
        }
        // Orders by width, then height. The values are compared rather than subtracted, since an
        // unsigned difference would wrap when the first is smaller.
        qsort(sizes.Ptr(), sizes.Count(), sizeof(Size*), [](const void* a, const void* b) {
            const Size* x = *(Size* const*)a;
            const Size* y = *(Size* const*)b;
            if (x->width != y->width)
                return x->width < y->width ? -1 : 1;
            return x->height < y->height ? -1 : x->height > y->height ? 1 : 0;
        });
        for (Size* s : sizes) {
            qsort(s->rates.Ptr(), s->rates.Count(), sizeof(uint32_t), [](const void* a, const void* b) {
                const uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
                return x < y ? -1 : x > y ? 1 : 0;
            });
            // m_rates.Count() has to be read before the size's rates are appended, because it is
            // the start of the slice. With only the window rate stored, a first size with rates 0,
            // 60, 144 gets first 1 and count 3, and the next size starts at 4.
            m_entries.Add(DisplayEntry{GR_MODE_FULLSCREEN, 0, s->width, s->height, m_rates.Count(), s->rates.Count()});
            for (uint32_t r : s->rates)
                m_rates.Add(r);
            delete s;
        }

        const FrameId list = FrameGetChild(frameId, UI_OPT_GFX_MODES);
        if (!list)
            return;
        // The items must be added in entry order from 0 up, as the list position serves as entry
        // index everywhere else.
        CtlDropListAddItem(list, TextEncode(s_windowTexts[0]), 0);
        for (uint32_t i = 1; i < m_entries.Count(); ++i) {
            const DisplayEntry& e = m_entries[i];
            if (e.deviceMode == GR_MODE_WINDOWED) {
                CtlDropListAddItem(list, TextEncode(s_windowTexts[e.windowStyle]), i);
                continue;
            }
            wchar_t size[32];
            swprintf(size, sizeof(size) / sizeof(size[0]), L"%u x %u", e.width, e.height);
            CtlDropListAddItem(list, TextEncodeParams(TEXT_FULLSCREEN, TEXT_PARAM_STR1, size, 0), i);
        }
    }

    // Rebuilds the refresh list for one entry and always leaves the default rate selected. A
    // player who had 144 and picks another full-screen size is therefore back at rate 0 until
    // choosing again. Outside full screen the list holds just the default and is disabled.
    void FillRefresh(uint32_t entryIndex) {
        const FrameId list = FrameGetChild(frameId, UI_OPT_GFX_REFRESH);
        if (!list || !ALWAYS_TEXT(entryIndex < m_entries.Count(), "resIndex < m_resolutions.Count()"))
            return;
        const DisplayEntry& e = m_entries[entryIndex];
        FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        ALWAYS_TEXT(e.refreshCount, "res.refreshCount");
        for (uint32_t i = 0; i < e.refreshCount; ++i) {
            const uint32_t rate = m_rates[e.firstRefresh + i];
            CtlDropListAddItem(list, rate ? TextEncodeParams(TEXT_RATE, TEXT_PARAM_NUM1, rate, 0)
                                          : TextEncode(TEXT_RATE_DEFAULT),
                               rate);
        }
        Select(frameId, UI_OPT_GFX_REFRESH, 0);
        FrameEnable(list, e.deviceMode == GR_MODE_FULLSCREEN);
    }

    // Offers the levels the device supports and notes where each one landed. If the caps contain
    // 1024 and 4096 but not 2048 or 8192, levels 0, 1 and 3 get positions 0, 1 and 2, while levels
    // 2 and 4 stay null.
    void FillMultisample() {
        const FrameId list = FrameGetChild(frameId, UI_OPT_GFX_MULTISAMPLE);
        const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
        uint32_t count = 0;
        for (uint32_t level = 0; level < MULTISAMPLE_LEVELS; ++level) {
            m_multisampleIndex[level] = CTL_DROPLIST_INDEX_NULL;
            if (s_multisample[level].capBit && !(caps & s_multisample[level].capBit))
                continue;
            if (list)
                CtlDropListAddItem(list, TextEncode(s_multisample[level].text), level);
            // Counted even when the list does not exist, so the map depends on the caps alone.
            m_multisampleIndex[level] = count++;
        }
    }

    void FillScale() {
        if (const FrameId list = FrameGetChild(frameId, UI_OPT_GFX_SCALE))
            for (const ListItem& item : s_scales)
                CtlDropListAddItem(list, TextEncode(item.text), item.data);
    }

    // The entry, rate and multisample level the device runs now.
    void SelectFromDevice() {
        const FrameId id = frameId;
        const uint32_t mode = GrDeviceGetMode(nullptr);
        const uint32_t style = GrDeviceGetMetric(nullptr, GR_METRIC_BORDERLESS);
        const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_CX);
        const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_CY);
        // Entry 0 is the fallback when no entry matches, for example when full screen runs at a
        // size that FillModes filtered out. It always exists, because the window entries are added
        // whatever the device reports, so indexing m_entries below is in range.
        uint32_t entry = 0;
        for (uint32_t i = 0; i < m_entries.Count(); ++i) {
            const DisplayEntry& e = m_entries[i];
            // The size is compared in full screen only: a window can have any size, and its
            // entries carry 0 x 0.
            if (e.deviceMode == mode && e.windowStyle == style &&
                (mode != GR_MODE_FULLSCREEN || (e.width == width && e.height == height))) {
                entry = i;
                break;
            }
        }
        // Lists are refilled only when the entry changed, so a layout pass
        // that finds the device as shown changes nothing.
        if (Selection(id, UI_OPT_GFX_MODES) != entry) {
            Select(id, UI_OPT_GFX_MODES, entry);
            // The rates belong to the entry, so the list must be refilled before a rate position
            // is looked up and selected below.
            FillRefresh(entry);
        }
        const uint32_t rate = GrDeviceGetMetric(nullptr, GR_METRIC_REFRESH_RATE);
        // A rate that is not in the entry's slice is shown as position 0, the default.
        uint32_t rateIndex = 0;
        const DisplayEntry& e = m_entries[entry];
        for (uint32_t i = 0; i < e.refreshCount; ++i)
            if (m_rates[e.firstRefresh + i] == rate) {
                rateIndex = i;
                break;
            }
        if (Selection(id, UI_OPT_GFX_REFRESH) != rateIndex)
            Select(id, UI_OPT_GFX_REFRESH, rateIndex);
        MultisampleFromDevice();
        CtlSliderSetValue(FrameGetChild(id, UI_OPT_GFX_QUALITY), UiOptGfxQualityFromState());
    }

    // Separate from SelectFromDevice so that OnImeKindChanged can update this one list without
    // touching the rest. A level the device runs but the list does not offer maps to null, and
    // Select then keeps the old selection.
    void MultisampleFromDevice() {
        const FrameId id = frameId;
        const uint32_t mode = GrDeviceGetMode(nullptr);
        const uint32_t level = GrDeviceGetMetric(nullptr, GR_METRIC_MULTISAMPLE);
        if (level < MULTISAMPLE_LEVELS && Selection(id, UI_OPT_GFX_MULTISAMPLE) != m_multisampleIndex[level])
            Select(id, UI_OPT_GFX_MULTISAMPLE, m_multisampleIndex[level]);
        // The level cannot be chosen while full screen runs with the dialog mode metric set. Apply
        // honours the same metric by leaving the full-screen level alone.
        const bool fixed = mode == GR_MODE_FULLSCREEN &&
                           GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE) != 0;
        UiOptEnable(id, UI_OPT_GFX_MULTISAMPLE, !fixed);
    }

    // Bit 0: the device cannot run the settings; bit 1: the player must confirm them.
    enum : uint32_t { APPLY_FAILED = 1, APPLY_CONFIRM = 2 };
    // Sends to the device and the preferences only what differs from the current values, then
    // validates once. A result of 0 means the change can be committed at once. Changed and
    // Rollback both come through here, so restoring old settings follows the same path as choosing
    // new ones.
    uint32_t Apply() {
        const FrameId id = frameId;
        const uint32_t entryIndex = Selection(id, UI_OPT_GFX_MODES);
        if (!ALWAYS_TEXT(entryIndex != CTL_DROPLIST_INDEX_NULL && entryIndex < m_entries.Count(),
                         "resIndex != CTL_DROPLIST_INDEX_NULL"))
            return 0;
        const DisplayEntry e = m_entries[entryIndex];
        // Everything is read before anything is set: a reading sends the
        // settings pending so far, and their failure must reach the check
        // at the end, not be swallowed half way.
        const uint32_t mode = GrDeviceGetMode(nullptr);
        const uint32_t style = GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS);
        const uint32_t width = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_CX);
        const uint32_t height = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_CY);
        const uint32_t rate = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE);
        // Read for the mode about to be used, not the one running. Going from a window at level 0
        // to full screen at level 2 with level 2 selected, the comparison below finds nothing to
        // change.
        const uint32_t level = GrDeviceGetModeMetric(nullptr, e.deviceMode, GR_METRIC_MULTISAMPLE);
        const bool fixedLevel = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE) != 0;
        uint32_t result = 0;
        if (e.deviceMode == GR_MODE_WINDOWED) {
            // Window entries come first, so the entry index is the window style itself.
            const uint32_t chosen = entryIndex < WINDOW_STYLES ? entryIndex : 0;
            if (chosen != style) {
                GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, chosen);
                PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, chosen);
            }
        } else {
            if (width != e.width || height != e.height) {
                GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_CX, e.width);
                GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_CY, e.height);
                // A new size, a new rate or a switch into full screen can leave the player without
                // a usable picture, so each asks for confirmation. Window styles and multisampling
                // do not.
                result |= APPLY_CONFIRM;
            }
            const uint32_t rateIndex = Selection(id, UI_OPT_GFX_REFRESH);
            if (ALWAYS_TEXT(rateIndex != CTL_DROPLIST_INDEX_NULL && rateIndex < e.refreshCount,
                            "refreshIndex != CTL_DROPLIST_INDEX_NULL")) {
                // The position is turned into a rate through the entry's slice. This works only
                // while the refresh list was filled for this same entry, which is why callers run
                // FillRefresh after changing the mode selection.
                const uint32_t chosen = m_rates[e.firstRefresh + rateIndex];
                if (chosen != rate) {
                    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, chosen);
                    PrefSetValue(PREF_VALUE_REFRESH, chosen);
                    result |= APPLY_CONFIRM;
                }
            }
        }
        if (mode != e.deviceMode) {
            GrDeviceSetMode(nullptr, e.deviceMode);
            // The stored choice follows the mode both ways, so the next
            // start opens where the player left.
            PrefSetFlag(PREF_FLAG_WINDOWED, e.deviceMode == GR_MODE_WINDOWED);
            if (e.deviceMode == GR_MODE_FULLSCREEN)
                result |= APPLY_CONFIRM;
        }
        const uint32_t msIndex = Selection(id, UI_OPT_GFX_MULTISAMPLE);
        if (ALWAYS_TEXT(msIndex != CTL_DROPLIST_INDEX_NULL, "multiSampleIndex != CTL_DROPLIST_INDEX_NULL")) {
            // The item's data is the level; the position is not, once an unsupported level has
            // been skipped. With levels 0, 1 and 3 offered, position 2 yields level 3.
            const uint32_t chosen = UiOptSelectedData(id, UI_OPT_GFX_MULTISAMPLE, 0);
            if (chosen != level) {
                GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, chosen);
                if (!fixedLevel)
                    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE, chosen);
                PrefSetEnum(PREF_ENUM_MULTI_SAMPLE, chosen);
            }
        }
        // Last, after all metrics and the mode are set, so that the combination is judged as a
        // whole. Preferences have been written by then, and a rollback writes them again with the
        // restored values.
        if (!GrDeviceValidate(nullptr))
            result |= APPLY_FAILED;
        return result;
    }

    // Decides what becomes of a choice. Failure is tested first, since a result can carry both
    // bits and settings that cannot run must not be offered for confirmation. In the confirmation
    // case nothing is committed, so cancelling returns to the choices committed before.
    void Changed() {
        const FrameId id = frameId;
        const uint32_t result = Apply();
        if (result & APPLY_FAILED) {
            Rollback();
            // Rolling back applies settings and can show an alert, after which this frame may be
            // gone. The check uses the local copy of the id so as not to read from the object. One
            // failure box is enough, so an open one is kept.
            if (!FrameIsValid(id) || FrameGetChild(id, UI_OPT_GFX_FAILED))
                return;
            const FrameId box = UiDlgMsgCreate(id, FAILED_STYLE, UI_OPT_GFX_FAILED);
            if (!box)
                return;
            FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncode(UI_OPT_GFX_TEXT_FAILED), nullptr);
            FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_OK, TextEncode(TEXT_OK), nullptr);
        } else if (result & APPLY_CONFIRM) {
            // A further change while the player is still being asked replaces the dialog, so the
            // question concerns the settings now on screen.
            if (const FrameId open = FrameGetChild(id, UI_OPT_GFX_CONFIRM))
                FrameDestroy(open);
            DlgTimeoutCreateDisplayConfirm(id, UI_OPT_GFX_CONFIRM);
        } else {
            Commit();
        }
    }

    // The committed choices live in the lists' user data (an empty
    // selection as CTL_DROPLIST_INDEX_NULL).
    void Commit() {
        for (int32_t code : {UI_OPT_GFX_MODES, UI_OPT_GFX_REFRESH, UI_OPT_GFX_MULTISAMPLE})
            if (const FrameId list = FrameGetChild(frameId, code))
                FrameSetUserData(list, Selection(frameId, code));
    }

    uint32_t Committed(int32_t code) {
        const FrameId list = FrameGetChild(frameId, code);
        return list ? FrameGetUserData(list) : CTL_DROPLIST_INDEX_NULL;
    }

    // Puts the committed positions back and applies them. The entry comes first and its rates are
    // refilled before the rate position is selected; against another entry's rates the same
    // position could mean a different rate or none.
    void Rollback() {
        const FrameId id = frameId;
        const uint32_t entry = Committed(UI_OPT_GFX_MODES);
        if (entry != CTL_DROPLIST_INDEX_NULL && entry < m_entries.Count()) {
            Select(id, UI_OPT_GFX_MODES, entry);
            FillRefresh(entry);
        }
        Select(id, UI_OPT_GFX_REFRESH, Committed(UI_OPT_GFX_REFRESH));
        Select(id, UI_OPT_GFX_MULTISAMPLE, Committed(UI_OPT_GFX_MULTISAMPLE));
        // The confirm bit is ignored here: these settings were committed before, and asking again
        // could lead to another rollback. Only a failure goes on to the log and the alert.
        if (!(Apply() & APPLY_FAILED))
            return;
        LogMsg(LOG_FAILURE, "Graphics options: the display settings could not be restored");
        const UiLinks& links = LinksGet<UiLinks>();
        links.alertShow(ConstTextEmbGet(UI_OPT_GFX_ALERT_ROLLBACK), URL_DRIVER_HELP);
        links.eventStop();
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        // Children with codes from UI_OPT_GFX_CONFIRM up are kept away from the relayout handling,
        // so the dialogs' notifications go straight to the switch.
        if (n->controlId < UI_OPT_GFX_CONFIRM && NotifyRelayout(n))
            return;
        switch (n->controlId) {
        case UI_OPT_GFX_ADVANCED:
            // The pane may have changed what the quality position is derived from, so the slider
            // is set again along with the lists.
            if (n->notifyId == UI_OPT_ADV_NOTIFY_APPLIED)
                SelectFromDevice();
            break;
        case UI_OPT_GFX_CONFIRM:
            if (n->notifyId == DLG_TIMEOUT_NOTIFY_ACCEPT)
                Commit();
            else if (n->notifyId == DLG_TIMEOUT_NOTIFY_CANCEL)
                Rollback();
            break;
        case UI_OPT_GFX_MODES:
            if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED) {
                // Must come before Changed: Apply checks the rate position against the new entry's
                // count and reads the rate from its slice.
                FillRefresh(Selection(frameId, UI_OPT_GFX_MODES));
                Changed();
            }
            break;
        case UI_OPT_GFX_REFRESH:
        case UI_OPT_GFX_MULTISAMPLE:
            if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                Changed();
            break;
        case UI_OPT_GFX_QUALITY:
            if (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
                UiOptGfxSetQuality((int32_t)n->notifyData);
                // The preset bypassed the pane's controls. Without this message they would show
                // the old values, and the pane's next Apply would write those back over the
                // preset.
                FrameSendMsg(FrameGetChild(frameId, UI_OPT_GFX_ADVANCED), UI_OPT_ADV_MSG_REFRESH, nullptr, nullptr);
            }
            break;
        case UI_OPT_GFX_SCALE:
            if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED) {
                const uint32_t scale = UiOptSelectedData(frameId, UI_OPT_GFX_SCALE, (uint32_t)-1);
                FrameSetFontScale((int32_t)scale);
                PrefSetEnum(PREF_ENUM_UI_SCALE, scale);
            }
            break;
        }
    }

    void OnLayout(const FrameMsgLayout* l) override {
        // The device can change without this page, so each layout pass shows its present state
        // again and takes it as the new baseline. While the confirmation is open that baseline
        // must not move, or cancelling would roll back to the very settings being questioned.
        SelectFromDevice();
        if (!FrameGetChild(frameId, UI_OPT_GFX_CONFIRM))
            Commit();
        UiOptLayoutPage::OnLayout(l);
    }

    void OnImeKindChanged(const uint32_t* kinds) override {
        if (kinds && kinds[1] == 3)
            MultisampleFromDevice();
    }

    void OnScreenSize() override {
        const FrameId id = frameId;
        // Both dimensions must exceed the minimum: 800 x 600 and 1024 x 600 are not large, 1024 x
        // 768 is.
        const bool large = GrDeviceGetMetric(nullptr, GR_METRIC_CX) > MIN_WIDTH &&
                           GrDeviceGetMetric(nullptr, GR_METRIC_CY) > MIN_HEIGHT;
        if (large && !FrameIsFontScaleAuto()) {
            UiOptSelectData(id, UI_OPT_GFX_SCALE, (uint32_t)FrameGetFontScale());
            UiOptEnable(id, UI_OPT_GFX_SCALE, true);
        } else {
            Select(id, UI_OPT_GFX_SCALE, 0);
            UiOptEnable(id, UI_OPT_GFX_SCALE, false);
        }
    }

    void BuildLayout() override {
        using L = Ui::CLayout;
        L& l = m_layout;
        l.BeginColumn(L::H_FILL, L::V_TOP, true);
        l.AddControl(UI_OPT_GFX_HEADER, L::H_LEFT, L::V_TOP, true);
        // Each pair fills one row, with labels and controls alternating, so a label sits right
        // above its control. The fixed width of the left cell lines up the two columns across all
        // four rows.
        const int32_t rows[4][2] = {{1, 2}, {UI_OPT_GFX_MODES, UI_OPT_GFX_REFRESH}, {7, 3},
                                    {UI_OPT_GFX_SCALE, UI_OPT_GFX_MULTISAMPLE}};
        for (const auto& row : rows) {
            l.AddSpacer(3, L::H_LEFT, L::V_TOP);
            l.BeginRow(L::H_FILL, L::V_TOP, true);
            l.AddControl(row[0], L::H_LEFT, L::V_CENTER, true)->SetDims(Vec2{300, 0}, L::DIMS_FIXED);
            l.AddControl(row[1], L::H_FILL, L::V_CENTER, true);
            l.End();
        }
        l.AddSpacer(3, L::H_LEFT, L::V_TOP);
        l.AddControl(4, L::H_LEFT, L::V_TOP, true);
        l.AddSpacer(1, L::H_LEFT, L::V_TOP);
        l.BeginRow(L::H_FILL, L::V_TOP, true);
        // The low and high labels share a row above the slider, one at each end.
        l.AddControl(5, L::H_LEFT, L::V_CENTER, true);
        l.AddControl(6, L::H_RIGHT, L::V_CENTER, true);
        l.End();
        l.AddControl(UI_OPT_GFX_QUALITY, L::H_FILL, L::V_TOP, true);
        l.AddControl(UI_OPT_GFX_ADVANCED, L::H_FILL, L::V_TOP, true);
        l.End();
    }
    int32_t RelayoutCodes() const override { return UI_OPT_GFX_CONFIRM; }
};

// ---- The advanced pane ----------------------------------------------------------

constexpr uint32_t PANE_LABEL_STYLE = 0x20000;
constexpr uint32_t PANE_LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t AUTO_DETECT_STYLE = 0x220000;
constexpr uint32_t TEXT_PANE_HEADER = 1366, TEXT_PANE_TITLE = 1349, TEXT_AUTO_DETECT = 1367;
constexpr uint32_t TEXT_INTERFACE = 1370, TEXT_INTERFACE_D3D9 = 1372;
constexpr float    LABEL_EXTRA = 25, LABEL_MAX = 300;
// The highest data value in the frame limit row of s_rows; Refresh reduces larger stored values to
// it.
constexpr uint32_t FPS_LIMIT_MAX = 3;

// Dirty bits: settings applied only when the player touched them.
enum : uint32_t { DIRTY_GAMMA = 1, DIRTY_SHADERS = 2, DIRTY_TEXTURES = 4, DIRTY_VSYNC = 8, DIRTY_ALL = 15 };

// One labelled setting of the pane. OnCreate and BuildLayout both walk the table, so its order is
// also the order on screen.
struct PaneRow {
    int32_t        label;
    const wchar_t* labelName;
    uint32_t       labelText;
    int32_t        control;
    const wchar_t* controlName;
    // The data is the value written to the setting, whatever the position in the list: the texture
    // row counts down from 2 to 0. Unused elements are zero and are skipped, and a row may use all
    // five, as the shadow row does.
    ListItem       items[5];  // text 0 ends the list
};
const PaneRow s_rows[] = {
    {1, L"TxtTerrainQlty", 1388, UI_OPT_ADV_TERRAIN, L"CboTerrainQlty", {{1389, 1}, {1390, 2}, {1391, 3}}},
    {2, L"TxtReflectQlty", 1383, UI_OPT_ADV_REFLECTIONS, L"CboReflectQlty",
     {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}}},
    {3, L"TxtTextureQlty", 1406, UI_OPT_ADV_TEXTURES, L"CboTextureQlty", {{1407, 2}, {1408, 1}, {1409, 0}}},
    {4, L"TxtShadowQlty", 1400, UI_OPT_ADV_SHADOWS, L"CboShadowQlty",
     {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}}},
    {5, L"TxtShaderQlty", 44168, UI_OPT_ADV_SHADERS, L"CboShaderQlty", {{44169, 1}, {44170, 2}, {44171, 3}}},
    {6, L"TxtFps", 78865, UI_OPT_ADV_FPS_LIMIT, L"CboFpsLimit", {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}}},
    {7, L"TxtGamma", 1368, UI_OPT_ADV_GAMMA, L"SliderGamma", {}},
};

struct PaneCheck {
    int32_t        code;
    const wchar_t* name;
    uint32_t       text;
};
const PaneCheck s_checks[] = {
    {UI_OPT_ADV_VSYNC, L"ChkVsync", 1369},
    {UI_OPT_ADV_POST_PROCESS, L"ChkPostProcess", 1365},
    {UI_OPT_ADV_FORCE_FILTERING, L"ChkForceFiltering", 73189},
    {UI_OPT_ADV_NO_LOD, L"ChkNoLod", 78869},
    {UI_OPT_ADV_PLAYER_RESOLUTION, L"ChkPlayerResolution", 94122},
};

// Has no pending state besides the dirty bits: a change to one control applies the whole pane.
// Apply takes its values from the controls, so they must show the current settings beforehand,
// which Refresh sees to.
class UiOptGraphicsAdvanced : public UiOptLayoutPage {
    // Collects DIRTY bits between a notification and the Apply it triggers. A setting whose bit is
    // clear is left as the device has it, even if its control shows something slightly different.
    uint32_t m_dirty = 0;
    float    m_labelWidth = 0;

    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetTitle(id, TextEncode(TEXT_PANE_TITLE));
        if (const FrameId header = UiOptText(id, 0, 0, TEXT_PANE_HEADER, L"TxtHeader"))
            FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        for (const PaneRow& r : s_rows) {
            if (const FrameId label = UiOptText(id, r.label, PANE_LABEL_STYLE, r.labelText, r.labelName))
                CtlTextSetColor(label, PANE_LABEL_COLOR);
            // Gamma is the one row with a slider; its empty item list is never looked at.
            if (r.control == UI_OPT_ADV_GAMMA) {
                UiOptSlider(id, r.control, 0, UI_OPT_GAMMA_MAX, r.controlName);
                continue;
            }
            const FrameId list = UiOptDropList(id, r.control, r.controlName);
            for (const ListItem& item : r.items)
                if (list && item.text)
                    CtlDropListAddItem(list, TextEncode(item.text), item.data);
        }
        for (const PaneCheck& c : s_checks)
            UiOptCheck(id, c.code, 0, c.text, c.name);
        FrameCreate(id, AUTO_DETECT_STYLE, UI_OPT_ADV_AUTO_DETECT, UiCtlBtnProc, (uintptr_t)TextEncode(TEXT_AUTO_DETECT),
                    L"BtnAutoDetect");
        if (GrDeviceGetInterfaceId(nullptr) == GR_INTERFACE_D3D9)
            FrameCreate(id, 0, UI_OPT_ADV_INTERFACE, CtlTextProc,
                        (uintptr_t)TextEncodeParams(TEXT_INTERFACE, TEXT_PARAM_CODED1, TextEncode(TEXT_INTERFACE_D3D9), 0),
                        L"TxtInterface");
        if (!FrameIsValid(id))
            return;
        // A frame rate given as a parameter disables the player's choice of limit, though the
        // stored limit is still shown.
        if (ParamGetValue(PARAM_VALUE_FPS))
            UiOptEnable(id, UI_OPT_ADV_FPS_LIMIT, false);
        FrameMsgSubscribe(id, FRAME_MSG_FONT_SET);
        Refresh();
        Rebuild();
    }

    // Loads the controls from the live device, map and post-processing state where there is one,
    // and from the preferences otherwise. It neither applies anything nor touches the dirty bits.
    void Refresh() {
        const FrameId id = frameId;
        const uint32_t fps = PrefGetEnum(PREF_ENUM_FPS_LIMIT);
        // A stored limit of 7, for example, selects the item with data 3.
        UiOptSelectData(id, UI_OPT_ADV_FPS_LIMIT, fps > FPS_LIMIT_MAX ? FPS_LIMIT_MAX : fps);
        UiOptSelectData(id, UI_OPT_ADV_SHADERS, GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_DETAIL));
        UiOptSelectData(id, UI_OPT_ADV_SHADOWS, (uint32_t)AvPrefGet(AV_PREF_SHADOWS));
        UiOptSelectData(id, UI_OPT_ADV_TERRAIN, MapPrefGet(MAP_PREF_TEX_QUALITY));
        UiOptSelectData(id, UI_OPT_ADV_REFLECTIONS, MapPrefGet(MAP_PREF_REFLECTIONS));
        UiOptSelectData(id, UI_OPT_ADV_TEXTURES, GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_LOD));
        UiOptSetChecked(id, UI_OPT_ADV_FORCE_FILTERING, GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_OPTION) != 0);
        UiOptSetChecked(id, UI_OPT_ADV_POST_PROCESS, PostProcIsEnabled());
        UiOptSetChecked(id, UI_OPT_ADV_PLAYER_RESOLUTION, PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION) != 0);
        // The slider shows the full-screen gamma even while the game runs in a window; Apply
        // writes both modes alike.
        UiOptSetSlider(id, UI_OPT_ADV_GAMMA,
                       UiOptGammaToSlider(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA)));
        UiOptSetChecked(id, UI_OPT_ADV_VSYNC, GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC) != 0);
        UiOptSetChecked(id, UI_OPT_ADV_NO_LOD, PrefGetFlag(PREF_FLAG_NO_LOD) != 0);
    }

    void Apply() {
        const FrameId id = frameId;
        // The current value is passed as the fallback, so a list with nothing selected writes back
        // what was already there. The other lists below do the same.
        PrefSetEnum(PREF_ENUM_FPS_LIMIT, UiOptSelectedData(id, UI_OPT_ADV_FPS_LIMIT, PrefGetEnum(PREF_ENUM_FPS_LIMIT)));
        UiSetFrameRateLimit(0);
        if (m_dirty & DIRTY_SHADERS) {
            const uint32_t shaders =
                UiOptSelectedData(id, UI_OPT_ADV_SHADERS, GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_DETAIL));
            SetBothModes(GR_METRIC_SHADER_DETAIL, shaders);
            PrefSetEnum(PREF_ENUM_SHADER_QUALITY, shaders);
        }
        const uint32_t shadows = UiOptSelectedData(id, UI_OPT_ADV_SHADOWS, (uint32_t)AvPrefGet(AV_PREF_SHADOWS));
        AvPrefSet(AV_PREF_SHADOWS, (int32_t)shadows);
        PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, shadows);
        const uint32_t terrain = UiOptSelectedData(id, UI_OPT_ADV_TERRAIN, MapPrefGet(MAP_PREF_TEX_QUALITY));
        MapPrefSet(MAP_PREF_TEX_QUALITY, terrain);
        PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, terrain);
        const uint32_t reflections = UiOptSelectedData(id, UI_OPT_ADV_REFLECTIONS, MapPrefGet(MAP_PREF_REFLECTIONS));
        MapPrefSet(MAP_PREF_REFLECTIONS, reflections);
        PrefSetEnum(PREF_ENUM_REFLECTIONS, reflections);
        const bool noLod = UiOptIsChecked(id, UI_OPT_ADV_NO_LOD);
        MapPrefSet(MAP_PREF_DETAIL, noLod);
        PrefSetFlag(PREF_FLAG_NO_LOD, noLod);
        if (m_dirty & DIRTY_TEXTURES) {
            const uint32_t lod =
                UiOptSelectedData(id, UI_OPT_ADV_TEXTURES, GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_LOD));
            SetBothModes(GR_METRIC_TEXTURE_LOD, lod);
            PrefSetValue(PREF_VALUE_TEXTURE_LOD, lod);
        }
        const bool filtering = UiOptIsChecked(id, UI_OPT_ADV_FORCE_FILTERING);
        SetBothModes(GR_METRIC_SHADER_OPTION, filtering);
        PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, filtering);
        const bool post = UiOptIsChecked(id, UI_OPT_ADV_POST_PROCESS);
        // The service is created or destroyed only on a real change; since this method runs for
        // every control, an unconditional call would repeat it each time.
        if (post != PostProcIsEnabled()) {
            if (post)
                PostProcCreate();
            else
                PostProcDestroy();
        }
        PrefSetFlag(PREF_FLAG_POST_PROCESS, post);
        // Has to follow the MapPrefSet calls for terrain, reflections and detail, so that they
        // take effect together.
        MapPrefsApply();
        if (m_dirty & DIRTY_VSYNC) {
            const bool vsync = UiOptIsChecked(id, UI_OPT_ADV_VSYNC);
            SetBothModes(GR_METRIC_VSYNC, vsync);
            PrefSetFlag(PREF_FLAG_VERTICAL_SYNC, vsync);
        }
        if (m_dirty & DIRTY_GAMMA) {
            // The slider has whole steps only. Writing it back untouched would move a gamma that
            // lies between two steps, which the dirty bit prevents.
            const int32_t slider = CtlSliderGetValue(FrameGetChild(id, UI_OPT_ADV_GAMMA));
            const uint32_t gamma = UiOptGammaFromSlider(slider);
            SetBothModes(GR_METRIC_GAMMA, gamma);
            PrefSetValue(PREF_VALUE_FULLSCREEN_GAMMA, gamma);
        }
        PrefSetFlag(PREF_FLAG_PLAYER_RESOLUTION, UiOptIsChecked(id, UI_OPT_ADV_PLAYER_RESOLUTION));
        // Cleared before the notification, so that anything it sets off starts without old bits.
        m_dirty = 0;
        FrameNotify(id, UI_OPT_ADV_NOTIFY_APPLIED, 0, 0);
    }

    // Fills the controls from the detected defaults and then applies them as if the player had set
    // them. The controls must be set first because Apply reads nothing else.
    void AutoDetect() {
        const FrameId id = frameId;
        PrefGraphicsDefaults d = {};
        PrefSetGraphicsDefaults(true, &d);
        UiOptSelectData(id, UI_OPT_ADV_SHADOWS, d.shadowQuality);
        UiOptSelectData(id, UI_OPT_ADV_TERRAIN, d.terrainQuality);
        UiOptSelectData(id, UI_OPT_ADV_REFLECTIONS, d.reflections);
        UiOptSelectData(id, UI_OPT_ADV_TEXTURES, d.textureLod);
        UiOptSetChecked(id, UI_OPT_ADV_FORCE_FILTERING, d.multiGpu != 0);
        UiOptSetChecked(id, UI_OPT_ADV_POST_PROCESS, d.postProcess != 0);
        UiOptSetChecked(id, UI_OPT_ADV_VSYNC, true);
        UiOptSetChecked(id, UI_OPT_ADV_PLAYER_RESOLUTION, false);
        UiOptSetChecked(id, UI_OPT_ADV_NO_LOD, false);
        // The step nearest gamma 1.0.
        UiOptSetSlider(id, UI_OPT_ADV_GAMMA, UiOptGammaToSlider(0));
        // No notification from a single control marks the guarded settings here, so all bits are
        // set by hand; otherwise Apply would skip vertical sync, gamma and textures.
        m_dirty = DIRTY_ALL;
        Apply();
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || NotifyRelayout(n))
            return;
        switch (n->controlId) {
        case UI_OPT_ADV_TERRAIN:
        case UI_OPT_ADV_REFLECTIONS:
        case UI_OPT_ADV_SHADOWS:
        case UI_OPT_ADV_FPS_LIMIT:
        case UI_OPT_ADV_TEXTURES:
        case UI_OPT_ADV_SHADERS:
            if (n->notifyId != CTL_DROPLIST_NOTIFY_SELECTED)
                return;
            // Just these two lists are guarded by a dirty bit. The others are written on every
            // Apply.
            if (n->controlId == UI_OPT_ADV_TEXTURES)
                m_dirty |= DIRTY_TEXTURES;
            else if (n->controlId == UI_OPT_ADV_SHADERS)
                m_dirty |= DIRTY_SHADERS;
            Apply();
            return;
        case UI_OPT_ADV_GAMMA:
            if (n->notifyId != CTL_SLIDER_NOTIFY_CHANGED)
                return;
            m_dirty |= DIRTY_GAMMA;
            Apply();
            return;
        case UI_OPT_ADV_FORCE_FILTERING:
        case UI_OPT_ADV_POST_PROCESS:
        case UI_OPT_ADV_VSYNC:
        case UI_OPT_ADV_PLAYER_RESOLUTION:
        case UI_OPT_ADV_NO_LOD:
            // Both directions count as a change; other button notifications, such as a click, must
            // not apply the pane.
            if (n->notifyId != CTL_BTN_NOTIFY_CHECKED && n->notifyId != CTL_BTN_NOTIFY_UNCHECKED)
                return;
            if (n->controlId == UI_OPT_ADV_VSYNC)
                m_dirty |= DIRTY_VSYNC;
            Apply();
            return;
        case UI_OPT_ADV_AUTO_DETECT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                AutoDetect();
            return;
        }
    }

    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        if (msgId != UI_OPT_ADV_MSG_REFRESH)
            return 0;
        *answered = true;
        Refresh();
        return 1;
    }

    void BuildLayout() override {
        using L = Ui::CLayout;
        L& l = m_layout;
        // Measured afresh on each build, so the column can also get narrower after a font change.
        // The widest label plus the extra sets the width, up to the maximum: 180 gives 205, while
        // 290 gives 315 and is cut to 300.
        m_labelWidth = 0;
        for (const PaneRow& r : s_rows)
            if (const FrameId label = FrameGetChild(frameId, r.label)) {
                const float w = FrameMeasureUnbounded(label).x;
                m_labelWidth = w > m_labelWidth ? w : m_labelWidth;
            }
        m_labelWidth += LABEL_EXTRA;
        if (m_labelWidth > LABEL_MAX)
            m_labelWidth = LABEL_MAX;
        l.BeginColumn(L::H_FILL, L::V_TOP, true);
        l.AddSpacer(3, L::H_LEFT, L::V_TOP);
        l.AddControl(0, L::H_LEFT, L::V_TOP, true);
        l.BeginColumn(L::H_FILL, L::V_TOP, true);
        for (const PaneRow& r : s_rows) {
            l.BeginRow(L::H_FILL, L::V_TOP, true);
            l.AddControl(r.label, L::H_LEFT, L::V_CENTER, true)->SetDims(Vec2{m_labelWidth, 0}, L::DIMS_FIXED);
            l.AddControl(r.control, L::H_FILL, L::V_CENTER, true);
            l.End();
        }
        l.End();
        for (const PaneCheck& c : s_checks)
            l.AddControl(c.code, L::H_LEFT, L::V_TOP, true);
        l.AddControl(UI_OPT_ADV_AUTO_DETECT, L::H_LEFT, L::V_TOP, true);
        l.AddControl(UI_OPT_ADV_INTERFACE, L::H_LEFT, L::V_TOP, true);
        l.End();
    }
    int32_t RelayoutCodes() const override { return UI_OPT_ADV_TERRAIN; }
};

// The terrain value doubles as the shader detail, since both settings use 1 to 3.
struct QualityRow {
    uint32_t terrain, reflections, shadows, filtering, textureLod, postProcess, playerResolution;
};
// One row per slider position. UiOptGfxQualityFromState recognises the rows by their terrain
// value, by post-processing and by reflections 3 with shadows 4, so a change to those columns
// needs a matching change there.
const QualityRow s_quality[QUALITY_MAX + 1] = {
    {1, 0, 1, 0, 1, 0, 0},
    {2, 1, 2, 0, 0, 0, 0},
    {3, 2, 3, 0, 0, 1, 0},
    {3, 3, 4, 1, 0, 1, 1},
};

}  // namespace

uint32_t UiOptGammaFromSlider(int32_t slider) {
    if (slider < 0)
        slider = 0;
    if (slider > UI_OPT_GAMMA_MAX)
        slider = UI_OPT_GAMMA_MAX;
    // Maps the slider evenly onto gamma 0.5 to 3.5 in fixed point, where 65536 is 1.0: position 0
    // gives 32768, the middle 131072 and the top 229376. Without the cast to double, the integer
    // division would give 0 for each position below the top.
    return (uint32_t)lround(((double)slider / UI_OPT_GAMMA_MAX * 3 + 0.5) * 65536);
}

// The inverse of UiOptGammaFromSlider, rounded to the nearest step. Gamma 1.0 lands at a sixth of
// the range, as (1.0 - 0.5) / 3. Values outside the slider are clamped: 0.25 would come out
// negative and gives 0, and 4.0 gives the top.
int32_t UiOptGammaToSlider(uint32_t gamma) {
    const double g = gamma ? gamma / 65536.0 : 1.0;
    const long slider = lround((g - 0.5) / 3 * UI_OPT_GAMMA_MAX);
    return slider < 0 ? 0 : slider > UI_OPT_GAMMA_MAX ? UI_OPT_GAMMA_MAX : (int32_t)slider;
}

// Writes one preset row to the running game and to the preferences, so both agree after a restart.
// Gamma, vertical sync, the frame limit and the level-of-detail switch are not part of a preset
// and stay as they are. A position outside the table changes nothing.
void UiOptGfxSetQuality(int32_t position) {
    if (!ALWAYS_TEXT(position >= 0 && position <= QUALITY_MAX, "No valid case for switch variable 'quality'"))
        return;
    const QualityRow& q = s_quality[position];
    MapPrefSet(MAP_PREF_TEX_QUALITY, q.terrain);
    PrefSetEnum(PREF_ENUM_TERRAIN_QUALITY, q.terrain);
    SetBothModes(GR_METRIC_SHADER_DETAIL, q.terrain);
    PrefSetEnum(PREF_ENUM_SHADER_QUALITY, q.terrain);
    MapPrefSet(MAP_PREF_REFLECTIONS, q.reflections);
    PrefSetEnum(PREF_ENUM_REFLECTIONS, q.reflections);
    AvPrefSet(AV_PREF_SHADOWS, (int32_t)q.shadows);
    PrefSetEnum(PREF_ENUM_SHADOW_QUALITY, q.shadows);
    SetBothModes(GR_METRIC_SHADER_OPTION, q.filtering);
    PrefSetValue(PREF_VALUE_TEX_FILTER_MODE, q.filtering);
    SetBothModes(GR_METRIC_TEXTURE_LOD, q.textureLod);
    PrefSetValue(PREF_VALUE_TEXTURE_LOD, q.textureLod);
    // The table holds a number, so it is made a bool before the comparison with the service's
    // state.
    if ((q.postProcess != 0) != PostProcIsEnabled()) {
        if (q.postProcess)
            PostProcCreate();
        else
            PostProcDestroy();
    }
    PrefSetFlag(PREF_FLAG_POST_PROCESS, q.postProcess);
    PrefSetFlag(PREF_FLAG_PLAYER_RESOLUTION, q.playerResolution);
    MapPrefsApply();
}

// Works out the slider position from the settings, since the position itself is not stored.
// Settings mixed by hand in the pane get an approximate position, and reading it changes none of
// them.
int32_t UiOptGfxQualityFromState() {
    int32_t position;
    switch (MapPrefGet(MAP_PREF_TEX_QUALITY)) {
    case 1: position = 0; break;
    case 2: position = 1; break;
    case 3: position = 2; break;
    default:
        // A stored terrain quality the levels do not know shows the middle level.
        LogMsg(LOG_WARNING, "Graphics options: terrain quality %u has no quality level",
               MapPrefGet(MAP_PREF_TEX_QUALITY));
        position = 2;
        break;
    }
    // Presets below position 2 have post-processing off. Terrain 1 with it switched on is
    // therefore shown as 2, not 0.
    if (position < 2 && PostProcIsEnabled())
        position = 2;
    // Comes last because it overrides the rest: highest reflections and shadows show the top
    // position even with terrain 1. It also separates the two upper presets, which share terrain
    // 3; with reflections 2 and shadows 3 the position stays 2.
    if (MapPrefGet(MAP_PREF_REFLECTIONS) == 3 && AvPrefGet(AV_PREF_SHADOWS) == 4)
        position = 3;
    return position;
}

int32_t UiOptGraphicsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UiOptGraphics>(hdr, payload, reply);
}

// The page gives this procedure to its UI_OPT_GFX_ADVANCED child, so the pane is a frame of its
// own. The two talk through UI_OPT_ADV_MSG_REFRESH downwards and UI_OPT_ADV_NOTIFY_APPLIED
// upwards.
int32_t UiOptGraphicsAdvancedProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UiOptGraphicsAdvanced>(hdr, payload, reply);
}
