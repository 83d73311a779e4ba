// The sound data cache: each file is read once per path and flag combination
// and held as a device sound that every instance clones, or as locked MP3
// data that stream tasks read.  The entries nobody plays wait in a
// least-recently-released list and go when the loaded bytes pass the limit.
#include "engine/sound/snddecode.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndscript.h"

#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/riff.h"
#include "base/rtl/str.h"

#include <windows.h>

// Turns a play request into a cached entry and then starts the sounds attached to it.
// SndCacheRequest finds or makes the entry, attaches a sound and runs one Progress pass; entries
// still waiting for a file, a decode task or a stream stay in s_pending, and SndCacheProgress has
// to be called again and again to finish them. Load takes an entry from open file to locked data,
// then to script code, a stream or a decoded device sound. Attaching and detaching sounds moves an
// entry out of and into s_lru, from which SndCacheEvict deletes. AddBytes and SubBytes keep the
// per-entry and total byte counts in step.
constexpr unsigned SND_PATH_CHARS = 260;
// Flags that split one path into separate entries. Other flags do not: a looping and a one-shot
// request for the same path share an entry, while adding SND_FLAG_3D to one of them makes a
// second.
constexpr uint32_t SND_MATCH_FLAGS = SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_3D;

// One path and match-flag combination with whatever has been loaded for it. The file, the locked
// data, the task and the device sound are stages of a load, and Load gives up the earlier ones as
// it moves on; a streaming entry keeps m_data, since its tasks decode from it.
class CSndCacheImp {
public:
    CHashLink          m_hashLink;
    // Linked when the last sound leaves and unlinked when one joins, so eviction does not meet an
    // entry in use.
    TLink<CSndCacheImp> m_lruLink;
    TList<CSoundImp>   m_sounds;
    TLink<CSndCacheImp> m_pendingLink;
    TLink<CSndCacheImp> m_allLink;
    HFile              m_file = nullptr;  // open, its data not yet locked
    SndFileData*       m_data = nullptr;  // locked data, for decoding or streams
    // False once opening, parsing or decoding has failed; Load then reports the entry as finished
    // without trying again.
    bool               m_loadable = true;
    bool               m_skipped = false;  // not loaded (muted, busy): reopened on the next request
    SndWaveFormat      m_format = {};
    // The flags of the request that made the entry, not of later ones that share it; Load adds
    // SND_FLAG_STREAMING when it picks streaming.
    uint32_t           m_flags = 0;
    SndDeviceSound*    m_buffer = nullptr;
    SndScriptCode*     m_script = nullptr;
    // This entry's share of s_cacheBytes; change it through AddBytes and SubBytes only, or the
    // total drifts.
    uint32_t           m_cacheBytes = 0;
    uint32_t           m_bufferSize = 0;
    HDecodeTask        m_task = nullptr;
    SndFilter*         m_filter = nullptr;
    float              m_level = 0.0f;
    wchar_t            m_path[SND_PATH_CHARS];
};

