// The text store offered to the text services framework, and the data object
// of its formatted text.  A text service is outside code: every position and
// count it passes is checked or clamped to the text before use.
#include "base/os/win32/osctfstore.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <olectl.h>
#include <string.h>

namespace {

}  // namespace

// Records ------------------------------------------------------------------

void CtfQueue(HWND window, uint32_t message, void* block) {
    OsMsg msg = {window, message, 0, 0, block};
    OsInputQueueRecord(&msg);
}

// The record is zeroed first, so fields not set here read as 0. The meaning of the last three
// arguments depends on the kind: SetSelection passes the cursor as x, the selection start as value
// and its end as flag, so flag is not a truth value there.
void CtfQueueInput(HWND window, uint32_t kind, int32_t x, uint32_t value, uint32_t flag) {
    OsInput* record = (OsInput*)MEM_ALLOC(sizeof(OsInput), MEM_FLAG_ZERO);
    record->kind = kind;
    record->x = x;
    record->value = value;
    record->flag = flag;
    CtfQueue(window, OS_MSG_IME_RECORD, record);
}

// Text store -----------------------------------------------------------------

CtfTextStore::CtfTextStore(HWND window, const CtfFlags* flags, LONG modeBiasAtom) : m_window(window), m_flags(flags) {
    ASSERT(flags);
    // The text keeps a closing zero from the start, which Replace and SetEditText preserve.
    // Positions count units before that zero, so an empty store has length 0 and its only valid
    // position is 0.
    m_text.Add(0);
    // Zeroing leaves each attribute unrequested and its value an empty variant until RequestAttrs
    // copies the default in.
    memset(m_attrs, 0, sizeof(m_attrs));
    m_attrs[ATTR_MODEBIAS].id = CTF_GUID_PROP_MODEBIAS;
    m_attrs[ATTR_MODEBIAS].defaultValue.vt = VT_I4;
    m_attrs[ATTR_MODEBIAS].defaultValue.lVal = modeBiasAtom;
    m_attrs[ATTR_ORIENTATION].id = CTF_TSATTRID_TEXT_ORIENTATION;
    m_attrs[ATTR_ORIENTATION].defaultValue.vt = VT_I4;
    m_attrs[ATTR_ORIENTATION].defaultValue.lVal = 0;
    m_attrs[ATTR_VERTICAL].id = CTF_TSATTRID_TEXT_VERTICAL_WRITING;
    m_attrs[ATTR_VERTICAL].defaultValue.vt = VT_BOOL;
    m_attrs[ATTR_VERTICAL].defaultValue.boolVal = VARIANT_FALSE;
}

// These are the references taken by AdviseSink and SetContext. CtfRelease skips null members, so a
// store that was never advised or given a context goes through here too.
CtfTextStore::~CtfTextStore() {
    CtfRelease(&m_sinkUnknown);
    CtfRelease(&m_sink);
    CtfRelease(&m_services);
    CtfRelease(&m_context);
}

HRESULT CtfTextStore::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    // The class has two COM bases, each with its own IUnknown. IUnknown is answered through the
    // text store base every time, because COM compares that pointer to decide whether two
    // interfaces belong to one object.
    if (CtfSameGuid(riid, IID_IUnknown) || CtfSameGuid(riid, IID_ITextStoreACP))
        *object = static_cast<ITextStoreACP*>(this);
    else if (CtfSameGuid(riid, IID_ITfContextOwnerCompositionSink))
        *object = static_cast<ITfContextOwnerCompositionSink*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CtfTextStore::AddRef() { return (ULONG)InterlockedIncrement(&m_refs); }

ULONG CtfTextStore::Release() {
    const LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0)
        delete this;
    return (ULONG)refs;
}

