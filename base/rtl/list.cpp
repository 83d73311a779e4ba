#include "base/rtl/list.h"

void CBaseLink::Unlink() {
    if (!IsLinked())
        return;
    // The link offset is this link's address minus the node the previous link names.
    CBaseLink* prev = m_prevLink;
    size_t offset = (uintptr_t)this - (uintptr_t)TermClear(prev->m_nextNode);
    CBaseLink* next = NextLink(offset);
    next->m_prevLink = prev;
    prev->m_nextNode = m_nextNode;
    Reset();
}

void CBaseList::SetLinkOffset(size_t linkOffset) {
    ASSERT(IsEmpty());
    Init(linkOffset);
}

void* CBaseList::TailNode() const {
    if (IsEmpty())
        return nullptr;
    return (void*)((uintptr_t)m_terminator.m_prevLink - m_linkOffset);
}

void* CBaseList::NextNode(const void* node) const {
    void* next = GetLink(node)->m_nextNode;
    return TermCheck(next) ? nullptr : next;
}

void* CBaseList::PrevNode(const void* node) const {
    CBaseLink* prev = GetLink(node)->m_prevLink;
    return prev == &m_terminator ? nullptr : (void*)((uintptr_t)prev - m_linkOffset);
}

void CBaseList::Link(void* node, unsigned linkType, void* existing) {
    ASSERT(node != existing);
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
    ASSERT(!TermCheck(node));
    CBaseLink* link = GetLink(node);
    ASSERT(!((uintptr_t)link & 3));
    link->Unlink();

    CBaseLink* at = LinkOrTerm(existing);
    if (linkType == LIST_LINK_AFTER) {
        // Between at and the link that follows it.
        CBaseLink* next = at->NextLink(m_linkOffset);
        link->m_prevLink = at;
        link->m_nextNode = at->m_nextNode;
        next->m_prevLink = link;
        at->m_nextNode = node;
    } else {
        CBaseLink* prev = at->m_prevLink;
        link->m_prevLink = prev;
        link->m_nextNode = prev->m_nextNode;
        prev->m_nextNode = node;
        at->m_prevLink = link;
    }
}

void CBaseList::Splice(CBaseList* source, void* first, void* before, unsigned linkType, void* existing) {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT(m_linkOffset == source->m_linkOffset);
    ASSERT(&source->m_terminator != &m_terminator);
    ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));

    CBaseLink* firstLink = first ? source->GetLink(first) : source->m_terminator.NextLink(m_linkOffset);
    CBaseLink* beforeLink = before ? source->GetLink(before) : &source->m_terminator;
    ASSERT(firstLink != beforeLink);
    void* firstNode = firstLink->m_prevLink->m_nextNode;
    ASSERT(firstNode && !TermCheck(firstNode));
    CBaseLink* lastLink = beforeLink->m_prevLink;
    void* lastNextNode = lastLink->m_nextNode;

    // Cut the run out of the source.
    CBaseLink* runPrev = firstLink->m_prevLink;
    runPrev->m_nextNode = lastNextNode;
    beforeLink->m_prevLink = runPrev;

    // Put it into this list.
    CBaseLink* at = LinkOrTerm(existing);
    CBaseLink* prev = linkType == LIST_LINK_AFTER ? at : at->m_prevLink;
    CBaseLink* next = prev->NextLink(m_linkOffset);
    firstLink->m_prevLink = prev;
    lastLink->m_nextNode = prev->m_nextNode;
    prev->m_nextNode = firstNode;
    next->m_prevLink = lastLink;
}

void CBaseList::UnlinkAll() {
    if (m_linkOffset == LINK_OFFSET_UNINIT)
        return;
    CBaseLink* link = m_terminator.NextLink(m_linkOffset);
    while (link != &m_terminator) {
        CBaseLink* next = link->NextLink(m_linkOffset);
        link->Reset();
        link = next;
    }
    m_terminator.m_prevLink = &m_terminator;
    m_terminator.m_nextNode = TermMark(PseudoNode());
}
