// Candidate lists and readings of a UI-less text service, drawn by the
// client: each element update becomes a block queued to the input layer.
#include "base/os/win32/osctfsink.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/os/win32/osime.h"
#include "base/os/win32/osinputrec.h"

#include <string.h>

namespace {

constexpr unsigned MAX_PAGE = 10;                 // candidates in a block
// The size is 8 * 4 + 10 * 256 * 2 = 5152 bytes, so it has to grow along with MAX_PAGE.
constexpr size_t CANDIDATE_BLOCK_BYTES = 5152;    // 8 words + 10 strings of 256 units
constexpr UINT MAX_CANDIDATES = 0x10000;          // longer lists are not re-paged
constexpr UINT MAX_PAGES = 0x10000;               // page index entries read
constexpr unsigned MAX_READING = 255;             // units of a reading

// {414AC301-8D95-43C8-99D0-3F25E4076945}: a Chinese candidate window laid out
// horizontally.
constexpr GUID HORIZONTAL_CANDIDATES = {0x414ac301, 0x8d95, 0x43c8, {0x99, 0xd0, 0x3f, 0x25, 0xe4, 0x07, 0x69, 0x45}};

// The page index of a list: at most MAX_PAGES entries (MemFree the result).
UINT* ReadPages(ITfCandidateListUIElement* list, UINT* pages) {
    *pages = 0;
    UINT wanted = 0;
    // Called without a buffer, GetPageIndex reports only how many entries there are; the second
    // call below fills the array. After any failure the caller gets null and a page count of 0,
    // which PageRange treats as one page holding the whole list.
    if (FAILED(list->GetPageIndex(nullptr, 0, &wanted)) || wanted == 0)
        return nullptr;
    if (wanted > MAX_PAGES)
        wanted = MAX_PAGES;
    UINT* index = (UINT*)MEM_ALLOC(wanted * sizeof(UINT), MEM_FLAG_ZERO);
    UINT got = 0;
    if (FAILED(list->GetPageIndex(index, wanted, &got))) {
        MemFree(index);
        return nullptr;
    }
    *pages = got < wanted ? got : wanted;
    return index;
}

// Candidates [start, end) of page `page`, bounded by the count.
void PageRange(const UINT* index, UINT pages, UINT page, UINT count, UINT* start, UINT* end) {
    *start = page < pages ? index[page] : 0;
    *end = page + 1 < pages ? index[page + 1] : count;
    // These clamps keep start <= end <= count, so callers can subtract without wrapping. With
    // index {0, 9, 18} and count 23, page 1 gives 9 to 18, page 2 gives 18 to 23, and page 5 gives
    // 0 to 23.
    if (*start > count)
        *start = count;
    if (*end > count)
        *end = count;
    if (*end < *start)
        *end = *start;
}

}  // namespace

// Replaces the service's paging with pages of equal size: 10 if a page examined holds ten or more
// candidates, otherwise 9. An empty or overlong list keeps the paging it has.
void CtfFixPageIndex(ITfCandidateListUIElement* list) {
    UINT count = 0;
    if (!list || FAILED(list->GetCount(&count)) || count == 0 || count > MAX_CANDIDATES)
        return;
    UINT pages = 0;
    UINT* index = ReadPages(list, &pages);
    UINT size = 9, total = 0;
    for (UINT page = 0; page < pages && total < count; ++page) {
        UINT start = 0, end = 0;
        PageRange(index, pages, page, count, &start, &end);
        if (end - start >= 10) {
            size = 10;
            break;
        }
        total += end - start;
    }
    MemFree(index);
    // Rounds up so that a partly filled last page counts: 23 candidates at 9 a page give (23 + 8)
    // / 9 = 3 pages, starting at 0, 9 and 18.
    const UINT newPages = (count + size - 1) / size;
    UINT* fixed = (UINT*)MEM_ALLOC(newPages * sizeof(UINT), 0);
    for (UINT page = 0; page < newPages; ++page)
        fixed[page] = page * size;
    list->SetPageIndex(fixed, newPages);
    MemFree(fixed);
}

// The flags are kept by pointer and read again on each call, so they must outlive the sink. The
// element manager may be null; Element then finds nothing and the callbacks leave drawing to the
// service.
CtfUiElementSink::CtfUiElementSink(HWND window, CtfFlags* flags, ITfUIElementMgr* elements)
    : m_window(window), m_flags(flags), m_elements(elements) {
    ASSERT(flags);
    if (m_elements)
        m_elements->AddRef();
}

CtfUiElementSink::~CtfUiElementSink() {
    ASSERT_TEXT(m_ptm == nullptr, "m_ptm == NULL");
    if (m_elements)
        m_elements->Release();
}

