// Sound instances: when a played sound gets and loses a voice, how many may
// sound at once, which gives way to which, positioned loops far from the
// listener kept as silent placeholders (virtual), the end check, and the
// envelopes that move volume, pitch and pan over time.
#include "engine/sound/sndint.h"
#include "engine/sound/sndscript.h"

#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "base/rtl/priq.h"

#include <algorithm>

// The count includes the sound being started, which joined the queue when it was created: at 255
// it starts freely, at 256 another has to give way.
constexpr unsigned SND_MAX_QUEUED_VOICES = 255;
// Scripts can start scripts: their number is bounded so that a script that
// starts itself twice cannot double without end.
constexpr unsigned SND_MAX_SCRIPTS = 256;
// Also the least size of the two arrays a caller hands to SndSoundsEnvironmentSources.
constexpr unsigned SND_MAX_ENVIRONMENT_SOURCES = 4;

// One played sound in one of four states: waiting for data (no buffer, not virtual, no context),
// holding a voice, virtual, or running a script. SndSoundDelete is the way out of all four, since
// it gives back what the sound holds before the object goes.
class CSoundImp {
public:
    TLink<CSoundImp> m_allLink;
    TLink<CSoundImp> m_entryLink;
    TLink<CSoundImp> m_checkLink;
    TLink<CSoundImp> m_envelopeLink;
    TLink<CSoundImp> m_loop3dLink;
    TLink<CSoundImp> m_scriptLink;
    TLink<CSoundImp> m_envSourceLink;
    CPriLink         m_voiceLink;  // by importance: the least important first
    // In SndGetNow milliseconds; the clock may wrap, so it is compared by signed difference.
    uint32_t         m_nextRun = 0;
    uint32_t         m_pass = 0;   // the last script pass that ran it
    HSndScriptContext m_context = nullptr;
    SndSoundEnvironment m_environment = SndSoundEnvironmentDefault();
    SndOcclusion     m_occlusion;

    SndPlayInfo     m_info;
    SndEnvelopes    m_envelopes;
    // Written by InRange for positioned sounds, so it is current just after that call.
    float           m_distSq = 0.0f;
    // The handle points back through m_instance; both pointers are cleared together, whichever
    // side goes first.
    CSoundHandle*   m_handle = nullptr;
    // A reference the sound owns. Null while waiting, in a script, and in a virtual loop that does
    // not stream.
    SndDeviceSound* m_buffer = nullptr;
    CSndCacheImp*   m_source = nullptr;
    uint32_t        m_start = 0;
    // Time of the last envelope step, not of the last update call: it stands still while there is
    // no buffer.
    uint32_t        m_lastEnvelope = 0;
    uint32_t        m_lastFilter = 0;
    HDecodeTask     m_task = nullptr;
    uint32_t        m_streamBytes = 0;  // counted in the cache while it streams
    bool            m_stream = false;   // counted in the streams playing
    bool            m_virtual = false;
    SndCategory*    m_category = nullptr;
    float           m_level = 0.0f;
};