// Holds one sink at a time. The sink is recognized by its IUnknown pointer, since other interface
// pointers of one object may differ. Advising the same object again just replaces the mask; a
// different one is refused until UnadviseSink.
HRESULT CtfTextStore::AdviseSink(REFIID riid, IUnknown* sink, DWORD mask) {
    if (!sink)
        return E_INVALIDARG;
    IUnknown* identity = nullptr;
    if (FAILED(sink->QueryInterface(IID_IUnknown, (void**)&identity)) || !identity)
        return E_INVALIDARG;
    if (m_sinkUnknown) {
        const bool same = identity == m_sinkUnknown;
        identity->Release();
        if (!same)
            return CONNECT_E_ADVISELIMIT;
        m_sinkMask = mask;
        return S_OK;
    }
    if (!CtfSameGuid(riid, IID_ITextStoreACPSink) ||
        FAILED(sink->QueryInterface(IID_ITextStoreACPSink, (void**)&m_sink)) || !m_sink) {
        m_sink = nullptr;
        identity->Release();
        return E_INVALIDARG;
    }
    // The services interface is optional: a sink without it is still accepted, and m_services
    // stays null.
    if (FAILED(sink->QueryInterface(IID_ITextStoreACPServices, (void**)&m_services)))
        m_services = nullptr;
    // The reference from the identity query is kept here rather than released, so the pointer
    // compared by later calls cannot be reused by another object.
    m_sinkUnknown = identity;
    m_sinkMask = mask;
    return S_OK;
}

// Finds the sink by the same identity test as AdviseSink. The queried identity is released as soon
// as it has been compared, because only the pointer value matters; then the three references of
// the connection go together.
HRESULT CtfTextStore::UnadviseSink(IUnknown* sink) {
    if (!sink || !m_sinkUnknown)
        return CONNECT_E_NOCONNECTION;
    IUnknown* identity = nullptr;
    if (FAILED(sink->QueryInterface(IID_IUnknown, (void**)&identity)) || !identity)
        return CONNECT_E_NOCONNECTION;
    const bool same = identity == m_sinkUnknown;
    identity->Release();
    if (!same)
        return CONNECT_E_NOCONNECTION;
    CtfRelease(&m_sinkUnknown);
    CtfRelease(&m_sink);
    CtfRelease(&m_services);
    m_sinkMask = 0;
    return S_OK;
}

// Grants the lock by calling the sink at once, so the sink's whole edit session runs inside this
// call. The return value says whether the request was handled; the session's own outcome goes to
// result. The methods that read or change text for the service check m_lockType and refuse without
// it.
HRESULT CtfTextStore::RequestLock(DWORD flags, HRESULT* result) {
    if (!m_sink)
        return E_UNEXPECTED;
    if (!result)
        return E_INVALIDARG;
    // The read-write value includes the read bit, so the full mask is compared; a test for a
    // nonzero result would take a plain read request for a write.
    const DWORD type = (flags & TS_LF_READWRITE) == TS_LF_READWRITE ? TS_LF_READWRITE : TS_LF_READ;
    if (!m_lockType) {
        // The sink may drop its last reference to us while it holds the lock.
        AddRef();
        m_lockType = type;
        *result = m_sink ? m_sink->OnLockGranted(type) : E_UNEXPECTED;
        Unlock();
        Release();
        return S_OK;
    }
    // A lock is already held from here on, so this is a request from inside a session. A
    // synchronous one cannot be met now and is refused before the upgrade below is considered.
    if (flags & TS_LF_SYNC) {
        *result = TS_E_SYNCHRONOUS;
        return S_OK;
    }
    // An upgrade from read to write is remembered once and granted by Unlock when the read session
    // ends. Several such requests in one session therefore lead to one write session.
    if (m_lockType == TS_LF_READ && type == TS_LF_READWRITE) {
        m_pendingWrite = true;
        *result = TS_S_ASYNC;
        return S_OK;
    }
    return E_FAIL;
}

// Ends a session and delivers what was put off during it: first a waiting write lock, then the
// layout notice.
void CtfTextStore::Unlock() {
    // Must be cleared before the request below, which would otherwise count as nested and grant
    // nothing.
    m_lockType = 0;
    if (m_pendingWrite) {
        // Cleared before the request, because the granted session ends in Unlock too and would
        // find the flag still set and grant again without end.
        m_pendingWrite = false;
        HRESULT result = S_OK;
        RequestLock(TS_LF_READWRITE, &result);
    }
    // Sent after the lock is gone, so the sink may ask for a new lock from its handler. If the
    // write session above has already sent the notice, the flag is clear here and it is not sent
    // twice.
    if (m_layoutChanged) {
        m_layoutChanged = false;
        if (m_sink)
            m_sink->OnLayoutChange(TS_LC_CHANGE, 0);
    }
}

HRESULT CtfTextStore::GetStatus(TS_STATUS* status) {
    if (!status)
        return E_INVALIDARG;
    // No dynamic flags means the text is neither read-only nor still loading.
    status->dwDynamicFlags = 0;
    status->dwStaticFlags = TS_SS_REGIONS;
    return S_OK;
}

