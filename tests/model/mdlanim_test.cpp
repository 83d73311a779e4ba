// The animation of model instances: key tracks and quaternions against
// double-precision references, play states with their sound and
// attachment triggers, crossfades and blends, the bone walk into transform
// slots on the recording back end, placement, level of detail, the
// sequence API and the attachments the pass drives.
#include "mdlinstfixture.h"
#include "mdltest.h"

#include "engine/gr/grmodelint.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlload.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>
#include <vector>

namespace mdlanim_test {

using namespace mdlwriter;

// The one attachment point key the tests share: models carry it on an attachment point and the
// files to be attached carry it as linkKey, so both sides must use this same value.
constexpr uint32_t KEY_HAND = 0x48414E44;

// ---- double-precision references ----

struct Quat {
    // The scalar part w comes last, so {0, 0, 0, 1} is no turn; this matches the order of the
    // float[4] quaternions given to the code under test.
    double x, y, z, w;
};

// Hamilton product a b. Used through Rotate, the product turns by b first and by a second, so
// swapping the arguments changes the result.
Quat Mul(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// v rotated by q (q v q*).
void Rotate(const Quat& q, const double v[3], double out[3]) {
    // The vector goes in with w = 0. Negating x, y and z gives the inverse only for a unit q; a q
    // of length n would scale the result by n squared, which is why Axes is handed normalised
    // values.
    Quat r = Mul(Mul(q, {v[0], v[1], v[2], 0}), {-q.x, -q.y, -q.z, q.w});
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.z;
}

// Widens each component before squaring, so the length carries no single-precision error into the
// reference. q must not be all zero, as the length is a divisor.
Quat Normalised(const float q[4]) {
    double n = sqrt((double)q[0] * q[0] + (double)q[1] * q[1] + (double)q[2] * q[2] + (double)q[3] * q[3]);
    return {q[0] / n, q[1] / n, q[2] / n, q[3] / n};
}

// Affine matrices of three rows (coefficients and translation).
struct M34 {
    // Starts as the identity, which lets the builders below set just the entries they need. The
    // fourth row is implied to be 0 0 0 1.
    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

// Treats vectors as columns, so a * b applies b first. Translation(1,0,0) * Scaling(2,2,2) keeps
// its offset of 1, while the reverse order gives an offset of 2.
M34 operator*(const M34& a, const M34& b) {
    M34 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            // The implied fourth row of b adds a's own translation, and to the last column alone.
            double v = j == 3 ? a.m[i][3] : 0;
            for (int k = 0; k < 3; ++k)
                v += a.m[i][k] * b.m[k][j];
            r.m[i][j] = v;
        }
    return r;
}

M34 Translation(double x, double y, double z) {
    M34 r;
    r.m[0][3] = x;
    r.m[1][3] = y;
    r.m[2][3] = z;
    return r;
}

M34 Scaling(double x, double y, double z) {
    M34 r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

// The rows are the rotated axes.
M34 Axes(const Quat& q) {
    // With rows as rotated axes, a quarter turn about z gives row 0 = (0, 1, 0) and row 1 = (-1,
    // 0, 0). On column vectors that is the transpose of the turn Rotate makes, so the two must not
    // be mixed. Rotate writes three values per row, leaving the translation column at 0.
    M34 r;
    const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        Rotate(q, axes[i], r.m[i]);
    return r;
}

// The allowed error is absolute near zero and grows with the expected value: at a tolerance of
// 1e-5 an entry of 30 may be off by 3.1e-4. Both indices are printed so that a failure names its
// entry.
void ExpectNear(const M34& expected, const GrMatrix& got, double tolerance, const char* what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(got.m[i][j], expected.m[i][j], tolerance * (1 + fabs(expected.m[i][j])))
                << what << " [" << i << "][" << j << "]";
}

// Packs key times as native-order 32-bit integers in a plain byte buffer, the form in which the
// lookups take a track. Callers get the key count back as size() / 4.
std::vector<uint8_t> Times(std::initializer_list<int32_t> times) {
    std::vector<uint8_t> out(times.size() * 4);
    size_t i = 0;
    for (int32_t t : times)
        memcpy(&out[4 * i++], &t, 4);
    return out;
}

TEST(MdlKeys, LookupAndStepFindTheKeysAroundATime) {
    // The gaps differ (100, 200, 400), so a fraction taken with the length of a neighbouring
    // segment would show.
    const std::vector<uint8_t> t = Times({100, 200, 400, 800});
    const struct {
        int32_t  time;
        uint32_t key;
        float    fraction;
        // Lookup and step part ways at the end. The lookup names the key that begins a segment, so
        // at 800 it stays on key 2 with fraction 1, while the step names the last key reached, 3.
        // Before the first key both give 0. At 799 the fraction is 399 / 400 = 0.9975.
        uint32_t step;
    } cases[] = {
        {-5, 0, 0, 0},    {100, 0, 0, 0},   {150, 0, 0.5f, 0}, {200, 1, 0, 1},
        {300, 1, 0.5f, 1}, {799, 2, 0.9975f, 2}, {800, 2, 1, 3}, {INT32_MAX, 2, 1, 3},
    };
    // The tracks that leave a hint are none, the same one, a longer one and two shorter ones. At
    // INT32_MAX the five-key track ends in segment 3, which t with its segments 0 to 2 does not
    // have, so a remembered position has to be checked against the present track.
    const std::vector<uint8_t> others[] = {{}, t, Times({0, 200, 300, 900, 1000}), Times({150, 300}),
                                           Times({-10, 100, 200})};
    for (const auto& c : cases) {
        // 99 and -1 are values no case expects, so an output left unwritten fails the comparison.
        uint32_t key = 99;
        float fraction = -1;
        IMdlKeyLookup(t.data(), 4, c.time, &key, &fraction);
        EXPECT_EQ(key, c.key) << c.time;
        EXPECT_FLOAT_EQ(fraction, c.fraction) << c.time;
        EXPECT_EQ(IMdlKeyStep(t.data(), 4, c.time), c.step) << c.time;
        // A hint left by a track of the same times, of other times, or by
        // none gives the search's result.
        for (const std::vector<uint8_t>& before : others) {
            MdlKeyHint hint;
            uint32_t hinted = 99;
            float hintedFraction = -1;
            if (!before.empty())
                IMdlKeyLookupHinted(before.data(), (uint32_t)before.size() / 4, c.time, &hint, &hinted, &hintedFraction);
            // The first round meets the hint of the other track, the second the one that t itself
            // has just left.
            for (int again = 0; again < 2; ++again) {
                IMdlKeyLookupHinted(t.data(), 4, c.time, &hint, &hinted, &hintedFraction);
                EXPECT_EQ(hinted, key) << c.time << " after " << before.size() / 4 << " keys";
                // Compares bits, as EXPECT_FLOAT_EQ would let a small rounding difference between
                // the hinted and the plain path pass.
                EXPECT_EQ(memcmp(&hintedFraction, &fraction, 4), 0) << c.time << " after " << before.size() / 4;
            }
        }
    }
    // Times far apart do not overflow the difference.
    const std::vector<uint8_t> wide = Times({INT32_MIN, INT32_MAX});
    // The span is 2^32 - 1 and the distance from the first key is 2^31; neither fits a signed
    // 32-bit integer. Their quotient is a half to within the tolerance.
    uint32_t key;
    float fraction;
    IMdlKeyLookup(wide.data(), 2, 0, &key, &fraction);
    EXPECT_NEAR(fraction, 0.5f, 1e-6);
}

TEST(MdlKeys, QuaternionsBlendAndTurnIntoAxesAsTheReferenceDoes) {
    const struct {
        float q0[4], q1[4], f;
    } cases[] = {
        // Near each other: the Newton step branch.
        {{0, 0, 0.0998334f, 0.9950042f}, {0, 0, 0.1986693f, 0.9800666f}, 0.3f},
        // Far apart: the square-root branch.
        {{0, 0, 0, 1}, {0.7071068f, 0, 0, 0.7071068f}, 0.5f},
        {{0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f}, {0, 1, 0, 0}, 0.7f},
        // Opposite hemispheres: the second is flipped.
        {{0, 0, 0.0998334f, 0.9950042f}, {0, 0, -0.1986693f, -0.9800666f}, 0.4f},
    };
    for (const auto& c : cases) {
        float out[4];
        IMdlQuatNlerp(c.q0, c.q1, c.f, out);
        // The sign of the dot product tells whether the two lie on the same hemisphere. For the
        // last case it is about -0.995.
        double dot = 0;
        for (int k = 0; k < 4; ++k)
            dot += (double)c.q0[k] * c.q1[k];
        // q and -q are the same turn, so on a negative dot product the second is negated to blend
        // along the shorter arc. The last case thus weighs q1 with -0.4 while q0 keeps 0.6.
        const double s = dot < 0 ? -c.f : c.f;
        double r[4], n = 0;
        for (int k = 0; k < 4; ++k) {
            // The weighted sum is shorter than 1 between distinct unit quaternions; n gathers its
            // squared length for the division below.
            r[k] = (1 - c.f) * (double)c.q0[k] + s * c.q1[k];
            n += r[k] * r[k];
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out[k], r[k] / sqrt(n), 1e-6) << "f " << c.f << " component " << k;

        const float t[3] = {1.5f, -2, 3};
        float rows[3][4];
        IMdlQuatToAxes(out, t, rows);
        // The reference starts from the blended float result and not from r, so this half tests
        // the conversion to axes alone and no blending error leaks in.
        M34 expected = Axes(Normalised(out));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(rows[i][j], expected.m[i][j], 1e-6) << "row " << i;
            // The translation is expected to be carried over unchanged, hence the exact
            // comparison.
            EXPECT_EQ(rows[i][3], t[i]);
        }
    }
}

TEST(MdlKeys, SecondsBecomeTicksTruncatedAndBounded) {
    // There are 100000 ticks in a second. -0.000019 s is -1.9 ticks and gives -1, so the cut is
    // toward zero where rounding down would give -2. Values beyond the 32-bit range stop at its
    // ends, and NAN becomes 0.
    EXPECT_EQ(IMdlSecondsToTicks(0.5f), 50000);
    EXPECT_EQ(IMdlSecondsToTicks(-0.000019f), -1);
    EXPECT_EQ(IMdlSecondsToTicks(NAN), 0);
    EXPECT_EQ(IMdlSecondsToTicks(1e30f), INT32_MAX);
    EXPECT_EQ(IMdlSecondsToTicks(-INFINITY), INT32_MIN);
}

// ---- instances ----

class MdlAnimTest : public MdlInstanceFixture {
protected:
    // The model clock belongs to no instance, and one test here leaves it beyond the 32-bit range,
    // so it is set back to 0 for each test. The base view sits at the origin and looks along +y;
    // the distances of the detail level test count from there.
    void SetUp() override {
        MdlInstanceFixture::SetUp();
        IMdlSetModelTime(0);
        const float eye[3] = {0, 0, 0}, along[3] = {0, 1, 0};
        ModelViewSet(eye, along);
    }
    // Clears the fallback table, which like the clock is shared by all models and would leak into
    // the next test. A view count of 1 proves that each push in the test had its pop.
    void TearDown() override {
        IMdlResetSequenceFallbacks();
        EXPECT_EQ(IMdlViewCount(), 1u);
        MdlInstanceFixture::TearDown();
    }
    // The names of the sounds played since the last call.
    std::vector<std::string> Played() {
        // Reads on from where the last call stopped, so each call reports just the sounds of the
        // step before it. Entries other than plays are passed over but still count as read.
        std::vector<std::string> names;
        for (; seen < sound.calls.size(); ++seen) {
            const std::string& c = sound.calls[seen];
            if (c.rfind("play ", 0) != 0)
                continue;
            // Cuts the file name out from between the last backslash before " flags" and that
            // word, so the expected lists need no directories.
            size_t end = c.find(" flags");
            size_t slash = c.rfind('\\', end);
            names.push_back(c.substr(slash + 1, end - slash - 1));
        }
        return names;
    }
    // Lists the children on one attachment point in list order, by the file name of their
    // skeleton. A point without a child list gives an empty result.
    static std::vector<std::string> ChildNames(CIModel* inst, uint32_t point = 0) {
        std::vector<std::string> names;
        if (TArray<CIModel*>* children = inst->m_actionPoints[point].children)
            for (CIModel* c : *children) {
                std::wstring n = c->m_skel->m_name;
                n = n.substr(n.rfind(L'\\') + 1);
                // Narrows each wide character to a char, which keeps names intact as long as they
                // are ASCII, as the ones in these tests are.
                names.emplace_back(n.begin(), n.end());
            }
        return names;
    }

    // Index of the first entry of sound.calls that Played has not read yet. It starts at 0 for
    // each test, since googletest builds a new fixture object every time.
    size_t seen = 0;
};

// A model whose sequence 0 (id 1) runs from 0 to 5000 with sounds at 0,
// 500 and 3500 after its start and timed attachments at 0, 500, 1000 and
// 4800; sequence 1 (id 2) from 6000 to 9000 clamped by the tests; sequence
// 2 (id 3) holds one frame.
Model TriggerModel() {
    // The two kinds of record order their fields differently: a sound emitter has its time second,
    // a timed attachment has it first. In both the third value is the index into the list of
    // paths.
    Model m;
    m.skeleton.attachPoints.resize(1);
    m.skeleton.attachPoints[0].key = KEY_HAND;
    m.skeleton.sequences = {{0, 1, 0, 5000}, {0, 2, 6000, 9000}, {0, 3, 9500, 9500}};
    m.soundPaths = {u"at0.wav", u"at500.wav", u"at3500.wav"};
    m.skeleton.soundEmitters = {{0, 0, 0}, {0, 500, 1}, {0, 3500, 2}};
    m.attachmentPaths = {u"ta0.mdl", u"ta500.mdl", u"ta1000.mdl", u"ta4800.mdl"};
    m.skeleton.timedAttachments = {{0, 0, 0}, {500, 0, 1}, {1000, 0, 2}, {4800, 0, 3}};
    return m;
}

TEST_F(MdlAnimTest, PlayStatesStepLoopClampFreezeAndRunBackwards) {
    // The files must exist under the names in TriggerModel's attachmentPaths, and their linkKey
    // equals the key of its attachment point.
    Model attached;
    attached.skeleton.linkKey = KEY_HAND;
    for (const wchar_t* name : {L"ta0.mdl", L"ta500.mdl", L"ta1000.mdl", L"ta4800.mdl"})
        Write(name, attached);
    HModel model = Make(Write(L"anim_trigger.mdl", TriggerModel()));
    CIModel* inst = Inst(model);
    const MdlSequence* seq = inst->m_skel->m_sequences;
    // A step covers the times from its start up to but not including its end. Landing exactly on
    // 5000 wraps to 0 without playing at0.wav; the next step, starting at 0, plays it, so nothing
    // sounds twice. 3000 + 12700 wraps to 700 and fires the tail and the head once, however many
    // loops were skipped. Backward steps fire nothing. The result is 0 for a clamped play already
    // at its end and for the one-frame sequence, whose time runs on.
    const struct {
        const char*              what;
        uint32_t                 sequence, flags;
        int32_t                  time, elapsed, expectTime;
        int                      result;
        std::vector<std::string> sounds, attachments;
    } cases[] = {
        {"inside", 0, 0, 400, 200, 600, 1, {"at500.wav"}, {"ta500.mdl"}},
        {"from the start", 0, 0, 0, 400, 400, 1, {"at0.wav"}, {"ta0.mdl"}},
        {"wrap: tail then head", 0, 0, 3000, 2700, 700, 1, {"at3500.wav", "at0.wav", "at500.wav"},
         {"ta4800.mdl", "ta0.mdl", "ta500.mdl"}},
        {"more than a loop", 0, 0, 3000, 12700, 700, 1, {"at3500.wav", "at0.wav", "at500.wav"},
         {"ta4800.mdl", "ta0.mdl", "ta500.mdl"}},
        {"onto the end exactly", 0, 0, 3000, 2000, 0, 1, {"at3500.wav"}, {"ta4800.mdl"}},
        {"backwards past the start", 0, 0, 300, -500, 4800, 1, {}, {}},
        {"clamped to the end", 1, MODEL_PLAY_CLAMP, 8000, 5000, 9000, 1, {}, {}},
        {"clamped at the end", 1, MODEL_PLAY_CLAMP, 9000, 5000, 9000, 0, {}, {}},
        {"frozen", 0, MODEL_PLAY_FROZEN, 2000, 700, 2000, 1, {}, {}},
        {"one frame", 2, 0, 9500, 700, 10200, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The play state is local, so the cases do not disturb the instance's own playback; the
        // attachments they trigger do pile up on the instance.
        MdlPlayState state = {c.flags, c.time, &seq[c.sequence]};
        const uint32_t before = inst->m_childCount;
        EXPECT_EQ(IMdlPlayStateAdvance(inst, &state, c.elapsed), c.result);
        EXPECT_EQ(state.time, c.expectTime);
        EXPECT_EQ(Played(), c.sounds);
        std::vector<std::string> made = ChildNames(inst);
        // Drops the children made by earlier cases. This relies on new children being appended and
        // on point 0 being the one point that has any.
        made.erase(made.begin(), made.begin() + before);
        EXPECT_EQ(made, c.attachments);
    }
    // The made attachments are transient children.
    ASSERT_TRUE(inst->m_actionPoints[0].children);
    for (CIModel* child : *inst->m_actionPoints[0].children)
        EXPECT_TRUE(child->Flags() & MDL_INST_TRANSIENT);
    HandleClose(model);
}

TEST_F(MdlAnimTest, TransientAttachmentsAreUnlinkedOnceTheyHaveEnded) {
    Model attached;
    attached.skeleton.linkKey = KEY_HAND;
    // Both sequences last one second, far longer than the parent's 5000 ticks, so the child
    // outlives the step that made it.
    attached.skeleton.sequences = {{0, 1, 0, 100000}, {0, 2, 0, 100000}};
    Write(L"ta500.mdl", attached);
    Model m = TriggerModel();
    // Keeps one attachment. Its index 1 still points into the unchanged path list, at ta500.mdl,
    // the one attachment file this test writes.
    m.skeleton.timedAttachments = {{500, 0, 1}};
    HModel model = Make(Write(L"anim_transient.mdl", m));
    CIModel* inst = Inst(model);
    // Clamping matters: a looping parent would pass 500 again every 5000 ticks and make new
    // children while the test waits for the first one to go.
    ModelPlaySequence(model, 1, MODEL_PLAY_CLAMP | MODEL_PLAY_NO_CROSSFADE);
    TArray<HGrModel> list;
    // 400 ticks stop short of the trigger at 500; the 200 after them carry the parent to 600 and
    // across it.
    ModelAnimate(model, 0.004f, &list, 0);
    EXPECT_EQ(inst->m_childCount, 0);
    ModelAnimate(model, 0.002f, &list, 0);
    ASSERT_EQ(inst->m_childCount, 1) << "made at 500 ticks";
    EXPECT_EQ(ModelGetLiveCount(), 2u);
    // The child plays its parent's sequence clamped, and goes after its end.
    CIModel* child = inst->m_actionPoints[0].children->At(0);
    EXPECT_EQ(child->m_play.flags, uint32_t(MODEL_PLAY_NO_CROSSFADE | MODEL_PLAY_CLAMP));
    // Each frame is 40000 ticks, so the third reaches the end of the 100000-tick sequence. The
    // limit of six leaves room for the pass that unlinks the child and keeps a failure from
    // looping for ever.
    for (int frame = 0; frame < 6 && inst->m_childCount; ++frame) {
        list.Clear();
        ModelAnimate(model, 0.4f, &list, 0);
    }
    EXPECT_EQ(inst->m_childCount, 0);
    EXPECT_EQ(ModelGetLiveCount(), 1u);
    HandleClose(model);
}

TEST_F(MdlAnimTest, SoundsPlayOncePerLoopFollowThePlacementAndCloseWhenEnded) {
    Model m = TriggerModel();
    m.skeleton.timedAttachments.clear();
    m.attachmentPaths.clear();
    // One emitter at time 0, set off from its bone by (1, 2, 3); the offset shows up in the
    // position check further down.
    m.skeleton.soundEmitters = {{0, 0, 0, 1, {1, 2, 3}}};
    HModel model = Make(Write(L"anim_sound.mdl", m));
    // Twelve steps of 1000 ticks. The loop start is crossed at 0, 5000 and 10000, hence three
    // plays. The instance still holds all three sounds, as the fake keeps reporting them as
    // playing.
    for (int step = 0; step < 12; ++step)
        ModelAnimate(model, 0.01f, nullptr, 0);
    EXPECT_EQ(Played(), std::vector<std::string>(3, "at0.wav")) << "12000 ticks of a 5000-tick loop";
    EXPECT_EQ(Inst(model)->m_eventSounds.Count(), 3u);

    // A variable reaches every sound once; the same value again calls nothing.
    const size_t calls = sound.calls.size();
    ModelSetSoundVar(model, 7, 1);
    ModelSetSoundVar(model, 7, 1);
    // Three calls for three sounds from the first setting, and none from the repeated one.
    EXPECT_EQ(sound.calls.size(), calls + 3);

    const float at[3] = {100, 0, 0};
    ModelSetPositionOnly(model, at);
    TArray<HGrModel> list;
    // A pass of zero length triggers nothing new, but it still moves the running sounds to the new
    // placement.
    ModelAnimate(model, 0, &list, 0);
    const std::string& last = sound.calls.back();
    EXPECT_EQ(last.substr(last.find('(')), "(101, 2, 3)") << "the offset through the placement";
    // The fake now reports its sounds as ended. The next pass has to drop them from the instance
    // and also close them, which the live count shows.
    sound.playing = false;
    ModelAnimate(model, 0, &list, 0);
    EXPECT_EQ(Inst(model)->m_eventSounds.Count(), 0u);
    EXPECT_EQ(sound.live, 0) << "ended sounds are closed on the next pass";
    HandleClose(model);
}

// Two long sequences (ids 1 and 2) whose loops start one tick in, so no
// loop seam blends; sequence id 3 loops from its start.
Model BlendModel() {
    Model m;
    m.skeleton.sequences = {{0, 1, 0, 100000, 0, 0, 1}, {0, 2, 0, 100000, 0, 0, 1}, {0, 3, 0, 100000}};
    m.skeleton.bones[0].translations = {{0, {0, 0, 0}}, {100000, {1, 0, 0}}};
    return m;
}

TEST_F(MdlAnimTest, CrossfadesBlendsAndTheLoopSeamWeighTheSecondary) {
    HModel model = Make(Write(L"anim_blend.mdl", BlendModel()));
    CIModel* inst = Inst(model);
    // Sequence 1 plays from the start, so without the no-crossfade flag it becomes the secondary
    // and fades.
    ModelPlaySequence(model, 2, 0);
    EXPECT_EQ(inst->m_secondary.sequence->id, 1u) << "the old pose fades out";
    const struct {
        int32_t step;
        float   weight;
    } crossfade[] = {{5000, 0.75f}, {5000, 0.5f}, {10000, 0}};
    for (const auto& c : crossfade)
        EXPECT_FLOAT_EQ(IMdlAdvanceSequences(inst, c.step), c.weight);
    EXPECT_EQ(inst->m_blendTime, 0);

    // A new sequence while a crossfade is above half weight keeps the older
    // secondary; below half the present primary fades out.
    ModelPlaySequence(model, 1, 0);
    // After 5000 ticks sequence 2 still weighs 0.75, so it stays the secondary when sequence 3
    // takes over as primary.
    IMdlAdvanceSequences(inst, 5000);
    ModelPlaySequence(model, 3, 0);
    EXPECT_EQ(inst->m_play.sequence->id, 3u);
    EXPECT_EQ(inst->m_secondary.sequence->id, 2u);
    // The running crossfade was not restarted by the last play: 5000 + 6000 = 11000 ticks leave a
    // weight of 0.45. That is below half, so the next play fades out the primary, sequence 3.
    IMdlAdvanceSequences(inst, 6000);
    ModelPlaySequence(model, 2, 0);
    EXPECT_EQ(inst->m_secondary.sequence->id, 3u);

    // Explicit blend: ratio 0.8, ramps of 0.2 s in and 0.3 s out over 1 s.
    ModelPlaySequence(model, 1, MODEL_PLAY_NO_CROSSFADE);
    // The blend names its sequence by index, unlike ModelPlaySequence, which takes an id: index 1
    // is id 2. The ignored second call would have put id 3 there.
    ModelBlendSequence(model, 1, 0, 1, 0.2f, 0.3f, 0.8f);
    ModelBlendSequence(model, 2, 0, 2, 0, 0, 1);
    EXPECT_EQ(inst->m_secondary.sequence->id, 2u) << "a second blend while one runs is ignored";
    const struct {
        int32_t step;
        float   weight;
    } ramps[] = {{10000, 0.4f}, {40000, 0.8f}, {35000, 0.4f}, {15000, 0}};
    for (const auto& r : ramps)
        EXPECT_NEAR(IMdlAdvanceSequences(inst, r.step), r.weight, 1e-6);
    EXPECT_FALSE(inst->Flags() & MDL_INST_EXPLICIT_BLEND);

    // The loop seam of a sequence looping from its start.
    ModelPlaySequence(model, 3, 0);
    const struct {
        int32_t step;
        float   weight;
        int32_t other;
    } seam[] = {{20000, 0, -1}, {74000, 0.2f, 0}, {8000, 0.4f, 100000}, {50000, 0, -1}};
    for (const auto& s : seam) {
        EXPECT_NEAR(IMdlAdvanceSequences(inst, s.step), s.weight, 1e-6);
        if (s.other >= 0) {
            EXPECT_EQ(inst->m_secondary.time, s.other);
        }
    }
    HandleClose(model);
}

TEST_F(MdlAnimTest, AFadeInStartedNearTheOldClockLimitRunsItsCourse) {
    HModel model = Make(Write(L"anim_fade.mdl", BlendModel()));
    CIModel* inst = Inst(model);
    // Leaves 10000 ticks to the 32-bit limit, so the first fade step of 20000 crosses it.
    IMdlSetModelTime(INT32_MAX - 10000);
    // As when an earlier pass found the textures still loading.
    inst->m_state = (inst->m_state & ~MDL_STATE_TEXTURES_READY) | MDL_STATE_FADE_PENDING;
    TArray<HGrModel> list;
    // This pass finds the fade pending and starts it at the present clock, so the alpha is 0.
    ModelAnimate(model, 0, &list, 0);
    EXPECT_EQ(inst->m_mtls.appliedAlpha, 0u);
    const struct {
        float    step;
        uint32_t alpha;
    } fade[] = {{0.2f, 127}, {0.1f, 191}, {0.1f, 255}};
    for (const auto& f : fade) {
        ModelAdvanceTime(f.step);
        ModelAnimate(model, 0, &list, 0);
        EXPECT_EQ(inst->m_mtls.appliedAlpha, f.alpha);
    }
    EXPECT_GT(IMdlModelTime(), (int64_t)INT32_MAX);
    EXPECT_FALSE(inst->m_state & MDL_STATE_FADE_PENDING);
    HandleClose(model);
}

// A chain of three bones with known keys under a placed and scaled model,
// and a billboard bone at its end.
TEST_F(MdlAnimTest, TheBoneWalkMatchesAReferenceProductOfItsChain) {
    Model m;
    // The last value lets the loop start one tick in, which keeps a seam blend out of a test that
    // wants a single pose.
    m.skeleton.sequences = {{0, 1, 0, 100000, 0, 0, 1}};
    m.skeleton.bones.resize(4);
    Bone& b0 = m.skeleton.bones[0];
    b0.pivot[0] = 1;
    b0.rotations = {{0, {0, 0, 0, 1}}, {100000, {0, 0, 0.7071068f, 0.7071068f}}};
    Bone& b1 = m.skeleton.bones[1];
    b1.pivot[1] = 4;
    // At the 25000 ticks of the test the track is halfway to its second key, so z is 3 while y
    // stays at 2; the reference below uses these numbers.
    b1.translations = {{0, {0, 2, 0}}, {50000, {0, 2, 6}}};
    b1.rotations = {{0, {0.2588190f, 0, 0, 0.9659258f}}, {100000, {0.2588190f, 0, 0, 0.9659258f}}};
    Bone& b2 = m.skeleton.bones[2];
    b2.pivot[2] = -3;
    b2.scales = {{0, {1.5f, 0.5f, 2}}, {100000, {1.5f, 0.5f, 2}}};
    Bone& b3 = m.skeleton.bones[3];
    b3.pivot[0] = 2;
    b3.extraFlags = 0x40000000;
    // No bone pops the one before it, so the four form a single chain, and all four are popped at
    // its end.
    m.skeleton.finalPopCount = 4;
    m.geometry.geosets.resize(4);
    for (uint32_t i = 0; i < 4; ++i)
        m.geometry.geosets[i].transformIds = {i};
    HModel model = Make(Write(L"anim_chain.mdl", m));

    const float position[3] = {10, 20, 30}, forward[3] = {0.6f, 0.8f, 0}, up[3] = {0, 0, -1};
    ModelSetPosition(model, position, forward, up);
    ModelSetScale(model, 2);
    // The view along +x is pushed and popped, not set in place, so the base view and the count
    // checked in TearDown stay as they were.
    ModelViewPush();
    const float eye[3] = {0, 0, 0}, along[3] = {1, 0, 0};
    ModelViewSet(eye, along);
    TArray<HGrModel> list;
    ModelAnimate(model, 0.25f, &list, 0);
    ModelViewPop();

    // Placement: rows from forward x up, then the scale.
    const double f[3] = {0.6, 0.8, 0}, u[3] = {0, 0, -1};
    // c is forward x up, here (-0.8, 0.6, 0). With the sign changes below, row 0 becomes (0.8,
    // 0.6, 0) and row 1 (-0.6, 0.8, 0). For forward (0, 1, 0) and up (0, 0, -1) the same rule
    // gives the identity.
    const double c[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
    M34 world;
    const double* axes[3] = {c, f, u};
    for (int r = 0; r < 3; ++r) {
        world.m[r][0] = -axes[r][0];
        world.m[r][1] = axes[r][1];
        world.m[r][2] = -axes[r][2];
        world.m[r][3] = position[r];
    }
    // Multiplying on the right scales the axes and leaves the position in the last column alone.
    world = world * Scaling(2, 2, 2);
    // Bone 0 a quarter of the way from no turn to 90 degrees about z.
    const float q0a[4] = {0, 0, 0, 1}, q0b[4] = {0, 0, 0.7071068f, 0.7071068f};
    // The reference must blend linearly and then normalise, as the code does. That turns the bone
    // by about 21.6 degrees; a spherical blend would give 22.5 and miss the tolerance.
    float lerp[4];
    for (int k = 0; k < 4; ++k)
        lerp[k] = 0.75f * q0a[k] + 0.25f * q0b[k];
    // Each bone moves its pivot to the origin, scales or turns, and moves back to the pivot plus
    // its translation. For bone 1 this is 4 + 2 in y and 3 in z going back, and -4 in y going in.
    const M34 bones[3] = {
        Translation(1, 0, 0) * Axes(Normalised(lerp)) * Translation(-1, 0, 0),
        Translation(0, 4 + 2, 3) * Axes(Normalised(b1.rotations[0].q)) * Translation(0, -4, 0),
        Translation(0, 0, -3) * Scaling(1.5, 0.5, 2) * Translation(0, 0, 3),
    };
    CIGrModel* gr = IGrModelFromHandle(Inst(model)->m_grModel);
    for (uint32_t k = 0; k < 3; ++k) {
        // world carries the product of all parents from one round to the next, so the slots have
        // to be checked in chain order.
        world = world * bones[k];
        const GrMatrix* slot = IGrModelGetWorldTransform(gr, k);
        ASSERT_TRUE(slot);
        ExpectNear(world, *slot, 1e-5, ("slot " + std::to_string(k)).c_str());
    }
    // The billboard keeps each axis's length but none of the turns above
    // it; it faces along the view: its frame for a view along +x.
    const M34 pivot = world * Translation(2, 0, 0);
    // Lengths of the rows of the parent product; they carry the model scale and bone 2's uneven
    // scale over to the billboard.
    double length[3];
    for (int r = 0; r < 3; ++r)
        length[r] = sqrt(pivot.m[r][0] * pivot.m[r][0] + pivot.m[r][1] * pivot.m[r][1] + pivot.m[r][2] * pivot.m[r][2]);
    M34 frame;
    // The columns hold the side direction (0, 1, 0), the direction toward the viewer (-1, 0, 0)
    // and up (0, 0, 1).
    const double rows[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            frame.m[r][k] = length[r] * rows[r][k];
    // The billboard turns about its pivot, so the pivot's place is taken over from the parents and
    // the offset back by -2 is applied inside the new frame.
    for (int r = 0; r < 3; ++r)
        frame.m[r][3] = pivot.m[r][3];
    ExpectNear(frame * Translation(-2, 0, 0), *IGrModelGetWorldTransform(gr, 3), 1e-5, "billboard");
    EXPECT_TRUE(ModelIsPosed(model));
    HandleClose(model);
}

// Every slot of a blended walk, bit for bit, over tracks that share their
// key times, tracks that do not, keys far from unit length, times on keys,
// before the first and past the last: the walk's arithmetic is fixed.
TEST_F(MdlAnimTest, TheBlendedWalkKeepsItsExactResult) {
    Model m;
    m.skeleton.sequences = {{0, 1, 0, 100000, 0, 0, 1}, {0, 2, 100000, 200000, 0, 0, 1}};
    constexpr uint32_t BONES = 24;
    m.skeleton.bones.resize(BONES);
    m.geometry.geosets.resize(BONES);
    uint32_t seed = 12345;
    // A small generator with unsigned wraparound yields the same numbers on every platform. Braced
    // lists evaluate from left to right, so the order of the calls is fixed too; adding or
    // removing a single call below shifts all later values and changes the hash.
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (int32_t)((seed >> 8) % 2001) - 1000;  // -1000..1000
    };
    for (uint32_t i = 0; i < BONES; ++i) {
        Bone& b = m.skeleton.bones[i];
        // Popping six bones before bones 6, 12 and 18 splits the 24 into four chains, each six
        // deep; finalPopCount closes the last one.
        b.popCount = i && i % 6 == 0 ? 6 : 0;
        b.pivot[0] = next() / 100.0f;
        b.pivot[2] = next() / 100.0f;
        // Shared times 0, 20000, ..., 200000; some tracks their own.
        const uint32_t keys = 11, ownKeys = 4 + i % 5;
        for (uint32_t k = 0; k < keys; ++k)
            b.translations.push_back({(int32_t)(k * 20000), {next() / 100.0f, next() / 100.0f, next() / 100.0f}});
        const bool ownRotation = i % 3 == 1;
        for (uint32_t k = 0; k < (ownRotation ? ownKeys : keys); ++k) {
            // The rotations with their own times begin at 5000 and end at 153000 or another time
            // short of or past the range by their count, so early steps fall before the first key.
            const int32_t t = ownRotation ? (int32_t)(5000 + k * 37000) : (int32_t)(k * 20000);
            // Some keys far from unit length, some on the far hemisphere.
            const float length = i % 4 == 2 ? 1.5f : 1.0f;
            // The fixed w of 1 keeps the length above zero before the division, whatever the other
            // three come to.
            float q[4] = {next() / 1000.0f, next() / 1000.0f, next() / 1000.0f, 1};
            const float n = length / sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + 1);
            // Every third key is negated as a whole. The turn stays the same, but the blend has to
            // flip it.
            const float sign = k % 3 == 2 ? -n : n;
            b.rotations.push_back({t, {q[0] * sign, q[1] * sign, q[2] * sign, sign}});
        }
        if (i % 4 != 1)
            for (uint32_t k = 0; k < (i % 2 ? ownKeys : keys); ++k)
                b.scales.push_back({(int32_t)(k * (i % 2 ? 29000 : 20000)),
                                    {1 + next() / 4000.0f, 1 + next() / 4000.0f, 1 + next() / 4000.0f}});
        m.geometry.geosets[i].transformIds = {i};
    }
    m.skeleton.finalPopCount = 6;
    HModel model = Make(Write(L"anim_exact.mdl", m));
    ModelPlaySequence(model, 1, MODEL_PLAY_NO_CROSSFADE);
    // The blend covers far more time than the steps below and has no ramps, so the secondary
    // weighs 0.5 in each pass.
    ModelBlendSequence(model, 1, 0, 100000, 0, 0, 0.5f);

    // An FNV-1a hash runs on over all slots of all steps. A mismatch tells that some bit changed,
    // not which slot or step it was in.
    uint32_t hash = 2166136261u;
    TArray<HGrModel> list;
    CIGrModel* gr = Gr(model);
    // The first steps land on the shared keys at 0 and 20000; the later ones fall between keys
    // until the last brings the sum to one second, the end of the sequence.
    for (float step : {0.0f, 0.2f, 0.05f, 0.13f, 0.37f, 0.25f}) {
        list.Clear();
        ModelAnimate(model, step, &list, 0);
        for (uint32_t k = 0; k < BONES; ++k) {
            const GrMatrix* slot = IGrModelGetWorldTransform(gr, k);
            ASSERT_TRUE(slot);
            const uint8_t* bytes = (const uint8_t*)slot->m;
            // Hashing the raw bytes makes even the sign of a zero or a last-bit rounding count, so
            // a reordering of the float arithmetic shows here.
            for (size_t j = 0; j < sizeof(slot->m); ++j)
                hash = (hash ^ bytes[j]) * 16777619u;
        }
    }
    EXPECT_EQ(hash, 3422135214u);
    HandleClose(model);
}

// The deepest chain a file may have, every bone carrying an action point:
// each level of the walk takes one matrix of the stack's pool.
TEST_F(MdlAnimTest, TheDeepestChainOfCarryingBonesFitsTheTransformStack) {
    Model m;
    m.skeleton.sequences = {{0, 1, 0, 100000, 0, 0, 1}, {0, 2, 0, 100000, 0, 0, 1}};
    m.skeleton.bones.resize(MDL_MAX_BONE_DEPTH);
    m.skeleton.attachPoints.resize(MDL_MAX_BONE_DEPTH);
    for (Bone& b : m.skeleton.bones) {
        // One action point per bone, matching the number of attachPoints above. The three constant
        // tracks give each bone a translation, a rotation and a scale to apply, though just the
        // translation moves anything.
        b.points = 1;
        b.translations = {{0, {1, 0, 0}}, {100000, {1, 0, 0}}};
        b.rotations = {{0, {0, 0, 0, 1}}, {100000, {0, 0, 0, 1}}};
        b.scales = {{0, {1, 1, 1}}, {100000, {1, 1, 1}}};
    }
    m.skeleton.finalPopCount = MDL_MAX_BONE_DEPTH;
    m.geometry.geosets.resize(MDL_MAX_BONE_DEPTH);
    for (uint32_t i = 0; i < MDL_MAX_BONE_DEPTH; ++i)
        m.geometry.geosets[i].transformIds = {i};
    HModel model = Make(Write(L"anim_deep.mdl", m));
    TArray<HGrModel> list;
    for (int frame = 0; frame < 3; ++frame)
        ModelAnimate(model, 0.01f, &list, 0);
    CIGrModel* gr = Gr(model);
    const GrMatrix* last = IGrModelGetWorldTransform(gr, MDL_MAX_BONE_DEPTH - 1);
    ASSERT_TRUE(last);
    // Every bone adds 1 along x, so the last slot and the last action point both lie at x =
    // MDL_MAX_BONE_DEPTH. A lost or repeated level would show as a different whole number.
    EXPECT_FLOAT_EQ(last->m[0][3], (float)MDL_MAX_BONE_DEPTH);
    EXPECT_FLOAT_EQ(Inst(model)->m_actionPoints[MDL_MAX_BONE_DEPTH - 1].position[0], (float)MDL_MAX_BONE_DEPTH);
    HandleClose(model);
}

TEST_F(MdlAnimTest, PlacementChecksItsVectorsAndRefusesValuesThatAreNotNumbers) {
    HModel model = Make(Write(L"anim_place.mdl", Model()));
    CIModel* inst = Inst(model);
    MdlLogLines log;
    const float at[3] = {1, 2, 3}, up[3] = {0, 0, -1};
    // The check works on the squared length: 1.004 squared is 1.008016 and passes, 1.006 squared
    // is 1.012036 and fails, which is the mag of 1.0120 in the logged line.
    const float passes[3] = {0, 1.004f, 0}, fails[3] = {0, 1.006f, 0};
    ModelSetPosition(model, at, passes, up);
    EXPECT_EQ(inst->m_forward[1], 1.004f);
    EXPECT_TRUE(log.Take().empty());
    ModelSetPosition(model, at, fails, up);
    EXPECT_EQ(inst->m_forward[1], 1.0f) << "the defaults replace both";
    std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("ModelSetPosition: Invalid forward(0.000000,1.006000,0.000000) mag 1.0120", 0), 0u)
        << lines[0];
    // The same vector that ModelSetPosition replaced is logged here too, but stored as it is.
    ModelSetPositionForward(model, at, fails);
    EXPECT_EQ(inst->m_forward[1], 1.006f) << "this one keeps what it was given";
    EXPECT_EQ(log.Take().size(), 1u);

    // A NAN or an infinity in one vector makes the whole call a no-op: the old position and
    // forward stay, and each call logs one line.
    const float bad[3] = {1, NAN, 3}, far[3] = {INFINITY, 0, 0};
    ModelSetPositionOnly(model, bad);
    ModelSetPosition(model, at, far, up);
    EXPECT_EQ(inst->m_position[1], 2.0f);
    EXPECT_EQ(inst->m_forward[1], 1.006f) << "refused whole";
    EXPECT_EQ(log.Take().size(), 2u);
    ModelSetPositionOnly(model, at);
    // Setting the position alone drops the oriented flag that the calls with a direction had set.
    EXPECT_FALSE(inst->Flags() & MDL_INST_ORIENTED);

    float rows[3][4];
    ModelBuildPlacementFrame(at, passes, up, 3, rows);
    // The forward vector enters the frame at the length it has; it is scaled by 3 but not
    // normalised.
    EXPECT_FLOAT_EQ(rows[1][1], 3 * 1.004f);
    EXPECT_EQ(rows[2][3], 3.0f) << "the position is not scaled";
    HandleClose(model);
}

// Two geosets whose second and third detail levels differ, the second
// hidden at the third level.
Model LodModel() {
    Model m;
    m.geometry.geosets.resize(2);
    // Level one has two triangles and level two has one, so the levels are distinct geosets and
    // can be told apart below.
    for (Geoset& g : m.geometry.geosets)
        g.lod[0] = {0, 1, 2, 0, 2, 1}, g.lod[1] = {0, 1, 2};
    m.geometry.geosets[1].groupFlags = 1;
    return m;
}

TEST_F(MdlAnimTest, TheDetailLevelFollowsTheDistanceAndChangesGeosetsOnlyWhenItChanges) {
    HModel model = Make(Write(L"anim_lod.mdl", LodModel()));
    CIModel* inst = Inst(model);
    CIGrModel* gr = IGrModelFromHandle(inst->m_grModel);
    const HGrGeoset* sets = inst->m_geom->m_grGeosets;
    // The level is kept as one of the bits 1, 2 and 4. The geosets lie level by level with two to
    // a level, so level 4 uses list 2, entries 4 and 5. Geoset 1 is expected to be hidden at that
    // level alone.
    auto expectLevel = [&](uint32_t level, const char* what) {
        const uint32_t list = level == 1 ? 0 : level == 2 ? 1 : 2;
        EXPECT_EQ(inst->m_state & MDL_STATE_LEVEL_MASK, level) << what;
        for (uint32_t i = 0; i < 2; ++i)
            EXPECT_EQ(gr->m_submodel[i].geoset, IGrGeosetFromHandle(sets[list * 2 + i])) << what;
        EXPECT_EQ(gr->m_submodel[1].visible, level != 4 ? 1u : 0u) << what;
    };
    const struct {
        float    x;
        uint32_t level;
    } distances[] = {{499, 1}, {500, 2}, {1249, 2}, {1250, 4}, {0, 1}};
    for (const auto& d : distances) {
        const float at[3] = {d.x, 0, 0};
        ModelSetPositionOnly(model, at);
        ModelSelectLod(inst, 0);
        expectLevel(d.level, ("at " + std::to_string(d.x)).c_str());
    }
    const float far[3] = {1250, 0, 0};
    ModelSetPositionOnly(model, far);
    ModelSelectLod(inst, 0);
    // Cleared by hand so that the second selection at the same distance can prove it does not set
    // the flag again.
    inst->Flags() &= ~MDL_INST_DIRTY;
    ModelSelectLod(inst, 0);
    EXPECT_FALSE(inst->Flags() & MDL_INST_DIRTY) << "no change, no new geosets";

    // The forcing counts its calls: after two on and one off the model is still held at full
    // detail, although it stands at 1250.
    ModelLodForceFull(1);
    ModelLodForceFull(1);
    ModelLodForceFull(0);
    ModelSelectLod(inst, 0);
    expectLevel(1, "forced");
    ModelLodForceFull(0);
    // Forcing is over and the distance asks for level 4, but the flag skips the selection, so
    // level 1 remains.
    ModelSelectLod(inst, MODEL_ANIM_KEEP_LOD);
    expectLevel(1, "kept");

    // Hiding for one frame only; a stopping instance hides its geosets.
    ModelSelectLod(inst, MODEL_ANIM_HIDE_GEOSETS | MODEL_ANIM_KEEP_LOD);
    EXPECT_EQ(gr->m_submodel[0].visible, 0u);
    ModelSelectLod(inst, MODEL_ANIM_KEEP_LOD);
    EXPECT_EQ(gr->m_submodel[0].visible, 1u);
    // With a second argument of 1 the geosets stay hidden in the following passes. The model has
    // no particles, so there is no remaining life to report and the result is 0.
    EXPECT_EQ(ModelStopEmission(model, 1), 0.0f);
    ModelSelectLod(inst, MODEL_ANIM_KEEP_LOD);
    EXPECT_EQ(gr->m_submodel[0].visible, 0u);
    HandleClose(model);
}

TEST_F(MdlAnimTest, TheViewStackKeepsItsBaseAndBillboardsKeepTheirLastTurn) {
    ModelViewPush();
    const float eye[3] = {1, 2, 3}, along[3] = {0, 2, 0}, down[3] = {0, 0, 5};
    ModelViewSet(eye, along);
    // A copy is needed, as the next ModelViewSet writes into the same stack entry.
    MdlView before = *IMdlViewTop();
    // The direction has length 2, so an entry of -1 also shows that it was normalised.
    EXPECT_FLOAT_EQ(before.full[0][0], -1) << "r = (-d.y, d.x) normalised";
    EXPECT_FLOAT_EQ(before.upright[1][1], -1);
    EXPECT_FLOAT_EQ(before.full[1][1], -1) << "toward the viewer";
    const float eye2[3] = {4, 5, 6};
    // Looking straight along z leaves -d.y and d.x both 0, so there is no side direction to
    // normalise. The eye moves on while the old turn is kept.
    ModelViewSet(eye2, down);
    EXPECT_EQ(IMdlViewTop()->eye[0], 4);
    EXPECT_EQ(memcmp(IMdlViewTop()->full, before.full, sizeof(before.full)), 0);
    ModelViewPop();
    EXPECT_EQ(IMdlViewTop()->eye[1], 0) << "the fixture's view again";
}

// Sequences 1, 5, 5 and 9, a deformer set of sequence 5 (bones 3 and 1),
// markers on sequence 9.
Model SequenceModel() {
    Model m;
    m.skeleton.bones.resize(3);
    // Bones 1 and 2 each pop the one before, so the three are siblings and no layer reaches
    // another bone through a parent.
    m.skeleton.bones[1].popCount = 1;
    m.skeleton.bones[2].popCount = 1;
    // The ids are in ascending order with 5 appearing twice, which the searches by id depend on.
    // The last sequence owns both markers and has a speed of 1.5.
    m.skeleton.sequences = {{0, 1, 0, 100000, 0, 0, 1}, {0, 5, 1000, 51000, 0, 0, 1},
                            {0, 5, 200000, 300000}, {0, 9, 400000, 450000, 0, 2, 0, 1.5f}};
    m.skeleton.markers = {{100, 7}, {200, 8}};
    // Bone numbers count from 1 here: the list {3, 1} stands for bones 2 and 0. The second list,
    // of the same sequence, must not be mixed into the first; the layer test would see a third
    // entry.
    m.skeleton.indexLists = {{{5, 0, 0}, {3, 1}}, {{5, 4, 0}, {2}}};
    m.skeleton.attachPoints.resize(2);
    m.skeleton.attachPoints[0].key = MDL_FOLLOW_KEEP_KEY;
    m.skeleton.attachPoints[1].key = KEY_HAND;
    return m;
}

TEST_F(MdlAnimTest, SequencesPlayByIdWithFallbacksAndAnswerTheirQueries) {
    std::wstring path = Write(L"anim_seq.mdl", SequenceModel());
    HModel model = Make(path);
    CIModel* inst = Inst(model);
    // 77 leads to a sequence the model has, 78 to one it lacks, and 79 to none. The last two, like
    // 80 without any entry, end on the first sequence, id 1.
    const ModelSequenceFallback table[] = {{77, 9}, {78, 99}, {79, MODEL_NO_FALLBACK}};
    ModelSetSequenceFallbacks(3, table);
    const struct {
        uint32_t id, played;
    } plays[] = {{5, 5}, {77, 9}, {78, 1}, {79, 1}, {80, 1}, {9, 9}};
    for (const auto& p : plays) {
        ModelPlaySequence(model, p.id, MODEL_PLAY_NO_CROSSFADE);
        EXPECT_EQ(inst->m_play.sequence->id, p.played) << p.id;
    }
    EXPECT_EQ(inst->m_play.sequence, &inst->m_skel->m_sequences[3]);

    // Already playing: 0x10 keeps the time, without it a crossfade restarts.
    IMdlAdvanceSequences(inst, 30000);
    ModelPlaySequence(model, 9, MODEL_PLAY_KEEP);
    EXPECT_EQ(inst->m_play.time, 430000);
    // The pose at 430000 becomes the secondary, so the restart of the same sequence fades rather
    // than jumps.
    ModelPlaySequence(model, 9, 0);
    EXPECT_EQ(inst->m_play.time, 400000);
    EXPECT_EQ(inst->m_secondary.time, 430000);
    EXPECT_EQ(inst->m_blendTime, MDL_CROSSFADE_TICKS);
    ModelPlaySequenceIndex(model, 2, MODEL_PLAY_AT_END);
    EXPECT_EQ(inst->m_play.time, 300000);

    // An absent id reports a count of 0 and, as its start, the index at which it would have to be
    // inserted: 3 for id 6 and 4 for id 10.
    const struct {
        uint32_t id, count, start;
    } finds[] = {{0, 0, 0}, {1, 1, 0}, {5, 2, 1}, {6, 0, 3}, {10, 0, 4}};
    for (const auto& f : finds) {
        uint32_t count = 99, start = 99;
        ModelFindSequences(model, f.id, &count, &start);
        EXPECT_EQ(count, f.count) << f.id;
        EXPECT_EQ(start, f.start) << f.id;
    }
    ModelSequenceInfo info;
    ModelQuerySequence(model, 3, &info);
    EXPECT_EQ(info.id, 9u);
    EXPECT_FLOAT_EQ(info.duration, 0.5f);
    EXPECT_EQ(info.speed, 1.5f);
    MdlLogLines log;
    // There are four sequences, so index 4 is one too far. The query logs it and answers with
    // sequence 0.
    ModelQuerySequence(model, 4, &info);
    EXPECT_EQ(info.id, 1u);
    std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Attempt to query invalid sequence 4 on model ", 0), 0u) << lines[0];
    uint32_t count = 0;
    const ModelMarker* markers = ModelGetSequenceMarkers(model, 3, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(markers[1].code, 8u);
    // A marker's time in the file is in ticks and comes back in seconds: 200 / 100000 = 0.002.
    EXPECT_FLOAT_EQ(markers[1].time, 0.002f);
    EXPECT_FALSE(ModelGetSequenceMarkers(model, 4, &count));
    EXPECT_EQ(count, 0u);
    TArray<uint32_t> ids;
    // The 42 shows that the ids are appended and the caller's own entries survive.
    ids.Add(42);
    ModelGetSequenceIds(model, &ids);
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), (std::vector<uint32_t>{42, 1, 5, 5, 9}));
    HandleClose(model);
}

TEST_F(MdlAnimTest, LayersLieOnTheBonesOfTheirDeformerSet) {
    HModel model = Make(Write(L"anim_layer.mdl", SequenceModel()));
    CIModel* inst = Inst(model);
    ModelAddSequenceLayer(model, 5, 2, 0);
    ASSERT_EQ(inst->m_layers.Count(), 2u);
    EXPECT_EQ(inst->m_layers[0].bone, 0u) << "sorted by bone";
    EXPECT_EQ(inst->m_layers[1].bone, 2u);
    EXPECT_EQ(inst->m_layers[0].weight, 1.0f) << "the weight is clamped";
    IMdlAdvanceSequences(inst, 7000);
    // Sequence 5 starts at 1000, so 7000 ticks later the layer stands at 8000.
    EXPECT_EQ(inst->m_layers[0].play.time, 8000);
    ModelAddSequenceLayer(model, 5, 0.5f, MODEL_PLAY_KEEP);
    EXPECT_EQ(inst->m_layers[0].play.time, 8000) << "kept";
    ModelAddSequenceLayer(model, 5, 0.5f, 0);
    ASSERT_EQ(inst->m_layers.Count(), 2u) << "restarted, not doubled";
    EXPECT_EQ(inst->m_layers[1].play.time, 1000);
    ModelSetSequenceLayerTime(model, 5, 0.25f);
    // The time is given as a fraction of the sequence's length: 1000 + 0.25 * 50000 = 13500.
    EXPECT_EQ(inst->m_layers[1].play.time, 13500);
    ModelSetSequenceLayerWeight(model, 5, 0.25f);
    EXPECT_EQ(inst->m_layers[0].weight, 0.25f);
    EXPECT_EQ(inst->m_layers[1].weight, 0.25f);
    ModelSetSequenceLayerWeight(model, 5, -3.0f);
    EXPECT_EQ(inst->m_layers[1].weight, 0.0f) << "clamped";

    MdlLogLines log;
    // Sequence 9 exists but has no deformer list, and 0x63 does not exist at all. Both are logged
    // in their own form, and neither adds a layer.
    ModelAddSequenceLayer(model, 9, 1, 0);
    ModelAddSequenceLayer(model, 0x63, 1, 0);
    std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("anim_layer.mdl has no deformers for sequence 0x9:0"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("anim_layer.mdl has no deformers for sequence 0x63"), std::string::npos) << lines[1];

    // A clamped layer ends by itself; removal takes every entry of it.
    ModelAddSequenceLayer(model, 5, 1, MODEL_PLAY_CLAMP);
    // 60000 ticks overshoot the 50000-tick sequence, so the layer is clamped to its end and still
    // held for that step. The next advance, be it one tick, finds it over and drops it.
    IMdlAdvanceSequences(inst, 60000);
    EXPECT_EQ(inst->m_layers.Count(), 2u);
    IMdlAdvanceSequences(inst, 1);
    EXPECT_EQ(inst->m_layers.Count(), 0u);
    ModelAddSequenceLayer(model, 5, 1, 0);
    ModelRemoveSequenceLayer(model, 5);
    EXPECT_EQ(inst->m_layers.Count(), 0u);
    HandleClose(model);
}

TEST_F(MdlAnimTest, ChildrenFollowTheirParentAndTheKeepKeyNeverRestarts) {
    std::wstring path = Write(L"anim_follow.mdl", SequenceModel());
    HModel parent = Make(path), kept = Make(path), restarted = Make(path), own = Make(path);
    // Three ways of following: the point with the keep key, an ordinary point, and a child told to
    // keep its own sequence. The last one stays on sequence 1 throughout.
    ModelLink(parent, MDL_FOLLOW_KEEP_KEY, kept, 0);
    ModelLink(parent, KEY_HAND, restarted, 0);
    ModelLink(parent, KEY_HAND, own, MODEL_LINK_OWN_SEQUENCE);
    ModelPlaySequence(parent, 9, 0);
    for (HModel child : {kept, restarted})
        EXPECT_EQ(Inst(child)->m_play.sequence->id, 9u);
    EXPECT_EQ(Inst(own)->m_play.sequence->id, 1u);
    // Moves both children to 420000, so the repeated play below can tell the one that carries on
    // from the one that starts again.
    for (HModel child : {kept, restarted})
        IMdlAdvanceSequences(Inst(child), 20000);
    ModelPlaySequence(parent, 9, 0);
    EXPECT_EQ(Inst(kept)->m_play.time, 420000);
    EXPECT_EQ(Inst(restarted)->m_play.time, 400000);
    // Children are animated with their parent and collected with it.
    TArray<HGrModel> list;
    // Lets the materials count as ready so that loading textures cannot keep a model out of the
    // list. The switch names no model, so it is turned off again at once. The four entries are the
    // parent and its three children.
    ModelMtlForceReady(true);
    ModelAnimate(parent, 0.01f, &list, 0);
    ModelMtlForceReady(false);
    EXPECT_EQ(list.Count(), 4u);
    for (HModel h : {own, restarted, kept, parent})
        HandleClose(h);
}

TEST_F(MdlAnimTest, CloudsStepEveryFiveMillisecondsAndClothsSwitchDetailOnce) {
    HModel model = Make(Write(L"anim_rich.mdl", DrawableRichModel()));
    CIModel* inst = Inst(model);
    ASSERT_EQ(ModelIsReady(model), 1);
    TArray<HGrModel> list;
    std::vector<int32_t> pending;
    for (int frame = 0; frame < 6; ++frame) {
        list.Clear();
        ModelAnimate(model, 0.002f, &list, 0);
        pending.push_back(inst->m_cloudTime);
    }
    // The time piles up by 200 ticks a frame. At 600 it has passed the 5 ms of 500 ticks, and the
    // clouds take all of it, leaving 0 rather than 100.
    EXPECT_EQ(pending, (std::vector<int32_t>{200, 400, 0, 200, 400, 0})) << "6 ms every third frame";
    EXPECT_TRUE(inst->Flags() & MDL_INST_CLOUDS_ALIVE);

    const float far[3] = {100000, 0, 0}, near[3] = {0, 0, 0};
    ModelSetPositionOnly(model, far);
    // The cloth detail hangs on the detail level, so a pass that keeps the level leaves the cloth
    // alone however far away the model is.
    ModelAnimate(model, 0.002f, &list, MODEL_ANIM_KEEP_LOD);
    EXPECT_FALSE(inst->m_state & MDL_STATE_CLOTH_REDUCED) << "the level is kept";
    ModelAnimate(model, 0.002f, &list, 0);
    EXPECT_EQ(inst->m_state & (MDL_STATE_LEVEL_MASK | MDL_STATE_CLOTH_REDUCED), 4u | MDL_STATE_CLOTH_REDUCED);
    ModelSetPositionOnly(model, near);
    ModelAnimate(model, 0.002f, &list, 0);
    EXPECT_EQ(inst->m_state & (MDL_STATE_LEVEL_MASK | MDL_STATE_CLOTH_REDUCED), 1u);

    // Stopping ends the emission; the longest particle life is what is left.
    EXPECT_GT(ModelStopEmission(model, 0), 0.0f) << "the particles emitted so far";
    EXPECT_FALSE(inst->Flags() & MDL_INST_STOPPING);
    HandleClose(model);
}

// Light type 1 is directional, every other value a point light: for the
// build, the lights riding on bones and the animated lights alike (each of
// the graphics core's calls asserts the type it fits).  A directional light
// takes no range even where its animation gives a far distance.
TEST_F(MdlAnimTest, LightsKeepTheFileTypeRuleAndDirectionalLightsTakeNoRange) {
    Model m;
    m.skeleton.sequences = {{0, 1, 0, 100000, 0, 0, 1}};
    m.skeleton.bones.resize(2);
    for (Bone& b : m.skeleton.bones)
        b.extraFlags = 0x4000000;
    m.skeleton.finalPopCount = 2;
    m.geometry.lights.resize(2);
    m.geometry.lights[0].type = 2;
    m.geometry.lights[1].type = 1;
    // The directional light gets a far distance both here and from an animation, so each route on
    // which a range could reach it is taken.
    m.geometry.lights[1].farDist = 300;
    // The far distance runs from 100 to 200; the two floats are stored as raw bytes, the form
    // animation values have.
    const float fars[2] = {100, 200};
    for (uint32_t id : {1u, 2u}) {
        LightAnim anim;
        anim.lightId = id;
        anim.times[3] = {0.0f, 1.0f};
        anim.values[3] = Bytes((const uint8_t*)fars, (const uint8_t*)fars + sizeof(fars));
        m.geometry.lightAnims.push_back(anim);
    }
    HModel model = Make(Write(L"anim_lights.mdl", m));
    ASSERT_EQ(Inst(model)->m_lights.Count(), 2u);
    TArray<HGrModel> list;
    // No value is compared here: the frames run the bone and animation paths, and a call of the
    // wrong kind for a light would stop the test at the core's assertion.
    for (int frame = 0; frame < 3; ++frame)
        ModelAnimate(model, 0.1f, &list, 0);
    EXPECT_TRUE(ModelIsPosed(model));
    HandleClose(model);
}

using MdlAnimDeathTest = MdlAnimTest;

TEST_F(MdlAnimDeathTest, OutOfRangeArgumentsAreAssertions) {
    HModel model = Make(Write(L"anim_death.mdl", Model()));
    // The limit itself is already refused, since the scale has to be less than 10000.
    EXPECT_ASSERTION(ModelSetScale(model, 10000.0f), "scale<10000.0f");
    // Just the base view is on the stack here, and that one may not be popped.
    EXPECT_ASSERTION(ModelViewPop(), "s_modelView.Count()");
    // Two ramps of 0.6 s need 1.2 s and do not fit into a blend of one second.
    EXPECT_ASSERTION(ModelBlendSequence(model, 0, 0, 1, 0.6f, 0.6f, 1), "rampInTime+rampOutTime<=blendTime");
    HandleClose(model);
}

}  // namespace mdlanim_test
