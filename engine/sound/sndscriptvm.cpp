// The sound-script machine: reading script files and running their byte
// code.  Free of the rest of the layer (see sndscript.h): the fuzzer and the
// benchmark run it with hosts of their own.
#include "engine/sound/sndscript.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/mem.h"
#include "base/rtl/riff.h"
#include "base/rtl/str.h"

namespace {

// What the machine can say about a pop: the value, and whether a rule had to
// stand in for it (which ends instruction 11).
struct Popped {
    // Filled in even when bad is set, so callers that ignore the flag still get a defined number.
    int32_t value;
    bool    bad;
};

// The operand rules for Execute, working directly on the machine's stack and registers. It has no
// state of its own, so a script can leave at a wait and resume under a new Runner. No operation
// here fails: an empty or full stack, a value out of range or a high register number each has a
// fixed outcome, which is why most instructions do no checks themselves.
class Runner {
public:
    Runner(SndScriptMachine* m) : m_m(m) {}

    // An empty stack gives whatever slot 0 last held and the count stays at 0.
    Popped Pop() {
        if (!m_m->m_count)
            return {m_m->m_stack[0], true};
        return {m_m->m_stack[--m_m->m_count], false};
    }
    int32_t PopValue() { return Pop().value; }
    // A value pushed onto a full stack is dropped.
    void Push(int32_t v) {
        if (m_m->m_count < SND_SCRIPT_STACK)
            m_m->m_stack[m_m->m_count++] = v;
    }
    // On an empty stack this claims slot 0 with its old content, so the reference is always valid.
    // With just 5 on the stack, instruction 4 pops 5, Top brings the same slot back, and the
    // result is 10.
    int32_t& Top() {
        if (!m_m->m_count)
            m_m->m_count = 1;
        return m_m->m_stack[m_m->m_count - 1];
    }
    // A value outside the range becomes lo, not the nearest end: a volume of 50 where 0 is the
    // highest turns into SND_VOLUME_SILENT. An in-range value from an empty stack still carries
    // its bad mark.
    Popped PopRange(int32_t lo, int32_t hi) {
        Popped p = Pop();
        if (p.value < lo || p.value > hi)
            return {lo, true};
        return p;
    }
    // Scripts give fractions in hundredths. For pitch, 150 becomes 1.5, while 250 is past 2.0 and
    // falls back to the low end, 0.2.
    float PopFloat(float lo, float hi) {
        const float v = (float)PopValue() / 100.0f;
        return v < lo || v > hi ? lo : v;
    }
    // Register numbers 32 to 255 share the one spare slot, so a write to 40 can be read back
    // through 200.
    int32_t& Reg(uint8_t r) { return r < SND_SCRIPT_REGISTERS ? m_m->m_regs[r] : m_m->m_spare; }

private:
    SndScriptMachine* m_m;
};

// Instruction lengths; 0 for opcodes past the set (they end the script).
constexpr uint8_t LENGTHS[SND_SCRIPT_OPCODES] = {
    2, 2, 5, 1, 1, 1, 1, 3, 3, 3, 1, 1, 1, 1, 1, 1,  // 0-15
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 16-31
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 32-47
};

uint16_t Read16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
// Built byte by byte because operands follow the opcode at any alignment. The unsigned casts keep
// the top byte's shift from overflowing a signed int.
int32_t Read32(const uint8_t* p) { return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24); }

// 32-bit signed arithmetic that wraps.
int32_t Add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
int32_t Sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }

// Past the cap the key is dropped, but the caller has already popped its operands, so the stack
// stays in step.
template <class T> void AddKey(SndEnvelope<T>* e, T value, uint32_t time) {
    if (e->KeyCount() < SND_SCRIPT_MAX_ENVELOPE_KEYS)
        e->AddKey(value, time);
}

}  // namespace

const wchar_t* SndScriptCode::GetString(int32_t index) const {
    if (index < 0 || (uint32_t)index >= m_starts.Count())
        return nullptr;
    return m_strings.Ptr() + m_starts[(unsigned)index];
}

