// Random sessions against a model (changes, flush modes, held write-backs):
// the archive must hold exactly the model after every commit, and a power
// loss at any point must leave exactly the last or the next committed state.
// With failing writes and flushes, the state is that of the last commit that
// succeeded.
#include "fakedisk.h"
#include "vxtest.h"

#include <map>
#include <memory>
#include <random>
#include <sstream>

namespace archive_random_test {

constexpr uint32_t MAX_ID = 24;
constexpr unsigned MAX_STREAM = 3;

struct Stream {
    std::vector<uint8_t> data;
    uint32_t extraBytes;
    bool operator==(const Stream& o) const { return data == o.data && extraBytes == o.extraBytes; }
};
typedef std::map<unsigned, Stream> Contents;

// Ids name contents; linked ids share one.
struct Model {
    std::map<uint32_t, std::shared_ptr<Contents>> ids;

    Model Clone() const {
        Model copy;
        std::map<const Contents*, std::shared_ptr<Contents>> fresh;
        for (const auto& [id, contents] : ids) {
            auto& c = fresh[contents.get()];
            if (!c)
                c = std::make_shared<Contents>(*contents);
            copy.ids[id] = c;
        }
        return copy;
    }
};

bool IsHeaderWrite(const FakeOp& op) { return op.kind == FakeOp::WRITE && op.offset == 16 && !op.failed; }

// Compares the archive with the model; "" when they agree.
std::string Diff(ArchiveCtx* archive, const Model& model) {
    std::ostringstream out;
    for (uint32_t id = 1; id <= MAX_ID; ++id) {
        auto it = model.ids.find(id);
        uint32_t lo, hi;
        bool present = ArchiveCtxGetFileIdRange(archive, id, &lo, &hi);
        if (it == model.ids.end()) {
            if (present)
                out << "id " << id << " should be absent; ";
            continue;
        }
        if (!present) {
            out << "id " << id << " missing; ";
            continue;
        }
        uint32_t wantLo = id, wantHi = id;
        for (const auto& [other, contents] : model.ids) {
            if (contents == it->second) {
                wantLo = std::min(wantLo, other);
                wantHi = std::max(wantHi, other);
            }
        }
        if (lo != wantLo || hi != wantHi)
            out << "id " << id << " range " << lo << ".." << hi << " want " << wantLo << ".." << wantHi << "; ";
        for (unsigned s = 0; s <= MAX_STREAM; ++s) {
            auto want = it->second->find(s);
            uint32_t bytes, extraBytes;
            uint32_t index = ArchiveCtxGetStream(archive, id, s, &bytes, &extraBytes);
            if ((index != 0) != (want != it->second->end())) {
                out << "id " << id << " stream " << s << (index ? " unexpected; " : " missing; ");
                continue;
            }
            if (!index)
                continue;
            bool crcOk;
            Stream got = {ReadStreamBytes(archive, id, s, &crcOk), extraBytes};
            if (!crcOk || !(got == want->second))
                out << "id " << id << " stream " << s << " differs; ";
        }
    }
    return out.str();
}

class Session {
public:
    // failPermille: the chance of a queued flush failing; writes fail a
    // tenth as often (a failed stream write ends the saving).
    explicit Session(uint32_t seed, unsigned failPermille = 0) : m_rng(seed), m_failRng(seed * 7919) {
        m_flushFail = failPermille;
    }

