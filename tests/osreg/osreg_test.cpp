/*
 * Checks the registry and clipboard wrappers against the real Windows registry and clipboard. Each
 * registry test gets a fresh key under the user's Software key, writes values through the wrappers
 * or the raw API, and reads them back. The clipboard tests use no fixture and replace whatever
 * text the clipboard held. Output buffers are often filled with junk first, so a call that leaves
 * them untouched can be told from one that clears them.
 */
#include "vxtest.h"
#include "base/os/win32/osclipboard.h"
#include "base/os/win32/osreg.h"

#include <windows.h>

#include <string>

namespace {

// A key of its own under HKEY_CURRENT_USER\Software, removed again.
class OsReg : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's key. The
        // bare name is kept as well because OsRegGetProgramString is given it without the Software
        // prefix.
        m_name = L"VxTest" + std::to_wstring(GetCurrentProcessId());
        m_keyName = L"Software\\" + m_name;
        m_key = OsRegCreateKey(HKEY_CURRENT_USER, m_keyName.c_str(), KEY_ALL_ACCESS);
        ASSERT_NE(m_key, nullptr);
    }
    void TearDown() override {
        OsRegCloseKey(m_key);
        // This deletes only a key without subkeys, so a test that creates a child must remove it
        // before it ends.
        OsRegDeleteKey(HKEY_CURRENT_USER, m_keyName.c_str());
    }
    std::wstring m_name, m_keyName;
    HKEY         m_key = nullptr;
};

TEST_F(OsReg, StringAndDwordRoundTrip) {
    OsRegSetString(m_key, L"Name", L"Vexholm value");
    OsRegSetDword(m_key, L"Count", 0xDEADBEEF);

    wchar_t text[64];
    OsRegGetString(m_key, L"Name", 64, text);
    EXPECT_STREQ(text, L"Vexholm value");
    DWORD value = 0;
    EXPECT_TRUE(OsRegGetDword(m_key, L"Count", &value));
    EXPECT_EQ(value, 0xDEADBEEFu);

    // Wrong types and missing values give empty results.
    wcscpy(text, L"junk");
    OsRegGetString(m_key, L"Count", 64, text);
    EXPECT_STREQ(text, L"");
    value = 7;
    EXPECT_FALSE(OsRegGetDword(m_key, L"Name", &value));
    EXPECT_EQ(value, 0u);
    value = 7;
    EXPECT_FALSE(OsRegGetDword(m_key, L"Missing", &value));
    EXPECT_EQ(value, 0u);

    // A value longer than the buffer is not read at all.
    wchar_t small[5] = L"junk";
    // The value has 13 characters, so the result is an empty string and not the first four
    // characters, "Vexh".
    OsRegGetString(m_key, L"Name", 5, small);
    EXPECT_STREQ(small, L"");

    OsRegDeleteValue(m_key, L"Name");
    OsRegGetString(m_key, L"Name", 64, text);
    EXPECT_STREQ(text, L"");
}

TEST_F(OsReg, UnterminatedStringIsCut) {
    const wchar_t raw[] = {L'a', L'b', L'c'};
    // Written with the raw API to store exactly 6 bytes, three characters and no terminator. With
    // the buffer full of x, a reader that added no terminator would not give "abc".
    ASSERT_EQ(RegSetValueExW(m_key, L"Raw", 0, REG_SZ, (const BYTE*)raw, sizeof(raw)), ERROR_SUCCESS);
    wchar_t text[8];
    wmemset(text, L'x', 8);
    OsRegGetString(m_key, L"Raw", 8, text);
    EXPECT_STREQ(text, L"abc");
    // An odd byte count: the half unit is dropped.
    ASSERT_EQ(RegSetValueExW(m_key, L"Odd", 0, REG_SZ, (const BYTE*)raw, 5), ERROR_SUCCESS);
    wmemset(text, L'x', 8);
    OsRegGetString(m_key, L"Odd", 8, text);
    EXPECT_STREQ(text, L"ab");
}

TEST_F(OsReg, NullKeyIsAMissingKey) {
    wchar_t text[8] = L"junk";
    OsRegGetString(nullptr, L"Name", 8, text);
    EXPECT_STREQ(text, L"");
    DWORD value = 7;
    EXPECT_FALSE(OsRegGetDword(nullptr, L"Count", &value));
    // With a null key the output keeps its 7, whereas a missing value under an open key sets it to
    // 0.
    EXPECT_EQ(value, 7u);
    OsRegSetString(nullptr, L"Name", L"x");
    OsRegSetDword(nullptr, L"Count", 1);
    OsRegDeleteValue(nullptr, L"Name");
    OsRegCloseKey(nullptr);
    EXPECT_EQ(OsRegDeleteKey(nullptr, L"Software"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(OsRegOpenKey(HKEY_CURRENT_USER, (m_keyName + L"\\Missing").c_str(), KEY_READ), nullptr);
}

TEST_F(OsReg, ProgramStringFromTheUsersKey) {
    OsRegSetString(m_key, L"MusicDir", L"C:\\Music");
    wchar_t text[MAX_PATH];
    OsRegGetProgramString(m_name.c_str(), L"MusicDir", text, MAX_PATH);
    EXPECT_STREQ(text, L"C:\\Music");
    wcscpy(text, L"junk");
    OsRegGetProgramString(L"VxNoSuchProgram", L"MusicDir", text, MAX_PATH);
    EXPECT_STREQ(text, L"");
}

TEST_F(OsReg, DeleteKeyRemovesOnlyALeaf) {
    HKEY child = OsRegCreateKey(HKEY_CURRENT_USER, (m_keyName + L"\\Child").c_str(), KEY_ALL_ACCESS);
    ASSERT_NE(child, nullptr);
    OsRegCloseKey(child);
    // The parent must survive this call, since the child is deleted next and TearDown deletes the
    // parent.
    EXPECT_NE(OsRegDeleteKey(HKEY_CURRENT_USER, m_keyName.c_str()), ERROR_SUCCESS);
    EXPECT_EQ(OsRegDeleteKey(HKEY_CURRENT_USER, (m_keyName + L"\\Child").c_str()), ERROR_SUCCESS);
}

TEST_F(OsReg, MissingArgumentsAssert) {
    EXPECT_ASSERTION(OsRegOpenKey(nullptr, L"Software", KEY_READ), "key");
    EXPECT_ASSERTION(OsRegGetString(m_key, L"Name", 0, nullptr), "chars");
}

TEST(OsClipboard, TextRoundTripAndCut) {
    OsClipboardSetText(L"abcdefgh");
    TArray<wchar_t> text;
    // The limit of 5 includes the terminator: four characters are kept and the array counts five.
    EXPECT_STREQ(OsClipboardGetText(5, &text), L"abcd");
    EXPECT_EQ(text.Count(), 5u);

    TArray<wchar_t> whole;
    EXPECT_STREQ(OsClipboardGetText(100, &whole), L"abcdefgh");

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    TArray<wchar_t> none;
    EXPECT_STREQ(OsClipboardGetText(100, &none), L"");
    // Even with no text the array holds one element, the terminator.
    EXPECT_EQ(none.Count(), 1u);
}

TEST(OsClipboard, ArrayMustBeEmpty) {
    TArray<wchar_t> text;
    text.Add(L'x');
    EXPECT_ASSERTION(OsClipboardGetText(10, &text), "!text->Count()");
}

}  // namespace
