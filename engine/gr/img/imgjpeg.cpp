/*
 * Encodes one XRGB 8888 image as JPEG by calling GDI+ through function pointers looked up at run
 * time. The first write that passes the argument checks starts the library and stores its handle,
 * token and JPEG encoder id in file-level variables, which later writes reuse. Each write wraps
 * the caller's pixels in a GDI+ bitmap and saves it into an ImgJpegStream, a COM stream over a
 * local byte array. That array is moved to the caller after a successful save. Shutdown runs at
 * process exit, or at once when no encoder is found.
 */
#include "engine/gr/img/imgjpeg.h"

#include "engine/gr/img/imgfilelocal.h"
#include "base/rtl/log.h"

#include <windows.h>
#include <objidl.h>
#include <stdlib.h>
#include <wchar.h>

// GDI+ is loaded once, from the system folder by its full path: a library of
// that name planted beside the program or in the current folder is never
// loaded.  When it cannot be loaded or started the writer stays unavailable
// for the rest of the process.  The encoder writes into a memory stream; the
// caller's array receives the bytes only when the save succeeded.

namespace {

typedef int GpStatus;
struct GpBitmap;

// Declared by hand to match the library's binary layout, so the order and size of the fields must
// not change.
struct GdiplusStartupInput {
    UINT32 GdiplusVersion;
    void*  DebugEventCallback;
    BOOL   SuppressBackgroundThread;
    BOOL   SuppressExternalCodecs;
};

// An encoder description as the library lays it out.
struct ImageCodecInfo {
    CLSID          Clsid;
    GUID           FormatID;
    const WCHAR*   CodecName;
    const WCHAR*   DllName;
    const WCHAR*   FormatDescription;
    const WCHAR*   FilenameExtension;
    const WCHAR*   MimeType;
    DWORD          Flags;
    DWORD          Version;
    DWORD          SigCount;
    DWORD          SigSize;
    const BYTE*    SigPattern;
    const BYTE*    SigMask;
};
#if defined(__i386__)
// Two 16-byte ids, five pointers, four DWORDs and two pointers: 32 + 20 + 16 + 8 = 76.
static_assert(sizeof(ImageCodecInfo) == 76, "encoder records are 76 bytes on 32-bit Windows");
#endif

// Value is a pointer to the setting, so the variable behind it must live until the save has
// returned.
struct EncoderParameter {
    GUID  Guid;
    ULONG NumberOfValues;
    ULONG Type;
    void* Value;
};

struct EncoderParameters {
    UINT             Count;
    EncoderParameter Parameter[1];
};

typedef GpStatus(WINAPI* StartupProc)(ULONG_PTR*, const GdiplusStartupInput*, void*);
typedef void(WINAPI* ShutdownProc)(ULONG_PTR);
typedef GpStatus(WINAPI* GetEncodersSizeProc)(UINT*, UINT*);
typedef GpStatus(WINAPI* GetEncodersProc)(UINT, UINT, ImageCodecInfo*);
typedef GpStatus(WINAPI* CreateBitmapProc)(INT, INT, INT, INT, BYTE*, GpBitmap**);
typedef GpStatus(WINAPI* SaveToStreamProc)(GpBitmap*, IStream*, const CLSID*, const EncoderParameters*);
typedef GpStatus(WINAPI* DisposeProc)(GpBitmap*);

const INT  PIXEL_FORMAT_32BPP_RGB = 0x22009;
const ULONG ENCODER_VALUE_LONG = 4;
const ULONG JPEG_QUALITY = 95;
// A reported encoder list above this size is refused before anything is allocated for it.
const UINT MAX_ENCODER_BYTES = 8192;
const GUID ENCODER_QUALITY = { 0x1D5BE4B5, 0xFA4A, 0x452D, { 0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB } };

// Null means not loaded or already shut down. The token is meaningful between startup and
// shutdown, and the encoder id once ImgJpegFindEncoder has returned true.
HMODULE   s_library;
ULONG_PTR s_token;
CLSID     s_encoder;

// A growable memory stream over a byte array: what the encoder writes, seeks
// and asks about.
class ImgJpegStream final : public IStream {
public:
    // The array is borrowed and must outlive the stream.
    explicit ImgJpegStream(ImgFileBytes* bytes) : m_bytes(bytes) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialStream) || IsEqualIID(iid, IID_IStream)) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count is constant because the stream is a local object of ImgJpegWrite: releasing it
    // must not delete it, and nobody may keep the pointer after the save.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE Read(void* dest, ULONG count, ULONG* read) override {
        uint64_t size = m_bytes->Count();
        // The position may lie beyond the end, so that case is tested before the subtraction. With
        // 10 bytes, position 8 and a request for 4, 2 bytes are copied and S_FALSE reports the
        // short read.
        ULONG n = m_pos >= size ? 0 : (ULONG)(size - m_pos < count ? size - m_pos : count);
        if (n)
            memcpy(dest, m_bytes->Ptr() + m_pos, n);
        m_pos += n;
        if (read)
            *read = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* source, ULONG count, ULONG* written) override {
        if (written)
            *written = 0;
        uint64_t end = m_pos + count;
        // Checked before anything changes, so a refused write leaves the array and the position as
        // they were.
        if (end >= MAX_ALLOC / 2)
            return STG_E_MEDIUMFULL;
        // Seeking past the end leaves a gap that Resize clears: 10 bytes, a seek to 20 and a write
        // of 5 give 25 bytes, with 10 to 19 zero.
        if (end > m_bytes->Count())
            Resize(end);
        if (count)
            memcpy(m_bytes->Ptr() + m_pos, source, count);
        m_pos = end;
        if (written)
            *written = count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override {
        int64_t base = origin == STREAM_SEEK_SET ? 0
                       : origin == STREAM_SEEK_CUR ? (int64_t)m_pos
                       : origin == STREAM_SEEK_END ? (int64_t)m_bytes->Count()
                                                   : -1;
        // An unknown origin ends up here; the three known ones cannot give a negative base.
        if (base < 0)
            return STG_E_INVALIDFUNCTION;
        int64_t pos = base + move.QuadPart;
        // Positions past the end are accepted without growing the array; the next Write does that.
        // A failed seek keeps the old position.
        if (pos < 0 || (uint64_t)pos >= MAX_ALLOC / 2)
            return STG_E_INVALIDPOINTER;
        m_pos = (uint64_t)pos;
        if (newPos)
            newPos->QuadPart = m_pos;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        // The position stays put even when the new size is below it, which Read and Write both
        // allow for.
        if (size.QuadPart >= MAX_ALLOC / 2)
            return STG_E_MEDIUMFULL;
        Resize(size.QuadPart);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    // Writes go straight into the array, so there is nothing to flush.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat)
            return E_POINTER;
        // Clearing the record also leaves the name pointer null, so the caller gets no string to
        // free, whatever the flag asked for.
        memset(stat, 0, sizeof(*stat));
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = m_bytes->Count();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    void Resize(uint64_t size) {
        // The old count has to be read before SetCount changes it, as it marks where the cleared
        // tail begins. Shrinking clears nothing.
        unsigned old = m_bytes->Count();
        m_bytes->SetCount((unsigned)size);
        if (size > old)
            memset(m_bytes->Ptr() + old, 0, (size_t)(size - old));
    }

    ImgFileBytes* m_bytes;
    uint64_t      m_pos = 0;
};

}  // namespace