    // Runs `steps` random changes; after every completed commit the bytes are
    // reopened and must hold exactly the last commit that succeeded.
    void Run(FakeDisk& disk, int steps) {
        if (m_flushFail) {
            disk.fail = [this](size_t, const FakeOp& op) {
                unsigned chance = op.kind == FakeOp::FLUSH ? m_flushFail : m_flushFail / 10;
                return m_failRng() % 1000 < chance;
            };
        }
        ASSERT_TRUE(disk.Open(true));
        Committed(disk);
        bool autoFlush = true;
        bool held = false;
        for (int step = 0; step < steps; ++step) {
            Model next = m_model.Clone();
            unsigned what = Pick(100);
            uint32_t id = 1 + Pick(MAX_ID);
            if (what < 55) {
                unsigned stream = Pick(MAX_STREAM + 1);
                Stream s = {RandomBytes(), 0};
                if (s.data.size() >= 8 && Pick(2))
                    s.extraBytes = 8;
                auto& contents = next.ids[id];
                if (!contents)
                    contents = std::make_shared<Contents>();
                (*contents)[stream] = s;
                SetModel(std::move(next));
                ArchiveCtxWriteStream(disk.ctx, id, stream, s.data.data(), (uint32_t)s.data.size(), s.extraBytes);
            } else if (what < 70) {
                uint32_t existing = 1 + Pick(MAX_ID);
                bool expected = next.ids.count(existing) != 0;
                if (expected)
                    next.ids[id] = next.ids[existing];
                SetModel(std::move(next));
                EXPECT_EQ(ArchiveCtxLinkFile(disk.ctx, id, existing), expected);
            } else if (what < 88) {
                bool expected = next.ids.erase(id) != 0;
                SetModel(std::move(next));
                EXPECT_EQ(ArchiveCtxDeleteFile(disk.ctx, id), expected);
            } else if (what < 94) {
                autoFlush = !autoFlush;
                ArchiveCtxSetFlushMode(disk.ctx, autoFlush);
            } else if (what < 96) {
                ArchiveCtxMarkCorrupt(disk.ctx);
            } else if (what < 98) {
                held = !held;
                ArchiveCtxHoldWriteBack(disk.ctx, held);
            } else if (what < 99) {
                ArchiveCtxWriteBackSoon(disk.ctx);
            }
            NoteLog(disk);  // a write-back inside the call wrote this model
            // Sometimes let changes pile up while a commit is in flight.
            if (Pick(4))
                Pump(disk);
        }
        if (held)
            ArchiveCtxHoldWriteBack(disk.ctx, false);
        ArchiveCtxSetFlushMode(disk.ctx, true);
        NoteLog(disk);
        Pump(disk);
        // Streams whose writes failed are not there to read.
        if (!disk.AnyFailed()) {
            EXPECT_EQ(Diff(disk.ctx, m_model), "");
        }
        disk.Close();
    }

    // Model of each commit in the order of FakeDisk::CommitPoints().
    std::vector<std::shared_ptr<const Model>> commits;

    // The state a header write names: its commit's, or for any other header
    // write the last commit that had succeeded by then (null: none yet).
    std::shared_ptr<const Model> NamedBy(const FakeDisk& disk, size_t headerWrite) const {
        std::vector<size_t> points = disk.CommitPoints();
        std::shared_ptr<const Model> named;
        for (size_t k = 0; k < points.size() && k < commits.size() && points[k] <= headerWrite; ++k) {
            if (points[k] == headerWrite || disk.CommitSucceeded(points[k]))
                named = commits[k];
        }
        return named;
    }

private:
    std::mt19937 m_rng;
    std::minstd_rand m_failRng;
    unsigned m_flushFail = 0;
    Model m_model;
    // The model each write-back captured, keyed by the flush that ends it.
    std::map<size_t, std::shared_ptr<const Model>> m_writeBacks;
    std::shared_ptr<const Model> m_current = std::make_shared<Model>();
    size_t m_seenLog = 0;

    unsigned Pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(m_rng); }

    std::vector<uint8_t> RandomBytes() {
        unsigned kind = Pick(10);
        size_t n = kind == 0 ? 0 : kind < 7 ? Pick(600) : Pick(3000);
        std::vector<uint8_t> v(n);
        for (auto& b : v)
            b = (uint8_t)Pick(256);
        return v;
    }

    void SetModel(Model next) {
        m_model = std::move(next);
        m_current = std::make_shared<Model>(m_model.Clone());
    }