// The chunks are copied into the code object's own arrays, so it no longer needs the caller's
// memory after the return.
SndScriptCode* SndScriptCodeParse(const void* data, uint32_t bytes, const wchar_t* path) {
    if (RiffGetType(bytes, data) != SND_SCRIPT_RIFF_TYPE)
        return nullptr;
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    if (!riff)
        return nullptr;
    SndScriptCode* code = new SndScriptCode;
    uint32_t codeBytes = 0;
    if (const void* p = RiffChunkLock(riff, SND_SCRIPT_CHUNK_CODE, &codeBytes)) {
        code->m_code.Assign(static_cast<const uint8_t*>(p), codeBytes);
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_CODE);
    }
    // Opcode 10 ends a script. Code that runs off its last instruction stops here, and a file
    // without a code chunk consists of just this byte.
    code->m_code.Add(10);
    uint32_t tableBytes = 0;
    if (const void* p = RiffChunkLock(riff, SND_SCRIPT_CHUNK_STRINGS, &tableBytes)) {
        // An odd last byte is no character.
        const unsigned chars = tableBytes / 2;
        code->m_strings.SetCount(chars);
        if (chars)
            MemCopy(code->m_strings.Ptr(), p, chars * 2);
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_STRINGS);
    }
    // Names end at each zero; characters after the last one make a last name.
    const unsigned chars = code->m_strings.Count();
    // Empty names keep their place, so later indices do not shift: the characters a, 0, 0, b give
    // starts 0, 2 and 3, with name 1 empty.
    for (unsigned at = 0; at < chars;) {
        code->m_starts.Add(at);
        while (at < chars && code->m_strings[at])
            ++at;
        ++at;
    }
    // Closes a last name that had no zero of its own. It is added after the scan so that it does
    // not count as another name.
    code->m_strings.Add(0);
    HandleClose(riff);

    if (path && !ExtractArchiveFileId(path)) {
        const wchar_t* slash = nullptr;
        for (const wchar_t* c = path; *c; ++c)
            if (*c == L'\\' || *c == L'/')
                slash = c;
        // The length with the separator must leave room for the ending zero, hence + 2 in the
        // copy: for "a\b.x" the slash is at 1 and three characters are written, "a\" and the zero.
        // A directory that is too long leaves m_dir empty.
        if (slash && (unsigned)(slash - path) + 1 < SND_SCRIPT_PATH_CHARS)
            StrCopy(code->m_dir, path, (unsigned)(slash - path) + 2);
    }
    return code;
}

bool SndScriptResolve(const SndScriptCode* code, int32_t index, wchar_t* out, unsigned outChars) {
    const wchar_t* name = code->GetString(index);
    // Two dots are refused anywhere in the name, so "a..b" fails as well as a step to a parent
    // directory.
    if (!name || !name[0] || StrStr(name, L".."))
        return false;
    const unsigned dir = StrLen(code->m_dir);
    // The 1 is for the ending zero: with 260 characters of room, a directory of 10 takes a name of
    // up to 249.
    if (dir + StrLen(name) + 1 > outChars)
        return false;
    StrCopy(out, code->m_dir, outChars);
    StrCopy(out + dir, name, outChars - dir);
    return true;
}

int32_t SndScriptRandom(RandomLcg* random, int32_t lo, int32_t hi) {
    if (hi < lo) {
        const int32_t t = lo;
        lo = hi;
        hi = t;
    }
    // Returns without a draw, so a one-value range leaves the shared sequence where it was.
    if (lo == hi)
        return lo;
    // The distance is taken unsigned because it may not fit an int: -2000000000 to 2000000000
    // spans 4000000000. Adding the draw to lo wraps back into range, so for -3 to 4 the span is 7
    // and a draw of 5 gives 2.
    const uint32_t span = (uint32_t)hi - (uint32_t)lo;
    return (int32_t)((uint32_t)lo + RandomLcgRange(random, 0, span));
}

