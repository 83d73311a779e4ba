// The text services client: the framework objects of the game window's
// thread, the profile, compartment and edit sinks, and the commands the
// input-method layer forwards in TSF mode.
#include "base/os/win32/osctf.h"
#include "base/os/win32/osctfsink.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/os/win32/osime.h"
#include "base/os/win32/osinputrec.h"
#include "base/rtl/array.h"

#include <string.h>

namespace {

// {91656349-4BA9-4143-A1AE-7FBC20B631BC}: the Korean IME's Hangul mode.
constexpr GUID KOREAN_COMPARTMENT = {0x91656349, 0x4ba9, 0x4143, {0xa1, 0xae, 0x7f, 0xbc, 0x20, 0xb6, 0x31, 0xbc}};
// {037B2C25-480C-4D7F-B027-D6CA6B69788A}: a profile whose candidate lists
// keep candidate word 2 off.
constexpr GUID WORD2_OFF_PROFILE = {0x037b2c25, 0x480c, 0x4d7f, {0xb0, 0x27, 0xd6, 0xca, 0x6b, 0x69, 0x78, 0x8a}};
constexpr unsigned MAX_RANGES = 1024;  // ranges read from one edit record

// Sinks ------------------------------------------------------------------------

class CtfProfileSink : public CtfComObject<ITfInputProcessorProfileActivationSink> {
public:
    bool Advise(ITfThreadMgr* threadMgr) { return AdviseOn(threadMgr, &m_ptm, &m_cookie); }
    void Unadvise() { UnadviseFrom(&m_ptm, &m_cookie); }
    HRESULT STDMETHODCALLTYPE OnActivated(DWORD type, LANGID language, REFCLSID, REFGUID category, REFGUID profile,
                                          HKL, DWORD flags) override;

private:
    // Unadvise has to come before the last Release; the destructor checks this but does not
    // disconnect by itself.
    ~CtfProfileSink() override { ASSERT_TEXT(m_ptm == nullptr, "m_ptm == NULL"); }
    IUnknown* m_ptm = nullptr;
    DWORD m_cookie = TF_INVALID_COOKIE;
};

// Follows finished edits in the game's context. It holds its own reference to the store, so the
// store stays valid for OnEndEdit however long the context keeps the sink.
class CtfEditSink : public CtfComObject<ITfTextEditSink> {
public:
    explicit CtfEditSink(CtfTextStore* store) : m_store(store) { m_store->AddRef(); }
    bool Advise(ITfContext* context) { return AdviseOn(context, &m_pic, &m_cookie); }
    void Unadvise() { UnadviseFrom(&m_pic, &m_cookie); }
    HRESULT STDMETHODCALLTYPE OnEndEdit(ITfContext* context, TfEditCookie cookie, ITfEditRecord* record) override;

private:
    ~CtfEditSink() override {
        ASSERT_TEXT(m_pic == nullptr, "m_pic == NULL");
        m_store->Release();
    }
    IUnknown* m_pic = nullptr;
    DWORD m_cookie = TF_INVALID_COOKIE;
    CtfTextStore* m_store;
};

// One sink object for several compartments, each with its own cookie. Every change goes to the
// same callback, which gets the compartment's GUID to tell them apart.
class CtfCompartmentSink : public CtfComObject<ITfCompartmentEventSink> {
public:
    typedef void (*Callback)(const GUID& compartment, uintptr_t user);
    CtfCompartmentSink(Callback callback, uintptr_t user) : m_callback(callback), m_user(user) {}
    void Watch(ITfCompartmentMgr* compartments, const GUID& guid);
    void UnwatchAll();
    HRESULT STDMETHODCALLTYPE OnChange(REFGUID guid) override {
        m_callback(guid, m_user);
        return S_OK;
    }

private:
    ~CtfCompartmentSink() override { UnwatchAll(); }
    struct Watched {
        // An entry exists only for a connected compartment; it owns one reference and the cookie
        // needed to disconnect.
        GUID guid;
        ITfCompartment* compartment;
        DWORD cookie;
    };
    TArray<Watched> m_watched{10};
    Callback m_callback;
    uintptr_t m_user;
};

// A compartment that cannot be obtained or connected is skipped without an error, so a null
// manager simply leaves nothing watched.
void CtfCompartmentSink::Watch(ITfCompartmentMgr* compartments, const GUID& guid) {
    ITfCompartment* compartment = nullptr;
    if (!compartments || FAILED(compartments->GetCompartment(guid, &compartment)) || !compartment)
        return;
    Watched watched = {guid, compartment, TF_INVALID_COOKIE};
    // AdviseOn hands back a reference of its own besides the one from GetCompartment. One of the
    // two is given up below, so the list entry owns exactly one.
    IUnknown* advised = nullptr;
    if (!AdviseOn(compartment, &advised, &watched.cookie)) {
        compartment->Release();
        return;
    }
    advised->Release();  // the list holds the compartment
    m_watched.Add(watched);
}

void CtfCompartmentSink::UnwatchAll() {
    for (unsigned i = 0; i < m_watched.Count(); ++i) {
        // The entry's reference and cookie go to UnadviseFrom through a local, since it takes the
        // address of an IUnknown pointer. Clear then drops the stale entries.
        IUnknown* advised = m_watched[i].compartment;
        UnadviseFrom(&advised, &m_watched[i].cookie);
    }
    m_watched.Clear();
}

// State ------------------------------------------------------------------------

struct CtfState {
    bool coInitialized = false;
    ITfThreadMgr* threadMgr = nullptr;
    ITfCategoryMgr* categoryMgr = nullptr;
    ITfKeystrokeMgr* keystrokeMgr = nullptr;
    ITfMessagePump* pump = nullptr;
    ITfDisplayAttributeMgr* displayMgr = nullptr;
    // Never gets a context, so while it has the focus there is no text of the game to compose in.
    ITfDocumentMgr* emptyDoc = nullptr;
    // Carries the context built on the game's text store; CtfFocusDocument gives it the focus.
    ITfDocumentMgr* ownDoc = nullptr;
    ITfInputProcessorProfiles* profiles = nullptr;
    // Set only when ActivateEx succeeded, so that CtfShutdown calls Deactivate just for a matching
    // activation.
    bool activated = false;
    TfClientId clientId = 0;
    HWND window = nullptr;
    CtfTextStore* store = nullptr;
    ITfContext* context = nullptr;
    TfEditCookie editCookie = 0;
    CtfUiElementSink* uiSink = nullptr;
    CtfProfileSink* profileSink = nullptr;
    CtfEditSink* editSink = nullptr;
    CtfCompartmentSink* compartmentSink = nullptr;
    // Shared by address with the text store and the UI element sink, so a change here reaches both
    // at once.
    CtfFlags flags;
    // The step of CtfInitialize that is made to fail, 2 to 5; 0 matches no step.
    int failAt = 0;
};

CtfState s_ctf;

// The caller releases the result. Null is a valid answer: Compartment and Watch both accept it.
ITfCompartmentMgr* Compartments() {
    ITfCompartmentMgr* compartments = nullptr;
    if (!s_ctf.threadMgr ||
        FAILED(s_ctf.threadMgr->QueryInterface(IID_ITfCompartmentMgr, (void**)&compartments)))
        return nullptr;
    return compartments;
}

ITfCompartment* Compartment(ITfCompartmentMgr* compartments, const GUID& guid) {
    ITfCompartment* compartment = nullptr;
    if (!compartments || FAILED(compartments->GetCompartment(guid, &compartment)))
        return nullptr;
    return compartment;
}

// Changes are dropped while the game's document lacks the focus. Nothing is lost by that, because
// CtfFocusDocument sends the current state again.
void PostState(bool open, LANGID language) {
    if (!s_ctf.flags.documentFocused || s_ctf.flags.shuttingDown)
        return;
    CtfQueueInput(s_ctf.window, OS_INPUT_IME_STATE, 1, open ? 1 : 0, ImeGetLanguage(language));
}

// Needs no error checks of its own: a missing manager gives null compartments, and CtfIsOpen
// reports those as closed.
void SendOpenState(LANGID language) {
    ITfCompartmentMgr* compartments = Compartments();
    ITfCompartment* openClose = Compartment(compartments, GUID_COMPARTMENT_KEYBOARD_OPENCLOSE);
    ITfCompartment* korean = Compartment(compartments, KOREAN_COMPARTMENT);
    const bool open = CtfIsOpen(language, openClose, korean);
    CtfRelease(&openClose);
    CtfRelease(&korean);
    CtfRelease(&compartments);
    PostState(open, language);
}

void OnCompartmentChange(const GUID& guid, uintptr_t) {
    LANGID language = 0;
    if (!CtfCurrentLanguage(&language))
        return;
    // For Korean, CtfIsOpen reads only the Korean compartment, so a change of the open/close one
    // says nothing new. With language 0x0412 the primary language is 0x12, Korean, and such a
    // change is ignored; with 0x0411 it is reported.
    if (PRIMARYLANGID(language) == LANG_KOREAN && !CtfSameGuid(guid, KOREAN_COMPARTMENT))
        return;
    SendOpenState(language);
}

void WatchCompartments() {
    // A profile can be activated before CtfActivate has made the sink; CtfActivate then starts the
    // watch itself.
    if (!s_ctf.compartmentSink)
        return;
    ITfCompartmentMgr* compartments = Compartments();
    // This runs again on each keyboard profile activation. Without dropping the old connections
    // first, every change would be reported once per earlier call.
    s_ctf.compartmentSink->UnwatchAll();
    s_ctf.compartmentSink->Watch(compartments, GUID_COMPARTMENT_KEYBOARD_OPENCLOSE);
    s_ctf.compartmentSink->Watch(compartments, KOREAN_COMPARTMENT);
    CtfRelease(&compartments);
}

// The display attribute of a property value (0..5, anything else 6); false
// when it cannot be read.
bool DisplayAttribute(const VARIANT& value, ITfCategoryMgr* categories, ITfDisplayAttributeMgr* displays,
                      uint32_t* attribute) {
    GUID guid = {};
    ITfDisplayAttributeInfo* info = nullptr;
    // The property value is an atom, not the attribute itself: the category manager turns it into
    // a GUID, and the display attribute manager finds the description for that GUID. A value of
    // another type, such as VT_EMPTY where no attribute is set, ends here.
    if (value.vt != VT_I4 || !categories || !displays ||
        FAILED(categories->GetGUID((TfGuidAtom)value.lVal, &guid)) ||
        FAILED(displays->GetDisplayAttributeInfo(guid, &info, nullptr)) || !info)
        return false;
    // Only bAttr is used from this structure. TF_ATTR_OTHER is -1, so it ends up as 6 just as a
    // value above 5 does.
    TF_DISPLAYATTRIBUTE display = {};
    const HRESULT result = info->GetAttributeInfo(&display);
    info->Release();
    if (FAILED(result))
        return false;
    *attribute = display.bAttr >= TF_ATTR_INPUT && display.bAttr <= TF_ATTR_FIXEDCONVERTED ? (uint32_t)display.bAttr : 6;
    return true;
}

bool Fails(int step) { return s_ctf.failAt == step; }

}  // namespace

