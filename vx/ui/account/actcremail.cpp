// The creation wizard's e-mail and password pane, and the banner behind the
// account panes.
#include "vx/ui/account/actcreate.h"

#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "vx/ui/account/actdlgstep.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

// Builds the e-mail and password pane from tables and checks its four fields together on each
// change. An edit's change notification leads to Validate, which reads the texts, sets a mark
// beside each field and tells the parent whether all hold. The parent fetches the address and
// password with ACT_CR_EMAIL_MSG_READ, the same message Validate sends to its own frame. The mark
// images are shared through s_marks, made when the class is set up and released when it ends. The
// pane also carries the banner as an added paint class, whose flags pick the art and its
// colouring.
constexpr uint32_t STYLE_MASKED = 0x1000000;
constexpr uint32_t STYLE_MARK   = 0x300;
constexpr uint32_t STYLE_ERROR  = 0x2000;
constexpr int32_t  TEXT_STYLE_NOTE = 8;
// These must equal the array sizes in ActCrEmailFields, 64 and 101: they are passed as the limits
// when text is read into those arrays, so a larger value would allow writing past the end.
constexpr unsigned ADDRESS_CHARS = 64, PASSWORD_CHARS = 101;
constexpr unsigned FIELDS = 4;

// The marks: 32 x 32 images of one 64 x 64 art, shared by every pane.
constexpr uint32_t MARK_ART = 157942;
constexpr Coord2u  MARK_DIMS = {32, 32}, MARK_ART_DIMS = {64, 64};
constexpr uint32_t MARK_IMAGES = 4;
constexpr uint32_t MARK_TEX_OP = UI_ART_TEX_OP;

// The banner: the art's top 380 units, 8 short of the right edge.
constexpr uint32_t BANNER_ART = 191398, BANNER_ART_ALT = 191400;
constexpr float    BANNER_HEIGHT = 380, BANNER_RIGHT_GAP = 8;
constexpr uint32_t BANNER_TEXTURE_FLAGS = 0x20 | 0x40;
constexpr uint32_t BANNER_MATERIAL_FLAGS = 992;

struct Label {
    int32_t        code;
    const wchar_t* name;
    TextId         text;
    int32_t        textStyle;  // -1: the frame's own
};
// The label codes fit between the edit codes: labels take 0 to 3, 5, 7 and 9, edits 4, 6, 8 and
// 10. A new label needs a code that none of the other children uses.
const Label LABELS[] = {
    {0, L"EmailExplain", 31429, -1},      {1, L"EmailPolicyText", 54, TEXT_STYLE_NOTE},
    {2, L"EmailAgeText", 79267, TEXT_STYLE_NOTE}, {3, L"EmailText", 55, -1},
    {5, L"EmailVerifyText", 56, -1},      {7, L"PasswordText", 172, -1},
    {9, L"PasswordVerifyText", 57, -1},
};
struct Field {
    int32_t        code;
    const wchar_t* name;
    bool           masked;
    const wchar_t* markName;
    const wchar_t* errorName;
};
// The order is shared by ERROR_TEXTS, by the results in Validate and by the mark and error codes,
// so a row cannot move alone. Row 2, the password, has its mark at 12 + 2 = 14 and its complaint
// at 17 + 2 = 19.
const Field FIELD_ROWS[FIELDS] = {
    {ACT_CR_EMAIL_CHILD_ADDRESS, L"EmailEdit", false, L"ErrorEmailImg", L"ErrorEmail"},
    {ACT_CR_EMAIL_CHILD_ADDRESS_TWICE, L"EmailVerifyEdit", false, L"ErrorEmailVerifyImg", L"ErrorEmailVerify"},
    {ACT_CR_EMAIL_CHILD_PASSWORD, L"PasswordEdit", true, L"ErrorPasswordImg", L"ErrorPassword"},
    {ACT_CR_EMAIL_CHILD_PASSWORD_TWICE, L"PasswordVerifyEdit", true, L"ErrorPasswordVerifyImg",
     L"ErrorPasswordVerify"},
};
constexpr TextId ERROR_TEXTS[FIELDS] = {52, 129, 297, 53};

