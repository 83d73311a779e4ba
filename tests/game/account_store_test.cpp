// The template store over real files in the test program's own data folder.
#include "account_test.h"

#include "vx/const/constattrib.h"
#include "vx/const/constskill.h"

namespace {

using acct::AccountTest;

constexpr unsigned SKILLS = ACCOUNT_TEMPLATE_TYPE_SKILL;
constexpr unsigned EQUIP = ACCOUNT_TEMPLATE_TYPE_EQUIP;

AccountTemplateDataSkill StoredSkill(int32_t primary) {
    AccountTemplateDataSkill d = {};
    d.profPrimary = primary;
    for (unsigned id = 1, slot = 0; id < 3433 && slot < 2; ++id)
        if (ConstSkillGet(id)->availability == 1 && ConstSkillGet(id)->profession == 0)
            d.skill[slot++] = (int32_t)id;
    return d;
}

AccountTemplateDataEquip StoredEquip(int32_t index) {
    AccountTemplateDataEquip d = {};
    d.itemCount = 1;
    d.item[0] = AccountTemplateItem{ 3, index, 2, { 10, 20, 0 }, 5 };
    return d;
}

std::string SkillText(const AccountTemplateDataSkill& d) {
    TArray<wchar_t> code;
    AccountCliTemplateSkillToCode(d, &code);
    return game::Narrow(code.Ptr());
}

class TemplateStoreTest : public AccountTest {
protected:
    // Every listed name under the filter, "dir:" before folders, in id order.
    std::vector<std::string> List(unsigned type, const wchar_t* filter) {
        std::vector<std::string> out;
        uint32_t id = 0;
        while (AccountCliTemplateDirGetNext(type, filter, &id))
            out.push_back("dir:" + game::Narrow(AccountCliTemplateDirGetName(id)));
        while (AccountCliTemplateGetNext(type, filter, &id))
            out.push_back(game::Narrow(AccountCliTemplateGetName(id)));
        return out;
    }
    uint32_t Find(unsigned type, const wchar_t* filter, const char* name) {
        uint32_t id = 0;
        while (AccountCliTemplateGetNext(type, filter, &id))
            if (game::Narrow(AccountCliTemplateGetName(id)) == name)
                return id;
        return 0;
    }
    uint32_t Save(const wchar_t* name, int32_t primary, uint32_t expectError = ACCOUNT_TEMPLATE_ERROR_NONE) {
        uint32_t error = 7;
        bool ok = AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, name, StoredSkill(primary), &error);
        EXPECT_EQ(error, expectError) << game::Narrow(name);
        EXPECT_EQ(ok, expectError == ACCOUNT_TEMPLATE_ERROR_NONE);
        std::vector<std::string> ui = Ui();
        return ok && !ui.empty() ? (uint32_t)std::stoul(ui.back().substr(ui.back().find(' ') + 1)) : 0;
    }
};

// Saved, found again by a load of a fresh store, read from the file.
TEST_F(TemplateStoreTest, SaveLoadAndReadRoundTrip) {
    uint32_t error = 7;
    ASSERT_TRUE(AccountCliTemplateSaveSkill(0, L"\\Set1\\Alpha", StoredSkill(3), &error));
    ASSERT_TRUE(AccountCliTemplateSaveEquip(0, L"\\Gear", StoredEquip(77), &error));
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "Added 1", "Added 2" }));
    EXPECT_EQ(TestReadFile(FilePath(SKILLS, L"\\Set1\\Alpha.txt")), SkillText(StoredSkill(3)));
    EXPECT_TRUE(Exists(EQUIP, L"\\Gear.txt"));
    EXPECT_FALSE(AccountCliTemplateIsReady(SKILLS));

    // A load after the save finds its record and adds no second one.
    AccountCliTemplateLoad(SKILLS);
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "Loaded 0" }));
    EXPECT_EQ(List(SKILLS, L"\\Set1\\"), (std::vector<std::string>{ "Alpha" }));
    AccountCliTemplateLoad(SKILLS);  // loaded: nothing happens
    EXPECT_TRUE(Ui().empty());

    // Forgotten, then found on disk: the data comes from the file.
    AccountCliTemplateUnload(SKILLS);
    AccountCliTemplateUnload(EQUIP);
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "Removed 1", "Removed 2" }));
    EXPECT_FALSE(AccountCliTemplateIsReady(SKILLS));
    AccountCliTemplateLoad(SKILLS);
    AccountCliTemplateLoad(EQUIP);
    EXPECT_TRUE(AccountCliTemplateIsReady(EQUIP));
    uint32_t alpha = Find(SKILLS, L"\\Set1\\", "Alpha"), gear = Find(EQUIP, L"\\", "Gear");
    ASSERT_NE(alpha, 0u);
    ASSERT_NE(gear, 0u);
    EXPECT_EQ(AccountCliTemplateGetType(gear), EQUIP);
    EXPECT_EQ(AccountCliTemplateGetStore(gear), (unsigned)ACCOUNT_TEMPLATE_STORE_LOCAL);
    AccountTemplateDataSkill skill;
    EXPECT_TRUE(AccountCliTemplateGetSkill(alpha, &skill, &error));
    EXPECT_EQ(SkillText(skill), SkillText(StoredSkill(3)));
    AccountTemplateDataEquip equip;
    EXPECT_TRUE(AccountCliTemplateGetEquip(gear, &equip, nullptr));
    EXPECT_EQ(equip.item[0].pvpItemIndex, 77);
    EXPECT_EQ(equip.item[0].unlockId[1], 20);
}

