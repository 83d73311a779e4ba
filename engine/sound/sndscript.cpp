// Sound-script contexts: a script's machine with the sounds and the music it
// started, run by its instance (sndsound) through the layer's own calls.
#include "engine/sound/sndscript.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"

namespace {

// Carries out sound scripts on the sound layer. A context, reached by handle, pairs a script
// machine with the handles of the sounds and music it started, while one host object shared by all
// contexts turns the machine's requests into layer calls. SndScriptRun drives it: it drops
// finished sounds, points the host at the context, executes the machine and returns the delay
// until the next run. The other entry points look the context up and act on its machine or its
// started sounds between runs.
constexpr unsigned MAX_STARTED_SOUNDS = 256;

// Shared by all scripts, so each draw one script makes moves the sequence the others see.
RandomLcg s_random;

class CSndScriptContext final : public CHandleObject {
public:
    // The machine keeps a bare pointer to the same code, so this reference is what keeps its byte
    // code alive.
    explicit CSndScriptContext(SndScriptCode* code) : m_code(code) { code->AddRef(); }
    ~CSndScriptContext() override {
        CloseAll();
        m_code->Release();
    }
    // Leaves the list empty and the music null, so a second call, such as the destructor's after
    // SndScriptStop, finds nothing to close.
    void CloseAll() {
        for (HSound h : m_sounds)
            HandleClose(h);
        m_sounds.Clear();
        if (m_music)
            HandleClose(m_music);
        m_music = nullptr;
    }

    SndScriptMachine m_machine;
    SndScriptCode*   m_code;
    TArray<HSound>   m_sounds{64};
    HMusic           m_music = nullptr;
};

CSndScriptContext* Get(HSndScriptContext context) {
    ASSERT_TEXT(context, "context");
    return context ? HandleGet<CSndScriptContext>(context, HandleKey("sctx")) : nullptr;
}

// What a script does to the layer.
class CLayerHost final : public SndScriptHost {
public:
    // Valid only while SndScriptRun is inside Execute; null when no script is running.
    CSndScriptContext* m_context = nullptr;

