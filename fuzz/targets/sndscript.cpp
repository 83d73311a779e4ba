// Sound scripts from arbitrary bytes.  An even first byte: the rest is a
// whole script file (a chunked container: string table and byte code).  An
// odd one: the next two bytes are the string table's length, the table
// follows and the rest is byte code, put into a container here.  The script
// then runs up to 64 times with a host that resolves every name it plays and
// answers from the input; the machine must stay within its stack, its code
// and its bounded waits.
#include "engine/sound/sndscript.h"
#include "base/rtl/err.h"
#include "base/rtl/riff.h"

#include <stdint.h>
#include <string.h>

namespace {

class FuzzHost final : public SndScriptHost {
public:
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t at = 0;

    uint32_t Next() {
        if (!size)
            return 0;
        const uint32_t v = bytes[at % size] * 0x01010101u ^ (uint32_t)at;
        ++at;
        return v;
    }
    void Resolve(SndScriptMachine* m, int32_t index) {
        wchar_t path[SND_SCRIPT_PATH_CHARS];
        if (SndScriptResolve(m->m_code, index, path, SND_SCRIPT_PATH_CHARS)) {
            unsigned n = 0;
            while (n < SND_SCRIPT_PATH_CHARS && path[n])
                ++n;
            ASSERT_TEXT(n > 0 && n < SND_SCRIPT_PATH_CHARS, "a resolved name is terminated inside its buffer");
            for (unsigned i = 0; i + 1 < n; ++i)
                ASSERT_TEXT(!(path[i] == L'.' && path[i + 1] == L'.'), "no resolved name holds \"..\"");
        }
    }
    void Play(SndScriptMachine* m, int32_t index) override { Resolve(m, index); }
    void PlayMusic(SndScriptMachine* m, int32_t index, const uint32_t*) override { Resolve(m, index); }
    bool HasSounds(SndScriptMachine*) override { return Next() & 1; }
    bool MusicAlive(SndScriptMachine*) override { return Next() & 1; }
    uint32_t GetVariable(uint32_t) override { return Next(); }
    uint32_t CategoryType(uint32_t) override { return Next(); }
};

SndScriptCode* Build(const uint8_t* data, size_t size) {
    if (!(data[0] & 1))
        return SndScriptCodeParse(data + 1, (uint32_t)size - 1, L"C:\\sounds\\fuzz.sc");
    if (size < 3)
        return nullptr;
    const size_t table = (size_t)(data[1] | data[2] << 8) < size - 3 ? (size_t)(data[1] | data[2] << 8) : size - 3;
    HRiff riff = RiffCreate(SND_SCRIPT_RIFF_TYPE);
    TArray<uint8_t>* strings = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_STRINGS);
    strings->Assign(data + 3, (unsigned)table);
    RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_STRINGS);
    TArray<uint8_t>* code = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_CODE);
    code->Assign(data + 3 + table, (unsigned)(size - 3 - table));
    RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_CODE);
    TArray<uint8_t> file;
    RiffSave(riff, &file);
    HandleClose(riff);
    SndScriptCode* c = SndScriptCodeParse(file.Ptr(), file.Count(), L"\\\\server\\share\\fuzz.sc");
    ASSERT_TEXT(c, "a built container is a script");
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16)
        return 0;
    SndScriptCode* code = Build(data, size);
    if (!code)
        return 0;
    code->AddRef();
    ASSERT_TEXT(code->m_code.Count() >= 1 && code->m_code.Last() == 10, "the code ends with an end instruction");
    ASSERT_TEXT(code->m_strings.Count() >= 1 && code->m_strings.Last() == 0, "the table ends with a zero");
    for (unsigned i = 0; i < code->m_starts.Count(); ++i)
        ASSERT_TEXT(code->m_starts[i] < code->m_strings.Count(), "every name starts inside the table");

    static SndScriptMachine m;
    FuzzHost host;
    host.bytes = data;
    host.size = size;
    RandomLcg random;
    RandomLcgSeed(&random, (uint32_t)size);
    m.Init(code, {1, 2, 3}, 1.0f, data[0] * 0x01010101u);
    for (unsigned run = 0; run < 64 && m.m_pc >= 0; ++run) {
        const uint32_t wait = m.Execute(&host, &random);
        ASSERT_TEXT(m.m_count <= SND_SCRIPT_STACK, "the stack stays within its 32 values");
        ASSERT_TEXT(m.m_pc == -1 || (uint32_t)m.m_pc < code->m_code.Count() || wait, "a running script points into its code");
        ASSERT_TEXT(wait <= SND_SCRIPT_MAX_WAIT_MS, "waits stay bounded");
        ASSERT_TEXT(m.m_vars.Count() <= SND_SCRIPT_MAX_VARIABLES, "variables stay bounded");
        ASSERT_TEXT(m.m_envelopes.volume.KeyCount() <= SND_SCRIPT_MAX_ENVELOPE_KEYS + 1, "envelopes stay bounded");
        if (run == 31)
            m.Reset();
        m.AfterPlay();
    }
    code->Release();
    return 0;
}
