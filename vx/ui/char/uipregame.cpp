// The pre-game scene: its screens, their notifications, the character slots
// and the camera.
#include "vx/ui/char/uipregame.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlmat.h"
#include "engine/services/postproc/postproc.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpsdata.h"
#include "vx/const/const.h"
#include "vx/const/programmer/constchar.h"
#include "vx/mission/msclisummary.h"
#include "vx/param/param.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/ui/account/actdlglogin.h"
#include "vx/ui/account/actfrlogin.h"
#include "vx/ui/char/uichselect.h"
#include "vx/ui/game/charcreate/crframe.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uidnstat.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace {

// Scene angles are radians, and heights grow towards negative z, which is why the view transforms
// below take {0, 0, -1} as up.
constexpr float    PI = 3.14159265358979f;
constexpr uint32_t NONE = (uint32_t)-1;
constexpr uint32_t STYLE_SCREEN = 0x80;
// The drawing and Reframe both project with this far plane. Reframe measures the view that
// OnCacheDraw will use, so the arguments of the two FrameSetProjection calls have to change
// together.
constexpr float    FAR_PLANE = 48000;
constexpr float    FOV_WIDE = 1.309f;    // 75 degrees
constexpr float    FOV_CLOSE = 0.8727f;  // 50 degrees
constexpr float    PITCH_CREATION = 0.019f;
// The limits are about 14 degrees below and 54 degrees above the look-at point. UiPregameCameraEye
// subtracts d * sin(pitch) from z, so a positive pitch lifts the eye. OnMouseDelta applies the
// clamp; the pitch targets in EnterMode already lie inside it.
constexpr float    PITCH_MIN = -0.24504423f;
constexpr float    PITCH_MAX = 0.9424779f;
// Zoom clamps to these limits. The mode distances in EnterMode (85, 100 and 120) lie within them,
// so the first wheel notch after a mode change starts from a legal distance.
constexpr float    DISTANCE_MIN = 85;
constexpr float    DISTANCE_MAX = 250;
constexpr float    TURN_PER_UNIT = 0.0013962634f;  // 0.08 degree
// At 0.01 radian a second a full turn of the login orbit takes about 628 seconds.
constexpr float    ORBIT_PER_SECOND = 0.01f;
constexpr float    ZOOM_PER_NOTCH = 13.75f;
constexpr float    ZOOM_PER_DRAG_UNIT = 750;
// Stands in for all three framed heights until a figure reports a height range other than 0 to 0.
constexpr float    FRAMED_DEFAULT = 70;
constexpr Vec2     LOOK_LOGIN = {-50, 75};
constexpr float    LOGIN_FADE_SECONDS = 0.25f;
constexpr uint32_t MOUSE_INTEREST = FRAME_MOUSE_BUTTON1 | FRAME_MOUSE_BUTTON2 | FRAME_MOUSE_WHEEL;
constexpr uint32_t KEY_EXCLUSIVE = 4;
constexpr uint32_t SELECT_KEYS[] = {28, 29, 30, 31};  // the arrows: character select's cards
// Both timers are set again by their handlers while there is still something to wait for, so each
// wait ends by simply not setting the timer again.
constexpr uint32_t TIMER_DEFERRED = 1;
constexpr uint32_t TIMER_MUSIC = 2;
constexpr uint32_t MUSIC_FILE = 134812;
constexpr uint32_t MUSIC_REQUEST_FLAGS = 0x11;
constexpr uint32_t STATUS_DEPTH_LAYER = 1;

// The backdrop's models by archive file id.
enum : unsigned { BASE, MARKER, PLAIN, DETAILED, SURFACE, STAND, SKY, PIECE_A, PIECE_B, BACKDROP_MODELS };
// Indexed by the enumeration above, so the two orders must change together. PLAIN and DETAILED are
// alternatives: both are loaded, and OnCacheDraw picks one of them per frame.
constexpr uint32_t BACKDROP_FILES[BACKDROP_MODELS] = {301007, 301072, 300852, 300851, 229360,
                                                      164377, 301069, 301016, 301026};
constexpr uint32_t BACKDROP_MODEL_FLAGS = 0x22, SKY_MODEL_FLAGS = 0xA2;
// The anchor key is looked up among the attach points of the BASE model and fixes where figures
// stand. The marker key is looked up on the figure itself and fixes where the MARKER model goes.
constexpr uint32_t ANCHOR_KEY = 36543, MARKER_KEY = 39456;
constexpr uint32_t HAZE_COLOR = 0xFF111523;
constexpr float    HAZE_NEAR = 1190, HAZE_FAR = 13503, HAZE_LOW = 4999, HAZE_HIGH = 5000;
constexpr float    BLOOM = 0.5f;
constexpr uint32_t SURFACE_TARGET = 3, SURFACE_STAGE = 5;
constexpr uint32_t CAPS_DETAILED = 0x10000;
// Radians, about 16 and 57 degrees. AimKeyLight and the second zone light both build their
// direction from this pair.
constexpr float    KEY_ELEVATION = 0.2783f, KEY_AZIMUTH = 1.0f;
constexpr float    WIND_FORCE = 5.6f;

// What the mouse may change in a camera mode.
enum : uint32_t { ALLOW_PITCH = 1, ALLOW_YAW = 2, ALLOW_DISTANCE = 4 };
// Indexed by camera mode, so the row order must follow the UI_PREGAME_CAMERA values. A mode whose
// row lacks a bit ignores that mouse movement: Zoom tests ALLOW_DISTANCE, OnMouseDelta the other
// two.
constexpr uint32_t MODE_ALLOWS[UI_PREGAME_CAMERA_MODES] = {0, ALLOW_YAW, ALLOW_PITCH | ALLOW_YAW | ALLOW_DISTANCE,
                                                           ALLOW_PITCH | ALLOW_YAW | ALLOW_DISTANCE};

// The login screen's login dialog takes the command line's password.
constexpr int32_t LOGIN_DIALOG_CHILD = ACT_FR_LOGIN_CHILD_DIALOG + (int32_t)ACT_DLG_LOGIN;

// Notifications of the screens and what the scene tells the Game frame.
enum : uint32_t {
    LOGIN_NOTIFY_DONE = ACT_FR_LOGIN_NOTIFY_DONE,
    LOGIN_NOTIFY_CREATE_ACCOUNT = ACT_FR_LOGIN_NOTIFY_CREATE,
    LOGIN_NOTIFY_ACCOUNT = ACT_FR_LOGIN_NOTIFY_ACCOUNT,
    PLAY_STYLE_NOTIFY_BACK = 6,
    PLAY_STYLE_NOTIFY_CHOSEN = 7,
};

// A child's code is its index here and also its frame code under the scene, so the order must
// match the UI_PREGAME_CHILD values.
const FrameProc s_program[UI_PREGAME_CHILDREN] = {
    /* 0 login screen     */ ActFrLoginProc,
    /* 1 character select */ UiChSelectProc,
    /* 2 play-style page  */ CrPlayStyleProc,
    /* 3 status indicator */ UiDnStatProc,
};
// Null means that s_program is in use. UiPregameChildProcsSet keeps the caller's pointer and
// copies nothing, so a replacement table must outlive its use.
const FrameProc* s_procs;

// Brings an angle back into -PI to PI with one correction at most, so the input must lie within 3
// * PI of zero. For example 4.0 becomes about -2.283. The callers add small steps to an angle that
// is already wrapped.
float WrapAngle(float a) {
    if (a > PI)
        a -= 2 * PI;
    else if (a < -PI)
        a += 2 * PI;
    return a;
}

// Moves the value towards the target over dt. The velocity stays in the spring between frames,
// which keeps the motion smooth when the target changes half way.
void Step(UiPregameSpring* s, float dt) { s->value = MathSmoothDamp(s->value, s->target, &s->velocity, s->smoothTime, dt); }

// For direct mouse control: with value and target equal the next Step has no gap to close, so the
// camera does not drift back to the old target.
void SetBoth(UiPregameSpring* s, float v) { s->value = s->target = v; }

// A slot is known by its index: m_selected, m_charCreation, m_createSlot and the deferred entries
// all hold one. That is why removing a character empties its slot and leaves the later ones where
// they are.
struct Slot {
    HUiChModel model;  // one reference, or null
    wchar_t    name[UI_PREGAME_NAME_CHARS];
};