// Names as the template windows pass them, and as players type them.
TEST_F(TemplateStoreTest, NamesAreCleanedOrRefused) {
    struct Row {
        const wchar_t* name;
        const wchar_t* file;  // below the type folder; null: refused
    } rows[] = {
        { L"\\My:Build?.", L"\\MyBuild.txt" },
        { L"  \\Set2\\ Spaced  \\ Name \t", L"\\Set2\\Spaced\\Name.txt" },
        { L"NoSlash", L"\\NoSlash.txt" },
        { L"\\..\\..\\..\\Escape", L"\\Escape.txt" },  // dots go: no way out of the folder
        { L"\\Set3\\\\Double\\", L"\\Set3\\Double.txt" },
        { L"\\a/b<c>d|e\"f*g", L"\\abcdefg.txt" },
        { L"  . . .  ", nullptr },
        { L"\\\\", nullptr },
        { L"CON", nullptr },
        { L"\\Set1\\nul", nullptr },
        { L"\\com1\\Alpha", nullptr },
        { L"\\Lpt9", nullptr },
        { L"\\CON.old", L"\\CONold.txt" },  // not a device once the dot is gone
        { L"\\COM10", L"\\COM10.txt" },
    };
    for (const Row& row : rows) {
        Save(row.name, 1, row.file ? ACCOUNT_TEMPLATE_ERROR_NONE : ACCOUNT_TEMPLATE_ERROR_INVALID_NAME);
        if (row.file) {
            EXPECT_TRUE(Exists(SKILLS, row.file)) << game::Narrow(row.name);
        }
    }

    // Too long for a path: refused, nothing written cut short.
    std::wstring folder = Folder(SKILLS);
    std::wstring longest(MAX_PATH - 1 - folder.size() - 1 - 4, L'x');  // "\" + name + ".txt" just fits
    Save((L"\\" + longest).c_str(), 1);
    EXPECT_TRUE(Exists(SKILLS, L"\\" + longest + L".txt"));
    Save((L"\\" + longest + L"y").c_str(), 1, ACCOUNT_TEMPLATE_ERROR_INVALID_NAME);
    Save((L"\\" + std::wstring(400, L'z')).c_str(), 1, ACCOUNT_TEMPLATE_ERROR_INVALID_NAME);
    EXPECT_FALSE(Exists(SKILLS, L"\\" + std::wstring(longest.size(), L'z') + L".txt"));
    AccountCliTemplateLoad(SKILLS);
    EXPECT_EQ(Find(SKILLS, L"\\", "z"), 0u);
}