// Accepts a range inside the text and returns it unchanged; the unit count is ignored, so the
// length limit is first applied in InsertTextAtSelection.
HRESULT CtfTextStore::QueryInsert(LONG start, LONG end, ULONG, LONG* resultStart, LONG* resultEnd) {
    if (start < 0 || start > end || end > (LONG)Length() || !resultStart || !resultEnd)
        return E_INVALIDARG;
    *resultStart = start;
    *resultEnd = end;
    return S_OK;
}

HRESULT CtfTextStore::GetSelection(ULONG index, ULONG count, TS_SELECTION_ACP* selection, ULONG* fetched) {
    if (!fetched)
        return E_INVALIDARG;
    *fetched = 0;
    if (!m_lockType)
        return TS_E_NOLOCK;
    if (count == 0)
        return S_OK;
    if ((index != (ULONG)TS_DEFAULT_SELECTION && index > 1) || !selection)
        return E_INVALIDARG;
    selection->acpStart = m_selStart;
    selection->acpEnd = m_selEnd;
    // The active end is derived from the cursor: with a selection from 2 to 5, a cursor at 2 gives
    // TS_AE_START and one at 5 gives TS_AE_END. An empty selection with the cursor on it gives
    // TS_AE_START. An interim character has no active end.
    selection->style.ase = m_interim ? TS_AE_NONE : m_cursor == m_selStart ? TS_AE_START : TS_AE_END;
    selection->style.fInterimChar = m_interim;
    *fetched = 1;
    return S_OK;
}

HRESULT CtfTextStore::SetSelection(ULONG count, const TS_SELECTION_ACP* selection) {
    if (count > 1 || (count && !selection))
        return E_INVALIDARG;
    if (!m_lockType)
        return TS_E_NOLOCK;
    if (!count)
        return S_OK;
    // Positions beyond the text are pulled in rather than refused, and a reversed pair collapses
    // to its start: 5 and 2 become 5 and 5.
    LONG start = Clamp(selection->acpStart), end = Clamp(selection->acpEnd);
    if (end < start)
        end = start;
    m_selStart = start;
    m_selEnd = end;
    m_interim = selection->style.fInterimChar != FALSE;
    m_cursor = selection->style.ase == TS_AE_START && !m_interim ? start : end;
    // The input layer is told only of selections made outside a composition, while our document
    // has the focus and the client is not shutting down. During a composition the selection
    // travels in the block from MakeCompositionBlock.
    if (!m_composing && m_flags->documentFocused && !m_flags->shuttingDown)
        CtfQueueInput(m_window, OS_INPUT_IME_SELECTION, m_cursor, (uint32_t)start, (uint32_t)end);
    return S_OK;
}

HRESULT CtfTextStore::GetText(LONG start, LONG end, WCHAR* text, ULONG textSize, ULONG* textCopied,
                              TS_RUNINFO* runs, ULONG runSize, ULONG* runCount, LONG* next) {
    if (!textCopied || !runCount || !next)
        return E_INVALIDARG;
    *textCopied = 0;
    *runCount = 0;
    *next = start;
    if (!m_lockType)
        return TS_E_NOLOCK;
    const LONG length = (LONG)Length();
    if (start < 0 || start > length)
        return TS_E_INVALIDPOS;
    // Reading at the very end succeeds with nothing copied and no run, which tells the service
    // that the text is finished.
    if (start == length)
        return S_OK;
    // An end of -1, one before the start or one past the text means up to the end. With 10 units,
    // start 4 and end 20, the stop is 10 and 6 units are offered.
    const LONG stop = end == -1 || end < start || end > length ? length : end;
    ULONG units = (ULONG)(stop - start);
    if (text) {
        // A short buffer shortens the answer instead of failing, and next then points at the first
        // unit not delivered so the service can go on from there. With a null buffer the units are
        // measured but not copied.
        if (units > textSize)
            units = textSize;
        memcpy(text, m_text.Ptr() + start, units * sizeof(WCHAR));
        *textCopied = units;
    }
    if (runs && runSize) {
        runs[0].uCount = units;
        runs[0].type = TS_RT_PLAIN;
        *runCount = 1;
    }
    *next = start + (LONG)units;
    return S_OK;
}