// Null when the library has no export of that name, so results are tested before use. T must match
// the export's signature, since the cast checks nothing.
template <class T> static T Proc(const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(s_library, name)));
}

// Needs s_library loaded and GDI+ started. On success the encoder id is left in s_encoder.
bool ImgJpegFindEncoder() {
    auto getImageEncodersSize = Proc<GetEncodersSizeProc>("GdipGetImageEncodersSize");
    auto getImageEncoders = Proc<GetEncodersProc>("GdipGetImageEncoders");
    ASSERT(getImageEncodersSize && getImageEncoders);
    if (!getImageEncodersSize || !getImageEncoders)
        return false;
    UINT count = 0, size = 0;
    // A GDI+ status of 0 is success, so any nonzero result fails. The size covers the records plus
    // the strings they point to, hence it may exceed count records but never be less.
    if (getImageEncodersSize(&count, &size) || !size || size > MAX_ENCODER_BYTES ||
        (uint64_t)count * sizeof(ImageCodecInfo) > size)
        return false;
    ImageCodecInfo* info = (ImageCodecInfo*)MEM_ALLOC(size, MEM_FLAG_ZERO);
    bool found = false;
    if (!getImageEncoders(count, size, info)) {
        for (UINT i = 0; i < count && !found; ++i) {
            if (info[i].MimeType && !_wcsicmp(info[i].MimeType, L"image/jpeg")) {
                // Copied by value, because the record and its MIME string go away with the buffer
                // below.
                s_encoder = info[i].Clsid;
                found = true;
            }
        }
    }
    MemFree(info);
    return found;
}