// Folders and templates by filter: the name must begin with the filter.
TEST_F(TemplateStoreTest, FolderFilterIsAPrefix) {
    std::string code = SkillText(StoredSkill(4));
    PutFile(SKILLS, L"\\Set1\\Alpha.txt", code);
    PutFile(SKILLS, L"\\Beta.txt", code);
    PutFile(SKILLS, L"\\Other\\Set1\\Gamma.txt", code);
    PutFile(SKILLS, L"\\Notes.txtx", code);  // not a template (found by its short name too)
    AccountCliTemplateLoad(SKILLS);
    AccountCliTemplateLoad(EQUIP);  // a missing folder: nothing, but loaded
    EXPECT_TRUE(AccountCliTemplateIsReady(EQUIP));
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(List(SKILLS, L"\\")), (std::vector<std::string>{ "Beta", "dir:\\Other", "dir:\\Set1" }));
    EXPECT_EQ(List(SKILLS, L"\\Set1\\"), (std::vector<std::string>{ "Alpha" }));
    EXPECT_EQ(sorted(List(SKILLS, L"\\other\\")), (std::vector<std::string>{ "dir:\\Other\\Set1" }));
    EXPECT_EQ(List(SKILLS, L"\\Other\\Set1\\"), (std::vector<std::string>{ "Gamma" }));
    EXPECT_TRUE(List(EQUIP, L"\\").empty());
}

// A file whose name cleaning changes is listed by its clean name and read,
// saved and deleted through its own file.
TEST_F(TemplateStoreTest, CleanedNamesKeepTheirFiles) {
    PutFile(SKILLS, L"\\v1.2.txt", SkillText(StoredSkill(6)) + "\r\n");
    AccountCliTemplateLoad(SKILLS);
    Ui();
    uint32_t id = Find(SKILLS, L"\\", "v12");
    ASSERT_NE(id, 0u);
    AccountTemplateDataSkill skill;
    uint32_t error = 7;
    EXPECT_TRUE(AccountCliTemplateGetSkill(id, &skill, &error));
    EXPECT_EQ(skill.profPrimary, 6);

    EXPECT_EQ(Save(L"\\v12", 7), id);  // the same template: its own file
    EXPECT_EQ(TestReadFile(FilePath(SKILLS, L"\\v1.2.txt")), SkillText(StoredSkill(7)));
    EXPECT_FALSE(Exists(SKILLS, L"\\v12.txt"));

    EXPECT_TRUE(AccountCliTemplateDelete(id, &error));
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "Removed " + std::to_string(id) }));
    EXPECT_FALSE(Exists(SKILLS, L"\\v1.2.txt"));
}

TEST_F(TemplateStoreTest, SaveAgainDeleteAndIdReuse) {
    uint32_t first = Save(L"\\First", 1);
    uint32_t second = Save(L"\\Second", 2);
    uint32_t error = 7;
    EXPECT_TRUE(AccountCliTemplateSaveSkill(0, L"\\FIRST", StoredSkill(9), &error));  // names fold case
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "Changed " + std::to_string(first) }));
    AccountTemplateDataSkill skill;
    EXPECT_TRUE(AccountCliTemplateGetSkill(first, &skill, nullptr));
    EXPECT_EQ(skill.profPrimary, 9);

    // A file that is gone cannot be deleted: the record stays.
    ASSERT_TRUE(DeleteFileW(FilePath(SKILLS, L"\\Second.txt").c_str()));
    EXPECT_FALSE(AccountCliTemplateDelete(second, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_STREQ(AccountCliTemplateGetName(second), L"Second");
    EXPECT_TRUE(Ui().empty());

    EXPECT_TRUE(AccountCliTemplateDelete(first, nullptr));
    Ui();
    EXPECT_EQ(Save(L"\\Third", 3), first);  // the freed id comes back first
}

TEST_F(TemplateStoreTest, RenameKeepsFilesSafe) {
    uint32_t alpha = Save(L"\\Alpha", 1);
    uint32_t beta = Save(L"\\Beta", 2);
    std::string alphaText = TestReadFile(FilePath(SKILLS, L"\\Alpha.txt"));
    std::string betaText = TestReadFile(FilePath(SKILLS, L"\\Beta.txt"));

    // Onto an existing file: refused, both untouched.
    uint32_t error = 7;
    AccountCliTemplateRename(alpha, L"\\Beta", &error);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    AccountCliTemplateRename(alpha, L"\\alpha", &error);  // its own name
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_EQ(TestReadFile(FilePath(SKILLS, L"\\Alpha.txt")), alphaText);
    EXPECT_EQ(TestReadFile(FilePath(SKILLS, L"\\Beta.txt")), betaText);
    EXPECT_TRUE(Ui().empty());

    // A template never read is read before it is written under its new name.
    AccountCliTemplateUnload(SKILLS);
    AccountCliTemplateLoad(SKILLS);
    Ui();
    alpha = Find(SKILLS, L"\\", "Alpha");
    AccountCliTemplateRename(alpha, L"\\Moved\\Gamma", &error);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    uint32_t gamma = Find(SKILLS, L"\\Moved\\", "Gamma");
    EXPECT_EQ(Ui(), (std::vector<std::string>{ "Added " + std::to_string(gamma), "Removed " + std::to_string(alpha) }));
    EXPECT_EQ(TestReadFile(FilePath(SKILLS, L"\\Moved\\Gamma.txt")), alphaText);
    EXPECT_FALSE(Exists(SKILLS, L"\\Alpha.txt"));

    // A file that does not read as a template is not renamed.
    beta = Find(SKILLS, L"\\", "Beta");
    PutFile(SKILLS, L"\\Beta.txt", "!!");
    AccountCliTemplateRename(beta, L"\\Delta", &error);
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_INVALID_CODE);
    EXPECT_FALSE(Exists(SKILLS, L"\\Delta.txt"));
    EXPECT_EQ(TestReadFile(FilePath(SKILLS, L"\\Beta.txt")), "!!");
}

