// The feat board's entries and their detail tip.
#include "vx/ui/game/feat/featboard.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbullet.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include <algorithm>
#include <string>

namespace featentry {

constexpr uint32_t TEXT_STYLE = 0x84300, DETAIL_TEXT_STYLE = 0x80300, NAME_STYLE = 0x80000;
constexpr uint32_t TEXT_COLOR = 0xFFF0F0F0;
constexpr TextId   TEXT_RANK = 27505, TEXT_NUMBER = 4, TEXT_LITERAL = 8, TEXT_CAPTION = 34034;
constexpr unsigned MEDAL_RANKS = 3;  // ranks with an icon; the fourth medal for the rest
constexpr uint32_t IMAGE_FLAGS = 18;
// RANK_COLUMN is RANK_CELL plus RANK_GAP, 40 + 4: an icon row takes the 44 off in one step, a text
// row its cell and the gap apart, so the scores of both kinds line up.
constexpr float    RANK_COLUMN = 44, RANK_CELL = 40, RANK_GAP = 4, SCORE_WIDTH = 90, SCORE_GAP = 4;
constexpr float    ICON_FIRST = 32, ICON_OTHER = 24, LINE_STYLE = 9;
constexpr uint32_t FLAGS_ICON = FRAME_MARGINS_CENTER | FRAME_MARGINS_LEFT;  // 6
constexpr uint32_t FLAGS_COLUMN = 0x86, FLAGS_NAME = 0x22;
constexpr float    MEDAL_WIDTH = 64, MEDAL_HEIGHT = 96, MEDAL_GAP = 4, MAP_GAP = 2, MIN_WIDTH = 224, MIN_HEIGHT = 96;
// The bullet is 7 wide and the name starts 9 after its left edge, which leaves 2 free on either
// side of it.
constexpr float    BULLET_SIDE = 7, BULLET_AFTER_NAME = 2, NAME_AFTER_BULLET = 9;
constexpr uint32_t FLAGS_MEDAL = 0x94, FLAGS_LINE = 0x114;
// Serves as a height without limit while measuring. A float still resolves sixteenths at this
// size, so heights got by subtracting from it stay close enough for layout; a much larger value
// would lose them.
constexpr float    UNBOUNDED = 1e6f;

// Shared by all entries: made in Entry::OnClassInit and closed in Entry::OnClassTerm. The medal
// list below follows the same pattern in Detail.
HFrameImageList s_iconImageList = nullptr;
HFrameImageList s_medalImageList = nullptr;

// Carries a small number in the pointer itself, so the receiver has to read the value and must not
// dereference it.
const void* Payload(uint32_t value) { return (const void*)(uintptr_t)value; }

// Ranks count from 0, so the three ranks with an icon are also those with a text style of their
// own: 8 for the first, 7 for the next two.
int32_t TextStyleOf(uint32_t rank) { return rank == 0 ? 8 : rank < MEDAL_RANKS ? 7 : 0; }

FrameId Text(FrameId parent, uint32_t style, int32_t code, const wchar_t* coded, int32_t textStyle) {
    const FrameId t = FrameCreate(parent, style, code, CtlTextProc, (uintptr_t)coded, nullptr);
    if (t) {
        FrameSetTextStyle(t, textStyle);
        CtlTextSetColor(t, TEXT_COLOR);
    }
    return t;
}

// The mask tells which fields are filled in, so each size goes with its bit; callers that fix only
// a width set INPUT_WIDTH alone.
FrameMarginsParams Given(float width, float height) {
    FrameMarginsParams p = {};
    p.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
    p.width = width;
    p.height = height;
    return p;
}

// ---- An entry ------------------------------------------------------------------------

class Entry : public UiCtlBase {
public:
    static void OnClassInit() {
        // The list is created only while the handle is null, so a handle already held is not
        // overwritten.
        if (ALWAYS_TEXT(!s_iconImageList, "!s_iconImageList"))
            s_iconImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, IMAGE_FLAGS, Coord2u{32, 32},
                                                          Coord2u{128, 32}, UiArtName(FEAT_ART_ICONS).c_str(), 4);
    }
    static void OnClassTerm() {
        if (s_iconImageList)
            HandleClose(s_iconImageList);
        // Back to null, so that a later OnClassInit passes its check and creates the list again.
        s_iconImageList = nullptr;
    }