// What a figure wears, from the character's summary.
struct Summary {
    uint32_t appearance;
    uint32_t chapter;  // 0: none given
    // At most MISSION_SUMMARY_ITEMS, which Decode enforces. FilesPresent and Equip index their
    // arrays up to it without another check.
    uint32_t count;
    uint32_t item[MISSION_SUMMARY_ITEMS], dye[MISSION_SUMMARY_ITEMS], flags[MISSION_SUMMARY_ITEMS];
    // Gates the item kinds KIND_PROP and KIND_HIDDEN in Equip; without it both are skipped.
    bool     extra;
};

// Holds the summary by value, since the bytes it was decoded from belong to the notification and
// the entry waits across timer ticks.
struct Deferred {
    uint32_t slot;
    Summary  summary;
};

constexpr uint32_t DOWNLOAD_FLAGS = 0x10;
constexpr uint32_t KIND_PROP = 17, KIND_HIDDEN = 19;
constexpr uint32_t NOT_STARTER_DYE = 14;
constexpr unsigned RACES_SHOWN = 3;
constexpr unsigned APPEARANCE_PROFESSION = 3, APPEARANCE_SEX = 6;

// The output is zeroed before anything can fail. AddSlot goes on after a failure and relies on
// that: appearance 0, chapter 0 and no items.
bool Decode(uint32_t bytes, const void* data, Summary* out) {
    *out = {};
    MissionCharSummary read;
    uint32_t           upgraded = 0;
    if (!data || !MissionCliCharSummaryRead(bytes, data, &read, &upgraded))
        return false;
    out->appearance = (uint32_t)read.appearance;
    out->chapter = (uint32_t)read.campaign;
    // The count is outside data. It is compared as unsigned, so a negative one such as -1 turns
    // into a huge number and is cut to MISSION_SUMMARY_ITEMS like one that is too large.
    out->count = (uint32_t)read.itemCount < MISSION_SUMMARY_ITEMS ? (uint32_t)read.itemCount : MISSION_SUMMARY_ITEMS;
    for (uint32_t i = 0; i < out->count; ++i)
        out->item[i] = (uint32_t)read.itemA[i], out->dye[i] = (uint32_t)read.itemB[i], out->flags[i] = (uint32_t)read.itemC[i];
    out->extra = read.flag2 != 0;
    return true;
}

// The archive files of the summary's items; true when every one is here.
bool FilesPresent(const Summary& s, bool request) {
    // Sized for the largest count a Summary can hold. Ids that CpsDataIsItem rejects are left out
    // here, so an unknown id cannot keep a figure waiting for files.
    uint32_t ids[MISSION_SUMMARY_ITEMS];
    unsigned n = 0;
    for (uint32_t i = 0; i < s.count; ++i)
        if (CpsDataIsItem(s.item[i]))
            ids[n++] = s.item[i];
    TArray<uint32_t> files;
    CpsManifestAddFiles(n, ids, &files);
    // Dress passes true once when the figure is added. ServeDeferred looks again every second with
    // false, so the same download is not asked for on every tick.
    if (request && files.Count())
        LinksGet<UiLinks>().downloadRequestFiles(files.Count(), files.Ptr(), DOWNLOAD_FLAGS);
    // An empty list of files counts as present, so a summary without items is equipped at once and
    // is not deferred.
    for (uint32_t f : files)
        if (!ArchiveFileExists(nullptr, f, 0))
            return false;
    return true;
}

// The one dressing of a figure from a summary, at once or once its files
// came, so a figure's look does not depend on what was cached: hidden kinds
// only with the summary's flag, one prop (a second is logged once).
void Equip(HUiChModel model, const Summary& s) {
    // The profession decides whether a prop fits the character; the sex, decoded further down,
    // picks the prop's geometry.
    const unsigned profession = CharDataAppearanceDecode(APPEARANCE_PROFESSION, s.appearance);
    bool           linked = false, refused = false;
    for (uint32_t i = 0; i < s.count; ++i) {
        const uint32_t id = s.item[i];
        const unsigned kind = CpsDataGetType(id);
        if ((kind == KIND_PROP || kind == KIND_HIDDEN) && !s.extra)
            continue;
        // A prop is linked to the figure as a model of its own and is not worn as an item. One
        // that does not match the profession is passed over without using up the single place, so
        // a matching prop later in the list can still be linked.
        if (kind == KIND_PROP) {
            if (!CpsDataMatches(id, profession, KIND_PROP))
                continue;
            if (linked) {
                if (!refused)
                    LogMsg(LOG_WARNING, "Pre-game: a summary names a second prop (%u)", id);
                refused = true;
                continue;
            }
            // Takes the result of the link, so a prop that could not be linked leaves the place
            // free for the next one.
            linked = UiChModelLinkModel(
                model, CpsDataGetGeometryFile(id, CharDataAppearanceDecode(APPEARANCE_SEX, s.appearance)));
        } else if (CpsDataIsItem(id)) {
            UiChModelSetItem(model, id, s.dye[i], s.flags[i]);
        }
    }
}

// The scene is the parent of the screens and the owner of the figures. Screens report through
// OnNotify, the Game frame steers through OnControlMsg, and both end in the same few transitions
// (OpenSelect, BeginCreation, ReturnToSelect, ReturnToLogin). Each transition sets a camera mode,
// which changes spring targets; OnPreRender moves the springs and OnCacheDraw draws from their
// values.
class Scene : public UiCtlBase {
public:
    // Drawn in its own viewport with a draw message of its own.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        // OR-ed in, so style bits already present are kept.
        if (q->style)
            *q->style |= FRAME_STYLE_VIEW;
    }
    void    OnCreate(const FrameMsgCreate* create) override;
    void    OnDestroy() override;
    void    OnEnable(uintptr_t enable) override;
    void    OnLayout(const FrameMsgLayout* layout) override;
    void    OnTimer(const FrameMsgTimer* timer) override;
    void    OnNotify(const FrameMsgNotify* n) override;
    void    OnPreRender(const void* payload) override;
    void    OnButtonDown(const FrameMsgMouse* mouse) override;
    void    OnMouseDelta(const FrameMsgMouse* mouse) override;
    void    OnWheel(const FrameMsgMouse* mouse) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

    // Set by OnCreate and cleared by OnDestroy. The UiPregame accessors at the end of the file
    // read the scene through it and return a neutral value while it is null.
    static inline Scene* s_scene;

    UiPregameCamera m_camera = {};
    // The slot that holds the figure being created, or NONE. It can differ from m_createSlot when
    // that slot already had a model; see MakeCreationModel.
    uint32_t        m_charCreation = NONE;
    // The slot whose figure is drawn, or NONE for no figure. The value NONE is larger than any
    // slot count, so the test against m_slots.Count() covers it as well.
    uint32_t        m_selected = NONE;
    // Where SHOW_STATE puts the selection while character select is hidden.
    uint32_t        m_savedSelected = NONE;
    // The slot that BeginCreation was given. ClearSlots leaves it alone, so ReturnToLogin resets
    // it itself.
    uint32_t        m_createSlot = NONE;
    TArray<Slot>     m_slots;
    TArray<Deferred> m_deferred;

    HGrLight         m_key = nullptr;
    HGrTexture       m_target = nullptr;  // compared only: the render target last given
    HModel           m_models[BACKDROP_MODELS] = {};
    HGrLight         m_zoneLights[2] = {};
    HGrLightZone     m_zone = nullptr;
    // Lists filled and cleared within one OnCacheDraw; between draws they are empty.
    TArray<HGrModel> m_draw, m_surface;
    float            m_wind = 0;
    uint32_t         m_drawnVariant = 0;

    uint32_t Find(const wchar_t* name) const;

private:
    // A frame that is being destroyed counts as absent. State, ReturnToSelect and ReturnToLogin
    // depend on this: they ask for a child right after FrameDestroy and must not get the dying one
    // back.
    FrameId Child(int32_t code) const {
        const FrameId f = FrameGetChild(frameId, code);
        return f && !FrameIsDestroying(f) ? f : 0;
    }
    FrameId  CreateScreen(int32_t code, uintptr_t param);
    uint32_t State() const;
    FrameId  CurrentScreen() const;
    void     Notify(uint32_t code, uintptr_t data, uintptr_t param = 0) { FrameNotify(frameId, code, data, param); }
    void     OpenSelect();
    void     ReturnToSelect();
    void     ReturnToLogin();
    void     BeginCreation(uint32_t slot);
    void     RegisterKeys();
    void     EmptySlot(uint32_t index);
    void     ClearSlots();
    void     AddSlot(const UiPregameSlotAdd* add);
    void     Stand(HUiChModel model);
    void     Dress(uint32_t index, const Summary& summary);
    void     DropDeferred(uint32_t index);
    void     ServeDeferred();
    void     MakeCreationModel();
    HUiChModel Shown() const;
    void     Select(uint32_t index, bool tellSelect);
    void     EnterMode(uint32_t mode);
    void     Reframe(bool force);
    void     Zoom(float amount);
    void     CreateBackdrop();
    void     AimKeyLight();
    void     PlaceMarker(HUiChModel model);

