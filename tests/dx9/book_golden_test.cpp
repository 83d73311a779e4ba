// The book reader as a player sees it, drawn under Wine in the demo's art
// with the controls' test font: the bound book open at a page (its picture,
// take-out button, title, number and a text longer than the page with the
// book's scroll bar), the same book with the next sheet dragged to its
// middle (edge 256), and a scroll fully unrolled, its paper cut at the
// scroll's right edge.  The book item and its page texts are the item
// client's; each picture is held against its image in tests/golden, and the
// art's orientation is checked on the pixels: the page backgrounds are
// lighter at their tops and the page picture's top half is red.
#include "dx9golden.h"
#include "vxtest.h"

#include "base/rtl/time.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grdevice.h"
#include "engine/text/text.h"
#include "tools/vxcontent/content.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclictx.h"
#include "vx/item/cli/itcliproto.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/book/bkint.h"
#include "vx/ui/uilinks.h"

#include <string>
#include <vector>

namespace book_golden_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t FONT_FILE_ID = 7301, STRING_FILE_ID = 7302, STRINGS = 78000;
constexpr uint32_t BOUND_BOOK = 5;   // a bound book of 18 pages
constexpr uint32_t SCROLL_BOOK = 6;  // a scroll of 8 pages
constexpr uint32_t BOOK_ITEM = 80, SCROLL_MODEL = 329762;
constexpr Vec2     AT = {256, 150};  // the window's bottom left, screen units (y up)

// The first page's picture: red over blue, so a picture upside down shows.
const char* const PICTURE = "texture %u tga 64 64 backdrop top=0xFFD02020 bottom=0xFF2020D0\n";

class BookGolden : public DxUiGolden<TestContextClock> {
protected:
    static void SetUpTestSuite() {
        OpenSuite({L"book-golden.dat", SCREEN_W, SCREEN_H, FONT_FILE_ID, STRING_FILE_ID, STRINGS},
                  {{4, L"%num1%"},
                   {8, L"%str1%"},
                   {69948, L"Insert"},
                   {69949, L"This page is missing."},
                   {69950, L"Take out"},
                   {71972, L"Contents"},
                   {72194, L"Drag a page of this scroll onto the slot to read it."},
                   {77603, L"Choose the page below."}});
        // The scroll's model from the demo, and the bound book's first
        // picture.
        const std::string path = VX_DEMO_MANIFEST;
        ContentManifest   manifest;
        std::string       error;
        ASSERT_TRUE(ContentParse("demo.vxm", TestReadFile(std::wstring(path.begin(), path.end())), &manifest, &error))
            << error;
        char picture[128];
        snprintf(picture, sizeof(picture), PICTURE, ConstItemGetBook(BOUND_BOOK)->first[0].fileId);
        ContentManifest extra;
        ASSERT_TRUE(ContentParse("picture", picture, &extra, &error)) << error;
        manifest.entries.push_back(extra.entries[0]);
        for (const ContentEntry& entry : manifest.entries) {
            if (entry.fileId != SCROLL_MODEL && &entry != &manifest.entries.back())
                continue;
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(ContentEntryBytes(entry, nullptr, nullptr, &bytes, &error)) << error;
            ASSERT_TRUE(TestArchiveStore(s_archive, entry.fileId, bytes.data(), bytes.size())) << entry.fileId;
        }
    }
    void Prepare() override {
        uiLinks.sndPlay = [](const wchar_t*, uint32_t) { return (HSound) nullptr; };
        itemLinks = LinksProgram<ItemCliLinks>();
        itemLinks.gameSend = [](uint32_t, const void*) {};
        previousItem = LinksSet<ItemCliLinks>(&itemLinks);
    }
    void TearDown() override {
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        DxUiGolden::TearDown();
    }
    void Finish() override {
        ItemCliProtoGet()->books.Clear();
        ItemCliReset();
        LinksSet<ItemCliLinks>(previousItem);
    }

