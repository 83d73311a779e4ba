// The item client's records and getters: general and detail data from the
// server, refused ids, book files, modifiers, the upgrade test, gold texts
// and names.
#include "itemharness.h"

#include "engine/text/text.h"

using namespace game;

namespace {

class ItemRecordTest : public ItemTest {};

}  // namespace

// A general message for a live id rebuilds the record: price and inventory
// membership stay, the detail, timer and quantity go.
TEST_F(ItemRecordTest, GeneralRebuildKeepsPriceAndPlace) {
    MakeInventory();
    MakeItem(7, 2, 0, L"Hatchet", { Code(587, 3) }, 5);
    ItemCliSrvItemPlace(9, 7, 31, 2);
    IItemCli::ItemFind(7)->price = 250;
    IItemCli::ItemFind(7)->internalFlags |= ItemClient::ITEM_FLAG_INTERNAL_ASSIGNED;
    record.Take();

    bool existed = false;
    ASSERT_TRUE(ItemCliSrvSetGeneral(7, 0x80000123, 5, 3, 0x1234, 12, 9, 0x20, 77, false, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(record.Take(), std::vector<std::string>({ "item timer cancel 7", "item file 7 2147483939" }));
    const ItemClient::CItem* item = IItemCli::ItemFind(7);
    EXPECT_EQ(item->price, 250u);
    EXPECT_TRUE(ItemCliIsInInventory(7));
    EXPECT_EQ(ItemCliGetContainerBagSlot(7), 0u);
    EXPECT_EQ(ItemCliGetSlot(7), 2u);
    EXPECT_FALSE(item->IsDetailHigh());
    EXPECT_EQ(ItemCliGetQuantity(7), 1u);
    EXPECT_EQ(item->modifiers.Count(), 0u);
    const ItemData* data = ItemCliGetData(7);
    EXPECT_EQ(data->fileId, 0x123u);  // top bit cleared
    EXPECT_EQ(data->type, 5);
    EXPECT_EQ(data->material, 3);
    EXPECT_EQ(data->colour, 0x1234);
    EXPECT_EQ(data->value, 77u);
    EXPECT_EQ(ItemCliGetFormula(7), 11u);
    EXPECT_EQ(ItemCliGetFormulaValue(7), 9u);

    // The released form (350) starts over: no price, no place, no change message.
    ASSERT_TRUE(ItemCliSrvSetGeneral(7, 0x123, 5, 3, 0, 0, 9, 0, 77, true, &existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(IItemCli::ItemFind(7)->price, 0u);
    EXPECT_FALSE(ItemCliIsInInventory(7));
    EXPECT_EQ(ItemCliBagGetItemCount(0), 0u);
    EXPECT_EQ(ItemCliGetFormula(7), ITEM_FORMULAS);
    EXPECT_EQ(ItemCliGetFormulaValue(7), 0u);
    EXPECT_EQ(record.Take(), std::vector<std::string>({ "ui BagItemRemoved 9 7 0 2" }));
}

// Ids come from the server: 0, the limit and above are refused without
// growing the table; an id far up grows it with empty entries between.
TEST_F(ItemRecordTest, HostileIdsAndGrowth) {
    bool existed;
    for (uint32_t id : { 0u, ITEM_ID_LIMIT, ITEM_ID_LIMIT + 1, 0xFFFFFFFFu }) {
        EXPECT_FALSE(ItemCliSrvSetGeneral(id, 1, 2, 0, 0, 0, 0, 0, 0, false, &existed)) << id;
        EXPECT_TRUE(LogHas("refused")) << id;
        EXPECT_EQ(IItemCli::Ctx()->itemArray.Count(), 0u) << id;
    }
    ASSERT_TRUE(ItemCliSrvSetGeneral(ITEM_ID_LIMIT - 1, 1, 2, 0, 0, 0, 0, 0, 0, false, &existed));
    EXPECT_EQ(IItemCli::Ctx()->itemArray.Count(), ITEM_ID_LIMIT);
    EXPECT_TRUE(ItemCliValidate(ITEM_ID_LIMIT - 1));
    for (uint32_t id : { 0u, 1u, 4000u, ITEM_ID_LIMIT - 2, ITEM_ID_LIMIT })
        EXPECT_FALSE(ItemCliValidate(id)) << id;
    EXPECT_EQ(ItemCliGetInventoryId(4000), 0u);
    uint32_t def = 1;
    EXPECT_FALSE(ItemCliGetItemDef(4000, &def));
    EXPECT_EQ(def, 0u);

    // Detail for an item the server never described, and too many modifiers.
    std::vector<uint32_t> many(ITEM_MODIFIERS_MAX + 1, Code(587, 1));
    ItemCliSrvSetDetail(4000, 1, 1, L"Ghost", 0, nullptr);
    EXPECT_TRUE(LogHas("ItemSetDetail (item 4000): Item not found"));
    ItemCliSrvSetDetail(ITEM_ID_LIMIT - 1, 1, 1, L"Heavy", (uint32_t)many.size(), many.data());
    EXPECT_TRUE(LogHas("65 modifiers refused"));
    EXPECT_FALSE(IItemCli::ItemFind(ITEM_ID_LIMIT - 1)->IsDetailHigh());
    ItemCliSrvDestroyItem(4000);
    EXPECT_TRUE(LogHas("ItemDestroy (item 4000): Item not found"));
}

// Files to download: a top-bit file id unless the item is a composite, and
// a book's page files and own file unless its book index is the "no book" 33.
TEST_F(ItemRecordTest, FileRequests) {
    bool existed;
    ItemCliSrvSetGeneral(3, 0x80000010, 2, 0, 0, 0, 0, ITEM_FLAG_COMPOSITE, 0, false, &existed);
    EXPECT_EQ(ItemCliGetData(3)->fileId, 0x10u);
    ItemCliSrvSetGeneral(4, 0, 2, 0, 0, 0, 0, 0, 0, false, &existed);
    EXPECT_TRUE(LogHas("FileId=0, type=2"));
    EXPECT_TRUE(ItemCliValidate(4));  // still built
    EXPECT_TRUE(record.Take().empty());

    MakeItem(5, ITEM_TYPE_BOOK, 0, L"Ledger", { Code(647, 0, ITEM_BOOKS) });
    MakeItem(6, ITEM_TYPE_BOOK, 0, L"Ledger", { Code(647, 1, 40) });  // value 296: past the table
    MakeItem(8, 2, 0, L"Not a book", { Code(647, 0, 1) });
    for (const std::string& event : record.Take())
        EXPECT_EQ(event.find("item file"), std::string::npos) << event;

    // A book row of the constant table: each page's file, then its own.
    unsigned book = 0;
    const ItemBook* row = nullptr;
    for (; book < ITEM_BOOKS; ++book) {
        row = ConstItemGetBook(book);
        if (row->first != row->end)
            break;
    }
    ASSERT_LT(book, ITEM_BOOKS);
    MakeItem(9, ITEM_TYPE_BOOK, 0, L"Ledger", { Code(647, 0, book) });
    std::vector<std::string> files;
    for (const ItemBookPage* page = row->first; page < row->end; ++page) {
        if (page->fileId)
            files.push_back("item file 9 " + std::to_string(page->fileId));
    }
    if (row->book)
        files.push_back("item file 9 " + std::to_string(row->book));
    std::vector<std::string> got;
    for (const std::string& event : record.Take()) {
        if (event.find("item file") == 0)
            got.push_back(event);
    }
    EXPECT_EQ(got, files);
    EXPECT_FALSE(files.empty());
}

// Modifier getters as a table: the first word of a kind wins, hidden words
// count, words with both top bits are skipped, and the defaults answer when
// a kind is missing.
TEST_F(ItemRecordTest, ModifierQueries) {
    MakeItem(1, ITEM_TYPE_COMPONENT, 0, L"Rune",
             { 0xC0012345u, Code(587, 5) | ITEM_CODE_HIDDEN, Code(587, 6), Code(592, 17), Code(606, 3),
               Code(590, 0x12, 0x34), Code(648, 1, 2), Code(614, 0, 99), Code(598, 2, 1), Code(603, 37),
               Code(603, 12) | ITEM_CODE_GROUP_END });
    MakeItem(2, 2, 0, L"Plain");
    MakeItem(3, 2, 0, L"Dyed", { Code(590, 0, 0) });
    struct Row {
        const char* getter;
        uint32_t (*get)(uint32_t);
        uint32_t rich, plain;
    } rows[] = {
        { "damage", ItemCliGetDamageType, 5, ITEM_DAMAGE_TYPE_NONE },
        { "element", ItemCliGetElement, 17, ITEM_ELEMENTS },
        { "tool", ItemCliGetToolKind, 3, ITEM_TOOLS },
        { "book", ItemCliGetBook, ITEM_BOOKS, ITEM_BOOKS },
        { "pages", ItemCliGetBookPageMask, 0x102, 0 },
        { "unlock", ItemCliGetUnlockValue, 99, 0 },
        { "hold", ItemCliGetHoldValue, 0x201, 0 },
        { "target", ItemCliGetUpgradeTargetType, 37, ITEM_TYPES },
        { "pvp", ItemCliGetPvpItemIndex, 0, 0 },
        { "profession", ItemCliGetProfession, ITEM_PROFESSION_NONE, ITEM_PROFESSION_NONE },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.get(1), row.rich) << row.getter;
        EXPECT_EQ(row.get(2), row.plain) << row.getter;
    }
    uint32_t components = 1;
    EXPECT_EQ(ItemCliGetDyeComponents(1, &components), 0x1234u);
    EXPECT_EQ(components, 0x1234u);
    EXPECT_EQ(ItemCliGetDyeComponents(2, &components), ITEM_DYE_NONE);
    EXPECT_EQ(components, 0u);
    EXPECT_EQ(ItemCliGetDyeComponents(3, &components), 0u);  // present, value 0
}

// The PvP item index needs the item flag, a row below the count and a row
// that is not empty.
TEST_F(ItemRecordTest, PvpItemIndex) {
    unsigned filled = 1;
    while (filled < ITEM_PVP_ITEM_COUNT && !ConstItemPvpGetItem(filled)->text)
        ++filled;
    ASSERT_LT(filled, ITEM_PVP_ITEM_COUNT);
    MakeItem(1, 2, ITEM_FLAG_PVP, L"Blade", { Code(630, filled >> 8, filled & 0xFF) });
    MakeItem(2, 2, 0, L"Blade", { Code(630, filled >> 8, filled & 0xFF) });
    MakeItem(3, 2, ITEM_FLAG_PVP, L"Blade", { Code(630, 1, ITEM_PVP_ITEM_COUNT - 256) });
    EXPECT_EQ(ItemCliGetPvpItemIndex(1), filled);
    EXPECT_EQ(ItemCliGetPvpItemIndex(2), 0u);
    EXPECT_EQ(ItemCliGetPvpItemIndex(3), 0u);
}

// The upgrade test: component type, profession, class flags against the
// base type's row, and a target type of the component's own.
TEST_F(ItemRecordTest, UpgradeTest) {
    struct Case {
        const char* what;
        uint32_t componentType, componentFlags, profession, baseType, baseFlags;
        std::vector<uint32_t> targets;
        bool fits;
    } cases[] = {
        // Type 2's row takes the second class (bit 7) and counts as group 0 (bit 0).
        { "same type", ITEM_TYPE_COMPONENT, 0x10000, ITEM_PROFESSION_NONE, 2, 0, { 2 }, true },
        { "group 40", ITEM_TYPE_COMPONENT, 0x10000, ITEM_PROFESSION_NONE, 2, 0, { 40 }, true },
        { "other target", ITEM_TYPE_COMPONENT, 0x10000, ITEM_PROFESSION_NONE, 2, 0, { 12 }, false },
        { "second target fits", ITEM_TYPE_COMPONENT, 0x10000, ITEM_PROFESSION_NONE, 2, 0, { 12, 2 }, true },
        { "not a component", 2, 0x10000, ITEM_PROFESSION_NONE, 2, 0, { 2 }, false },
        { "two classes", ITEM_TYPE_COMPONENT, 0x10000 | 0x100000, ITEM_PROFESSION_NONE, 2, 0, { 2 }, false },
        { "class refused by flags", ITEM_TYPE_COMPONENT, 0x10000, ITEM_PROFESSION_NONE, 2, 0x4000, { 2 }, false },
        { "first class needs flag", ITEM_TYPE_COMPONENT, 0x4000000, ITEM_PROFESSION_NONE, 2, 0, { 2 }, false },
        { "first class with flag", ITEM_TYPE_COMPONENT, 0x4000000, ITEM_PROFESSION_NONE, 2, 0x8000000, { 2 }, true },
        { "other profession", ITEM_TYPE_COMPONENT, 0x10000, 3, 2, 0, { 2 }, false },
        { "no target", ITEM_TYPE_COMPONENT, 0x10000, ITEM_PROFESSION_NONE, 2, 0, {}, false },
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        std::vector<uint32_t> modifiers;
        for (uint32_t t : c.targets)
            modifiers.push_back(Code(603, t));
        uint32_t base = id++, component = id++;
        MakeItem(base, c.baseType, c.baseFlags, L"Base");
        MakeItem(component, c.componentType, c.componentFlags, L"Part", modifiers);
        IItemCli::ItemFind(component)->profession = (uint8_t)c.profession;
        EXPECT_EQ(ItemCliCanApplyUpgrade(base, component), c.fits) << c.what;
    }
}

// Gold texts: thousands and the rest, each alone or both.
TEST_F(ItemRecordTest, FormatGold) {
    struct Case {
        uint32_t amount, flag;
        std::wstring expected;
    } cases[] = {
        { 999, 0, TextEncodeParams(2498, TEXT_PARAM_NUM1, 999, 0) },
        { 0, 1, TextEncodeParams(2498, TEXT_PARAM_NUM1, 0, 0) },
        { 1000, 1, TextEncodeParams(2499, TEXT_PARAM_NUM1, 1, 0) },
        { 1500, 0, TextEncodeParams(2501, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 500, 0) },
        { 1500, 1, TextEncodeParams(2500, TEXT_PARAM_NUM1, 1, TEXT_PARAM_NUM1 + 1, 500, 0) },
        { 0xFFFFFFFF, 1, TextEncodeParams(2500, TEXT_PARAM_NUM1, 4294967, TEXT_PARAM_NUM1 + 1, 295, 0) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(ItemCliFormatGold(c.amount, c.flag)), c.expected) << c.amount;
}

// Names: the cached composed name without a builder run; other flags and
// counts run the builder; the description gains the customised-for and the
// warning lines.
TEST_F(ItemRecordTest, NamesAndDescriptions) {
    MakeItem(4, 2, ITEM_FLAG_WARNING, L"Torch", {}, 3);
    EXPECT_EQ(record.Take(), std::vector<std::string>({ "item name build 3 0 255" }));
    EXPECT_EQ(std::wstring(ItemCliGetName(4, 3, 0)), NameText(L"Torch", 3));
    EXPECT_TRUE(record.Take().empty());
    EXPECT_EQ(std::wstring(ItemCliGetName(4, 1, 0)), SingularText(L"Torch"));
    EXPECT_EQ(std::wstring(ItemCliGetName(4, 2, 7)), NameText(L"Torch", 7));
    EXPECT_EQ(record.Take(), std::vector<std::string>({ "item name build 3 3 1", "item name build 3 7 2" }));

    // The cached description; the warning line only with flag 0x10.
    EXPECT_EQ(std::wstring(ItemCliGetDescription(4, 0xE5, 0)), DescText(255));
    EXPECT_EQ(std::wstring(ItemCliGetDescription(4, 0xF5, 0)),
              std::wstring(TextConcat(TextConcat(DescText(255).c_str(), 2), 77462)));
    EXPECT_TRUE(record.Take().empty());
    // An empty description becomes the added line alone.
    EXPECT_EQ(std::wstring(ItemCliGetDescription(4, 0x10, 0)), std::wstring(TextEncode(77462)));

    IItemCli::ItemFind(4)->customName.Assign(L"Maren", 6);
    const wchar_t* name = nullptr;
    const wchar_t* description = nullptr;
    ItemCliGetNameDesc(4, 0, 0, 0, &name, &description);  // the builder leaves no description
    EXPECT_EQ(std::wstring(name), SingularText(L"Torch"));
    EXPECT_EQ(std::wstring(description), L"");
    ItemCliGetNameDesc(4, 0x04, 2, 5, &name, &description);
    EXPECT_EQ(std::wstring(name), SingularText(L"Torch"));
    EXPECT_EQ(std::wstring(description), std::wstring(TextEncodeParams(2503, TEXT_PARAM_STR1, L"Maren", 0)));
    EXPECT_EQ(std::wstring(ItemCliGetDescription(4, 0xE5, 0)),
              std::wstring(TextConcatParams(TextConcat(DescText(255).c_str(), 2), 2503, TEXT_PARAM_STR1, L"Maren", 0)));
    EXPECT_EQ(record.Take(), std::vector<std::string>({ "item name build 3 3 16", "item name build 3 0 0", "item name build 2 5 4" }));
    EXPECT_TRUE(ItemCliIsCustomized(4));
    EXPECT_FALSE(ItemCliIsSingle(4));
}

// A window may ask with an id from an earlier UI message: an item never
// held, one beyond the table, or one whose detail has not come yet.  Every
// getter answers its neutral value and the log names the id.
TEST_F(ItemRecordTest, StaleIdsAnswerNeutralValues) {
    MakeInventory();
    MakeItem(7, 2, 0, L"Hatchet", {}, 5);
    bool existed = false;
    ASSERT_TRUE(ItemCliSrvSetGeneral(8, 0x123, 5, 3, 0, 0, 9, 0, 77, true, &existed));  // no detail
    record.Take();
    Log();

    struct Getter {
        const char* name;
        uint32_t (*get)(uint32_t itemId);
        uint32_t neutral;
    };
    const Getter getters[] = {
        { "quantity", ItemCliGetQuantity, 0 },
        { "formula", ItemCliGetFormula, ITEM_FORMULAS },
        { "formula value", ItemCliGetFormulaValue, 0 },
        { "slot", ItemCliGetSlot, 0 },
        { "equip set mask", ItemCliGetEquipSetMask, 0 },
        { "inventory", ItemCliGetInventoryId, 0 },
        { "bag slot", ItemCliGetContainerBagSlot, 21 },
        { "equip slot", ItemCliGetEquipSlot, 9 },
        { "element", ItemCliGetElement, ITEM_ELEMENTS },
        { "tool", ItemCliGetToolKind, ITEM_TOOLS },
        { "book", ItemCliGetBook, ITEM_BOOKS },
        { "pvp index", ItemCliGetPvpItemIndex, 0 },
    };
    for (uint32_t stale : { 40u, 123456u }) {
        for (const Getter& g : getters)
            EXPECT_EQ(g.get(stale), g.neutral) << g.name << " of " << stale;
        EXPECT_EQ(ItemCliGetData(stale), nullptr);
        EXPECT_FALSE(ItemCliIsInInventory(stale));
        EXPECT_FALSE(ItemCliValidate(stale));
    }
    std::string log = Log();
    EXPECT_NE(log.find("item 40 is not held"), std::string::npos) << log;
    EXPECT_NE(log.find("item 123456 is not held"), std::string::npos) << log;

    EXPECT_EQ(ItemCliGetProfession(8), ITEM_PROFESSION_NONE) << "detail not come yet: the neutral answer";
    EXPECT_FALSE(ItemCliIsCustomized(8));
    EXPECT_NE(ItemCliGetData(7), nullptr) << "a held item answers as before";
    log = Log();
    EXPECT_NE(log.find("item 8 has no name and modifiers yet"), std::string::npos) << log;
    EXPECT_EQ(log.find("item 7 "), std::string::npos) << log;
    EXPECT_TRUE(record.Take().empty());
}