public:
    void OnCacheDraw(const FrameMsgCacheDraw* draw) override;
};

// Returns the first match. The comparison covers UI_PREGAME_NAME_CHARS characters, the same limit
// with which AddSlot stores a name.
uint32_t Scene::Find(const wchar_t* name) const {
    if (!name)
        return NONE;
    for (uint32_t i = 0; i < m_slots.Count(); ++i)
        if (!StrCmp(m_slots[i].name, name, UI_PREGAME_NAME_CHARS))
            return i;
    return NONE;
}

FrameId Scene::CreateScreen(int32_t code, uintptr_t param) {
    return FrameCreate(frameId, STYLE_SCREEN, code, UiPregameChildProc(code), param, nullptr);
}

void Scene::OnCreate(const FrameMsgCreate* create) {
    // Two scenes at once would fight over s_scene and over the device-wide haze, bloom and texture
    // variant.
    ALWAYS_TEXT(!s_scene, "!s_scene");
    s_scene = this;
    const UiLinks& links = LinksGet<UiLinks>();
    links.sndStopAll(500);
    FrameSetHideWithInterface(frameId, 0);
    FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
    FrameSetMouseFlags(frameId, MOUSE_INTEREST, 0);

    m_camera.mode = UI_PREGAME_CAMERA_LOGIN;
    // The springs start with value and target equal, so the first frames do not move the camera in
    // from somewhere else; distance, for example, starts at 100 with the target 100.
    m_camera.pitch = {1.0f, 0, 0, 0};
    m_camera.distance = {1.0f, 100, 100, 0};
    m_camera.fov = {1.0f, FOV_WIDE, FOV_WIDE, 0};
    m_camera.yaw = {1.0f, 0, 0, 0};
    m_camera.lookSmoothTime = 1.0f;
    m_camera.lookValue = m_camera.lookTarget = LOOK_LOGIN;
    for (float& h : m_camera.framed)
        h = FRAMED_DEFAULT;
    m_camera.anchorForward = {0, 1, 0};
    // Must run before the first screen is created. It sets the anchor that Stand uses for figures
    // and that OpenSelect's framing measures from.
    CreateBackdrop();

    // A create parameter opens the login screen and is handed on to it. Without one the scene
    // starts at character select.
    const uintptr_t account = create ? create->createParam : 0;
    if (account)
        CreateScreen(UI_PREGAME_CHILD_LOGIN, account);
    else
        OpenSelect();
    if (const FrameId status =
            FrameCreate(frameId, 0, UI_PREGAME_CHILD_STATUS, UiPregameChildProc(UI_PREGAME_CHILD_STATUS), 0, L"DnStat"))
        FrameSetDepthLayer(status, STATUS_DEPTH_LAYER);
    FrameApplyForm(frameId, L"UiPregame");

    // The request runs in the background, and the timer set to 0 makes the first check for the
    // file. OnTimer then repeats the check each second until the archive has it.
    const uint32_t music = MUSIC_FILE;
    links.downloadRequestFiles(1, &music, MUSIC_REQUEST_FLAGS);
    FrameSetTimer(frameId, TIMER_MUSIC, 0);
    const uint32_t haze = HAZE_COLOR;
    GrDeviceSetHaze(nullptr, &haze, HAZE_NEAR, HAZE_FAR);
    GrDeviceSetHazeHeight(nullptr, HAZE_LOW, HAZE_HIGH);
    // Both messages arrive in OnUiMsg, which returns the scene to the login screen when a logout
    // is under way.
    UiMsgSubscribe<UI_MSG_LOGOUT_CANCEL>(frameId);
    UiMsgSubscribe<UI_MSG_LOGOUT_STATE>(frameId);
}

void Scene::AimKeyLight() {
    // A unit vector from elevation and azimuth, here about {0.52, 0.81, 0.27}. Its length is 1 for
    // any pair of angles, so the two constants can be changed without normalizing.
    const GrVec3 direction = {cosf(KEY_ELEVATION) * cosf(KEY_AZIMUTH), cosf(KEY_ELEVATION) * sinf(KEY_AZIMUTH),
                              sinf(KEY_ELEVATION)};
    GrLightSetDirection(m_key, direction, false);
    GrLightSetColor(m_key, 0x46, 0x49, 0x50, 0.8f);
    GrLightSetColor2(m_key, 0x63, 0x4D, 0x34, 0.35f);
}

// The backdrop, its lights and effects, and the anchor the figures stand at.
void Scene::CreateBackdrop() {
    // A process-wide setting and not one of this scene; OnDestroy puts it back to 0. It is set
    // before the models below are created.
    ModelTexSetVariant(1);
    const float origin[3] = {0, 0, 0}, along[3] = {0, 1, 0};
    ModelViewSet(origin, along);
    for (unsigned i = 0; i < BACKDROP_MODELS; ++i) {
        wchar_t path[3];
        FileIdToPath(BACKDROP_FILES[i], path);
        // An entry may be null afterwards. Each later use of m_models tests its entry, so a
        // missing model drops out of the picture without stopping the scene.
        m_models[i] = ModelCreate(path, origin, i == SKY ? SKY_MODEL_FLAGS : BACKDROP_MODEL_FLAGS, nullptr);
    }
    m_key = GrLightCreate(0, 0x46, 0x49, 0x50, 0.8f);
    AimKeyLight();
    // This zone lights the figures and not the backdrop: OnPreRender assigns it each frame to the
    // models it collects from the slots.
    m_zone = GrLightZoneCreate(1);
    m_zoneLights[0] = GrLightCreateInZone(m_zone, 0, 0x57, 0x92, 0xB7, 0.553554f);
    GrLightSetColor2(m_zoneLights[0], 0x8B, 0x55, 0x2B, 0.503504f);
    GrLightSetDirection(m_zoneLights[0], {-0.263263f, -0.801802f, -0.177177f}, false);
    m_zoneLights[1] = GrLightCreateInZone(m_zone, 0, 0x46, 0x49, 0x50, 0.6182184f);
    GrLightSetDirection(m_zoneLights[1],
                        {cosf(KEY_ELEVATION) * cosf(KEY_AZIMUTH), cosf(KEY_ELEVATION) * sinf(KEY_AZIMUTH),
                         sinf(KEY_ELEVATION)},
                        false);
    PostProcResetEffects();
    PostProcSetBloom(BLOOM, true);

    // The base is animated by zero time before its attach points are read; keep this order.
    if (m_models[BASE])
        ModelAnimate(m_models[BASE], 0, nullptr, 0);
    TArray<GrVec3> positions, vectors;
    if (m_models[BASE])
        ModelGetAttachPoints(m_models[BASE], ANCHOR_KEY, &positions, &vectors);
    // Without an attach point the anchor stays at the origin, where m_camera was zeroed.
    if (positions.Count())
        m_camera.anchor = {positions[0].x, positions[0].y, positions[0].z};
    if (vectors.Count()) {
        // The height part is dropped before normalizing, so figures stand upright even when the
        // attach point is tilted: {3, 4, 5} becomes {0.6, 0.8, 0}.
        Vec3 forward = {vectors[0].x, vectors[0].y, 0};
        MathNormalize3(&forward);
        m_camera.anchorForward = forward;
    } else {
        m_camera.anchorForward = {0, 0, 0};
    }
    if (m_models[STAND]) {
        const float anchor[3] = {m_camera.anchor.x, m_camera.anchor.y, m_camera.anchor.z};
        const float forward[3] = {m_camera.anchorForward.x, m_camera.anchorForward.y, m_camera.anchorForward.z};
        ModelSetPositionForward(m_models[STAND], anchor, forward);
    }
}

// The marker stands at the figure's marker point, facing as it does.
void Scene::PlaceMarker(HUiChModel model) {
    if (!m_models[MARKER] || !ALWAYS_TEXT(model, "model"))
        return;
    TArray<GrVec3> positions, vectors;
    UiChModelGetAttachPoints(model, MARKER_KEY, &positions, &vectors);
    // A figure without the marker point gets the marker at {0, 0, -60}, facing along y, so the
    // marker has a defined place either way.
    const GrVec3 p = positions.Count() ? positions[0] : GrVec3{0, 0, -60};
    Vec3         f = vectors.Count() ? Vec3{vectors[0].x, vectors[0].y, 0} : Vec3{0, 1, 0};
    MathNormalize3(&f);
    const float position[3] = {p.x, p.y, p.z}, forward[3] = {f.x, f.y, f.z};
    ModelSetPositionForward(m_models[MARKER], position, forward);
}

