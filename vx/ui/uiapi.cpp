// The interface's start-up and shutdown, the device settings, and the small
// operations of the UI API.
#include "vx/ui/uiapi.h"

#include "base/rtl/err.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlmarkup.h"
#include "engine/event/event.h"
#include "engine/frame/frtree.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"
#include "engine/map/mapview.h"
#include "engine/model/mdleffect.h"
#include "engine/model/mdlimpostor.h"
#include "engine/services/postproc/postproc.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/const/const.h"
#include "vx/const/constfont.h"
#include "vx/const/constskill.h"
#include "vx/const/consttext.h"
#include "vx/const/programmer/constkey.h"
#include "vx/main/mainstart.h"
#include "vx/mission/mscli.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/autotourn/atn.h"
#include "vx/ui/game/controls/gmctlsklistsort.h"
#include "vx/ui/game/gmcam.h"
#include "vx/ui/controls/uictlprogress.h"
#include "vx/ui/uicharmodel.h"
#include "vx/ui/uicontext.h"
#include "vx/ui/uiframerate.h"
#include "vx/ui/uiicon.h"
#include "vx/ui/uilanguage.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uimsg.h"
#include "vx/ui/uiroot.h"
#include "vx/ui/uitabard.h"
#include "vx/ui/uitables.h"

#include <math.h>
#include <string.h>