namespace {

// Hashed by path without regard to case. Entries of one path with different match flags have the
// same hash, so a lookup must compare both.
THashTable<CSndCacheImp> s_entries;
TList<CSndCacheImp> s_lru(LinkOffsetOf(&CSndCacheImp::m_lruLink));
TList<CSndCacheImp> s_pending(LinkOffsetOf(&CSndCacheImp::m_pendingLink));
TList<CSndCacheImp> s_allEntries(LinkOffsetOf(&CSndCacheImp::m_allLink));
uint32_t s_cacheBytes;
uint32_t s_cacheLimit = 0x4000000;

SndDevice* Device() { return SndGetDevice(); }

void AddBytes(CSndCacheImp* e, uint32_t bytes) {
    e->m_cacheBytes += bytes;
    s_cacheBytes += bytes;
}

void SubBytes(CSndCacheImp* e, uint32_t bytes) {
    // After the asserts the counts are still held at zero: a wrapped unsigned total would look
    // like a huge cache and make SndCacheEvict empty the whole list.
    ASSERT(s_cacheBytes >= bytes);
    ASSERT(e->m_cacheBytes >= bytes);
    e->m_cacheBytes = e->m_cacheBytes >= bytes ? e->m_cacheBytes - bytes : 0;
    s_cacheBytes = s_cacheBytes >= bytes ? s_cacheBytes - bytes : 0;
}

void ReleaseFile(CSndCacheImp* e) {
    // Drops only the entry's own reference to the data. m_file is set only until the data is
    // locked, after which the holder owns the file.
    if (e->m_data) {
        e->m_data->Release();
        e->m_data = nullptr;
    }
    if (e->m_file) {
        HandleClose(e->m_file);
        e->m_file = nullptr;
    }
}

void OpenFile(CSndCacheImp* e) {
    unsigned error = 0;
    e->m_file = FileOpenPath(e->m_path, FILE_OPEN_READ, &error);
    if (e->m_file)
        return;
    if (const uint32_t id = ExtractArchiveFileId(e->m_path))
        LogMsg(LOG_WARNING, "Sound '%#08x' not found", id);
    else
        LogMsg(LOG_WARNING, L"Sound '%s' not found", e->m_path);
    e->m_loadable = false;
}

// Back to the state of a fresh entry that has its file (its data may
// already be read): the device sound, the decode task and the stream flag go.
void ResetLoad(CSndCacheImp* e) {
    // The release goes to whichever device is current now, so call this while the device that made
    // the sound is still the current one.
    if (e->m_buffer) {
        Device()->ReleaseSound(e->m_buffer);
        e->m_buffer = nullptr;
    }
    if (e->m_task) {
        HandleClose(e->m_task);
        e->m_task = nullptr;
    }
    SubBytes(e, e->m_cacheBytes);
    e->m_bufferSize = 0;
    e->m_flags &= ~SND_FLAG_STREAMING;
    // Another load is possible only if its source is still held, as locked data or as an open
    // file.
    e->m_loadable = e->m_data || e->m_file;
}

void DeleteEntry(CSndCacheImp* e) {
    // Sounds point back to their entry, so the last must be gone before the entry is deleted.
    ASSERT(!e->m_sounds.Head());
    if (e->m_buffer)
        Device()->ReleaseSound(e->m_buffer);
    e->m_buffer = nullptr;
    SubBytes(e, e->m_cacheBytes);
    // The decode task was created with the data and the filter, so its handle is closed before
    // either is released.
    if (e->m_task)
        HandleClose(e->m_task);
    ReleaseFile(e);
    if (e->m_filter)
        SndFilterChainRelease(e->m_filter);
    if (e->m_script)
        e->m_script->Release();
    delete e;  // its links leave every list
}

unsigned EntryType(const CSndCacheImp* e) {
    // A type of 0 in the entry's flags means none was given; the first attached sound is asked
    // instead, and 0 stands if that has none either.
    unsigned type = e->m_flags & SND_FLAG_TYPE_MASK;
    if (!type)
        if (const CSoundImp* s = e->m_sounds.Head())
            type = SndSoundGetFlags(s) & SND_FLAG_TYPE_MASK;
    return type;
}

// Loads what the entry needs; false while it waits for its file or its task.
bool Load(CSndCacheImp* e) {
    // True means there is nothing left to wait for, not that loading worked: failed and skipped
    // entries return true as well, and Progress then tries to start their sounds.
    if (e->m_buffer || e->m_script || !e->m_loadable || (e->m_flags & SND_FLAG_STREAMING))
        return true;
    if (!e->m_task) {
        if (!e->m_data) {
            if (!e->m_file) {
                e->m_loadable = false;
                return true;
            }
            if (!FileIsReady(e->m_file))
                return false;
            uint32_t bytes = 0;
            const void* data = FileLock(e->m_file, &bytes);
            e->m_data = new SndFileData(e->m_file, data, data ? bytes : 0);
            // The entry's own reference, given back in ReleaseFile.
            e->m_data->AddRef();
            e->m_file = nullptr;  // the holder closes it
        }
        const SndFileData* data = e->m_data;
        if (RiffGetType(data->m_bytes, data->m_data) == SND_SCRIPT_RIFF_TYPE) {
            // Sound-script code: its instances run it.
            e->m_script = SndScriptCodeParse(data->m_data, data->m_bytes, e->m_path);
            if (e->m_script) {
                e->m_script->AddRef();
                AddBytes(e, data->m_bytes);
            }
            e->m_loadable = e->m_script != nullptr;
            ReleaseFile(e);
            return true;
        }
        const uint32_t flags = e->m_flags;
        const unsigned type = EntryType(e);
        // Looping, timed, music (3) and dialogue (4) sounds load in any case. The rest need an
        // audible type volume and a free decode slot: an effect with its type volume at 0.005 is
        // skipped, and so is one at full volume when the preset's number of tasks is already
        // loading.
        const bool wanted = (flags & (SND_FLAG_LOOPING | SND_FLAG_TIMED)) || type == 3 || type == 4 ||
                            (type < SND_NUM_TYPES && SndGetTypeVolume(type) >= 0.01f &&
                             SndThreadLoadingTasks() < (uint32_t)SndGetQualityPreset().maxDecodeTasks);
        if (!wanted) {
            ReleaseFile(e);
            e->m_skipped = true;
            return true;
        }
        if ((flags & SND_FLAG_FILTER) && !e->m_filter)
            e->m_filter = SndFilterCreate(0);
        if (SndShouldStream(data->m_data, data->m_bytes, flags)) {
            // No task is made here and the data stays locked, because SndCacheStartStreamTask
            // decodes from it later.
            e->m_flags |= SND_FLAG_STREAMING;
            return true;
        }
        e->m_task = SndTaskCreateDecode(e->m_data, flags, e->m_filter);
    }
    SndDeviceSound* sound = nullptr;
    uint32_t size = 0;
    // False while the task is still running; the entry then stays pending and is asked again on
    // the next pass.
    if (!SndTaskCollect(&e->m_task, &sound, &size, &e->m_format))
        return false;
    e->m_buffer = sound;
    // A finished task without a sound is a failed decode: the entry counts no bytes and is not
    // tried again.
    e->m_loadable = sound != nullptr;
    e->m_bufferSize = sound ? size : 0;
    AddBytes(e, e->m_bufferSize);
    ReleaseFile(e);
    return true;
}

void Progress(CSndCacheImp* e) {
    bool stay = !Load(e);
    if (!stay) {
        const bool streaming = (e->m_flags & SND_FLAG_STREAMING) != 0;
        for (CSoundImp* s = e->m_sounds.Head(), *next; s; s = next) {
            // Fetched first, because deleting the sound takes it off this list.
            next = e->m_sounds.Next(s);
            if (!SndSoundIsWaiting(s))
                continue;
            // A stream that cannot start yet keeps its sound waiting and the entry pending, so the
            // next pass tries again.
            if (streaming && !SndSoundStartStream(s)) {
                stay = true;
                continue;
            }
            if (e->m_script ? !SndSoundStartScript(s, e->m_script) : !SndSoundStart(s))
                SndSoundDelete(s);
        }
    }
    // An entry nobody plays any more still collects its decode task: the
    // task counts among those loading until it is deleted.
    if (!stay || (!e->m_sounds.Head() && !e->m_task))
        e->m_pendingLink.Unlink();
    else if (!e->m_pendingLink.IsLinked())
        s_pending.LinkTail(e);
    if (e->m_filter)
        SndFilterChainReset(e->m_filter);
}

void InitTable() {
    if (!s_entries.IsInit())
        s_entries.Init(LinkOffsetOf(&CSndCacheImp::m_hashLink));
}

}  // namespace