ITfUIElement* CtfUiElementSink::Element(DWORD id) {
    ITfUIElement* element = nullptr;
    if (!m_elements || FAILED(m_elements->GetUIElement(id, &element)))
        return nullptr;
    return element;
}

bool CtfUiElementSink::ElementVertical(ITfUIElement* element) {
    LANGID language = 0;
    if (!CtfCurrentLanguage(&language))
        return false;
    if (PRIMARYLANGID(language) != LANG_CHINESE)
        return PRIMARYLANGID(language) == LANG_JAPANESE;
    // This range is Chinese with sublanguage 2, such as 0x0804. Other Chinese variants, such as
    // 0x0404 and 0x0C04, are vertical without asking for the GUID. Inside the range a failed
    // GetGUID also counts as vertical.
    if (language < 0x0800 || language > 0x0BFF)
        return true;
    GUID guid = {};
    return !(SUCCEEDED(element->GetGUID(&guid)) && CtfSameGuid(guid, HORIZONTAL_CANDIDATES));
}

// The element `id` as a candidate list or a reading (one of them set, the
// caller releases it); false while the text service draws its own UI.
bool CtfUiElementSink::Lookup(DWORD id, ITfUIElement** element, ITfCandidateListUIElement** list,
                              ITfReadingInformationUIElement** reading) {
    *element = nullptr;
    *list = nullptr;
    *reading = nullptr;
    // When this fails nothing is held, so callers return without Done. After true they must call
    // Done, even if the element is neither a list nor a reading and both pointers are null.
    if (!m_flags->customUi || !(*element = Element(id)))
        return false;
    if (FAILED((*element)->QueryInterface(CTF_IID_CANDIDATE_LIST_ELEMENT, (void**)list)))
        *list = nullptr;
    if (!*list && FAILED((*element)->QueryInterface(CTF_IID_READING_ELEMENT, (void**)reading)))
        *reading = nullptr;
    return true;
}

void CtfUiElementSink::Done(ITfUIElement* element, ITfCandidateListUIElement* list,
                            ITfReadingInformationUIElement* reading) {
    if (list)
        list->Release();
    if (reading)
        reading->Release();
    if (element)
        element->Release();
}

// Leaving show at TRUE lets the service draw the element itself; FALSE means we draw it. Nothing
// is queued here, as the content follows with UpdateUIElement.
HRESULT CtfUiElementSink::BeginUIElement(DWORD id, WINBOOL* show) {
    if (!show)
        return E_INVALIDARG;
    *show = TRUE;
    ITfUIElement* element;
    ITfCandidateListUIElement* list;
    ITfReadingInformationUIElement* reading;
    if (!Lookup(id, &element, &list, &reading))
        return S_OK;
    m_candidateId = id;
    if (list) {
        *show = FALSE;
        // Counts open lists, so that EndUIElement announces the close only when the last one ends.
        ++m_openCandidates;
        m_vertical = ElementVertical(element);
    } else if (reading) {
        *show = FALSE;
        m_readingShown = true;
    }
    Done(element, list, reading);
    return S_OK;
}

HRESULT CtfUiElementSink::UpdateUIElement(DWORD id) {
    ITfUIElement* element;
    ITfCandidateListUIElement* list;
    ITfReadingInformationUIElement* reading;
    if (!Lookup(id, &element, &list, &reading))
        return S_OK;
    if (list)
        UpdateCandidates(list);
    else if (reading)
        UpdateReading(reading);
    Done(element, list, reading);
    return S_OK;
}

void CtfUiElementSink::UpdateCandidates(ITfCandidateListUIElement* list) {
    DWORD updated = 0;
    // The paging has to be fixed before the current page and the index are read below, or the
    // block would describe the old pages.
    if (SUCCEEDED(list->GetUpdatedFlags(&updated)) && (updated & TF_CLUIE_PAGEINDEX))
        CtfFixPageIndex(list);
    UINT count = 0, selection = 0, page = 0;
    if (FAILED(list->GetCount(&count)))
        count = 0;
    // A selection outside the list highlights nothing.
    if (FAILED(list->GetSelection(&selection)) || selection >= count)
        selection = (UINT)-1;
    if (FAILED(list->GetCurrentPage(&page)))
        page = 0;
    UINT pages = 0;
    UINT* index = ReadPages(list, &pages);
    UINT start = 0, end = 0;
    PageRange(index, pages, page, count, &start, &end);
    MemFree(index);
    const UINT shown = end - start < MAX_PAGE ? end - start : MAX_PAGE;
    // The block is built only if it will be queued, because nothing here frees it afterwards.
    if (!m_flags->shuttingDown) {
        uint32_t* block = (uint32_t*)MEM_ALLOC(CANDIDATE_BLOCK_BYTES, MEM_FLAG_ZERO);
        wchar_t* out = (wchar_t*)(block + 8);
        unsigned written = 0;
        for (UINT i = start; i < start + shown; ++i) {
            BSTR text = nullptr;
            if (FAILED(list->GetString(i, &text)))
                text = nullptr;
            // `written` counts UTF-16 units over all strings and is where the next one starts;
            // block[7] gives it in bytes. A candidate whose text can't be fetched is still passed
            // on, as null with length 0.
            written += ImeCopyCandidate(out + written, text, text ? SysStringLen(text) : 0);
            SysFreeString(text);
        }
        block[0] = m_vertical;
        block[1] = count;
        block[2] = m_flags->word2;
        block[3] = selection;
        // The selection is an index into the whole list, like the start in block[4], not an offset
        // within the page.
        block[4] = start;
        block[5] = shown > 9 ? shown : 9;
        block[6] = shown;
        block[7] = written * sizeof(wchar_t);
        // The first update after the lists were closed goes out as the open message and later ones
        // as plain updates; EndUIElement resets the flag.
        CtfQueue(m_window, m_candidatesShown ? OS_MSG_IME_CANDIDATES : OS_MSG_IME_CANDIDATES_OPEN, block);
    }
    m_candidatesShown = true;
}

