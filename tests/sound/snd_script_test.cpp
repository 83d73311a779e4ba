// Sound scripts: the machine on its own (a recording host, fixtures from the
// test assembler), then scripts played through the layer over a device that
// keeps real buffers.
#include "engine/sound/sndint.h"
#include "engine/sound/sndscript.h"
#include "mp3frames.h"
#include "sndscriptasm.h"
#include "sndtrackdevice.h"

#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "vxtest.h"

#include <limits.h>
#include <functional>
#include <map>
#include <set>
#include <windows.h>

namespace snd_script_test {

using sndscriptasm::Assemble;
using sndscriptasm::ScriptFile;

// Records what the script asks of the layer.
class RecordHost final : public SndScriptHost {
public:
    std::vector<int32_t> plays;
    std::vector<SndPlayInfo> playInfos;
    std::map<uint32_t, uint32_t> globals;
    bool sounds = false;
    unsigned musicStops = 0;

    void Play(SndScriptMachine* m, int32_t index) override {
        plays.push_back(index);
        playInfos.push_back(m->m_info);
    }
    void PlayMusic(SndScriptMachine*, int32_t index, const uint32_t[3]) override { plays.push_back(1000 + index); }
    bool HasSounds(SndScriptMachine*) override { return sounds; }
    void StopAllMusic() override { ++musicStops; }
    uint32_t GetVariable(uint32_t key) override { return globals[key]; }
    void SetVariable(uint32_t key, uint32_t value) override { globals[key] = value; }
};

// A machine over assembled code; the code object lives as long as the test.
class SndScriptMachineTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (SndScriptCode* c : codes)
            c->Release();
    }
    SndScriptCode* Code(const std::string& text, const std::vector<std::u16string>& names = {u"a.mp3"}) {
        const std::vector<uint8_t> bytes = Assemble(text);
        EXPECT_FALSE(bytes.empty()) << text;
        return Load(ScriptFile(names, bytes));
    }
    SndScriptCode* Load(const std::string& file, const wchar_t* path = L"C:\\snd\\x.sc") {
        SndScriptCode* c = SndScriptCodeParse(file.data(), (uint32_t)file.size(), path);
        if (c) {
            c->AddRef();
            codes.push_back(c);
        }
        return c;
    }
    void Start(const std::string& text) {
        m.Init(Code(text), {0, 0, 0}, 0.0f, 0);
    }
    uint32_t Run() { return m.Execute(&host, &random); }

    std::vector<SndScriptCode*> codes;
    SndScriptMachine m;
    RecordHost host;
    RandomLcg random = {};
};

TEST_F(SndScriptMachineTest, TheFiveInstructionScriptWaitsThenPlaysAndEnds) {
    Start("push 250\n wait\n push 0\n play\n end");
    EXPECT_EQ(250u, Run());
    EXPECT_TRUE(host.plays.empty());
    EXPECT_EQ(0u, Run());
    EXPECT_EQ(std::vector<int32_t>{0}, host.plays);
    EXPECT_EQ(-1, m.m_pc);
    EXPECT_EQ(0u, Run());  // an ended script stays ended
    EXPECT_EQ(1u, host.plays.size());
}

TEST_F(SndScriptMachineTest, WaitsOutsideTheirRangeEndTheScript) {
    const struct {
        const char* push;
        uint32_t    wait;  // 0: the script ended
    } cases[] = {
        {"push 0", 0}, {"push 1", 1}, {"push 300000", 300000}, {"push 300001", 0},
        {"push 400000", 0}, {"push -5", 0}, {"", 0},  // an empty stack ends it too
    };
    for (const auto& c : cases) {
        Start(std::string(c.push) + "\n wait\n push 0\n play");
        EXPECT_EQ(c.wait, Run()) << c.push;
        EXPECT_EQ(c.wait ? 6 : -1, m.m_pc) << c.push;  // waiting, it goes on after the wait
        EXPECT_TRUE(host.plays.empty()) << c.push;
    }
}

TEST_F(SndScriptMachineTest, ALoopWithoutAWaitEndsAfter499Instructions) {
    // Six instructions a turn: 83 whole turns and the first of the 84th.
    Start("top:\n pushr 0\n push 1\n add\n setr 0\n pop\n jmp top");
    EXPECT_EQ(0u, Run());
    EXPECT_EQ(-1, m.m_pc);
    EXPECT_EQ(83, m.m_regs[0]);
}