namespace {

// Embedded texts of the alerts and their help pages.
constexpr unsigned UI_TEXTEMB_CONTINUE       = 56;
constexpr unsigned UI_TEXTEMB_UNSUPPORTED    = 57;
constexpr unsigned UI_TEXTEMB_DRIVER_FAILURE = 58;
constexpr unsigned UI_TEXTEMB_NO_3D          = 59;
constexpr int      UI_URL_NO_3D              = 1;
constexpr int      UI_URL_UNSUPPORTED        = 0;
constexpr int      UI_URL_DRIVER_FAILURE     = 6;

// Archive files of the interface.
constexpr uint32_t UI_FILE_FORMS        = 96337;
constexpr uint32_t UI_FILE_MARKUP_ART   = 192402;
constexpr uint32_t UI_FILE_MODEL_EFFECT = 206255;

// The device's settings.
constexpr uint32_t UI_COLOR_BITS         = 24;
constexpr uint32_t UI_SAFE_WIDTH         = 800;
constexpr uint32_t UI_SAFE_HEIGHT        = 600;
// Passed to GrDeviceDisableCaps when PARAM_FLAG_NOSHADERS is set, before the frame system is
// initialised on the device.
constexpr uint32_t UI_NOSHADER_CAPS      = 0xC08000;
// The PREF_VALUE_SCREEN_BORDERLESS value that replaces PREF_FLAG_WINDOWED_FULLSCREEN;
// UiCreateGraphicsDevice makes the conversion.
constexpr uint32_t UI_BORDERLESS_WINDOW  = 2;
const wchar_t      UI_TITLE[]            = L"Vexholm";

struct UiFallbackMode {
    uint32_t width, height, colorBits;
};
// Plain full-screen modes tried in turn when the preferred one fails.
constexpr UiFallbackMode s_fallback[] = {
    {1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16},
};

// A video card: the vendor, and a closed range of its device ids.
struct UiCardRange {
    // Both ends count, so first == last names a single card and {0x7120, 0x712A} covers eleven
    // ids.
    uint32_t vendor, first, last;
};
constexpr uint32_t UI_VENDOR_ATI = 0x1002, UI_VENDOR_NVIDIA = 0x10DE, UI_VENDOR_INTEL = 0x8086,
                   UI_VENDOR_S3 = 0x5333;
// Cards that never run the game well enough.
constexpr UiCardRange s_cardsRefused[] = {
    {UI_VENDOR_NVIDIA, 0x0020, 0x0020}, {UI_VENDOR_NVIDIA, 0x0028, 0x002D}, {UI_VENDOR_NVIDIA, 0x002E, 0x002F},
    {UI_VENDOR_NVIDIA, 0x00A0, 0x00A0}, {UI_VENDOR_S3, 0x8A26, 0x8A26},     {UI_VENDOR_S3, 0x8D04, 0x8D04},
};
// A vendor missing here is warned about when its card is new, whatever the device id. S3 is
// missing, so an S3 card outside s_cardsRefused still brings one warning.
constexpr uint32_t s_cardVendors[] = {UI_VENDOR_ATI, UI_VENDOR_NVIDIA, UI_VENDOR_INTEL};
// Cards the player is warned about once, when the machine first shows them.
constexpr UiCardRange s_cardsRefusedWhenNew[] = {
    {UI_VENDOR_ATI, 0x4337, 0x4337},    {UI_VENDOR_ATI, 0x4C59, 0x4C5A},    {UI_VENDOR_ATI, 0x4C57, 0x4C57},
    {UI_VENDOR_ATI, 0x5159, 0x515A},    {UI_VENDOR_ATI, 0x5144, 0x5144},    {UI_VENDOR_ATI, 0x5157, 0x5157},
    {UI_VENDOR_INTEL, 0x7800, 0x7800},  {UI_VENDOR_INTEL, 0x7120, 0x712A},  {UI_VENDOR_INTEL, 0x1132, 0x1132},
    {UI_VENDOR_INTEL, 0x2562, 0x2562},  {UI_VENDOR_INTEL, 0x3582, 0x3582},  {UI_VENDOR_INTEL, 0x2572, 0x2572},
    {UI_VENDOR_NVIDIA, 0x0100, 0x010F}, {UI_VENDOR_NVIDIA, 0x0110, 0x011F}, {UI_VENDOR_NVIDIA, 0x0150, 0x015F},
};

// Text ids.
constexpr uint32_t UI_TEXT_NONE = 100298;

// Sound flags of the interface's sounds.
constexpr uint32_t UI_SOUND_FLAGS        = 0x2042;
// Differs from UI_SOUND_FLAGS in the single bit 0x20.
constexpr uint32_t UI_SOUND_FLAGS_OPTION = 0x2062;

// What start-up leaves for the interface's life.
struct UiStartState {
    // Set as the last step of UiStartup, so a start-up that failed leaves it false and UiShutdown
    // takes its short path.
    bool         started;
    // Kept apart from started because the handler is registered well before start-up ends.
    bool         driverHandler;  // the driver-failure handler is registered
    bool         autoLogin;      // the auto-login record is held
    // True exactly while this state owes an ErrSecretLeave for an earlier ErrSecretEnter.
    // UiAutoLoginTake clears it without that call, because the debt passes to the caller.
    bool         secret;         // and it holds a password
    LOGIN_RECORD record;         // without the account, password and character
    UiAutoLogin  login;
};
UiStartState s_ui;

// A replay shows no modal window that nobody would answer: it goes on as
// the player did, or stops where the recording stops.
void Alert(unsigned textEmb, int urlId) {
    if (!EventIsPlayback())
        LinksGet<UiLinks>().alertShow(ConstTextEmbGet(textEmb), urlId);
}

// Answers yes during playback, so a recorded run passes the question without a window. Otherwise
// any non-zero answer from the link counts as yes.
bool AlertChoice(unsigned textEmb, unsigned questionEmb, int urlId) {
    if (EventIsPlayback())
        return true;
    return LinksGet<UiLinks>().alertShowChoice(ConstTextEmbGet(textEmb), ConstTextEmbGet(questionEmb), urlId) != 0;
}

// The vendor must match as well as the range, since device ids mean something only within one
// vendor. NVIDIA 0x0113 is found in s_cardsRefusedWhenNew through the row 0x0110 to 0x011F; the
// same id under ATI is not.
bool CardIn(const UiCardRange* rows, size_t count, uint32_t vendor, uint32_t device) {
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].vendor == vendor && device >= rows[i].first && device <= rows[i].last)
            return true;
    }
    return false;
}

bool VendorKnown(uint32_t vendor) {
    for (uint32_t known : s_cardVendors) {
        if (known == vendor)
            return true;
    }
    return false;
}

// Can be called at any time and repeatedly: ErrSecretLeave runs only while secret is set, and the
// flag is cleared here, so enter and leave stay paired. The password is erased before it stops
// counting as a secret.
void AutoLoginWipe() {
    MemWipe(&s_ui.login, sizeof(s_ui.login));
    if (s_ui.secret)
        ErrSecretLeave();
    s_ui.autoLogin = false;
    s_ui.secret = false;
}

