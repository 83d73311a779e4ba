// Inside the sound layer: sound scripts.  A script file is a chunked
// container of type 8 holding a string table of file names (chunk 1) and
// byte code (chunk 2).  The machine that runs the code is free of the layer:
// everything an instruction does outside the machine goes through a host,
// so the tests, the fuzzer and the benchmark run it on their own.
//
// The code is outside data.  Every instruction is bounded: a fetch that would
// pass the end of the code, an unknown opcode or 499 instructions in one run
// end the script; stack, register and range errors fall back to neutral
// values; a string index outside the table, or a name holding "..", plays
// nothing; envelopes and script variables stop growing at fixed caps.
#pragma once

#include "engine/sound/sndint.h"
#include "base/rtl/random.h"

#include <stdint.h>

constexpr unsigned SND_SCRIPT_RIFF_TYPE = 8;
constexpr uint32_t SND_SCRIPT_CHUNK_STRINGS = 1;
constexpr uint32_t SND_SCRIPT_CHUNK_CODE = 2;
constexpr unsigned SND_SCRIPT_OPCODES = 48;
constexpr unsigned SND_SCRIPT_STACK = 32;
constexpr unsigned SND_SCRIPT_REGISTERS = 32;
constexpr unsigned SND_SCRIPT_MAX_STEPS = 499;
constexpr unsigned SND_SCRIPT_MAX_VARIABLES = 256;
constexpr unsigned SND_SCRIPT_MAX_ENVELOPE_KEYS = 1024;
constexpr uint32_t SND_SCRIPT_MAX_WAIT_MS = 300000;
constexpr uint32_t SND_SCRIPT_BUSY_WAIT_MS = 500;  // instruction 27 while sounds play
constexpr uint32_t SND_SCRIPT_ALIVE_MS = 100;      // ended, its sounds still playing
constexpr uint32_t SND_SCRIPT_CONTEXT_FLAGS = 0x8001A000;
constexpr uint32_t SND_SCRIPT_NO_MODE = 3;          // the 3D mode before the first play
constexpr unsigned SND_SCRIPT_PATH_CHARS = 260;

// The code of one script file.
class SndScriptCode final : public CHandleObject {
public:
    TArray<uint8_t>  m_code;     // the chunk's bytes and one end instruction
    TArray<wchar_t>  m_strings;  // the names, each ended by a zero, and a final zero
    TArray<uint32_t> m_starts;   // where each name starts in m_strings
    wchar_t          m_dir[SND_SCRIPT_PATH_CHARS] = {};  // with its final separator; empty for archive ids

    // Name i, or null when the index is outside the table.
    const wchar_t* GetString(int32_t index) const;
};

// Reads a script file held in memory; null when it is no script container
// (a missing code chunk is an empty script).  `path` gives the directory the
// names are relative to; an archive file-id path gives none.
SndScriptCode* SndScriptCodeParse(const void* data, uint32_t bytes, const wchar_t* path);

// Joins name i to the code's directory: false when there is no such name,
// it holds "..", or the result does not fit.
bool SndScriptResolve(const SndScriptCode* code, int32_t index, wchar_t* out, unsigned outChars);

// What a script does outside its machine; every call does nothing (and
// gives 0) unless a host says otherwise.
class SndScriptMachine;
class SndScriptHost {
public:
    // Instruction 13: plays name `index` with the machine's description (and
    // as music when its type is 3).
    virtual void     Play(SndScriptMachine*, int32_t) {}
    // Instruction 26: music from name `index` with the request words.
    virtual void     PlayMusic(SndScriptMachine*, int32_t, const uint32_t[3]) {}
    virtual bool     HasSounds(SndScriptMachine*) { return false; }  // started sounds or music
    virtual bool     MusicAlive(SndScriptMachine*) { return false; }
    virtual void     StopAllMusic() {}
    virtual void     FadeOutMusic(uint32_t) {}
    virtual void     SetMusicState(uint32_t) {}
    virtual void     CallCallback(uint32_t) {}
    virtual void     SetTypeScale(int32_t, float, uint32_t) {}
    virtual void     FadeEnvironment(float, uint32_t) {}
    virtual uint32_t GetVariable(uint32_t) { return 0; }
    virtual void     SetVariable(uint32_t, uint32_t) {}
    virtual uint32_t CategoryType(uint32_t) { return 0; }  // the category's SoundType

protected:
    ~SndScriptHost() = default;
};

// The machine's state: the play description its plays use, its stack,
// registers and variables.
class SndScriptMachine {
public:
    struct Variable {
        uint32_t key;
        int32_t  value;
    };

    SndPlayInfo  m_info;
    SndEnvelopes m_envelopes;
    uint32_t     m_initialFlags = 0;
    uint32_t     m_mode3d = SND_SCRIPT_NO_MODE;
    int32_t      m_envIndex = -1;
    bool         m_notify = false;
    int32_t      m_pc = 0;  // -1: ended
    uint32_t     m_count = 0;
    int32_t      m_stack[SND_SCRIPT_STACK] = {};
    int32_t      m_regs[SND_SCRIPT_REGISTERS] = {};
    int32_t      m_spare = 0;  // stands in for registers 32 and up
    TArray<Variable> m_vars{8};
    const SndScriptCode* m_code = nullptr;

    // Flags masked to what a script keeps, type 1.
    void Init(const SndScriptCode* code, const Vec3& position, float distanceScale, uint32_t flags);
    // Runs from pc: the wait the script asked for in ms, or 0 when it ended
    // (the caller then keeps it alive while its sounds play).
    uint32_t Execute(SndScriptHost* host, RandomLcg* random);
    // Back to the start: stack and registers 0 to 7 zeroed, 8 to 31 kept.
    void Reset();
    void    SetVariable(uint32_t key, int32_t value);
    int32_t GetVariable(uint32_t key) const;
    // After a play: the starting flags again and no envelopes.
    void AfterPlay();
};

// A random integer from lo to hi inclusive (either order).
int32_t SndScriptRandom(RandomLcg* random, int32_t lo, int32_t hi);

// ---- Contexts: a machine run by its instance through the layer ----

HANDLE_DECLARE(HSndScriptContext);
HSndScriptContext SndScriptContextCreate(SndScriptCode* code, const Vec3& position, float distanceScale,
                                         uint32_t flags);
// ms until the next run; 0 when the script and everything it started ended.
uint32_t SndScriptRun(HSndScriptContext context);
void     SndScriptStop(HSndScriptContext context, uint32_t fadeMs);
void     SndScriptSetPosition(HSndScriptContext context, const Vec3& position);
void     SndScriptSetVolume(HSndScriptContext context, float volume);
float    SndScriptGetLevel(HSndScriptContext context);
int32_t  SndScriptGetEnvironmentIndex(HSndScriptContext context);
bool     SndScriptTakeNotification(HSndScriptContext context);
void     SndScriptReset(HSndScriptContext context);
void     SndScriptSetVariable(HSndScriptContext context, uint32_t key, uint32_t value);
void     SndScriptSeed(uint32_t seed);
const SndScriptMachine* SndScriptGetMachine(HSndScriptContext context);  // for tests
