/*
 * Covers the game with a background picture and a few child controls, and keeps their texts in
 * step with the download tracker. Creation starts the tracking and builds the children; timing
 * messages then drive Update, which polls the tracker and redraws at a limited pace, while
 * OnLayout places the children for the current size. The done message only starts a fade, and the
 * end of that fade destroys the frame. A new screen can therefore be created while an old one
 * still fades, which is why two static counters are shared by all instances: one for screens not
 * yet fading, one for screens alive.
 */
#include "vx/ui/loading/ldframe.h"

#include "base/os/win32/exe/exeaddr.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlprogress.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapview.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/download/dntrack.h"
#include "vx/ui/controls/uictlprogress.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"

namespace {

enum : TextId {
    TEXT_NO_COUNT = 1,
    TEXT_SERVER = 8,
    TEXT_CONNECTING = 680,
    TEXT_KILOBYTES = 681,
    TEXT_MEGABYTES = 682,
    TEXT_DECOMPRESSING = 683,
    TEXT_COMPLETE = 684,
    TEXT_FAILED = 685,
    TEXT_REMAINING = 686,
};

// Child styles.
constexpr uint32_t STYLE_BAND = 0x100;
constexpr uint32_t STYLE_PROGRESS = 0x2100;
constexpr uint32_t STYLE_MISSION = 0x24000;
constexpr uint32_t STYLE_STATUS = 0x80100;
constexpr uint32_t STYLE_COUNT = 0x8100;
constexpr uint32_t STYLE_BACKGROUND = 0x2080;  // drawn while the interface is hidden
constexpr uint32_t STYLE_HEADER = 0x80;
constexpr uint32_t TEXT_FORMAT_STATUS = 8;

constexpr uint32_t BAND_ART = 205453;
constexpr uint32_t BAND_TEXTURE_FLAGS = 48;
constexpr uint32_t BAND_STAGE_FLAGS = 274;
constexpr uint32_t ART_TEXTURE_FLAGS = 16;
constexpr uint32_t SCENE_TEXTURE_FLAGS = 48;
constexpr uint32_t MATERIAL_FLAGS = 992;
constexpr uint32_t BACKGROUND_STAGE_FLAGS = 132626;

// The angle is in radians: 1.308997 is 75 degrees.
constexpr float    SCENE_FOV = 1.308997f;
constexpr float    SCENE_FAR = 48000;
constexpr uint32_t SERVER_COLOR = 0xFF7F7F7F;
constexpr uint32_t MISSION_COLOR = 0xFFFFFFFF;
constexpr int32_t  MISSION_TEXT_STYLE = 8;
constexpr int32_t  SERVER_TEXT_STYLE = 2;
constexpr unsigned SERVER_CHARS = 32;

constexpr uint32_t UPDATE_MS = 100;
constexpr uint32_t MEGABYTE = 1024000;  // the status line's: 1000 kilobytes
// This is 102400 bytes, the step of the single decimal in the megabyte text.
constexpr uint32_t TENTH_MEGABYTE = MEGABYTE / 10;

// Loading art by the destination's art number; 0 and numbers past the table
// take the first.
const uint32_t s_art[] = {
    134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522, 164516,
    164520, 164518, 205497, 205495, 205491, 205493, 205499, 283969, 283975, 283971,
    283973, 293929, 337363, 337357, 337361, 337359, 369352,
};

// The progress texts, by tracker kind; false for a kind it never reports.
bool StatusText(const UiDownloadProgress& p, const wchar_t** coded) {
    // Adding half a kilobyte before the division rounds to the nearest: 1535 bytes per second give
    // 1, 1536 give 2.
    const uint32_t kilobytesPerSecond = (p.rate + 512) / 1024;
    switch (p.kind) {
        case DOWNLOAD_PHASE_CONNECTING:
            *coded = TextEncode(TEXT_CONNECTING);
            return true;
        case DOWNLOAD_PHASE_DOWNLOADING:
            // Below the limit the size is cut to whole kilobytes, so it reaches 999 at most
            // (1023999 / 1024). From the limit on, two numbers make up one decimal figure: 2560000
            // bytes give 2 and 25 % 10 = 5, to be read as 2.5. The decimal is cut off, not
            // rounded.
            if (p.bytes < MEGABYTE)
                *coded = TextEncodeParams(TEXT_KILOBYTES, TEXT_PARAM_NUM1, p.bytes / 1024, TEXT_PARAM_NUM1 + 1,
                                          kilobytesPerSecond, 0);
            else
                *coded = TextEncodeParams(TEXT_MEGABYTES, TEXT_PARAM_NUM1, p.bytes / MEGABYTE, TEXT_PARAM_NUM1 + 1,
                                          (p.bytes / TENTH_MEGABYTE) % 10, TEXT_PARAM_NUM1 + 2, kilobytesPerSecond,
                                          0);
            return true;
        case DOWNLOAD_PHASE_DECOMPRESSING:
            *coded = TextEncode(TEXT_DECOMPRESSING);
            return true;
        case DOWNLOAD_PHASE_COMPLETE:
            *coded = TextEncode(TEXT_COMPLETE);
            return true;
        case DOWNLOAD_PHASE_FAILED:
            *coded = TextEncode(TEXT_FAILED);
            return true;
        // The output pointer stays untouched here, so the caller has to supply its own text when
        // the result is false.
        default:
            return false;
    }
}

// A material of one texture drawn as art is (modulated, blended by alpha).
HGrMaterial TextureMaterial(HGrTexture texture, uint32_t stageFlags) {
    // The arrays handed over have one element each, hence the addresses of plain locals and the
    // count of 1. Both callers close their texture handle right after this returns and go on using
    // the material, so they rely on the material to keep the texture alive.
    const uint32_t op = UI_ART_TEX_OP;
    return GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, MATERIAL_FLAGS, GR_SORT_DEFAULT);
}