// Keeps what the interface needs of the caller's record: its settings as
// they are, and the names and password only in the auto-login record.
void KeepRecord(const LOGIN_RECORD* record) {
    // A record left from an earlier call would otherwise be overwritten with its ErrSecretLeave
    // still owed.
    AutoLoginWipe();
    // The copy takes the whole record, password included, so the three wipes must follow it
    // directly. UiGetStartupRecord hands this copy out.
    memcpy(&s_ui.record, record, sizeof(s_ui.record));
    MemWipe(s_ui.record.accountName, sizeof(s_ui.record.accountName));
    MemWipe(s_ui.record.password, sizeof(s_ui.record.password));
    MemWipe(s_ui.record.characterName, sizeof(s_ui.record.characterName));
    // StrCopy is bounded by the UiAutoLogin sizes. These checks stop the build if a field of
    // LOGIN_RECORD changes size without its counterpart here.
    static_assert(sizeof(s_ui.login.account) == sizeof(record->accountName), "the record's account");
    static_assert(sizeof(s_ui.login.password) == sizeof(record->password), "the record's password");
    static_assert(sizeof(s_ui.login.character) == sizeof(record->characterName), "the record's character");
    StrCopy(s_ui.login.account, record->accountName, UI_AUTO_LOGIN_ACCOUNT_CHARS);
    StrCopy(s_ui.login.password, record->password, UI_AUTO_LOGIN_PASSWORD_CHARS);
    StrCopy(s_ui.login.character, record->characterName, UI_AUTO_LOGIN_CHARACTER_CHARS);
    s_ui.autoLogin = true;
    // An empty password is not a secret. UiAutoLoginWipe applies the same test to the first
    // character, which keeps the pairing right after the record has moved to a caller.
    s_ui.secret = s_ui.login.password[0] != 0;
    if (s_ui.secret)
        ErrSecretEnter();
}

// The graphics back end reports a failure it cannot recover from.
void UiOnDriverError(const EVENT_INFO*, const void*) {
    // During playback only the alert is skipped; the log line and the closing of the context still
    // happen.
    Alert(UI_TEXTEMB_DRIVER_FAILURE, UI_URL_DRIVER_FAILURE);
    LogMsg(LOG_WARNING, "Driver internal error encountered.");
    EventContextClose();
}

// Whether the display offers width x height at bits and the refresh rate.
struct UiModeOffer {
    bool size;     // the mode is offered at all
    bool refresh;  // at that refresh rate too
};
// Walks the adapter's modes until GrDeviceEnumMode answers 0. It can't stop at the first size
// match, because the same size may be listed once per refresh rate: with 60 and then 75 listed and
// 75 wanted, the first row sets size and the second sets refresh.
UiModeOffer FindMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t refresh) {
    UiModeOffer offer = {false, false};
    const uint32_t interfaceId = GrDeviceGetInterface();
    uint32_t w, h, b, r;
    for (uint32_t mode = 0; GrDeviceEnumMode(interfaceId, 0, mode, &w, &h, &b, &r); ++mode) {
        if (w != width || h != height || b != bits)
            continue;
        offer.size = true;
        // Accumulates, so a later row at another rate doesn't undo a match already found.
        offer.refresh = offer.refresh || r == refresh;
    }
    return offer;
}

// For settings that are the same in either mode, so that falling back from full screen to a window
// keeps them.
void SetBothModes(HGrDevice device, uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, metric, value);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, metric, value);
}

// The unsupported-card warning: true when the player goes on and the
// device still validates.
bool WarnAboutCard(HGrDevice device) {
    // The handle may be null, in which case the warning is shown without minimising or restoring
    // anything.
    HWND window = (HWND)GrDeviceGetWindow(device);
    if (window)
        OsWindowMinimize(window);
    // On a refusal the window stays minimised; the caller then closes the device and start-up
    // ends.
    if (!AlertChoice(UI_TEXTEMB_UNSUPPORTED, UI_TEXTEMB_CONTINUE, UI_URL_UNSUPPORTED))
        return false;
    if (window)
        OsWindowRestore(window);
    // The device is validated again after the minimise and restore, and that result is the answer.
    // Start-up can therefore still fail after the player agreed to go on.
    return GrDeviceValidate(device);
}

