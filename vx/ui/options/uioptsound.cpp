/*
 * Builds an options page from a table of volume rows plus a few fixed controls, and keeps it in
 * step with the sound module. Creation makes the child frames, then copies the module's present
 * values into them; the layout code places the same children by their codes. From then on a user
 * change arrives as a notification, which is applied to the module and written to the preferences
 * in the same step. The reset button takes the opposite direction: the module is reset, its values
 * are read back into the preferences, and the controls are filled again. A second, smaller control
 * picks one image and tip from the outside-music status when it is created.
 */
#include "vx/ui/options/uioptsound.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/sound/sndapi.h"
#include "engine/text/text.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/options/uioptpage.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uitip.h"

#include <math.h>

namespace {

constexpr uint32_t LABEL_STYLE = 0x300;
constexpr uint32_t CHECK_STYLE = 0x300;
constexpr uint32_t DEFAULTS_STYLE = 0x220300;
constexpr int32_t  HEADER_TEXT_STYLE = 8;

// The volume sliders: label, slider, sound type (-1: the master scale),
// the preference that keeps it.
struct Volume {
    int32_t  label;
    uint32_t text;
    int32_t  slider;
    int32_t  type;
    unsigned pref;
};
// The row order is the order on the page, as creation and layout both walk this table. Labels take
// the odd codes between the sliders' even ones, so label 3 belongs to slider 4. The -1 of the
// first row is no sound type and must be tested for before a call that takes a type.
const Volume s_volumes[] = {
    {1, 78870, UI_OPT_SOUND_MASTER, -1, PREF_VALUE_VOL_MASTER},
    {3, 1413, UI_OPT_SOUND_MUSIC, 3, PREF_VALUE_VOL_MUSIC},
    {5, 1411, UI_OPT_SOUND_BACKGROUND, 0, PREF_VALUE_VOL_BACKGROUND},
    {7, 1412, UI_OPT_SOUND_EFFECTS, 1, PREF_VALUE_VOL_EFFECT},
    {9, 38705, UI_OPT_SOUND_DIALOG, 4, PREF_VALUE_VOL_DIALOG},
    {11, 38706, UI_OPT_SOUND_INTERFACE, 2, PREF_VALUE_VOL_UI},
};

// These codes fill the gap between the mute box (13) and the quality slider (17) of the header's
// enum. A new child needs a code that is free in both places, since children are found by code
// alone.
constexpr int32_t CHILD_DEVICE_HEADER = 14, CHILD_QUALITY_LABEL = 15, CHILD_QUALITY_HINT = 16;
constexpr uint32_t TEXT_HEADER = 1410, TEXT_MUTE_BACKGROUND = 50543, TEXT_DEVICE_HEADER = 1414;
constexpr uint32_t TEXT_QUALITY = 50541, TEXT_QUALITY_HINT = 50542, TEXT_HARDWARE_3D = 38707;
constexpr uint32_t TEXT_ENVIRONMENT = 38708, TEXT_STEREO = 83476, TEXT_DEVICE = 83470, TEXT_DEFAULTS = 22;
constexpr int32_t  QUALITY_MAX = 4;

// Kinds 1 to 4 index the table after subtracting 1, so kind 2 gives 83473. Kind 0 and anything
// above 4 fall back to 83471 instead of reading outside the table.
uint32_t DeviceKindText(uint32_t kind) {
    static const uint32_t texts[] = {83472, 83473, 83474, 83475};
    return kind >= 1 && kind <= 4 ? texts[kind - 1] : 83471;
}

// Rounds to the nearest whole percent, where a plain cast would cut off: 0.256 gives 26, not 25. A
// negative volume would wrap to a huge unsigned number, which Refresh then limits to 100.
uint32_t Percent(float volume) { return (uint32_t)lroundf(volume * 100); }

// Keeps no copy of any setting. The sound module and the preferences hold the values, and the
// handlers write to both, so the page can be filled again by Refresh at any time.
class UiOptSound : public UiOptLayoutPage {
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId header = UiOptText(id, UI_OPT_SOUND_HEADER, LABEL_STYLE, TEXT_HEADER))
            FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        for (const Volume& v : s_volumes) {
            UiOptText(id, v.label, LABEL_STYLE, v.text);
            // The range 0 to 100 makes the slider's value a percentage, which OnNotify stores as
            // it is and divides by 100 for the sound module.
            UiOptSlider(id, v.slider, 0, 100);
        }
        UiOptCheck(id, UI_OPT_SOUND_BACKGROUND_MUTE, CHECK_STYLE, TEXT_MUTE_BACKGROUND);
        UiOptText(id, CHILD_DEVICE_HEADER, LABEL_STYLE, TEXT_DEVICE_HEADER);
        UiOptText(id, CHILD_QUALITY_LABEL, LABEL_STYLE, TEXT_QUALITY);
        UiOptText(id, CHILD_QUALITY_HINT, LABEL_STYLE, TEXT_QUALITY_HINT);
        // Slider positions are the reverb preset numbers themselves, 0 to 4, so no conversion is
        // needed in either direction.
        UiOptSlider(id, UI_OPT_SOUND_QUALITY, 0, QUALITY_MAX);
        UiOptCheck(id, UI_OPT_SOUND_HARDWARE_3D, CHECK_STYLE, TEXT_HARDWARE_3D);
        UiOptCheck(id, UI_OPT_SOUND_ENVIRONMENT, CHECK_STYLE, TEXT_ENVIRONMENT);
        UiOptCheck(id, UI_OPT_SOUND_STEREO, CHECK_STYLE, TEXT_STEREO);
        // The device text is composed once, here: the name of the device kind is encoded first and
        // inserted into the surrounding text as a coded parameter. Refresh does not touch it.
        FrameCreate(id, LABEL_STYLE, UI_OPT_SOUND_DEVICE_TEXT, CtlTextProc,
                    (uintptr_t)TextEncodeParams(TEXT_DEVICE, TEXT_PARAM_CODED1,
                                                TextEncode(DeviceKindText(SndGetDeviceKind())), 0),
                    nullptr);
        FrameCreate(id, DEFAULTS_STYLE, UI_OPT_SOUND_DEFAULTS, UiCtlBtnProc, (uintptr_t)TextEncode(TEXT_DEFAULTS),
                    nullptr);
        if (const FrameId status =
                FrameCreate(id, 0, UI_OPT_SOUND_ADAPTIVE, UiOptAdaptiveStatusProc, 0, L"AdaptiveSongStatus"))
            FrameSetDepthLayer(status, 1);
        FrameMsgSubscribe(id, FRAME_MSG_FONT_SET);
        // Must follow the creation of the children, because Refresh reaches each control through
        // its child code.
        Refresh();
        Rebuild();
    }

    // Describes one column from top to bottom. Each BeginRow is closed by its own End, and the
    // last End closes the column, so an added row must keep these pairs balanced.
    void BuildLayout() override {
        using L = Ui::CLayout;
        L& l = m_layout;
        l.BeginColumn(L::H_FILL, L::V_TOP, true);
        l.AddControl(UI_OPT_SOUND_HEADER, L::H_LEFT, L::V_TOP, true);
        for (const Volume& v : s_volumes) {
            l.AddSpacer(3, L::H_LEFT, L::V_TOP);
            l.BeginRow(L::H_FILL, L::V_TOP, true);
            // The fixed width of 150 for the labels, repeated for the quality label below, makes
            // the sliders begin at the same horizontal position whatever the length of the
            // translated text.
            l.AddControl(v.label, L::H_LEFT, L::V_CENTER, true)->SetDims(Vec2{150, 0}, L::DIMS_FIXED);
            l.AddControl(v.slider, L::H_FILL, L::V_CENTER, true);
            l.End();
        }
        l.AddSpacer(3, L::H_LEFT, L::V_TOP);
        l.AddControl(UI_OPT_SOUND_BACKGROUND_MUTE, L::H_LEFT, L::V_TOP, true);
        l.AddSpacer(3, L::H_LEFT, L::V_TOP);
        l.AddControl(CHILD_DEVICE_HEADER, L::H_LEFT, L::V_TOP, true);
        l.BeginRow(L::H_FILL, L::V_TOP, true);
        l.AddControl(CHILD_QUALITY_LABEL, L::H_LEFT, L::V_CENTER, true)->SetDims(Vec2{150, 0}, L::DIMS_FIXED);
        l.AddControl(UI_OPT_SOUND_QUALITY, L::H_FILL, L::V_CENTER, true);
        l.End();
        l.AddControl(CHILD_QUALITY_HINT, L::H_LEFT, L::V_TOP, true);
        for (int32_t code : {UI_OPT_SOUND_HARDWARE_3D, UI_OPT_SOUND_ENVIRONMENT, UI_OPT_SOUND_STEREO,
                             UI_OPT_SOUND_DEVICE_TEXT}) {
            l.AddSpacer(3, L::H_LEFT, L::V_TOP);
            l.AddControl(code, L::H_LEFT, L::V_TOP, true);
        }
        l.AddSpacer(3, L::H_LEFT, L::V_TOP);
        l.BeginRow(L::H_FILL, L::V_TOP, true);
        l.AddControl(UI_OPT_SOUND_DEFAULTS, L::H_LEFT, L::V_CENTER, true);
        l.AddControl(UI_OPT_SOUND_ADAPTIVE, L::H_RIGHT, L::V_CENTER, true);
        l.End();
        l.End();
    }
    // One past the highest child code of the page, here 23 + 1 = 24. A child added with a higher
    // code has to raise this.
    int32_t RelayoutCodes() const override { return UI_OPT_SOUND_ADAPTIVE + 1; }

    // Copies the module's state to the controls, never the other way. It runs after creation and
    // after Defaults, and applies the rules for which boxes are enabled.
    void Refresh() {
        const FrameId id = frameId;
        for (const Volume& v : s_volumes) {
            // The master scale has no sound type to query, so its percentage comes from the
            // preference; the other rows are read live from the module. The next line caps the
            // result, so a stored 250 is shown as 100.
            const uint32_t percent = v.type < 0 ? PrefGetValue(v.pref) : Percent(SndGetTypeVolume((unsigned)v.type));
            UiOptSetSlider(id, v.slider, (int32_t)(percent > 100 ? 100 : percent));
        }
        // The box means the reverse of the module's setting: it is ticked when sound is not played
        // without the focus. OnNotify inverts it again on the way back.
        UiOptSetChecked(id, UI_OPT_SOUND_BACKGROUND_MUTE, !SndGetGlobalFocus());
        const int preset = SndGetReverbPreset();
        // Limits the preset to the slider's range: -1 becomes 0 and 7 becomes 4.
        UiOptSetSlider(id, UI_OPT_SOUND_QUALITY, preset < 0 ? 0 : preset > QUALITY_MAX ? QUALITY_MAX : preset);
        const bool has3d = SndDeviceHas3dHardware();
        // The switches depend on each other in a chain: hardware 3D needs the device's support,
        // and environment effects need hardware 3D switched on as well as the device's EAX. On a
        // device without 3D hardware both boxes are disabled and unticked, whatever the module's
        // settings say.
        const bool on3d = has3d && SndGetHardware3d();
        UiOptEnable(id, UI_OPT_SOUND_HARDWARE_3D, has3d);
        UiOptSetChecked(id, UI_OPT_SOUND_HARDWARE_3D, on3d);
        const bool hasEax = on3d && SndDeviceHasEax();
        UiOptEnable(id, UI_OPT_SOUND_ENVIRONMENT, hasEax);
        UiOptSetChecked(id, UI_OPT_SOUND_ENVIRONMENT, hasEax && SndGetEaxEnabled());
        UiOptEnable(id, UI_OPT_SOUND_STEREO, true);
        UiOptSetChecked(id, UI_OPT_SOUND_STEREO, SndGetStereoOptimize());
    }

    // Relayout notifications are taken out first. Controls with their own rule are handled in the
    // switch and return; what remains is matched against the volume table.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || NotifyRelayout(n))
            return;
        const bool ticked = n->notifyId == CTL_BTN_NOTIFY_CHECKED;
        // A box reports ticking and unticking under two ids. Testing both keeps its other
        // notifications from being taken for a change of the setting.
        const bool toggled = ticked || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED;
        switch (n->controlId) {
        case UI_OPT_SOUND_BACKGROUND_MUTE:
            if (toggled) {
                // Ticked means silent in the background, so the setting is cleared in the module
                // and 0 is stored; unticked sets it and stores 1.
                SndSetGlobalFocus(!ticked);
                PrefSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, ticked ? 0 : 1);
            }
            return;
        case UI_OPT_SOUND_QUALITY:
            if (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
                SndSetReverbPreset((int)n->notifyData);
                PrefSetValue(PREF_VALUE_SOUND_QUALITY, (uint32_t)n->notifyData);
            }
            return;
        case UI_OPT_SOUND_STEREO:
            if (toggled) {
                SndSetStereoOptimize(ticked);
                PrefSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, ticked);
            }
            return;
        case UI_OPT_SOUND_HARDWARE_3D:
            if (toggled)
                Hardware3d(ticked);
            return;
        case UI_OPT_SOUND_ENVIRONMENT:
            if (toggled) {
                SndSetEaxEnabled(ticked);
                PrefSetFlag(PREF_FLAG_SOUND_EAX, ticked);
            }
            return;
        case UI_OPT_SOUND_DEFAULTS:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Defaults();
            return;
        }
        if (n->notifyId != CTL_SLIDER_NOTIFY_CHANGED)
            return;
        // Only a volume slider can match here, as the quality slider has already returned. A
        // position of 37 sets the live volume to 0.37 and stores the integer 37, so the preference
        // does not pass through a rounding step.
        for (const Volume& v : s_volumes) {
            if (v.slider != n->controlId)
                continue;
            const uint32_t value = (uint32_t)n->notifyData;
            const float volume = (float)value / 100;
            if (v.type < 0)
                SndSetAllTypeScales(volume);
            else
                SndSetTypeVolume((unsigned)v.type, volume);
            PrefSetValue(v.pref, value);
        }
    }

    // Switching on enables the environment box if the device has EAX but does not tick it;
    // switching off also turns the effects off in the module and in the preferences.
    void Hardware3d(bool on) {
        const FrameId id = frameId;
        SndSetHardware3d(on);
        PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, on);
        UiOptEnable(id, UI_OPT_SOUND_ENVIRONMENT, on && SndDeviceHasEax());
        if (!on) {
            // Environment effects need hardware 3D: the switch goes off with
            // its box, so the box never hides an effect still running.
            UiOptSetChecked(id, UI_OPT_SOUND_ENVIRONMENT, false);
            SndSetEaxEnabled(false);
            PrefSetFlag(PREF_FLAG_SOUND_EAX, 0);
        }
    }

    // The module is reset first because the preferences below are read back from it; another order
    // would store the old values. Refresh comes last, when module and preferences agree.
    void Defaults() {
        SndResetOptions();
        // The stored master volume goes back to 100, and so does the live scale.
        SndSetAllTypeScales(1.0f);
        PrefSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, SndGetStereoOptimize());
        PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, SndGetHardware3d());
        PrefSetFlag(PREF_FLAG_SOUND_EAX, SndGetEaxEnabled());
        PrefSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, SndGetGlobalFocus());
        PrefSetValue(PREF_VALUE_VOL_MASTER, 100);
        // The master row is skipped, since its value was stored just above and type -1 cannot be
        // queried.
        for (const Volume& v : s_volumes)
            if (v.type >= 0)
                PrefSetValue(v.pref, Percent(SndGetTypeVolume((unsigned)v.type)));
        PrefSetValue(PREF_VALUE_SOUND_QUALITY, (uint32_t)SndGetReverbPreset());
        Refresh();
    }
};