class CrEmail : public UiCtlBase {
public:
    // Has to run before a pane is created, as OnCreate hands s_marks to each mark control.
    static void OnClassInit() {
        s_marks = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, MARK_TEX_OP, 0, MARK_DIMS, MARK_ART_DIMS,
                                              UiArtName(MARK_ART).c_str(), MARK_IMAGES);
    }
    static void OnClassTerm() {
        if (s_marks)
            HandleClose(s_marks);
        // Reset so that a later use finds null, not a closed handle.
        s_marks = nullptr;
    }

    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        const FrameId id = frameId;
        for (const Label& l : LABELS) {
            if (const FrameId text = FrameCreate(id, 0, l.code, CtlTextProc, 0, l.name)) {
                // A style of -1 skips the call and leaves the text with the style its frame
                // already has.
                if (l.textStyle >= 0)
                    FrameSetTextStyle(text, l.textStyle);
                CtlTextSetCodedText(text, TextEncode(l.text));
            }
        }
        for (unsigned i = 0; i < FIELDS && FrameIsValid(id); ++i) {
            const Field& f = FIELD_ROWS[i];
            if (const FrameId edit = FrameCreate(id, f.masked ? STYLE_MASKED : 0, f.code, UiCtlEditProc, 0, f.name))
                CtlEditSetMaxChars(edit, (f.masked ? PASSWORD_CHARS : ADDRESS_CHARS) + 1);
            // Each mark starts as invalid, which agrees with the wizard: it has no ready link
            // until Validate reports that all fields hold.
            if (const FrameId mark = FrameCreate(id, STYLE_MARK, ACT_CR_EMAIL_CHILD_MARK + (int32_t)i,
                                                 CtlImageListProc, 0, f.markName))
                CtlImageListSet(mark, s_marks, ACT_CR_EMAIL_MARK_INVALID);
            // Only row 2 has a text that takes a number, so it is encoded with the parameter 7;
            // the other three are encoded plain.
            if (const FrameId error = FrameCreate(id, STYLE_ERROR, ACT_CR_EMAIL_CHILD_ERROR + (int32_t)i,
                                                  CtlTextProc, 0, f.errorName))
                CtlTextSetCodedText(error, i == 2 ? TextEncodeParams(ERROR_TEXTS[i], TEXT_PARAM_NUM1, 7, 0)
                                                  : TextEncode(ERROR_TEXTS[i]));
        }
        if (const FrameId border = FrameCreate(id, 0, ACT_CR_EMAIL_CHILD_BORDER, UiCtlPanelSkinProc, 0, L"Border")) {
            FrameSetMouseFlags(border, 0, ~0u);
            FrameSetDepthLayer(border, -1);
        }
        if (!FrameIsValid(id))
            return;
        // Adds the banner's painting to this same frame, with no child for it. The flag given here
        // is what Banner reads back through ClassFlags.
        FrameAddClass(id, UiActBannerPaint, ACT_BANNER_FLAG_DARK);
        FrameApplyForm(id, L"ActCrEmail");
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        // Complaint codes run from 17 to 20, and subtracting 17 gives the field's row: a press on
        // 19 moves the focus to row 2, the password edit. Other notifications from these texts end
        // here too.
        if (n->controlId >= ACT_CR_EMAIL_CHILD_ERROR && n->controlId < ACT_CR_EMAIL_CHILD_ERROR + (int32_t)FIELDS) {
            // A press on a field's complaint takes the player to the field.
            if (n->notifyId == FRAME_NOTIFY_MOUSE)
                FrameSetFocus(FrameGetChild(frameId, FIELD_ROWS[n->controlId - ACT_CR_EMAIL_CHILD_ERROR].code));
            return;
        }
        // A change in one field checks all four, because a repeat can stop matching when the first
        // entry is edited.
        for (const Field& f : FIELD_ROWS)
            if (n->controlId == f.code && n->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                return Validate();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        if (msgId != ACT_CR_EMAIL_MSG_READ)
            return 0;
        *answered = true;
        // The payload is the caller's buffer to fill, despite the const in the signature. A null
        // one is still answered, with nothing written.
        if (ActCrEmailFields* fields = (ActCrEmailFields*)payload) {
            // Clears the whole structure first, so no old contents of the caller's buffer remain
            // behind the texts.
            MemZero(fields, sizeof(*fields));
            CtlEditGetText(FrameGetChild(frameId, ACT_CR_EMAIL_CHILD_ADDRESS), ADDRESS_CHARS, fields->address);
            CtlEditGetText(FrameGetChild(frameId, ACT_CR_EMAIL_CHILD_PASSWORD), PASSWORD_CHARS, fields->password);
        }
        return 1;
    }

