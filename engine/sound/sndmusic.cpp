// Music: one piece at a time, streamed as sound type 3 in the music
// category, from the adaptive-music library or from an MP3 file.  A new piece
// waits until the current one has faded out; of the pieces that waited only
// the newest plays.
#include "engine/sound/artistry/art.h"
#include "engine/sound/sndint.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/riff.h"
#include "base/rtl/str.h"

namespace {

// Runs a list of music pieces as a small state machine, of which SndMusicUpdate advances the head
// by one step per call. A piece gets its sound through a decode task, fed either by the library's
// stream or by a file that must first be read; once the task delivers a buffer the piece plays.
// Stopping hands the buffer to a fade task and may wait for the piece's own task to end. Handles
// and pieces point at each other, and whichever goes first clears the other's pointer. Pieces
// behind the head hold no task, file or buffer.
constexpr unsigned MUSIC_PATH_CHARS = 260;
// A step needs more than 49 ms: with the last one at 1000, nothing happens at 1049 and the next
// can come at 1050.
constexpr uint32_t ENVELOPE_STEP_MS = 49;
constexpr unsigned SCRIPT_RIFF_TYPE = 8;

// Normally passed in this order, though stopping can jump from any earlier state to STATE_STOPPING
// or STATE_DONE. SndMusicCurrentState returns these values.
enum : int { STATE_OPEN, STATE_LOADING, STATE_PLAYING, STATE_STOPPING, STATE_DONE };

class CMusicPiece;

class CMusicHandle final : public CHandleObject {
public:
    ~CMusicHandle() override;
    CMusicPiece* m_piece = nullptr;
};

class CMusicPiece {
public:
    TLink<CMusicPiece> m_link;
    CMusicHandle*      m_handle = nullptr;
    HDecodeTask        m_task = nullptr;
    SndPlayInfo        m_info;
    SndDeviceSound*    m_buffer = nullptr;
    int                m_state = STATE_OPEN;
    // Owned by the piece just until the read has finished; then m_data takes it over and this
    // becomes null, so Delete does not close it twice.
    HFile              m_file = nullptr;
    SndWaveFormat      m_format = {};
    SndFileData*       m_data = nullptr;
    uint32_t           m_lastEnvelope = 0;
    uint32_t           m_fadeMs = SND_MUSIC_FADE_MS;
    SndEnvelopes       m_envelopes;
    wchar_t            m_path[MUSIC_PATH_CHARS] = {};
};

TList<CMusicPiece> s_pieces(LinkOffsetOf(&CMusicPiece::m_link));
// The request handed to the adaptive-music library: word 0 is the library's,
// 1 the first music selector, 2 the third, 3 to 5 a script's last request.
uint32_t s_request[6];

SndDevice* Device() { return SndGetDevice(); }

int ComputeVolume(const CMusicPiece* p) {
    return SndComputeVolume(p->m_info.flags & SND_FLAG_TYPE_MASK, p->m_info.volumeOffset, p->m_info.volume,
                            SndCategoryFind(p->m_info.category));
}

void ApplyVolume(CMusicPiece* p) {
    const int volume = ComputeVolume(p);
    p->m_info.currentVolume = volume;
    if (p->m_buffer)
        Device()->SetVolume(p->m_buffer, volume);
}

void OnTaskDone(uintptr_t user) {
    CMusicPiece* p = reinterpret_cast<CMusicPiece*>(user);
    // The pointer is compared with the head before it is read. A task that ends while the piece is
    // still playing changes nothing.
    if (p == s_pieces.Head() && p->m_state == STATE_STOPPING)
        p->m_state = STATE_DONE;
}

// A second call does nothing, so a running fade is not restarted or shortened. The fade task is
// created before the piece releases its buffer. A piece with a task waits in STATE_STOPPING for
// OnTaskDone; one without, such as a waiting piece or one still reading its file, is done at once.
void BeginStopping(CMusicPiece* p) {
    if (p->m_state == STATE_STOPPING || p->m_state == STATE_DONE)
        return;
    if (p->m_buffer) {
        if (Device()->IsPlaying(p->m_buffer))
            SndTaskCreateFade(p->m_buffer, p->m_fadeMs, p->m_info.currentVolume);
        Device()->ReleaseSound(p->m_buffer);
        p->m_buffer = nullptr;
    }
    if (p->m_task) {
        p->m_state = STATE_STOPPING;
        SndTaskSetCallback(p->m_task, OnTaskDone, reinterpret_cast<uintptr_t>(p));
    } else {
        p->m_state = STATE_DONE;
    }
}

// Cuts the sound without a fade; BeginStopping must run first if one is wanted. The handle lives
// on with a null piece, so SndMusicAlive then reports false.
void Delete(CMusicPiece* p) {
    if (p->m_handle) {
        p->m_handle->m_piece = nullptr;
        p->m_handle = nullptr;
    }
    if (p->m_data)
        p->m_data->Release();
    if (p->m_task) {
        // The callback carries this piece's address, so it must be cleared before the piece is
        // freed.
        SndTaskSetCallback(p->m_task, nullptr, 0);
        HandleClose(p->m_task);
    }
    if (p->m_file)
        HandleClose(p->m_file);
    if (p->m_buffer)
        Device()->ReleaseSound(p->m_buffer);
    delete p;  // leaves the list
}

void LogOpenFailure(const wchar_t* path, unsigned error) {
    if (const uint32_t id = ExtractArchiveFileId(path))
        LogMsg(LOG_WARNING, "Music '%#08x' failed to open (%d)", id, (int)error);
    else
        LogMsg(LOG_WARNING, L"Music '%s' failed to open (%d)", path, (int)error);
}

// One step of the current piece: 0 when it is to be deleted.
int Run(CMusicPiece* p) {
    switch (p->m_state) {
    case STATE_OPEN:
        // The library goes first unless the flag forbids it. If it is not ready or gives no
        // stream, the path is opened as a file instead. A library stream brings its own volume
        // offset, which replaces the caller's.
        if (!(p->m_info.flags & SND_FLAG_NO_OUTSIDE_MUSIC) && ArtGetState() >= ART_STATE_IDLE) {
            if (const uint32_t stream = ArtStart(s_request)) {
                p->m_task = SndTaskCreateOutsideMusic(stream, p->m_info.flags);
                p->m_info.volumeOffset = ArtGetVolume(stream);
                p->m_info.flags |= SND_FLAG_VOLUME;
            }
        }
        if (!p->m_task) {
            unsigned error = 0;
            p->m_file = FileOpenPath(p->m_path, FILE_OPEN_READ, &error);
            if (!p->m_file) {
                LogOpenFailure(p->m_path, error);
                return 0;
            }
        }
        p->m_state = STATE_LOADING;
        return 1;

    case STATE_LOADING:
        // The file route comes through this state twice: first without a task, until the file has
        // been read and the decode task made below, then here to collect the buffer. A finished
        // task without a sound means failure, and the piece is deleted.
        if (p->m_task) {
            SndDeviceSound* sound = nullptr;
            uint32_t bytes = 0;
            if (!SndTaskCollect(&p->m_task, &sound, &bytes, &p->m_format))
                return 1;
            if (!sound)
                return 0;
            p->m_buffer = sound;
            p->m_info.currentVolume = ComputeVolume(p);
            Device()->Play(p->m_info, p->m_format, p->m_buffer);
            p->m_lastEnvelope = SndGetNow();
            p->m_state = STATE_PLAYING;
            return 1;
        }
        if (!FileIsReady(p->m_file))
            return 1;
        {
            uint32_t bytes = 0;
            const void* data = FileLock(p->m_file, &bytes);
            p->m_data = new SndFileData(p->m_file, data, data ? bytes : 0);
            p->m_data->AddRef();
            p->m_file = nullptr;  // the data holds it
        }
        // An empty or unreadable file is refused here, and so is one that holds a script instead
        // of audio.
        if (!p->m_data->m_bytes || RiffGetType(p->m_data->m_bytes, p->m_data->m_data) == SCRIPT_RIFF_TYPE)
            return 0;
        p->m_task = SndTaskCreateDecode(p->m_data, p->m_info.flags | SND_FLAG_STREAMING, nullptr);
        ASSERT_TEXT(p->m_task, "m_decodeTask");
        return p->m_task ? 1 : 0;

    case STATE_PLAYING: {
        if (!p->m_buffer)
            return 1;
        const uint32_t now = SndGetNow();
        if (now - p->m_lastEnvelope > ENVELOPE_STEP_MS) {
            const uint32_t step = now - p->m_lastEnvelope;
            p->m_lastEnvelope = now;
            if (p->m_info.flags & SND_FLAG_VOLUME_ENVELOPE) {
                // Gets the time that really passed, so after a slow frame of 120 ms the envelope
                // moves on by 120 and keeps pace with the clock.
                p->m_info.volumeOffset = p->m_envelopes.volume.Evaluate(step);
                ApplyVolume(p);
                // At its end the envelope is switched off, and its last value stays as the volume
                // offset.
                if (p->m_envelopes.volume.AtEnd())
                    p->m_info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
            }
        }
        // The music has run out by itself, so BeginStopping skips the fade and just releases the
        // buffer.
        if (!Device()->IsPlaying(p->m_buffer))
            BeginStopping(p);
        return 1;
    }
    case STATE_STOPPING:
        return 1;
    case STATE_DONE:
        return 0;
    default:
        ASSERT_TEXT(0, "No valid case for switch variable 'm_state'");
        return 0;
    }
}

CMusicHandle* GetHandle(HMusic music) {
    return music ? HandleGet<CMusicHandle>(music, HandleKey("amus")) : nullptr;
}

// Every piece after the current one goes.
void DropWaiting() {
    CMusicPiece* head = s_pieces.Head();
    while (CMusicPiece* p = head ? s_pieces.Next(head) : nullptr)
        Delete(p);
}

// Destroying the handle stops its music with a fade. The links are cut on both sides first,
// because the piece outlives the handle while it fades.
CMusicHandle::~CMusicHandle() {
    if (CMusicPiece* p = m_piece) {
        m_piece = nullptr;
        p->m_handle = nullptr;
        BeginStopping(p);
    }
}

}  // namespace