// A replacement is done as an insertion over a moved selection: the range becomes the selection,
// then InsertTextAtSelection checks the limit, edits and fills in the change. The selection stays
// moved even when that call refuses the text.
HRESULT CtfTextStore::SetText(DWORD, LONG start, LONG end, const WCHAR* text, ULONG units, TS_TEXTCHANGE* change) {
    if (!m_lockType)
        return TS_E_NOLOCK;
    if (!text && units)
        return E_INVALIDARG;
    m_selStart = Clamp(start);
    m_selEnd = Clamp(end);
    if (m_selEnd < m_selStart)
        m_selEnd = m_selStart;
    m_interim = false;
    return InsertTextAtSelection(TF_IAS_NOQUERY, text, units, nullptr, nullptr, change);
}

HRESULT CtfTextStore::GetFormattedText(LONG start, LONG end, IDataObject** data) {
    if (!data)
        return E_INVALIDARG;
    *data = nullptr;
    if (!m_lockType)
        return TS_E_NOLOCK;
    // Both ends are clamped and -1 stands for the end of the text. A reversed range gives an
    // object with no text, not an error.
    const LONG from = Clamp(start);
    const LONG to = end == -1 ? (LONG)Length() : Clamp(end);
    *data = new CtfDataObject(m_text.Ptr() + from, to > from ? (unsigned)(to - from) : 0);
    return S_OK;
}

HRESULT CtfTextStore::GetEmbedded(LONG, REFGUID, REFIID, IUnknown**) { return E_NOTIMPL; }

HRESULT CtfTextStore::QueryInsertEmbedded(const GUID*, const FORMATETC*, WINBOOL* insertable) {
    if (!insertable)
        return E_INVALIDARG;
    *insertable = FALSE;
    return S_OK;
}

HRESULT CtfTextStore::InsertEmbedded(DWORD, LONG, LONG, IDataObject*, TS_TEXTCHANGE*) { return E_NOTIMPL; }

HRESULT CtfTextStore::InsertTextAtSelection(DWORD flags, const WCHAR* text, ULONG units, LONG* start, LONG* end,
                                            TS_TEXTCHANGE* change) {
    // A null text is refused only when it claims units: deleting through a
    // range passes no text at all.
    if (((flags & TF_IAS_NOQUERY) && !text && units) ||
        ((flags & TF_IAS_NOQUERY) && (flags & TF_IAS_QUERYONLY)))
        return E_INVALIDARG;
    if (!m_lockType)
        return TS_E_NOLOCK;
    // A query reports where text would go, which is the present selection, and changes nothing.
    if (flags & TF_IAS_QUERYONLY) {
        if (start)
            *start = m_selStart;
        if (end)
            *end = m_selEnd;
        return S_OK;
    }
    if (!text && units)
        return E_INVALIDARG;
    // The selected units are about to be replaced and do not count against the limit: with 10
    // units and 4 to 7 selected, 7 are kept. Comparing with the room left, instead of adding units
    // to kept, cannot wrap for a huge count.
    const unsigned kept = Length() - (unsigned)(m_selEnd - m_selStart);
    if (units > CTF_MAX_TEXT - kept)
        return E_OUTOFMEMORY;
    // The old end is saved for the change record. Replacing 2 to 5 with one unit reports start 2,
    // old end 5 and new end 3.
    const LONG oldEnd = m_selEnd;
    Replace((unsigned)m_selStart, (unsigned)m_selEnd, text, units);
    if (!(flags & TF_IAS_NOQUERY)) {
        if (start)
            *start = m_selStart;
        if (end)
            *end = m_selStart + (LONG)units;
    }
    if (change) {
        change->acpStart = m_selStart;
        change->acpOldEnd = oldEnd;
        change->acpNewEnd = m_selStart + (LONG)units;
    }
    // The inserted text stays selected, as the framework's insert at selection expects; the layout
    // notice waits for Unlock because the lock is still held.
    m_selEnd = m_selStart + (LONG)units;
    m_layoutChanged = true;
    return S_OK;
}

HRESULT CtfTextStore::InsertEmbeddedAtSelection(DWORD, IDataObject*, LONG*, LONG*, TS_TEXTCHANGE*) {
    return E_NOTIMPL;
}

void CtfTextStore::RequestAttrs(ULONG count, const TS_ATTRID* attributes, DWORD) {
    // The store's attributes never vary along the text: a value asked for
    // is the default, the same as the one copied without the flag.
    for (Attribute& attribute : m_attrs)
        for (ULONG i = 0; i < count; ++i)
            if (CtfSameGuid(attributes[i], attribute.id)) {
                attribute.requested = true;
                attribute.value = attribute.defaultValue;
                break;
            }
}