// Sinks' callbacks -------------------------------------------------------------

HRESULT CtfProfileSink::OnActivated(DWORD type, LANGID language, REFCLSID, REFGUID category, REFGUID profile, HKL,
                                    DWORD flags) {
    // A switch also reports the profile being left; only the one becoming active counts.
    if (!(flags & TF_IPSINK_FLAG_ACTIVE))
        return S_OK;
    // A plain keyboard layout brings no text service, so the state is sent with language 0, which
    // makes CtfIsOpen read the open/close compartment. The word2 flag and the watches stay as they
    // were.
    if (type == TF_PROFILETYPE_KEYBOARDLAYOUT) {
        SendOpenState(0);
        return S_OK;
    }
    if (!CtfSameGuid(category, GUID_TFCAT_TIP_KEYBOARD))
        return S_OK;
    SendOpenState(language);
    s_ctf.flags.word2 = !CtfSameGuid(profile, WORD2_OFF_PROFILE);
    WatchCompartments();
    return S_OK;
}

// Works in two levels: the edit record lists the ranges whose display attribute changed, and the
// property splits each of them into parts with a single value. Each part's attribute is then
// written to the store. The cookie must be the one of the edit session that is just ending.
void CtfUpdateAttributes(ITfEditRecord* record, ITfProperty* property, TfEditCookie cookie, CtfTextStore* store,
                         ITfCategoryMgr* categories, ITfDisplayAttributeMgr* displays) {
    const GUID* properties[] = {&GUID_PROP_ATTRIBUTE};
    IEnumTfRanges* changed = nullptr;
    if (!record || !property || !store ||
        FAILED(record->GetTextAndPropertyUpdates(0, properties, 1, &changed)) || !changed)
        return;
    ITfRange* range = nullptr;
    // The limit applies to the changed ranges and, separately, to the parts of each, so an
    // enumerator that never ends cannot hang the game's thread.
    for (unsigned n = 0; n < MAX_RANGES && changed->Next(1, &range, nullptr) == S_OK && range; ++n) {
        IEnumTfRanges* parts = nullptr;
        if (SUCCEEDED(property->EnumRanges(cookie, &parts, range)) && parts) {
            ITfRange* part = nullptr;
            for (unsigned k = 0; k < MAX_RANGES && parts->Next(1, &part, nullptr) == S_OK && part; ++k) {
                VARIANT value;
                VariantInit(&value);
                uint32_t attribute = 0;
                ITfRangeACP* acp = nullptr;
                LONG start = 0, length = 0;
                // The part has to lie inside the text up to CompositionEnd. With an end of 10 and
                // a length of 4, a start of 6 is accepted and 7 is not. Subtracting the length,
                // rather than adding it to start, avoids an overflow with large values.
                if (SUCCEEDED(property->GetValue(cookie, part, &value)) &&
                    DisplayAttribute(value, categories, displays, &attribute) &&
                    SUCCEEDED(part->QueryInterface(IID_ITfRangeACP, (void**)&acp)) && acp &&
                    SUCCEEDED(acp->GetExtent(&start, &length)) && length > 0 && start >= 0 &&
                    start <= store->CompositionEnd() - length)
                    store->SetAttribute(start, start + length, attribute);
                // Runs for failed parts too: acp and value were initialised above, so the clean-up
                // does not depend on how far the condition got.
                CtfRelease(&acp);
                VariantClear(&value);
                part->Release();
                // Cleared so that the loop test sees only what the next call to Next delivers.
                part = nullptr;
            }
            parts->Release();
        }
        range->Release();
        range = nullptr;
    }
    changed->Release();
}