// Saving again writes beside the old file and replaces it only when the new
// text is wholly written: a failed write keeps the player's template.
TEST_F(TemplateStoreTest, AFailedSaveKeepsTheOldTemplate) {
    uint32_t first = Save(L"\\First", 1);
    std::string firstText = TestReadFile(FilePath(SKILLS, L"\\First.txt"));
    // A folder where the replacement would go makes its write fail.
    ASSERT_TRUE(CreateDirectoryW(FilePath(SKILLS, L"\\First.txt.new").c_str(), nullptr));
    uint32_t error = 7;
    EXPECT_FALSE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, L"\\First", StoredSkill(9), &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_TRUE(Ui().empty());
    EXPECT_EQ(TestReadFile(FilePath(SKILLS, L"\\First.txt")), firstText);
    AccountTemplateDataSkill skill;
    EXPECT_TRUE(AccountCliTemplateGetSkill(first, &skill, nullptr));
    EXPECT_EQ(skill.profPrimary, 1);

    ASSERT_TRUE(RemoveDirectoryW(FilePath(SKILLS, L"\\First.txt.new").c_str()));
    EXPECT_EQ(Save(L"\\First", 9), first);
    EXPECT_NE(TestReadFile(FilePath(SKILLS, L"\\First.txt")), firstText);
    EXPECT_FALSE(Exists(SKILLS, L"\\First.txt.new"));
}

// A file in the wrong folder, or not a code at all, fails on every read and stays listed.
TEST_F(TemplateStoreTest, UnreadableFilesReportEachRead) {
    PutFile(EQUIP, L"\\Skills.txt", SkillText(StoredSkill(2)));
    PutFile(EQUIP, L"\\Empty.txt", "");
    AccountCliTemplateLoad(EQUIP);
    for (const char* name : { "Skills", "Empty" }) {
        uint32_t id = Find(EQUIP, L"\\", name);
        ASSERT_NE(id, 0u) << name;
        for (int i = 0; i < 2; ++i) {
            AccountTemplateDataEquip equip;
            memset(&equip, 0x5A, sizeof(equip));
            uint32_t error = 7;
            EXPECT_FALSE(AccountCliTemplateGetEquip(id, &equip, &error)) << name;
            EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_INVALID_CODE) << name;
            EXPECT_EQ(equip.itemCount, 0) << name;
        }
    }
    uint32_t id = Find(EQUIP, L"\\", "Skills");
    ASSERT_TRUE(DeleteFileW(FilePath(EQUIP, L"\\Skills.txt").c_str()));
    AccountTemplateDataEquip equip;
    uint32_t error = 7;
    EXPECT_FALSE(AccountCliTemplateGetEquip(id, &equip, &error));
    EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
    EXPECT_EQ(List(EQUIP, L"\\").size(), 2u);
}

// Leaving the game server keeps the player's templates: they are files of
// this machine, not state of the server, and the open template windows keep
// their lists.
TEST_F(TemplateStoreTest, AccountResetKeepsTheStore) {
    uint32_t id = Save(L"\\Kept", 5);
    AccountCliTemplateLoad(SKILLS);
    Ui();
    AccountCliReset();
    EXPECT_TRUE(Ui().empty());
    EXPECT_TRUE(AccountCliTemplateIsReady(SKILLS));
    EXPECT_STREQ(AccountCliTemplateGetName(id), L"Kept");
}

}  // namespace