void Scene::OnCacheDraw(const FrameMsgCacheDraw* draw) {
    float dt = draw ? draw->elapsed : 0;
    // Written as a negated comparison so that a NaN is caught along with a negative time. Either
    // one would stay in m_wind for good once added.
    if (!(dt >= 0) || !isfinite(dt))
        dt = 0;
    m_wind += dt;
    // Two sines of different speed make the wind's direction wander. The vector is then scaled to
    // WIND_FORCE, so its strength stays about the same: at time 0 it is {0, 0.124} and becomes
    // about {0, 5.6}.
    float wind[3] = {sinf(2.223f * m_wind), sinf(3.223f * m_wind + 0.1243123f), 0};
    float length = wind[0] * wind[0] + wind[1] * wind[1];
    // Opposite to its name, length holds the squared length here and the reciprocal root after
    // MathFastRsqrt. The test keeps a zero vector from being inverted.
    if (length > 0) {
        MathFastRsqrt(&length);
        for (float& w : wind)
            w *= length * WIND_FORCE;
    }
    ModelSetWind(wind);
    Vec3 eye, lookAt;
    // Uses the springs' current values, so the picture follows the motion; Reframe asks the same
    // function for the targets.
    UiPregameCameraEye(m_camera, false, &eye, &lookAt);
    GrDeviceFlush(nullptr);

    // Both pushes are matched by the pops at the end of this method. An early return in between
    // would leave the stacks one level too deep.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    FrameSetProjection(frameId, m_camera.fov.value, FAR_PLANE, ParamGetFlag(PARAM_FLAG_OLDFOV) ? 0 : 2);
    const HGrTexture target = PostProcGetRenderTarget(SURFACE_TARGET);
    // The texture is bound again only when the post-processing target has changed. m_target
    // remembers the last one given for this comparison.
    if (target != m_target && m_models[SURFACE]) {
        m_target = target;
        ModelSetBlitTexture(m_models[SURFACE], SURFACE_STAGE, target);
    }
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {eye.x, eye.y, eye.z}, {lookAt.x, lookAt.y, lookAt.z}, {0, 0, -1});
    Vec3 look = {lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z};
    MathNormalize3(&look);
    const float eyeAt[3] = {eye.x, eye.y, eye.z}, along[3] = {look.x, look.y, look.z};
    ModelViewSet(eyeAt, along);

    m_draw.Clear();
    m_surface.Clear();
    // The detailed variant needs both the capability bit and a shader detail setting above 1. It
    // is decided anew for each draw, so a changed setting shows without reloading the backdrop.
    const bool detailed = (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_DETAILED) &&
                          GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_DETAIL) > 1;
    m_drawnVariant = BACKDROP_FILES[detailed ? DETAILED : PLAIN];
    const unsigned order[] = {BASE, PIECE_A, PIECE_B, detailed ? DETAILED : PLAIN};
    for (unsigned i : order) {
        if (m_models[i])
            ModelAnimate(m_models[i], dt, &m_draw, 0);
        // The surface goes into a list of its own, which PostProcRenderFrame takes separately.
        // Without a render target to sample it is left out.
        if (i == BASE && target && m_models[SURFACE])
            ModelAnimate(m_models[SURFACE], dt, &m_surface, 0);
    }
    // The stand and the marker are drawn together with a selected figure; with nothing selected
    // the backdrop stands empty. A figure under creation appears when SHOW_CREATION_MODEL has made
    // it the selection.
    if (m_selected < m_slots.Count() && m_slots[m_selected].model) {
        for (unsigned i : {STAND, MARKER})
            if (m_models[i])
                ModelAnimate(m_models[i], dt, &m_draw, 0);
        UiChModelGetModels(m_slots[m_selected].model, &m_draw);
    }
    // Both captures have to happen while the main view is set, because the sky below replaces that
    // view.
    if (m_draw.Count())
        GrModelCaptureTransforms(m_draw.Count(), m_draw.Ptr());
    if (m_surface.Count())
        GrModelCaptureTransforms(m_surface.Count(), m_surface.Ptr());
    // The sky under a view of its own: from straight above the anchor's
    // plane at the eye's height, looking the camera's way.
    const uint32_t first = m_draw.Count();
    if (m_models[SKY]) {
        ModelAnimate(m_models[SKY], dt, &m_draw, 0);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, eye.z}, {lookAt.x - eye.x, lookAt.y - eye.y, eye.z}, {0, 0, -1});
        // Captures just the models the sky added, from index first onwards. Those before it
        // already have their transforms from the main view and must keep them.
        if (m_draw.Count() > first)
            GrModelCaptureTransforms(m_draw.Count() - first, m_draw.Ptr() + first);
    }
    PostProcRenderFrame(m_draw.Count(), m_draw.Ptr(), m_surface.Count(), m_surface.Ptr(), true, HAZE_COLOR);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    m_draw.Clear();
    m_surface.Clear();
}

void Scene::OnDestroy() {
    if (s_scene == this)
        s_scene = nullptr;
    ModelTexSetVariant(0);
    m_deferred.Clear();
    // The zone comes last, after the lights that were created in it.
    for (HandleRecord* h : {(HandleRecord*)m_key, (HandleRecord*)m_zoneLights[0], (HandleRecord*)m_zoneLights[1],
                            (HandleRecord*)m_zone})
        if (h)
            HandleClose(h);
    for (HModel& m : m_models)
        if (m)
            HandleClose(m), m = nullptr;
    ClearSlots();
}

// The enable state goes to each screen that exists, and to the status indicator.
void Scene::OnEnable(uintptr_t enable) {
    for (int32_t code = 0; code < UI_PREGAME_CHILDREN; ++code)
        if (const FrameId child = Child(code))
            FrameEnable(child, enable != 0);
}

void Scene::OnLayout(const FrameMsgLayout* layout) {
    (void)layout;
    Reframe(false);
}

void Scene::OnTimer(const FrameMsgTimer* timer) {
    if (!timer)
        return;
    if (timer->code == TIMER_DEFERRED) {
        ServeDeferred();
    } else if (timer->code == TIMER_MUSIC) {
        // The music arrives in the background; until then look once a second.
        if (!ArchiveFileExists(nullptr, MUSIC_FILE, 0))
            FrameSetTimer(frameId, TIMER_MUSIC, 1);
    }
}

// The state is derived from the children and stored nowhere, so it cannot disagree with them. The
// order matters: character select stays alive but hidden under the play-style page, and the login
// screen is still fading out while character select is already open.
uint32_t Scene::State() const {
    if (Child(UI_PREGAME_CHILD_PLAY_STYLE))
        return UI_PREGAME_STATE_CHAR_CREATE;
    if (Child(UI_PREGAME_CHILD_SELECT))
        return UI_PREGAME_STATE_CHAR_SELECT;
    if (Child(UI_PREGAME_CHILD_LOGIN))
        return UI_PREGAME_STATE_LOGIN;
    return UI_PREGAME_STATE_NONE;
}

FrameId Scene::CurrentScreen() const {
    switch (State()) {
    case UI_PREGAME_STATE_CHAR_CREATE: return Child(UI_PREGAME_CHILD_PLAY_STYLE);
    case UI_PREGAME_STATE_CHAR_SELECT: return Child(UI_PREGAME_CHILD_SELECT);
    case UI_PREGAME_STATE_LOGIN: return Child(UI_PREGAME_CHILD_LOGIN);
    default: return 0;
    }
}

void Scene::RegisterKeys() {
    for (uint32_t key : SELECT_KEYS)
        FrameRegisterKey(frameId, key, KEY_EXCLUSIVE);
}

// The mode is entered before the forced framing, because Reframe does nothing but restore the
// fixed look while the mode is still the login one.
void Scene::OpenSelect() {
    UiMsgBroadcast<UI_MSG_CHAR_SELECT_ENTERED>();
    RegisterKeys();
    CreateScreen(UI_PREGAME_CHILD_SELECT, 0);
    EnterMode(UI_PREGAME_CAMERA_SELECT);
    Reframe(true);
}