void SndCacheRequest(const wchar_t* path, CSoundHandle* handle, const SndPlayInfo& info,
                     const SndEnvelopes* envelopes) {
    ASSERT(path);
    const unsigned length = path ? StrLen(path) : 0;
    // The path buffer includes the terminator, so 259 characters is the longest path accepted.
    if (!length || length >= SND_PATH_CHARS) {
        LogMsg(LOG_WARNING, "Sound: a path of %u characters refused", length);
        return;
    }
    InitTable();
    const uint32_t hash = StrHashI(path);
    const uint32_t match = info.flags & SND_MATCH_FLAGS;
    CSndCacheImp* e = s_entries.Find(hash, [&](const CSndCacheImp* n) {
        return (n->m_flags & SND_MATCH_FLAGS) == match && !StrCmpI(n->m_path, path);
    });
    // A unique sound is dropped while the entry has any sound attached, even one still waiting to
    // start; the handle is left untouched.
    if (e && (info.flags & SND_FLAG_UNIQUE) && e->m_sounds.Head())
        return;
    if (!e) {
        e = new CSndCacheImp;
        // The link sits inside CSoundImp, whose layout is not visible here, so the sound code
        // supplies its offset before anything is linked.
        e->m_sounds.SetLinkOffset(SndSoundEntryLinkOffset());
        e->m_flags = info.flags;
        StrCopy(e->m_path, path, SND_PATH_CHARS);
        s_entries.Add(e, hash);
        s_allEntries.LinkTail(e);
        OpenFile(e);
    } else if (e->m_skipped && !e->m_buffer && !e->m_data && !e->m_file) {
        e->m_skipped = false;
        e->m_loadable = true;
        OpenFile(e);
    }
    s_pending.LinkTail(e);
    SndSoundCreate(e, handle, info, envelopes);
    // The first pass runs at once, so a sound whose entry is already loaded need not wait for
    // SndCacheProgress.
    Progress(e);
}