    // Write-back flushes are the flushes not followed by a marker; every
    // write-back happens inside a call or a pump, so the model at the time it
    // is logged is the one it wrote.
    void NoteLog(FakeDisk& disk) {
        for (; m_seenLog < disk.log.size(); ++m_seenLog) {
            bool flush = disk.log[m_seenLog].kind == FakeOp::FLUSH;
            bool commit = m_seenLog >= 1 && disk.log[m_seenLog - 1].offset == 16 &&
                          disk.log[m_seenLog - 1].kind == FakeOp::WRITE;
            if (flush && !commit)
                m_writeBacks[m_seenLog] = m_current;
        }
    }

    void Pump(FakeDisk& disk) {
        NoteLog(disk);
        size_t before = disk.CommitPoints().size();
        disk.Pump();
        NoteLog(disk);
        if (disk.CommitPoints().size() != before)
            Committed(disk);
    }

    // Assigns models to new commits and reopens the bytes read-only.
    void Committed(FakeDisk& disk) {
        NoteLog(disk);
        std::vector<size_t> points = disk.CommitPoints();
        while (commits.size() < points.size()) {
            size_t header = points[commits.size()];
            auto wb = m_writeBacks.lower_bound(header);
            ASSERT_NE(wb, m_writeBacks.begin());
            commits.push_back(std::prev(wb)->second);
        }
        // The header the bytes hold is the last header write that did not fail.
        size_t last = disk.log.size();
        while (last-- && !IsHeaderWrite(disk.log[last]))
            continue;
        std::shared_ptr<const Model> named = last < disk.log.size() ? NamedBy(disk, last) : nullptr;
        if (!named)
            return;
        FakeDisk copy(disk.image);
        ASSERT_TRUE(copy.Open(false));
        EXPECT_EQ(Diff(copy.ctx, *named), "") << "after commit " << commits.size();
        copy.Close();
    }
};

unsigned g_repairs;
void CountRepair(unsigned numerator, unsigned) { g_repairs += numerator == 0; }

std::string MatchAny(ArchiveCtx* archive, const std::vector<std::shared_ptr<const Model>>& allowed) {
    std::string diff = "no allowed state";
    for (const auto& model : allowed) {
        std::string d = Diff(archive, *model);
        if (d.empty())
            return "";
        diff += " | " + d;
    }
    return diff;
}

// Reopens crashed bytes writable: they must hold one of the allowed states,
// and whatever the open repaired must be committed.  With `cutRepair`, a
// power loss during that repair's own writes is tried at every point too.
std::string ReopenDiff(std::vector<uint8_t> image, const std::vector<std::shared_ptr<const Model>>& allowed,
                       bool mayFail, bool cutRepair) {
    FakeDisk crashed(std::move(image));
    if (!crashed.Open(true)) {
        if (!mayFail)
            return "open failed";
        return crashed.log.empty() && crashed.image == crashed.initial ? "" : "failed open wrote";
    }
    crashed.Pump();
    std::string diff = MatchAny(crashed.ctx, allowed);
    crashed.Close();
    if (!diff.empty())
        return diff;
    FakeDisk again(crashed.image);
    g_repairs = 0;
    if (!again.Open(false, CountRepair))
        return "reopen failed";
    diff = MatchAny(again.ctx, allowed);
    again.Close();
    if (!diff.empty())
        return "reopen: " + diff;
    if (g_repairs)
        return "repair was not committed";
    for (size_t cut = 0; cutRepair && cut < crashed.log.size(); ++cut) {
        for (int keep : {0, 1}) {
            diff = ReopenDiff(crashed.CrashImage(cut, [&](size_t) { return keep; }, false), allowed, mayFail, false);
            if (!diff.empty())
                return "repair cut " + std::to_string(cut) + ": " + diff;
        }
    }
    return "";
}


TEST(ArchiveRandom, ModelAfterEveryCommit) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        FakeDisk disk;
        Session session(seed);
        session.Run(disk, 400);
        EXPECT_GT(session.commits.size(), 50u);
    }
}