    // The book item of book with the pages of mask, and page texts: each
    // page's title, the first page's text long.
    static void BookItem(uint32_t book, uint32_t mask) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(BOOK_ITEM, 0x1000 + BOOK_ITEM, ITEM_TYPE_BOOK, 0, 0, 0, 0, 0, 10, false,
                                         &existed));
        const uint32_t mods[2] = {647u << 20 | book, 648u << 20 | mask};
        ItemCliSrvSetDetail(BOOK_ITEM, 0x2000 + BOOK_ITEM, 1, L"Ledger", 2, mods);
        const ItemBook* row = ConstItemGetBook(book);
        for (uint32_t page = 0; page < (uint32_t)(row->end - row->first); ++page) {
            std::wstring text;
            for (int i = 0; page == 0 && i < 60; ++i)
                text += L"The tide rose over the salt flats and the ledger keeper wrote it down. ";
            const std::wstring title = L"Leaf " + std::to_wstring(page + 1);
            const std::wstring coded[2] = {TextEncodeParams(8, TEXT_PARAM_STR1, title.c_str(), 0),
                                           TextEncodeParams(8, TEXT_PARAM_STR1, text.c_str(), 0)};
            const wchar_t* texts[ITEM_BOOK_TEXTS] = {coded[0].c_str(), L"", coded[1].c_str(), coded[0].c_str()};
            ItemCliProtoGet()->books.Set(book, page, texts);
        }
    }
    // The book window opened on the book item, as the game view opens it.
    void Open(Vec2 size) {
        window = FrameCreate(0, BK_STYLE, BK_CHILD_CODE, BkMainProc, 0, L"Book");
        ASSERT_TRUE(window);
        FrameSetRect(window, AT, size);
        const BkOpen open = {BOOK_ITEM, 0};
        FrameSendMsg(window, BK_MSG_OPEN, &open, nullptr);
    }
    // Button 0's pointer message straight to a frame, at a point of its own.
    static void Pointer(FrameId frameId, uint32_t msgId, Vec2 at, uint32_t held) {
        FrameMsgMouse mouse = {0, 0, at.x, at.y, 1, held, 0};
        FrameSendObj(FrameGetObject(frameId), msgId, &mouse, nullptr);
    }
    // Passes (the clock moved 16 ms before each) until the state holds; at
    // most 2000.
    template <class State> bool PassUntil(State state) {
        for (unsigned pass = 0; pass < 2000 && !state(); ++pass) {
            TimeAdvance(16);
            if (!DxFrameDrawPass(device, 0xFF000000, SCREEN_W, SCREEN_H, nullptr))
                return false;
        }
        return state();
    }
    // Passes until the picture holds still, then the book's region (w x h
    // from AT, rows from the top) into crop.
    bool Shoot(uint32_t w, uint32_t h, std::vector<uint32_t>* crop) {
        std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H);
        if (!DxDrawUntilSettled(device, SCREEN_W, SCREEN_H, pixels.data()))
            return false;
        const uint32_t x = (uint32_t)AT.x, y = SCREEN_H - (uint32_t)AT.y - h;
        *crop = DxGoldenCrop(pixels.data(), SCREEN_W, x, y, w, h);
        return true;
    }
    static uint32_t Brightness(uint32_t argb) { return (argb >> 16 & 0xFF) + (argb >> 8 & 0xFF) + (argb & 0xFF); }

    FrameId             window = 0;
    ItemCliLinks        itemLinks = {};
    const ItemCliLinks* previousItem = nullptr;
};

constexpr uint32_t BOOK_W = 512, BOOK_H = 450;