TEST_F(SndScriptMachineTest, RandomChoicesStayInRangeAndSkipTheExcludedValue) {
    // Instruction 39 pops lo, hi, then x: pushed as x, hi, lo.
    Start("push 2\n push 4\n push 1\n randnot\n setr 0\n end");
    std::set<int32_t> seen;
    RandomLcgSeed(&random, 7);
    for (unsigned i = 0; i < 2000; ++i) {
        m.Reset();
        Run();
        seen.insert(m.m_regs[0]);
    }
    EXPECT_EQ((std::set<int32_t>{1, 3, 4}), seen);

    // Equal bounds give the bound (no empty range to divide by); so does the
    // excluded value when it is the only one; the widest range stays in range.
    const struct {
        const char* code;
        int32_t     expected;
    } cases[] = {
        {"push 7\n push 7\n rand", 7},
        {"push 5\n push 5\n push 5\n randnot", 5},
        {"push 9\n push 3\n rand", -1},  // either order: 3 to 9
    };
    for (const auto& c : cases) {
        Start(std::string(c.code) + "\n setr 0\n end");
        for (unsigned i = 0; i < 50; ++i) {
            m.Reset();
            Run();
            if (c.expected >= 0) {
                EXPECT_EQ(c.expected, m.m_regs[0]) << c.code;
            } else {
                EXPECT_TRUE(m.m_regs[0] >= 3 && m.m_regs[0] <= 9) << m.m_regs[0];
            }
        }
    }
    Start("push -2147483648\n push 2147483647\n rand\n end");
    Run();
    EXPECT_EQ(1u, m.m_count);
}

TEST_F(SndScriptMachineTest, ResetZeroesTheLowRegistersAndKeepsTheRest) {
    std::string text;
    for (int r = 0; r < 32; ++r)
        text += "push " + std::to_string(r + 1) + "\n setr " + std::to_string(r) + "\n pop\n";
    Start(text + "push 100\n wait");
    EXPECT_EQ(100u, Run());
    m.Reset();
    EXPECT_EQ(0, m.m_pc);
    EXPECT_EQ(0u, m.m_count);
    for (int r = 0; r < 32; ++r)
        EXPECT_EQ(r < 8 ? 0 : r + 1, m.m_regs[r]) << r;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(0, m.m_stack[i]) << i;
}

TEST_F(SndScriptMachineTest, StackRegisterAndRangeRules) {
    std::string full;
    for (int i = 1; i <= 33; ++i)
        full += "push " + std::to_string(i) + "\n";
    const struct {
        std::string code;
        std::function<void(const SndScriptMachine&)> check;
    } cases[] = {
        // Pop on an empty stack gives slot 0; top on an empty stack makes it the one value.
        {"push 9\n pop\n add\n setr 1", [](const SndScriptMachine& s) { EXPECT_EQ(18, s.m_regs[1]); }},
        // A full stack ignores further pushes.
        {full, [](const SndScriptMachine& s) {
             EXPECT_EQ(32u, s.m_count);
             EXPECT_EQ(32, s.m_stack[31]);
         }},
        // Registers 32 and up are one spare cell, never a real register.
        {"push 4\n setr 200\n pop\n pushr 33\n setr 2",
         [](const SndScriptMachine& s) {
             EXPECT_EQ(4, s.m_regs[2]);
             for (int r = 0; r < 32; ++r)
                 EXPECT_EQ(r == 2 ? 4 : 0, s.m_regs[r]) << r;
         }},
        // Float pops are hundredths; out of range they take the minimum.
        {"push 50\n pan\n push 250\n pitch",
         [](const SndScriptMachine& s) {
             EXPECT_FLOAT_EQ(0.5f, s.m_info.pan);
             EXPECT_FLOAT_EQ(0.2f, s.m_info.pitch);
             EXPECT_EQ(SND_FLAG_PAN | SND_FLAG_PITCH | 1u, s.m_info.flags);
         }},
        {"push 5\n volcb", [](const SndScriptMachine& s) { EXPECT_EQ(SND_VOLUME_SILENT, s.m_info.volumeOffset); }},
        {"push 50\n vol", [](const SndScriptMachine& s) { EXPECT_EQ(-602, s.m_info.volumeOffset); }},
        // 32-bit arithmetic wraps.
        {"push 2147483647\n push 1\n add\n setr 3",
         [](const SndScriptMachine& s) { EXPECT_EQ(INT_MIN, s.m_regs[3]); }},
        // Mode 1 adds positioning unless a pan is set.
        {"push 1\n mode3d", [](const SndScriptMachine& s) { EXPECT_EQ(0x1401u, s.m_info.flags); }},
        {"push 0\n pan\n push 2\n mode3d", [](const SndScriptMachine& s) { EXPECT_EQ(SND_FLAG_PAN | 1u, s.m_info.flags); }},
        // Script variables: set, read back, 0 when missing.
        {"push 77\n push 123\n setvar\n push 123\n getvar\n setr 4\n push 5\n getvar\n setr 5",
         [](const SndScriptMachine& s) {
             EXPECT_EQ(77, s.m_regs[4]);
             EXPECT_EQ(0, s.m_regs[5]);
         }},
    };
    for (const auto& c : cases) {
        Start(c.code + "\n end");
        Run();
        SCOPED_TRACE(c.code);
        c.check(m);
    }
}