    // Creates either the icon or the rank text, not both; Place later tells the two kinds of row
    // apart by which child it finds.
    void OnCreate(const FrameMsgCreate* create) override {
        const MissionFeatEntry* entry = create ? (const MissionFeatEntry*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(entry, "entry"))
            return;
        // Only the rank is kept. Painting, measuring and placing need nothing else of the entry,
        // so its pointer is not held after creation.
        m_rank = entry->index;
        const FrameId id = frameId;
        const int32_t style = TextStyleOf(m_rank);
        if (m_rank < MEDAL_RANKS) {
            // The record is a local, good only for the duration of the FrameCreate call. The image
            // index is the rank itself, 0 to 2.
            const CtlImageListRecord icon = {s_iconImageList, (int32_t)m_rank};
            FrameCreate(id, 0, FEAT_ENTRY_CHILD_ICON, CtlImageListProc, (uintptr_t)&icon, nullptr);
        } else {
            // Shown counting from 1, so index 3 reads as 4.
            Text(id, TEXT_STYLE, FEAT_ENTRY_CHILD_RANK, TextEncodeParams(TEXT_RANK, TEXT_PARAM_NUM1, m_rank + 1, 0), style);
        }
        Text(id, TEXT_STYLE, FEAT_ENTRY_CHILD_SCORE, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, entry->value, 0), style);
        // The name is the server's coded text; one that is not shows nothing.
        const wchar_t* name = entry->text && TextValidateCoded(entry->text) ? entry->text : L"";
        Text(id, TEXT_STYLE, FEAT_ENTRY_CHILD_NAME, name, style);
        // Only an entry with a nonzero value8 gets a tip. The key names the entry by list, cycle
        // and rank instead of pointing at it, so Detail::OnCreate looks it up afresh when the tip
        // opens.
        if (entry->value8 && FrameIsValid(id)) {
            const FeatDetailKey key = {entry->listId, entry->subId, entry->index};
            FrameSetTip(id, 0, FeatDetailProc, (uintptr_t)&key, sizeof(key));
        }
    }
    // The shading goes by the entry's own rank, not by its position on screen, so it needs nothing
    // from the list around it.
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // Every second row is shaded, the first one included.
        if (paint && (paint->layerFlags & 1) && m_rank % 2 == 0)
            FrameAddColorQuad(frameId, paint->client, FEAT_ENTRY_SHADE, 0, nullptr);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{20, 4, 20, 4}); }
    void OnMoved(const FrameMsgResized* r) override {
        if (!r)
            return;
        // The tip opens toward the middle of the screen.
        const Vec2 centre = FrameMapPoint(frameId, {r->width / 2, r->height / 2}, 0);
        // A row centred exactly on half the screen width counts as left.
        const bool right = centre.x > FrameGetScreenSize().x / 2;
        FrameSetTipPlacement(frameId, right ? 2 : 4, right ? 4 : 2, {0, 0});
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l) {
            FrameRectF m = {0, 0, l->width, l->height};
            Place(&m, nullptr);
        }
        Answer(0);
    }
    // Runs the same walk as OnLayout, but with a size to add up in, so that no frame is moved.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        FrameRectF m = {0, 0, measure->width, measure->height};
        Vec2 size = {0, 0};
        Place(&m, &size);
        // Place skips the icon when measuring, so its height enters here: 32 for rank 0, 24 for
        // ranks 1 and 2, nothing for the others. The line height keeps a row from collapsing when
        // its texts are empty.
        const float icon = m_rank == 0 ? ICON_FIRST : m_rank < MEDAL_RANKS ? ICON_OTHER : 0;
        *measure->result = Vec2{size.x, std::max({size.y, icon, FrameGetStyleLineHeight((int32_t)LINE_STYLE)})};
        Answer(1);
    }

    uint32_t Rank() const { return m_rank; }

