// The security card's challenge: the card's grid with the three asked cells
// marked 1, 2 and 3, the answer field and a keypad whose keys change places
// at every layout, so a watcher of the mouse learns nothing of the answer.
#include "vx/ui/account/actdlgstep.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

enum : TextId {
    TEXT_LITERAL = 8,
    TEXT_CANCEL  = 24,
    TEXT_SUBMIT  = 31,
    TEXT_TITLE   = 58760,
    TEXT_HELP    = 58761,
    TEXT_CLEAR   = 61655,
};

constexpr uint32_t STYLE_TEXT      = 0x100;
constexpr uint32_t STYLE_BUTTON    = 0x20100;
constexpr uint32_t STYLE_ANSWER    = 0x1000100;
constexpr uint32_t STYLE_GRID      = 0x300;
constexpr uint32_t STYLE_CELL_LIST = 0x80;
constexpr uint32_t STYLE_CELL_TEXT = 0x24080;
constexpr uint32_t STYLE_KEY       = 0x20000;
constexpr int32_t  TEXT_STYLE_TITLE = 7;

constexpr uint32_t GRID_SIDE  = 10;  // the card plus a header row and column
// Item codes run from 0 to 99, row times ten plus column, with 0 the blank corner. GridLayout,
// FillGrid and ActMatrixGridCell share this numbering and must change together.
constexpr uint32_t GRID_CELLS = GRID_SIDE * GRID_SIDE;
constexpr float    GRID_SIZE  = 256;
constexpr float    BUTTON_WIDTH = 120;
constexpr float    KEY_SIZE   = 32;

// Placements of the dialog's margins layout.
constexpr uint32_t PLACE_TITLE  = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
constexpr uint32_t PLACE_GRID   = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
constexpr uint32_t PLACE_BOTTOM = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM;
constexpr uint32_t PLACE_KEYPAD = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_CENTER | FRAME_MARGINS_BOTTOM;

// Cell fills and the border art every cell draws.
constexpr uint32_t COLOR_HEADER    = 0x7F0000FF;
constexpr uint32_t COLOR_CHALLENGE = 0x7F00FF00;
constexpr uint32_t CELL_BORDER_ART = 282827;
constexpr uint32_t CELL_BORDER_STAGE_FLAGS = 48;
// A translucent single-colour fill (as the tips' boxes are filled).
constexpr uint32_t SOLID_STAGE_FLAGS    = 0x12;
constexpr uint32_t SOLID_MATERIAL_FLAGS = 0x3E0;

// CELL_TYPES is one past the real types; ActMatrixCellType returns it when no cell has answered.
enum : uint32_t { CELL_PLAIN = 0, CELL_HEADER = 1, CELL_CHALLENGE = 2, CELL_TYPES = 3 };
constexpr uint32_t CELL_MSG_HEADER    = 70;  // payload: the character (value)
constexpr uint32_t CELL_MSG_CHALLENGE = 71;
constexpr uint32_t CELL_MSG_GET_TYPE  = 72;  // reply: uint32_t*

// The fills are made with the first cell and freed with the last.
struct CellFills {
    // Counts the live cells of all grids, not the materials. It is a plain counter without a lock,
    // so cells have to be created and destroyed on one thread.
    unsigned    cells = 0;
    HGrMaterial header = nullptr, challenge = nullptr;
};
CellFills s_fills;

// Returns null if the texture or the material cannot be made; a cell then paints its border
// without a fill.
HGrMaterial SolidMaterial(uint32_t color) {
    HGrTexture texture = GrBuildColorTexture(color);
    if (!texture)
        return nullptr;
    uint32_t    texOp = UI_ART_TEX_OP, stageFlags = SOLID_STAGE_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &texOp, &stageFlags, nullptr, nullptr, SOLID_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    // The texture handle belongs to this function and is closed whether or not the material was
    // made.
    HandleClose(texture);
    return material;
}