void SndCacheProgress() {
    for (CSndCacheImp* e = s_pending.Head(), *next; e; e = next) {
        // Fetched first, because Progress may unlink the entry from this list.
        next = s_pending.Next(e);
        Progress(e);
    }
}

void SndCacheEvict() {
    // Starts at the limit itself, not above it, and takes the longest unused entry first. It ends
    // when the list is empty, so entries in use can hold the total over the limit.
    while (s_cacheBytes >= s_cacheLimit) {
        CSndCacheImp* e = s_lru.Head();
        if (!e)
            break;
        DeleteEntry(e);
    }
}

void SndCacheSetLimitFromMemory() {
    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof(memory);
    const uint64_t physical = GlobalMemoryStatusEx(&memory) ? memory.ullTotalPhys : 0;
    const uint64_t mb = 1024 * 1024;
    // Below 272 MB of memory the limit is 16 MB, below 400 MB it is 32 MB, otherwise 64 MB. A
    // machine with 256 MB gets 16 MB; a failed query reads as 0 and gets 64 MB.
    s_cacheLimit = physical && physical < 272 * mb ? 0x1000000 : (physical && physical < 400 * mb ? 0x2000000 : 0x4000000);
}

void SndCacheSetLimit(uint32_t bytes) { s_cacheLimit = bytes; }
uint32_t SndCacheGetLimit() { return s_cacheLimit; }
uint32_t SndCacheBytes() { return s_cacheBytes; }

unsigned SndCacheEntryCount() {
    unsigned n = 0;
    for (CSndCacheImp* e = s_allEntries.Head(); e; e = s_allEntries.Next(e))
        ++n;
    return n;
}

void SndCacheDropForReinit() {
    for (CSndCacheImp* e = s_allEntries.Head(), *next; e; e = next) {
        next = s_allEntries.Next(e);
        if (e->m_script)
            continue;  // script code holds no device sound: it stays
        if (!e->m_sounds.Head()) {
            DeleteEntry(e);
            continue;
        }
        // Sounds still wait for it: it loads again on the new device.
        ResetLoad(e);
        if (!e->m_pendingLink.IsLinked())
            s_pending.LinkTail(e);
    }
}