HRESULT CtfEditSink::OnEndEdit(ITfContext* context, TfEditCookie cookie, ITfEditRecord* record) {
    ITfProperty* property = nullptr;
    if (!context || FAILED(context->GetProperty(GUID_PROP_ATTRIBUTE, &property)))
        property = nullptr;
    // Comes before the composition block is made, so the message carries the new attributes. A
    // null property only skips this update; the composition is still sent.
    CtfUpdateAttributes(record, property, cookie, m_store, s_ctf.categoryMgr, s_ctf.displayMgr);
    CtfRelease(&property);
    if (!s_ctf.flags.shuttingDown)
        CtfQueue(s_ctf.window, OS_MSG_IME_COMPOSITION, m_store->MakeCompositionBlock());
    return S_OK;
}

// Fails until CtfInitialize has created the profiles object, and then leaves the caller's variable
// unwritten.
bool CtfCurrentLanguage(LANGID* language) {
    return s_ctf.profiles && SUCCEEDED(s_ctf.profiles->GetCurrentLanguage(language));
}

bool CtfIsOpen(LANGID language, ITfCompartment* openClose, ITfCompartment* korean) {
    ITfCompartment* compartment = PRIMARYLANGID(language) == LANG_KOREAN ? korean : openClose;
    VARIANT value;
    VariantInit(&value);
    if (!compartment || FAILED(compartment->GetValue(&value)))
        return false;
    // A compartment nobody has set yet holds VT_EMPTY: closed.
    const bool isInteger = value.vt == VT_I4;
    const LONG number = isInteger ? value.lVal : 0;
    VariantClear(&value);
    // Korean is open only at exactly 1, other languages at any nonzero value: 2 means closed for
    // Korean but open for Japanese.
    return PRIMARYLANGID(language) == LANG_KOREAN ? number == 1 : number != 0;
}