namespace {

TList<CSoundImp> s_all(LinkOffsetOf(&CSoundImp::m_allLink));
TList<CSoundImp> s_checkSnd(LinkOffsetOf(&CSoundImp::m_checkLink));
TList<CSoundImp> s_envelopes(LinkOffsetOf(&CSoundImp::m_envelopeLink));
TList<CSoundImp> s_loop3d(LinkOffsetOf(&CSoundImp::m_loop3dLink));
TList<CSoundImp> s_scripts(LinkOffsetOf(&CSoundImp::m_scriptLink));
TList<CSoundImp> s_envSources(LinkOffsetOf(&CSoundImp::m_envSourceLink));
unsigned s_scriptCount;
uint32_t s_scriptPass;
CSoundImp* s_runningScript;  // cleared when a callback of the script deletes it
TPriQueue<CSoundImp> s_voices(LinkOffsetOf(&CSoundImp::m_voiceLink));
unsigned s_voiceStreams;  // streams in the voice queue
unsigned s_streams;       // streams playing

constexpr uint32_t ENVELOPE_FLAGS = SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_PITCH_ENVELOPE | SND_FLAG_PAN_ENVELOPE;

// Ranks a sound for the voice queue, higher being harder to displace. Looping outranks any type,
// and types 2 to 4 are tested before the interface flag, so an interface sound of type 3 gets 4,
// not 2.
unsigned Importance(uint32_t flags) {
    if (flags & SND_FLAG_LOOPING)
        return 6;
    switch (flags & SND_FLAG_TYPE_MASK) {
    case 4: return 5;
    case 3: return 4;
    case 2: return 3;
    default: break;
    }
    // Lifts an interface sound of type 0 or 1 above the plain sounds of those types, still below
    // type 2.
    if (flags & SND_FLAG_INTERFACE)
        return 2;
    return (flags & SND_FLAG_TYPE_MASK) == 1 ? 1 : 0;
}

SndDevice* Device() { return SndGetDevice(); }

// Does nothing for a sound already queued, so callers need not check. The rank and the stream
// count are taken from the flags at this moment; the streaming flag must not change while the
// sound is linked.
void EnterVoiceQueue(CSoundImp* s) {
    if (s->m_voiceLink.IsLinked())
        return;
    s_voices.Add(s, Importance(s->m_info.flags));
    if (s->m_info.flags & SND_FLAG_STREAMING)
        ++s_voiceStreams;
}

// Reads the same streaming flag as EnterVoiceQueue did, which keeps s_voiceStreams in step with
// the queue.
void LeaveVoiceQueue(CSoundImp* s) {
    if (!s->m_voiceLink.IsLinked())
        return;
    s_voices.Remove(s);
    if (s->m_info.flags & SND_FLAG_STREAMING)
        --s_voiceStreams;
}

int ComputeVolume(const CSoundImp* s) {
    return SndComputeVolume(s->m_info.flags & SND_FLAG_TYPE_MASK, s->m_info.volumeOffset, s->m_info.volume,
                            (s->m_info.flags & SND_FLAG_CATEGORY) ? s->m_category : nullptr);
}

void RecomputeVolume(CSoundImp* s) {
    const int volume = ComputeVolume(s);
    // An unchanged volume costs no device call. Without a buffer the new value is just stored, and
    // PlayVoice hands it over later.
    if (volume == s->m_info.currentVolume)
        return;
    s->m_info.currentVolume = volume;
    if (s->m_buffer)
        Device()->SetVolume(s->m_buffer, volume);
}

float DistanceSq(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A positioned sound is heard out to its maximum distance: the layer's, or
// its own distance scale times the maximum factor.
bool InRange(CSoundImp* s) {
    // A sound without a position is always in range, and its m_distSq is left as it was.
    if (!(s->m_info.flags & SND_FLAG_3D))
        return true;
    s->m_distSq = DistanceSq(s->m_info.position, SndGetListener());
    float rangeSq = SndGetMaxDistanceSq();
    // A distance scale of zero would give a range of nothing, so it falls back to the common
    // maximum.
    if ((s->m_info.flags & SND_FLAG_DISTANCE) && s->m_info.distanceScale != 0.0f) {
        const float range = s->m_info.distanceScale * SndGetMaxDistanceFactor();
        // Squared to match m_distSq without a root: scale 10 and factor 3 give a range of 30, so
        // 900, and a sound at exactly 900 is already out.
        rangeSq = range * range;
    }
    return s->m_distSq < rangeSq;
}

bool IsStreaming(const CSoundImp* s) { return (s->m_info.flags & SND_FLAG_STREAMING) != 0; }

// Kept without a voice: out of the voice queue, its clone given back.
void MakeVirtual(CSoundImp* s) {
    s->m_virtual = true;
    LeaveVoiceQueue(s);
    // A stream keeps its buffer because its decode task goes on filling that very one; a clone can
    // be made again from the cache.
    if (s->m_buffer && !IsStreaming(s)) {
        Device()->ReleaseSound(s->m_buffer);
        s->m_buffer = nullptr;
    }
}

void UpdateEnvironment(CSoundImp* s) {
    SndEnvironmentUpdateSound(s->m_buffer, s->m_info.position, s->m_category ? s->m_category->GetEffects() : SND_VOLUME_SILENT,
                              &s->m_environment, &s->m_occlusion);
}

// Needs m_buffer set. The volume is computed first because Play takes it from m_info.
void PlayVoice(CSoundImp* s) {
    s->m_info.currentVolume = ComputeVolume(s);
    if (s->m_info.flags & SND_FLAG_3D) {
        UpdateEnvironment(s);
        SndMarkListenerDirty();
    }
    Device()->Play(s->m_info, SndCacheGetFormat(s->m_source), s->m_buffer);
}

// Back from virtual: a voice again.  A fresh clone plays from the start; a
// stream keeps its buffer while virtual, and one that went virtual before it
// ever played starts now.  Without data left it stays virtual.
void Revive(CSoundImp* s) {
    const bool fresh = !s->m_buffer;
    // Returns before m_virtual changes, so a failed clone leaves the sound virtual and the next
    // allocation can try again.
    if (fresh && !(s->m_buffer = SndCacheCloneVoice(s->m_source)))
        return;
    s->m_virtual = false;
    EnterVoiceQueue(s);
    // A stream that is still running just takes its place in the queue again; playing it anew
    // would disturb it.
    if (fresh || !Device()->IsPlaying(s->m_buffer))
        PlayVoice(s);
}

// Virtual sounds and scripts count as alive though no device buffer plays for them; otherwise the
// silence would be taken for the end.
bool IsAlive(const CSoundImp* s) {
    return s->m_virtual || s->m_context || (s->m_buffer && Device()->IsPlaying(s->m_buffer));
}

// Runs `fn` once on every scripted instance, safe against instances that the
// calls delete (closing a script's sounds can close other scripts).
template <class Fn> void ForEachScript(Fn fn) {
    // Each instance that has run carries this pass number. That replaces a saved next pointer,
    // which a call could leave dangling.
    const uint32_t pass = ++s_scriptPass;
    for (;;) {
        // Starts again from the head after every call, since any link may have changed meanwhile.
        // Instances already stamped with this pass are skipped, so the loop ends when no unstamped
        // one is left.
        CSoundImp* s = s_scripts.Head();
        while (s && s->m_pass == pass)
            s = s_scripts.Next(s);
        if (!s)
            return;
        s->m_pass = pass;
        fn(s);
    }
}

}  // namespace

CSoundHandle::~CSoundHandle() {
    CSoundImp* s = m_instance;
    if (!s)
        return;
    // Both links are cut before the delete, so SndSoundDelete finds no handle to write to.
    s->m_handle = nullptr;
    m_instance = nullptr;
    // A one-shot plays on without its handle and the end check removes it. A loop or a script
    // might go on without end, so it goes with the handle.
    if ((s->m_info.flags & SND_FLAG_LOOPING) || s->m_context)
        SndSoundDelete(s);
}

// Builds the instance and queues it, but plays nothing: a voice comes with SndSoundStart, once
// data is there. The caller's info is copied, and the flags in the copy are then corrected, so
// later code can rely on them.
CSoundImp* SndSoundCreate(CSndCacheImp* entry, CSoundHandle* handle, const SndPlayInfo& info,
                          const SndEnvelopes* envelopes) {
    CSoundImp* s = new CSoundImp;
    s->m_info = info;
    s->m_source = entry;
    s_all.LinkTail(s);
    if (handle) {
        s->m_handle = handle;
        handle->m_instance = s;
    }
    SndCacheAddSound(entry, s);
    // From here on the category flag is set for every sound, so ComputeVolume passes the category
    // along.
    if (!(s->m_info.flags & SND_FLAG_CATEGORY)) {
        s->m_info.category = SND_KEY_CATEGORY_DEFAULT;
        s->m_info.flags |= SND_FLAG_CATEGORY;
    }
    if (!(s->m_info.flags & SND_FLAG_VOLUME))
        s->m_info.volumeOffset = 0;
    if (envelopes)
        s->m_envelopes = *envelopes;
    // An envelope flag without keys has nothing to follow.
    if (s->m_envelopes.volume.IsEmpty())
        s->m_info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
    if (s->m_envelopes.pitch.IsEmpty())
        s->m_info.flags &= ~SND_FLAG_PITCH_ENVELOPE;
    if (s->m_envelopes.pan.IsEmpty())
        s->m_info.flags &= ~SND_FLAG_PAN_ENVELOPE;
    // A filter needs no keys but shares this list, because SndSoundsUpdateEnvelopes advances it
    // too.
    if (s->m_info.flags & (ENVELOPE_FLAGS | SND_FLAG_FILTER)) {
        s_envelopes.LinkTail(s);
        if (s->m_info.flags & SND_FLAG_VOLUME_ENVELOPE) {
            // Evaluating with no time passed gives the opening value, so the sound starts on its
            // envelope instead of jumping to it at the first update. The volume flag marks the
            // offset as given.
            s->m_info.volumeOffset = s->m_envelopes.volume.Evaluate(0);
            s->m_info.flags |= SND_FLAG_VOLUME;
        }
        if (s->m_info.flags & SND_FLAG_PITCH_ENVELOPE) {
            s->m_info.pitch = s->m_envelopes.pitch.Evaluate(0);
            s->m_info.flags |= SND_FLAG_PITCH;
        }
        if (s->m_info.flags & SND_FLAG_PAN_ENVELOPE) {
            s->m_info.pan = s->m_envelopes.pan.Evaluate(0);
            s->m_info.flags |= SND_FLAG_PAN;
        }
    }
    s->m_category = SndCategoryFind(s->m_info.category);
    // Type 0 means none was asked for, and the category's type is used. This has to come before
    // the sound is queued, as the type decides its importance.
    if (!(s->m_info.flags & SND_FLAG_TYPE_MASK))
        s->m_info.flags |= s->m_category->GetSoundType() & SND_FLAG_TYPE_MASK;
    // After the envelope and the category, both of which go into the result.
    s->m_info.currentVolume = ComputeVolume(s);
    EnterVoiceQueue(s);
    return s;
}

// Null is accepted. The caller's pointer is dead afterwards, and other sounds may be gone as well
// if this one ran a script.
void SndSoundDelete(CSoundImp* s) {
    if (!s)
        return;
    if (s->m_handle) {
        s->m_handle->m_instance = nullptr;
        s->m_handle = nullptr;
    }
    // Done while the streaming flag is still as it was on entering the queue.
    LeaveVoiceQueue(s);
    // Gives back the same number of bytes that SndSoundStartStream added, while the sound is still
    // on its cache entry.
    if (s->m_streamBytes) {
        SndCacheReleaseStreamBytes(s->m_source, s->m_streamBytes);
        s->m_streamBytes = 0;
    }
    if (s->m_stream)
        --s_streams;
    SndCacheRemoveSound(s->m_source, s);
    // Drops this sound's reference alone: a fade task holds its own, so a fading buffer is heard
    // to its end.
    if (s->m_buffer)
        Device()->ReleaseSound(s->m_buffer);
    // The flag is set together with AddPlaying, so waiting, refused and virtual loop sounds do not
    // lower a count they never raised.
    if (s->m_info.flags & SND_FLAG_COUNTED) {
        ASSERT(s->m_category->GetPlaying());
        s->m_category->RemovePlaying();
    }
    if (s->m_task)
        HandleClose(s->m_task);
    // Tells SndSoundsRunScripts, which may be further up the call stack, that its instance is
    // gone.
    if (s == s_runningScript)
        s_runningScript = nullptr;
    if (HSndScriptContext context = s->m_context) {
        // The instance is taken out of the script lists and the count before the context closes,
        // because closing can delete other sounds and come back into this function.
        s->m_context = nullptr;
        --s_scriptCount;
        s->m_scriptLink.Unlink();
        s->m_envSourceLink.Unlink();
        HandleClose(context);  // may delete the sounds it started
    }
    delete s;  // its links leave every list
}

// Lets the cache keep a list threaded through the instances without knowing the class.
size_t SndSoundEntryLinkOffset() { return LinkOffsetOf(&CSoundImp::m_entryLink); }

bool SndSoundIsWaiting(const CSoundImp* s) { return !s->m_buffer && !s->m_virtual && !s->m_context; }

// Returns 0 when the limit is reached or no context could be made; the sound is then unchanged and
// still the caller's to delete.
int SndSoundStartScript(CSoundImp* s, SndScriptCode* code) {
    if (s_scriptCount >= SND_MAX_SCRIPTS)
        return 0;
    s->m_context = SndScriptContextCreate(code, s->m_info.position, s->m_info.distanceScale, s->m_info.flags);
    if (!s->m_context)
        return 0;
    ++s_scriptCount;
    // The script itself makes no sound, so it must not take up a place among the voices.
    LeaveVoiceQueue(s);
    // Due at once: the next run of the scripts executes it.
    s->m_start = s->m_nextRun = SndGetNow();
    // Stamped with the current pass, so a script started by another script during a pass waits for
    // the next one instead of joining this one.
    s->m_pass = s_scriptPass;
    s_scripts.LinkTail(s);
    return 1;
}

void SndSoundsRunScripts() {
    const uint32_t now = SndGetNow();
    ForEachScript([now](CSoundImp* s) {
        // The signed difference stays right when the clock wraps: with now at 5 and m_nextRun at
        // 0xFFFFFFF0 it is 21, so the script is due.
        if ((int32_t)(now - s->m_nextRun) < 0)
            return;
        s_runningScript = s;
        const uint32_t wait = SndScriptRun(s->m_context);
        // Compares pointers only; s may already be freed here and must not be read.
        if (s_runningScript != s)
            return;  // deleted while it ran (a callback closed its handle)
        s_runningScript = nullptr;
        // The link test keeps a script that notifies twice from being listed twice. It stays a
        // source until it is deleted.
        if (SndScriptTakeNotification(s->m_context) && !s->m_envSourceLink.IsLinked())
            s_envSources.LinkTail(s);
        // A wait of zero means the script has ended.
        if (!wait) {
            SndSoundDelete(s);
            return;
        }
        s->m_nextRun = now + wait;
    });
}

unsigned SndSoundsScriptCount() { return s_scriptCount; }

void SndSoundSetScriptVar(CSoundImp* s, uint32_t key, uint32_t value) {
    if (s->m_context)
        SndScriptSetVariable(s->m_context, key, value);
}

// Returns how many entries were filled, taking the sources in the order they first notified; those
// past the limit are left out.
unsigned SndSoundsEnvironmentSources(int32_t* indexes, float* weights) {
    unsigned n = 0;
    for (CSoundImp* s = s_envSources.Head(); s && n < SND_MAX_ENVIRONMENT_SOURCES; s = s_envSources.Next(s)) {
        // The context cannot be null here: sounds join this list from a running script, and
        // SndSoundDelete unlinks them as it clears the context.
        indexes[n] = SndScriptGetEnvironmentIndex(s->m_context);
        weights[n] = SndCentibelsToLinear(s->m_info.volume);
        ++n;
    }
    return n;
}

void SndSoundsUpdateEnvironments() {
    SndEnvironmentBeginPass();
    // A virtual stream still has its buffer, so the buffer alone does not show that a sound is
    // heard.
    for (CSoundImp* s = s_all.Head(); s; s = s_all.Next(s))
        if (s->m_buffer && !s->m_virtual && (s->m_info.flags & SND_FLAG_3D))
            UpdateEnvironment(s);
}
uint32_t SndSoundGetFlags(const CSoundImp* s) { return s->m_info.flags; }

// Meant to be called repeatedly: the first call starts the task and returns 0, later calls return
// 0 until the result is in. A 1 means the wait is over, with or without a buffer.
int SndSoundStartStream(CSoundImp* s) {
    if (s->m_task) {
        SndDeviceSound* sound = nullptr;
        uint32_t bytes = 0;
        if (!SndCacheCollectStream(s->m_source, &s->m_task, &sound, &bytes))
            return 0;
        if (!sound)
            SndCacheClearLoadable(s->m_source);
        SndCacheAddStreamBytes(s->m_source, bytes);
        // Kept so that exactly this amount is given back later.
        s->m_streamBytes = bytes;
        if (sound) {
            s->m_buffer = sound;
            s->m_stream = true;
            ++s_streams;
        }
        return 1;
    }
    ASSERT(!(s->m_info.flags & SND_FLAG_STREAMING));
    s->m_task = SndCacheStartStreamTask(s->m_source, s->m_info.flags);
    // Out of the queue and in again around the flag change. Set while linked, the flag would make
    // LeaveVoiceQueue subtract a stream that was never added, and an unsigned count of 0 would
    // wrap.
    LeaveVoiceQueue(s);
    s->m_info.flags |= SND_FLAG_STREAMING;
    EnterVoiceQueue(s);
    return s->m_task ? 0 : 1;  // no task: Start fails for want of a buffer
}

// Decides whether a created sound may be heard. Returns 0 for a refusal and leaves the sound to
// the caller; 1 means it plays or is kept as a virtual loop.
int SndSoundStart(CSoundImp* s) {
    ASSERT(s->m_category);
    const uint32_t now = SndGetNow();
    // Envelopes count from the start, not from creation, so time spent loading does not use them
    // up.
    s->m_start = s->m_lastEnvelope = s->m_lastFilter = now;
    const SndWaveFormat& format = SndCacheGetFormat(s->m_source);
    if ((s->m_info.flags & (SND_FLAG_3D | SND_FLAG_MOVABLE)) && format.channels > 1)
        s->m_info.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVABLE);  // only mono data is positioned
    const bool streaming = IsStreaming(s);
    // The stream task ended without a buffer.
    if (streaming && !s->m_buffer)
        return 0;
    if (s->m_info.flags & SND_FLAG_3D) {
        // Positioned loops start virtual whatever their distance. SndSoundsAllocateVoices gives
        // them voices, so the queue and category checks below do not apply to them.
        if (s->m_info.flags & SND_FLAG_LOOPING) {
            if (!streaming && !SndCacheHasData(s->m_source))
                return 0;  // nothing to come back with
            s_loop3d.LinkTail(s);
            MakeVirtual(s);
            return 1;
        }
        // A one-shot out of range is refused outright, as it may well be over before the listener
        // comes near.
        if (!streaming && !InRange(s))
            return 0;
    }
    // The head is the least important voice and gives way only to a strictly more important sound:
    // a new one ranked 4 displaces a head ranked 3 but is refused by one ranked 4.
    if (s_voices.Count() > SND_MAX_QUEUED_VOICES) {
        CSoundImp* top = s_voices.Head();
        if (Importance(top->m_info.flags) >= Importance(s->m_info.flags))
            return 0;
        // Before the category check, because the deleted sound may have held a place in the same
        // category.
        SndSoundDelete(top);
    }
    if (s->m_category->GetPlaying() >= s->m_category->GetLimit())
        return 0;
    if (!streaming) {
        ASSERT(!s->m_buffer);
        s->m_buffer = SndCacheCloneVoice(s->m_source);
        if (!s->m_buffer)
            return 0;
    }
    s->m_info.flags |= SND_FLAG_COUNTED;
    s->m_category->AddPlaying();
    // Loops do not end by themselves, so the end check has nothing to look for in them.
    if (!(s->m_info.flags & SND_FLAG_LOOPING))
        s_checkSnd.LinkTail(s);
    PlayVoice(s);
    return 1;
}

