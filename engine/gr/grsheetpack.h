// The rectangle packer of texture sheets: a tree of two-way splits over the
// sheet's area.  Leaves are free or used; an inner node has exactly two
// children that together cover its rectangle.  Placing a rectangle splits a
// free leaf until a leaf of exactly its size remains; freeing merges a pair
// of free sibling leaves back into their parent, up the tree.
//
// The search tries first the child whose height equals the request's, so
// rows of equal height fill before new rows are cut.  It walks the tree with
// the parent links and no recursion, whatever the tree's depth.
#pragma once

#include "base/rtl/spare.h"
#include "engine/gr/img/imgfmt.h"

#include <stdint.h>

class CIGrRectPacker {
public:
    struct Node {
        static constexpr uint32_t GUARD_VALUE = 0xC4EE1C4E;
        uint32_t guardValue;
        Node*    parent;
        Node*    child[2];  // both or neither
        bool     used;
        uint32_t left, top, right, bottom;  // right and bottom exclusive

        uint32_t Width() const { return right - left; }
        uint32_t Height() const { return bottom - top; }
    };

    explicit CIGrRectPacker(Coord2u dims);
    ~CIGrRectPacker();
    CIGrRectPacker(const CIGrRectPacker&) = delete;
    CIGrRectPacker& operator=(const CIGrRectPacker&) = delete;

    // A used leaf of exactly w x h, or null when there is no room (or w or h
    // is 0).  The free texels reject hopeless requests before any search.
    Node* Reserve(Coord2u dims);
    // Gives a leaf back and merges free siblings into their parents.
    void  Free(Node* node);
    // Whether a request of dims could be placed now: false for a request wider
    // or taller than the sheet or larger than the free texels; true without
    // searching for one of at least a quarter of the sheet; else a probe.
    bool  CanFit(Coord2u dims);
    bool  IsFull() const { return !m_freeTexels; }

    Coord2u     Dims() const { return { m_root->Width(), m_root->Height() }; }
    uint32_t    FreeTexels() const { return m_freeTexels; }
    uint32_t    TotalTexels() const { return m_totalTexels; }
    const Node* Root() const { return m_root; }
    // Searches made (CanFit's answers without one are not counted).
    uint32_t    SearchCount() const { return m_searches; }

    // The placement walk from `start`: a probe finds (and splits down to) a
    // leaf without marking it used.
    Node* Insert(uint32_t w, uint32_t h, Node* start, bool probe);

private:
    Node* NewNode(Node* parent, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom);

    uint32_t m_totalTexels;
    uint32_t m_freeTexels;
    uint32_t m_searches;
    Node*    m_root;
    Spare    m_pool;
};