// From creation back to character select; without character select there
// is nothing to return to.
void Scene::ReturnToSelect() {
    if (const FrameId page = Child(UI_PREGAME_CHILD_PLAY_STYLE))
        FrameDestroy(page);
    const FrameId select = Child(UI_PREGAME_CHILD_SELECT);
    if (!select)
        return;
    // Registers the arrow keys again for character select's cards.
    RegisterKeys();
    // Stays NONE when character select does not answer. The index it gives is checked against the
    // slots, since cards and slots are kept in separate frames.
    uint32_t last = NONE;
    FrameSendMsg(select, UI_CHSELECT_MSG_LAST_CARD, nullptr, &last);
    Select(last < m_slots.Count() ? last : NONE, false);
    FrameShow(select, 1);
    FrameEnable(select, 1);
    EnterMode(UI_PREGAME_CAMERA_SELECT);
    Reframe(true);
}

void Scene::ReturnToLogin() {
    // Destroying character select first makes ReturnToSelect close the page and then stop, as
    // Child no longer finds a screen to return to. Otherwise it would show and frame a screen that
    // is about to go.
    if (State() == UI_PREGAME_STATE_CHAR_CREATE) {
        if (const FrameId select = Child(UI_PREGAME_CHILD_SELECT))
            FrameDestroy(select);
        ReturnToSelect();
    }
    FrameKillTimer(frameId, TIMER_DEFERRED);
    FrameUnregisterKeys(frameId);
    if (const FrameId select = Child(UI_PREGAME_CHILD_SELECT))
        FrameDestroy(select);
    // Deselected before the slots are cleared, so the framing does not ask for a figure that is
    // being released.
    if (m_selected != NONE) {
        m_selected = NONE;
        Reframe(false);
    }
    m_charCreation = NONE;
    m_createSlot = NONE;
    ClearSlots();
    const UiLinks& links = LinksGet<UiLinks>();
    links.chatShutdown();
    links.gcLogout();
    // The login screen may still be there; a second child with the same code is not created.
    if (!Child(UI_PREGAME_CHILD_LOGIN))
        CreateScreen(UI_PREGAME_CHILD_LOGIN, 0);
    EnterMode(UI_PREGAME_CAMERA_LOGIN);
    Reframe(true);
    UiMsgBroadcast<UI_MSG_CHAR_SELECT_LEFT>();
}

void Scene::BeginCreation(uint32_t slot) {
    // Hidden and disabled but kept alive, so that ReturnToSelect can show the same screen again
    // with its last card.
    if (const FrameId select = Child(UI_PREGAME_CHILD_SELECT)) {
        FrameEnable(select, 0);
        FrameShow(select, 0);
    }
    // The index comes from character select: a slot it never listed starts nothing.
    if (!ALWAYS_TEXT(slot < m_slots.Count(), "slot < m_charSlots.Count()"))
        return;
    m_createSlot = slot;
    CreateScreen(UI_PREGAME_CHILD_PLAY_STYLE, 0);
    EnterMode(UI_PREGAME_CAMERA_LOGIN);
    Reframe(true);
    // Takes the selected figure out of the picture. The new one is made later, when
    // CREATION_PREVIEW arrives.
    Select(NONE, false);
}

void Scene::EmptySlot(uint32_t index) {
    if (index >= m_slots.Count())
        return;
    // Waiting outfits go first: ServeDeferred expects each entry's slot to have a model, and a
    // later figure in this slot must not be dressed from the old summary.
    DropDeferred(index);
    Slot& slot = m_slots[index];
    if (slot.model)
        HandleClose(slot.model);
    slot.model = nullptr;
    // The entry itself stays in the array, so the indices of the other slots remain valid.
    slot.name[0] = 0;
}

// Entries of a slot go with it; an empty list needs no timer.
void Scene::DropDeferred(uint32_t index) {
    // Runs from the end, since RemoveAt moves later entries down and a forward walk would skip the
    // one after each removal.
    for (uint32_t i = m_deferred.Count(); i-- > 0;)
        if (m_deferred[i].slot == index)
            m_deferred.RemoveAt(i);
    if (!m_deferred.Count())
        FrameKillTimer(frameId, TIMER_DEFERRED);
}

// A figure at the anchor, idling from a random point.
void Scene::Stand(HUiChModel model) {
    // Used for listed characters and for the figure under creation alike, so all of them share one
    // spot. Only the drawn selection decides which one is seen.
    const float    anchor[3] = {m_camera.anchor.x, m_camera.anchor.y, m_camera.anchor.z};
    const float    forward[3] = {m_camera.anchorForward.x, m_camera.anchorForward.y, m_camera.anchorForward.z};
    const uint32_t idle = UI_CH_MODEL_IDLE;
    UiChModelSetPosition(model, anchor, forward);
    UiChModelSetSequenceList(model, 1, 1, &idle);
    UiChModelRequestRandomRestart(model);
}

void Scene::AddSlot(const UiPregameSlotAdd* add) {
    Slot slot = {};
    // A card without a character still takes a slot. ReturnToSelect uses a card's number as a slot
    // index, so leaving the slot out would shift all later ones.
    if (!add || !add->name || !add->model) {
        m_slots.Add(slot);
        return;
    }
    // The slot holds a reference of its own, which EmptySlot closes; the sender's handle is left
    // to the sender.
    slot.model = (HUiChModel)HandleDuplicate(add->model);
    StrCopy(slot.name, add->name, UI_PREGAME_NAME_CHARS);
    m_slots.Add(slot);
    const uint32_t index = m_slots.Count() - 1;
    Stand(slot.model);
    Summary summary;
    if (!Decode(add->summaryBytes, add->summary, &summary))
        LogMsg(LOG_WARNING,
               L"Character summary invalid for '%s'.  Please log in with this character to correct the problem.",
               slot.name);
    // The race comes from outside data. With RACES_SHOWN at 3, races 0 to 2 keep their appearance
    // and a higher one falls back to appearance 0.
    const unsigned race = CharDataAppearanceDecode(CHAR_APPEARANCE_RACE, summary.appearance);
    UiChModelSetAppearance(slot.model, race < RACES_SHOWN ? summary.appearance : 0);
    Dress(index, summary);
}

// Missing item files never hold the screen up: the starter outfit of the
// character's chapter shows until they arrive.
void Scene::Dress(uint32_t index, const Summary& summary) {
    const HUiChModel model = m_slots[index].model;
    if (FilesPresent(summary, true)) {
        Equip(model, summary);
        return;
    }
    // The first waiting entry starts the timer and later ones share it. It must be tested before
    // the Add below, as the list is no longer empty after that.
    if (!m_deferred.Count())
        FrameSetTimer(frameId, TIMER_DEFERRED, 1);
    m_deferred.Add({index, summary});
    const unsigned profession = CharDataAppearanceDecode(APPEARANCE_PROFESSION, summary.appearance);
    // The chapter is the summary's own if it names one, otherwise the chapter of the profession,
    // otherwise 1. The profession is checked against CHAR_PROFESSIONS before it is looked up.
    uint32_t       chapter = summary.chapter;
    if (!chapter && profession < CHAR_PROFESSIONS)
        chapter = ConstCharGetProfessionChapter(profession);
    UiChModelDressStarter(model, chapter ? chapter : 1, NOT_STARTER_DYE);
}

void Scene::ServeDeferred() {
    // Emptied while the timer ran: nothing to do, nothing to re-arm.
    if (!m_deferred.Count())
        return;
    // Backwards, so that RemoveAt does not disturb the entries still to visit. Entry is a
    // reference into the array and must not be used after the removal.
    for (uint32_t i = m_deferred.Count(); i-- > 0;) {
        const Deferred& entry = m_deferred[i];
        if (!FilesPresent(entry.summary, false))
            continue;
        const HUiChModel model = entry.slot < m_slots.Count() ? m_slots[entry.slot].model : nullptr;
        if (ALWAYS_TEXT(model, "charModel")) {
            // The starter outfit has to come off first. Equip only adds items, so starter pieces
            // the summary does not replace would stay on.
            UiChModelClearItems(model);
            Equip(model, entry.summary);
        }
        m_deferred.RemoveAt(i);
    }
    if (m_deferred.Count())
        FrameSetTimer(frameId, TIMER_DEFERRED, 1);
}

// The figure the camera frames: the selection if there is one, otherwise the one under creation,
// even while that one is not drawn. With both at NONE the bound fails and the result is null.
HUiChModel Scene::Shown() const {
    const uint32_t shown = m_selected != NONE ? m_selected : m_charCreation;
    return shown < m_slots.Count() ? m_slots[shown].model : nullptr;
}