// The band along the top, repainted whenever its layers are.
class Header : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // The layer's number is turned into a bit of layerFlags; a paint that leaves the
        // background layer out, or a null payload, adds nothing.
        if (paint && (paint->layerFlags & (1u << FRAME_LAYER_BACKGROUND)))
            UiArtAddTopBand(frameId, Vec2{paint->width, paint->height}, FRAME_LAYER_BACKGROUND);
    }
};
int32_t HeaderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Header>(hdr, payload, reply);
}

// The picture of the world being left: the map from its stored view, read
// back from the device and made a texture.  Null when the device cannot.
HGrTexture ScenePicture(Vec2* naturalSize) {
    // This test and the size test come before anything is changed, so both early returns leave the
    // transforms and the interface as they were.
    if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & LD_FRAME_CAP_READ_BACK))
        return nullptr;
    const Coord2u back = {GrDeviceGetMetric(nullptr, GR_METRIC_CX), GrDeviceGetMetric(nullptr, GR_METRIC_CY)};
    // The height divides the width for the aspect ratio below, and an empty picture would be of no
    // use either.
    if (!back.x || !back.y)
        return nullptr;
    float eye[3], direction[3];
    MapGetMissionCamera(eye, direction);
    // The stored camera is a position and a direction, while the look-at call takes a point, so
    // the target is the eye moved along the direction.
    const float target[3] = {eye[0] + direction[0], eye[1] + direction[1], eye[2] + direction[2]};
    const float up[3] = {0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, SCENE_FOV, SCENE_FAR, (float)back.x / (float)back.y, 0);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, GrVec3{eye[0], eye[1], eye[2]}, GrVec3{target[0], target[1], target[2]},
                      GrVec3{up[0], up[1], up[2]});
    const UiLinks& links = LinksGet<UiLinks>();
    // What is hidden here stays out of the picture. There must be no return between this call and
    // the matching one with true near the end, or it would remain hidden.
    links.avShowAll(false);
    MapRenderToTarget(eye, target, up, nullptr);
    // The drawing queued so far has to reach the device before its pixels are read back below.
    GrDeviceFlush(nullptr);

    HGrTexture    texture = nullptr;
    // The texture may have another shape than the screen: 1920 by 1080 is squeezed into 1024 by
    // 1024. The size reported through naturalSize is the unsqueezed one, so the proportions are
    // not lost.
    const Coord2u dims = LdFrameSceneDims(back);
    uint8_t**     read = GrImageAlloc(GR_FORMAT_ARGB8888, back, 1, nullptr);
    uint8_t**     scaled = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    // A failed allocation or a failed read leaves the texture null and still runs through the
    // clean-up below.
    if (read && scaled && GrDeviceReadPixels(nullptr, GR_FORMAT_ARGB8888, back.x, back.y, read[0])) {
        GrImageResize(scaled, nullptr, GR_FORMAT_ARGB8888, dims, read, nullptr, GR_FORMAT_ARGB8888, back, 0);
        texture = GrTextureCreate(scaled, GR_FORMAT_ARGB8888, dims, 1, SCENE_TEXTURE_FLAGS);
    }
    GrImageFree(read);
    GrImageFree(scaled);
    links.avShowAll(true);
    *naturalSize = Vec2{(float)back.x, (float)back.y};
    // After a failed read the natural size is set although the texture is null; Background
    // overwrites it when it falls back to the art.
    return texture;
}

