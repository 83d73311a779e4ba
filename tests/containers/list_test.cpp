/*
 * Tests the intrusive doubly linked list, whose links sit inside the nodes and are found by a byte
 * offset. A null neighbour stands for the list's terminator, so linking after it means the front
 * and linking before it the back. Nodes move between lists by relinking or splicing, and leave by
 * themselves when unlinked or destroyed. Ids reads each list in both directions, so a damaged
 * backward link shows up as well as a forward one. The random test mirrors two lists in std::list
 * models and records which list each node is in.
 */
#include "vxtest.h"
#include "base/rtl/list.h"

#include <algorithm>
#include <list>
#include <random>
#include <vector>

namespace {
struct Node {
    int id = 0;
    TLink<Node> link;
};
using List = TList<Node>;
// A list built with this offset reaches the link inside a node, so lists that exchange nodes must
// have the same one.
constexpr size_t kOffset = offsetof(Node, link);

// The ids front to back, checked against the walk back to front.
std::vector<int> Ids(const List& l) {
    std::vector<int> ids, back;
    for (Node* n = l.Head(); n; n = l.Next(n))
        ids.push_back(n->id);
    // Inserting each id at the front turns the backward walk round, so both vectors must be equal.
    for (Node* n = l.Tail(); n; n = l.Prev(n))
        back.insert(back.begin(), n->id);
    EXPECT_EQ(ids, back);
    return ids;
}

struct Nodes {
    Node n[10];
    Nodes() {
        for (int i = 0; i < 10; ++i)
            n[i].id = i;
    }
};
}  // namespace

TEST(List, LinkAtEitherSideOfNodesAndTheTerminator) {
    Nodes s;
    List l(kOffset);
    EXPECT_EQ(l.Head(), nullptr);
    EXPECT_EQ(l.Tail(), nullptr);
    l.Link(&s.n[1], LIST_LINK_AFTER, nullptr);  // after the terminator: first
    l.Link(&s.n[2], LIST_LINK_AFTER, nullptr);
    l.Link(&s.n[3], LIST_LINK_BEFORE, nullptr);  // before the terminator: last
    // The steps so far give 1, then 2 1, then 2 1 3. This one makes it 2 1 4 3, and putting 5
    // before 2 gives 5 2 1 4 3.
    l.Link(&s.n[4], LIST_LINK_AFTER, &s.n[1]);
    l.Link(&s.n[5], LIST_LINK_BEFORE, &s.n[2]);
    EXPECT_EQ(Ids(l), (std::vector<int>{5, 2, 1, 4, 3}));
    // No unlinking is needed first. Moving 2 to the tail gives 5 1 4 3 2, and moving 3 to the head
    // gives 3 5 1 4 2.
    l.LinkTail(&s.n[2]);  // relinking moves the node
    l.LinkHead(&s.n[3]);
    EXPECT_EQ(Ids(l), (std::vector<int>{3, 5, 1, 4, 2}));

    s.n[1].link.Unlink();  // without knowing the list
    EXPECT_FALSE(s.n[1].link.IsLinked());
    // An unlinked link points back at itself and has a terminator mark as its next node, so it
    // refers to no former neighbour.
    EXPECT_EQ(s.n[1].link.m_prevLink, &s.n[1].link);
    EXPECT_TRUE(TermCheck(s.n[1].link.m_nextNode));
    s.n[1].link.Unlink();  // twice is harmless
    {
        // Its destructor takes the node out of the list at the end of this block, so 4 and 2
        // become neighbours again.
        Node dying;
        dying.id = 9;
        l.Link(&dying, LIST_LINK_AFTER, &s.n[4]);
        EXPECT_EQ(Ids(l), (std::vector<int>{3, 5, 4, 9, 2}));
    }
    EXPECT_EQ(Ids(l), (std::vector<int>{3, 5, 4, 2}));

    l.UnlinkAll();
    EXPECT_EQ(l.Head(), nullptr);
    for (Node& n : s.n)
        EXPECT_FALSE(n.link.IsLinked());
    l.LinkTail(&s.n[0]);
    EXPECT_EQ(Ids(l), (std::vector<int>{0}));
}