void Scene::MakeCreationModel() {
    if (!ALWAYS_TEXT(m_createSlot < m_slots.Count(), "m_createSlot < m_charSlots.Count()"))
        return;
    m_charCreation = m_createSlot;
    // The requested slot may already hold a character; then the first empty one is taken. With
    // m_createSlot 2 and models in slots 0 and 2, the figure goes into slot 1. If no slot is free,
    // nothing is created.
    if (m_slots[m_charCreation].model) {
        m_charCreation = NONE;
        for (uint32_t i = 0; i < m_slots.Count() && m_charCreation == NONE; ++i)
            if (!m_slots[i].model)
                m_charCreation = i;
    }
    if (!ALWAYS_TEXT(m_charCreation != NONE, "m_charCreation != (unsigned)-1"))
        return;
    Slot& slot = m_slots[m_charCreation];
    slot.model = UiChModelCreate();
    slot.name[0] = 0;
    // Dressing and appearance follow through the SET_CREATION messages, which find the model by
    // m_charCreation.
    UiChModelMakeCurrent(slot.model);
    Stand(slot.model);
    // The new figure is not drawn yet; SHOW_CREATION_MODEL selects it.
    Select(NONE, false);
}

void Scene::ClearSlots() {
    // Clearing the array alone would lose the references the slots hold, so each slot is emptied
    // first.
    for (uint32_t i = 0; i < m_slots.Count(); ++i)
        EmptySlot(i);
    m_slots.Clear();
    m_selected = m_savedSelected = NONE;
    m_charCreation = NONE;
}

void Scene::Select(uint32_t index, bool tellSelect) {
    if (!ALWAYS_TEXT(index == NONE || index < m_slots.Count(), "index == (unsigned)-1 || index < m_charSlots.Count()"))
        return;
    // Selecting the same slot again changes nothing: the marker and the framing stay as they are.
    if (index == m_selected)
        return;
    m_selected = index;
    // The marker is placed from the figure's attach point, so it has to follow each change of
    // figure.
    if (index != NONE && m_slots[index].model)
        PlaceMarker(m_slots[index].model);
    Reframe(false);
    if (tellSelect && index != NONE)
        if (const FrameId select = Child(UI_PREGAME_CHILD_SELECT))
            FrameSendMsg(select, UI_CHSELECT_MSG_SELECTED, m_slots[index].name, nullptr);
}

// The targets of a mode; entering one always frames the camera again.
void Scene::EnterMode(uint32_t mode) {
    if (!ALWAYS(mode < UI_PREGAME_CAMERA_MODES))
        return;
    // Kept because the default case treats arrival from the login view differently from arrival
    // from creation.
    const uint32_t from = m_camera.mode;
    switch (mode) {
    case UI_PREGAME_CAMERA_LOGIN:
        m_camera.pitch.target = 0;
        m_camera.distance.target = 100;
        m_camera.fov.target = FOV_WIDE;
        break;
    case UI_PREGAME_CAMERA_CREATION:
        m_camera.pitch.target = PITCH_CREATION;
        m_camera.distance.target = 120;
        m_camera.fov.target = FOV_WIDE;
        break;
    case UI_PREGAME_CAMERA_CLOSE_UP:
        m_camera.pitch.target = PITCH_CREATION;
        m_camera.distance.target = 85;
        m_camera.fov.target = FOV_CLOSE;
        // Turns the camera back to yaw 0, so a close-up starts from the same side whatever the
        // player had turned it to.
        m_camera.yaw.target = 0;
        break;
    default:
        m_camera.fov.target = FOV_WIDE;
        // From the login view the camera has to be brought to the figure, so pitch, distance and
        // yaw get fresh targets. From the other modes the player's own settings are kept and just
        // the field of view is reset.
        if (from == UI_PREGAME_CAMERA_LOGIN) {
            m_camera.pitch.target = PITCH_CREATION;
            m_camera.distance.target = 100;
            m_camera.yaw.target = 0;
        }
        break;
    }
    m_camera.mode = mode;
    Reframe(false);
}

// Frames the shown character: its height less half the view's span at the
// anchor is the look height, so a tall figure keeps its head in view.
void Scene::Reframe(bool force) {
    if (m_camera.mode == UI_PREGAME_CAMERA_LOGIN) {
        m_camera.lookTarget = LOOK_LOGIN;
        return;
    }
    // A fixed look for measuring, so the result does not depend on the previous framing. Look
    // height moves eye and look-at point up or down together, so the span measured here still
    // holds for the final height.
    m_camera.lookTarget = {0, 35};
    Vec3 eye, lookAt;
    UiPregameCameraEye(m_camera, true, &eye, &lookAt);
    // The drawing's own projection and view, kept off the stacks' levels.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    // The target field of view, not the current one: the framing is computed for where the camera
    // will come to rest.
    FrameSetProjection(frameId, m_camera.fov.target, FAR_PLANE, ParamGetFlag(PARAM_FLAG_OLDFOV) ? 0 : 2);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {eye.x, eye.y, eye.z}, {lookAt.x, lookAt.y, lookAt.z}, {0, 0, -1});
    GrVec3 bottom, top;
    // Points on the rays through the middle of the screen's lower and upper edge.
    GrTransformUnproject(&bottom, 0, -1, true);
    GrTransformUnproject(&top, 0, 1, true);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    // Heights grow towards negative z: each ray's height where it reaches
    // the anchor's horizontal distance from the eye.
    const float reach = hypotf(m_camera.anchor.x - eye.x, m_camera.anchor.y - eye.y);
    float       span = 0;
    const float db = hypotf(bottom.x - eye.x, bottom.y - eye.y), dt = hypotf(top.x - eye.x, top.y - eye.y);
    // A ray straight up or down has no horizontal length to divide by; the span then stays 0.
    if (db > 0 && dt > 0) {
        // Similar triangles along each ray. With eye.z -50, reach 100, and the bottom point at z
        // 10 and distance 200, hb is -(-50 + 60 * 0.5) = 20. A top point at z -200 and the same
        // distance gives ht = 125, so the span is 105.
        const float hb = -(eye.z + (bottom.z - eye.z) * reach / db);
        const float ht = -(eye.z + (top.z - eye.z) * reach / dt);
        span = fabsf(ht - hb);
    }
    if (const HUiChModel shown = Shown()) {
        // Pending composites are polled first, so a forced framing measures the figure with
        // whatever has become ready.
        if (force)
            CpsPollPending();
        float range[2] = {0, 0}, height = 0;
        UiChModelHeightRange(shown, range, &height);
        // The order is the current height, then the two ends of the range. OnPreRender compares
        // against entry 0, and the creation mode frames by entry 2.
        m_camera.framed[0] = height, m_camera.framed[1] = range[0], m_camera.framed[2] = range[1];
        if (range[0] == 0 && range[1] == 0)
            m_camera.framed[0] = m_camera.framed[1] = m_camera.framed[2] = FRAMED_DEFAULT;
    }
    const float height = m_camera.mode == UI_PREGAME_CAMERA_CREATION ? m_camera.framed[2] : m_camera.framed[0];
    // Leaves a margin in the creation mode by treating the view as a fifth smaller than it is.
    if (m_camera.mode == UI_PREGAME_CAMERA_CREATION)
        span *= 0.8f;
    // A figure taller than the view gets its head at the upper edge: height 80 and span 60 give 80
    // - 30 = 50, and the view reaches up to 50 + 30 = 80. One that fits is centred: height 80 and
    // span 105 give 40. At equal height and span both forms agree.
    m_camera.lookTarget = {0, span < height ? height - 0.5f * span : 0.5f * height};
}

void Scene::Zoom(float amount) {
    if (!(MODE_ALLOWS[m_camera.mode] & ALLOW_DISTANCE))
        return;
    // Starts from the current distance and not from the target, so zooming during a camera move
    // takes over where the camera is.
    float d = m_camera.distance.value + amount;
    d = d < DISTANCE_MIN ? DISTANCE_MIN : d > DISTANCE_MAX ? DISTANCE_MAX : d;
    SetBoth(&m_camera.distance, d);
}

