/*
 * Shows the skills that a store product unlocks, as a scrolling list with one section per
 * profession: a header item, then row items of two skills each. A show message makes the page
 * rebuild the sections from the skill constants, create the list items, fill them and then ask for
 * the skill names. Names come back one by one through the page's decode handler. The last one a
 * section waits for sorts it by name and sends its rows their pairs again. Rows load their icons
 * themselves, polling on the timing message until the files are there.
 */
#include "vx/ui/store/storeskills.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/store/storebutton.h"
#include "vx/ui/store/storefile.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiicon.h"

#include <algorithm>
#include <math.h>
#include <string.h>

namespace {

// Indexed by profession number; the header item takes its caption from here.
constexpr TextId   PROFESSION_CAPTIONS[STORE_SKILL_PROFESSIONS] = {57818, 2041, 2042, 2043,  2044, 2045,
                                                                    2046,  2047, 2048, 31548, 31549};
constexpr TextId   TEXT_CAPTION = 353;
constexpr uint32_t CAPTION_COLOUR = 0xFFFFEAB8, CAPTION_FORMAT = 16;
constexpr int32_t  CAPTION_TEXT_STYLE = 8;
constexpr uint32_t VIEW_STYLE = 0x20300, ITEM_STYLE = 0x300;
constexpr uint32_t HEADER_ART = 200559;
constexpr float    HEADER_ART_SIDE = 16, ICON_SIDE = 32;
// The count must stay above the two overlay indices used below, 0 and 2.
constexpr uint32_t OVERLAY_ART = 104946, OVERLAY_COUNT = 5, OVERLAY_TEX_OP = 7, OVERLAY_FLAGS = 18;
constexpr uint32_t OVERLAY_FRAME = 0, OVERLAY_GOLD = 2, WRITE_OVERLAY = 2, WRITE_OVERLAY_BLEND = 3;
constexpr uint32_t ICON_TEXTURE_FLAGS = 48;
constexpr unsigned ROW_LAYER = 1;
// Either flag alone keeps a skill out of the list, see Listed.
constexpr uint32_t SKILL_LEFT_OUT = SKILLFLAG_LIMITED | SKILLFLAG_RESTRICTED;
constexpr uint32_t SKILL_GOLD = SKILLFLAG_ELITE;  // drawn in gold with the extra overlay

// A skill product: its chapter, its last profession and whether the core
// chapter's skills come first.
struct Product {
    uint32_t row;
    // Must be below STORE_SKILL_CHAPTERS, since it picks the block of sections in m_sections.
    uint32_t chapter;
    // Inclusive: 6 gives the seven sections 0 to 6.
    uint32_t lastProfession;
    // The core skills come first only while the names are pending. The sort that follows goes by
    // name alone and mixes both chapters.
    bool     withCore;
};
// Rows 27 and 50 both show chapter 1, but 27 also collects chapter 0 into the same sections. Row
// 49 shows chapter 0 itself, so its skills are counted as own and not as core.
constexpr Product PRODUCTS[] = {{27, 1, 6, true},   {28, 2, 8, true},   {29, 3, 10, true}, {49, 0, 6, false},
                                {50, 1, 6, false},  {51, 2, 8, false},  {52, 3, 10, false}, {53, 4, 10, false}};

const Product* FindProduct(uint32_t row) {
    for (const Product& p : PRODUCTS)
        if (p.row == row)
            return &p;
    // An unknown row is a normal case: Rebuild then leaves the list empty and answers zero counts.
    return nullptr;
}

bool Listed(const SkillData& s, uint32_t chapter, uint32_t profession) {
    return s.availability == 1 && s.chapter == chapter && s.profession == profession && !(s.flags & SKILL_LEFT_OUT);
}

// UTF-16 code units in order, whatever the width of wchar_t.
bool NameBefore(const StoreSkillEntry& a, const StoreSkillEntry& b) {
    // The terminator takes part in the comparison, so a name that is the start of another sorts
    // before it: "Ab" before "Abc".
    for (unsigned i = 0; i < STORE_SKILL_NAME_CHARS; ++i) {
        const uint16_t x = (uint16_t)a.name[i], y = (uint16_t)b.name[i];
        if (x != y)
            return x < y;
        // Both names ended together. Equal names must give false for the sort, and being stable it
        // then leaves them in their earlier order.
        if (!x)
            return false;
    }
    return false;
}

//============================================================================
// The page
//============================================================================

struct Section {
    TArray<StoreSkillEntry> entries;
    // Runs parallel to entries and is not moved by the sort. That does no harm, as by then each
    // flag is 1.
    TArray<uint8_t>         decoded;  // by entry, until the section is sorted
    // Entries still without a name; the section is sorted when this reaches 0.
    unsigned                pending = 0;
    // The section's rows take the codes right after this one, which RefillRows relies on.
    int32_t                 header = -1;  // its header's item code, -1 none
};

// Owns the sections and the numbering of the list items. Entries keep the state; the row items get
// copies of it by message and can be refilled at will.
class SkillListPage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId           id = frameId;
        const CtlViewPageRecord page = {0, CtlFrameListProc, 0};
        FrameCreate(id, VIEW_STYLE, STORE_SKILLS_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
        if (const FrameId caption =
                FrameCreate(id, ITEM_STYLE, STORE_SKILLS_CHILD_CAPTION, CtlTextProc, (uintptr_t)TextEncode(TEXT_CAPTION),
                            nullptr)) {
            CtlTextSetColor(caption, CAPTION_COLOUR);
            CtlTextSetFormat(caption, CAPTION_FORMAT);
            FrameSetTextStyle(caption, CAPTION_TEXT_STYLE);
        }
    }
    // The payload is the store row number itself, cast to a pointer, not an address. The reply may
    // be null when the caller does not want the counts.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId != STORE_SKILLS_MSG_SHOW)
            return 0;
        *answered = true;
        const StoreSkillCounts counts = Rebuild((uint32_t)(uintptr_t)payload);
        if (reply)
            *(StoreSkillCounts*)reply = counts;
        return 1;
    }
    void OnDecodedText(const FrameMsgTextDecoded* decoded) override {
        if (!decoded || !decoded->text)
            return;
        // The key holds the chapter in the top byte, the profession in the next and the skill in
        // the low 16 bits. For example 0x0106012C is chapter 1, profession 6, skill 300.
        const uint32_t chapter = decoded->key >> 24, profession = (decoded->key >> 16) & 0xFF,
                       skill = decoded->key & 0xFFFF;
        if (chapter >= STORE_SKILL_CHAPTERS || profession >= STORE_SKILL_PROFESSIONS)
            return;
        Section& section = m_sections[chapter * STORE_SKILL_PROFESSIONS + profession];
        for (unsigned i = 0; i < section.entries.Count(); ++i) {
            StoreSkillEntry& e = section.entries[i];
            // An answer for a skill that the section no longer holds, say after another product
            // was shown, matches nothing and is dropped.
            if (e.skillId != skill)
                continue;
            wcsncpy(e.name, decoded->text, STORE_SKILL_NAME_CHARS - 1);
            // wcsncpy writes no terminator when the text fills the space, so a long name is cut
            // here.
            e.name[STORE_SKILL_NAME_CHARS - 1] = 0;
            // A second answer for the same entry replaces the name but must not count again, or
            // pending, which is unsigned, would wrap below 0.
            if (!section.decoded[i]) {
                section.decoded[i] = 1;
                --section.pending;
            }
            // Until the last name is in, the rows keep blank names. Once pending is 0, a repeated
            // answer sorts and refills the section again.
            if (!section.pending) {
                std::stable_sort(section.entries.begin(), section.entries.end(), NameBefore);
                // The other sections' rows hold what they showed already.
                RefillRows(section);
            }
            return;
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float   W = layout->width, H = layout->height, L = FrameGetLineHeight(frameId);
        const FrameId caption = FrameGetChild(frameId, STORE_SKILLS_CHILD_CAPTION);
        const Vec2    c = FrameMeasure(caption, Vec2{W, 0});
        FrameSetRect(caption, Vec2{0, H - c.y}, Vec2{W, c.y});
        // The caption sits at the bottom and half a line is left free above it. With H 400,
        // caption height 20 and L 16 the view gets 372. The clamp prevents a negative height on a
        // small page.
        const float rest = fmaxf(H - c.y - L / 2, 0);
        FrameSetRect(FrameGetChild(frameId, STORE_SKILLS_CHILD_VIEW), Vec2{0, 0}, Vec2{W, rest});
    }

private:
    // Returns 0 when the view could not be created; Rebuild checks for this before it adds items.
    FrameId List() const {
        const FrameId view = FrameGetChild(frameId, STORE_SKILLS_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }

    // Drops the old list, then builds items and entries in step so that item codes match section
    // contents. The order is items, row contents, names: rows must exist before RefillRows sends
    // to them, and a name may arrive during the request.
    StoreSkillCounts Rebuild(uint32_t row) {
        const FrameId list = List();
        if (list)
            CtlFrameListClear(list);
        // Codes restart with the cleared list. A section with 5 entries and header code 4 takes
        // rows 5, 6 and 7, so the next header gets 8.
        m_items = 0;
        for (Section& s : m_sections) {
            s.entries.Free();
            s.decoded.Free();
            s.pending = 0;
            // Marks the section as not in the list, so RefillRows skips those of other chapters.
            s.header = -1;
        }
        StoreSkillCounts counts = {0, 0};
        const Product*   product = FindProduct(row);
        if (!product || !list)
            return counts;
        const uint32_t chapter = product->chapter;
        for (uint32_t profession = 0; profession <= product->lastProfession; ++profession) {
            Section& section = m_sections[chapter * STORE_SKILL_PROFESSIONS + profession];
            section.header = m_items++;
            // The profession travels as the create parameter, from which the header picks its
            // caption.
            CtlFrameListAddItem(list, ITEM_STYLE, section.header, StoreSkillListHeaderProc, profession);
            if (product->withCore)
                counts.core += Collect(&section, 0, chapter, profession);
            counts.own += Collect(&section, chapter, chapter, profession);
            // One row per two entries, rounded up: 5 entries make 3 rows.
            for (unsigned i = 0; i < section.entries.Count(); i += 2)
                CtlFrameListAddItem(list, ITEM_STYLE, m_items++, StoreSkillListRowProc, 0);
            // A hidden header keeps its code, so the numbering of later sections is not affected.
            // Products with the core chapter show the headers of empty sections too.
            if (!product->withCore && !section.entries.Count())
                CtlFrameListShowItem(list, section.header, false);
        }
        // The names are still empty here, so this pass gives the rows their skills in id order and
        // lets them request icons early.
        for (const Section& section : m_sections)
            RefillRows(section);
        // Names last: a decode may answer at once, and sorts the section it completes.
        for (Section& section : m_sections)
            for (unsigned i = 0; i < section.entries.Count(); ++i) {
                // If decodes answer at once, the section is sorted during the request for its last
                // entry, when this loop has no entry of it left to read.
                const StoreSkillEntry& e = section.entries[i];
                FrameDecodeText(frameId, TextEncode(ConstSkillGet(e.skillId)->nameText),
                                StoreSkillNameKey(e.chapter, e.profession, e.skillId));
            }
        return counts;
    }

    // The listed skills of a chapter and profession, in id order, into the section.
    static uint32_t Collect(Section* section, uint32_t skillChapter, uint32_t chapter, uint32_t profession) {
        uint32_t count = 0;
        // Starts at 1 because skill 0 stands for an empty cell in the rows.
        for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
            if (!Listed(*ConstSkillGet(skill), skillChapter, profession))
                continue;
            StoreSkillEntry e;
            memset(&e, 0, sizeof(e));
            // The product's chapter, not the skill's own. A core skill shown under chapter 1 needs
            // 1 here, since the name key made from it must lead OnDecodedText back to this
            // section.
            e.chapter = chapter;
            e.profession = profession;
            e.skillId = skill;
            section->entries.Add(e);
            // Must grow together with entries, as both are read with the same index.
            section->decoded.Add(0);
            ++section->pending;
            ++count;
        }
        return count;
    }

    // A section's rows in list order: the item after its header takes
    // entries 0 and 1, the next 2 and 3, and so on.
    void RefillRows(const Section& section) {
        if (section.header < 0)
            return;
        const FrameId  list = List();
        const unsigned n = section.entries.Count();
        for (unsigned i = 0; i < n; i += 2) {
            StoreSkillEntry pair[2];
            pair[0] = section.entries[i];
            if (i + 1 < n)
                pair[1] = section.entries[i + 1];
            else
                memset(&pair[1], 0, sizeof(pair[1]));
            // Entries 4 and 5 of a section with header code 4 go to item 4 + 1 + 2 = 7.
            const FrameId item = CtlFrameListGetItemFrameId(list, section.header + 1 + (int32_t)(i / 2));
            FrameSendMsg(item, STORE_SKILL_ROW_MSG_SET, pair, nullptr);
        }
    }

    // Indexed by chapter * STORE_SKILL_PROFESSIONS + profession. One product fills sections of a
    // single chapter.
    Section m_sections[STORE_SKILL_CHAPTERS * STORE_SKILL_PROFESSIONS];
    // The code for the next item, counting headers and rows alike.
    int32_t m_items = 0;
};