// Life cycle ---------------------------------------------------------------------

void CtfTestFailAt(int step) { s_ctf.failAt = step; }

// Creates the objects in order of dependence and stops at the first failure. It releases nothing
// then; what was made so far stays in s_ctf for CtfShutdown.
bool CtfInitialize() {
    // CtfShutdown leaves shuttingDown set, which would keep a second run from posting anything.
    s_ctf.flags = CtfFlags();
    // S_FALSE, for a thread already initialised, counts as success and also needs its
    // CoUninitialize. A thread with another apartment model gives a failure and must not be
    // balanced.
    s_ctf.coInitialized = SUCCEEDED(CoInitialize(nullptr));
    if (Fails(2) ||
        FAILED(CoCreateInstance(CLSID_TF_ThreadMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ITfThreadMgr,
                                (void**)&s_ctf.threadMgr)) ||
        FAILED(CoCreateInstance(CLSID_TF_CategoryMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ITfCategoryMgr,
                                (void**)&s_ctf.categoryMgr)) ||
        FAILED(s_ctf.threadMgr->QueryInterface(IID_ITfKeystrokeMgr, (void**)&s_ctf.keystrokeMgr)) ||
        FAILED(s_ctf.threadMgr->QueryInterface(IID_ITfMessagePump, (void**)&s_ctf.pump)) ||
        FAILED(CoCreateInstance(CLSID_TF_DisplayAttributeMgr, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITfDisplayAttributeMgr, (void**)&s_ctf.displayMgr)))
        return false;
    if (Fails(3) || FAILED(s_ctf.threadMgr->CreateDocumentMgr(&s_ctf.emptyDoc)) ||
        FAILED(s_ctf.threadMgr->CreateDocumentMgr(&s_ctf.ownDoc)))
        return false;
    ITfUIElementMgr* elements = nullptr;
    // The UI element manager is optional here: without it the sink gets null and the start goes
    // on.
    if (FAILED(s_ctf.threadMgr->QueryInterface(IID_ITfUIElementMgr, (void**)&elements)))
        elements = nullptr;
    // The window is not known yet; CtfActivate supplies it with SetWindow.
    s_ctf.uiSink = new CtfUiElementSink(nullptr, &s_ctf.flags, elements);
    CtfRelease(&elements);
    if (Fails(4) || !s_ctf.uiSink->Advise(s_ctf.threadMgr))
        return false;
    if (Fails(5) ||
        FAILED(CoCreateInstance(CLSID_TF_InputProcessorProfiles, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITfInputProcessorProfiles, (void**)&s_ctf.profiles)))
        return false;
    s_ctf.profileSink = new CtfProfileSink;
    return s_ctf.profileSink->Advise(s_ctf.threadMgr);
}