// At rest on page 1 (turned to from the contents), and with page 2's sheet
// held at the book's middle: each half of the turning sheet shows its outer
// part, cut at the half's edge.
TEST_F(BookGolden, TheBoundBookAtRestAndWithASheetAtItsMiddle) {
    BookItem(BOUND_BOOK, 0x1);
    Open({BOOK_W, BOOK_H});
    std::vector<uint32_t> rest;
    ASSERT_TRUE(Shoot(BOOK_W, BOOK_H, &rest)) << "the screen never held still";
    const FrameId book = FrameGetChild(window, 0);
    const BkPageTurner* turner = nullptr;
    FrameSendMsg(book, BK_BOOK_MSG_GET_TURNER, nullptr, &turner);
    ASSERT_TRUE(turner);
    // A contents entry's title asks its sheet to go to page 1.
    FrameNotify(FrameGetChild(book, BK_BOOK_CHILD_SHEET0), BK_SHEET_NOTIFY_GO_TO, 1, 0);
    ASSERT_TRUE(PassUntil([&] { return turner->front == 1 && turner->turning < 0 && turner->edge == turner->target; }));
    ASSERT_TRUE(Shoot(BOOK_W, BOOK_H, &rest)) << "the screen never held still";
    EXPECT_TRUE(DxGoldenMatchSized("book_bound_rest", rest.data(), BOOK_W, BOOK_H));
    // The art the right way up: the left page's background lighter at its
    // top than at its bottom, the picture (centred on the left page) red
    // above and blue below.
    auto at = [&](uint32_t x, uint32_t rowFromTop) { return rest[rowFromTop * BOOK_W + x]; };
    EXPECT_GT(Brightness(at(100, 4)), Brightness(at(100, BOOK_H - 4)));
    uint32_t red = 0, blue = 0;
    for (uint32_t row = 0; row < BOOK_H; ++row) {
        const uint32_t c = at(128, row);
        if ((c >> 16 & 0xFF) > 0xA0 && (c & 0xFF) < 0x60)
            red = red ? red : row + 1;
        if ((c & 0xFF) > 0xA0 && (c >> 16 & 0xFF) < 0x60)
            blue = blue ? blue : row + 1;
    }
    EXPECT_TRUE(red && blue && red < blue) << "the picture's red half above its blue half: " << red << " " << blue;

    // The next sheet taken at the right half and held at the middle (book
    // units, y up), as the frame system hands the book its pointer.
    Pointer(book, FRAME_MSG_MOUSE_DOWN, {400, 200}, 1);
    Pointer(book, FRAME_MSG_MOUSE_MOVE, {256, 200}, 1);
    ASSERT_TRUE(PassUntil([&] { return turner->edge == 256; }));
    std::vector<uint32_t> turning;
    ASSERT_TRUE(Shoot(BOOK_W, BOOK_H, &turning)) << "the screen never held still";
    ASSERT_EQ(turner->edge, 256);
    ASSERT_EQ(turner->turning, 2);
    EXPECT_TRUE(DxGoldenMatchSized("book_bound_turning", turning.data(), BOOK_W, BOOK_H));
    // The turning sheet covers the right of the book and leaves the left
    // page as it was; its halves are shadowed (darker than the page at rest).
    for (uint32_t row : {10u, 225u, 440u}) {
        EXPECT_EQ(turning[row * BOOK_W + 100], rest[row * BOOK_W + 100]) << row;
        EXPECT_LT(Brightness(turning[row * BOOK_W + 300]), Brightness(rest[row * BOOK_W + 300])) << row;
    }
    Pointer(book, FRAME_MSG_MOUSE_UP, {256, 200}, 0);
}

// The scroll unrolled over its contents: the paper starts past the roller
// and ends at the scroll's right edge.
TEST_F(BookGolden, TheScrollUnrolledWithItsPaperCutAtItsEdge) {
    constexpr uint32_t SCROLL_W = 512, SCROLL_H = 490;
    BookItem(SCROLL_BOOK, 0);
    Open({SCROLL_W, SCROLL_H});
    // Unrolled when the roller stands at its full quarter of the scroll
    // (the paper's content may hold still on screen before that).
    const FrameId roller = FrameGetChild(FrameGetChild(window, 0), 4);
    ASSERT_TRUE(roller);
    auto rollerWidth = [&] {
        Vec2 size = {};
        FrameGetLayoutInfo(roller, nullptr, &size, nullptr, nullptr);
        return FrameIsShown(roller) ? size.x : 0;
    };
    ASSERT_TRUE(PassUntil([&] { return rollerWidth() == SCROLL_W / 4; }));
    ASSERT_EQ(rollerWidth(), SCROLL_W / 4);
    std::vector<uint32_t> scroll;
    ASSERT_TRUE(Shoot(SCROLL_W, SCROLL_H, &scroll)) << "the screen never held still";
    EXPECT_TRUE(DxGoldenMatchSized("book_scroll_paper", scroll.data(), SCROLL_W, SCROLL_H));
    // The paper's background lighter at its top, and still drawn in the
    // scroll's last column.
    const uint32_t x = SCROLL_W - 3;
    EXPECT_GT(Brightness(scroll[24 * SCROLL_W + x]), Brightness(scroll[(SCROLL_H - 24) * SCROLL_W + x]));
    EXPECT_NE(scroll[(SCROLL_H / 2) * SCROLL_W + SCROLL_W - 1] & 0xFFFFFF, 0u) << "paper up to the edge";
}

}  // namespace book_golden_test