private:
    // One walk serves both passes: with size null the children are placed, otherwise they are only
    // measured. Keeping both in one method keeps the measured and the placed row the same. The
    // rectangle m is narrowed from the left as each column is taken.
    void Place(FrameRectF* m, Vec2* size) {
        const FrameId id = frameId;
        auto place = [size](FrameId f, uint32_t flags, FrameRectF* r, FrameMarginsParams* p) {
            size ? FrameMarginsMeasure(f, flags, r, size, p) : FrameMarginsPlace(f, flags, r, p);
        };
        // The measuring variant is handed size as well, so that the gaps count in the row's width.
        auto inset = [size](float d, FrameRectF* r) {
            size ? FrameMarginsInsetAccum(d, FRAME_MARGINS_LEFT, r, size) : FrameMarginsInset(d, FRAME_MARGINS_LEFT, r);
        };
        if (const FrameId icon = FrameGetChild(id, FEAT_ENTRY_CHILD_ICON)) {
            const float side = m_rank == 0 ? ICON_FIRST : ICON_OTHER;
            // Works on a copy, so placing the icon leaves m alone. The column is then taken off m
            // by hand in both passes.
            FrameRectF cell = *m;
            cell.x1 = cell.x0 + RANK_CELL;
            FrameMarginsParams p = Given(side, side);
            if (!size)
                FrameMarginsPlace(icon, FLAGS_ICON, &cell, &p);
            inset(RANK_COLUMN, m);
        } else if (const FrameId rank = FrameGetChild(id, FEAT_ENTRY_CHILD_RANK)) {
            FrameMarginsParams p = {};
            p.inputMask = FrameMarginsParams::INPUT_WIDTH;
            p.width = RANK_CELL;
            place(rank, FLAGS_COLUMN, m, &p);
            inset(RANK_GAP, m);
        }
        // The score has a fixed width whatever its digits, so the names start at the same place in
        // each row.
        if (const FrameId score = FrameGetChild(id, FEAT_ENTRY_CHILD_SCORE)) {
            FrameMarginsParams p = {};
            p.inputMask = FrameMarginsParams::INPUT_WIDTH;
            p.width = SCORE_WIDTH;
            place(score, FLAGS_COLUMN, m, &p);
            inset(SCORE_GAP, m);
        }
        // The name comes last and gets the width that is left.
        if (const FrameId name = FrameGetChild(id, FEAT_ENTRY_CHILD_NAME))
            place(name, FLAGS_NAME, m, nullptr);
    }

    // Counts from 0. It stays 0 when no entry was passed at creation.
    uint32_t m_rank = 0;
};

// ---- The detail tip ------------------------------------------------------------------