void SndSoundStop(CSoundImp* s, uint32_t fadeMs) {
    if (s->m_context)
        SndScriptStop(s->m_context, fadeMs);
    // The fade task takes its own reference to the buffer, so it has to be made before the sound
    // lets go. A virtual sound is silent and needs no fade.
    if (fadeMs && s->m_buffer && !s->m_virtual)
        SndTaskCreateFade(s->m_buffer, fadeMs, s->m_info.currentVolume);
    SndSoundDelete(s);
}

// Afterwards the handle's destructor no longer finds the sound, so even a loop outlives it.
void SndSoundDetachHandle(CSoundImp* s) {
    if (s->m_handle) {
        s->m_handle->m_instance = nullptr;
        s->m_handle = nullptr;
    }
}

void SndSoundSetVolume(CSoundImp* s, float volume) {
    s->m_info.volume = SndLinearToCentibels(volume);
    RecomputeVolume(s);
    // The script is given the linear volume, not the centibels stored here.
    if (s->m_context)
        SndScriptSetVolume(s->m_context, volume);
}

void SndSoundSetPosition(CSoundImp* s, const Vec3& position) {
    if (!(s->m_info.flags & SND_FLAG_MOVABLE))
        return;
    // Measured from the last accepted position, so small steps add up: with a squared threshold of
    // 1 and steps of 0.4, the third step (1.2, squared 1.44) is taken.
    if (DistanceSq(position, s->m_info.position) < SndGetQualityPreset().moveThresholdSq)
        return;
    s->m_info.position = position;
    SndMarkListenerDirty();
    if (s->m_buffer)
        Device()->Set3dPosition(s->m_buffer, position);
    if (s->m_context)
        SndScriptSetPosition(s->m_context, position);
}