void Scene::OnPreRender(const void* payload) {
    float dt = payload ? *(const float*)payload : 0;
    if (!(dt >= 0) || !isfinite(dt))
        dt = 0;
    // A figure's height can change after it was framed, for instance when its outfit arrives. A
    // change of more than 1 unit places the marker and frames again; Reframe stores the new
    // height, which ends the condition.
    if (const HUiChModel shown = Shown()) {
        float range[2], height = 0;
        UiChModelHeightRange(shown, range, &height);
        if (fabsf(height - m_camera.framed[0]) > 1) {
            PlaceMarker(shown);
            Reframe(true);
        }
    }
    AimKeyLight();
    // Value and target turn by the same amount, so the spring does not hold the orbit back.
    if (m_camera.mode == UI_PREGAME_CAMERA_LOGIN) {
        // The login screen's slow orbit.
        m_camera.yaw.value = WrapAngle(m_camera.yaw.value + dt * ORBIT_PER_SECOND);
        m_camera.yaw.target = WrapAngle(m_camera.yaw.target + dt * ORBIT_PER_SECOND);
    }
    // The mode changes above set targets; these steps are where the camera actually moves, once
    // per frame.
    Step(&m_camera.pitch, dt);
    m_camera.lookValue =
        MathSmoothDamp2d(m_camera.lookValue, m_camera.lookTarget, &m_camera.lookVelocity, m_camera.lookSmoothTime, dt);
    Step(&m_camera.distance, dt);
    Step(&m_camera.fov, dt);
    Step(&m_camera.yaw, dt);
    CpsPollPending();
    ModelAdvanceTime(dt);
    PostProcSetBloom(BLOOM, true);
    PostProcUpdate(dt);
    TArray<HGrModel> figures;
    // All slots are updated, not just the drawn one, so a figure is already up to date when it is
    // selected.
    for (const Slot& slot : m_slots) {
        if (!slot.model)
            continue;
        UiChModelUpdateHighlight(slot.model);
        UiChModelUpdate(slot.model, dt, &figures);
    }
    if (figures.Count())
        GrModelsSetLightZone(figures.Count(), figures.Ptr(), m_zone);
}

void Scene::OnButtonDown(const FrameMsgMouse* mouse) {
    if (!mouse || UiGetState() == UI_STATE_STORE)
        return;
    const uint32_t held = mouse->buttonState;
    // Button 1 or 2 counts only while the other is not held, so a second button does not interrupt
    // a drag in progress.
    if ((mouse->button == 1 && !(held & (1u << 2))) || (mouse->button == 2 && !(held & (1u << 1))))
        FrameGetEventInputState(mouse->button);
}

void Scene::OnMouseDelta(const FrameMsgMouse* mouse) {
    if (!mouse)
        return;
    const uint32_t allows = MODE_ALLOWS[m_camera.mode];
    // Button 2 turns the camera and takes precedence; button 1 zooms only when button 2 is up.
    // Movement with neither held does nothing.
    if (mouse->buttonState & (1u << 2)) {
        // A movement of 100 units turns the view by about 0.14 radian, or 8 degrees. Yaw wraps
        // around, whereas pitch below is clamped.
        if (mouse->x != 0 && (allows & ALLOW_YAW))
            SetBoth(&m_camera.yaw, WrapAngle(m_camera.yaw.value + mouse->x * TURN_PER_UNIT));
        if (mouse->y != 0 && (allows & ALLOW_PITCH)) {
            float p = m_camera.pitch.value - mouse->y * TURN_PER_UNIT;
            p = p < PITCH_MIN ? PITCH_MIN : p > PITCH_MAX ? PITCH_MAX : p;
            SetBoth(&m_camera.pitch, p);
        }
    } else if ((mouse->buttonState & (1u << 1)) && mouse->y != 0) {
        Zoom(-mouse->y * ZOOM_PER_DRAG_UNIT);
    }
}

void Scene::OnWheel(const FrameMsgMouse* mouse) {
    if (!mouse || UiGetState() == UI_STATE_STORE || m_camera.mode == UI_PREGAME_CAMERA_LOGIN)
        return;
    // For the wheel the button field carries the signed wheel delta. One notch of 120 gives
    // -13.75, so distance 100 becomes 86.25, and the next notch stops at the minimum of 85.
    Zoom((float)(int32_t)mouse->button / -120.0f * ZOOM_PER_NOTCH);
}

void Scene::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    // Dispatches on the child first, because the screens number their notifications independently.
    // Some are handled by the scene itself; the rest go on to the Game frame under its own codes.
    switch (n->controlId) {
    case UI_PREGAME_CHILD_LOGIN:
        switch (n->notifyId) {
        case LOGIN_NOTIFY_DONE: Notify(UI_GAME_NOTIFY_CHAR_LIST, n->notifyData); break;
        case LOGIN_NOTIFY_CREATE_ACCOUNT: Notify(UI_GAME_NOTIFY_OK, n->notifyData); break;
        case LOGIN_NOTIFY_ACCOUNT: Notify(UI_GAME_NOTIFY_9, 0); break;
        default: break;
        }
        break;
    case UI_PREGAME_CHILD_SELECT:
        switch (n->notifyId) {
        case UI_CHSELECT_NOTIFY_EDIT_ACCOUNT: Notify(UI_GAME_NOTIFY_CANCEL, n->notifyData); break;
        case UI_CHSELECT_NOTIFY_ADD_SLOT: AddSlot((const UiPregameSlotAdd*)n->notifyData); break;
        case UI_CHSELECT_NOTIFY_CREATE: BeginCreation((uint32_t)n->notifyData); break;
        case UI_CHSELECT_NOTIFY_CLEAR_SLOTS:
            if (m_selected != NONE)
                Select(NONE, false);
            ClearSlots();
            break;
        case UI_CHSELECT_NOTIFY_REMOVED: {
            const uint32_t index = Find((const wchar_t*)n->notifyData);
            if (index == NONE)
                break;
            // The selection is dropped while the slot still has its model, so no selected slot is
            // left without a figure.
            if (index == m_selected)
                Select(NONE, false);
            EmptySlot(index);
            break;
        }
        case UI_CHSELECT_NOTIFY_LOGOUT: ReturnToLogin(); break;
        case UI_CHSELECT_NOTIFY_STORE: Notify(UI_GAME_NOTIFY_STORE, n->notifyData); break;
        case UI_CHSELECT_NOTIFY_RENAMED: {
            const UiPregameRename* rename = (const UiPregameRename*)n->notifyData;
            const uint32_t         index = rename ? Find(rename->oldName) : NONE;
            // Slots are found by name, so the stored one has to follow the rename or later
            // notifications for this character would find nothing.
            if (index != NONE && rename->newName)
                StrCopy(m_slots[index].name, rename->newName, UI_PREGAME_NAME_CHARS);
            break;
        }
        case UI_CHSELECT_NOTIFY_PLAY: Notify(UI_GAME_NOTIFY_PLAY, n->notifyData); break;
        case UI_CHSELECT_NOTIFY_SELECTED: {
            const uint32_t index = Find((const wchar_t*)n->notifyData);
            if (index != NONE)
                Select(index, false);
            break;
        }
        case UI_CHSELECT_NOTIFY_ACCOUNT_RECORD: Notify(UI_GAME_NOTIFY_CHAR_NAME, n->notifyData); break;
        default: break;
        }
        break;
    case UI_PREGAME_CHILD_PLAY_STYLE:
        if (n->notifyId == PLAY_STYLE_NOTIFY_BACK)
            ReturnToSelect();
        else if (n->notifyId == PLAY_STYLE_NOTIFY_CHOSEN)
            Notify(UI_GAME_NOTIFY_CREATE_KIND, n->notifyData, n->notifyParam);
        break;
    default: break;
    }
}

