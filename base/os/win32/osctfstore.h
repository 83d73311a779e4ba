// The text store the text services client offers the framework: the text of
// the focused edit control, its selection and the composition the text
// service makes in it.  Positions are UTF-16 units.  Everything a text
// service passes in (positions, counts, ranges) is clamped to the text before
// use; a call made without the lock it needs answers TS_E_NOLOCK.
#pragma once

#include "base/os/win32/osctfcom.h"
#include "base/os/win32/osctfdecl.h"
#include "base/rtl/array.h"

#include <stdint.h>

constexpr unsigned CTF_MAX_COMPOSITION = 255;  // units of the composition copy
constexpr unsigned CTF_ATTRIBUTE_SLOTS = 256;  // display attributes kept for positions 0..255
constexpr unsigned CTF_MAX_TEXT = 0x100000;    // longer texts are refused

// Queue a record of the input-method layer for `window`: a message with its
// block, or an input record passed whole (0x8004).
void CtfQueue(HWND window, uint32_t message, void* block);
void CtfQueueInput(HWND window, uint32_t kind, int32_t x, uint32_t value, uint32_t flag);

// What the store may report, owned by the client.
struct CtfFlags {
    bool documentFocused = false;  // state and selection records need it
    bool shuttingDown = false;     // no records at all
    bool customUi = true;          // we draw candidates and readings (UI-less)
    uint32_t word2 = 1;            // candidate block word 2
};