//============================================================================
// The header item
//============================================================================

class SkillListHeader : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const uintptr_t profession = create ? create->createParam : 0;
        // A profession out of range gets text id 0 instead of reading past the table.
        const TextId    caption = profession < STORE_SKILL_PROFESSIONS ? PROFESSION_CAPTIONS[profession] : 0;
        if (const FrameId text = FrameCreate(frameId, ITEM_STYLE, STORE_SKILL_HEADER_CHILD_CAPTION, CtlTextProc,
                                             (uintptr_t)TextEncode(caption), nullptr))
            FrameSetTextStyle(text, CAPTION_TEXT_STYLE);
        if (const FrameId image =
                FrameCreate(frameId, ITEM_STYLE, STORE_SKILL_HEADER_CHILD_PICTURE, CtlImgProc, 0, nullptr)) {
            wchar_t path[3];
            FileIdToPath(HEADER_ART, path);
            HGrMaterial material = StoreArtMaterialCreate(path, false);
            CtlImgSetTexture(image, material, Vec2{HEADER_ART_SIDE, HEADER_ART_SIDE}, Vec2{1, 1}, Vec2{0, 0});
            HandleCloseSafe(material);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float   W = layout->width, H = layout->height, L = FrameGetLineHeight(frameId);
        const FrameId caption = FrameGetChild(frameId, STORE_SKILL_HEADER_CHILD_CAPTION);
        const Vec2    c = FrameMeasure(caption, Vec2{W, 0});
        // Placed from the bottom up: one blank line, the caption, then the picture directly above
        // it. With L 16, caption height 20 and the measured height 84, the caption starts at 48
        // and the picture at 32.
        const float   top = H - L;
        FrameSetRect(caption, Vec2{0, top - c.y}, Vec2{W, c.y});
        FrameSetRect(FrameGetChild(frameId, STORE_SKILL_HEADER_CHILD_PICTURE),
                     Vec2{L / 2, top - c.y - HEADER_ART_SIDE}, Vec2{fmaxf(W - L, 0), HEADER_ART_SIDE});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const float L = FrameGetLineHeight(frameId);
        const Vec2  c = FrameMeasure(FrameGetChild(frameId, STORE_SKILL_HEADER_CHILD_CAPTION), Vec2{measure->width, 0});
        *measure->result = Vec2{measure->width, L + c.y + HEADER_ART_SIDE + 2 * L};
    }
};