TEST(List, SpliceRuns) {
    struct Case {
        // The run goes from first up to but not including before. A null first means the head and
        // a null before means through to the tail: 1 and 3 move the nodes 1 and 2 and leave 0, 3,
        // 4.
        int first, before;  // -1: null
        unsigned linkType;
        int existing;  // -1: the terminator
        std::vector<int> source, dest;
    } cases[] = {
        {-1, -1, LIST_LINK_BEFORE, -1, {}, {7, 8, 0, 1, 2, 3, 4}},        // the whole list to the back
        {-1, -1, LIST_LINK_AFTER, -1, {}, {0, 1, 2, 3, 4, 7, 8}},         // the whole list to the front
        {1, 3, LIST_LINK_AFTER, 7, {0, 3, 4}, {7, 1, 2, 8}},
        {1, 3, LIST_LINK_BEFORE, 7, {0, 3, 4}, {1, 2, 7, 8}},
        {-1, 2, LIST_LINK_AFTER, 8, {2, 3, 4}, {7, 8, 0, 1}},
        {3, -1, LIST_LINK_BEFORE, 8, {0, 1, 2}, {7, 3, 4, 8}},
        {4, -1, LIST_LINK_AFTER, -1, {0, 1, 2, 3}, {4, 7, 8}},
    };
    for (const Case& c : cases) {
        Nodes s;
        List source(kOffset), dest(kOffset);
        for (int i = 0; i < 5; ++i)
            source.LinkTail(&s.n[i]);
        dest.LinkTail(&s.n[7]);
        dest.LinkTail(&s.n[8]);
        // Turns the -1 of the table into the null that stands for an end of the list.
        auto at = [&](int i) { return i < 0 ? nullptr : &s.n[i]; };
        dest.Splice(&source, at(c.first), at(c.before), c.linkType, at(c.existing));
        EXPECT_EQ(Ids(source), c.source) << c.first << " " << c.before;
        EXPECT_EQ(Ids(dest), c.dest) << c.first << " " << c.before;
    }

    // Into an empty list.
    Nodes s;
    List source(kOffset), dest(kOffset);
    source.LinkTail(&s.n[0]);
    dest.Splice(&source, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
    EXPECT_EQ(Ids(dest), (std::vector<int>{0}));
    EXPECT_EQ(Ids(source), (std::vector<int>{}));
}

TEST(ListDeathTest, Misuse) {
    Nodes s;
    List l(kOffset), other(kOffset), unset;
    l.LinkTail(&s.n[0]);
    l.LinkTail(&s.n[1]);
    // A node can't be its own neighbour.
    EXPECT_ASSERTION(l.Link(&s.n[0], LIST_LINK_AFTER, &s.n[0]), "node != existingNode");
    EXPECT_ASSERTION(unset.LinkTail(&s.n[2]), "m_linkOffset != LINK_OFFSET_UNINIT");
    EXPECT_ASSERTION(l.Link(&s.n[2], 3, nullptr), "(linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE)");
    // Node 5 is in no list, so the link offset worked out from it doesn't match.
    EXPECT_ASSERTION(l.Link(&s.n[2], LIST_LINK_AFTER, &s.n[5]), "linkOffset == CalcLinkOffset()");
    // The odd address looks like a terminator mark, so it can't be taken as a node.
    EXPECT_ASSERTION(l.Link((Node*)((char*)&s.n[2] + 1), LIST_LINK_AFTER, nullptr), "!TermCheck(ptr)");
    // The offset is fixed while nodes are linked, since their links could no longer be found under
    // another one.
    EXPECT_ASSERTION(l.SetLinkOffset(0), "!Head()");
    EXPECT_ASSERTION(l.Splice(&l, nullptr, nullptr, LIST_LINK_AFTER, nullptr), "sourceTerminator != &m_terminator");
    // The source is empty, so both ends of the run resolve to its terminator; an empty run is
    // refused. The next line gets the same result by naming one node twice.
    EXPECT_ASSERTION(l.Splice(&other, nullptr, nullptr, LIST_LINK_AFTER, nullptr), "firstLink != beforeLink");
    EXPECT_ASSERTION(other.Splice(&l, &s.n[1], &s.n[1], LIST_LINK_AFTER, nullptr), "firstLink != beforeLink");
    EXPECT_ASSERTION(other.Splice(&l, nullptr, nullptr, 0, nullptr), "No valid case for switch variable 'linkType'");
    // The two lists would look for the link at different places in the same node, so no node may
    // pass between them.
    List shifted(kOffset + 4);
    EXPECT_ASSERTION(shifted.Splice(&l, nullptr, nullptr, LIST_LINK_AFTER, nullptr), "m_linkOffset == list->m_linkOffset");
}

TEST(ListModel, RandomOperationsMatchStdList) {
    std::mt19937 rng(5);
    const int kNodes = 300;
    std::vector<Node> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i)
        nodes[i].id = i;
    List lists[2] = {List(kOffset), List(kOffset)};
    std::list<int> model[2];
    std::vector<int> where(kNodes, -1);  // the list a node is in
    // Mirrors the implicit unlink: a node that is linked anywhere first leaves the list it was in,
    // whichever that is.
    auto modelErase = [&](int id) {
        if (where[id] >= 0)
            model[where[id]].remove(id);
        where[id] = -1;
    };
    for (int op = 0; op < 100000; ++op) {
        int id = rng() % kNodes;
        int which = rng() % 2;
        switch (rng() % 5) {
        case 0:
        case 1: {  // link next to a random node of the list, or at an end
            std::list<int>& m = model[which];
            int existing = -1;
            if (!m.empty() && rng() % 4) {
                existing = *std::next(m.begin(), rng() % m.size());
                // Linking a node next to itself would assert, so this draw is skipped.
                if (existing == id)
                    break;
            }
            unsigned type = rng() % 2 ? LIST_LINK_AFTER : LIST_LINK_BEFORE;
            lists[which].Link(&nodes[id], type, existing < 0 ? nullptr : &nodes[existing]);
            // The old entry must go before the position is looked up. Otherwise the position could
            // be the very entry that is erased, for example when the node already heads this list.
            modelErase(id);
            auto pos = existing < 0 ? (type == LIST_LINK_AFTER ? m.begin() : m.end())
                                    : std::find(m.begin(), m.end(), existing);
            // std::list inserts before a position, so linking after a node means stepping one
            // further.
            if (existing >= 0 && type == LIST_LINK_AFTER)
                ++pos;
            m.insert(pos, id);
            where[id] = which;
            break;
        }
        case 2:
            nodes[id].link.Unlink();
            modelErase(id);
            break;
        case 3: {  // splice a run from the other list
            std::list<int>& src = model[1 - which];
            if (src.empty())
                break;
            // b is at least a + 1, because Splice refuses an empty run. With 5 nodes and a = 2, b
            // falls in 3 to 5, where 5 means up to the end and is passed as null.
            size_t a = rng() % src.size(), b = a + 1 + rng() % (src.size() - a);
            auto first = std::next(src.begin(), a), before = std::next(src.begin(), b);
            std::list<int>& m = model[which];
            int existing = m.empty() || rng() % 3 == 0 ? -1 : *std::next(m.begin(), rng() % m.size());
            unsigned type = rng() % 2 ? LIST_LINK_AFTER : LIST_LINK_BEFORE;
            lists[which].Splice(&lists[1 - which], &nodes[*first], before == src.end() ? nullptr : &nodes[*before],
                                type, existing < 0 ? nullptr : &nodes[existing]);
            // Must come before the model's splice: afterwards the run belongs to the other
            // std::list, and stepping on from first would no longer arrive at before.
            for (auto it = first; it != before; ++it)
                where[*it] = which;
            auto pos = existing < 0 ? (type == LIST_LINK_AFTER ? m.begin() : m.end())
                                    : std::find(m.begin(), m.end(), existing);
            if (existing >= 0 && type == LIST_LINK_AFTER)
                ++pos;
            m.splice(pos, src, first, before);
            break;
        }
        case 4:
            // Clearing happens in about one of 1000 operations, so the lists have time to fill up
            // again in between.
            if (rng() % 200 == 0) {
                lists[which].UnlinkAll();
                for (int n : model[which])
                    where[n] = -1;
                model[which].clear();
            }
            break;
        }
        // The full comparison is costly, so it runs every 500 operations, and also whenever the
        // first list is nearly empty, where the end cases lie.
        if (op % 500 == 0 || model[0].size() < 4) {
            for (int l = 0; l < 2; ++l)
                ASSERT_EQ(Ids(lists[l]), std::vector<int>(model[l].begin(), model[l].end())) << op;
        }
    }
    for (int i = 0; i < kNodes; ++i)
        ASSERT_EQ(nodes[i].link.IsLinked(), where[i] >= 0);
}