    void Play(SndScriptMachine* m, int32_t index) override {
        if ((m->m_info.flags & SND_FLAG_TYPE_MASK) == 3) {
            const uint32_t none[3] = {0, 0, 0};
            // StartMusic reads the description from the machine, so the extra flag has to be set
            // there and undone afterwards.
            SndPlayInfo info = m->m_info;
            m->m_info.flags |= SND_FLAG_NO_OUTSIDE_MUSIC;
            StartMusic(m, index, none);
            m->m_info = info;
            return;
        }
        // Done while the mode is still unset. The flags go into m_initialFlags too, because
        // AfterPlay puts m_info.flags back to those and later plays would otherwise lose them.
        if (m->m_mode3d == SND_SCRIPT_NO_MODE) {
            const uint32_t key = (m->m_info.flags & SND_FLAG_CATEGORY) ? m->m_info.category : SND_KEY_CATEGORY_DEFAULT;
            m->m_mode3d = SndCategoryFind(key)->Get3dMode();
            const uint32_t add = m->m_mode3d == 1 ? 0x1400u : (m->m_mode3d == 2 ? 0x1C00u : 0u);
            m->m_info.flags |= add;
            m->m_initialFlags |= add;
        }
        wchar_t path[SND_SCRIPT_PATH_CHARS];
        if (!SndScriptResolve(m->m_code, index, path, SND_SCRIPT_PATH_CHARS))
            return;
        // The adjustments below are made on a copy and do not alter the machine's description.
        SndPlayInfo info = m->m_info;
        info.flags &= ~(SND_FLAG_NO_HANDLE | SND_FLAG_NO_HANDLE_MADE | SND_FLAG_COUNTED | SND_FLAG_STREAMING |
                        SND_FLAG_NO_OUTSIDE_MUSIC);
        if (info.distanceScale == 0.0f)
            info.flags &= ~SND_FLAG_DISTANCE;
        // Pan wins over 3D when a script has ended up with both.
        if ((info.flags & SND_FLAG_PAN) && (info.flags & SND_FLAG_3D))
            info.flags &= ~SND_FLAG_3D;
        HSound sound = SndPlayInternal(path, info, &m->m_envelopes);
        // A sound that is not playing, or comes when 256 are already held, is not recorded, so the
        // script neither waits for it nor reaches it later.
        if (SndIsPlaying(sound) && m_context->m_sounds.Count() < MAX_STARTED_SOUNDS)
            m_context->m_sounds.Add(sound);
        else
            HandleClose(sound);
    }
    void PlayMusic(SndScriptMachine* m, int32_t index, const uint32_t words[3]) override {
        StartMusic(m, index, words);
    }
    // Counts held handles without asking whether they still play; the sweep at the start of
    // SndScriptRun keeps that accurate to the current run.
    bool HasSounds(SndScriptMachine*) override { return m_context->m_sounds.Count() || m_context->m_music; }
    bool MusicAlive(SndScriptMachine*) override { return m_context->m_music && SndMusicAlive(m_context->m_music); }
    void StopAllMusic() override { SndMusicStopAll(); }
    void FadeOutMusic(uint32_t ms) override { SndMusicFadeOut(ms); }
    void SetMusicState(uint32_t value) override { SndSetMusicState(value, 0); }
    void CallCallback(uint32_t key) override { SndCallCallback(key); }
    // The type and scale come straight from the script's stack. An unknown type is ignored, and a
    // script value of 150 arrives as 1.5 and is passed on as 1.
    void SetTypeScale(int32_t type, float scale, uint32_t ms) override {
        if (type >= 0 && type < (int32_t)SND_NUM_TYPES)
            SndSetTypeScale((unsigned)type, scale < 0.0f ? 0.0f : (scale > 1.0f ? 1.0f : scale), ms);
    }
    void FadeEnvironment(float level, uint32_t ms) override { SndEnvironmentFade(level, ms); }
    uint32_t GetVariable(uint32_t key) override { return SndGetVariable(key); }
    void SetVariable(uint32_t key, uint32_t value) override { SndSetVariable(key, value); }
    uint32_t CategoryType(uint32_t key) override { return SndCategoryFind(key)->GetSoundType(); }

private:
    // A context holds one music at a time. The old handle is closed before the new name is
    // resolved, so a bad name leaves the script without music.
    void StartMusic(SndScriptMachine* m, int32_t index, const uint32_t words[3]) {
        SndMusicSetRequestWords(words);
        if (m_context->m_music)
            HandleClose(m_context->m_music);
        // Cleared before the early return below, which would otherwise leave a closed handle in
        // the field.
        m_context->m_music = nullptr;
        wchar_t path[SND_SCRIPT_PATH_CHARS];
        if (!SndScriptResolve(m->m_code, index, path, SND_SCRIPT_PATH_CHARS))
            return;
        SndPlayInfo info = m->m_info;
        info.flags &= ~(SND_FLAG_NO_HANDLE | SND_FLAG_NO_HANDLE_MADE | SND_FLAG_COUNTED);
        m_context->m_music = SndMusicPlay(path, info, &m->m_envelopes);
    }
};

CLayerHost s_host;

}  // namespace

HSndScriptContext SndScriptContextCreate(SndScriptCode* code, const Vec3& position, float distanceScale,
                                         uint32_t flags) {
    if (NEVER(!code))
        return nullptr;
    CSndScriptContext* c = new CSndScriptContext(code);
    c->m_machine.Init(code, position, distanceScale, flags);
    return (HSndScriptContext)HandleCreate(c, "HSndScriptContext", HandleKey("sctx"));
}