float SndSoundGetLevel(const CSoundImp* s) { return s->m_context ? SndScriptGetLevel(s->m_context) : s->m_level; }

void SndSoundsEndCheck() {
    const uint32_t now = SndGetNow();
    // Deletes ended sounds from the head until it meets a live one, then moves that to the tail
    // and stops. A call thus looks at one live sound at most, and ten live sounds take ten calls
    // to go round.
    while (CSoundImp* s = s_checkSnd.Head()) {
        // A timed sound goes by its duration alone, whether or not its buffer still plays.
        const bool alive = (s->m_info.flags & SND_FLAG_TIMED) ? now - s->m_start < s->m_info.duration : IsAlive(s);
        if (!alive) {
            SndSoundDelete(s);
            continue;
        }
        s_checkSnd.LinkTail(s);
        break;
    }
}

// Shares out voices among the positioned loops: per category, the nearest ones in range up to the
// limit are heard and the others are virtual.
void SndSoundsAllocateVoices() {
    struct Candidate {
        uint32_t   category;
        float      distSq;
        CSoundImp* sound;
    };
    TArray<Candidate> candidates;
    for (CSoundImp* s = s_loop3d.Head(); s; s = s_loop3d.Next(s)) {
        if (InRange(s))
            candidates.Add(Candidate{s->m_info.category, s->m_distSq, s});
        else if (!s->m_virtual)
            MakeVirtual(s);
    }
    // Grouped by category, nearest first, so one walk with a counter that restarts at each
    // category is enough.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.category != b.category ? a.category < b.category : a.distSq < b.distSq;
    });
    uint32_t category = 0;
    unsigned count = 0;
    for (unsigned i = 0; i < candidates.Count(); ++i) {
        CSoundImp* s = candidates[i].sound;
        if (!i || candidates[i].category != category) {
            category = candidates[i].category;
            count = 0;
        }
        // With a limit of 2 and loops at squared distances 4, 9 and 25, the first two are heard
        // and the third goes virtual.
        if (count < s->m_category->GetLimit()) {
            ++count;
            if (s->m_virtual)
                Revive(s);
        } else if (!s->m_virtual) {
            MakeVirtual(s);
        }
    }
}

