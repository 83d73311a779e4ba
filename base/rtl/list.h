// Intrusive doubly linked lists.
//
// A node embeds a link at a fixed offset that the list knows.  A link holds
// the previous link and the next *node*; the terminator's pseudo node has bit
// 0 set, which is how the end of the list is recognised without knowing the
// list.  An unlinked link points back at itself.
#pragma once

#include "base/rtl/err.h"

#include <stddef.h>
#include <stdint.h>

constexpr size_t LINK_OFFSET_UNINIT = 0xDDDDDDDD;

enum ListLinkType : unsigned {
    LIST_LINK_AFTER  = 1,
    LIST_LINK_BEFORE = 2,
};

typedef uintptr_t unsigned_ptr;

inline bool TermCheck(const void* node) { return ((uintptr_t)node & 1) != 0; }
inline void* TermMark(void* node) { return (void*)((uintptr_t)node | 1); }
inline void* TermClear(void* node) { return (void*)((uintptr_t)node & ~(uintptr_t)1); }

class CBaseLink {
public:
    CBaseLink() { Reset(); }
    ~CBaseLink() { Unlink(); }
    CBaseLink(const CBaseLink&) = delete;
    CBaseLink& operator=(const CBaseLink&) = delete;

    bool IsLinked() const { return m_prevLink != this; }

    // Unlinks this link from whatever list holds it (LinkUnlink).
    void Unlink();

    // Links must be 4-byte aligned: bit 0 of a next-node word marks the terminator.
    void CheckAlign() const { ASSERT(!((unsigned_ptr)this & 3)); }

    // The link offset of the list holding this link, as the previous link
    // sees it: this link's address minus the node it names.
    size_t CalcLinkOffset() const { return (uintptr_t)this - (uintptr_t)TermClear(m_prevLink->m_nextNode); }
    // Asserts this link lies in a list whose links are linkOffset into the nodes.
    void CheckLinkOffset(size_t linkOffset) const { ASSERT(linkOffset == CalcLinkOffset()); }

    CBaseLink* m_prevLink;
    void*      m_nextNode;  // bit 0 set: the terminator's pseudo node

protected:
    friend class CBaseList;
    void Reset() {
        m_prevLink = this;
        m_nextNode = TermMark(this);
    }
    // The link that follows, given where links lie in their nodes.
    CBaseLink* NextLink(size_t linkOffset) const {
        return (CBaseLink*)((uintptr_t)TermClear(m_nextNode) + linkOffset);
    }
};

class CBaseList {
public:
    explicit CBaseList(size_t linkOffset = LINK_OFFSET_UNINIT) { Init(linkOffset); }
    ~CBaseList() { UnlinkAll(); }
    CBaseList(const CBaseList&) = delete;
    CBaseList& operator=(const CBaseList&) = delete;

    // Sets where links lie in the nodes; only while the list is empty.
    void SetLinkOffset(size_t linkOffset);
    size_t LinkOffset() const { return m_linkOffset; }

    bool  IsEmpty() const { return TermCheck(m_terminator.m_nextNode); }
    void* HeadNode() const { return TermCheck(m_terminator.m_nextNode) ? nullptr : m_terminator.m_nextNode; }
    void* Head() const { return HeadNode(); }
    void* TailNode() const {
        return IsEmpty() ? nullptr : (void*)((uintptr_t)m_terminator.m_prevLink - m_linkOffset);
    }
    void* NextNode(const void* node) const {
        void* next = GetLink(node)->m_nextNode;
        return TermCheck(next) ? nullptr : next;
    }
    void* PrevNode(const void* node) const {
        CBaseLink* prev = GetLink(node)->m_prevLink;
        return prev == &m_terminator ? nullptr : (void*)((uintptr_t)prev - m_linkOffset);
    }

    // ListLink: unlinks node from wherever it is and links it after or before
    // existingNode (null: the terminator, so after = front and before = back).
    void Link(void* node, unsigned linkType, void* existingNode);
    void LinkHead(void* node) { Link(node, LIST_LINK_AFTER, nullptr); }
    void LinkTail(void* node) { Link(node, LIST_LINK_BEFORE, nullptr); }

    // ListSplice: moves the run [first, before) of list (nulls: its first
    // node, its end) after or before existingNode of this list.
    void Splice(CBaseList* list, void* first, void* before, unsigned linkType, void* existingNode);

    // ListUnlinkAll: every node's link is reset and the list emptied.
    void UnlinkAll();

    CBaseLink* GetLink(const void* node) const { return (CBaseLink*)((uintptr_t)node + m_linkOffset); }

private:
    void Init(size_t linkOffset) {
        m_linkOffset = linkOffset;
        m_terminator.m_prevLink = &m_terminator;
        m_terminator.m_nextNode = TermMark(PseudoNode());
    }
    void* PseudoNode() const { return (void*)((uintptr_t)&m_terminator - m_linkOffset); }
    CBaseLink* LinkOrTerm(const void* node) { return node ? GetLink(node) : &m_terminator; }

    size_t    m_linkOffset;
    CBaseLink m_terminator;
};

template <class T> class TLink : public CBaseLink {};

// Where a link (or hash part) member lies in a class that offsetof cannot
// take: one with virtual functions or bases that are not standard-layout.
template <class T, class M> inline size_t LinkOffsetOf(M T::*member) {
    alignas(T) static unsigned char s_probe[sizeof(T)];
    return (size_t)((uintptr_t)&(reinterpret_cast<T*>(s_probe)->*member) - (uintptr_t)s_probe);
}

// A list of T whose link lies linkOffset bytes into each node.
template <class T> class TList : public CBaseList {
public:
    TList() = default;
    explicit TList(size_t linkOffset) : CBaseList(linkOffset) {}

    T* Head() const { return (T*)HeadNode(); }
    T* Tail() const { return (T*)TailNode(); }
    T* Next(const T* node) const { return (T*)NextNode(node); }
    T* Prev(const T* node) const { return (T*)PrevNode(node); }
};
