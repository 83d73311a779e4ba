// What the text services client needs of the Text Services Framework beyond
// mingw-w64's msctf.h: the UI-less activation flag, the mode-bias property
// and the candidate-list and reading UI elements.  Declared from the
// framework's documented interfaces; each is skipped when the system headers
// already carry it.
#pragma once

#include <windows.h>
#include <msctf.h>

#ifndef TF_TMAE_UIELEMENTENABLEDONLY
// Activation flags are single bits and can be joined with or. The value belongs to the framework's
// binary interface, so it must stay as it is.
#define TF_TMAE_UIELEMENTENABLEDONLY 0x00000004
#endif
#ifndef TF_CLUIE_PAGEINDEX
// One bit of the set that GetUpdatedFlags of a candidate list returns, so test it with a mask
// rather than for equality.
#define TF_CLUIE_PAGEINDEX 0x00000008
#endif

// {372E0716-974F-40AC-A088-08CDC92EBFBC}
constexpr GUID CTF_GUID_PROP_MODEBIAS = {0x372e0716, 0x974f, 0x40ac, {0xa0, 0x88, 0x08, 0xcd, 0xc9, 0x2e, 0xbf, 0xbc}};
// Text attributes the store answers (tsattrs.h declares them without data).
// {6BAB707F-8785-4C39-8B52-96F878303FFB}
constexpr GUID CTF_TSATTRID_TEXT_ORIENTATION = {
    0x6bab707f, 0x8785, 0x4c39, {0x8b, 0x52, 0x96, 0xf8, 0x78, 0x30, 0x3f, 0xfb}};
// {6BBA8195-046F-4EA9-B311-97FD66C4274B}
constexpr GUID CTF_TSATTRID_TEXT_VERTICAL_WRITING = {
    0x6bba8195, 0x046f, 0x4ea9, {0xb3, 0x11, 0x97, 0xfd, 0x66, 0xc4, 0x27, 0x4b}};
// {EA1EA138-19DF-11D7-A6D2-00065B84435C}
constexpr IID CTF_IID_CANDIDATE_LIST_ELEMENT = {
    0xea1ea138, 0x19df, 0x11d7, {0xa6, 0xd2, 0x00, 0x06, 0x5b, 0x84, 0x43, 0x5c}};
// {85FAD185-58CE-497A-9460-355366B64B9A}
constexpr IID CTF_IID_CANDIDATE_LIST_BEHAVIOR = {
    0x85fad185, 0x58ce, 0x497a, {0x94, 0x60, 0x35, 0x53, 0x66, 0xb6, 0x4b, 0x9a}};
// {EA1EA139-19DF-11D7-A6D2-00065B84435C}
constexpr IID CTF_IID_READING_ELEMENT = {
    0xea1ea139, 0x19df, 0x11d7, {0xa6, 0xd2, 0x00, 0x06, 0x5b, 0x84, 0x43, 0x5c}};

#ifndef __ITfCandidateListUIElement_INTERFACE_DEFINED__
#define __ITfCandidateListUIElement_INTERFACE_DEFINED__
// Calls go through the table of virtual functions by position, so the order and signatures of the
// methods are part of the contract; moving one would call another. The declaration attaches no
// uuid, so query for it with CTF_IID_CANDIDATE_LIST_ELEMENT rather than __uuidof.
struct ITfCandidateListUIElement : public ITfUIElement {
    virtual HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDocumentMgr(ITfDocumentMgr** documentMgr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSelection(UINT* index) = 0;
    // The string is a BSTR that passes to the caller, who frees it with SysFreeString.
    virtual HRESULT STDMETHODCALLTYPE GetString(UINT index, BSTR* text) = 0;
    // Fills an array with the index of the first candidate of each page: 23 candidates in pages of
    // 10 give 0, 10, 20 and a page count of 3. The size is in elements, not bytes.
    virtual HRESULT STDMETHODCALLTYPE GetPageIndex(UINT* index, UINT size, UINT* pageCount) = 0;
    // Takes page starts in the same form as GetPageIndex returns them.
    virtual HRESULT STDMETHODCALLTYPE SetPageIndex(UINT* index, UINT pageCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPage(UINT* page) = 0;
};
#endif

#ifndef __ITfCandidateListUIElementBehavior_INTERFACE_DEFINED__
#define __ITfCandidateListUIElementBehavior_INTERFACE_DEFINED__
// Extends the list's table, so these three slots must follow the inherited ones. An element may
// offer the list without this interface, so query for it separately.
struct ITfCandidateListUIElementBehavior : public ITfCandidateListUIElement {
    virtual HRESULT STDMETHODCALLTYPE SetSelection(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE Finalize() = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
};
#endif

#ifndef __ITfReadingInformationUIElement_INTERFACE_DEFINED__
#define __ITfReadingInformationUIElement_INTERFACE_DEFINED__
// Derives from ITfUIElement directly, not from the candidate list; its GetUpdatedFlags reports a
// different set of bits. The same rule on method order applies.
struct ITfReadingInformationUIElement : public ITfUIElement {
    virtual HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContext(ITfContext** context) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(BSTR* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxReadingStringLength(UINT* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetErrorIndex(UINT* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsVerticalOrderPreferred(BOOL* vertical) = 0;
};
#endif