// Returns a handle even when nothing will play, such as without a device or with a refused path;
// SndMusicAlive is false for it. A path may have 259 characters, leaving one place for the
// terminator.
HMusic SndMusicPlay(const wchar_t* path, const SndPlayInfo& info, const SndEnvelopes* envelopes) {
    ASSERT(!(info.flags & SND_FLAG_NO_HANDLE));
    ASSERT(path);
    CMusicHandle* handle = new CMusicHandle;
    HMusic music = (HMusic)HandleCreate(handle, "HMusic", HandleKey("amus"));
    if (SndIsDeviceNone() || !path)
        return music;
    const unsigned length = StrLen(path);
    if (!length || length >= MUSIC_PATH_CHARS) {
        LogMsg(LOG_WARNING, "Music: a path of %u characters refused", length);
        return music;
    }
    CMusicPiece* p = new CMusicPiece;
    p->m_info = info;
    p->m_info.flags |= SND_FLAG_STREAMING | SND_FLAG_CATEGORY;
    p->m_info.flags &= ~SND_FLAG_NO_HANDLE_MADE;
    if (!(p->m_info.flags & SND_FLAG_TYPE_MASK))
        p->m_info.flags |= 3;
    p->m_info.category = SND_KEY_CATEGORY_MUSIC;
    if (!(p->m_info.flags & SND_FLAG_VOLUME))
        p->m_info.volumeOffset = 0;
    if (envelopes)
        p->m_envelopes = *envelopes;
    if (p->m_envelopes.volume.IsEmpty())
        p->m_info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
    else if (p->m_info.flags & SND_FLAG_VOLUME_ENVELOPE)
        p->m_info.volumeOffset = p->m_envelopes.volume.Evaluate(0);
    StrCopy(p->m_path, path, MUSIC_PATH_CHARS);
    CMusicPiece* current = s_pieces.Head();
    // The flag belongs to the current piece: with it set, that piece plays to its end and the new
    // one waits until then.
    if (current && !(current->m_info.flags & SND_MUSIC_KEEP_PLAYING))
        BeginStopping(current);
    s_pieces.LinkTail(p);
    p->m_handle = handle;
    handle->m_piece = p;
    return music;
}

