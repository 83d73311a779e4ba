// The account client tests' fixture: the game tests' own (fresh module
// contexts, the server's messages through the codec) with the account
// messages registered, every account and template UI message recorded as
// "<name> <payload>", and the template folders of the test program's own
// data folder emptied before and after each test (never the host's
// Documents: the test main points the data folder into testdata\).
#pragma once

#include "gameharness.h"

#include "vx/account/acctcliint.h"
#include "vx/uimsg/uimsg.h"

#include "engine/frame/frtree.h"

#include <windows.h>

#include <string>
#include <vector>

namespace acct {

// Records UI messages as text, so that a test can compare whole sequences as lists of strings.
// SetUp subscribes a frame to the messages, Proc turns each one delivered into a line through
// Describe and appends it to m_ui, and Ui hands the lines over. Proc is static and finds its test
// through s_current, so only one fixture can be live at a time. The path helpers all build on
// Folder, so they look at the same files on disk that the store reads and writes.
class AccountTest : public game::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // Clears what a run that ended before its TearDown may have left behind.
        TestRemoveTree(TestDataDir() + L"Templates");
        AccountCliMsgRegister();
        // Set before the frame is created, so Proc has a fixture to record into from the first
        // message on.
        s_current = this;
        m_frame = FrameCreate(0, 0, 0, Proc, 0, nullptr);
        // A message needs both an entry here and a case in Describe: with the entry alone it is
        // recorded as "?".
        for (uint32_t id : { UI_MSG_ACCOUNT_UNLOCK_CHANGED, UI_MSG_TEMPLATE_ADDED, UI_MSG_TEMPLATE_REMOVED,
                             UI_MSG_TEMPLATES_LOADED, UI_MSG_TEMPLATE_CHANGED, UI_MSG_ACCOUNT_HERO_LOCKED,
                             UI_MSG_ACCOUNT_PVP_UNLOCK_REMOVED, UI_MSG_ACCOUNT_SKILL_LOCKED,
                             UI_MSG_ACCOUNT_HERO_UNLOCKED, UI_MSG_ACCOUNT_HEROES_CHANGED,
                             UI_MSG_ACCOUNT_PVP_UNLOCK_ADDED, UI_MSG_SKILL_UNLOCKED, UI_MSG_ACCOUNT_SKILLS_CHANGED,
                             UI_MSG_ACCOUNT_TEXT, UI_MSG_ACCOUNT_PVP_UNLOCKS_LOADED })
            FrameMsgSubscribe(m_frame, id);
    }
    void TearDown() override {
        // The frame goes while the fixture and the base's contexts still exist; after that Proc
        // finds a null s_current and records nothing.
        FrameDestroy(m_frame);
        s_current = nullptr;
        AccountCliMsgUnregister();
        GameTest::TearDown();
        TestRemoveTree(TestDataDir() + L"Templates");
    }

    // The UI messages since the last call.
    std::vector<std::string> Ui() {
        std::vector<std::string> out;
        // The swap leaves m_ui empty, so a test can also call this just to drop the messages of
        // its preparation.
        out.swap(m_ui);
        return out;
    }

    // A type folder's full path, and a file below it ("\Set1\Alpha.txt").
    static std::wstring Folder(unsigned type) {
        wchar_t path[MAX_PATH];
        EXPECT_TRUE(AccountCliTemplateGetFolder(type, path, MAX_PATH));
        return path;
    }
    // The folder comes without a trailing separator, so `below` must begin with one.
    static std::wstring FilePath(unsigned type, const std::wstring& below) { return Folder(type) + below; }
    static void PutFile(unsigned type, const std::wstring& below, const std::string& text) {
        std::wstring path = FilePath(type, below);
        // Creates each missing parent in turn, starting below the data folder; CreateDirectoryW
        // just fails on those that exist. For "\Set1\Alpha.txt" the last one made is Set1, as no
        // separator follows the file name.
        for (size_t at = path.find_first_of(L"\\/", TestDataDir().size()); at != std::wstring::npos;
             at = path.find_first_of(L"\\/", at + 1))
            CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
        // A failed assertion returns from this helper only; the calling test runs on.
        ASSERT_TRUE(TestWriteFile(path, text.data(), text.size()));
    }
    static bool Exists(unsigned type, const std::wstring& below) {
        // Folders count as existing too, not just files.
        return GetFileAttributesW(FilePath(type, below).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

private:
    static int32_t Proc(const FrameMsgHdr* hdr, const void* payload, void*) {
        // The frame also gets messages below UI_MSG_BASE, which are not the interface's and stay
        // out of the record.
        if (!s_current || hdr->msgId < UI_MSG_BASE)
            return 0;
        s_current->m_ui.push_back(Describe(hdr->msgId, payload));
        return 1;
    }
    // Tests match these strings exactly, and some parse the id after the space, so a changed
    // format breaks them. Feature 2 with total 5 and used 3 gives "Feature 2 5 3".
    static std::string Describe(uint32_t msgId, const void* payload) {
        // Each id payload is its one word.
        auto id = [&](const char* name) { return std::string(name) + " " + std::to_string(*(const uint32_t*)payload); };
        switch (msgId) {
            case UI_MSG_ACCOUNT_UNLOCK_CHANGED: {
                const UiMsgAccountFeature* m = (const UiMsgAccountFeature*)payload;
                return "Feature " + std::to_string(m->featureId) + " " + std::to_string(m->total) + " " +
                       std::to_string(m->used);
            }
            case UI_MSG_TEMPLATE_ADDED: return id("Added");
            case UI_MSG_TEMPLATE_REMOVED: return id("Removed");
            case UI_MSG_TEMPLATES_LOADED: return id("Loaded");
            case UI_MSG_TEMPLATE_CHANGED: return id("Changed");
            case UI_MSG_ACCOUNT_HERO_LOCKED: return id("HeroLocked");
            case UI_MSG_ACCOUNT_PVP_UNLOCK_REMOVED: return id("PvpRemoved");
            case UI_MSG_ACCOUNT_SKILL_LOCKED: return id("SkillLocked");
            case UI_MSG_SKILL_UNLOCKED: return id("SkillUnlocked");
            case UI_MSG_ACCOUNT_HERO_UNLOCKED: {
                const UiMsgAccountHero* m = (const UiMsgAccountHero*)payload;
                return "HeroUnlocked " + std::to_string(m->heroId) + " " + std::to_string(m->value) + " " +
                       std::to_string(m->appearance[0]) + " " + std::to_string(m->appearance[1]);
            }
            case UI_MSG_ACCOUNT_PVP_UNLOCK_ADDED: {
                const UiMsgAccountPvpUnlock* m = (const UiMsgAccountPvpUnlock*)payload;
                return "PvpAdded " + std::to_string(m->unlockIndex) + " " + game::Narrow(m->name) + " " +
                       game::Narrow(m->description) + " " + std::to_string(m->rowWord);
            }
            // The payload is not read for the messages that have only a name.
            case UI_MSG_ACCOUNT_HEROES_CHANGED: return "HeroesChanged";
            case UI_MSG_ACCOUNT_SKILLS_CHANGED: return "SkillsChanged";
            case UI_MSG_ACCOUNT_PVP_UNLOCKS_LOADED: return "PvpLoaded";
            case UI_MSG_ACCOUNT_TEXT: return "Text " + game::Narrow((const wchar_t*)payload);
            default: return "?";
        }
    }

    static inline AccountTest* s_current = nullptr;
    FrameId m_frame = 0;
    std::vector<std::string> m_ui;
};

}  // namespace acct