private:
    // The four rules in order; each field marked, and the parent told.
    void Validate() {
        ActCrEmailFields first = {};
        wchar_t          address[ADDRESS_CHARS] = {}, password[PASSWORD_CHARS] = {};
        // Reads the first address and password by the pane's own message, so what is checked here
        // is what the wizard will later send.
        FrameSendMsg(frameId, ACT_CR_EMAIL_MSG_READ, &first, nullptr);
        CtlEditGetText(FrameGetChild(frameId, ACT_CR_EMAIL_CHILD_ADDRESS_TWICE), ADDRESS_CHARS, address);
        CtlEditGetText(FrameGetChild(frameId, ACT_CR_EMAIL_CHILD_PASSWORD_TWICE), PASSWORD_CHARS, password);
        // The repeats are given the rule for the first entry along with both texts.
        const bool holds[FIELDS] = {ActAddressValid(first.address),
                                    ActRepeatValid(first.address, address, ActAddressValid),
                                    ActPasswordValid(first.password),
                                    ActRepeatValid(first.password, password, ActPasswordValid)};
        // Both password copies are wiped as soon as the four results are known, before the marks
        // are set or the parent is told.
        MemWipe(&first, sizeof(first));
        MemWipe(password, sizeof(password));
        bool all = true;
        for (unsigned i = 0; i < FIELDS; ++i) {
            CtlImageListSet(FrameGetChild(frameId, ACT_CR_EMAIL_CHILD_MARK + (int32_t)i), s_marks,
                            holds[i] ? ACT_CR_EMAIL_MARK_VALID : ACT_CR_EMAIL_MARK_INVALID);
            // The loop does not stop at the first failure, since each mark has to be brought up to
            // date. If only the repeated password fails, marks 12 to 14 turn valid, 15 turns
            // invalid and the parent gets notification 7.
            all &= holds[i];
        }
        // Sent on each check, even when the outcome is the same as before, and last, when the
        // marks already show the new state.
        FrameNotify(frameId, all ? ACT_CR_EMAIL_NOTIFY_VALID : ACT_CR_EMAIL_NOTIFY_INVALID, 0, 0);
    }

    static inline HFrameImageList s_marks = nullptr;
};

class Banner : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // Paints in layer 0 only; the other layers' calls leave before any texture is loaded.
        if (!paint || !(paint->layerFlags & 1u))
            return;
        const ActBannerLook look = ActBannerLookFor(ClassFlags());
        HGrTexture texture = GrTextureCreateFromFile(UiArtName(look.art).c_str(), BANNER_TEXTURE_FLAGS);
        if (!texture)
            return;
        // The colour change is made on the texture before the material is built from it.
        GrTextureAdjust(texture, 0, 1, look.hue, look.saturation, 1);
        const uint32_t op = UI_ART_TEX_OP, stageFlags = 0;
        HGrMaterial material =
            GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, BANNER_MATERIAL_FLAGS, GR_SORT_DEFAULT);
        // The material is expected to keep the texture, so this handle can go at once, whether or
        // not the material was made.
        HandleClose(texture);
        if (!material)
            return;
        // The banner hangs from the top edge, where y equals the height. A frame 600 high is
        // covered from 220 to 600; one 300 high would start at -80, so the lower edge is held at
        // 0.
        const float top = paint->height, bottom = top - BANNER_HEIGHT;
        FrameAddTexture(frameId, FrameRectF{0, bottom > 0 ? bottom : 0, paint->width - BANNER_RIGHT_GAP, top}, material,
                        Vec2{1, 1}, Vec2{0, 0}, 1, nullptr);
        HandleClose(material);
    }
};

}  // namespace

// The alternate flag picks the art independently of the colouring. Dark is tested before dim and
// wins when both are set: flags 12 give the same look as 4, hue -3 and saturation 1.
ActBannerLook ActBannerLookFor(uint32_t classFlags) {
    const bool     alt = classFlags & ACT_BANNER_FLAG_ALT;
    const uint32_t art = alt ? BANNER_ART_ALT : BANNER_ART;
    if (classFlags & ACT_BANNER_FLAG_DARK)
        return {art, -3, 1};
    // Dim is the one case where the colouring depends on the art: flags 8 give hue -1.6 and
    // saturation 0.46, flags 9 give -2.5 and 1.
    if (classFlags & ACT_BANNER_FLAG_DIM)
        return alt ? ActBannerLook{art, -2.5f, 1} : ActBannerLook{art, -1.6f, 0.46f};
    return {art, 0, 1};
}

int32_t UiActCrEmailProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrEmail>(hdr, payload, reply);
}

int32_t UiActBannerPaint(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Banner>(hdr, payload, reply);
}