// Its life has two stages, split by m_fading: first it follows the tracker, then it stands still
// until the fade destroys it.
class LoadingScreen : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnDestroy() override;
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnTiming(const void* payload) override {
        (void)payload;
        Update();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    FrameId Text(int32_t code, uint32_t style, TextId text);
    void    Background(bool useScene);
    void    Update();

    // Holds a valid row number or CONST_MAPS, which stands for no map; code that reads a row
    // compares against it first.
    uint32_t m_mapId = CONST_MAPS;
    // Set once and never cleared. It also records that this screen has already been taken out of
    // s_live.
    bool     m_fading = false;
    bool     m_shown = false;  // the texts were updated once: the throttle runs
    // The tracker's signature for the progress now on screen; the same value again means there is
    // nothing to redraw.
    uint32_t m_signature = 0;
    // The time of the last redraw in milliseconds, not of the last poll.
    uint32_t m_updated = 0;

    // Screens that are not fading, of which one is expected; screens alive,
    // whose first saves the device's frame rate of both modes and whose
    // last puts it back.
    static inline unsigned s_live;
    static inline unsigned s_screens;
    // Parallel to RATE_MODES: entry i belongs to mode i.
    static inline uint32_t s_savedRate[2];
};

// The order ties each mode to its slot in s_savedRate, for saving and for restoring.
constexpr uint32_t RATE_MODES[2] = {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED};

// Makes a text child one layer above the frame's base. The result is 0 if the child could not be
// created, and OnCreate tests for that before it sets the format.
FrameId LoadingScreen::Text(int32_t code, uint32_t style, TextId text) {
    const FrameId f = FrameCreate(frameId, style, code, CtlTextProc, 0, nullptr);
    if (!f)
        return 0;
    FrameSetDepthLayer(f, 1);
    CtlTextSetCodedText(f, TextEncode(text));
    return f;
}