class Detail : public UiCtlBase {
public:
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_medalImageList, "!s_medalImageList"))
            s_medalImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, IMAGE_FLAGS,
                                                           Coord2u{64, 96}, Coord2u{256, 128},
                                                           UiArtName(FEAT_ART_MEDALS).c_str(), 4);
    }
    static void OnClassTerm() {
        if (s_medalImageList)
            HandleClose(s_medalImageList);
        s_medalImageList = nullptr;
    }

    void OnCreate(const FrameMsgCreate* create) override {
        BaseAnswer();
        const FrameId        id = frameId;
        const FeatDetailKey* key = create ? (const FeatDetailKey*)create->createParam : nullptr;
        // The entry may be gone by now: the tip then stays empty.
        const MissionFeatEntry* entry =
            key && FrameIsValid(id) ? MissionCliFeatGet(key->board, key->cycle, key->rank) : nullptr;
        // m_names is still 0 here, so Flow stops before the names, and OnMeasure finds no texts
        // and answers its least width.
        if (!entry)
            return;
        // Eight names use the child codes 3 to 10 and their bullets 11 to 17; a ninth name would
        // take 11, the code of the first bullet. The cap also keeps Flow's arrays within bounds.
        m_names = std::min<uint32_t>(entry->stringCount, FEAT_DETAIL_NAMES);
        for (uint32_t i = 1; i <= m_names && FrameIsValid(id); ++i) {
            // A null string still gets a frame with empty text, because Flow expects one frame for
            // each of the m_names names.
            const wchar_t* name = entry->strings[i - 1] ? entry->strings[i - 1] : L"";
            // Member names are plain text and go in as a string parameter, unlike the entry's
            // name, which has to be coded text already.
            Text(id, NAME_STYLE, FEAT_DETAIL_CHILD_NAME + (int32_t)i,
                 TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, name, 0), 0);
            // The last name has no bullet after it, so three names make two bullets, at the codes
            // 11 and 12.
            if (i < m_names)
                if (const FrameId bullet = FrameCreate(id, 0, FEAT_DETAIL_CHILD_BULLET + (int32_t)i, UiCtlBulletProc, 0,
                                                       nullptr))
                    FrameSendMsg(bullet, UI_BULLET_MSG_SET_STATE, Payload(1), nullptr);
        }
        // Ranks 0 to 2 have a medal each; from 3 on the index stays at 3, the fourth image.
        const CtlImageListRecord medal = {s_medalImageList, (int32_t)std::min(entry->index, MEDAL_RANKS)};
        FrameCreate(id, 0, FEAT_DETAIL_CHILD_MEDAL, CtlImageListProc, (uintptr_t)&medal, nullptr);
        // The id is checked against the table's size before the lookup. Without a row the map line
        // is created empty.
        const uint32_t           map = MissionCliGetMapId();
        const MissionClientData* row = map < CONST_MAPS ? ConstMissionGetClientData(map) : nullptr;
        Text(id, DETAIL_TEXT_STYLE, FEAT_DETAIL_CHILD_MAP, row ? TextEncode(row->nameText) : L"", 8);
        // Both texts are held in locals so that their pointers stay good while the caption is put
        // together. A cycle out of range borrows the name of cycle 0.
        const std::wstring cycle = TextEncode(FEAT_CYCLE_TEXT[entry->subId < FEAT_CYCLES ? entry->subId : 0]);
        const std::wstring rank = TextEncodeParams(TEXT_RANK, TEXT_PARAM_NUM1, entry->index + 1, 0);
        Text(id, DETAIL_TEXT_STYLE, FEAT_DETAIL_CHILD_CAPTION,
             TextEncodeParams(TEXT_CAPTION, TEXT_PARAM_CODED1, cycle.c_str(), TEXT_PARAM_CODED1 + 1, rank.c_str(),
                              TEXT_PARAM_NUM1, entry->value, 0),
             7);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = {0, 0, l->width, l->height};
        Flow(&m, true);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        // Only the map's name and the caption can widen the tip. The member names wrap into the
        // width these two give, so they add height alone.
        float width = MIN_WIDTH;
        for (int32_t code : {FEAT_DETAIL_CHILD_MAP, FEAT_DETAIL_CHILD_CAPTION})
            if (const FrameId t = FrameGetChild(frameId, code))
                width = std::max(width, FrameMeasure(t, {measure->width, measure->height}).x);
        // The medal and its gap come on top of the text's width: at the least 224 + 64 + 4 = 292.
        width += MEDAL_WIDTH + MEDAL_GAP;
        // Flowed in room enough that nothing is cut: the height used is the answer.
        FrameRectF m = {0, 0, width, UNBOUNDED};
        const float used = Flow(&m, false);
        *measure->result = Vec2{width, std::max(used, MIN_HEIGHT)};
        Answer(1);
    }