class CtfTextStore final : public ITextStoreACP, public ITfContextOwnerCompositionSink {
public:
    // Starts with one reference, an empty text and no selection; records
    // are queued for `window` as `flags` allow.  `modeBiasAtom` is the
    // default of the mode-bias attribute.
    CtfTextStore(HWND window, const CtfFlags* flags, LONG modeBiasAtom);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // ITextStoreACP
    HRESULT STDMETHODCALLTYPE AdviseSink(REFIID riid, IUnknown* sink, DWORD mask) override;
    HRESULT STDMETHODCALLTYPE UnadviseSink(IUnknown* sink) override;
    HRESULT STDMETHODCALLTYPE RequestLock(DWORD flags, HRESULT* result) override;
    HRESULT STDMETHODCALLTYPE GetStatus(TS_STATUS* status) override;
    HRESULT STDMETHODCALLTYPE QueryInsert(LONG start, LONG end, ULONG units, LONG* resultStart,
                                          LONG* resultEnd) override;
    HRESULT STDMETHODCALLTYPE GetSelection(ULONG index, ULONG count, TS_SELECTION_ACP* selection,
                                           ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE SetSelection(ULONG count, const TS_SELECTION_ACP* selection) override;
    HRESULT STDMETHODCALLTYPE GetText(LONG start, LONG end, WCHAR* text, ULONG textSize, ULONG* textCopied,
                                      TS_RUNINFO* runs, ULONG runSize, ULONG* runCount, LONG* next) override;
    HRESULT STDMETHODCALLTYPE SetText(DWORD flags, LONG start, LONG end, const WCHAR* text, ULONG units,
                                      TS_TEXTCHANGE* change) override;
    HRESULT STDMETHODCALLTYPE GetFormattedText(LONG start, LONG end, IDataObject** data) override;
    HRESULT STDMETHODCALLTYPE GetEmbedded(LONG position, REFGUID service, REFIID riid, IUnknown** object) override;
    HRESULT STDMETHODCALLTYPE QueryInsertEmbedded(const GUID* service, const FORMATETC* format,
                                                  WINBOOL* insertable) override;
    HRESULT STDMETHODCALLTYPE InsertEmbedded(DWORD flags, LONG start, LONG end, IDataObject* data,
                                             TS_TEXTCHANGE* change) override;
    HRESULT STDMETHODCALLTYPE InsertTextAtSelection(DWORD flags, const WCHAR* text, ULONG units, LONG* start,
                                                    LONG* end, TS_TEXTCHANGE* change) override;
    HRESULT STDMETHODCALLTYPE InsertEmbeddedAtSelection(DWORD flags, IDataObject* data, LONG* start, LONG* end,
                                                        TS_TEXTCHANGE* change) override;
    HRESULT STDMETHODCALLTYPE RequestSupportedAttrs(DWORD flags, ULONG count, const TS_ATTRID* attributes) override;
    HRESULT STDMETHODCALLTYPE RequestAttrsAtPosition(LONG position, ULONG count, const TS_ATTRID* attributes,
                                                     DWORD flags) override;
    HRESULT STDMETHODCALLTYPE RequestAttrsTransitioningAtPosition(LONG position, ULONG count,
                                                                  const TS_ATTRID* attributes,
                                                                  DWORD flags) override;
    HRESULT STDMETHODCALLTYPE FindNextAttrTransition(LONG start, LONG halt, ULONG count, const TS_ATTRID* attributes,
                                                     DWORD flags, LONG* next, WINBOOL* found,
                                                     LONG* foundOffset) override;
    HRESULT STDMETHODCALLTYPE RetrieveRequestedAttrs(ULONG count, TS_ATTRVAL* values, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE GetEndACP(LONG* end) override;
    HRESULT STDMETHODCALLTYPE GetActiveView(TsViewCookie* view) override;
    HRESULT STDMETHODCALLTYPE GetACPFromPoint(TsViewCookie view, const POINT* point, DWORD flags,
                                              LONG* position) override;
    HRESULT STDMETHODCALLTYPE GetTextExt(TsViewCookie view, LONG start, LONG end, RECT* rect,
                                         WINBOOL* clipped) override;
    HRESULT STDMETHODCALLTYPE GetScreenExt(TsViewCookie view, RECT* rect) override;
    HRESULT STDMETHODCALLTYPE GetWnd(TsViewCookie view, HWND* window) override;

    // ITfContextOwnerCompositionSink
    HRESULT STDMETHODCALLTYPE OnStartComposition(ITfCompositionView* view, WINBOOL* accept) override;
    HRESULT STDMETHODCALLTYPE OnUpdateComposition(ITfCompositionView* view, ITfRange* range) override;
    HRESULT STDMETHODCALLTYPE OnEndComposition(ITfCompositionView* view) override;

    // The client's side ------------------------------------------------------
    void SetContext(ITfContext* context, TfClientId clientId, TfEditCookie editCookie);
    // The edit control's text (a trailing terminator is dropped); the
    // selection and composition are clamped to it.
    void SetEditText(const wchar_t* text, unsigned units);
    // The edit control's selection, under a read-write lock of our own
    // (nothing while the store is locked).
    void SetEditSelection(unsigned cursor, unsigned start, unsigned end);
    void SetTextRect(const RECT& rect) { m_rect = rect; }
    // Ends the composition: composing off, then the context terminates it.
    void TerminateComposition();
    // Marks positions [start, end) with a display attribute (0..6); the slots
    // cover positions 0..255 only.
    void SetAttribute(LONG start, LONG end, uint32_t attribute);
    // The composition block of an edit session (MemFree by the receiver).
    void* MakeCompositionBlock() const;
    unsigned Length() const { return m_text.Count() - 1; }
    const wchar_t* Text() const { return m_text.Ptr(); }
    bool Composing() const { return m_composing; }
    LONG CompositionEnd() const { return m_compEnd; }
    bool IsLocked() const { return m_lockType != 0; }

private:
    struct Attribute {
        bool requested;
        GUID id;
        bool wantValue;
        VARIANT value;
        VARIANT defaultValue;
    };
    enum { ATTR_MODEBIAS, ATTR_ORIENTATION, ATTR_VERTICAL, ATTRS };

    ~CtfTextStore();
    void Unlock();
    LONG Clamp(LONG position) const;
    void Replace(unsigned start, unsigned end, const wchar_t* units, unsigned count);
    void RequestAttrs(ULONG count, const TS_ATTRID* attributes, DWORD flags);
    bool Extent(ITfRange* range, LONG* start, LONG* length) const;

    LONG m_refs = 1;
    HWND m_window;
    const CtfFlags* m_flags;
    IUnknown* m_sinkUnknown = nullptr;
    ITextStoreACPSink* m_sink = nullptr;
    ITextStoreACPServices* m_services = nullptr;
    DWORD m_sinkMask = 0;
    DWORD m_lockType = 0;  // 0, TS_LF_READ or TS_LF_READWRITE
    bool m_pendingWrite = false;
    bool m_layoutChanged = false;
    Attribute m_attrs[ATTRS];
    ITfContext* m_context = nullptr;
    TfClientId m_clientId = 0;
    TfEditCookie m_editCookie = 0;
    bool m_composing = false;
    wchar_t m_compString[CTF_MAX_COMPOSITION + 1] = {};
    LONG m_compLength = 0;
    LONG m_compStart = 0;
    LONG m_compEnd = 0;
    bool m_attributesPresent = false;
    uint8_t m_slots[CTF_ATTRIBUTE_SLOTS] = {};
    TArray<wchar_t> m_text{256};  // always terminated
    LONG m_selStart = 0;
    LONG m_selEnd = 0;
    LONG m_cursor = 0;
    bool m_interim = false;
    RECT m_rect = {};
};

// A private copy of a UTF-16 string offered as CF_UNICODETEXT in a global
// memory block.
class CtfDataObject final : public CtfComObject<IDataObject> {
public:
    // An empty or null string keeps no data.  One reference.
    CtfDataObject(const wchar_t* text, unsigned units);

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, WINBOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advises) override;

private:
    ~CtfDataObject() override;
    SIZE_T Bytes() const;

    HGLOBAL m_data = nullptr;  // the string with its terminator
    SIZE_T m_bytes = 0;
};