void LoadingScreen::OnCreate(const FrameMsgCreate* create) {
    // A screen that is fading has already left s_live, so a successor created during the fade
    // passes this check.
    ALWAYS_TEXT(!s_live, "!count++");
    ++s_live;
    // Only the first screen alive reads the rates. A second one, created while the first fades,
    // would read back LD_FRAME_RATE and the real setting would be lost.
    if (!s_screens++) {
        for (unsigned i = 0; i < 2; ++i)
            s_savedRate[i] = GrDeviceGetModeMetric(nullptr, RATE_MODES[i], GR_METRIC_FRAME_RATE);
    }
    // Both modes are set, so the rate also holds if the device changes between full screen and
    // window during loading.
    for (uint32_t mode : RATE_MODES)
        GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_FRAME_RATE, LD_FRAME_RATE);
    FrameSetMouseFlags(frameId, 0, ~0u);

    const LdFrameCreateParam* param = create ? (const LdFrameCreateParam*)create->createParam : nullptr;
    // Stands in for a missing parameter. Its map id is CONST_MAPS itself, which passes the range
    // check below without a warning.
    const LdFrameCreateParam none = {CONST_MAPS, 0, 0};
    if (!param)
        param = &none;

    // Created hidden, because the address may not be known yet. Update takes the hidden state as
    // the sign that the text is still to be filled in.
    if (const FrameId server = FrameCreate(frameId, FRAME_STYLE_HIDDEN, LD_FRAME_CHILD_SERVER, CtlTextProc, 0,
                                           L"ServerIp")) {
        CtlTextSetColor(server, SERVER_COLOR);
        FrameSetDepthLayer(server, 2);
        FrameSetTextStyle(server, SERVER_TEXT_STYLE);
    }
    // A server's map id is checked before its row is read.
    m_mapId = param->mapId < CONST_MAPS ? param->mapId : CONST_MAPS;
    // The two differ only for an id above CONST_MAPS, since every id out of range was replaced by
    // that value.
    if (param->mapId != m_mapId)
        LogMsg(LOG_WARNING, "Loading screen: map %u has no row", param->mapId);
    // Has to follow the check above, as it picks the picture by m_mapId.
    Background(param->useScene != 0);
    FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);

    const UiLinks& links = LinksGet<UiLinks>();
    // The clearing goes first; the other way round it would drop the manifest request just made.
    links.downloadRequestsClear();
    links.downloadRequestManifest();
    m_signature = 0;
    // OnDestroy holds the matching downloadTrackEnd.
    links.downloadTrackBegin(param->hideEstimate != 0, true);

    if (const FrameId mission = FrameCreate(frameId, STYLE_MISSION, LD_FRAME_CHILD_MISSION, CtlTextProc, 0,
                                            L"Mission")) {
        FrameSetTextStyle(mission, MISSION_TEXT_STYLE);
        CtlTextSetColor(mission, MISSION_COLOR);
        FrameSetDepthLayer(mission, 1);
        if (m_mapId < CONST_MAPS)
            CtlTextSetCodedText(mission, TextEncode(ConstMissionGetClientData(m_mapId)->nameText));
    }
    if (const FrameId bar = FrameCreate(frameId, STYLE_PROGRESS, LD_FRAME_CHILD_PROGRESS, UiCtlProgressActionProc,
                                        0, nullptr)) {
        FrameSetDepthLayer(bar, 1);
        FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (const void*)(uintptr_t)1, nullptr);
    }
    // Both texts start out as the connecting text. The first Update is not throttled and replaces
    // them with real values.
    for (int32_t code : {LD_FRAME_CHILD_STATUS, LD_FRAME_CHILD_COUNT}) {
        if (const FrameId text = Text(code, code == LD_FRAME_CHILD_STATUS ? STYLE_STATUS : STYLE_COUNT, TEXT_CONNECTING))
            CtlTextSetFormat(text, TEXT_FORMAT_STATUS);
    }
    if (const FrameId header = FrameCreate(frameId, STYLE_HEADER, LD_FRAME_CHILD_HEADER, HeaderProc, 0, nullptr))
        FrameSetMouseFlags(header, 0, ~0u);

    // If the texture cannot be loaded the band child is still created, with a null material, so
    // OnLayout finds it either way.
    HGrMaterial band = nullptr;
    if (HGrTexture texture = GrTextureCreateFromFile(UiArtName(BAND_ART).c_str(), BAND_TEXTURE_FLAGS)) {
        band = TextureMaterial(texture, BAND_STAGE_FLAGS);
        HandleClose(texture);
    }
    // The record is a local passed by address, and the material handle is closed right after the
    // creation, so the image control must take what it needs while it is being created.
    const CtlImgTexture bandImage = {band, Vec2{1, 1}, Vec2{0, 0}, Vec2{8, 32}};
    FrameCreate(frameId, STYLE_BAND, LD_FRAME_CHILD_BAND, CtlImgProc, (uintptr_t)&bandImage, nullptr);
    if (band)
        HandleClose(band);
    FrameApplyForm(frameId, L"Loading");
}

void LoadingScreen::OnDestroy() {
    // A fading screen was already taken off s_live when the done message came; doing it again
    // would count it twice.
    if (!m_fading) {
        ALWAYS_TEXT(s_live, "!--count");
        if (s_live)
            --s_live;
    }
    // Only the last screen alive restores the rates. If screen A fades while B is up, A's end
    // brings the count from 2 to 1 and the loading rate stays; B's end brings it to 0 and the
    // saved rates return.
    if (s_screens && !--s_screens) {
        for (unsigned i = 0; i < 2; ++i)
            GrDeviceSetModeMetric(nullptr, RATE_MODES[i], GR_METRIC_FRAME_RATE, s_savedRate[i]);
    }
    LinksGet<UiLinks>().downloadTrackEnd();
    FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
}

int32_t LoadingScreen::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    (void)payload, (void)reply;
    // A second done message during the fade falls out here and stays unanswered, so the fade is
    // not restarted and s_live drops only once.
    if (msgId != LD_FRAME_MSG_DONE || m_fading)
        return 0;
    *answered = true;
    // From now on Update returns at once, so the texts stand still while the screen fades.
    m_fading = true;
    if (s_live)
        --s_live;
    FrameFadeOpacity(frameId, 1, 0, LD_FRAME_FADE_SECONDS, FRAME_FADE_DESTROY);
    return 0;
}