// The video-card check: false when the player declined or the device failed.
bool CheckCard(HGrDevice device) {
    const uint32_t deviceId = GrDeviceGetMetric(device, GR_METRIC_DEVICE_ID);
    const uint32_t vendor = GrDeviceGetMetric(device, GR_METRIC_VENDOR_ID);
    // Tested before the remembered device and returning before it is stored, so these cards bring
    // the warning at every start.
    if (CardIn(s_cardsRefused, arrsize(s_cardsRefused), vendor, deviceId))
        return WarnAboutCard(device);
    // The card seen last time passes silently, even if it is listed in s_cardsRefusedWhenNew.
    if (deviceId == PrefGetValue(PREF_VALUE_LAST_DEVICE))
        return true;
    // Stored before the question is asked, so the answer doesn't affect it: the next start with
    // the same card goes through without a warning.
    PrefSetValue(PREF_VALUE_LAST_DEVICE, deviceId);
    if (!VendorKnown(vendor) || CardIn(s_cardsRefusedWhenNew, arrsize(s_cardsRefusedWhenNew), vendor, deviceId))
        return WarnAboutCard(device);
    return true;
}

void LoadFonts() {
    const ConstFontRange* table = ConstFontGetRanges();
    // The character ranges are shared by all fonts. They are converted once, and files[i] of each
    // font below belongs to ranges[i].
    FrameFontRange ranges[CONST_FONT_RANGES];
    for (unsigned i = 0; i < CONST_FONT_RANGES; ++i)
        ranges[i] = FrameFontRange{table[i].first, table[i].end};
    for (unsigned row = 0; row < CONST_FONTS; ++row) {
        const ConstFont* font = ConstFontGet(row);
        if (!font)
            continue;
        const wchar_t* files[CONST_FONT_RANGES];
        // A range without a file is passed as an empty string, not as null, so the array holds a
        // valid pointer for each range.
        for (unsigned i = 0; i < CONST_FONT_RANGES; ++i)
            files[i] = font->file[i] ? font->file[i] : L"";
        // The row's first extent is the cell's height, the glyph files' own.
        FrameRegisterFont(font->fontSet, font->scale, font->font, font->flag, font->extent[1], font->extent[0],
                          CONST_FONT_RANGES, files, ranges);
    }
    for (unsigned row = 0; row < CONST_TEXT_STYLES; ++row) {
        const ConstTextStyle* style = ConstTextStyleGet(row);
        if (!style)
            continue;
        // Packs an opaque colour with red in the high colour byte: red 255, green 128, blue 0
        // gives 0xFFFF8000. The masks keep an oversized component from spilling into its
        // neighbour.
        uint32_t color = 0xFF000000u | (style->red & 0xFF) << 16 | (style->green & 0xFF) << 8 | (style->blue & 0xFF);
        // A missing name and an empty one are both passed as null.
        FrameDefineTextStyle((int32_t)style->style, style->font, style->flags, color,
                             style->name && style->name[0] ? style->name : nullptr);
    }
}

// Runs after the frame system is up and takes the caller's record; settings not found there come
// from the preferences.
void ApplySettings(const LOGIN_RECORD& r) {
    FrameSetKeyRemap(CONST_KEY_MAP_SIZE, PrefGetKeyMap());
    // Created only on request, while UiShutdown calls PostProcDestroy in either case.
    if (r.postProcess)
        PostProcCreate();
    // The three map values are set first and applied together by MapPrefsApply, which has to stay
    // after them.
    MapPrefSet(MAP_PREF_REFLECTIONS, r.reflections);
    MapPrefSet(MAP_PREF_TEX_QUALITY, r.terrainQuality);
    MapPrefSet(MAP_PREF_DETAIL, r.noLod != 0);
    MapPrefsApply();
    GmCamSetFovDegrees((float)PrefGetValue(PREF_VALUE_CAMERA_FOV));
    // The preference is a percentage: 150 becomes a factor of 1.5.
    GmCamSetPrefFactor((float)PrefGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED) / 100);
    AvPrefSet(AV_PREF_SHADOW_DETAIL, (int32_t)r.shadowQuality);

    // Volumes in the record are percentages too, so 80 becomes 0.8. The cast comes before the
    // division; an integer division would turn everything below 100 into 0.
    SndSetAllTypeScales((float)r.volMaster / 100);
    // Pairs each sound type number with its field of the record. The rows are not in numeric
    // order, so the type must be read from the row and not from its position.
    const struct {
        unsigned type;
        uint32_t volume;
    } volumes[] = {{3, r.volMusic}, {0, r.volBackground}, {1, r.volEffect}, {4, r.volDialog}, {2, r.volUi}};
    for (const auto& v : volumes)
        SndSetTypeVolume(v.type, (float)v.volume / 100);
    SndSetQualityPreset((int)r.soundQuality);
    SndSetOptimizeStereo(r.soundOptimizeStereo != 0);
    SndSetHardware3d(r.soundHardware3d != 0);
    SndSetEaxEnabled(r.soundEax != 0);
    SndSetGlobalFocus(r.soundGlobalFocus != 0);

    // UiStartup has already closed its own device handle by now, so the texture setting is made
    // with a null device, once for each mode.
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_LOD, r.textureLod);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_LOD, r.textureLod);
    // Undone by ImpostorDisable in UiShutdown.
    ImpostorEnable();
    ModelEffectsLoadTables(UI_FILE_MODEL_EFFECT, nullptr);
}