// Needs a successful CtfInitialize, as uiSink is used unchecked. The store doubles as the mark of
// a finished activation, so a second call changes nothing, not even the window.
void CtfActivate(HWND window) {
    if (!s_ctf.threadMgr || s_ctf.store)
        return;
    s_ctf.window = window;
    s_ctf.uiSink->SetWindow(window);
    ITfThreadMgrEx* threadMgrEx = nullptr;
    if (SUCCEEDED(s_ctf.threadMgr->QueryInterface(IID_ITfThreadMgrEx, (void**)&threadMgrEx)) && threadMgrEx) {
        // The flag admits only text services that support UI elements, those whose candidate lists
        // the program can draw itself.
        s_ctf.activated = SUCCEEDED(threadMgrEx->ActivateEx(&s_ctf.clientId, TF_TMAE_UIELEMENTENABLEDONLY));
        threadMgrEx->Release();
    }
    TfGuidAtom modeBias = 0;
    if (!s_ctf.categoryMgr || FAILED(s_ctf.categoryMgr->RegisterGUID(GUID_NULL, &modeBias)))
        modeBias = 0;
    // Made even if the context below fails, so the text and selection commands still have a
    // target.
    s_ctf.store = new CtfTextStore(window, &s_ctf.flags, (LONG)modeBias);
    if (s_ctf.ownDoc &&
        SUCCEEDED(s_ctf.ownDoc->CreateContext(s_ctf.clientId, 0, static_cast<ITextStoreACP*>(s_ctf.store),
                                              &s_ctf.context, &s_ctf.editCookie)) &&
        s_ctf.context) {
        s_ctf.ownDoc->Push(s_ctf.context);
        // CreateContext needs the store first, so the store learns its context, client id and edit
        // cookie only afterwards.
        s_ctf.store->SetContext(s_ctf.context, s_ctf.clientId, s_ctf.editCookie);
        s_ctf.editSink = new CtfEditSink(s_ctf.store);
        // Without this connection the store keeps working, but OnEndEdit sends no composition
        // messages.
        if (!s_ctf.editSink->Advise(s_ctf.context))
            CtfRelease(&s_ctf.editSink);
    }
    s_ctf.compartmentSink = new CtfCompartmentSink(OnCompartmentChange, 0);
    WatchCompartments();
}