// The code is borrowed: whoever owns the machine must keep it alive for as long as the machine
// runs.
void SndScriptMachine::Init(const SndScriptCode* code, const Vec3& position, float distanceScale, uint32_t flags) {
    m_code = code;
    m_info = SndPlayInfo();
    m_info.position = position;
    m_info.distanceScale = distanceScale;
    m_info.flags = m_initialFlags = (flags & SND_SCRIPT_CONTEXT_FLAGS) | 1;
    m_mode3d = SND_SCRIPT_NO_MODE;
    m_envIndex = -1;
    m_notify = false;
    m_pc = 0;
    m_count = 0;
    MemZero(m_stack, sizeof(m_stack));
    MemZero(m_regs, sizeof(m_regs));
    m_vars.Clear();
}

// Clearing the first eight stack slots is enough, since with the count at 0 an empty pop reads
// slot 0 and pushes overwrite the rest. Script variables and the play description are kept.
void SndScriptMachine::Reset() {
    m_pc = 0;
    m_count = 0;
    for (unsigned i = 0; i < 8; ++i)
        m_stack[i] = m_regs[i] = 0;
}

// A key already present is updated even when the table is full; only new keys are dropped at the
// cap.
void SndScriptMachine::SetVariable(uint32_t key, int32_t value) {
    for (Variable& v : m_vars) {
        if (v.key == key) {
            v.value = value;
            return;
        }
    }
    if (m_vars.Count() < SND_SCRIPT_MAX_VARIABLES)
        m_vars.Add(Variable{key, value});
}

// An unset key reads as 0, the same as one that was set to 0.
int32_t SndScriptMachine::GetVariable(uint32_t key) const {
    for (const Variable& v : m_vars)
        if (v.key == key)
            return v.value;
    return 0;
}

// Pan, pitch, volume and similar settings thus hold for one play. Only their flags are reset;
// fields such as distanceScale and category keep their values for the next one.
void SndScriptMachine::AfterPlay() {
    m_info.flags = m_initialFlags;
    m_envelopes.volume.Clear();
    m_envelopes.pitch.Clear();
    m_envelopes.pan.Clear();
}

