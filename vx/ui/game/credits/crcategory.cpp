/*
 * Builds one credits category out of text frames and keeps them in step with its decoded name
 * lists. Creation makes the title and subtitle at once, then asks for the name lists to be
 * decoded; the results come back through OnDecodedText, which splits them and gives the names a
 * child frame apiece. A list's children have consecutive codes from the list's first code, and
 * layout, measuring and clearing walk those codes until one is missing. A font change decodes the
 * lists again, and the existing children take the new texts.
 */
#include "vx/ui/game/credits/crcategory.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constcredits.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t TEXT_FORMAT      = 64;
constexpr uint32_t TEXT_STYLE_ADDED = 0x80000;
constexpr uint32_t PLACE_CENTRED = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER;
// Names in the left half are aligned right and those in the right half left, so the two columns
// meet at the middle line.
constexpr uint32_t PLACE_LEFT_COLUMN  = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT;
constexpr uint32_t PLACE_RIGHT_COLUMN = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;

// The three texts of a category: static texts with their own text style and
// room around them.
template <int32_t Style, int Left, int Bottom, int Right, int Top> class CreditsText : public UiCtlBase {
public:
    // The bit is or-ed in, so style bits already set are kept.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= TEXT_STYLE_ADDED;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        FrameSetTextStyle(frameId, Style);
        CtlTextSetFormat(frameId, TEXT_FORMAT);
    }
    // The order is left, bottom, right, top: TitleText, with 0, 16, 0, 64, has 64 above it and 16
    // below.
    void OnGetInsets(void* reply) override {
        AnswerInsets(reply, FrameInsets{(float)Left, (float)Bottom, (float)Right, (float)Top});
    }
};
using TitleText = CreditsText<9, 0, 16, 0, 64>;
using SubtitleText = CreditsText<8, 0, 8, 0, 32>;
using NameText = CreditsText<0, 4, 4, 4, 4>;

// CtlTextProc is named as the base, so the frame is a text control with the style, format and
// insets of CreditsText laid over it.
int32_t CreditsTitleProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TitleText, CtlTextProc>(hdr, payload, reply);
}
int32_t CreditsSubtitleProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SubtitleText, CtlTextProc>(hdr, payload, reply);
}
int32_t CreditsNameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NameText, CtlTextProc>(hdr, payload, reply);
}