void SndSoundsUpdateEnvelopes() {
    const uint32_t now = SndGetNow();
    const uint32_t interval = (uint32_t)SndGetQualityPreset().faderIntervalMs;
    for (CSoundImp* s = s_envelopes.Head(), *next; s; s = next) {
        // Taken before the body, which may unlink s.
        next = s_envelopes.Next(s);
        uint32_t& flags = s->m_info.flags;
        // Without a buffer the step waits and m_lastEnvelope stays put. A loop that was virtual
        // for 500 ms then takes those 500 ms in one step and is where it would have been.
        if ((flags & ENVELOPE_FLAGS) && now - s->m_lastEnvelope >= interval && s->m_buffer) {
            const uint32_t step = now - s->m_lastEnvelope;
            s->m_lastEnvelope = now;
            if (flags & SND_FLAG_VOLUME_ENVELOPE) {
                s->m_info.volumeOffset = s->m_envelopes.volume.Evaluate(step);
                RecomputeVolume(s);
                // At the end the last value stays in force and the flag goes, so the envelope is
                // not evaluated again.
                if (s->m_envelopes.volume.AtEnd())
                    flags &= ~SND_FLAG_VOLUME_ENVELOPE;
            }
            if (flags & SND_FLAG_PITCH_ENVELOPE) {
                const float pitch = s->m_envelopes.pitch.Evaluate(step);
                if (pitch != s->m_info.pitch) {
                    s->m_info.pitch = pitch;
                    // Pitch is a factor on the sample rate: 1.5 at 22050 Hz plays at 33075 Hz.
                    Device()->SetFrequency(s->m_buffer,
                                           (uint32_t)(pitch * (float)SndCacheGetFormat(s->m_source).samplesPerSec));
                }
                if (s->m_envelopes.pitch.AtEnd())
                    flags &= ~SND_FLAG_PITCH_ENVELOPE;
            }
            if (flags & SND_FLAG_PAN_ENVELOPE) {
                const float pan = s->m_envelopes.pan.Evaluate(step);
                if (pan != s->m_info.pan) {
                    s->m_info.pan = pan;
                    Device()->SetPan(s->m_buffer, pan);
                }
                if (s->m_envelopes.pan.AtEnd())
                    flags &= ~SND_FLAG_PAN_ENVELOPE;
            }
        }
        if ((flags & SND_FLAG_FILTER) && IsAlive(s) && SndCacheHasFilter(s->m_source)) {
            const uint32_t ms = now - s->m_lastFilter;
            s->m_lastFilter = now;
            // Two updates within the same millisecond still advance the filter by 1.
            s->m_level = SndCacheAdvanceFilter(s->m_source, ms ? ms : 1);
        }
        if (!(flags & (ENVELOPE_FLAGS | SND_FLAG_FILTER)))
            s->m_envelopeLink.Unlink();
    }
}