// Everything needed to resume lives in the machine, so after a wait the next call carries on at
// m_pc with the same stack and registers.
uint32_t SndScriptMachine::Execute(SndScriptHost* host, RandomLcg* random) {
    if (NEVER(!m_code))
        return 0;
    const uint8_t* code = m_code->m_code.Ptr();
    const uint32_t size = m_code->m_code.Count();
    Runner r(this);
    // A reference, because host->Play and AfterPlay change the same field while the loop runs.
    uint32_t& flags = m_info.flags;
    // The budget is per call, so a loop with a wait in it can go on indefinitely, while one
    // without is ended after 499 instructions.
    for (unsigned steps = 0; m_pc >= 0; ++steps) {
        if (steps >= SND_SCRIPT_MAX_STEPS) {
            m_pc = -1;
            break;
        }
        const uint32_t pc = (uint32_t)m_pc;
        // The order matters: the position is checked before the opcode is read, and the opcode
        // before it indexes LENGTHS. Instruction 2 takes 5 bytes, so with 3 left it ends the
        // script instead of reading past the code.
        if (pc >= size || code[pc] >= SND_SCRIPT_OPCODES || size - pc < LENGTHS[code[pc]]) {
            m_pc = -1;
            break;
        }
        const uint8_t* in = code + pc;
        // Moved on before the switch so that jumps can simply overwrite it. Their targets are
        // absolute offsets, checked at the top of the next step.
        m_pc = (int32_t)(pc + LENGTHS[in[0]]);
        switch (in[0]) {
        case 0: r.Push(r.Reg(in[1])); break;
        case 1: r.Reg(in[1]) = r.Top(); break;
        // The value stays on the stack; instruction 3 is what drops it.
        case 2: r.Push(Read32(in + 1)); break;
        case 3: r.Pop(); break;
        case 4: { const int32_t a = r.PopValue(); r.Top() = Add(r.Top(), a); break; }
        // The value popped first is the right-hand operand: pushing 7 and then 3 leaves 4 here,
        // and 0 for the comparison in instruction 6.
        case 5: { const int32_t a = r.PopValue(); r.Top() = Sub(r.Top(), a); break; }
        case 6: { const int32_t a = r.PopValue(); r.Top() = r.Top() < a; break; }
        case 7: if (!r.PopValue()) m_pc = Read16(in + 1); break;
        case 8: if (r.PopValue()) m_pc = Read16(in + 1); break;
        case 9: m_pc = Read16(in + 1); break;
        case 10: m_pc = -1; break;
        case 11: {
            const Popped p = r.PopRange(1, (int32_t)SND_SCRIPT_MAX_WAIT_MS);
            // A wait of 0, a negative one, one over 300000 or an empty stack ends the script
            // rather than letting it spin without a delay.
            if (p.bad) {
                m_pc = -1;
                break;
            }
            return (uint32_t)p.value;
        }
        case 12: {
            const int32_t a = r.PopValue();
            const int32_t b = r.PopValue();
            r.Push(SndScriptRandom(random, a, b));
            break;
        }
        case 13:
            host->Play(this, r.PopValue());
            // Runs even if the host played nothing, so settings meant for a failed play do not
            // leak into the next.
            AfterPlay();
            break;
        case 14:
            m_info.pan = r.PopFloat(-1.0f, 1.0f);
            flags |= SND_FLAG_PAN;
            break;
        case 15:
            // Instruction 23 writes the same field directly in centibels, so the later of the two
            // decides.
            m_info.volumeOffset = SndLinearToCentibels(r.PopFloat(0.0f, 1.0f));
            flags |= SND_FLAG_VOLUME;
            break;
        case 16:
            m_info.pitch = r.PopFloat(0.2f, 2.0f);
            flags |= SND_FLAG_PITCH;
            break;
        case 17: {
            const int32_t mode = r.PopValue();
            // The operand is popped in any case, but pan already set for this play keeps the mode
            // flags out.
            if ((mode == 1 || mode == 2) && !(flags & SND_FLAG_PAN))
                flags |= mode == 1 ? 0x1400 : 0x1C00;
            break;
        }
        case 18: r.PopRange(0, 4); break;
        case 19: {
            const int32_t n = r.PopValue();
            m_info.duration = (uint32_t)n;
            // Zero means loop; any other value is the duration.
            flags |= n ? SND_FLAG_TIMED : SND_FLAG_LOOPING;
            break;
        }
        case 20: {
            flags |= SND_FLAG_VOLUME | SND_FLAG_VOLUME_ENVELOPE;
            // The value is on top with its time beneath. It is popped in a statement of its own
            // because C++ does not fix the order in which arguments are evaluated.
            const int32_t v = r.PopRange(SND_VOLUME_SILENT, 0).value;
            AddKey(&m_envelopes.volume, v, (uint32_t)r.PopValue());
            break;
        }
        case 21: {
            flags |= SND_FLAG_PAN | SND_FLAG_PAN_ENVELOPE;
            const float v = r.PopFloat(-1.0f, 1.0f);
            AddKey(&m_envelopes.pan, v, (uint32_t)r.PopValue());
            break;
        }
        case 22: {
            flags |= SND_FLAG_PITCH | SND_FLAG_PITCH_ENVELOPE;
            const float v = r.PopFloat(0.2f, 2.0f);
            AddKey(&m_envelopes.pitch, v, (uint32_t)r.PopValue());
            break;
        }
        case 23:
            m_info.volumeOffset = r.PopRange(SND_VOLUME_SILENT, 0).value;
            flags |= SND_FLAG_VOLUME;
            break;
        case 24:
            flags = (flags & ~SND_FLAG_TYPE_MASK) | SND_FLAG_CATEGORY;
            m_info.category = (uint32_t)r.PopValue();
            // The category decides the type. Should that be 3, CLayerHost::Play treats the next
            // instruction 13 as music.
            flags |= host->CategoryType(m_info.category) & SND_FLAG_TYPE_MASK;
            break;
        case 25: r.Push((int32_t)host->GetVariable(SND_KEY_MUSIC_SELECT_1)); break;
        case 26: {
            // The name index is on top, followed by the request words from first to third.
            const int32_t index = r.PopValue();
            uint32_t words[3];
            for (uint32_t& w : words)
                w = (uint32_t)r.PopValue();
            flags = (flags & ~SND_FLAG_TYPE_MASK) | 3;
            host->PlayMusic(this, index, words);
            break;
        }
        case 27:
            if (host->HasSounds(this)) {
                // Points back at this same instruction, so each later run tests again and the
                // script passes only once nothing is held.
                m_pc = (int32_t)pc;
                return SND_SCRIPT_BUSY_WAIT_MS;
            }
            break;
        case 28: { const int32_t a = r.PopValue(); r.Top() = r.Top() == a; break; }
        case 29:
            m_envIndex = r.PopValue();
            m_notify = true;
            break;
        case 30: r.Push(host->MusicAlive(this)); break;
        case 31: host->StopAllMusic(); break;
        case 32: host->SetMusicState((uint32_t)r.PopValue()); break;
        // Pushes the masked bit itself, which fits the zero tests of instructions 7 and 8 but need
        // not equal 1.
        case 33: r.Push((int32_t)(flags & SND_FLAG_INTERFACE)); break;
        case 34: r.Push((int32_t)host->GetVariable(SND_KEY_MUSIC_SELECT_2)); break;
        case 35: {
            // The mask keeps the shift within 0 to 31: 35 selects bit 3, and the result is then 8
            // or 0.
            const uint32_t n = (uint32_t)r.PopValue() & 31;
            r.Push((int32_t)(host->GetVariable(SND_KEY_MUSIC_SELECT_2) & (1u << n)));
            break;
        }
        case 36: flags |= SND_FLAG_FILTER; break;
        case 37: host->CallCallback((uint32_t)r.PopValue()); break;
        case 38: host->FadeOutMusic((uint32_t)r.PopValue()); break;
        case 39: {
            int32_t lo = r.PopValue();
            int32_t hi = r.PopValue();
            const int32_t x = r.PopValue();
            if (hi < lo) {
                const int32_t t = lo;
                lo = hi;
                hi = t;
            }
            // Held in 64 bits because stepping past hi below could overflow an int.
            int64_t v = SndScriptRandom(random, lo, hi);
            // Steps away from the value to avoid, wrapping past hi to lo. With lo 1, hi 4 and x 3,
            // a draw of 3 has room 2; a step of 2 gives 5, which wraps to 1. If lo and hi both
            // equal x there is no other value, and the wrap gives x back.
            if (v == x) {
                const int64_t room = (int64_t)hi - lo - 1;
                const uint32_t most = room > 1 ? (uint32_t)(room < 0x7FFFFFFF ? room : 0x7FFFFFFF) : 1;
                v += RandomLcgRange(random, 1, most);
                if (v > hi)
                    v = v + lo - hi - 1;
            }
            r.Push((int32_t)v);
            break;
        }
        case 40: { const int32_t a = r.PopValue(); r.Top() = r.Top() != a; break; }
        case 41: {
            const int32_t type = r.PopValue();
            const float scale = (float)r.PopValue() / 100.0f;
            host->SetTypeScale(type, scale, (uint32_t)r.PopValue());
            break;
        }
        case 42: {
            const float level = (float)r.PopValue() / 100.0f;
            host->FadeEnvironment(level, (uint32_t)r.PopValue());
            break;
        }
        case 43: m_info.distanceScale = (float)r.PopValue() * 12.0f; break;
        case 44: {
            const uint32_t key = (uint32_t)r.PopValue();
            // The key is on top and the value below it. These variables belong to this machine,
            // while instructions 46 and 47 go to the host's.
            SetVariable(key, r.PopValue());
            break;
        }
        case 45: r.Push(GetVariable((uint32_t)r.PopValue())); break;
        case 46: {
            const uint32_t key = (uint32_t)r.PopValue();
            host->SetVariable(key, (uint32_t)r.PopValue());
            break;
        }
        case 47: r.Push((int32_t)host->GetVariable((uint32_t)r.PopValue())); break;
        default: m_pc = -1; break;
        }
    }
    // The loop falls out only with m_pc at -1, so 0 here means the script has ended and not that
    // it wants to run again at once.
    return 0;
}