void CtfShutdown() {
    // Comes first because the steps below can still trigger callbacks; PostState and OnEndEdit
    // then post nothing to the window.
    s_ctf.flags.shuttingDown = true;
    if (s_ctf.editSink)
        s_ctf.editSink->Unadvise();
    CtfRelease(&s_ctf.editSink);
    // The context was created on the store and the store was given the context. Clearing the
    // store's side breaks that circle before both references are released.
    if (s_ctf.store)
        s_ctf.store->SetContext(nullptr, 0, 0);
    CtfRelease(&s_ctf.context);
    CtfRelease(&s_ctf.store);
    CtfRelease(&s_ctf.displayMgr);
    CtfRelease(&s_ctf.emptyDoc);
    // Takes the context off the document's stack, which otherwise would still hold it.
    if (s_ctf.ownDoc)
        s_ctf.ownDoc->Pop(TF_POPF_ALL);
    CtfRelease(&s_ctf.ownDoc);
    CtfRelease(&s_ctf.pump);
    CtfRelease(&s_ctf.keystrokeMgr);
    CtfRelease(&s_ctf.categoryMgr);
    // Each sink is disconnected before its release: a connected source keeps a reference, so the
    // release alone would not end the sink.
    if (s_ctf.uiSink)
        s_ctf.uiSink->Unadvise();
    CtfRelease(&s_ctf.uiSink);
    if (s_ctf.profileSink)
        s_ctf.profileSink->Unadvise();
    CtfRelease(&s_ctf.profileSink);
    if (s_ctf.compartmentSink)
        s_ctf.compartmentSink->UnwatchAll();
    CtfRelease(&s_ctf.compartmentSink);
    CtfRelease(&s_ctf.profiles);
    if (s_ctf.threadMgr && s_ctf.activated)
        s_ctf.threadMgr->Deactivate();
    s_ctf.activated = false;
    CtfRelease(&s_ctf.threadMgr);
    // Must follow the last interface release, since COM may unload the servers here.
    if (s_ctf.coInitialized)
        CoUninitialize();
    s_ctf.coInitialized = false;
    s_ctf.window = nullptr;
    s_ctf.flags.documentFocused = false;
}

// Commands -------------------------------------------------------------------------