// A negative type stands for every sound.
void SndSoundsUpdateVolumes(int type) {
    for (CSoundImp* s = s_all.Head(); s; s = s_all.Next(s))
        if (type < 0 || (int)(s->m_info.flags & SND_FLAG_TYPE_MASK) == type)
            RecomputeVolume(s);
}

void SndSoundsStopAll(uint32_t fadeMs) {
    if (fadeMs) {
        // Virtual sounds have left this queue and scripts were never voices, so the walk covers
        // what can be heard.
        for (unsigned i = 0; i < s_voices.Count(); ++i) {
            CSoundImp* s = s_voices.At(i);
            if (!s->m_virtual && s->m_buffer)
                SndTaskCreateFade(s->m_buffer, fadeMs, s->m_info.currentVolume);
        }
    }
    SndSoundsDeleteAll();
}

void SndSoundsDeleteAll() {
    // Reads the head afresh each time, since deleting a script may delete the sound that came
    // next.
    while (CSoundImp* s = s_all.Head())
        SndSoundDelete(s);
}

// Readies the sounds for a new device: scripts are reset and kept, sounds with a buffer and
// positioned loops are deleted, and those still loading go back to waiting.
void SndSoundsPrepareReinit() {
    ForEachScript([](CSoundImp* s) {
        SndScriptReset(s->m_context);
        s->m_nextRun = SndGetNow();
    });
    for (CSoundImp* s = s_all.Head(), *next; s; s = next) {
        next = s_all.Next(s);
        if (s->m_context)
            continue;
        if (s->m_buffer || s->m_loop3dLink.IsLinked()) {
            SndSoundDelete(s);
            continue;
        }
        // Still loading: its stream task ends with the thread; it asks again.
        if (s->m_task) {
            HandleClose(s->m_task);
            s->m_task = nullptr;
        }
        if (s->m_streamBytes) {
            SndCacheReleaseStreamBytes(s->m_source, s->m_streamBytes);
            s->m_streamBytes = 0;
        }
        // With the flag cleared, SndSoundStartStream can be called anew, which asserts that the
        // sound is not yet streaming.
        LeaveVoiceQueue(s);
        s->m_info.flags &= ~SND_FLAG_STREAMING;
        EnterVoiceQueue(s);
    }
}

// Looks at started one-shots only; loops, scripts and waiting sounds do not count.
bool SndSoundsCheckEmpty() { return !s_checkSnd.Head(); }
unsigned SndSoundsVoiceCount() { return s_voices.Count() - s_voiceStreams; }
unsigned SndSoundsStreamCount() { return s_streams; }
unsigned SndSoundsVirtualCount() {
    unsigned n = 0;
    for (CSoundImp* s = s_loop3d.Head(); s; s = s_loop3d.Next(s))
        n += s->m_virtual;
    return n;
}