int32_t Scene::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    *answered = true;
    switch (msgId) {
    case UI_PREGAME_MSG_RESUME_CREATION:
        // Back from the preview to the play-style page. The figure made for the preview is
        // released, and the next preview creates a new one.
        if (const FrameId page = Child(UI_PREGAME_CHILD_PLAY_STYLE)) {
            FrameShow(page, 1);
            FrameEnable(page, 1);
            if (m_charCreation != NONE) {
                EmptySlot(m_charCreation);
                m_charCreation = NONE;
            }
        } else {
            ReturnToSelect();
        }
        Select(NONE, false);
        return 1;
    case UI_PREGAME_MSG_CREATION_PREVIEW:
        // NONE means that BeginCreation has not accepted a slot, so there is nothing to preview.
        if (m_createSlot == NONE)
            return 1;
        for (int32_t code : {UI_PREGAME_CHILD_PLAY_STYLE, UI_PREGAME_CHILD_SELECT})
            if (const FrameId child = Child(code)) {
                FrameEnable(child, 0);
                FrameShow(child, 0);
            }
        // A repeated request keeps the existing figure and does not fill a second slot.
        if (m_charCreation == NONE)
            MakeCreationModel();
        return 1;
    case UI_PREGAME_MSG_QUERY_CREATION_HEIGHT: {
        float range[2] = {0, 0}, height = 0;
        if (m_charCreation < m_slots.Count() && m_slots[m_charCreation].model)
            UiChModelHeightRange(m_slots[m_charCreation].model, range, &height);
        // Answers 0 as long as there is no figure or its range is still 0 to 0, so a caller can
        // tell that there is no height yet.
        if (reply)
            *(float*)reply = range[0] == 0 && range[1] == 0 ? 0 : height;
        return 1;
    }
    case UI_PREGAME_MSG_SET_CREATION_APPEARANCE: {
        const HUiChModel model = m_charCreation < m_slots.Count() ? m_slots[m_charCreation].model : nullptr;
        if (!ALWAYS_TEXT(model && payload, "model"))
            return 0;
        UiChModelSetAppearance(model, *(const uint32_t*)payload);
        // The poll and an update by zero time bring the model up to date without advancing its
        // animation, before the scale is read below.
        CpsPollPending();
        UiChModelUpdate(model, 0, nullptr);
        if (m_camera.mode != UI_PREGAME_CAMERA_CREATION && m_camera.mode != UI_PREGAME_CAMERA_CLOSE_UP)
            Reframe(false);
        const float scale = UiChModelGetScale(model);
        // The stand grows with the figure. The bounds keep a zero, negative, NaN or absurdly large
        // scale from reaching the model.
        if (m_models[STAND] && scale > 0 && scale < 10000)
            ModelSetScale(m_models[STAND], scale);
        return 1;
    }
    case UI_PREGAME_MSG_SET_CREATION_SLOT: {
        const HUiChModel model = m_charCreation < m_slots.Count() ? m_slots[m_charCreation].model : nullptr;
        const uint32_t*  slot = (const uint32_t*)payload;
        if (!ALWAYS_TEXT(model && slot, "index < m_count"))
            return 0;
        UiChModelSetSlot(model, slot[0], slot[1]);
        return 1;
    }
    case UI_PREGAME_MSG_QUERY_CREATION_EXTENT:
        if (reply)
            ((float*)reply)[0] = ((float*)reply)[1] = 0;
        return 1;
    // The payload counts as a yes or no by being non-null; it is not read.
    case UI_PREGAME_MSG_SHOW_CREATION_MODEL: Select(payload ? m_charCreation : NONE, false); return 1;
    case UI_PREGAME_MSG_QUERY_CREATION_SLOT:
        if (reply)
            *(uint32_t*)reply = m_charCreation;
        return 1;
    case UI_PREGAME_MSG_QUERY_STATE:
        if (reply)
            *(uint32_t*)reply = State();
        return 1;
    case UI_PREGAME_MSG_AUTO_LOGIN: {
        const UiGameAutoLogin* login = (const UiGameAutoLogin*)payload;
        const FrameId          screen = Child(UI_PREGAME_CHILD_LOGIN);
        // The request is refused unless the login screen is up and character select is not. The
        // test on character select matters while the login screen is still fading out.
        if (!ALWAYS_TEXT(screen && !Child(UI_PREGAME_CHILD_SELECT), "IsStateLogin()") || !login || !login->password)
            return 0;
        if (const FrameId dialog = FrameGetChild(screen, LOGIN_DIALOG_CHILD)) {
            // The dialog wipes what it is given; the Game frame wipes its record.
            wchar_t password[GC_PASSWORD_CHARS];
            StrCopy(password, login->password, GC_PASSWORD_CHARS);
            FrameSendMsg(dialog, ACT_DLG_LOGIN_MSG_LOGIN, password, nullptr);
            MemWipe(password, sizeof(password));
        }
        return 1;
    }
    case UI_PREGAME_MSG_LOGIN_DONE: {
        // A leftover character select is removed before OpenSelect creates the new one under the
        // same child code.
        if (const FrameId select = Child(UI_PREGAME_CHILD_SELECT))
            FrameDestroy(select);
        if (const FrameId screen = Child(UI_PREGAME_CHILD_LOGIN)) {
            FrameEnable(screen, 0);
            // The login screen destroys itself at the end of the fade. It is disabled at once, so
            // it takes no input in the meantime.
            FrameFadeOpacity(screen, 1, 0, LOGIN_FADE_SECONDS, FRAME_FADE_DESTROY);
        }
        OpenSelect();
        return 1;
    }
    case UI_PREGAME_MSG_SET_CAMERA_MODE:
        // The mode comes from another frame and later indexes MODE_ALLOWS, so it is checked before
        // it is used.
        if (payload && *(const uint32_t*)payload < UI_PREGAME_CAMERA_MODES)
            EnterMode(*(const uint32_t*)payload);
        return 1;
    case UI_PREGAME_MSG_REFRESH_SELECT:
        if (const FrameId select = Child(UI_PREGAME_CHILD_SELECT))
            FrameSendMsg(select, UI_CHSELECT_MSG_REFRESH, nullptr, nullptr);
        return 1;
    case UI_PREGAME_MSG_SHOW_STATE: {
        const bool show = payload && *(const uint32_t*)payload;
        if (State() == UI_PREGAME_STATE_CHAR_SELECT) {
            // The figure belongs to the scene and not to the screen, so hiding character select
            // has to deselect it as well. Showing the screen again restores the saved selection if
            // that slot still exists.
            if (!show) {
                m_savedSelected = m_selected;
                Select(NONE, false);
            } else if (m_savedSelected < m_slots.Count()) {
                Select(m_savedSelected, false);
            }
        }
        if (const FrameId screen = CurrentScreen())
            FrameShow(screen, show);
        return 1;
    }
    default: *answered = false; return 0;
    }
}

int32_t Scene::OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    (void)reply, (void)answered;
    if (msgId == UI_MSG_LOGOUT_CANCEL)
        UiMsgBroadcast<UI_MSG_LOGOUT_STATE>({0, 0});
    else if (const UiMsgLogoutState* state = UiMsgPayload<UI_MSG_LOGOUT_STATE>(msgId, payload))
        if (state->loggingOut)
            ReturnToLogin();
    return 0;
}

}  // namespace

int32_t UiPregameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Scene>(hdr, payload, reply);
}

const FrameProc* UiPregameChildProcsSet(const FrameProc* procs) {
    // Returns the table that was in effect, never null, so a caller can pass the result back later
    // to restore it. Passing null returns to the built-in table. Screens that already exist keep
    // their procedure.
    const FrameProc* previous = s_procs ? s_procs : s_program;
    s_procs = procs;
    return previous;
}

FrameProc UiPregameChildProc(int32_t code) {
    if (!ALWAYS(code >= 0 && code < UI_PREGAME_CHILDREN))
        return nullptr;
    return (s_procs ? s_procs : s_program)[code];
}

// Hands out a copy, so changing it does not move the scene's camera.
bool UiPregameGetCamera(UiPregameCamera* camera) {
    if (!Scene::s_scene || !camera)
        return false;
    *camera = Scene::s_scene->m_camera;
    return true;
}

uint32_t UiPregameSlotCount() { return Scene::s_scene ? Scene::s_scene->m_slots.Count() : 0; }

uint32_t UiPregameGetSelectedSlot() { return Scene::s_scene ? Scene::s_scene->m_selected : NONE; }

uint32_t UiPregameFindSlot(const wchar_t* name) { return Scene::s_scene ? Scene::s_scene->Find(name) : NONE; }

HUiChModel UiPregameGetSlotModel(uint32_t index) {
    const Scene* scene = Scene::s_scene;
    // The handle is lent without a further reference; it is the slot's own, which EmptySlot
    // closes.
    return scene && index < scene->m_slots.Count() ? scene->m_slots[index].model : nullptr;
}

uint32_t UiPregameDrawnVariant() { return Scene::s_scene ? Scene::s_scene->m_drawnVariant : 0; }

uint32_t UiPregameDeferredCount() { return Scene::s_scene ? Scene::s_scene->m_deferred.Count() : 0; }

void UiPregameCameraEye(const UiPregameCamera& camera, bool targets, Vec3* eye, Vec3* lookAt) {
    // With targets set, the result is where the camera will come to rest; otherwise it is where
    // the camera is now. In both cases the look-at point is shifted from the anchor along the yaw
    // direction by look.x and upwards by look.y, and the eye sits d away from it. With the anchor
    // at the origin, yaw and pitch 0, distance 100 and look {-50, 75}, the look-at point is {0,
    // -50, -75} and the eye {0, 50, -75}.
    const float y = targets ? camera.yaw.target : camera.yaw.value;
    const float p = targets ? camera.pitch.target : camera.pitch.value;
    const float d = targets ? camera.distance.target : camera.distance.value;
    const Vec2  look = targets ? camera.lookTarget : camera.lookValue;
    const Vec3& c = camera.anchor;
    *lookAt = {c.x + look.x * sinf(y), c.y + look.x * cosf(y), c.z - look.y};
    *eye = {lookAt->x + d * cosf(p) * sinf(y), lookAt->y + d * cosf(p) * cosf(y), lookAt->z - d * sinf(p)};
}