constexpr int32_t ADAPTIVE_CHILD_IMAGE = 0;
constexpr uint32_t ADAPTIVE_IMAGE_STYLE = 640;
constexpr uint32_t ADAPTIVE_MOUSE_FLAG = 16;
constexpr uint32_t ADAPTIVE_TEX_OP = 7, ADAPTIVE_LIST_FLAGS = 26, ADAPTIVE_IMAGES = 4;

// Reads the status once, at creation, and has at most one child, the image. The tip belongs to
// that child too, so without an image there is no tip.
class UiOptAdaptiveStatus : public UiCtlBase {
    void OnCreate(const FrameMsgCreate*) override {
        const UiOptAdaptiveLook look = UiOptAdaptiveStatusLook(SndGetOutsideMusicStatus());
        // A status with no look leaves the control without a child, a case OnMeasure allows for.
        if (look.image < 0)
            return;
        const FrameId image = FrameCreate(frameId, ADAPTIVE_IMAGE_STYLE, ADAPTIVE_CHILD_IMAGE, CtlImageListProc, 0, nullptr);
        if (!image)
            return;
        FrameSetMouseFlags(image, ADAPTIVE_MOUSE_FLAG, 0);
        if (HFrameImageList list = FrameImageListCreateFromArt(
                GR_FORMAT_ARGB4444, ADAPTIVE_TEX_OP, ADAPTIVE_LIST_FLAGS, Coord2u{64, 64}, Coord2u{128, 128},
                UiArtName(UI_OPT_ADAPTIVE_ART).c_str(), ADAPTIVE_IMAGES)) {
            CtlImageListSet(image, list, look.image);
            // Gives up this function's own handle once the list has been handed to the image
            // control.
            HandleClose(list);
        }
        UiTipSetText(image, 0, TextEncode(look.tipText));
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        // Takes the image's size as its own. Without an image the caller's result keeps the value
        // it came with, and the message is still answered.
        if (const FrameId image = FrameGetChild(frameId, ADAPTIVE_CHILD_IMAGE))
            *m->result = FrameMeasure(image, Vec2{m->width, m->height});
        Answer(0);
    }
};

}  // namespace

UiOptAdaptiveLook UiOptAdaptiveStatusLook(uint32_t status) {
    // Image numbers do not follow the status: status 2 shows image 3 and status 3 shows image 0.
    // Any other value, 0 included, gives no image and no tip.
    switch (status) {
    case 1: return {1, 481};
    case 2: return {3, 482};
    case 3: return {0, 483};
    default: return {-1, 0};
    }
}

int32_t UiOptSoundProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UiOptSound>(hdr, payload, reply);
}

int32_t UiOptAdaptiveStatusProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UiOptAdaptiveStatus>(hdr, payload, reply);
}