// The choice lists of the value preferences the interface owns; each comes
// with the window that shows it.
struct UiChoiceList {
    unsigned                pref;
    const PrefValueMapping* list;
    unsigned                count;
};
// Only the preference ids carry information here; the lists are null and the counts zero.
// RegisterChoiceLists walks the ids and gets the real lists through UiPrefGetChoices.
constexpr UiChoiceList s_choiceLists[] = {
    {PREF_VALUE_AUTO_TOURN_PARTY_SORT, nullptr, 0},
    {PREF_VALUE_SKILL_LIST_FILTER_RARITY, nullptr, 0},
    {PREF_VALUE_SKILL_LIST_SORT_METHOD, nullptr, 0},
    {PREF_VALUE_SKILL_LIST_VIEW_MODE, nullptr, 0},
};

void RegisterChoiceLists() {
    for (const UiChoiceList& c : s_choiceLists) {
        const PrefValueMapping* list;
        unsigned count;
        UiPrefGetChoices(c.pref, &list, &count);
        // An empty list is not registered, which leaves the mapping of that preference untouched.
        if (count)
            PrefSetValueMapping(c.pref, list, count);
    }
}

// Undoes start-up from the step it reached.
void Fail(HGrDevice device) {
    // The device is null when its creation itself failed. Closing the event context is what ends
    // the client; the UI context and the auto-login record are left to the callers and UiShutdown.
    if (device)
        HandleClose(device);
    EventContextClose();
}

}  // namespace

//============================================================================
// The device
//============================================================================

