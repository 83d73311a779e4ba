// The event sinks of the text services client.  The UI element sink turns the
// candidate-list and reading elements of a UI-less text service into the
// input-method layer's candidate and reading blocks; counts, pages and
// indexes a text service reports are bounded before use.
#pragma once

#include "base/os/win32/osctfstore.h"

// The current input language from the profiles object; false when unknown.
bool CtfCurrentLanguage(LANGID* language);

// Whether the IME counts as open: for Korean the Korean compartment must
// hold 1, for other languages the open/close compartment is read.  A missing
// compartment, or one without a 32-bit integer, reads as closed.
bool CtfIsOpen(LANGID language, ITfCompartment* openClose, ITfCompartment* korean);

// After an edit session: the display attributes of every range whose
// attribute property changed, looked up through the category and display
// attribute managers, mark the store's positions inside the composition.
// At most 1,024 ranges of each kind are read.
void CtfUpdateAttributes(ITfEditRecord* record, ITfProperty* property, TfEditCookie cookie, CtfTextStore* store,
                         ITfCategoryMgr* categories, ITfDisplayAttributeMgr* displays);

class CtfUiElementSink final : public CtfComObject<ITfUIElementSink> {
public:
    // One reference; elements are looked up through `elements`.
    CtfUiElementSink(HWND window, CtfFlags* flags, ITfUIElementMgr* elements);

    HRESULT STDMETHODCALLTYPE BeginUIElement(DWORD id, WINBOOL* show) override;
    HRESULT STDMETHODCALLTYPE UpdateUIElement(DWORD id) override;
    HRESULT STDMETHODCALLTYPE EndUIElement(DWORD id) override;

    void SetWindow(HWND window) { m_window = window; }
    bool Advise(ITfThreadMgr* threadMgr) { return AdviseOn(threadMgr, &m_ptm, &m_cookie); }
    void Unadvise() { UnadviseFrom(&m_ptm, &m_cookie); }
    // The current candidate list element: pick a candidate, or close the list.
    void SelectCandidate(unsigned index);
    void CloseCandidates();

private:
    ~CtfUiElementSink() override;
    ITfUIElement* Element(DWORD id);
    bool Lookup(DWORD id, ITfUIElement** element, ITfCandidateListUIElement** list,
                ITfReadingInformationUIElement** reading);
    static void Done(ITfUIElement* element, ITfCandidateListUIElement* list, ITfReadingInformationUIElement* reading);
    void UpdateCandidates(ITfCandidateListUIElement* list);
    void UpdateReading(ITfReadingInformationUIElement* reading);
    bool ElementVertical(ITfUIElement* element);

    HWND m_window;
    CtfFlags* m_flags;
    ITfUIElementMgr* m_elements;
    IUnknown* m_ptm = nullptr;  // the thread manager we are advised on
    DWORD m_cookie = TF_INVALID_COOKIE;
    DWORD m_candidateId = 0;
    bool m_candidatesShown = false;
    unsigned m_openCandidates = 0;
    bool m_vertical = false;
    bool m_readingShown = false;
};

// Re-pages a candidate list element in pages of 10 when some page holds 10 or
// more candidates, else of 9.
void CtfFixPageIndex(ITfCandidateListUIElement* list);
