// Rings with an owner: circular doubly linked nodes that all name one owner.
//
// A node alone is a ring of one that points at itself.  Nodes embed a
// TRingLink; the owner is whatever object the ring belongs to.
//
//     a.LinkAfter(&b);                   // a joins b's ring, after b
//     a.SetRingOwner(buffer);            // every node of the ring
//     a.UnlinkRing();                    // every node alone, owner cleared
#pragma once

template <class Owner> class TRingLink {
public:
    TRingLink() : m_prev(this), m_next(this), m_owner(nullptr) {}
    ~TRingLink() { Unlink(); }
    TRingLink(const TRingLink&) = delete;
    TRingLink& operator=(const TRingLink&) = delete;

    bool IsAlone() const { return m_next == this; }
    TRingLink* Next() const { return m_next; }
    TRingLink* Prev() const { return m_prev; }
    Owner* GetOwner() const { return m_owner; }

    // Leaves its ring (if any) and joins other's ring right after other.
    void LinkAfter(TRingLink* other) {
        if (other == this)
            return;
        Unlink();
        m_prev = other;
        m_next = other->m_next;
        other->m_next->m_prev = this;
        other->m_next = this;
    }
    // Leaves its ring and becomes a ring of its own; the owner stays.
    void Unlink() {
        m_prev->m_next = m_next;
        m_next->m_prev = m_prev;
        m_prev = m_next = this;
    }
    // Gives every node of the ring the same owner.
    void SetRingOwner(Owner* owner) {
        TRingLink* node = this;
        do {
            node->m_owner = owner;
            node = node->m_next;
        } while (node != this);
    }
    // Makes every node of the ring a ring of its own, its owner cleared.
    void UnlinkRing() {
        TRingLink* node = m_next;
        while (node != this) {
            TRingLink* next = node->m_next;
            node->m_prev = node->m_next = node;
            node->m_owner = nullptr;
            node = next;
        }
        m_prev = m_next = this;
        m_owner = nullptr;
    }

private:
    TRingLink* m_prev;
    TRingLink* m_next;
    Owner*     m_owner;
};