int UiCreateGraphicsDevice(HGrDevice* device, bool safe) {
    if (!ALWAYS(device))
        return 0;
    *device = GrDeviceCreate(0, 0, nullptr);
    // The only failure after the argument check that leaves *device null. A later 0 leaves a live
    // device for the caller to close.
    if (!*device)
        return 0;
    HGrDevice d = *device;

    uint32_t width = PrefGetValue(PREF_VALUE_SCREEN_SIZE_X);
    uint32_t height = PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y);
    uint32_t refresh = PrefGetValue(PREF_VALUE_REFRESH);
    UiModeOffer offer = FindMode(width, height, UI_COLOR_BITS, refresh);
    // Safe mode ignores the preferred size even when it is offered. The 800 x 600 replacement is
    // not looked up in the mode list; GrDeviceValidate decides on it later. A wanted 1920 x 1080
    // at 75 on a display that lists it only at 60 keeps its size and gets refresh 0.
    if (!offer.size || safe) {
        width = UI_SAFE_WIDTH;
        height = UI_SAFE_HEIGHT;
        refresh = 0;
    } else if (!offer.refresh) {
        // The device's default, not the nearest rate: a guess may not show.
        refresh = 0;
    }

    // The metrics of both modes are filled in before either is tried, so a failed full-screen
    // attempt can go on to a window without setting size and position again.
    GrDeviceSetModeMetric(d, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, PrefGetValue(PREF_VALUE_WINDOW_POS_X));
    GrDeviceSetModeMetric(d, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, PrefGetValue(PREF_VALUE_WINDOW_POS_Y));
    GrDeviceSetModeMetric(d, GR_MODE_WINDOWED, GR_METRIC_CX, PrefGetValue(PREF_VALUE_WINDOW_SIZE_X));
    GrDeviceSetModeMetric(d, GR_MODE_WINDOWED, GR_METRIC_CY, PrefGetValue(PREF_VALUE_WINDOW_SIZE_Y));
    GrDeviceSetModeMetric(d, GR_MODE_FULLSCREEN, GR_METRIC_CX, width);
    GrDeviceSetModeMetric(d, GR_MODE_FULLSCREEN, GR_METRIC_CY, height);
    GrDeviceSetModeMetric(d, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh);
    GrDeviceSetModeMetric(d, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, UI_COLOR_BITS);
    SetBothModes(d, GR_METRIC_GAMMA, PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA));
    SetBothModes(d, GR_METRIC_VSYNC, PrefGetFlag(PREF_FLAG_VERTICAL_SYNC));
    SetBothModes(d, GR_METRIC_MULTISAMPLE, PrefGetEnum(PREF_ENUM_MULTI_SAMPLE));
    SetBothModes(d, GR_METRIC_SHADER_DETAIL, PrefGetEnum(PREF_ENUM_SHADER_QUALITY));
    SetBothModes(d, GR_METRIC_SHADER_OPTION, PrefGetValue(PREF_VALUE_TEX_FILTER_MODE));
    GrDeviceSetTitle(d, UI_TITLE);

    const bool windowed = PrefGetFlag(PREF_FLAG_WINDOWED) || ParamGetFlag(PARAM_FLAG_WINDOWED);
    // PARAM_FLAG_MCE forces a full-screen attempt even when a window is asked for. When validation
    // fails, control falls through to the windowed attempt.
    if (ParamGetFlag(PARAM_FLAG_MCE) || !windowed) {
        GrDeviceSetMode(d, GR_MODE_FULLSCREEN);
        if (GrDeviceValidate(d))
            return 1;
    }
    // A one-time conversion: the flag is cleared once its meaning is stored in the borderless
    // preference. It happens only when a windowed attempt is reached.
    if (PrefGetFlag(PREF_FLAG_WINDOWED_FULLSCREEN)) {
        PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, UI_BORDERLESS_WINDOW);
        PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, 0);
    }
    // Has to follow the conversion above, or the first start after it would still use the old
    // borderless value.
    GrDeviceSetModeMetric(d, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS));
    GrDeviceSetMode(d, GR_MODE_WINDOWED);
    if (GrDeviceValidate(d))
        return 1;

    // Failures so far are not reported: the plain modes come next, quietly.
    SetBothModes(d, GR_METRIC_MULTISAMPLE, 0);
    // With multisampling off and the default refresh rate, only size and colour depth vary between
    // the tries below.
    GrDeviceSetModeMetric(d, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0);
    GrDeviceSetMode(d, GR_MODE_FULLSCREEN);
    // Each row overwrites all three metrics of the one before, so a failed try leaves nothing
    // behind. The first mode that validates wins: 1024 x 768 is tried at 32 and 16 bits before 800
    // x 600 at 32.
    for (const UiFallbackMode& m : s_fallback) {
        GrDeviceSetModeMetric(d, GR_MODE_FULLSCREEN, GR_METRIC_CX, m.width);
        GrDeviceSetModeMetric(d, GR_MODE_FULLSCREEN, GR_METRIC_CY, m.height);
        GrDeviceSetModeMetric(d, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, m.colorBits);
        if (GrDeviceValidate(d))
            return 1;
    }
    return 0;
}

//============================================================================
// Start-up and shutdown
//============================================================================