HRESULT CtfTextStore::RequestSupportedAttrs(DWORD flags, ULONG count, const TS_ATTRID* attributes) {
    if (count && !attributes)
        return E_INVALIDARG;
    RequestAttrs(count, attributes, flags);
    return S_OK;
}

// The position is checked for range but does not affect the answer, since the attributes are
// uniform along the text.
HRESULT CtfTextStore::RequestAttrsAtPosition(LONG position, ULONG count, const TS_ATTRID* attributes, DWORD flags) {
    if (position < 0 || position > (LONG)Length())
        return TS_E_INVALIDPOS;
    if (count && !attributes)
        return E_INVALIDARG;
    RequestAttrs(count, attributes, flags);
    return S_OK;
}

HRESULT CtfTextStore::RequestAttrsTransitioningAtPosition(LONG, ULONG, const TS_ATTRID*, DWORD) { return E_NOTIMPL; }

HRESULT CtfTextStore::FindNextAttrTransition(LONG, LONG, ULONG, const TS_ATTRID*, DWORD, LONG*, WINBOOL*, LONG*) {
    return E_NOTIMPL;
}

// Hands out what RequestAttrs marked and clears the marks, so a second call without a new request
// returns none. Requests that do not fit in count are cleared as well and must be made again.
HRESULT CtfTextStore::RetrieveRequestedAttrs(ULONG count, TS_ATTRVAL* values, ULONG* fetched) {
    if (!fetched || (count && !values))
        return E_INVALIDARG;
    ULONG n = 0;
    for (Attribute& attribute : m_attrs) {
        if (!attribute.requested)
            continue;
        if (n < count) {
            values[n].idAttr = attribute.id;
            values[n].dwOverlapId = 0;
            values[n].varValue = attribute.value;  // plain numbers, nothing to copy deeply
            ++n;
        }
        attribute.requested = false;
    }
    *fetched = n;
    return S_OK;
}

HRESULT CtfTextStore::GetEndACP(LONG* end) {
    if (!end)
        return E_INVALIDARG;
    if (!m_lockType)
        return TS_E_NOLOCK;
    *end = (LONG)Length();
    return S_OK;
}

// The store has a single view with cookie 0; the methods that take a view refuse other values, and
// the layout notice names the same one.
HRESULT CtfTextStore::GetActiveView(TsViewCookie* view) {
    if (!view)
        return E_INVALIDARG;
    *view = 0;
    return S_OK;
}

HRESULT CtfTextStore::GetACPFromPoint(TsViewCookie, const POINT*, DWORD, LONG*) { return E_NOTIMPL; }

// Answers with the one rectangle kept for the text, whatever range is asked for. Clipped compares
// it with the client area, so this must happen before the conversion to screen coordinates.
HRESULT CtfTextStore::GetTextExt(TsViewCookie view, LONG, LONG, RECT* rect, WINBOOL* clipped) {
    if (view != 0 || !rect || !clipped)
        return E_INVALIDARG;
    if (!m_window)
        return TS_E_NOLAYOUT;
    if (!m_lockType)
        return TS_E_NOLOCK;
    RECT client = {};
    GetClientRect(m_window, &client);
    *clipped = m_rect.left < client.left || m_rect.top < client.top || m_rect.right > client.right ||
               m_rect.bottom > client.bottom;
    *rect = m_rect;
    // A RECT is laid out as two points, so a count of 2 converts both corners from client to
    // screen coordinates.
    MapWindowPoints(m_window, nullptr, (POINT*)rect, 2);
    return S_OK;
}

HRESULT CtfTextStore::GetScreenExt(TsViewCookie view, RECT* rect) {
    if (view != 0 || !rect)
        return E_INVALIDARG;
    if (!m_window)
        return TS_E_NOLAYOUT;
    GetClientRect(m_window, rect);
    MapWindowPoints(m_window, nullptr, (POINT*)rect, 2);
    return S_OK;
}

HRESULT CtfTextStore::GetWnd(TsViewCookie view, HWND* window) {
    if (view != 0 || !window)
        return E_INVALIDARG;
    *window = m_window;
    return S_OK;
}

// Composition ------------------------------------------------------------------