TEST_F(SndScriptMachineTest, HostileCodeEndsTheScript) {
    const char* cases[] = {
        "byte 48",                            // past the instruction set
        "byte 255",
        "byte 2\n byte 1",                    // a push cut short by the end of the code
        "byte 9\n byte 0x60\n byte 0xEA",     // a jump to 60000, far past the end
        "byte 7\n byte 0",                    // a jump without its whole offset
        "top:\n push 0\n jz top",             // a tight loop
    };
    for (const char* text : cases) {
        const std::vector<uint8_t> code = Assemble(text);
        ASSERT_FALSE(code.empty()) << text;
        m.Init(Load(ScriptFile({u"a.mp3"}, code)), {0, 0, 0}, 0.0f, 0);
        EXPECT_EQ(0u, Run()) << text;
        EXPECT_EQ(-1, m.m_pc) << text;
        EXPECT_TRUE(host.plays.empty()) << text;
    }
}

TEST_F(SndScriptMachineTest, NamesResolveInsideTheScriptsFolderOnly) {
    // An odd byte ends the table; the last name needs no terminator.
    std::string file = ScriptFile({u"a.mp3", u"..\\up.mp3", u"sub\\b.mp3", u"x..y.mp3"}, Assemble("end"));
    SndScriptCode* code = Load(file);
    ASSERT_NE(nullptr, code);
    wchar_t out[SND_SCRIPT_PATH_CHARS];
    const struct {
        int32_t        index;
        const wchar_t* expected;  // null: refused
    } cases[] = {
        {0, L"C:\\snd\\a.mp3"}, {1, nullptr}, {2, L"C:\\snd\\sub\\b.mp3"}, {3, nullptr}, {4, nullptr}, {-1, nullptr},
    };
    for (const auto& c : cases) {
        const bool ok = SndScriptResolve(code, c.index, out, SND_SCRIPT_PATH_CHARS);
        EXPECT_EQ(c.expected != nullptr, ok) << c.index;
        if (ok && c.expected) {
            EXPECT_EQ(std::wstring(c.expected), std::wstring(out)) << c.index;
        }
    }
    // Opened by archive id, the names stand alone; a name that does not fit is refused.
    SndScriptCode* byId = Load(file, TestArchiveIdName(1234).c_str());
    ASSERT_TRUE(SndScriptResolve(byId, 0, out, SND_SCRIPT_PATH_CHARS));
    EXPECT_EQ(std::wstring(L"a.mp3"), std::wstring(out));
    EXPECT_FALSE(SndScriptResolve(code, 0, out, 8));

    // A table without a final zero and with an odd byte: the last name still ends.
    HRiff riff = RiffCreate(SND_SCRIPT_RIFF_TYPE);
    TArray<uint8_t>* table = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_STRINGS);
    for (uint8_t b : {(uint8_t)'q', (uint8_t)0, (uint8_t)'r', (uint8_t)0, (uint8_t)0, (uint8_t)0, (uint8_t)'z', (uint8_t)0, (uint8_t)'z'})
        table->Add(b);
    RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_STRINGS);
    TArray<uint8_t> bytes;
    RiffSave(riff, &bytes);
    HandleClose(riff);
    SndScriptCode* odd = Load(std::string((const char*)bytes.Ptr(), bytes.Count()));
    ASSERT_NE(nullptr, odd);
    EXPECT_EQ(2u, odd->m_starts.Count());
    EXPECT_EQ(std::wstring(L"z"), std::wstring(odd->GetString(1)));
    EXPECT_EQ(1u, odd->m_code.Count());  // no code chunk: the end instruction alone

    // Not a script container at all.
    const std::string mp3(64, '\xFF');
    EXPECT_EQ(nullptr, SndScriptCodeParse(mp3.data(), (uint32_t)mp3.size(), L"C:\\a.sc"));
}

TEST_F(SndScriptMachineTest, APlayReturnsToTheStartingFlagsAndDropsTheEnvelopes) {
    m.Init(Code("push 100\n push -2000\n volenv\n push 1\n duration\n push 0\n play\n push 1\n play\n end"),
           {1, 2, 3}, 5.0f, SND_FLAG_INTERFACE | SND_FLAG_LOOPING | SND_FLAG_3D);
    EXPECT_EQ(SND_FLAG_INTERFACE | 1u, m.m_initialFlags);  // the context keeps few of the flags
    Run();
    ASSERT_EQ(2u, host.playInfos.size());
    EXPECT_EQ(SND_FLAG_INTERFACE | SND_FLAG_TIMED | SND_FLAG_VOLUME | SND_FLAG_VOLUME_ENVELOPE | 1u,
              host.playInfos[0].flags);
    EXPECT_EQ(1u, host.playInfos[0].duration);
    EXPECT_EQ(SND_FLAG_INTERFACE | 1u, host.playInfos[1].flags);
    EXPECT_TRUE(m.m_envelopes.volume.IsEmpty());
}

}  // namespace snd_script_test