// Builds the background child afresh. The scene picture is tried first if asked for, and the
// destination's art serves whenever there is no such picture. If no texture or material can be
// made, the child remains without an image.
void LoadingScreen::Background(bool useScene) {
    if (const FrameId old = Child(LD_FRAME_CHILD_BACKGROUND))
        FrameDestroy(old);
    const FrameId image = FrameCreate(frameId, STYLE_BACKGROUND, LD_FRAME_CHILD_BACKGROUND, CtlImgProc, 0, nullptr);
    if (!image)
        return;
    // Below the other children, which are put on layers 1 and 2 or left on the default.
    FrameSetDepthLayer(image, -1);

    CtlImgTexture record = {};
    HGrTexture    texture = nullptr;
    // Without a created map there is nothing to draw, so the art is used even if the scene was
    // asked for.
    if (useScene && m_mapId != LD_FRAME_NO_SCENE_MAP && MapIsCreated())
        texture = ScenePicture(&record.naturalSize);
    if (texture) {
        record.texPos = Vec2{0, 0};
        record.texSize = Vec2{1, 1};
    } else {
        // The art number comes from the map row's region; with no valid map it is 0, which selects
        // the first picture.
        const uint32_t art = m_mapId < CONST_MAPS ? ConstMissionGetClientData(m_mapId)->region : 0;
        texture = GrTextureCreateFromFile(UiArtName(LdFrameArtFile(art)).c_str(), ART_TEXTURE_FLAGS);
        // The art is addressed as 1024 by 512 texels. The part used starts half a texel in and
        // ends one texel before the far edge: 0.5 to 1023 across, 0.5 to 511 down. It is shown
        // with the proportions 1024 by 768, so the picture is stretched back in height.
        record.texPos = Vec2{0.5f / 1024, 0.5f / 512};
        record.texSize = Vec2{1 - 1.0f / 1024 - record.texPos.x, 1 - 1.0f / 512 - record.texPos.y};
        record.naturalSize = Vec2{1024, 768};
    }
    if (!texture)
        return;
    record.material = TextureMaterial(texture, BACKGROUND_STAGE_FLAGS);
    // Closed before the material is tested, so that the early return below has nothing left to
    // release.
    HandleClose(texture);
    if (!record.material)
        return;
    ASSERT_TEXT(GrDeviceValidateMaterial(nullptr, record.material), "GrDeviceValidateMaterial(NULL, img.material)");
    FrameSendMsg(image, CTL_IMG_MSG_SET_TEXTURE, &record, nullptr);
    // Drops this function's own handle; the image control has received the material by then.
    HandleClose(record.material);
}

// Runs on each timing message. The server address is handled ahead of the throttle, because it is
// independent of the tracker's signature.
void LoadingScreen::Update() {
    if (m_fading)
        return;
    const UiLinks& links = LinksGet<UiLinks>();
    if (const FrameId server = Child(LD_FRAME_CHILD_SERVER); server && !FrameIsShown(server)) {
        NetAddress address = {};
        links.missionGetServer(&address);
        // A zero address means it is not known yet. The child stays hidden and the next timing
        // message tries again; once shown, it is not asked for any more.
        if (address.address) {
            wchar_t text[SERVER_CHARS + 1] = {};
            AddrToString(&address, text, SERVER_CHARS + 1, ADDR_FORMAT_ADDRESS);
            CtlTextSetCodedText(server, TextEncodeParams(TEXT_SERVER, TEXT_PARAM_STR1, text, 0));
            FrameShow(server, 1);
        }
    }
    UiDownloadProgress p = {};
    // The value -1 means no count is known, and stands unless the tracker writes another.
    p.remaining = -1;
    links.downloadGetProgress(&p);
    const uint32_t now = TimeGetMs();
    // After the first pass a redraw needs both 100 ms since the last one and a changed signature.
    // A change that comes too early is not lost, since m_signature keeps the old value until it is
    // drawn. The unsigned difference survives a wrap of the clock: from 0xFFFFFFF0 to 20 it is 36.
    if (m_shown && (now - m_updated < UPDATE_MS || p.signature == m_signature))
        return;
    m_shown = true;
    m_signature = p.signature;
    m_updated = now;
    // The percentage travels in the pointer argument itself and does not point to anything.
    if (const FrameId bar = Child(LD_FRAME_CHILD_PROGRESS))
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_PERCENT, (const void*)(uintptr_t)p.percent, nullptr);
    if (const FrameId status = Child(LD_FRAME_CHILD_STATUS)) {
        const wchar_t* coded = nullptr;
        // A kind without a text is logged and blanks the line, so that the previous state's text
        // does not linger.
        if (!StatusText(p, &coded)) {
            LogMsg(LOG_WARNING, "Loading screen: progress kind %u", p.kind);
            coded = L"";
        }
        CtlTextSetCodedText(status, coded);
    }
    if (const FrameId count = Child(LD_FRAME_CHILD_COUNT))
        CtlTextSetCodedText(count, p.remaining == -1 ? TextEncode(TEXT_NO_COUNT)
                                                      : TextEncodeParams(TEXT_REMAINING, TEXT_PARAM_NUM1,
                                                                         (uint32_t)p.remaining, 0));
}