bool CtfTextStore::Extent(ITfRange* range, LONG* start, LONG* length) const {
    *start = *length = 0;
    if (!range)
        return false;
    ITfRangeACP* acp = nullptr;
    if (FAILED(range->QueryInterface(IID_ITfRangeACP, (void**)&acp)) || !acp)
        return false;
    LONG anchor = 0, units = 0;
    const HRESULT result = acp->GetExtent(&anchor, &units);
    acp->Release();
    if (FAILED(result))
        return false;
    *start = Clamp(anchor);
    *length = units < 0 ? 0 : units > (LONG)Length() - *start ? (LONG)Length() - *start : units;
    return true;
}

// Accepts the composition in every case; the state is reset only when none was running, so a
// further start leaves the current one as it is.
HRESULT CtfTextStore::OnStartComposition(ITfCompositionView*, WINBOOL* accept) {
    if (!m_composing) {
        m_composing = true;
        m_attributesPresent = false;
        m_interim = false;
    }
    if (accept)
        *accept = TRUE;
    return S_OK;
}

// Copies the composed text out of the store, after comparing the view's old range with the new
// one. A missing or unreadable range leaves the state untouched.
HRESULT CtfTextStore::OnUpdateComposition(ITfCompositionView* view, ITfRange* range) {
    LONG oldStart = 0, oldLength = 0;
    if (view) {
        ITfRange* old = nullptr;
        if (SUCCEEDED(view->GetRange(&old)) && old) {
            Extent(old, &oldStart, &oldLength);
            old->Release();
        }
    }
    LONG start = 0, length = 0;
    if (!Extent(range, &start, &length))
        return S_OK;
    // The composition began later and became shorter, so its front part has left it. A selection
    // end still in that part is moved up: going from 0 with length 5 to 3 with length 2, an end of
    // 1 becomes 3.
    if (start > oldStart && length < oldLength && m_selEnd < start)
        m_selEnd = start;
    // The copy is cut at CTF_MAX_COMPOSITION, and m_compString needs one unit more for its closing
    // zero. The length is compared first, so a cut composition never equals the stored length and
    // is copied again each time.
    const LONG kept = length < (LONG)CTF_MAX_COMPOSITION ? length : (LONG)CTF_MAX_COMPOSITION;
    if (length == m_compLength && !memcmp(m_compString, m_text.Ptr() + start, kept * sizeof(wchar_t)))
        return S_OK;
    memcpy(m_compString, m_text.Ptr() + start, kept * sizeof(wchar_t));
    m_compString[kept] = 0;
    m_compLength = kept;
    m_compStart = start;
    m_compEnd = start + kept;
    return S_OK;
}

HRESULT CtfTextStore::OnEndComposition(ITfCompositionView* view) {
    LONG start = 0, length = 0;
    if (view) {
        ITfRange* range = nullptr;
        if (SUCCEEDED(view->GetRange(&range)) && range) {
            Extent(range, &start, &length);
            range->Release();
        }
    }
    // A composition that ended with text leaves its units in the store and collapses the selection
    // to its start. The composition range becomes an empty one just after that text.
    if (length)
        m_selEnd = m_selStart;
    m_composing = false;
    m_compStart = m_compEnd = start + length;
    m_compLength = 0;
    m_compString[0] = 0;
    m_attributesPresent = false;
    m_interim = false;
    return S_OK;
}

// The client's side -------------------------------------------------------------

LONG CtfTextStore::Clamp(LONG position) const {
    const LONG length = (LONG)Length();
    return position < 0 ? 0 : position > length ? length : position;
}

// Builds the new text in a separate array from the part before, the new units and the part after,
// so the old buffer stays readable until the copy is complete. Requires start and end within the
// text and start not above end; callers check the length limit.
void CtfTextStore::Replace(unsigned start, unsigned end, const wchar_t* units, unsigned count) {
    const unsigned length = Length();
    TArray<wchar_t> text(256);
    text.AddRange(m_text.Ptr(), start);
    if (count)
        text.AddRange(units, count);
    // The extra unit carries the closing zero over to the new text.
    text.AddRange(m_text.Ptr() + end, length - end + 1);
    m_text = std::move(text);
    m_cursor = Clamp(m_cursor);
}

void CtfTextStore::SetContext(ITfContext* context, TfClientId clientId, TfEditCookie editCookie) {
    // The new reference is taken before the old one is released, so setting the same context again
    // cannot destroy it in between. A null context just drops the old one.
    if (context)
        context->AddRef();
    CtfRelease(&m_context);
    m_context = context;
    m_clientId = clientId;
    m_editCookie = editCookie;
}