static void JpegShutdown() {
    if (!s_library)
        return;
    // GDI+ must be shut down while its code is still mapped, so this comes before FreeLibrary.
    if (auto shutdown = Proc<ShutdownProc>("GdiplusShutdown"))
        shutdown(s_token);
    FreeLibrary(s_library);
    // Makes a second call do nothing and ImgJpegWrite refuse from now on.
    s_library = nullptr;
}

static bool JpegStartup() {
    WCHAR path[MAX_PATH];
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    static const WCHAR s_name[] = L"\\gdiplus.dll";
    // The comparison leaves room for the terminator: a 19-character folder plus the 12 characters
    // of the name needs 32. It also catches a folder too long for the buffer, where n is the size
    // required.
    if (!n || n + wcslen(s_name) >= MAX_PATH) {
        LogMsg(LOG_WARNING, "JPEG: no system folder");
        return false;
    }
    wcscpy(path + n, s_name);
    // With a full path, this flag makes the search for the library's own dependencies begin in its
    // folder, not the program's.
    s_library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!s_library) {
        LogMsg(LOG_WARNING, "JPEG: GDI+ could not be loaded (%lu)", GetLastError());
        return false;
    }
    auto startup = Proc<StartupProc>("GdiplusStartup");
    GdiplusStartupInput input = { 1, nullptr, FALSE, TRUE };
    // The shutdown entry is looked up before starting, so a started library can be stopped again.
    // The output argument may be null because the background thread is not suppressed.
    if (!startup || !Proc<ShutdownProc>("GdiplusShutdown") || startup(&s_token, &input, nullptr)) {
        LogMsg(LOG_WARNING, "JPEG: GDI+ did not start");
        FreeLibrary(s_library);
        s_library = nullptr;
        return false;
    }
    if (!ImgJpegFindEncoder()) {
        LogMsg(LOG_WARNING, "JPEG: GDI+ has no JPEG encoder");
        // GDI+ is running by now, so unloading alone would not do.
        JpegShutdown();
        return false;
    }
    // Registered on full success alone; the failure paths above have already unloaded the library.
    atexit(JpegShutdown);
    return true;
}

bool ImgJpegWrite(const uint8_t* const* levelArray, const uint32_t*, GrFormat format, Coord2u dims, uint32_t levels,
                  ImgFileBytes* out) {
    // Emptied first, so every failure below leaves the caller an empty array.
    out->SetCount(0);
    if (format != GR_FORMAT_XRGB8888 || !dims.x || !dims.y || levels != 1 || !ImgCalcDimsFit(dims))
        return false;
    static const bool s_ready = JpegStartup();  // once per process, thread-safe
    if (!s_ready || !s_library)
        return false;
    auto createBitmap = Proc<CreateBitmapProc>("GdipCreateBitmapFromScan0");
    auto saveImage = Proc<SaveToStreamProc>("GdipSaveImageToStream");
    auto disposeImage = Proc<DisposeProc>("GdipDisposeImage");
    ASSERT(createBitmap && saveImage && disposeImage);
    if (!createBitmap || !saveImage || !disposeImage)
        return false;
    GpBitmap* bitmap = nullptr;
    // The bitmap refers to the caller's pixels without copying them, so level 0 must stay valid
    // until disposeImage. Rows are tightly packed: 100 pixels give a stride of 400 bytes.
    if (createBitmap((INT)dims.x, (INT)dims.y, (INT)(dims.x * 4), PIXEL_FORMAT_32BPP_RGB,
                     const_cast<BYTE*>(levelArray[0]), &bitmap) ||
        !bitmap)
        return false;
    ULONG quality = JPEG_QUALITY;
    EncoderParameters params = { 1, { { ENCODER_QUALITY, 1, ENCODER_VALUE_LONG, &quality } } };
    ImgFileBytes encoded;
    ImgJpegStream stream(&encoded);
    GpStatus status = saveImage(bitmap, &stream, &s_encoder, &params);
    disposeImage(bitmap);
    // A save that reports success but wrote nothing still counts as a failure.
    if (status || encoded.IsEmpty())
        return false;
    *out = std::move(encoded);
    return true;
}
