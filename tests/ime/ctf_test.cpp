// The text services client in process: the text store's lock protocol and
// edits, the UI element sink over fake candidate and reading elements, the
// open state from compartments, and hostile values a text service may report.
#include "vxtest.h"
#include "base/rtl/mem.h"
#include "base/os/win32/osctfsink.h"
#include "base/os/win32/osinput.h"
#include "imetestrec.h"

#include <olectl.h>
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A GUID has no padding (4 + 2 + 2 + 8 = 16 bytes), so equal bytes mean equal values.
bool Same(REFIID a, REFIID b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }

// Fakes live on the stack: reference counts are kept but never delete.
#define FAKE_UNKNOWN(...)                                                                  \
    LONG refs = 1;                                                                         \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {        \
        const IID* ids[] = {&IID_IUnknown, __VA_ARGS__};                                   \
        for (const IID* id : ids)                                                          \
            if (Same(riid, *id)) {                                                         \
                *object = this;                                                            \
                AddRef();                                                                  \
                return S_OK;                                                               \
            }                                                                              \
        *object = nullptr;                                                                 \
        return E_NOINTERFACE;                                                              \
    }                                                                                      \
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++refs; }                    \
    ULONG STDMETHODCALLTYPE Release() override { return (ULONG)--refs; }

// The sink the store calls back. It notes each granted lock, counts layout notifications, and runs
// onLock as the work done under the lock; the other notifications are accepted and ignored.
struct FakeStoreSink : ITextStoreACPSink {
    FAKE_UNKNOWN(&IID_ITextStoreACPSink)
    std::function<HRESULT(DWORD)> onLock;
    // Filled before onLock runs, so a callback already finds its own grant here: inside the first
    // lock the size is 1.
    std::vector<DWORD> granted;
    int layoutChanges = 0;
    HRESULT STDMETHODCALLTYPE OnTextChange(DWORD, const TS_TEXTCHANGE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLayoutChange(TsLayoutCode, TsViewCookie) override {
        ++layoutChanges;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnAttrsChange(LONG, LONG, ULONG, const TS_ATTRID*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLockGranted(DWORD flags) override {
        granted.push_back(flags);
        // With no callback set, a grant succeeds without doing anything.
        return onLock ? onLock(flags) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStartEditTransaction() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnEndEditTransaction() override { return S_OK; }
};


// Gives each test a fresh store holding ten digits, with the fake sink attached. Tests reach the
// text through Locked, or through Select and Selection, which wrap it.
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        // Empties the input queue, so records left by an earlier test are not counted in this one.
        ImeTestFree(ImeTestDrain());
        // There is no window, which the layout test relies on. The store keeps looking at flags
        // through the pointer, so a test can change them later and the store follows.
        store = new CtfTextStore(nullptr, &flags, 7);
        ASSERT_EQ(S_OK, store->AdviseSink(IID_ITextStoreACPSink, &sink, TS_AS_ALL_SINKS));
        // The count of 11 takes in the terminator, yet the text ends at position 10.
        store->SetEditText(L"0123456789", 11);
    }
    void TearDown() override {
        // The sink is a member of the fixture, so the store has to let go of it before the fixture
        // is destroyed.
        store->UnadviseSink(&sink);
        store->Release();
        ImeTestFree(ImeTestDrain());
    }
    // Runs `body` under a lock of the given type.
    void Locked(DWORD type, const std::function<void()>& body) {
        // The grant is expected to arrive inside RequestLock, so body has finished when Locked
        // returns and may capture the caller's locals by reference. The return value says whether
        // the request was taken; result carries what the callback answered.
        sink.onLock = [&](DWORD) {
            body();
            return S_OK;
        };
        // Starts as a failure, so a store that never writes the result does not pass.
        HRESULT result = E_FAIL;
        ASSERT_EQ(S_OK, store->RequestLock(type, &result));
        ASSERT_EQ(S_OK, result);
        // The callback refers to body, which is only valid during this call, so a later grant must
        // not find it.
        sink.onLock = nullptr;
    }
    // Changing the selection needs the write lock even though the text stays the same.
    void Select(LONG start, LONG end, TsActiveSelEnd active = TS_AE_END, BOOL interim = FALSE) {
        TS_SELECTION_ACP selection = {start, end, {active, interim}};
        Locked(TS_LF_READWRITE, [&] { EXPECT_EQ(S_OK, store->SetSelection(1, &selection)); });
    }
    // Takes a read lock of its own and replaces sink.onLock, so it must not be called from inside
    // Locked. A read request during a read lock is refused with E_FAIL, as the lock test shows.
    TS_SELECTION_ACP Selection() {
        TS_SELECTION_ACP selection = {};
        Locked(TS_LF_READ, [&] {
            ULONG fetched = 0;
            EXPECT_EQ(S_OK, store->GetSelection(TS_DEFAULT_SELECTION, 1, &selection, &fetched));
            EXPECT_EQ(1u, fetched);
        });
        return selection;
    }
    std::wstring Text() { return std::wstring(store->Text(), store->Length()); }

    CtfFlags flags;
    FakeStoreSink sink;
    CtfTextStore* store = nullptr;
};

TEST_F(Store, ReadWriteRequestDuringAReadLockIsGrantedWhenTheReadEnds) {
    std::vector<HRESULT> inner;
    bool writeSeenInsideRead = false;
    // Runs twice: for the read lock, and then for the queued write. The type check keeps the
    // second run from asking for more locks.
    sink.onLock = [&](DWORD type) {
        if (type == TS_LF_READ) {
            HRESULT result = S_OK;
            // A synchronous write cannot be had inside a read, so the result is TS_E_SYNCHRONOUS;
            // the asynchronous request after it is queued and answers TS_S_ASYNC. In both cases
            // RequestLock itself returns S_OK, so a caller has to look at the result as well.
            EXPECT_EQ(S_OK, store->RequestLock(TS_LF_READWRITE | TS_LF_SYNC, &result));
            inner.push_back(result);
            EXPECT_EQ(S_OK, store->RequestLock(TS_LF_READWRITE, &result));
            inner.push_back(result);
            EXPECT_EQ(E_FAIL, store->RequestLock(TS_LF_READ, &result));  // nothing else queues
            // Only the read has been granted so far; a second entry would mean that the write
            // started while the read was still running.
            writeSeenInsideRead = sink.granted.size() > 1;
        }
        return S_OK;
    };
    HRESULT result = E_FAIL;
    ASSERT_EQ(S_OK, store->RequestLock(TS_LF_READ, &result));
    EXPECT_EQ(S_OK, result);
    EXPECT_EQ((std::vector<HRESULT>{TS_E_SYNCHRONOUS, TS_S_ASYNC}), inner);
    EXPECT_FALSE(writeSeenInsideRead);
    // The queued write has been granted by the time the outer RequestLock returns, and needs no
    // further call from the client.
    EXPECT_EQ((std::vector<DWORD>{TS_LF_READ, TS_LF_READWRITE}), sink.granted);
    EXPECT_FALSE(store->IsLocked());

    EXPECT_EQ(E_INVALIDARG, store->RequestLock(TS_LF_READ, nullptr));
    // Detached to see the answer without a sink, then attached again so that TearDown finds the
    // usual state.
    store->UnadviseSink(&sink);
    EXPECT_EQ(E_UNEXPECTED, store->RequestLock(TS_LF_READ, &result));
    store->AdviseSink(IID_ITextStoreACPSink, &sink, TS_AS_ALL_SINKS);
}

TEST_F(Store, InsertTextAtSelectionReplacesTheSelectionAndReportsTheChange) {
    Select(5, 7);
    LONG start = -1, end = -1;
    TS_TEXTCHANGE change = {};
    Locked(TS_LF_READWRITE, [&] {
        EXPECT_EQ(S_OK, store->InsertTextAtSelection(0, L"abc", 3, &start, &end, &change));
        EXPECT_EQ(0, sink.layoutChanges);  // reported when the lock ends
    });
    // Two characters at 5..7 give way to three, so the new text lies at 5..8. The change names the
    // same start, the old end 7 and the new end 5 + 3 = 8.
    EXPECT_EQ(5, start);
    EXPECT_EQ(8, end);
    EXPECT_EQ(5, change.acpStart);
    EXPECT_EQ(7, change.acpOldEnd);
    EXPECT_EQ(8, change.acpNewEnd);
    EXPECT_EQ(L"01234abc789", Text());
    // The inserted text is left selected, which gives the query below its range 5..8.
    EXPECT_EQ(5, Selection().acpStart);
    EXPECT_EQ(8, Selection().acpEnd);
    // One notification for the edit. The two selection reads above took locks as well, but without
    // an edit they add none.
    EXPECT_EQ(1, sink.layoutChanges);

    Locked(TS_LF_READWRITE, [&] {
        // A query needs no text: it only reports the range an insertion would replace, and neither
        // the text nor the selection changes.
        EXPECT_EQ(S_OK, store->InsertTextAtSelection(TF_IAS_QUERYONLY, nullptr, 0, &start, &end, nullptr));
        // The two flags contradict each other, so the call is refused although its text is valid.
        EXPECT_EQ(E_INVALIDARG, store->InsertTextAtSelection(TF_IAS_NOQUERY | TF_IAS_QUERYONLY, L"x", 1, nullptr,
                                                             nullptr, nullptr));
        // A null text is refused when its length says there are four characters to read.
        EXPECT_EQ(E_INVALIDARG, store->InsertTextAtSelection(TF_IAS_NOQUERY, nullptr, 4, nullptr, nullptr, nullptr));
        // SetText deletes through a range with no text at all.
        EXPECT_EQ(S_OK, store->SetText(0, 0, 5, nullptr, 0, &change));
    });
    // These come from the query, made before the deletion moved the text, so they still name the
    // old positions.
    EXPECT_EQ(5, start);
    EXPECT_EQ(8, end);
    EXPECT_EQ(L"abc789", Text());
    // Removing the first five of eleven characters leaves six. A pure deletion has its new end at
    // its start, here 0.
    EXPECT_EQ(0, change.acpStart);
    EXPECT_EQ(5, change.acpOldEnd);
    EXPECT_EQ(0, change.acpNewEnd);
}

TEST_F(Store, CallsWithoutALockAnswerNoLockAndChangeNothing) {
    TS_SELECTION_ACP selection = {1, 2, {TS_AE_END, FALSE}};
    ULONG fetched = 0, copied = 0, runs = 0;
    LONG next = 0, end = 0;
    WCHAR text[16];
    IDataObject* data = nullptr;
    EXPECT_EQ(TS_E_NOLOCK, store->GetSelection(0, 1, &selection, &fetched));
    EXPECT_EQ(TS_E_NOLOCK, store->SetSelection(1, &selection));
    EXPECT_EQ(TS_E_NOLOCK, store->GetText(0, -1, text, 16, &copied, nullptr, 0, &runs, &next));
    EXPECT_EQ(TS_E_NOLOCK, store->GetEndACP(&end));
    EXPECT_EQ(TS_E_NOLOCK, store->GetFormattedText(0, 2, &data));
    EXPECT_EQ(TS_E_NOLOCK, store->InsertTextAtSelection(0, L"x", 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(TS_E_NOLOCK, store->SetText(0, 0, 1, L"x", 1, nullptr));
    EXPECT_EQ(L"0123456789", Text());
    // The refused SetSelection asked for 1..2, so an end of 0 shows that nothing of it was kept.
    EXPECT_EQ(0, Selection().acpEnd);
}

TEST_F(Store, SelectionsAreClampedToTheText) {
    // Each end is clamped by itself: -5 becomes 0, and 100 becomes the text length 10.
    Select(-5, 100);
    EXPECT_EQ(0, Selection().acpStart);
    EXPECT_EQ(10, Selection().acpEnd);
    Select(8, 3, TS_AE_START);  // an end before the start collapses onto it
    EXPECT_EQ(8, Selection().acpStart);
    EXPECT_EQ(8, Selection().acpEnd);
    Select(2, 6, TS_AE_START);
    EXPECT_EQ(TS_AE_START, Selection().style.ase);
    // An interim character has no active end, so the start asked for here comes back as
    // TS_AE_NONE.
    Select(2, 6, TS_AE_START, TRUE);
    EXPECT_EQ(TS_AE_NONE, Selection().style.ase);
    EXPECT_TRUE(Selection().style.fInterimChar);

    // The edit control's own selection: ordered and clamped.
    store->SetEditSelection(3, 8, 2);
    // The last two arguments are the ends, given in reverse: 8 and 2 come back as 2..8.
    EXPECT_EQ(2, Selection().acpStart);
    EXPECT_EQ(8, Selection().acpEnd);
    // All three positions lie past the text, so the selection becomes an empty one at its end, 10.
    store->SetEditSelection(50, 60, 70);
    EXPECT_EQ(10, Selection().acpStart);
    EXPECT_EQ(10, Selection().acpEnd);
    // A shorter text pulls the selection in.
    store->SetEditText(L"abc", 3);
    // The selection stood at 10, and the text is now only three characters long.
    EXPECT_EQ(3, Selection().acpEnd);

    TS_SELECTION_ACP two[2] = {};
    // The store has a single selection, so a count of two is refused even under the write lock.
    Locked(TS_LF_READWRITE, [&] { EXPECT_EQ(E_INVALIDARG, store->SetSelection(2, two)); });
}

TEST_F(Store, SelectionRecordsNeedTheFocusedDocumentAndNoComposition) {
    Select(1, 2);
    // The document does not have the focus yet, so the change of selection stays inside the store
    // and no input record is queued.
    EXPECT_TRUE(ImeTestDrain().empty());
    flags.documentFocused = true;
    Select(2, 4, TS_AE_START);
    std::vector<OsInput> records = ImeTestDrain();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(OS_INPUT_IME_SELECTION, records[0].kind);
    // The selection 2..4 is spread over the record's fields: its start is in value and its end in
    // flag. The x field holds 2, which is also the active end here.
    EXPECT_EQ(2, records[0].x);
    EXPECT_EQ(2u, records[0].value);
    EXPECT_EQ(4u, records[0].flag);
    WINBOOL accepted = FALSE;
    // A composition can start without a view. While it runs, selection changes queue no records,
    // as the next Select shows.
    store->OnStartComposition(nullptr, &accepted);
    EXPECT_TRUE(accepted);
    Select(3, 5);
    EXPECT_TRUE(ImeTestDrain().empty());
    // The composition is ended first, so that shuttingDown alone accounts for the silence that
    // follows.
    store->OnEndComposition(nullptr);
    flags.shuttingDown = true;
    Select(3, 5);
    EXPECT_TRUE(ImeTestDrain().empty());
}

TEST_F(Store, GetTextCopiesWhatFitsAndRefusesPositionsPastTheEnd) {
    struct Case {
        LONG start, end;
        ULONG buffer;
        HRESULT result;
        const wchar_t* text;
        LONG next;
    } cases[] = {
        {0, -1, 32, S_OK, L"0123456789", 10},
        {3, 1, 32, S_OK, L"3456789", 10},  // an end before the start reads to the end
        {2, 5, 32, S_OK, L"234", 5},
        {2, 500, 4, S_OK, L"2345", 6},     // at most the buffer
        {10, -1, 32, S_OK, L"", 10},
        {11, -1, 32, TS_E_INVALIDPOS, L"", 11},
        {-1, -1, 32, TS_E_INVALIDPOS, L"", -1},
    };
    for (const Case& c : cases) {
        WCHAR text[32] = {};
        TS_RUNINFO run = {};
        ULONG copied = 99, runs = 99;
        // No case expects -9, so a position that was never written fails the comparison.
        LONG next = -9;
        Locked(TS_LF_READ, [&] {
            // Room for one run is enough here, since plain text without embedded objects comes
            // back as a single run.
            EXPECT_EQ(c.result, store->GetText(c.start, c.end, text, c.buffer, &copied, &run, 1, &runs, &next));
        });
        EXPECT_EQ(std::wstring(c.text), std::wstring(text, copied)) << c.start << ".." << c.end;
        // The next position is the start plus the characters copied, so a caller can continue from
        // there: reading from 2 with a buffer of 4 gives 6. A refused position comes back
        // unchanged, as with 11 and -1.
        EXPECT_EQ(c.next, next);
        // An empty read is not held to a run length; otherwise the run covers exactly the
        // characters copied.
        if (copied) {
            EXPECT_EQ(copied, run.uCount);
        }
    }
}

TEST_F(Store, OneSinkAtATime) {
    FakeStoreSink other;
    // Attaching the same sink again changes its mask and does not count as a second sink.
    EXPECT_EQ(S_OK, store->AdviseSink(IID_ITextStoreACPSink, &sink, TS_AS_TEXT_CHANGE));  // new mask
    EXPECT_EQ(CONNECT_E_ADVISELIMIT, store->AdviseSink(IID_ITextStoreACPSink, &other, TS_AS_ALL_SINKS));
    // Only the sink that is attached can be detached, so this fails and the first one stays.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, store->UnadviseSink(&other));
    EXPECT_EQ(S_OK, store->UnadviseSink(&sink));
    // The place is free at this point, so the refusal is due to the interface id alone.
    EXPECT_EQ(E_INVALIDARG, store->AdviseSink(IID_ITfTextEditSink, &other, TS_AS_ALL_SINKS));
    EXPECT_EQ(S_OK, store->AdviseSink(IID_ITextStoreACPSink, &sink, TS_AS_ALL_SINKS));
    // The refused calls kept no reference, so only the fake's initial count of 1 remains.
    EXPECT_EQ(1, other.refs);
}

TEST_F(Store, RequestedAttributesComeBackOnceInTableOrder) {
    // The middle attribute is one the store does not support. It is skipped without an error, so
    // three requests give two values. The other two are asked for in the reverse of the order in
    // which they come back.
    const TS_ATTRID asked[] = {CTF_TSATTRID_TEXT_VERTICAL_WRITING, GUID_PROP_ATTRIBUTE, CTF_GUID_PROP_MODEBIAS};
    EXPECT_EQ(S_OK, store->RequestSupportedAttrs(0, 3, asked));
    TS_ATTRVAL values[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_OK, store->RetrieveRequestedAttrs(4, values, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_TRUE(Same(CTF_GUID_PROP_MODEBIAS, values[0].idAttr));
    EXPECT_EQ(VT_I4, values[0].varValue.vt);
    EXPECT_EQ(7, values[0].varValue.lVal);  // the atom the store was made with
    EXPECT_TRUE(Same(CTF_TSATTRID_TEXT_VERTICAL_WRITING, values[1].idAttr));
    EXPECT_EQ(VT_BOOL, values[1].varValue.vt);
    // The first retrieval used up the request, so the second succeeds with nothing to report.
    EXPECT_EQ(S_OK, store->RetrieveRequestedAttrs(4, values, &fetched));
    EXPECT_EQ(0u, fetched);
    // Position 10, just behind the last character, is still valid; 11 is not.
    EXPECT_EQ(TS_E_INVALIDPOS, store->RequestAttrsAtPosition(11, 3, asked, TS_ATTR_FIND_WANT_VALUE));
    EXPECT_EQ(S_OK, store->RequestAttrsAtPosition(10, 3, asked, TS_ATTR_FIND_WANT_VALUE));
}

TEST_F(Store, LayoutNeedsAWindow) {
    RECT rect = {};
    WINBOOL clipped = FALSE;
    HWND window = nullptr;
    // The store was made without a window, so it has no rectangle to give. This call is made
    // without a lock and still answers TS_E_NOLAYOUT, not TS_E_NOLOCK.
    EXPECT_EQ(TS_E_NOLAYOUT, store->GetScreenExt(0, &rect));
    Locked(TS_LF_READ, [&] { EXPECT_EQ(TS_E_NOLAYOUT, store->GetTextExt(0, 0, 1, &rect, &clipped)); });
    // The store's view has the cookie 0, as the call below confirms, so 1 names no view.
    EXPECT_EQ(E_INVALIDARG, store->GetWnd(1, &window));
    // Starts at 9, so the 0 expected below must have been written by the call.
    TsViewCookie view = 9;
    EXPECT_EQ(S_OK, store->GetActiveView(&view));
    EXPECT_EQ(0u, view);
}

TEST_F(Store, FormattedTextIsAPrivateUnicodeCopy) {
    IDataObject* data = nullptr;
    // An ASSERT inside the lambda only leaves the lambda, so the pointer is checked again outside
    // before the test uses it.
    Locked(TS_LF_READ, [&] { ASSERT_EQ(S_OK, store->GetFormattedText(2, 5, &data)); });
    ASSERT_TRUE(data);
    store->SetEditText(L"zz", 2);  // the copy does not follow the store
    FORMATETC format = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    ASSERT_EQ(S_OK, data->GetData(&format, &medium));
    // The string is built from the pointer alone, so the copy must carry its own terminator.
    EXPECT_EQ(std::wstring(L"234"), std::wstring((const wchar_t*)GlobalLock(medium.hGlobal)));
    GlobalUnlock(medium.hGlobal);
    // The medium returned by GetData belongs to the caller, who has to free it.
    ReleaseStgMedium(&medium);

    // Four bytes hold two characters, while "234" with its terminator needs 4 * 2 = 8.
    HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 4);
    STGMEDIUM tooSmall = {};
    tooSmall.tymed = TYMED_HGLOBAL;
    tooSmall.hGlobal = small;
    EXPECT_EQ(STG_E_MEDIUMFULL, data->GetDataHere(&format, &tooSmall));
    // A refused GetDataHere leaves the memory with the caller, so it is freed here.
    GlobalFree(small);
    FORMATETC text = format;
    text.cfFormat = CF_TEXT;
    // For the same unsupported format GetData answers E_INVALIDARG and GetDataHere
    // DV_E_CLIPFORMAT. The two codes are checked separately, so merging their format checks would
    // show up here.
    EXPECT_EQ(E_INVALIDARG, data->GetData(&text, &medium));
    EXPECT_EQ(DV_E_CLIPFORMAT, data->GetDataHere(&text, &medium));
    FORMATETC icon = format;
    icon.dwAspect = DVASPECT_ICON;
    EXPECT_EQ(DV_E_DVASPECT, data->QueryGetData(&icon));
    EXPECT_EQ(S_OK, data->QueryGetData(&format));
    IDataObject* same = nullptr;
    // The data object is an object of its own and does not lead back to the store.
    EXPECT_EQ(E_NOINTERFACE, data->QueryInterface(IID_ITextStoreACP, (void**)&same));
    data->Release();
}

// UI elements -------------------------------------------------------------------

struct FakeCandidates : ITfCandidateListUIElementBehavior {
    // Answers for the plain element, the candidate list and its behavior interface, so code that
    // tells elements apart by QueryInterface sees a candidate list.
    FAKE_UNKNOWN(&IID_ITfUIElement, &CTF_IID_CANDIDATE_LIST_ELEMENT, &CTF_IID_CANDIDATE_LIST_BEHAVIOR)
    UINT count = 0;
    UINT selection = 0;
    UINT page = 0;
    DWORD updated = 0;
    // The index of the first candidate on each page: with 24 candidates, 0, 10 and 20 make pages
    // of 10, 10 and 4.
    std::vector<UINT> pages;
    UINT reportedPages = 0;  // what GetPageIndex claims (0: the real number)
    std::vector<std::wstring> strings;
    std::vector<UINT> setPages;
    // Holds -1 until SetSelection is called, since 0 is a valid candidate.
    int picked = -1;
    bool aborted = false;

    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Show(WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsShown(WINBOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD* flags) override {
        *flags = updated;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDocumentMgr(ITfDocumentMgr**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(UINT* n) override {
        *n = count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSelection(UINT* index) override {
        *index = selection;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetString(UINT index, BSTR* text) override {
        // Past the end of strings the text is made from the index, such as c13. A test can then
        // tell which candidate was read without filling in any strings.
        const std::wstring s = index < strings.size() ? strings[index] : L"c" + std::to_wstring(index);
        *text = SysAllocStringLen(s.data(), (UINT)s.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageIndex(UINT* index, UINT size, UINT* pageCount) override {
        *pageCount = reportedPages ? reportedPages : (UINT)pages.size();
        // The index array may be null when the caller only wants the page count. Copying stops at
        // the caller's size or at the real pages, so with an inflated reportedPages the remaining
        // entries are left as the caller had them.
        for (UINT i = 0; index && i < size && i < pages.size(); ++i)
            index[i] = pages[i];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPageIndex(UINT* index, UINT pageCount) override {
        // Kept apart for the tests to inspect, and also taken over as the current pages, so a
        // later GetPageIndex returns the new layout.
        setPages.assign(index, index + pageCount);
        pages = setPages;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPage(UINT* current) override {
        *current = page;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSelection(UINT index) override {
        picked = (int)index;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Finalize() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Abort() override {
        aborted = true;
        return S_OK;
    }
};

// Supplies the reading text, the index of its error and the preferred direction, all set by the
// test. It does not answer for the candidate interfaces, so it cannot be taken for a list.
struct FakeReading : ITfReadingInformationUIElement {
    FAKE_UNKNOWN(&IID_ITfUIElement, &CTF_IID_READING_ELEMENT)
    std::wstring text;
    UINT error = 0;
    BOOL vertical = FALSE;
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Show(WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsShown(WINBOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContext(ITfContext**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetString(BSTR* out) override {
        *out = SysAllocStringLen(text.data(), (UINT)text.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMaxReadingStringLength(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetErrorIndex(UINT* index) override {
        *index = error;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsVerticalOrderPreferred(BOOL* v) override {
        *v = vertical;
        return S_OK;
    }
};

struct FakeElements : ITfUIElementMgr {
    FAKE_UNKNOWN(&IID_ITfUIElementMgr)
    std::map<DWORD, ITfUIElement*> elements;
    HRESULT STDMETHODCALLTYPE BeginUIElement(ITfUIElement*, WINBOOL*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UpdateUIElement(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndUIElement(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUIElement(DWORD id, ITfUIElement** element) override {
        // An unknown id gives null and E_INVALIDARG. A known element is returned with an added
        // reference that the caller has to release, and the fixture's TearDown checks this for the
        // candidate list.
        auto found = elements.find(id);
        *element = found == elements.end() ? nullptr : found->second;
        if (!*element)
            return E_INVALIDARG;
        (*element)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumUIElements(IEnumTfUIElements**) override { return E_NOTIMPL; }
};

// A candidate record's block taken apart: eight 32-bit words followed by terminated strings. The
// strings are copies and stay usable after the record is freed.
struct CandidateBlock {
    uint32_t words[8];
    std::vector<std::wstring> strings;
};
CandidateBlock ReadBlock(const OsInput& record) {
    CandidateBlock block = {};
    memcpy(block.words, record.block, sizeof(block.words));
    // The text begins right behind the eight words, at byte 32.
    const wchar_t* at = (const wchar_t*)((const uint32_t*)record.block + 8);
    // Word 6 counts the strings stored in the block, which can be fewer than the candidates in the
    // whole list (word 1).
    for (uint32_t i = 0; i < block.words[6]; ++i) {
        block.strings.emplace_back(at);
        // Steps over the terminator too: after "c10" the next string starts four characters on.
        at += block.strings.back().size() + 1;
    }
    return block;
}

// Runs the element sink against a fake manager that knows the candidate list as element 1 and the
// reading as element 2. The tests send the begin, update and end calls a text service would cause,
// then look at the queued records.
class UiElements : public ::testing::Test {
protected:
    void SetUp() override {
        ImeTestFree(ImeTestDrain());
        elements.elements[1] = &candidates;
        elements.elements[2] = &reading;
        sink = new CtfUiElementSink(nullptr, &flags, &elements);
    }
    void TearDown() override {
        // The sink has to go before the counts below are compared, because it may still hold
        // references until then.
        sink->Release();
        ImeTestFree(ImeTestDrain());
        // Back at the initial 1, so each reference the sink took on the manager was returned.
        EXPECT_EQ(1, elements.refs);
        EXPECT_EQ(1, candidates.refs);
    }
    CtfFlags flags;
    FakeElements elements;
    FakeCandidates candidates;
    FakeReading reading;
    CtfUiElementSink* sink = nullptr;
};

TEST_F(UiElements, CandidateListOpensChangesAndCloses) {
    candidates.count = 24;
    candidates.pages = {0, 10, 20};
    candidates.page = 1;
    candidates.selection = 13;
    WINBOOL show = TRUE;
    // Beginning an element only settles who draws it. It queues nothing, which is why the four
    // calls here give three records.
    sink->BeginUIElement(1, &show);
    EXPECT_FALSE(show);  // we draw it
    // The first update opens the list, and the next one reports a change to it.
    sink->UpdateUIElement(1);
    candidates.page = 2;
    sink->UpdateUIElement(1);
    sink->EndUIElement(1);
    std::vector<OsInput> records = ImeTestDrain();
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(OS_INPUT_IME_CANDIDATES_OPEN, records[0].kind);
    EXPECT_EQ(OS_INPUT_IME_CANDIDATES, records[1].kind);
    EXPECT_EQ(OS_INPUT_IME_CANDIDATES_CLOSE, records[2].kind);
    const CandidateBlock first = ReadBlock(records[0]);
    // Words 1 to 6 are the candidate count, the current page, the selection, the first index of
    // the page, the page size and the number of strings. Page 1 starts at 10 and the next page at
    // 20, so its size is 20 - 10 = 10.
    EXPECT_EQ(24u, first.words[1]);
    EXPECT_EQ(1u, first.words[2]);
    EXPECT_EQ(13u, first.words[3]);
    EXPECT_EQ(10u, first.words[4]);
    EXPECT_EQ(10u, first.words[5]);
    EXPECT_EQ(10u, first.words[6]);
    EXPECT_EQ(L"c10", first.strings[0]);
    const CandidateBlock last = ReadBlock(records[1]);
    // The last page runs from 20 to 23, so 24 - 20 = 4 strings are stored although the size word
    // says 9.
    EXPECT_EQ(20u, last.words[4]);
    EXPECT_EQ(9u, last.words[5]);  // never below 9
    EXPECT_EQ(4u, last.words[6]);
    EXPECT_EQ(L"c23", last.strings[3]);
    ImeTestFree(records);

    // The element has already ended, yet the choice and the abort still reach it through the sink.
    sink->SelectCandidate(5);
    EXPECT_EQ(5, candidates.picked);
    sink->CloseCandidates();
    EXPECT_TRUE(candidates.aborted);
}

// The first page of the old layout decides the step: 12 wide gives tens, while 8 wide or no pages
// at all gives nines. For 24 candidates both steps need three pages.
TEST_F(UiElements, PagesAreRebuiltInTensOrNines) {
    struct Case {
        std::vector<UINT> pages;
        std::vector<UINT> expected;
    } cases[] = {
        {{0, 12}, {0, 10, 20}},
        {{0, 8, 16}, {0, 9, 18}},
        {{}, {0, 9, 18}},
    };
    for (const Case& c : cases) {
        candidates.count = 24;
        candidates.pages = c.pages;
        // Marks the page index as changed, the condition under which this test expects the pages
        // to be rebuilt.
        candidates.updated = TF_CLUIE_PAGEINDEX;
        sink->UpdateUIElement(1);
        EXPECT_EQ(c.expected, candidates.setPages);
        // Each update queues a record with a block of its own, which has to be freed before the
        // next case.
        ImeTestFree(ImeTestDrain());
    }
}

// Feeds the sink a selection, page indexes, a page count and string lengths that do not fit the
// list, and checks that the block stays within its limits on each page.
TEST_F(UiElements, HostileListsStayInsideTheBlock) {
    candidates.count = 30;
    candidates.selection = 400;                       // outside the list
    candidates.pages = {0, 5000, 2, 0xFFFFFFF0u};     // indexes past the count, out of order
    candidates.reportedPages = 0x7FFFFFFF;            // a page count it cannot hold
    candidates.strings.assign(30, std::wstring(1000, L'x'));
    // The literal is split because \x takes in all hex digits that follow it: joined, \x1fa would
    // be a single character.
    candidates.strings[0] = L" \t\x1f" L"a b";
    struct Case {
        // With 30 candidates, page 1 claims to start at 5000, is cut to 30 and has nothing to
        // show. Page 2 starts at 2 and would reach the end of the list, but only ten candidates
        // are shown. Page 9 has no entry in the index and gives 0 and 0.
        UINT page;
        uint32_t first, shown;
    } cases[] = {{0, 0, 10}, {1, 30, 0}, {2, 2, 10}, {9, 0, 0}};
    for (const Case& c : cases) {
        candidates.page = c.page;
        sink->UpdateUIElement(1);
        std::vector<OsInput> records = ImeTestDrain();
        ASSERT_EQ(1u, records.size());
        const CandidateBlock block = ReadBlock(records[0]);
        // A selection of 400 is not in a list of 30, so it is reported as all ones.
        EXPECT_EQ(0xFFFFFFFFu, block.words[3]);
        EXPECT_EQ(c.first, block.words[4]) << c.page;
        EXPECT_EQ(c.shown, block.words[6]) << c.page;
        // Word 7 is the size of the strings in bytes. Ten strings of 255 characters and a
        // terminator take 10 * 256 * 2 = 5120 bytes, and the 32 bytes of words bring that to the
        // limit of 5152.
        EXPECT_LE(32u + block.words[7], 5152u);
        for (const std::wstring& s : block.strings)
            EXPECT_LE(s.size(), 255u);
        // Candidate 0 is only shown on page 0. Its blanks and control characters are dropped
        // wherever they stand, including the blank between a and b.
        if (c.page == 0) {
            EXPECT_EQ(L"ab", block.strings[0]);
        }
        ImeTestFree(records);
    }
}

TEST_F(UiElements, ReadingsAndTheirEnd) {
    reading.text = L"abc";
    reading.error = 1;
    WINBOOL show = TRUE;
    sink->BeginUIElement(2, &show);
    EXPECT_FALSE(show);
    sink->UpdateUIElement(2);
    reading.text.assign(300, L'r');
    reading.error = 300;  // past the (capped) reading
    reading.vertical = TRUE;
    sink->UpdateUIElement(2);
    sink->EndUIElement(2);
    std::vector<OsInput> records = ImeTestDrain();
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(OS_INPUT_IME_READING, records[0].kind);
    const uint32_t* block = (const uint32_t*)records[0].block;
    // The words are 1 for a horizontal reading, the length 3, the error index 1 and the size of
    // the text in bytes. Each character takes two 16-bit units, so the size is 3 * 2 * 2 = 12.
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 1, 12}), std::vector<uint32_t>(block, block + 4));
    // Each character is stored as a string of its own with a terminator: a is at index 0, b at 2,
    // and the zero behind b at 3.
    EXPECT_EQ(L'b', ((const wchar_t*)(block + 4))[2]);
    EXPECT_EQ(0, ((const wchar_t*)(block + 4))[3]);
    block = (const uint32_t*)records[1].block;
    // The vertical reading has 0 in the first word. Its 300 characters are cut to 255, which take
    // 255 * 4 = 1020 bytes, and the error index 300 lies outside them and becomes all ones.
    EXPECT_EQ((std::vector<uint32_t>{0, 255, 0xFFFFFFFF, 1020}), std::vector<uint32_t>(block, block + 4));
    EXPECT_EQ(OS_INPUT_IME_READING_CLOSE, records[2].kind);
    ImeTestFree(records);
}

TEST_F(UiElements, NothingWhenTheServiceDrawsOrWhileShuttingDown) {
    candidates.count = 3;
    flags.customUi = false;
    // Starts as FALSE, so the TRUE expected below must have been written by the sink, telling the
    // service to draw its own window.
    WINBOOL show = FALSE;
    sink->BeginUIElement(1, &show);
    EXPECT_TRUE(show);
    sink->UpdateUIElement(1);
    sink->EndUIElement(1);
    EXPECT_TRUE(ImeTestDrain().empty());
    // Custom drawing is switched back on, so that shuttingDown alone accounts for the empty queue.
    flags.customUi = true;
    flags.shuttingDown = true;
    sink->BeginUIElement(1, &show);
    sink->UpdateUIElement(1);
    sink->EndUIElement(1);
    EXPECT_TRUE(ImeTestDrain().empty());
}

// Open state ---------------------------------------------------------------------

struct FakeCompartment : ITfCompartment {
    FAKE_UNKNOWN(&IID_ITfCompartment)
    VARTYPE type = VT_I4;
    LONG value = 0;
    HRESULT STDMETHODCALLTYPE SetValue(TfClientId, const VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(VARIANT* out) override {
        VariantInit(out);
        // Only VT_I4 comes with a value. For other types lVal is not set, so a reader has to check
        // vt first.
        out->vt = type;
        if (type == VT_I4)
            out->lVal = value;
        return S_OK;
    }
};

// For 0x0412 both values must be non-zero: 1 and 1 is open, while 1 and 0 or 0 and 2 is closed.
// The rows for 0x0411 and 0x0804 depend on the open value alone, where a 5 counts as open just
// like a 1.
TEST(CtfOpenState, KoreanFollowsItsOwnCompartment) {
    struct Case {
        LANGID language;
        VARTYPE openType;
        LONG open;
        LONG korean;
        bool expected;
    } cases[] = {
        {0x0412, VT_I4, 1, 1, true},   {0x0412, VT_I4, 1, 0, false}, {0x0412, VT_I4, 0, 2, false},
        {0x0411, VT_I4, 1, 0, true},   {0x0411, VT_I4, 0, 1, false}, {0x0804, VT_I4, 5, 0, true},
        {0x0411, VT_EMPTY, 1, 0, false},  // never set: closed, no assertion
    };
    for (const Case& c : cases) {
        FakeCompartment open, korean;
        open.type = c.openType;
        open.value = c.open;
        korean.value = c.korean;
        EXPECT_EQ(c.expected, CtfIsOpen(c.language, &open, &korean)) << std::hex << c.language;
    }
    // Missing compartments count as closed.
    EXPECT_FALSE(CtfIsOpen(0x0411, nullptr, nullptr));
}

// Compositions and display attributes -------------------------------------------

#define FAKE_NOT_IMPLEMENTED(name, ...) \
    HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { return E_NOTIMPL; }

// A range of the text at [start, start + length).
struct FakeRange : ITfRangeACP {
    FAKE_UNKNOWN(&IID_ITfRange, &IID_ITfRangeACP)
    FakeRange(LONG s, LONG n, bool readable = true) : start(s), length(n), extentReadable(readable) {}
    LONG start, length;
    // When false, GetExtent fails and leaves its outputs untouched, like a range whose position
    // cannot be determined.
    bool extentReadable;
    HRESULT STDMETHODCALLTYPE GetExtent(LONG* anchor, LONG* count) override {
        if (!extentReadable)
            return E_FAIL;
        *anchor = start;
        *count = length;
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(SetExtent, LONG, LONG)
    FAKE_NOT_IMPLEMENTED(GetText, TfEditCookie, DWORD, WCHAR*, ULONG, ULONG*)
    FAKE_NOT_IMPLEMENTED(SetText, TfEditCookie, DWORD, const WCHAR*, LONG)
    FAKE_NOT_IMPLEMENTED(GetFormattedText, TfEditCookie, IDataObject**)
    FAKE_NOT_IMPLEMENTED(GetEmbedded, TfEditCookie, REFGUID, REFIID, IUnknown**)
    FAKE_NOT_IMPLEMENTED(InsertEmbedded, TfEditCookie, DWORD, IDataObject*)
    FAKE_NOT_IMPLEMENTED(ShiftStart, TfEditCookie, LONG, LONG*, const TF_HALTCOND*)
    FAKE_NOT_IMPLEMENTED(ShiftEnd, TfEditCookie, LONG, LONG*, const TF_HALTCOND*)
    FAKE_NOT_IMPLEMENTED(ShiftStartToRange, TfEditCookie, ITfRange*, TfAnchor)
    FAKE_NOT_IMPLEMENTED(ShiftEndToRange, TfEditCookie, ITfRange*, TfAnchor)
    FAKE_NOT_IMPLEMENTED(ShiftStartRegion, TfEditCookie, TfShiftDir, WINBOOL*)
    FAKE_NOT_IMPLEMENTED(ShiftEndRegion, TfEditCookie, TfShiftDir, WINBOOL*)
    FAKE_NOT_IMPLEMENTED(IsEmpty, TfEditCookie, WINBOOL*)
    FAKE_NOT_IMPLEMENTED(Collapse, TfEditCookie, TfAnchor)
    FAKE_NOT_IMPLEMENTED(IsEqualStart, TfEditCookie, ITfRange*, TfAnchor, WINBOOL*)
    FAKE_NOT_IMPLEMENTED(IsEqualEnd, TfEditCookie, ITfRange*, TfAnchor, WINBOOL*)
    FAKE_NOT_IMPLEMENTED(CompareStart, TfEditCookie, ITfRange*, TfAnchor, LONG*)
    FAKE_NOT_IMPLEMENTED(CompareEnd, TfEditCookie, ITfRange*, TfAnchor, LONG*)
    FAKE_NOT_IMPLEMENTED(AdjustForInsert, TfEditCookie, ULONG, WINBOOL*)
    FAKE_NOT_IMPLEMENTED(GetGravity, TfGravity*, TfGravity*)
    FAKE_NOT_IMPLEMENTED(SetGravity, TfEditCookie, TfGravity, TfGravity)
    FAKE_NOT_IMPLEMENTED(Clone, ITfRange**)
    FAKE_NOT_IMPLEMENTED(GetContext, ITfContext**)
};

// A composition view over a range owned by the test. A null range makes GetRange fail, which is
// how a view that has lost its range is played.
struct FakeView : ITfCompositionView {
    FAKE_UNKNOWN(&IID_ITfCompositionView)
    explicit FakeView(ITfRange* r) : range(r) {}
    ITfRange* range;
    FAKE_NOT_IMPLEMENTED(GetOwnerClsid, CLSID*)
    HRESULT STDMETHODCALLTYPE GetRange(ITfRange** out) override {
        *out = range;
        if (!range)
            return E_FAIL;
        range->AddRef();
        return S_OK;
    }
};

// Enumerates ranges owned by the test, handing out one per call whatever number is asked for.
// S_FALSE marks the end, and each range is returned with an added reference.
struct FakeRanges : IEnumTfRanges {
    FAKE_UNKNOWN(&IID_IEnumTfRanges)
    std::vector<ITfRange*> ranges;
    // The owners of the list set this back to 0 whenever they hand it out, since Reset is not
    // implemented.
    size_t next = 0;
    HRESULT STDMETHODCALLTYPE Next(ULONG, ITfRange** range, ULONG* fetched) override {
        if (fetched)
            *fetched = 0;
        if (next >= ranges.size())
            return S_FALSE;
        *range = ranges[next++];
        (*range)->AddRef();
        if (fetched)
            *fetched = 1;
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(Clone, IEnumTfRanges**)
    FAKE_NOT_IMPLEMENTED(Reset)
    FAKE_NOT_IMPLEMENTED(Skip, ULONG)
};

// The edit record names the changed ranges; the attribute property splits
// each into parts with their values.
struct FakeEditRecord : ITfEditRecord {
    FAKE_UNKNOWN(&IID_ITfEditRecord)
    FakeRanges changed;
    FAKE_NOT_IMPLEMENTED(GetSelectionStatus, WINBOOL*)
    HRESULT STDMETHODCALLTYPE GetTextAndPropertyUpdates(DWORD, const GUID** properties, ULONG count,
                                                        IEnumTfRanges** ranges) override {
        // Fails unless the attribute property is the only one asked for, so a client that queried
        // a different set would get no ranges.
        if (count != 1 || !Same(*properties[0], GUID_PROP_ATTRIBUTE))
            return E_INVALIDARG;
        // Starts the list over, so one record can serve several updates, as the attribute test
        // does with a second set of ranges.
        changed.next = 0;
        changed.AddRef();
        *ranges = &changed;
        return S_OK;
    }
};

// Holds the parts of each changed range and the value of each part. Ranges are told apart by
// address, not by position, so the test must pass the same objects it registered and keep them
// alive.
struct FakeProperty : ITfProperty {
    FAKE_UNKNOWN(&IID_ITfProperty, &IID_ITfReadOnlyProperty)
    std::map<ITfRange*, std::unique_ptr<FakeRanges>> parts;
    std::map<ITfRange*, VARIANT> values;
    // Adds a part to a changed range, creating the list on first use. The order of the calls is
    // the order of enumeration. The value only counts for VT_I4.
    void Part(ITfRange* changed, ITfRange* part, VARTYPE type, LONG value) {
        auto& list = parts[changed];
        if (!list)
            list.reset(new FakeRanges);
        list->ranges.push_back(part);
        VARIANT v;
        VariantInit(&v);
        v.vt = type;
        if (type == VT_I4)
            v.lVal = value;
        values[part] = v;
    }
    HRESULT STDMETHODCALLTYPE EnumRanges(TfEditCookie, IEnumTfRanges** out, ITfRange* target) override {
        auto found = parts.find(target);
        // Fails for a range that was never registered, so parts are only found through the range
        // the edit record handed out.
        if (found == parts.end())
            return E_INVALIDARG;
        found->second->next = 0;
        found->second->AddRef();
        *out = found->second.get();
        return S_OK;
    }
    // A range that was never added gives a zeroed VARIANT, which has the type VT_EMPTY.
    HRESULT STDMETHODCALLTYPE GetValue(TfEditCookie, ITfRange* range, VARIANT* value) override {
        *value = values[range];
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(GetType, GUID*)
    FAKE_NOT_IMPLEMENTED(GetContext, ITfContext**)
    FAKE_NOT_IMPLEMENTED(FindRange, TfEditCookie, ITfRange*, ITfRange**, TfAnchor)
    FAKE_NOT_IMPLEMENTED(SetValueStore, TfEditCookie, ITfRange*, ITfPropertyStore*)
    FAKE_NOT_IMPLEMENTED(SetValue, TfEditCookie, ITfRange*, const VARIANT*)
    FAKE_NOT_IMPLEMENTED(Clear, TfEditCookie, ITfRange*)
};

// Atom n stands for the display attribute GUID {n, 0, 0, ...}.
struct FakeCategories : ITfCategoryMgr {
    FAKE_UNKNOWN(&IID_ITfCategoryMgr)
    HRESULT STDMETHODCALLTYPE GetGUID(TfGuidAtom atom, GUID* guid) override {
        // Atoms from 1 to 100 resolve. That lets a test use one such as 50, which has a GUID here
        // but no display attribute in FakeDisplays.
        if (atom == 0 || atom > 100)
            return E_INVALIDARG;
        *guid = GUID{(unsigned long)atom, 0, 0, {0}};
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(RegisterCategory, REFCLSID, REFGUID, REFGUID)
    FAKE_NOT_IMPLEMENTED(UnregisterCategory, REFCLSID, REFGUID, REFGUID)
    FAKE_NOT_IMPLEMENTED(EnumCategoriesInItem, REFGUID, IEnumGUID**)
    FAKE_NOT_IMPLEMENTED(EnumItemsInCategory, REFGUID, IEnumGUID**)
    FAKE_NOT_IMPLEMENTED(FindClosestCategory, REFGUID, GUID*, const GUID**, ULONG)
    FAKE_NOT_IMPLEMENTED(RegisterGUIDDescription, REFCLSID, REFGUID, const WCHAR*, ULONG)
    FAKE_NOT_IMPLEMENTED(UnregisterGUIDDescription, REFCLSID, REFGUID)
    FAKE_NOT_IMPLEMENTED(GetGUIDDescription, REFGUID, BSTR*)
    FAKE_NOT_IMPLEMENTED(RegisterGUIDDWORD, REFCLSID, REFGUID, DWORD)
    FAKE_NOT_IMPLEMENTED(UnregisterGUIDDWORD, REFCLSID, REFGUID)
    FAKE_NOT_IMPLEMENTED(GetGUIDDWORD, REFGUID, DWORD*)
    FAKE_NOT_IMPLEMENTED(RegisterGUID, REFGUID, TfGuidAtom*)
    FAKE_NOT_IMPLEMENTED(IsEqualTfGuidAtom, TfGuidAtom, REFGUID, WINBOOL*)
};

struct FakeDisplayInfo : ITfDisplayAttributeInfo {
    FAKE_UNKNOWN(&IID_ITfDisplayAttributeInfo)
    TF_DA_ATTR_INFO attribute = TF_ATTR_INPUT;
    HRESULT STDMETHODCALLTYPE GetAttributeInfo(TF_DISPLAYATTRIBUTE* display) override {
        *display = {};
        display->bAttr = attribute;
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(GetGUID, GUID*)
    FAKE_NOT_IMPLEMENTED(GetDescription, BSTR*)
    FAKE_NOT_IMPLEMENTED(SetAttributeInfo, const TF_DISPLAYATTRIBUTE*)
    FAKE_NOT_IMPLEMENTED(Reset)
};

// GUID {n, ...} has the display attribute attributes[n]; others are unknown.
struct FakeDisplays : ITfDisplayAttributeMgr {
    FAKE_UNKNOWN(&IID_ITfDisplayAttributeMgr)
    std::map<unsigned long, FakeDisplayInfo> infos;
    // Takes an int so that a test can store a number that is not in the enum, such as 77.
    void Attribute(unsigned long atom, int attribute) { infos[atom].attribute = (TF_DA_ATTR_INFO)attribute; }
    HRESULT STDMETHODCALLTYPE GetDisplayAttributeInfo(REFGUID guid, ITfDisplayAttributeInfo** info,
                                                      CLSID*) override {
        // Only the first field of the GUID is looked at, because that is where FakeCategories puts
        // the atom.
        auto found = infos.find(guid.Data1);
        *info = nullptr;
        if (found == infos.end())
            return E_INVALIDARG;
        // The entry stays in the map, whose nodes do not move, so the pointer remains valid for as
        // long as the fake lives.
        found->second.AddRef();
        *info = &found->second;
        return S_OK;
    }
    FAKE_NOT_IMPLEMENTED(OnUpdateInfo)
    FAKE_NOT_IMPLEMENTED(EnumDisplayAttributeInfo, IEnumTfDisplayAttributeInfo**)
};

// A composition block taken apart: eight words, then the text, then the attribute runs as groups
// of three numbers. The contents are copies.
struct CompositionBlock {
    std::vector<uint32_t> words;
    std::wstring text;
    std::vector<uint32_t> runs;  // start, end, attribute
};
// Asks the store for its block and splits it. The sizes of the two parts, in bytes, are in words 6
// and 7.
CompositionBlock StoreComposition(CtfTextStore* store) {
    const uint32_t* words = (const uint32_t*)store->MakeCompositionBlock();
    CompositionBlock block;
    block.words.assign(words, words + 8);
    const wchar_t* text = (const wchar_t*)(words + 8);
    // The size includes the terminator: ten characters take 22 bytes, and 22 / 2 - 1 = 10.
    block.text.assign(text, words[6] / 2 - 1);
    // The runs follow directly behind the text, so their place depends on its length.
    const uint32_t* runs = (const uint32_t*)((const char*)(words + 8) + words[6]);
    block.runs.assign(runs, runs + words[7] / 4);
    // The block belongs to the caller and is freed once all its parts have been copied.
    MemFree((void*)words);
    return block;
}

TEST_F(Store, CompositionsFollowTheViewsRange) {
    Select(2, 2);
    FakeRange none(2, 0), first(2, 3), later(4, 1);
    FakeView start(&none);
    WINBOOL accepted = FALSE;
    EXPECT_EQ(S_OK, store->OnStartComposition(&start, &accepted));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(store->Composing());
    EXPECT_EQ(S_OK, store->OnUpdateComposition(&start, &first));
    // The new range starts at 2 and has three characters, so the composition ends at 5.
    EXPECT_EQ(5, store->CompositionEnd());

    // Shrinking from the front drags the selection's end along.
    FakeView grown(&first);
    EXPECT_EQ(S_OK, store->OnUpdateComposition(&grown, &later));
    // The range now starts at 4 with one character, so the end stays at 4 + 1 = 5. The start moved
    // by two, and the selection's end follows it from 2 to 4, while its start stays at 2.
    EXPECT_EQ(5, store->CompositionEnd());
    EXPECT_EQ(2, Selection().acpStart);
    EXPECT_EQ(4, Selection().acpEnd);

    // No new range, or one whose extent cannot be read, changes nothing;
    // a range outside the text is clamped to it.
    FakeView shrunk(&later);
    FakeRange unreadable(0, 3, false), outside(-5, 1000);
    EXPECT_EQ(S_OK, store->OnUpdateComposition(&shrunk, nullptr));
    EXPECT_EQ(S_OK, store->OnUpdateComposition(&shrunk, &unreadable));
    EXPECT_EQ(5, store->CompositionEnd());
    EXPECT_EQ(S_OK, store->OnUpdateComposition(&shrunk, &outside));
    // The range would end at -5 + 1000 = 995, which is cut to the text length 10.
    EXPECT_EQ(10, store->CompositionEnd());

    // The end collapses the selection onto its start and the composition
    // onto the view's end.
    EXPECT_EQ(S_OK, store->OnEndComposition(&shrunk));
    EXPECT_FALSE(store->Composing());
    // The view still covers 4..5, so the end returns from 10 to 5.
    EXPECT_EQ(5, store->CompositionEnd());
    EXPECT_EQ(2, Selection().acpEnd);
    // An empty view or none leaves the selection alone.
    Select(1, 3);
    // This view fails to give a range. The call still succeeds, the composition's end becomes 0,
    // and the selection 1..3 is kept.
    FakeView gone(nullptr);
    EXPECT_EQ(S_OK, store->OnEndComposition(&gone));
    EXPECT_EQ(0, store->CompositionEnd());
    EXPECT_EQ(3, Selection().acpEnd);
    // Composition calls only move positions; the text is the same as at the start.
    EXPECT_EQ(std::wstring(L"0123456789"), Text());
}

// Starts a composition over the view's own range.
void Compose(CtfTextStore* store, FakeView* view) {
    WINBOOL accepted = FALSE;
    store->OnStartComposition(view, &accepted);
    store->OnUpdateComposition(view, view->range);
}

TEST_F(Store, DisplayAttributesOfAnEditBecomeRunsOfTheComposition) {
    // Covers 2..7, the bounds that decide below which parts count.
    FakeRange composition(2, 5);
    FakeView view(&composition);
    Compose(store, &view);

    FakeCategories categories;
    FakeDisplays displays;
    displays.Attribute(1, TF_ATTR_INPUT);
    displays.Attribute(2, TF_ATTR_TARGET_CONVERTED);
    displays.Attribute(3, TF_ATTR_OTHER);
    // Not a value of the enum; it ends up as 6, the same number that TF_ATTR_OTHER gives.
    displays.Attribute(4, 77);
    displays.Attribute(5, TF_ATTR_FIXEDCONVERTED);
    FakeRange changed(0, 10);
    // Some of these overlap on purpose. The parts that must be ignored lie over positions that the
    // valid ones mark, so a part wrongly accepted would change the expected runs.
    FakeRange input(2, 2), target(4, 1), other(5, 1), high(6, 1), pastTheEnd(6, 3), empty(3, 0), text(2, 1),
        unknown(3, 1), unreadable(2, 5, false);
    FakeProperty property;
    property.Part(&changed, &input, VT_I4, 1);
    property.Part(&changed, &target, VT_I4, 2);
    property.Part(&changed, &other, VT_I4, 3);
    property.Part(&changed, &high, VT_I4, 4);
    property.Part(&changed, &pastTheEnd, VT_I4, 5);  // ends after the composition: ignored
    property.Part(&changed, &empty, VT_I4, 5);
    property.Part(&changed, &text, VT_BOOL, 0);      // not an atom
    property.Part(&changed, &unknown, VT_I4, 50);    // no display attribute
    // If its extent were used, this part would cover the whole composition 2..7 and overwrite the
    // other marks.
    property.Part(&changed, &unreadable, VT_I4, 5);
    FakeEditRecord record;
    record.changed.ranges = {&changed};

    EXPECT_TRUE(StoreComposition(store).runs.empty());  // no attributes yet
    CtfUpdateAttributes(&record, &property, 0, store, &categories, &displays);
    CompositionBlock block = StoreComposition(store);
    EXPECT_EQ(1u, block.words[3]);
    // Word 5 counts the runs and word 7 gives their size: 3 runs * 3 numbers * 4 bytes = 36.
    EXPECT_EQ(3u, block.words[5]);
    EXPECT_EQ(36u, block.words[7]);
    // The parts at 5..6 and 6..7 both have attribute 6 and are joined into one run 5..7. Together
    // with 2..4 as 0 and 4..5 as 1, that gives three runs.
    EXPECT_EQ((std::vector<uint32_t>{2, 4, 0, 4, 5, 1, 5, 7, 6}), block.runs);
    // The block carries the whole text, not only the composed part.
    EXPECT_EQ(L"0123456789", block.text);

    // Without the managers nothing is marked; the end of the composition
    // drops the runs.
    FakeRange later(2, 5);
    FakeProperty again;
    // With a category manager this would change 4..5 from attribute 1 to 0, so unchanged runs show
    // that the update was skipped.
    again.Part(&later, &target, VT_I4, 1);
    record.changed.ranges = {&later};
    CtfUpdateAttributes(&record, &again, 0, store, nullptr, &displays);
    EXPECT_EQ((std::vector<uint32_t>{2, 4, 0, 4, 5, 1, 5, 7, 6}), StoreComposition(store).runs);
    store->OnEndComposition(&view);
    EXPECT_TRUE(StoreComposition(store).runs.empty());
}

TEST_F(Store, DisplayAttributesStopAtPosition256) {
    // The string is a temporary that is gone after this line, so the store must have copied the
    // characters for the steps below to work.
    store->SetEditText(std::wstring(300, L'x').c_str(), 300);
    FakeRange composition(250, 20);
    FakeView view(&composition);
    Compose(store, &view);
    FakeCategories categories;
    FakeDisplays displays;
    displays.Attribute(5, TF_ATTR_CONVERTED);
    // Ends at 250 + 20 = 270, the same place as the composition, so it is not dropped for reaching
    // past it.
    FakeRange part(250, 20);
    FakeProperty property;
    // The changed range is the composition's own range object here, so it is also the key under
    // which the part is registered.
    property.Part(&composition, &part, VT_I4, 5);
    FakeEditRecord record;
    record.changed.ranges = {&composition};
    CtfUpdateAttributes(&record, &property, 0, store, &categories, &displays);
    // Only the positions 250 to 255 are marked: the run stops at 256 although the part goes on to
    // 270.
    EXPECT_EQ((std::vector<uint32_t>{250, 256, 2}), StoreComposition(store).runs);
}

}  // namespace