void CtfTextStore::SetEditText(const wchar_t* text, unsigned units) {
    unsigned count = text ? units : 0;
    // Trailing zeros are dropped because the store adds its own; a text of only zeros becomes
    // empty. Zeros inside the text are kept.
    while (count && !text[count - 1])
        --count;
    if (count > CTF_MAX_TEXT)
        count = CTF_MAX_TEXT;
    m_text.Clear();
    if (count)
        m_text.AddRange(text, count);
    m_text.Add(0);
    // A shorter text may leave stored positions past its end, so each is clamped again; later code
    // uses them as offsets without a check.
    m_selStart = Clamp(m_selStart);
    m_selEnd = Clamp(m_selEnd);
    m_cursor = Clamp(m_cursor);
    m_compStart = Clamp(m_compStart);
    m_compEnd = Clamp(m_compEnd);
}

void CtfTextStore::SetEditSelection(unsigned cursor, unsigned start, unsigned end) {
    // While a text service holds the lock it owns the selection, so the request is dropped rather
    // than delayed.
    if (m_lockType)
        return;
    m_lockType = TS_LF_READWRITE;
    const LONG length = (LONG)Length();
    // The comparison is unsigned, so a huge value becomes the text's length instead of a negative
    // position. The ends are then sorted: 4 and 2 in a text of 5 units give 2 to 4.
    const LONG a = start < (unsigned)length ? (LONG)start : length, b = end < (unsigned)length ? (LONG)end : length;
    m_selStart = a < b ? a : b;
    m_selEnd = a < b ? b : a;
    m_cursor = cursor < (unsigned)length ? (LONG)cursor : length;
    // Going through Unlock also delivers a layout notice that is still waiting.
    Unlock();
}

void CtfTextStore::TerminateComposition() {
    // Cleared before the context is asked, so the store counts as not composing even without a
    // context or when the service is missing.
    m_composing = false;
    if (!m_context)
        return;
    ITfContextOwnerCompositionServices* services = nullptr;
    if (SUCCEEDED(m_context->QueryInterface(IID_ITfContextOwnerCompositionServices, (void**)&services)) && services) {
        services->TerminateComposition(nullptr);
        services->Release();
    }
}

// Slots are indexed by position in the text, not in the composition. The range is cut to the slots
// that exist, and values above 5 are stored as 6. An empty range does not mark attributes as
// present.
void CtfTextStore::SetAttribute(LONG start, LONG end, uint32_t attribute) {
    if (start < 0)
        start = 0;
    if (end > (LONG)CTF_ATTRIBUTE_SLOTS)
        end = CTF_ATTRIBUTE_SLOTS;
    for (LONG p = start; p < end; ++p)
        m_slots[p] = (uint8_t)(attribute <= 5 ? attribute : 6);
    if (start < end)
        m_attributesPresent = true;
}

// Packs the state into one block: eight 32-bit words, the text with its closing zero, then the
// attribute runs. The sizes in words 6 and 7 let a reader find the runs. Text "abc" with two runs
// takes 32 + 8 + 24 = 64 bytes.
void* CtfTextStore::MakeCompositionBlock() const {
    struct Run {
        uint32_t start, end, attribute;
    };
    static_assert(sizeof(Run) == 12, "run layout");
    // One entry per slot is enough, since a position adds at most one run.
    Run runs[CTF_ATTRIBUTE_SLOTS];
    unsigned runCount = 0;
    if (m_attributesPresent) {
        const LONG stop = m_compStart + m_compLength;
        for (LONG p = m_compStart; p < stop && p < (LONG)CTF_ATTRIBUTE_SLOTS; ++p) {
            // A position extends the last run when it follows directly and has the same attribute.
            // Slots 2 to 5 holding 1, 1, 2, 2 give the runs 2 to 4 with 1 and 4 to 6 with 2; the
            // end is exclusive.
            if (runCount && runs[runCount - 1].end == (uint32_t)p && runs[runCount - 1].attribute == m_slots[p])
                ++runs[runCount - 1].end;
            else
                runs[runCount++] = {(uint32_t)p, (uint32_t)p + 1, m_slots[p]};
        }
    }
    const size_t textBytes = m_text.Count() * sizeof(wchar_t), runBytes = runCount * sizeof(Run);
    uint32_t* block = (uint32_t*)MEM_ALLOC(32 + textBytes + runBytes, MEM_FLAG_ZERO);
    block[0] = (uint32_t)m_selStart;
    block[1] = (uint32_t)m_selEnd;
    block[2] = (uint32_t)m_cursor;
    block[3] = m_composing;
    block[4] = m_interim;
    block[5] = runCount;
    block[6] = (uint32_t)textBytes;
    block[7] = (uint32_t)runBytes;
    memcpy(block + 8, m_text.Ptr(), textBytes);
    memcpy((char*)(block + 8) + textBytes, runs, runBytes);
    return block;
}