void CtfUiElementSink::UpdateReading(ITfReadingInformationUIElement* reading) {
    BSTR text = nullptr;
    if (FAILED(reading->GetString(&text)))
        text = nullptr;
    BOOL vertical = FALSE;
    if (FAILED(reading->IsVerticalOrderPreferred(&vertical)))
        vertical = FALSE;
    UINT error = 0;
    unsigned length = text ? SysStringLen(text) : 0;
    if (length > MAX_READING)
        length = MAX_READING;
    // An error position outside the reading marks nothing.
    if (FAILED(reading->GetErrorIndex(&error)) || error >= length)
        error = (UINT)-1;
    if (!m_flags->shuttingDown) {
        // Four header words are followed by a 4-byte slot for each unit, with the unit in the
        // first half and zero in the second. A reading of 3 units takes 16 + 12 = 28 bytes and
        // fills wchar_t indexes 0, 2 and 4.
        uint32_t* block = (uint32_t*)MEM_ALLOC(16 + 4 * length, MEM_FLAG_ZERO);
        block[0] = !vertical;
        block[1] = length;
        block[2] = error;
        block[3] = 4 * length;
        wchar_t* slots = (wchar_t*)(block + 4);
        for (unsigned i = 0; i < length; ++i)
            slots[2 * i] = text[i];
        CtfQueue(m_window, OS_MSG_IME_READING_PRIVATE, block);
    }
    SysFreeString(text);
}

HRESULT CtfUiElementSink::EndUIElement(DWORD id) {
    ITfUIElement* element;
    ITfCandidateListUIElement* list;
    ITfReadingInformationUIElement* reading;
    if (!Lookup(id, &element, &list, &reading))
        return S_OK;
    // The test for zero keeps an end without a counted begin from wrapping the counter. With two
    // lists open, the first end only lowers it to 1, and the second sends the close message.
    if (list && m_openCandidates && --m_openCandidates == 0) {
        m_candidatesShown = false;
        if (!m_flags->shuttingDown)
            CtfQueue(m_window, OS_MSG_IME_CANDIDATES_CLOSE, nullptr);
    } else if (reading) {
        m_readingShown = false;
        if (!m_flags->shuttingDown)
            CtfQueue(m_window, OS_MSG_IME_READING_CLOSE, nullptr);
    }
    Done(element, list, reading);
    return S_OK;
}

// The element is looked up again by the id BeginUIElement stored, so one that has since gone away
// is simply ignored. The behavior interface is optional as well.
void CtfUiElementSink::SelectCandidate(unsigned index) {
    ITfUIElement* element = Element(m_candidateId);
    if (!element)
        return;
    ITfCandidateListUIElementBehavior* behavior = nullptr;
    if (SUCCEEDED(element->QueryInterface(CTF_IID_CANDIDATE_LIST_BEHAVIOR, (void**)&behavior)) && behavior) {
        behavior->SetSelection(index);
        behavior->Release();
    }
    element->Release();
}

// Only asks the service to abort. The open count and the shown flag stay as they are until
// EndUIElement arrives.
void CtfUiElementSink::CloseCandidates() {
    ITfUIElement* element = Element(m_candidateId);
    if (!element)
        return;
    ITfCandidateListUIElementBehavior* behavior = nullptr;
    if (SUCCEEDED(element->QueryInterface(CTF_IID_CANDIDATE_LIST_BEHAVIOR, (void**)&behavior)) && behavior) {
        behavior->Abort();
        behavior->Release();
    }
    element->Release();
}