// One square of the grid. It starts plain and empty, and a header or challenge message gives it a
// type and a character; the type then selects the fill in OnPaint.
class Cell : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        // The test reads the count before the increment, so just the first cell builds the fills.
        // If that fails, later cells do not try again until the count has dropped back to 0.
        if (s_fills.cells++ == 0) {
            s_fills.header = SolidMaterial(COLOR_HEADER);
            s_fills.challenge = SolidMaterial(COLOR_CHALLENGE);
        }
        FrameSetMouseFlags(frameId, 0, ~0u);
    }
    void OnDestroy() override {
        // Pairs with the increment in OnCreate. The handles are reset to null after closing, so
        // the next first cell starts from a clean pair.
        if (--s_fills.cells == 0) {
            for (HGrMaterial* m : {&s_fills.header, &s_fills.challenge}) {
                if (*m)
                    HandleClose(*m);
                *m = nullptr;
            }
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // Asking for the type changes nothing in the cell, and a null reply is accepted.
        if (msgId == CELL_MSG_GET_TYPE) {
            *answered = true;
            if (reply)
                *(uint32_t*)reply = m_type;
            return 1;
        }
        if (msgId != CELL_MSG_HEADER && msgId != CELL_MSG_CHALLENGE)
            return 0;
        *answered = true;
        // The last message wins: a later one replaces both type and character, so a cell asked for
        // twice shows the higher number.
        m_type = msgId == CELL_MSG_HEADER ? CELL_HEADER : CELL_CHALLENGE;
        // The payload is the character itself carried in the pointer's bits, not an address, and
        // it is made into a one-character string here.
        const wchar_t character[2] = {(wchar_t)(uintptr_t)payload, 0};
        // The text child is made with the first character and reused afterwards, so plain cells do
        // without one.
        FrameId text = FrameGetChild(frameId, 0);
        if (!text)
            text = FrameCreate(frameId, STYLE_CELL_TEXT, 0, CtlTextProc, 0, nullptr);
        if (text)
            CtlTextSetCodedText(text, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, character, 0));
        FrameClearContent(frameId);
        return 1;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId text = l ? FrameGetChild(frameId, 0) : 0)
            FrameSetRect(text, Vec2{0, 0}, Vec2{l->width, l->height});
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // The cell adds its art to the background layer alone, so a paint that does not include
        // that layer has nothing to do here.
        if (!paint || !(paint->layerFlags & (1u << FRAME_LAYER_BACKGROUND)))
            return;
        const HGrMaterial fill = m_type == CELL_HEADER      ? s_fills.header
                                 : m_type == CELL_CHALLENGE ? s_fills.challenge
                                                            : nullptr;
        if (fill)
            FrameAddTexture(frameId, paint->client, fill, Vec2{1, 1}, Vec2{0, 0}, FRAME_LAYER_BACKGROUND, nullptr);
        UiArtAdd(frameId, paint->client, CELL_BORDER_ART, Coord2u{32, 32}, UI_ART_TEX_OP, CELL_BORDER_STAGE_FLAGS,
                 FRAME_LAYER_BACKGROUND, nullptr);
    }

private:
    uint32_t m_type = CELL_PLAIN;
};
int32_t CellProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Cell>(hdr, payload, reply);
}

// Ten rows of ten from the top, each a tenth of the grid.
void GridLayout(const TArray<FrameId>* items, const FrameMsgLayout* l) {
    const float w = l->width / GRID_SIDE, h = l->height / GRID_SIDE;
    for (unsigned i = 0; i < items->Count(); ++i) {
        // The place comes from the item's code and not from its position in the array, so the
        // order of the items does not matter. Codes outside 0 to 99 are left where they are.
        int32_t code = FrameGetChildCode((*items)[i]);
        if (code < 0 || (uint32_t)code >= GRID_CELLS)
            continue;
        const float column = (float)((uint32_t)code % GRID_SIDE), row = (float)((uint32_t)code / GRID_SIDE);
        // Heights are measured from the bottom, hence the subtraction. In a 256 by 256 grid a cell
        // is 25.6 wide and high; code 23 is column 3, row 2, and goes to x 76.8 and y 256 - 76.8 =
        // 179.2.
        FrameSetRect((*items)[i], Vec2{w * column, l->height - h * (row + 1)}, Vec2{w, h});
    }
}