private:
    // Places (or only measures) the tip's children; the height they use.
    float Flow(FrameRectF* m, bool place) {
        const FrameId id = frameId;
        // Insets from the top lower y1, so the height used at any point is this starting value
        // less the current y1.
        const float   top = m->y1;
        // When measuring, the size itself is dropped; what counts is what the call leaves in r,
        // from which the next child is worked out.
        auto put = [place](FrameId f, uint32_t flags, FrameRectF* r, FrameMarginsParams* p) {
            if (place)
                FrameMarginsPlace(f, flags, r, p);
            else {
                Vec2 ignored = {0, 0};
                FrameMarginsMeasure(f, flags, r, &ignored, p);
            }
        };
        if (const FrameId medal = FrameGetChild(id, FEAT_DETAIL_CHILD_MEDAL)) {
            FrameMarginsParams p = Given(MEDAL_WIDTH, MEDAL_HEIGHT);
            put(medal, FLAGS_MEDAL, m, &p);
        }
        FrameMarginsInset(MEDAL_GAP, FRAME_MARGINS_LEFT, m);
        float used = 0;
        if (const FrameId map = FrameGetChild(id, FEAT_DETAIL_CHILD_MAP))
            put(map, FLAGS_LINE, m, nullptr);
        FrameMarginsInset(MAP_GAP, FRAME_MARGINS_TOP, m);
        if (const FrameId caption = FrameGetChild(id, FEAT_DETAIL_CHILD_CAPTION))
            put(caption, FLAGS_LINE, m, nullptr);
        const float line = FrameGetLineHeight(id);
        FrameMarginsInset(line, FRAME_MARGINS_TOP, m);
        used = top - m->y1;
        if (m_names == 0)
            return used;
        // All names share the height of the tallest one, which is the step from line to line. It
        // has to be known before any name is placed, hence a measuring loop ahead of the placing
        // loop.
        float    widths[FEAT_DETAIL_NAMES] = {};
        float    height = 0;
        FrameId  names[FEAT_DETAIL_NAMES] = {};
        for (uint32_t i = 0; i < m_names; ++i) {
            names[i] = FrameGetChild(id, FEAT_DETAIL_CHILD_NAME + (int32_t)(i + 1));
            if (!ALWAYS_TEXT(names[i], "currNameFrame"))
                return used;
            const Vec2 s = FrameMeasure(names[i], {m->x1 - m->x0, UNBOUNDED});
            widths[i] = s.x;
            height = std::max(height, s.y);
        }
        FeatNamePlace at[FEAT_DETAIL_NAMES] = {};
        // Both passes flow the names by the same rule, so a tip laid out at its measured width
        // breaks its lines where OnMeasure expected.
        FeatDetailFlow(widths, m_names, m->x1 - m->x0, at);
        for (uint32_t i = 0; i < m_names; ++i) {
            if (place) {
                FrameRectF r = *m;
                FrameMarginsInset(at[i].x, FRAME_MARGINS_LEFT, &r);
                FrameMarginsInset((float)at[i].line * height, FRAME_MARGINS_TOP, &r);
                FrameMarginsParams p = Given(widths[i], height);
                FrameMarginsPlace(names[i], FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, &r, &p);
            }
            if (i == 0)
                continue;
            // Names count from 0 here and bullet codes from 1, so bullet i is the one before
            // names[i].
            const FrameId bullet = FrameGetChild(id, FEAT_DETAIL_CHILD_BULLET + (int32_t)i);
            if (!ALWAYS_TEXT(bullet, "currBulletFrame"))
                return used;
            if (place) {
                // A name that starts a line has no bullet before it, but the bullet's frame exists
                // all the same and has to be hidden.
                FrameShow(bullet, at[i].bullet);
                FrameRectF r = *m;
                FrameMarginsInset(at[i].bulletX, FRAME_MARGINS_LEFT, &r);
                // Centres the bullet in its line: with a height of 15 it sits (15 - 7) / 2 = 4
                // below the line's top.
                FrameMarginsInset((float)at[i].line * height + (height - BULLET_SIDE) / 2, FRAME_MARGINS_TOP, &r);
                FrameMarginsParams p = Given(BULLET_SIDE, BULLET_SIDE);
                FrameMarginsPlace(bullet, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, &r, &p);
            }
        }
        // Line numbers do not fall from one name to the next, so the last name's line plus 1 is
        // the number of lines.
        return used + (float)(at[m_names - 1].line + 1) * height;
    }

    uint32_t m_names = 0;
};

}  // namespace featentry

void FeatDetailFlow(const float* nameWidths, unsigned count, float width, FeatNamePlace* out) {
    using namespace featentry;
    float    end = 0;
    unsigned line = 0;
    for (unsigned i = 0; i < count; ++i) {
        FeatNamePlace place = {0, line, false, 0};
        if (i > 0) {
            const float bulletX = end + BULLET_AFTER_NAME, nameX = bulletX + NAME_AFTER_BULLET;
            // A name that ends exactly at the width still fits. One wider than the whole width
            // gets a line to itself and sticks out; the first name is not tested at all.
            if (nameX + nameWidths[i] > width) {
                place.line = ++line;
            } else {
                place = FeatNamePlace{nameX, line, true, bulletX};
            }
        }
        out[i] = place;
        end = place.x + nameWidths[i];
    }
}

int32_t FeatEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<featentry::Entry>(hdr, payload, reply);
}
int32_t FeatDetailProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<featentry::Detail, UiCtlTipProc>(hdr, payload, reply);
}