//============================================================================
// The row item
//============================================================================

HFrameImageList s_rowOverlays = nullptr;

// Shows two skills side by side. Each cell has its own image list with one slot, in which OnPaint
// composes icon and overlays; the overlay pictures are shared by all rows.
class SkillListRow : public UiCtlBase {
public:
    static void OnClassInit() {
        // The shared list must not exist yet; creating it again would lose the handle held here.
        if (!ALWAYS_TEXT(!s_rowOverlays, "!s_overlaysSkills"))
            return;
        wchar_t path[3];
        FileIdToPath(OVERLAY_ART, path);
        s_rowOverlays = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, OVERLAY_TEX_OP, OVERLAY_FLAGS,
                                                    Coord2u{UI_ICON_SIDE, UI_ICON_SIDE}, Coord2u{256, 128}, path,
                                                    OVERLAY_COUNT);
    }
    static void OnClassTerm() {
        if (s_rowOverlays)
            HandleClose(s_rowOverlays);
        // Reset so that a later OnClassInit passes its check.
        s_rowOverlays = nullptr;
    }
    void OnCreate(const FrameMsgCreate*) override {
        // Drives OnTiming, which polls for icons that were not ready when the skill was set.
        FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        for (int32_t i = 0; i < 2; ++i) {
            Cell& cell = m_cells[i];
            cell.list = UiIconCreateImageList(1, 0);
            if (cell.list)
                cell.index = FrameImageListAllocIndex(cell.list);
            FrameCreate(frameId, ITEM_STYLE, STORE_SKILL_ROW_CHILD_NAME + i, CtlTextProc, 0, nullptr);
        }
    }
    void OnDestroy() override {
        for (Cell& cell : m_cells)
            if (cell.list) {
                HandleClose(cell.list);
                cell.list = nullptr;
            }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // The reply must have room for two uint32_t; an empty cell reports 0.
        if (msgId == STORE_SKILL_ROW_MSG_GET) {
            *answered = true;
            if (reply)
                for (int i = 0; i < 2; ++i)
                    ((uint32_t*)reply)[i] = m_cells[i].skill;
            return 1;
        }
        if (msgId != STORE_SKILL_ROW_MSG_SET || !payload)
            return 0;
        *answered = true;
        const StoreSkillEntry* pair = (const StoreSkillEntry*)payload;
        for (int32_t i = 0; i < 2; ++i) {
            Cell&         cell = m_cells[i];
            const FrameId name = FrameGetChild(frameId, STORE_SKILL_ROW_CHILD_NAME + i);
            // An id out of range is treated as an empty cell, which keeps the skill lookups below
            // within the table.
            const uint32_t skill = pair[i].skillId < CONST_SKILLS ? pair[i].skillId : 0;
            cell.skill = skill;
            // Stops OnPaint from drawing the former skill's icon while the new file is pending.
            cell.ready = false;
            if (!skill) {
                CtlTextSetText(name, L"");
                continue;
            }
            // A result other than 1 leaves the cell unready, and OnTiming asks again.
            cell.ready = StoreFileRequest(UiSkillGetIconFileId(skill), true) == 1;
            wchar_t text[STORE_SKILL_NAME_CHARS];
            wcsncpy(text, pair[i].name, STORE_SKILL_NAME_CHARS - 1);
            text[STORE_SKILL_NAME_CHARS - 1] = 0;
            CtlTextSetText(name, text);
            CtlTextSetColor(name, (ConstSkillGet(skill)->flags & SKILL_GOLD) ? STORE_SKILL_NAME_GOLD
                                                                             : STORE_SKILL_NAME_PLAIN);
        }
        // The icons changed, so their layer is dropped to be painted anew; the new names may also
        // need another height.
        FrameClearContentLayers(frameId, 1u << ROW_LAYER);
        FrameInvalidateLayout(frameId);
        return 1;
    }
    void OnTiming(const void*) override {
        bool changed = false;
        // Asks only for cells with a skill whose icon is not ready, so a fully loaded or empty row
        // makes no requests. The layer is cleared once even if both icons arrive in the same tick.
        for (Cell& cell : m_cells)
            if (cell.skill && !cell.ready && StoreFileRequest(UiSkillGetIconFileId(cell.skill), true) == 1)
                cell.ready = changed = true;
        if (changed)
            FrameClearContentLayers(frameId, 1u << ROW_LAYER);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & (1u << ROW_LAYER)))
            return;
        const float half = FrameGetLineHeight(frameId) / 2;
        for (int i = 0; i < 2; ++i) {
            const Cell& cell = m_cells[i];
            if (!cell.ready || !cell.list)
                continue;
            wchar_t path[3];
            FileIdToPath(UiSkillGetIconFileId(cell.skill), path);
            if (HGrTexture icon = GrTextureCreateFromFile(path, ICON_TEXTURE_FLAGS)) {
                // The icon goes in first and the overlays are written over it in the same slot, so
                // this order must stay.
                FrameImageListSetImage(cell.list, cell.index, icon, Coord2u{0, 0}, 0, 0);
                HandleClose(icon);
            }
            if (s_rowOverlays) {
                FrameImageListCopyImage(cell.list, cell.index, s_rowOverlays, OVERLAY_FRAME, WRITE_OVERLAY);
                if (ConstSkillGet(cell.skill)->flags & SKILL_GOLD)
                    FrameImageListCopyImage(cell.list, cell.index, s_rowOverlays, OVERLAY_GOLD, WRITE_OVERLAY_BLEND);
            }
            // The cells split the width in half: at width 300 the icons start at 0 and 150.
            const float x = (float)i * paint->width / 2;
            FrameAddImage(frameId, FrameRectF{x, half, x + ICON_SIDE, half + ICON_SIDE}, cell.list, cell.index,
                          ROW_LAYER, nullptr);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float W = layout->width, half = FrameGetLineHeight(frameId) / 2;
        for (int32_t i = 0; i < 2; ++i) {
            const FrameId name = FrameGetChild(frameId, STORE_SKILL_ROW_CHILD_NAME + i);
            // The name begins half a line after the icon and gets the rest of its half. With W 300
            // and L 16 the names start at 40 and 190 and are 110 wide.
            const float   x = (float)i * W / 2 + ICON_SIDE + half, width = fmaxf(W / 2 - ICON_SIDE - half, 0);
            const Vec2    n = FrameMeasure(name, Vec2{width, 0});
            // A name lower than the icon is centred on it: height 20 gives 8 + 12 / 2 = 14. A
            // taller one starts level with the icon's top and runs on below it.
            FrameSetRect(name, Vec2{x, half + fmaxf(ICON_SIDE - n.y, 0) / 2}, Vec2{width, n.y});
        }
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const float half = FrameGetLineHeight(frameId) / 2;
        // Must equal the width in OnLayout, or names would wrap differently there and not fit the
        // measured height.
        const float width = fmaxf(measure->width / 2 - ICON_SIDE - half, 0);
        // The taller of the two names decides, but the row is at least as high as the icon: with L
        // 16 and short names, 8 + 32 = 40.
        float       text = 0;
        for (int32_t i = 0; i < 2; ++i)
            text = fmaxf(text, FrameMeasure(FrameGetChild(frameId, STORE_SKILL_ROW_CHILD_NAME + i), Vec2{width, 0}).y);
        *measure->result = Vec2{measure->width, half + fmaxf(ICON_SIDE, text)};
    }

private:
    struct Cell {
        // 0 for an empty cell, which is neither polled nor painted.
        uint32_t        skill = 0;
        // True once the icon's file is there; OnPaint skips the cell until then.
        bool            ready = false;
        // Owned by the cell and closed in OnDestroy; it may be null, and then the cell shows its
        // name without an icon.
        HFrameImageList list = nullptr;
        uint32_t        index = 0;
    };
    Cell m_cells[2];
};

}  // namespace

int32_t StoreSkillListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkillListPage>(hdr, payload, reply);
}

// Rebuild hands this to the list for header items; the create parameter is the profession.
int32_t StoreSkillListHeaderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkillListHeader>(hdr, payload, reply);
}

// Rebuild hands this to the list for row items, which start empty and get their skills from
// RefillRows by STORE_SKILL_ROW_MSG_SET.
int32_t StoreSkillListRowProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkillListRow>(hdr, payload, reply);
}