// The machine's own wait takes precedence. A script that has ended with a sound still playing
// gives 100 on each call, until the sweep drops that sound and the result becomes 0.
uint32_t SndScriptRun(HSndScriptContext context) {
    CSndScriptContext* c = Get(context);
    if (!c)
        return 0;
    // The last handle fills the freed slot and i stays put so that it is checked too: with A
    // finished, [A, B, C] becomes [C, B] and C is looked at next. The list order is therefore not
    // kept.
    for (unsigned i = 0; i < c->m_sounds.Count();) {
        if (SndIsPlaying(c->m_sounds[i])) {
            ++i;
            continue;
        }
        HandleClose(c->m_sounds[i]);
        c->m_sounds[i] = c->m_sounds.Last();
        c->m_sounds.SetCount(c->m_sounds.Count() - 1);
    }
    if (c->m_music && !SndMusicAlive(c->m_music)) {
        HandleClose(c->m_music);
        c->m_music = nullptr;
    }
    // Saved rather than cleared afterwards, so a run entered from inside another script's host
    // call gives the host back to that script.
    CSndScriptContext* outer = s_host.m_context;
    s_host.m_context = c;
    c->AddRef();  // a play may close the last other reference
    const uint32_t wait = c->m_machine.Execute(&s_host, &s_random);
    // Read before the Release below, which may destroy the context.
    const bool alive = c->m_sounds.Count() || c->m_music;
    s_host.m_context = outer;
    c->Release();
    if (wait)
        return wait;
    return alive ? SND_SCRIPT_ALIVE_MS : 0;
}

void SndScriptStop(HSndScriptContext context, uint32_t fadeMs) {
    CSndScriptContext* c = Get(context);
    if (!c)
        return;
    // Later runs execute nothing until SndScriptReset sets the position back to 0.
    c->m_machine.m_pc = -1;
    // The fade needs the handles, so it comes before CloseAll empties the list.
    for (HSound h : c->m_sounds)
        SndStop(h, fadeMs);
    c->CloseAll();
}

void SndScriptSetPosition(HSndScriptContext context, const Vec3& position) {
    if (CSndScriptContext* c = Get(context)) {
        // Later plays copy this description and so start at the new position.
        c->m_machine.m_info.position = position;
        for (HSound h : c->m_sounds)
            SndSetPosition(h, position);
    }
}

void SndScriptSetVolume(HSndScriptContext context, float volume) {
    if (CSndScriptContext* c = Get(context)) {
        for (HSound h : c->m_sounds)
            SndSetVolume(h, volume);
        if (c->m_music)
            SndMusicSetVolume(c->m_music, volume);
    }
}

// Gives the first non-zero level in list order, not the loudest or a sum; music is not asked.
float SndScriptGetLevel(HSndScriptContext context) {
    if (CSndScriptContext* c = Get(context)) {
        for (HSound h : c->m_sounds)
            if (const float level = SndGetSoundLevel(h))
                return level;
    }
    return 0.0f;
}

int32_t SndScriptGetEnvironmentIndex(HSndScriptContext context) {
    const CSndScriptContext* c = Get(context);
    return c ? c->m_machine.m_envIndex : -1;
}

// Reading clears the flag, so several instruction 29s between two calls count as one notification.
bool SndScriptTakeNotification(HSndScriptContext context) {
    CSndScriptContext* c = Get(context);
    if (!c)
        return false;
    const bool notify = c->m_machine.m_notify;
    c->m_machine.m_notify = false;
    return notify;
}

void SndScriptReset(HSndScriptContext context) {
    if (CSndScriptContext* c = Get(context)) {
        c->CloseAll();
        c->m_machine.Reset();
    }
}

void SndScriptSetVariable(HSndScriptContext context, uint32_t key, uint32_t value) {
    if (CSndScriptContext* c = Get(context))
        c->m_machine.SetVariable(key, (int32_t)value);
}

void SndScriptSeed(uint32_t seed) { RandomLcgSeed(&s_random, seed); }

// The pointer is into the context and is good only as long as the context lives.
const SndScriptMachine* SndScriptGetMachine(HSndScriptContext context) {
    const CSndScriptContext* c = Get(context);
    return c ? &c->m_machine : nullptr;
}