class CreditsCategory : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const CreditsRow* row = create ? (const CreditsRow*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(row, "msg.createParam"))
            return;
        const FrameId id = frameId;
        FrameSetMouseFlags(id, 0, ~0u);
        // The two list ids are copied because later font changes need them again, when the create
        // record is no longer at hand.
        m_names[0] = row->texts[2];
        m_names[1] = row->texts[3];
        if (row->texts[0] != CONST_TEXT_NONE)
            Text(CREDITS_CHILD_TITLE, CreditsTitleProc, row->texts[0]);
        if (row->texts[1] != CONST_TEXT_NONE && FrameIsValid(id))
            Text(CREDITS_CHILD_SUBTITLE, CreditsSubtitleProc, row->texts[1]);
        // Making the title or subtitle can end with this frame gone, so the local id is tested
        // before anything more is done with the object.
        if (!FrameIsValid(id))
            return;
        FrameMsgSubscribe(id, FRAME_MSG_FONT_SET);
        Decode();
    }
    void OnFontSet(const FrameMsgFontSet* fontSet) override {
        (void)fontSet;
        Decode();
    }
    // The key is both the choice of list and the code of that list's first child, which is why
    // other keys are turned away before it is used as a code.
    void OnDecodedText(const FrameMsgTextDecoded* decoded) override {
        if (!decoded)
            return;
        if (decoded->key != CREDITS_CHILD_NAMES_A && decoded->key != CREDITS_CHILD_NAMES_B) {
            LogMsg(LOG_FAILURE, "Credits: a decoded text of key %u\n", decoded->key);
            return;
        }
        TArray<const wchar_t*> names;
        TArray<wchar_t>        text;
        Split(decoded->text ? decoded->text : L"", &text, &names);
        int32_t code = (int32_t)decoded->key, end = code == CREDITS_CHILD_NAMES_A ? CREDITS_CHILD_NAMES_A_END
                                                                                  : CREDITS_CHILD_NAMES_B_END;
        // A lone name of the second list, with nothing in the first, stands
        // centred as the first list's names do.
        const bool listA = m_names[0] != CONST_TEXT_NONE;
        // With no first list, a second list of "X" puts its one name at CREDITS_CHILD_NAMES_A,
        // where FullWidth finds it. "X;Y" goes to the codes from CREDITS_CHILD_NAMES_B, one name
        // in each column.
        if (code == CREDITS_CHILD_NAMES_B && !listA) {
            // A new decoding may change the count from one to several or back, so the range not in
            // use now is emptied; otherwise the names would show in both places. The first range
            // can hold nothing else here, as there is no first list.
            const bool lone = names.Count() == 1;
            // Whichever place the list took before goes.
            DestroyFrom(lone ? CREDITS_CHILD_NAMES_B : CREDITS_CHILD_NAMES_A,
                        lone ? CREDITS_CHILD_NAMES_B_END : CREDITS_CHILD_NAMES_A_END);
            if (lone) {
                code = CREDITS_CHILD_NAMES_A;
                end = CREDITS_CHILD_NAMES_A_END;
            }
        }
        unsigned dropped = 0;
        for (unsigned i = 0; i < names.Count() && FrameIsValid(frameId); ++i) {
            // The codes of the first list stop short of those of the second, so a list too long is
            // cut here instead of running into the other's children.
            if (code >= end) {
                ++dropped;
                continue;
            }
            // A child left from an earlier decoding is reused and just gets the new text.
            FrameId child = FrameGetChild(frameId, code);
            if (!child)
                child = FrameCreate(frameId, 0, code, CreditsNameProc, 0, nullptr);
            if (child)
                CtlTextSetText(child, names[i]);
            ++code;
        }
        if (dropped)
            LogMsg(LOG_FAILURE, "Credits: %u names past the list's last place dropped\n", dropped);
        // What a longer earlier text left behind.
        DestroyFrom(code, end);
        // The number of children or the length of their texts may have changed, so both the
        // measured size and the placing are out of date.
        if (FrameIsValid(frameId)) {
            FrameInvalidateSize(frameId);
            FrameInvalidateLayout(frameId);
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // Placing the full width children eats m from the top, so the columns, cut from what is
        // left, begin under the last of them.
        FrameRectF m = {0, 0, l->width, l->height};
        for (FrameId child : FullWidth())
            FrameMarginsPlace(child, PLACE_CENTRED, &m, nullptr);
        // A width of 600 gives columns from 0 to 300 and from 300 to 600.
        const float mid = (m.x0 + m.x1) / 2;
        FrameRectF left = {m.x0, m.y0, mid, m.y1}, right = {mid, m.y0, m.x1, m.y1};
        for (FrameId child : Column(CREDITS_CHILD_NAMES_B))
            FrameMarginsPlace(child, PLACE_LEFT_COLUMN, &left, nullptr);
        for (FrameId child : Column(CREDITS_CHILD_NAMES_B + 1))
            FrameMarginsPlace(child, PLACE_RIGHT_COLUMN, &right, nullptr);
    }
    // Follows the steps of OnLayout: full width children stacked first, then two columns measured
    // at half the width.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        Answer(1);
        const Vec2 available = {m->width, m->height};
        Vec2       full = {0, 0};
        for (FrameId child : FullWidth()) {
            const Vec2 size = FrameMeasure(child, available);
            full.x = full.x > size.x ? full.x : size.x;
            full.y += size.y;
        }
        Vec2 columns[2] = {{0, 0}, {0, 0}};
        for (int side = 0; side < 2; ++side) {
            for (FrameId child : Column(CREDITS_CHILD_NAMES_B + side)) {
                const Vec2 size = FrameMeasure(child, Vec2{available.x / 2, available.y});
                columns[side].x = columns[side].x > size.x ? columns[side].x : size.x;
                columns[side].y += size.y;
            }
        }
        // The columns split at the middle, so the wider one counts twice: columns of 120 and 200
        // under a title of 300 need 400, not 320.
        const float side = columns[0].x > columns[1].x ? columns[0].x : columns[1].x;
        const float width = full.x > 2 * side ? full.x : 2 * side;
        *m->result = Vec2{width, full.y + (columns[0].y > columns[1].y ? columns[0].y : columns[1].y)};
    }