int UiStartup(LogQueueReader*, const LOGIN_RECORD* record) {
    // A second call while the interface runs is refused before it touches the context or the kept
    // record.
    if (!ALWAYS(record) || !ALWAYS_TEXT(!s_ui.started, "!s_ui.started"))
        return 0;
    // The failure paths below do not destroy this context; UiShutdown does, so it must be called
    // even after a UiStartup that answered 0.
    UiContextCreate();
    KeepRecord(record);

    HGrDevice device = nullptr;
    // Modifier keys held at launch select the safe display mode.
    if (!UiCreateGraphicsDevice(&device, record->modifiersHeld != 0)) {
        LogMsg(LOG_FAILURE, "User interface: no display mode could be set");
        Alert(UI_TEXTEMB_NO_3D, UI_URL_NO_3D);
        Fail(device);
        // Nobody will log in after a failure, so the password goes now and does not wait for
        // UiShutdown.
        AutoLoginWipe();
        return 0;
    }
    if (!CheckCard(device)) {
        LogMsg(LOG_FAILURE, "User interface: the video card was not accepted");
        Fail(device);
        AutoLoginWipe();
        return 0;
    }

    EventRegister(EVENT_GR_LOST, UiOnDriverError, 0);
    // Recorded at once, so that UiShutdown can remove the handler even if started is not yet set.
    s_ui.driverHandler = true;
    GrDeviceSetCurrent(device);
    if (ParamGetFlag(PARAM_FLAG_NOSHADERS))
        GrDeviceDisableCaps(device, UI_NOSHADER_CAPS);
    FrameInitialize(device);
    UiLanguageStartup();
    FrameSetFontScale((int32_t)PrefGetEnum(PREF_ENUM_UI_SCALE));
    // The last use of the local handle, which is closed next.
    SndSetWindow(GrDeviceGetWindow(device));
    // The frame system holds the device from here on.
    HandleClose(device);
    if (ParamGetFlag(PARAM_FLAG_NOUI)) {
        FrameShowInterface(0);
        AvHideAll();
    }
    ApplySettings(*record);
    LoadFonts();

    wchar_t path[4];
    FileIdToPath(UI_FILE_MARKUP_ART, path);
    CtlTextMlSetArt(path, Vec2{16, 16}, Vec2{0, 0}, Vec2{16, 16}, Vec2{0, 3.0f});
    FileIdToPath(UI_FILE_FORMS, path);
    FrameLoadForms(path);
    RegisterChoiceLists();
    UiTablesStartup();
    // Set only after all steps are done; from here on UiShutdown undoes everything and UiIsStarted
    // answers true.
    s_ui.started = true;
    return 1;
}

void UiShutdown() {
    // Comes before the test of started, so an untaken password is wiped on both paths.
    AutoLoginWipe();
    if (!s_ui.started) {
        // Without a finished start-up only the handler, if registered, and the UI context are
        // undone here.
        if (s_ui.driverHandler)
            EventUnregister(EVENT_GR_LOST, UiOnDriverError);
        s_ui.driverHandler = false;
        UiContextDestroy();
        return;
    }
    // Takes back the markup art that UiStartup set.
    CtlTextMlSetArt(nullptr, Vec2{0, 0}, Vec2{0, 0}, Vec2{0, 0}, Vec2{0, 0});
    EventUnregister(EVENT_GR_LOST, UiOnDriverError);
    s_ui.driverHandler = false;
    SndSetWindow(nullptr);
    // Icons and tabards hold textures, materials and image lists of the
    // graphics core and the frame system: they go first.
    UiIconShutdown();
    UiTabardShutdown();
    PostProcDestroy();
    ImpostorDisable();
    FrameShutdown();
    // The screens' destruction has dropped their hold on the character
    // light rig; one still held must go before the graphics core does.
    UiCharModelLightShutdown();
    // Shared art of the controls whose last frame the frame system never
    // saw go: before the graphics core does.
    UiCtlProgressShutdown();
    UiLanguageReset();
    UiContextDestroy();
    // Cleared last, after which UiStartup accepts a new call.
    s_ui.started = false;
}

bool UiIsStarted() { return s_ui.started; }

// Needs a finished UiStartup, which initialises the frame system and loads the forms file. The
// form is applied to frame 0, not to the new frame.
void UiRootCreate() {
    FrameCreate(0, 0, 0, UiRootProc, 0, L"Root");
    FrameApplyForm(0, L"SCREEN");
}

//============================================================================
// The start-up record
//============================================================================

const LOGIN_RECORD* UiGetStartupRecord() { return &s_ui.record; }

bool UiAutoLoginTake(UiAutoLogin* out) {
    if (!ALWAYS(out))
        return false;
    if (!s_ui.autoLogin) {
        // Clears the output, so a caller that ignores the result finds empty strings and not old
        // data.
        MemWipe(out, sizeof(*out));
        return false;
    }
    // The secret moves with the record: the holder's wipe ends it.
    memcpy(out, &s_ui.login, sizeof(*out));
    // AutoLoginWipe would be wrong here: it would call ErrSecretLeave while the password still
    // lives in *out.
    MemWipe(&s_ui.login, sizeof(s_ui.login));
    s_ui.autoLogin = false;
    s_ui.secret = false;
    return true;
}

