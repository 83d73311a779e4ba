/*
 * Edits circular lists threaded through the nodes themselves, with the list's terminator as one
 * more link in the ring, so front, back and empty need no special case. Stepping forward turns a
 * node address into a link address, which takes the link offset: a list stores it, while a lone
 * link works it out from its neighbour. Link detaches a node before inserting it; Splice moves a
 * whole run without visiting its inner nodes.
 */
#include "base/rtl/list.h"

void CBaseLink::Unlink() {
    if (!IsLinked())
        return;
    // The link offset is this link's address minus the node the previous link names.
    CBaseLink* prev = m_prevLink;
    // A link at 0x1010 whose predecessor names node 0x1000 gives offset 0x10.
    size_t offset = (uintptr_t)this - (uintptr_t)TermClear(prev->m_nextNode);
    CBaseLink* next = NextLink(offset);
    next->m_prevLink = prev;
    prev->m_nextNode = m_nextNode;
    Reset();
}

void CBaseList::SetLinkOffset(size_t linkOffset) {
    ASSERT(!Head());
    Init(linkOffset);
}

void CBaseList::Link(void* node, unsigned linkType, void* existingNode) {
    ASSERT(node != existingNode);
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
    void* ptr = node;
    ASSERT(!TermCheck(ptr));
    CBaseLink* link = GetLink(node);
    link->CheckAlign();
    // Must come before the neighbours are read: when A is moved before its own successor B, B's
    // previous link would otherwise be A itself.
    link->Unlink();

    // The existing node must sit in a list of this offset (an unlinked node
    // or a node of another kind of list would corrupt both).
    CBaseLink* at = LinkOrTerm(existingNode);
    at->CheckLinkOffset(m_linkOffset);
    CBaseLink* prev = linkType == LIST_LINK_AFTER ? at : at->m_prevLink;
    CBaseLink* next = prev->NextLink(m_linkOffset);
    link->m_prevLink = prev;
    // Copied before prev is overwritten; at the back of the list this carries the terminator's
    // mark along.
    link->m_nextNode = prev->m_nextNode;
    next->m_prevLink = link;
    prev->m_nextNode = node;
}

void CBaseList::Splice(CBaseList* list, void* first, void* before, unsigned linkType, void* existingNode) {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT(m_linkOffset == list->m_linkOffset);
    CBaseLink* sourceTerminator = &list->m_terminator;
    ASSERT(sourceTerminator != &m_terminator);

    CBaseLink* firstLink = first ? list->GetLink(first) : sourceTerminator->NextLink(m_linkOffset);
    CBaseLink* beforeLink = before ? list->GetLink(before) : sourceTerminator;
    ASSERT(firstLink != beforeLink);
    void* firstNode = firstLink->m_prevLink->m_nextNode;
    ASSERT(firstNode);
    ASSERT(!TermCheck(firstNode));  // first is not linked
    CBaseLink* lastLink = beforeLink->m_prevLink;
    void* lastNextNode = lastLink->m_nextNode;
    ASSERT(lastNextNode);

    CBaseLink* at = LinkOrTerm(existingNode);
    CBaseLink* prev;
    switch (linkType) {
    case LIST_LINK_AFTER:
        prev = at;
        break;
    case LIST_LINK_BEFORE:
        prev = at->m_prevLink;
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'linkType'");
    }

    // Cut the run out of the source.
    CBaseLink* runPrev = firstLink->m_prevLink;
    // Taking [B, D) from A B C D leaves A D; the links between B and C stay as they are.
    runPrev->m_nextNode = lastNextNode;
    beforeLink->m_prevLink = runPrev;

    // Put it into this list.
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
        // Read first, because Reset overwrites the next-node word.
        CBaseLink* next = link->NextLink(m_linkOffset);
        link->Reset();
        link = next;
    }
    m_terminator.m_prevLink = &m_terminator;
    m_terminator.m_nextNode = TermMark(PseudoNode());
}