// Places the bar first, then hangs the status and count texts on the bar's two ends, so their
// positions follow from its measured size.
void LoadingScreen::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    const float w = layout->width, h = layout->height;
    const FrameId bar = Child(LD_FRAME_CHILD_PROGRESS);
    Vec2 barPos = {0, 0}, barSize = {0, 0};
    if (bar) {
        // The bar is offered 80 percent of the width and centred by the size it answers. With w =
        // 1000 and h = 768, an answer 800 wide puts it at x = 100, y = 16.
        barSize = FrameMeasure(bar, Vec2{0.8f * w, 0});
        barPos = Vec2{(w - barSize.x) / 2, h / 48};
        FrameSetRect(bar, barPos, barSize);
    }
    const FrameId status = Child(LD_FRAME_CHILD_STATUS), count = Child(LD_FRAME_CHILD_COUNT);
    const Vec2    statusSize = status ? FrameMeasure(status, Vec2{w, h}) : Vec2{0, 0};
    const Vec2    countSize = count ? FrameMeasure(count, Vec2{w, h}) : Vec2{0, 0};
    // The text line keeps 4 units from the bar. Without a bar position and size are zero, so the
    // line starts at 4.
    const float   y = barPos.y + barSize.y + 4;
    if (status)
        FrameSetRect(status, Vec2{barPos.x, y}, statusSize);
    if (count) {
        const float right = barPos.x + barSize.x;
        // The status text wins when the two would overlap. With the bar from 100 to 900 and a
        // status 500 wide ending at 600, a count 350 wide would start at 550 and is hidden; one
        // 300 wide starts at 600 and just fits.
        if (barPos.x + statusSize.x > right - countSize.x)
            FrameShow(count, 0);
        else {
            // Needed because an earlier layout, with a longer status or a narrower frame, may have
            // hidden it.
            FrameShow(count, 1);
            FrameSetRect(count, Vec2{right - countSize.x, y}, countSize);
        }
    }
    // The band scales with the height: 100 units at 768, 150 at 1152.
    if (const FrameId band = Child(LD_FRAME_CHILD_BAND))
        FrameSetRect(band, Vec2{0, 0}, Vec2{w, h * (100.0f / 768)});
}

}  // namespace

uint32_t LdFrameArtFile(uint32_t artNumber) {
    return artNumber < arrsize(s_art) ? s_art[artNumber] : s_art[0];
}

Coord2u LdFrameSceneDims(Coord2u backBuffer) {
    // Doubling from 1 gives the next power of two: 300 by 200 becomes 512 by 256, and 1920 stops
    // at 1024. An exact power of two stays as it is, and a side of 0 gives 1.
    Coord2u dims = {1, 1};
    while (dims.x < backBuffer.x && dims.x < LD_FRAME_SCENE_MAX_DIM)
        dims.x *= 2;
    while (dims.y < backBuffer.y && dims.y < LD_FRAME_SCENE_MAX_DIM)
        dims.y *= 2;
    return dims;
}

int32_t LdFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<LoadingScreen>(hdr, payload, reply);
}

// The parameter is passed on as a pointer and read in OnCreate, which accepts null.
FrameId LdFrameCreate(FrameId parent, int32_t childCode, const LdFrameCreateParam* param) {
    return FrameCreate(parent, 0, childCode, LdFrameProc, (uintptr_t)param, nullptr);
}