void UiAutoLoginWipe(UiAutoLogin* login) {
    if (!ALWAYS(login))
        return;
    // Must be read before the wipe, which clears the very character it tests. A second call on the
    // same record finds it empty and does not call ErrSecretLeave again.
    const bool secret = login->password[0] != 0;
    MemWipe(login, sizeof(*login));
    if (secret)
        ErrSecretLeave();
}

// Covers only the interface's own copy: false after UiAutoLoginTake, although the taker may still
// hold the password.
bool UiAutoLoginHoldsSecret() { return s_ui.secret; }

//============================================================================
// Small operations
//============================================================================

uint32_t UiGetState() {
    // Set before the broadcast, so it stands as the answer when no frame writes to it.
    uint32_t state = UI_STATE_NONE;
    FrameMsgBroadcast(UI_MSG_QUERY_UI_STATE, nullptr, &state);
    return state;
}

HSound UiPlaySound(const wchar_t* filename, int option) {
    return LinksGet<UiLinks>().sndPlay(filename, option ? UI_SOUND_FLAGS_OPTION : UI_SOUND_FLAGS);
}

uint32_t UiSkillGetIconFileId(uint32_t skill) {
    const SkillData* data = ConstSkillGet(skill);
    // An iconFile2 of 0 means there is no alternative icon, and the mission client is then not
    // asked. The row is used without a null test, so ConstSkillGet must give one for any id.
    return data->iconFile2 && MissionCliUseAltArt() ? data->iconFile2 : data->iconFile;
}

uint32_t UiTerritoryGetNameTextId(int32_t territory) {
    // Indexed by territory, so the order matters; 5 and 6 share a name. Territory 3 gives 2581,
    // while 7 and -1 give UI_TEXT_NONE.
    static const uint32_t s_names[] = {2576, 2580, 2578, 2581, 2579, 2577, 2577};
    // Has to come before the range test, which turns away all negative values.
    if (territory == -2)
        return 2575;
    if (territory < 0 || territory >= (int32_t)arrsize(s_names))
        return UI_TEXT_NONE;
    return s_names[territory];
}

// Each axis is decided alone. In a parent 1000 wide, a frame 200 wide at 750 is 750 from the left,
// 50 from the right and 350 off centre, so it anchors right. At 390 the distances are 390, 410 and
// 10: no horizontal anchor, or left with exact.
uint32_t UiChooseAnchor(Vec2 pos, Vec2 size, Vec2 parentSize, bool exact) {
    auto axis = [exact](float at, float extent, float parent, uint32_t nearBit, uint32_t farBit) -> uint32_t {
        float toNear = fabsf(at);
        float toFar = fabsf(at + extent - parent);
        float toCentre = fabsf(at + extent / 2 - parent / 2);
        // The centre must be strictly nearer than both edges. A frame that fills its parent has
        // all three distances 0 and is anchored to the near edge.
        if (!exact && toCentre < (toNear < toFar ? toNear : toFar))
            return 0;
        // Equal distances go to the near edge, which is left or bottom.
        return toNear > toFar ? farBit : nearBit;
    };
    // Positions on y are measured from the bottom, hence the bottom edge as the near one. The
    // result is 0 when the frame is centred on both axes and exact is off.
    return axis(pos.x, size.x, parentSize.x, FRAME_ANCHOR_LEFT, FRAME_ANCHOR_RIGHT) |
           axis(pos.y, size.y, parentSize.y, FRAME_ANCHOR_BOTTOM, FRAME_ANCHOR_TOP);
}

void UiPrefGetChoices(unsigned pref, const PrefValueMapping** list, unsigned* count) {
    ASSERT(list && count);
    if (!list || !count)
        return;
    // The count is read straight after this call, and RegisterChoiceLists passes it uninitialised,
    // so the callee must write it even for a preference it does not own.
    GmCtlSkillListGetChoices(pref, list, count);
    if (*count)
        return;
    // Asked only when the skill list had nothing for this preference; the first source with a
    // non-empty list wins.
    AtnPartySortPrefMapping(pref, list, count);
    if (*count)
        return;
    // The last resort. The table's entries are null and zero, so a preference whose list is not
    // available yet comes back empty.
    for (const UiChoiceList& c : s_choiceLists) {
        if (c.pref == pref) {
            *list = c.list;
            *count = c.count;
        }
    }
}