// Data object --------------------------------------------------------------------

CtfDataObject::CtfDataObject(const wchar_t* text, unsigned units) {
    if (!text || !units)
        return;
    const SIZE_T bytes = ((SIZE_T)units + 1) * sizeof(wchar_t);
    m_data = GlobalAlloc(GMEM_MOVEABLE, bytes);
    m_bytes = bytes;
    wchar_t* copy = m_data ? (wchar_t*)GlobalLock(m_data) : nullptr;
    if (!copy) {
        if (m_data)
            GlobalFree(m_data);
        m_data = nullptr;
        m_bytes = 0;
        return;
    }
    memcpy(copy, text, units * sizeof(wchar_t));
    copy[units] = 0;
    GlobalUnlock(m_data);
}

CtfDataObject::~CtfDataObject() {
    if (m_data)
        GlobalFree(m_data);
}

// An empty object still counts as one unit for the closing zero, so GetData does not allocate a
// block of size 0.
SIZE_T CtfDataObject::Bytes() const { return m_data ? m_bytes : sizeof(wchar_t); }

HRESULT CtfDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium || format->cfFormat != CF_UNICODETEXT)
        return E_INVALIDARG;
    // The block is the receiver's to free: with pUnkForRelease null, ReleaseStgMedium frees the
    // handle itself. When the copy fails it is freed here and the medium is marked empty, so it
    // cannot be freed twice.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, Bytes());
    if (!block)
        return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    medium->pUnkForRelease = nullptr;
    const HRESULT result = GetDataHere(format, medium);
    if (FAILED(result)) {
        GlobalFree(block);
        medium->hGlobal = nullptr;
        medium->tymed = TYMED_NULL;
    }
    return result;
}

// Copies into memory the caller provides, which is checked for size first and not enlarged. Both
// exits after the lock unlock it again.
HRESULT CtfDataObject::GetDataHere(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || format->cfFormat != CF_UNICODETEXT)
        return DV_E_CLIPFORMAT;
    if (!medium || medium->tymed != TYMED_HGLOBAL)
        return DV_E_TYMED;
    void* target = medium->hGlobal ? GlobalLock(medium->hGlobal) : nullptr;
    if (!target)
        return E_FAIL;
    const SIZE_T bytes = Bytes();
    if (GlobalSize(medium->hGlobal) < bytes) {
        GlobalUnlock(medium->hGlobal);
        return STG_E_MEDIUMFULL;
    }
    const void* source = m_data ? GlobalLock(m_data) : nullptr;
    if (source) {
        memcpy(target, source, bytes);
        GlobalUnlock(m_data);
    } else {
        // Without source text the target is filled with zeros, which reads as an empty string.
        memset(target, 0, bytes);
    }
    GlobalUnlock(medium->hGlobal);
    return S_OK;
}

HRESULT CtfDataObject::QueryGetData(FORMATETC* format) {
    if (!format)
        return E_INVALIDARG;
    // Aspect and medium are bit sets, so a request naming several passes when it includes the
    // content aspect and global memory. The clipboard format is a single value and must match
    // exactly.
    if (!(format->dwAspect & DVASPECT_CONTENT))
        return DV_E_DVASPECT;
    if (format->cfFormat != CF_UNICODETEXT || !(format->tymed & TYMED_HGLOBAL))
        return DV_E_TYMED;
    return S_OK;
}

HRESULT CtfDataObject::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) {
    if (!out)
        return E_INVALIDARG;
    if (in)
        *out = *in;
    // The output has no target device, as the text does not depend on one. The return code tells
    // the caller that the format given is already the canonical one.
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT CtfDataObject::SetData(FORMATETC*, STGMEDIUM*, WINBOOL) { return E_NOTIMPL; }
HRESULT CtfDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC**) { return E_NOTIMPL; }
HRESULT CtfDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) { return E_NOTIMPL; }
HRESULT CtfDataObject::DUnadvise(DWORD) { return E_NOTIMPL; }
HRESULT CtfDataObject::EnumDAdvise(IEnumSTATDATA**) { return E_NOTIMPL; }