void SndCacheFreeAll() {
    // Ends only because DeleteEntry takes the entry off s_allEntries, and SndSoundDelete must
    // likewise take the sound off its entry.
    while (CSndCacheImp* e = s_allEntries.Head()) {
        // Instances are gone before the cache; any left are a fault of the
        // caller's order, and go with their entry rather than dangle.
        while (CSoundImp* s = e->m_sounds.Head())
            SndSoundDelete(s);
        DeleteEntry(e);
    }
    ASSERT(!s_pending.Head());
    ASSERT(!s_lru.Head());
}

void SndCacheAddSound(CSndCacheImp* e, CSoundImp* sound) {
    e->m_sounds.LinkTail(sound);
    e->m_lruLink.Unlink();
}

void SndCacheRemoveSound(CSndCacheImp* e, CSoundImp* sound) {
    e->m_sounds.GetLink(sound)->Unlink();
    if (!e->m_sounds.Head()) {
        // Joins at the tail, so the entry released longest ago is at the head for SndCacheEvict.
        s_lru.LinkTail(e);
        // With a decode task still running the entry stays pending, so that Progress can collect
        // it.
        if (!e->m_task)
            e->m_pendingLink.Unlink();
    }
}

const SndWaveFormat& SndCacheGetFormat(const CSndCacheImp* e) { return e->m_format; }

// Speaks of the decoded device sound only: false for streaming and script entries, even while they
// hold data.
bool SndCacheHasData(const CSndCacheImp* e) { return e->m_buffer != nullptr; }

SndDeviceSound* SndCacheCloneVoice(CSndCacheImp* e) {
    if (!e->m_loadable || !e->m_buffer)
        return nullptr;
    ASSERT(!(e->m_flags & SND_FLAG_STREAMING));
    SndDeviceSound* clone = Device()->CloneSound(e->m_buffer);
    if (clone)
        return clone;
    // A failed clone drops the master: the next request loads afresh.
    Device()->ReleaseSound(e->m_buffer);
    e->m_buffer = nullptr;
    SubBytes(e, e->m_cacheBytes);
    e->m_bufferSize = 0;
    return nullptr;
}

HDecodeTask SndCacheStartStreamTask(CSndCacheImp* e, uint32_t flags) {
    if (!e->m_data)
        return nullptr;
    // The stream flag is set whatever the caller passed, so the task decodes as a stream.
    return SndTaskCreateDecode(e->m_data, (flags & ~SND_FLAG_STREAMING) | SND_FLAG_STREAMING, e->m_filter);
}

int SndCacheCollectStream(CSndCacheImp* e, HDecodeTask* task, SndDeviceSound** sound, uint32_t* bytes) {
    uint32_t size = 0;
    SndWaveFormat format = {};
    // Returns 0 while the task runs and 1 once it is done, failure included: then the sound is
    // null and the size 0. The bytes are not counted here; that is left to SndCacheAddStreamBytes.
    if (!SndTaskCollect(task, sound, &size, &format))
        return 0;
    if (*sound) {
        e->m_bufferSize = size;
        e->m_format = format;
    }
    *bytes = *sound ? size : 0;
    return 1;
}

void SndCacheClearLoadable(CSndCacheImp* e) { e->m_loadable = false; }
void SndCacheAddStreamBytes(CSndCacheImp* e, uint32_t bytes) { AddBytes(e, bytes); }
void SndCacheReleaseStreamBytes(CSndCacheImp* e, uint32_t bytes) { SubBytes(e, bytes); }

float SndCacheAdvanceFilter(CSndCacheImp* e, uint32_t ms) {
    if (!e->m_filter)
        return 0.0f;
    SndFilterChainSetBound(e->m_filter, ms);
    e->m_level = e->m_filter->ReadLevel();
    return e->m_level;
}

bool SndCacheHasFilter(const CSndCacheImp* e) { return e->m_filter != nullptr; }