TEST(ArchiveRandom, FailingWritesAndFlushesKeepTheLastGoodCommit) {
    unsigned failed = 0, goodAfterFailure = 0;
    for (uint32_t seed : {4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        FakeDisk disk;
        Session session(seed, 60);
        session.Run(disk, 400);
        bool seenFailure = false;
        for (size_t point : disk.CommitPoints()) {
            bool good = disk.CommitSucceeded(point);
            failed += !good;
            goodAfterFailure += good && seenFailure;
            seenFailure |= !good;
        }
    }
    // Failures of every kind happened, and commits went on after them.
    EXPECT_GT(failed, 2u);
    EXPECT_GT(goodAfterFailure, 20u);
}

// Cuts the session's operations at every point, each time with five ways the
// unflushed writes may have landed; with cutRepair, the repair that reopening
// the bytes makes is cut at every point too (under one of the five ways).
void PowerLossAtEveryPoint(uint32_t seed, unsigned failPermille, bool cutRepair) {
    FakeDisk disk;
    Session session(seed, failPermille);
    session.Run(disk, 150);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_EQ(disk.CommitPoints().size(), session.commits.size());
    std::mt19937 rng(seed);
    auto empty = std::make_shared<const Model>();
    for (size_t cut = 0; cut <= disk.log.size(); ++cut) {
        long flush = disk.LastFlushBefore(cut);
        // Durable: the state the last header write that a flush covered
        // names; those named by header writes still in flight count too.
        std::vector<std::shared_ptr<const Model>> allowed;
        long durable = flush;
        while (durable >= 0 && !IsHeaderWrite(disk.log[durable]))
            --durable;
        std::shared_ptr<const Model> named = durable >= 0 ? session.NamedBy(disk, durable) : nullptr;
        allowed.push_back(named ? named : empty);
        bool mayFail = !named;  // creation itself may be lost
        for (size_t i = flush + 1; i < cut; ++i) {
            if (IsHeaderWrite(disk.log[i])) {
                if (auto inFlight = session.NamedBy(disk, i))
                    allowed.push_back(inFlight);
            }
        }

        struct Variant {
            const char* name;
            std::function<int(size_t)> keep;
            bool grow;
        };
        size_t last = cut;  // the last write in the unflushed window
        while (last > 0 && (long)(last - 1) > flush && disk.log[last - 1].kind != FakeOp::WRITE)
            --last;
        Variant variants[] = {
            {"dropped", [](size_t) { return 0; }, false},
            {"dropped, file grown", [](size_t) { return 0; }, true},
            {"landed", [](size_t) { return 1; }, false},
            {"last torn", [&](size_t i) { return i + 1 == last ? 2 : 1; }, false},
            {"random", [&](size_t) { return (int)(rng() % 3); }, (rng() & 1) != 0},
        };
        // The repair is cut at every point under one variant per cut, taken
        // in turn, so each variant's repairs are cut along the whole session.
        for (size_t k = 0; k < sizeof variants / sizeof variants[0]; ++k) {
            const Variant& v = variants[k];
            bool cutThisRepair = cutRepair && k == cut % (sizeof variants / sizeof variants[0]);
            std::string diff = ReopenDiff(disk.CrashImage(cut, v.keep, v.grow), allowed, mayFail, cutThisRepair);
            ASSERT_EQ(diff, "") << "cut " << cut << " of " << disk.log.size() << ", " << v.name;
        }
    }
}

TEST(ArchiveRandom, PowerLossLeavesTheOldOrTheNewCommit) {
    for (uint32_t seed : {11u, 12u}) {
        SCOPED_TRACE(seed);
        PowerLossAtEveryPoint(seed, 0, true);
        if (HasFatalFailure())
            return;
    }
}

// Failed writes and flushes, and a power loss after any of them: the state is
// the last commit that succeeded (or one whose header write was in flight).
TEST(ArchiveRandom, FailuresThenPowerLossKeepTheLastGoodCommit) {
    for (uint32_t seed : {21u, 22u}) {
        SCOPED_TRACE(seed);
        PowerLossAtEveryPoint(seed, 60, false);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace archive_random_test