void CtfFocusDocument() {
    if (!s_ctf.threadMgr)
        return;
    s_ctf.threadMgr->SetFocus(s_ctf.ownDoc);
    // Set before SendOpenState, as PostState discards everything while the flag is false.
    s_ctf.flags.documentFocused = true;
    LANGID language = 0;
    if (!CtfCurrentLanguage(&language))
        language = 0;
    SendOpenState(language);
}

// The counterpart of CtfFocusDocument: later state changes stay unposted until the game's document
// gets the focus back.
void CtfFocusEmpty() {
    if (!s_ctf.threadMgr)
        return;
    s_ctf.threadMgr->SetFocus(s_ctf.emptyDoc);
    s_ctf.flags.documentFocused = false;
}

// Looks through the framework's pump instead of calling PeekMessage directly, so text services see
// the queue first. The message stays queued for CtfGetMessage to remove.
bool CtfPeekMessage(MSG* message) {
    WINBOOL result = FALSE;
    return s_ctf.pump && SUCCEEDED(s_ctf.pump->PeekMessageW(message, nullptr, 0, 0, PM_NOREMOVE, &result)) && result;
}

// Passes on GetMessage's three-way answer, including -1 for an error, hence BOOL. A missing pump
// or a failed call gives 0, the same as WM_QUIT.
BOOL CtfGetMessage(MSG* message) {
    WINBOOL result = FALSE;
    if (!s_ctf.pump || FAILED(s_ctf.pump->GetMessageW(message, nullptr, 0, 0, &result)))
        return 0;
    return result;
}

// Asks first whether a text service wants the key and delivers it only then. True means the key
// was consumed; without a keystroke manager no key is.
bool CtfKeyDown(const MSG& message) {
    WINBOOL eaten = FALSE;
    if (!s_ctf.keystrokeMgr || FAILED(s_ctf.keystrokeMgr->TestKeyDown(message.wParam, message.lParam, &eaten)) ||
        !eaten)
        return false;
    // Still TRUE from the test; reset so that the answer comes from KeyDown alone.
    eaten = FALSE;
    return SUCCEEDED(s_ctf.keystrokeMgr->KeyDown(message.wParam, message.lParam, &eaten)) && eaten;
}

// The same two steps for a release, decided separately from the press.
bool CtfKeyUp(const MSG& message) {
    WINBOOL eaten = FALSE;
    if (!s_ctf.keystrokeMgr || FAILED(s_ctf.keystrokeMgr->TestKeyUp(message.wParam, message.lParam, &eaten)) ||
        !eaten)
        return false;
    eaten = FALSE;
    return SUCCEEDED(s_ctf.keystrokeMgr->KeyUp(message.wParam, message.lParam, &eaten)) && eaten;
}

// Text that arrives before CtfActivate is dropped, not kept for later; the selection and rectangle
// below behave alike.
void CtfSetText(const wchar_t* text, unsigned units) {
    if (s_ctf.store)
        s_ctf.store->SetEditText(text, units);
}

void CtfSetSelection(unsigned cursor, unsigned start, unsigned end) {
    if (s_ctf.store)
        s_ctf.store->SetEditSelection(cursor, start, end);
}

void CtfSetTextRect(int left, int top, int right, int bottom) {
    if (s_ctf.store)
        s_ctf.store->SetTextRect(RECT{left, top, right, bottom});
}

// The sink exists from CtfInitialize on, so the candidate commands do not depend on CtfActivate.
void CtfSelectCandidate(unsigned index) {
    if (s_ctf.uiSink)
        s_ctf.uiSink->SelectCandidate(index);
}

void CtfCloseCandidates() {
    if (s_ctf.uiSink)
        s_ctf.uiSink->CloseCandidates();
}

void CtfTerminateComposition() {
    if (s_ctf.store)
        s_ctf.store->TerminateComposition();
}

void CtfSetCustomUi(bool on) {
    // Setting the same value again must not cut off a composition in progress.
    if (s_ctf.flags.customUi == on)
        return;
    // Ends the composition while the old setting still holds, so none starts under one setting and
    // finishes under the other.
    CtfTerminateComposition();
    s_ctf.flags.customUi = on;
}