private:
    // Stops at the first missing code, which keeps the walk short although a range spans millions
    // of codes. After five names at codes 2 to 6, a new text of three starts this at 5, and 5 and
    // 6 go.
    void DestroyFrom(int32_t code, int32_t end) {
        for (; code < end && FrameIsValid(frameId); ++code) {
            const FrameId stale = FrameGetChild(frameId, code);
            if (!stale)
                break;
            FrameDestroy(stale);
        }
    }
    void Text(int32_t code, FrameProc proc, uint32_t textId) {
        if (const FrameId text = FrameCreate(frameId, 0, code, proc, 0, nullptr))
            CtlTextSetCodedText(text, TextEncode(textId));
    }
    // A list without a text is not requested, so it gets no OnDecodedText call from here and no
    // children.
    void Decode() {
        if (m_names[0] != CONST_TEXT_NONE)
            FrameDecodeText(frameId, TextEncode(m_names[0]), CREDITS_CHILD_NAMES_A);
        if (m_names[1] != CONST_TEXT_NONE && FrameIsValid(frameId))
            FrameDecodeText(frameId, TextEncode(m_names[1]), CREDITS_CHILD_NAMES_B);
    }
    // The names of a decoded text, split at ";" (pointers into *text).
    static void Split(const wchar_t* decoded, TArray<wchar_t>* text, TArray<const wchar_t*>* names) {
        unsigned length = 0;
        while (decoded[length])
            ++length;
        // The terminator is copied too, since the loop below ends on it. The names point into this
        // copy, so text must outlive them and must not be resized.
        text->Assign(decoded, length + 1);
        wchar_t* start = text->Ptr();
        for (wchar_t* p = start;; ++p) {
            if (*p == L';' || !*p) {
                // Read before the character is overwritten with 0, after which a separator would
                // look like the end.
                const bool last = !*p;
                *p = 0;
                // Empty pieces are kept: "A;" gives "A" and an empty name, and an empty text gives
                // one empty name.
                names->Add(start);
                if (last)
                    break;
                start = p + 1;
            }
        }
    }
    // Title, subtitle and the first list, in code order to the first gap.
    TArray<FrameId> FullWidth() const {
        // A category without a title or subtitle is normal, so a gap there is passed over; in the
        // names a gap means the end.
        TArray<FrameId> out;
        for (int32_t code : {CREDITS_CHILD_TITLE, CREDITS_CHILD_SUBTITLE})
            if (const FrameId child = FrameGetChild(frameId, code))
                out.Add(child);
        for (int32_t code = CREDITS_CHILD_NAMES_A; code < CREDITS_CHILD_NAMES_A_END; ++code) {
            const FrameId child = FrameGetChild(frameId, code);
            if (!child)
                break;
            out.Add(child);
        }
        return out;
    }
    // Every other code of the second list from first, to the first gap.
    TArray<FrameId> Column(int32_t first) const {
        TArray<FrameId> out;
        // Steps by two, so of three names the left column takes the first and third and the right
        // one the second.
        for (int32_t code = first; code < CREDITS_CHILD_NAMES_B_END; code += 2) {
            const FrameId child = FrameGetChild(frameId, code);
            if (!child)
                break;
            out.Add(child);
        }
        return out;
    }

    // Set in OnCreate and read again by each Decode. CONST_TEXT_NONE marks a list that is not
    // there, which OnDecodedText also uses to decide on centring.
    uint32_t m_names[2] = {CONST_TEXT_NONE, CONST_TEXT_NONE};
};

}  // namespace

int32_t CreditsCategoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CreditsCategory>(hdr, payload, reply);
}