bool SndMusicAlive(HMusic music) {
    const CMusicHandle* h = GetHandle(music);
    return h && h->m_piece;
}

void SndMusicSetVolume(HMusic music, float volume) {
    CMusicHandle* h = GetHandle(music);
    if (!h || !h->m_piece)
        return;
    h->m_piece->m_info.volume = SndLinearToCentibels(volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume));
    ApplyVolume(h->m_piece);
}

void SndMusicUpdateTypeVolume(int type) {
    CMusicPiece* p = s_pieces.Head();
    // Waiting pieces need no update, because their volume is computed when they start.
    if (p && (type < 0 || type == 3))
        ApplyVolume(p);
}

void SndMusicStopAll() {
    DropWaiting();
    if (CMusicPiece* p = s_pieces.Head())
        BeginStopping(p);
}

void SndMusicFadeOut(uint32_t ms) {
    DropWaiting();
    if (CMusicPiece* p = s_pieces.Head()) {
        // Set before BeginStopping, which reads it. A piece that is already stopping keeps its old
        // fade.
        p->m_fadeMs = ms < SND_MUSIC_MAX_FADE_MS ? ms : SND_MUSIC_MAX_FADE_MS;
        BeginStopping(p);
    }
}

void SndMusicDeleteAll() {
    while (CMusicPiece* p = s_pieces.Head())
        Delete(p);
}

void SndMusicUpdate() {
    CMusicPiece* current = s_pieces.Head();
    if (!current || Run(current))
        return;
    Delete(current);
    // With A current and B, C and D waiting, the end of A deletes B and C as well. D becomes the
    // head and opens on the next update.
    CMusicPiece* newest = (CMusicPiece*)s_pieces.TailNode();
    while (CMusicPiece* p = s_pieces.Head()) {
        if (p == newest)
            break;
        Delete(p);
    }
}

void SndMusicSetRequestWords(const uint32_t words[3]) {
    s_request[3] = words[0];
    s_request[4] = words[1];
    s_request[5] = words[2];
}

void SndMusicNoteVariable(uint32_t key, uint32_t value) {
    if (key == SND_KEY_MUSIC_SELECT_1)
        s_request[1] = value;
    else if (key == SND_KEY_MUSIC_SELECT_3)
        s_request[2] = value;
}

unsigned SndMusicCount() {
    unsigned n = 0;
    for (CMusicPiece* p = s_pieces.Head(); p; p = s_pieces.Next(p))
        ++n;
    return n;
}

int SndMusicCurrentState() {
    const CMusicPiece* p = s_pieces.Head();
    return p ? p->m_state : -1;
}