// Ten digit keys and a clear key. A key's child code is its digit and stays fixed while its place
// changes, so a click is understood without knowing the current arrangement.
class Keypad : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        for (int32_t digit = 0; digit < 10; ++digit) {
            const wchar_t label[2] = {(wchar_t)(L'0' + digit), 0};
            if (const FrameId key = FrameCreate(frameId, STYLE_KEY, digit, UiCtlBtnProc, 0, nullptr))
                CtlBtnSetCodedText(key, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, label, 0));
        }
        if (const FrameId clear = FrameCreate(frameId, STYLE_KEY, ACT_MATRIX_KEY_CLEAR, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(clear, TextEncode(TEXT_CLEAR));
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // Notification 7 stands for the clear key and 6 carries a digit as its data;
        // MatrixCard::OnNotify expects the same two numbers.
        if (n->controlId == ACT_MATRIX_KEY_CLEAR)
            FrameNotify(frameId, 7, 0, 0);
        else if (n->controlId >= 0 && n->controlId < 10)
            FrameNotify(frameId, 6, (uintptr_t)n->controlId, 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // The gap between keys is half a text line, and d is the step from one key to the next:
        // with a line height of 16 the gap is 8 and d is 40.
        const float h = FrameGetLineHeight(frameId) / 2, d = h + KEY_SIZE, top = l->height;
        uint8_t order[10];
        // Drawn anew at each layout, so a resize also moves the digits. Nothing keeps the order,
        // because clicks are told apart by child code.
        ActMatrixKeypadShuffle(order);
        for (int32_t i = 0; i < 10; ++i) {
            // The digit i goes to place e, counted in rows of three from the top. If order[7] is
            // 4, key 7 lands in column 1 of row 1, at x = d and y = top - 2 * d.
            const uint32_t e = order[i];
            if (const FrameId key = FrameGetChild(frameId, i))
                FrameSetRect(key, Vec2{d * (float)(e % 3), top - d * (float)(e / 3 + 1)}, Vec2{KEY_SIZE, KEY_SIZE});
        }
        // The clear key keeps its place. Place 9 takes the first column of the fourth row, and
        // this key spans the other two: with a gap of 8 it is 32 + 40 = 72 wide, two keys and the
        // gap between them.
        if (const FrameId clear = FrameGetChild(frameId, ACT_MATRIX_KEY_CLEAR))
            FrameSetRect(clear, Vec2{d, top - 4 * d}, Vec2{KEY_SIZE + d, KEY_SIZE});
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        Answer(1);
        // Room for three keys and two gaps across, and four keys and three gaps down: a gap of 8
        // gives 112 by 152. The 96 and 128 are three and four times KEY_SIZE and must follow it.
        const float h = FrameGetLineHeight(frameId) / 2;
        *m->result = Vec2{2 * h + 96, 3 * h + 128};
    }
};

// The challenge dialog itself. The edit field holds the answer; the keypad and the keyboard both
// work on it, and the submit button's enabled state records whether there is anything to send.
class MatrixCard : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const uint32_t* cells = create ? (const uint32_t*)create->createParam : nullptr;
        // The cells are checked before any child exists, because FillGrid turns them into grid
        // codes that must exist. On failure the dialog stays empty, and the other methods cope
        // with the missing children.
        if (!ALWAYS_TEXT(cells && ActMatrixChallengeValid(cells), "row < MATRIX_ROW_COUNT"))
            return;
        const FrameId id = frameId;
        if (const FrameId title = FrameCreate(id, STYLE_TEXT, ACT_MATRIX_CHILD_TITLE, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(title, TEXT_STYLE_TITLE);
            CtlTextSetCodedText(title, TextEncode(TEXT_TITLE));
        }
        if (const FrameId cancel = FrameCreate(id, STYLE_BUTTON, ACT_MATRIX_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(cancel, TextEncode(TEXT_CANCEL));
        if (const FrameId submit = FrameCreate(id, STYLE_BUTTON, ACT_MATRIX_CHILD_SUBMIT, UiCtlBtnProc, 0, nullptr)) {
            CtlBtnSetCodedText(submit, TextEncode(TEXT_SUBMIT));
            // Starts disabled because nothing has been entered yet; UpdateSubmit enables it with
            // the first character.
            FrameEnable(submit, 0);
        }
        if (const FrameId answer = FrameCreate(id, STYLE_ANSWER, ACT_MATRIX_CHILD_ANSWER, UiCtlEditProc, 0, nullptr)) {
            CtlEditSetMaxChars(answer, ACT_MATRIX_ANSWER_CHARS + 1);
            FrameSetFocus(answer);
        }
        if (const FrameId help = FrameCreate(id, STYLE_TEXT, ACT_MATRIX_CHILD_HELP, CtlTextProc, 0, nullptr))
            CtlTextSetCodedText(help, TextEncode(TEXT_HELP));
        if (const FrameId grid = FrameCreate(id, STYLE_GRID | STYLE_CELL_LIST, ACT_MATRIX_CHILD_GRID, CtlFrameListProc,
                                             0, nullptr))
            FillGrid(grid, cells);
        FrameCreate(id, STYLE_GRID, ACT_MATRIX_CHILD_KEYPAD, ActMatrixKeypadProc, 0, nullptr);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case ACT_MATRIX_CHILD_ANSWER:
            if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                UpdateSubmit();
            else if (n->notifyId == CTL_EDIT_NOTIFY_ENTER)
                Submit();
            break;
        case ACT_MATRIX_CHILD_KEYPAD:
            if (n->notifyId == 6)
                AppendDigit((uint32_t)n->notifyData);
            else if (n->notifyId == 7)
                SetAnswer(L"");
            break;
        case ACT_MATRIX_CHILD_SUBMIT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Submit();
            break;
        case ACT_MATRIX_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(frameId, ACT_MATRIX_NOTIFY_CANCEL, 0, 0);
            break;
        default: break;
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = {0, 0, l->width, l->height};
        Steps(&m, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        // The rectangle is the space still free; Steps cuts it down as it goes, so layout and
        // measure both start from a fresh one.
        FrameRectF m = {0, 0, measure->width, measure->height};
        Vec2       occupied = {0, 0};
        Steps(&m, &occupied);
        // The size is what the measuring pass occupied plus a fixed extra: with a line height of
        // 16, half is 8 and the dialog grows by 128 across and 32 down.
        const float half = FrameGetLineHeight(frameId) / 2;
        *measure->result = Vec2{occupied.x + half + BUTTON_WIDTH, occupied.y + 4 * half};
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }

    static void FillGrid(FrameId grid, const uint32_t* cells) {
        CtlFrameListSetLayoutHandler(grid, GridLayout);
        // All 100 cells are created before the messages below, which look the cells up by code.
        for (uint32_t code = 0; code < GRID_CELLS; ++code)
            CtlFrameListAddItem(grid, 0, (int32_t)code, CellProc, 0);
        // Code k is in the top row and k times ten in the first column: k = 3 writes C into cell 3
        // and the digit 3 into cell 30. The corner, code 0, stays plain.
        for (uint32_t k = 1; k < GRID_SIDE; ++k) {
            FrameSendMsg(CtlFrameListGetItemFrameId(grid, (int32_t)k), CELL_MSG_HEADER, (const void*)(uintptr_t)(L'A' + k - 1),
                         nullptr);
            FrameSendMsg(CtlFrameListGetItemFrameId(grid, (int32_t)(k * GRID_SIDE)), CELL_MSG_HEADER,
                         (const void*)(uintptr_t)(L'0' + k), nullptr);
        }
        // The marks follow the order of the challenge, not the position on the card: cells[0] is
        // marked 1 wherever it lies, which tells the user the order of the answer.
        for (uint32_t k = 0; k < ACT_MATRIX_CHALLENGE; ++k)
            FrameSendMsg(CtlFrameListGetItemFrameId(grid, (int32_t)ActMatrixGridCell(cells[k])), CELL_MSG_CHALLENGE,
                         (const void*)(uintptr_t)(L'1' + k), nullptr);
    }

    // One pass of the margins layout; with occupied, a measure that moves nothing.
    void Steps(FrameRectF* m, Vec2* occupied) {
        const float half = FrameGetLineHeight(frameId) / 2;
        auto inset = [&](uint32_t edge) {
            if (occupied)
                FrameMarginsInsetAccum(half, edge, m, occupied);
            else
                FrameMarginsInset(half, edge, m);
        };
        // A width or height of 0 is left out of the input mask, so that no size is imposed on the
        // child in that direction. Missing children are skipped and take no space.
        auto place = [&](int32_t code, uint32_t flags, float width, float height) {
            const FrameId child = Child(code);
            if (!child)
                return;
            FrameMarginsParams params = {};
            if (width > 0) {
                params.inputMask |= FrameMarginsParams::INPUT_WIDTH;
                params.width = width;
            }
            if (height > 0) {
                params.inputMask |= FrameMarginsParams::INPUT_HEIGHT;
                params.height = height;
            }
            if (occupied)
                FrameMarginsMeasure(child, flags, m, occupied, &params);
            else
                FrameMarginsPlace(child, flags, m, &params);
        };
        inset(FRAME_MARGINS_LEFT);
        place(ACT_MATRIX_CHILD_TITLE, PLACE_TITLE, 0, 0);
        inset(FRAME_MARGINS_TOP);
        place(ACT_MATRIX_CHILD_GRID, PLACE_GRID, GRID_SIZE, GRID_SIZE);
        inset(FRAME_MARGINS_LEFT);
        place(ACT_MATRIX_CHILD_CANCEL, PLACE_BOTTOM, BUTTON_WIDTH, 0);
        place(ACT_MATRIX_CHILD_SUBMIT, PLACE_BOTTOM, BUTTON_WIDTH, 0);
        inset(FRAME_MARGINS_BOTTOM);
        place(ACT_MATRIX_CHILD_KEYPAD, PLACE_KEYPAD, 0, 0);
        place(ACT_MATRIX_CHILD_ANSWER, PLACE_BOTTOM, BUTTON_WIDTH, 0);
        place(ACT_MATRIX_CHILD_HELP, PLACE_BOTTOM, 0, 0);
    }

    void UpdateSubmit() {
        // Two characters are enough: one of the answer and the terminator show whether the field
        // is empty.
        wchar_t text[2] = {};
        CtlEditGetText(Child(ACT_MATRIX_CHILD_ANSWER), 2, text);
        FrameEnable(Child(ACT_MATRIX_CHILD_SUBMIT), text[0] != 0);
    }
    void SetAnswer(const wchar_t* text) {
        CtlEditSetText(Child(ACT_MATRIX_CHILD_ANSWER), text);
        // Called here directly, so the button is right even if the edit sends no change
        // notification for text set by code.
        UpdateSubmit();
    }
    // The keypad leaves the last character of the field to the keyboard.
    void AppendDigit(uint32_t digit) {
        if (digit > 9)
            return;
        wchar_t text[ACT_MATRIX_ANSWER_CHARS + 1] = {};
        CtlEditGetText(Child(ACT_MATRIX_CHILD_ANSWER), ACT_MATRIX_ANSWER_CHARS + 1, text);
        const unsigned length = StrLen(text);
        // The keypad fills the field to at most ACT_MATRIX_ANSWER_CHARS - 1 characters. If that
        // constant were 4, digits would be accepted at lengths 0, 1 and 2 and ignored at 3. The
        // terminator written below therefore stays inside the array.
        if (length + 1 > ACT_MATRIX_ANSWER_CHARS - 1)
            return;
        text[length] = (wchar_t)(L'0' + digit);
        text[length + 1] = 0;
        SetAnswer(text);
    }
    void Submit() {
        const FrameId submit = Child(ACT_MATRIX_CHILD_SUBMIT);
        // The Enter key arrives here even while the button is disabled, so its state is what stops
        // an empty answer from being sent.
        if (!submit || !FrameIsEnabled(submit))
            return;
        wchar_t text[ACT_MATRIX_ANSWER_CHARS + 1] = {};
        CtlEditGetText(Child(ACT_MATRIX_CHILD_ANSWER), ACT_MATRIX_ANSWER_CHARS + 1, text);
        // The parent gets a pointer to this stack buffer, which is wiped as soon as the
        // notification returns, so it must use or copy the answer while handling it.
        FrameNotify(frameId, ACT_MATRIX_NOTIFY_ANSWER, (uintptr_t)text, 0);
        MemWipe(text, sizeof(text));
        // The parent may have closed the dialog while handling the answer, so the field is touched
        // again just when the frame is still alive.
        if (FrameIsValid(frameId) && !FrameIsDestroying(frameId))
            SetAnswer(L"");
    }
};

}  // namespace

// Reads exactly ACT_MATRIX_CHALLENGE entries, so the caller must supply that many and no null.
// Repeated cells pass; the test is for range alone.
bool ActMatrixChallengeValid(const uint32_t cells[ACT_MATRIX_CHALLENGE]) {
    for (uint32_t k = 0; k < ACT_MATRIX_CHALLENGE; ++k) {
        if (cells[k] >= ACT_MATRIX_ROWS * ACT_MATRIX_COLUMNS)
            return false;
    }
    return true;
}

uint32_t ActMatrixGridCell(uint32_t cell) {
    const uint32_t row = cell / ACT_MATRIX_COLUMNS, column = cell % ACT_MATRIX_COLUMNS;
    ASSERT_TEXT(row < ACT_MATRIX_ROWS, "row < MATRIX_ROW_COUNT");
    // The added ones skip the header row and column: card cell 0 becomes grid code 11, and card
    // cell 1 becomes 12. The column count of the card must leave room for the header within
    // GRID_SIDE.
    return (row + 1) * GRID_SIDE + column + 1;
}

// Here cell is a grid code, headers included, and not a card cell: the card's first cell is asked
// for as 11. Convert with ActMatrixGridCell first.
uint32_t ActMatrixCellType(FrameId grid, uint32_t cell) {
    uint32_t type = CELL_TYPES;
    FrameSendMsg(CtlFrameListGetItemFrameId(grid, (int32_t)cell), CELL_MSG_GET_TYPE, nullptr, &type);
    return type;
}

// Fills order with the digits 0 to 9 and then just swaps entries, so each digit stays in it
// exactly once and no two keys can share a place. Drawing j equal to i leaves that entry as it is.
void ActMatrixKeypadShuffle(uint8_t order[10]) {
    for (uint8_t i = 0; i < 10; ++i)
        order[i] = i;
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t j = RandomRange(0, 9);
        const uint8_t  swap = order[i];
        order[i] = order[j];
        order[j] = swap;
    }
}

int32_t ActMatrixKeypadProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Keypad>(hdr, payload, reply);
}

int32_t ActDlgMatrixCardProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<MatrixCard>(hdr, payload, reply);
}
