// Model instances from files written by the tests' model writer: the build
// of a ready instance and of the fallback body, links and opacity, the
// expiry of unused file records on the context clock, the queries, the
// ambient sounds on the recording stand-in and the permanent attachments.
#include "mdlinstfixture.h"
#include "mdltest.h"

#include "base/rtl/file.h"
#include "engine/gr/grmodelint.h"
#include "engine/model/mdlcollide.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlload.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>
#include <vector>

namespace mdlinst_test {

using namespace mdlwriter;

// The two keys differ, so a test can tell a lookup by key from a lookup by position. WithPoints
// puts them into the written file, ModelLink names a point of the parent by them, and the
// attachment tests store KEY_HAND as the child's linkKey so that it meets the holder's point of
// that key.
constexpr uint32_t KEY_HAND = 0x48414E44, KEY_HEAD = 0x48454144;

// The instances' own lines, without the graphics core's reports on the
// textures and materials the test models name and do not have.
std::vector<std::string> ModelLines(MdlLogLines& log) {
    std::vector<std::string> lines;
    // Take empties the log, so a call returns what was written since the last one: the link test
    // reads the double link line first and later sees the "below itself" line alone. rfind from
    // position 0 is a prefix test, while the cloud text is sought anywhere because the file name
    // stands before it.
    for (std::string& line : log.Take())
        if (line.rfind("Model", 0) == 0 || line.find("missing cloud scale anim") != std::string::npos)
            lines.push_back(line);
    return lines;
}

// Adds the attach point helper to the fixture. The fixture's TearDown expects no live instance and
// the handle count taken in SetUp, so a test must close all handles it makes; children held by a
// link go with their parent.
class MdlInstanceTest : public MdlInstanceFixture {
protected:
    // A model with attach points of the given keys.
    static Model WithPoints(std::vector<uint32_t> keys) {
        // The default Model loads as a ready instance, as the first test shows, so the points are
        // all that is added. They keep the order of the keys and a key may repeat: {HAND, HEAD,
        // HAND} gives points 0 and 2 the same key.
        Model m;
        for (uint32_t key : keys) {
            AttachPoint p;
            p.key = key;
            m.skeleton.attachPoints.push_back(p);
        }
        return m;
    }
};

// Two instances of one path are needed here: each has a graphics model of its own, while the
// geometry and its geoset are shared, so the geometry counts 2 users and both submodels lead to
// one object.
TEST_F(MdlInstanceTest, TheSmallestFileBuildsAReadyInstanceSharingItsGeosets) {
    std::wstring path = Write(L"inst_golden.mdl", Model());
    HModel a = Make(path), b = Make(path);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(ModelIsReady(a), 1);
    EXPECT_EQ(ModelGetLiveCount(), 2u);
    CIModel* inst = Inst(a);
    // Comparing the masked value with the mask asks for both bits; a plain truth test would pass
    // with one of them.
    EXPECT_EQ(inst->Flags() & 0x4020000u, 0x4020000u) << "dirty and oriented from the start";
    EXPECT_EQ(inst->m_state, 1u);
    CIGrModel* gr = Gr(a);
    ASSERT_EQ(gr->m_submodel.Count(), 1u);
    // 0.4 * 255 = 102 = 0x66, and 0.5 * 255 = 127.5 becomes 127 = 0x7F. Rounding would give 0x80,
    // so the last byte tells the two apart.
    EXPECT_EQ(gr->m_submodel[0].colour, 0xFF66667Fu) << "0.4, 0.4, 0.5 truncated";
    EXPECT_EQ(gr->m_userData, 0xF0000000u) << "a file without an archive id";
    // One geoset for the three detail levels and both instances.
    CModelGeom* geom = inst->m_geom;
    ASSERT_TRUE(geom->m_grGeosets);
    // Objects are compared, not handles, since two handles can lead to the same geoset.
    CIGrGeoset* shared = IGrGeosetFromHandle(geom->m_grGeosets[0]);
    EXPECT_EQ(IGrGeosetFromHandle(geom->m_grGeosets[1]), shared);
    EXPECT_EQ(IGrGeosetFromHandle(geom->m_grGeosets[2]), shared);
    EXPECT_EQ(gr->m_submodel[0].geoset, shared);
    EXPECT_EQ(Gr(b)->m_submodel[0].geoset, shared);
    EXPECT_EQ(geom->m_instanceCount, 2u);
    HandleClose(a);
    HandleClose(b);
}

// Either lack is enough for the fallback: a file without sequences still has geosets, and one
// without geosets still has its sequences. Creation succeeds in both cases, but the instance is
// not ready.
TEST_F(MdlInstanceTest, NothingToDrawGivesTheWhiteBody) {
    Model noSequences;
    noSequences.skeleton.sequences.clear();
    Model noGeosets;
    // The layered materials and texture paths are emptied along with the geosets, so the file
    // keeps no layered material without a geoset to use it.
    noGeosets.geometry.geosets.clear();
    noGeosets.geometry.layered.clear();
    noGeosets.texturePaths.clear();
    const struct {
        const wchar_t* name;
        Model          model;
    } cases[] = {{L"inst_noseq.mdl", noSequences}, {L"inst_nogeo.mdl", noGeosets}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        HModel model = Make(Write(c.name, c.model));
        ASSERT_TRUE(model);
        EXPECT_EQ(ModelIsReady(model), 0);
        CIGrModel* gr = Gr(model);
        ASSERT_EQ(gr->m_submodel.Count(), 1u);
        EXPECT_EQ(gr->m_submodel[0].colour, 0xFFFFFFFFu);
        GrBound bound;
        IGrGeosetGetGroupBounds(gr->m_submodel[0].geoset, &bound);
        EXPECT_FLOAT_EQ(bound.centre.z, -36) << "z from -72 to 0";
        // The extent is half the size: (0 - (-72)) / 2 = 36. The radius of 36 gives the same
        // figure in x.
        EXPECT_FLOAT_EQ(bound.m_boxExtent.z, 36);
        EXPECT_FLOAT_EQ(bound.m_boxExtent.x, 36) << "radius 36";
        // Operations on an invalid instance do nothing.
        ModelSetAlpha(model, 10);
        // 255 is the value from creation, so the request for 10 was dropped rather than stored for
        // later.
        EXPECT_EQ(Inst(model)->m_requestedAlpha, 255u);
        TArray<GrVec3> points;
        ModelGetAttachPoints(model, 0, &points, nullptr);
        EXPECT_EQ(points.Count(), 0u);
        HandleClose(model);
    }
}

// A link holds a reference on the child: its count goes from 1 to 2 on linking and back to 1 on
// unlinking. That is why a child whose handle is closed lives on until the parent goes.
TEST_F(MdlInstanceTest, LinksHoldTheirChildrenUntilUnlinkedOrTheParentDies) {
    std::wstring parentPath = Write(L"inst_parent.mdl", WithPoints({KEY_HAND, KEY_HEAD, KEY_HAND}));
    std::wstring childPath = Write(L"inst_child.mdl", WithPoints({KEY_HAND}));
    MdlLogLines log;
    HModel parent = Make(parentPath), child = Make(childPath), other = Make(childPath);
    CIModel* p = Inst(parent);
    CIModel* c = Inst(child);

    ModelLink(parent, KEY_HAND, child, 0);
    // The repeated call must leave the state alone: the checks below still find one child and two
    // references, not two and three.
    ModelLink(parent, KEY_HAND, child, 0);
    EXPECT_EQ(ModelLines(log), std::vector<std::string>{"ModelLink(): Trying to link model that is already linked"})
        << "a double link logs once";
    EXPECT_EQ(p->m_childCount, 1);
    // The children list is a pointer and stays null at a point nothing was linked to, so it has to
    // be tested before Count is called.
    ASSERT_TRUE(p->m_actionPoints[0].children);
    EXPECT_EQ(p->m_actionPoints[0].children->Count(), 1u) << "the first point of the key";
    EXPECT_FALSE(p->m_actionPoints[2].children);
    EXPECT_EQ(c->RefCount(), 2);
    EXPECT_EQ(c->Flags() & (MDL_INST_LINKED | MDL_INST_FOLLOW_ALPHA | MDL_INST_FOLLOW_SEQUENCE),
              MDL_INST_LINKED | MDL_INST_FOLLOW_ALPHA | MDL_INST_FOLLOW_SEQUENCE);

    // A key the parent lacks adds nothing; a parent cannot go below its child.
    ModelLink(parent, 0x12345678, other, 0);
    // One reference is its own handle; a link that found no point must not have taken another.
    EXPECT_EQ(Inst(other)->RefCount(), 1);
    EXPECT_FALSE(Inst(other)->Flags() & MDL_INST_LINKED);
    // The child still hangs below the parent here, so this link would close a ring. Each would
    // then hold a reference on the other, and closing both handles would free neither.
    ModelLink(child, KEY_HAND, parent, 0);
    EXPECT_EQ(ModelLines(log), std::vector<std::string>{"ModelLink(): Trying to link a model below itself"});
    EXPECT_EQ(c->m_childCount, 0);

    ModelUnlink(parent, KEY_HAND, child);
    // The second unlink finds nothing to undo. Were it to drop a reference again, the child's
    // count would reach 0 while its handle is still open.
    ModelUnlink(parent, KEY_HAND, child);
    EXPECT_EQ(p->m_childCount, 0);
    EXPECT_EQ(c->RefCount(), 1);
    EXPECT_FALSE(c->Flags() & (MDL_INST_LINKED | MDL_INST_FOLLOW_ALPHA));

    // Children whose handles were closed die with the parent.
    ModelLink(parent, KEY_HAND, child, 0);
    ModelLink(parent, KEY_HEAD, other, 0);
    HandleClose(child);
    HandleClose(other);
    // The parent lives by its handle, the two children by their links alone. Closing the parent's
    // handle therefore takes the count from 3 straight to 0.
    EXPECT_EQ(ModelGetLiveCount(), 3u);
    HandleClose(parent);
    EXPECT_EQ(ModelGetLiveCount(), 0u);
}

// The tree has two branches: parent, follower and grandchild in a chain, and own beside them,
// linked with MODEL_LINK_OWN_ALPHA. One call on the parent must reach the whole chain and pass the
// other branch by.
TEST_F(MdlInstanceTest, ChildrenFollowTheParentsOpacityUnlessLinkedWithTheirOwn) {
    Model m = WithPoints({KEY_HAND});
    m.skeleton.sequences.push_back(Sequence());
    // The id marks this entry, so the end of the test can tell that the late child took the
    // parent's sequence and not some default.
    m.skeleton.sequences[1].id = 7;
    std::wstring path = Write(L"inst_alpha.mdl", m);
    HModel parent = Make(path), follower = Make(path), own = Make(path), grandchild = Make(path);
    ModelLink(parent, KEY_HAND, follower, 0);
    ModelLink(follower, KEY_HAND, grandchild, 0);
    ModelLink(parent, KEY_HAND, own, MODEL_LINK_OWN_ALPHA);

    ModelSetAlpha(parent, 128);
    EXPECT_EQ(Inst(parent)->m_requestedAlpha, 128u);
    EXPECT_EQ(Inst(follower)->m_requestedAlpha, 128u);
    EXPECT_EQ(Inst(grandchild)->m_requestedAlpha, 128u) << "through every level";
    EXPECT_EQ(Inst(own)->m_requestedAlpha, 255u);
    EXPECT_EQ(Inst(follower)->Flags() & 0x24000000u, 0x24000000u);

    // A child linked later takes the parent's opacity and its sequence.
    Inst(parent)->m_play.sequence = &Inst(parent)->m_skel->m_sequences[1];
    HModel late = Make(path);
    ModelLink(parent, KEY_HAND, late, 0);
    EXPECT_EQ(Inst(late)->m_requestedAlpha, 128u);
    // Linking sets the applied opacity together with the requested one; it does not wait for a
    // later update.
    EXPECT_EQ(Inst(late)->m_mtls.appliedAlpha, 128u);
    ASSERT_TRUE(Inst(late)->m_play.sequence);
    EXPECT_EQ(Inst(late)->m_play.sequence->id, 7u);
    // The links hold references of their own, so the children closed here stay alive until the
    // parent's handle, the last in the list, is closed.
    for (HModel h : {late, own, grandchild, follower, parent})
        HandleClose(h);
}

TEST_F(MdlInstanceTest, AppliedOpacitySwapsTheMaterialSetAtTheOpaqueEdgeOnly) {
    std::wstring path = Write(L"inst_sets.mdl", Model());
    HModel model = Make(path);
    CIModel* inst = Inst(model);
    CIGrModel* gr = Gr(model);
    // Reads the submodel anew on each call, because ModelApplyAlpha may have exchanged its
    // material in between.
    auto material = [&] { return gr->m_submodel[0].material; };
    CIGrMaterial* opaque = IGrMaterialFromHandle(inst->m_mtls.opaque->mtls[0]);
    CIGrMaterial* translucent = IGrMaterialFromHandle(inst->m_mtls.alpha->mtls[0]);
    // With one object for both sets the checks below would pass without showing anything.
    ASSERT_NE(opaque, translucent);
    EXPECT_EQ(material(), opaque);
    ModelApplyAlpha(inst, 200, false);
    EXPECT_EQ(material(), translucent);
    // Going from 200 to 100 stays below 255, so the material remains the same; the exchange
    // happens on crossing between 255 and anything lower.
    ModelApplyAlpha(inst, 100, false);
    EXPECT_EQ(material(), translucent);
    ModelApplyAlpha(inst, 255, false);
    EXPECT_EQ(material(), opaque);
    // Flags() hands out a reference, so this write lands in the instance. Without the flag an
    // opacity of 50 would pick the translucent set.
    inst->Flags() |= MDL_INST_OPAQUE_COLOR;
    ModelApplyAlpha(inst, 50, false);
    EXPECT_EQ(material(), opaque) << "flag 0x1000 keeps the opaque set";
    HandleClose(model);
}

TEST_F(MdlInstanceTest, UnusedRecordsExpireOnTheContextClock) {
    std::wstring path = Write(L"inst_expiry.mdl", Model());
    ModelSetKeepCache(1);
    // The counter is not reset between tests, so the reads are measured as a difference from this
    // value.
    unsigned opens = IMdlFileGetOpenCount();
    HModel a = Make(path), b = Make(path);
    EXPECT_EQ(IMdlFileGetOpenCount(), opens + 1) << "two instances, one read";
    HandleClose(a);
    HandleClose(b);
    // The records have been unused for 500 ms, less than the limit of 1000, so this purge leaves
    // them and the next Make opens no file.
    TimeAdvance(500);
    ModelPurgeUnused();
    a = Make(path);
    EXPECT_EQ(IMdlFileGetOpenCount(), opens + 1) << "taken back before the purge";
    HandleClose(a);
    // The age counts from the latest close, not the first: 1500 ms have passed since a and b went,
    // yet the record is exactly 1000 ms old and stays. One more millisecond makes 1001 and it
    // goes.
    TimeAdvance(1000);
    ModelPurgeUnused();
    EXPECT_TRUE(IMdlFileIsCached(MDL_FILE_GEOMETRY, path.c_str())) << "exactly 1000 ms is not past";
    TimeAdvance(1);
    ModelPurgeUnused();
    EXPECT_FALSE(IMdlFileIsCached(MDL_FILE_GEOMETRY, path.c_str()));
    a = Make(path);
    EXPECT_EQ(IMdlFileGetOpenCount(), opens + 2) << "read again after the purge";
    HandleClose(a);

    // Without the keep flag the last instance takes every unused record along.
    ModelSetKeepCache(0);
    a = Make(path);
    HandleClose(a);
    EXPECT_FALSE(IMdlFileIsCached(MDL_FILE_SKELETON, path.c_str()));
    EXPECT_EQ(IMdlFileGetCount(), 0u);
}

TEST_F(MdlInstanceTest, QueriesAnswerFromTheSkeleton) {
    Model m = WithPoints({MODEL_VIEW_POINT_KEY, KEY_HAND, KEY_HAND});
    m.skeleton.attachScale = 0;
    m.skeleton.linkKey = KEY_HEAD;
    m.skeleton.attachFlags = 0x44;
    m.soundPaths = {u"Sounds\\step.wav", u"Sounds\\roar.wav", u"Sounds\\hum.wav"};
    // Pairs of sound index and key, with the keys running 3, 5, 5, 9. The queries below cover a
    // run of two (5), a single hit (3), a gap between keys (4) and a key past the last (10).
    m.skeleton.keyedSounds = {{2, 3}, {0, 5}, {1, 5}, {2, 9}};
    std::wstring path = Write(L"inst_query.mdl", m);
    const float at[3] = {5, 6, 7};
    HModel model = Make(path, 0, at);

    GrVec3 point = {};
    float radius = 0;
    EXPECT_EQ(ModelGetViewPoint(model, 2, &point, &radius), 1);
    EXPECT_EQ(point.x, 5);
    EXPECT_EQ(point.z, 7) << "the instance position before the first pose";
    EXPECT_EQ(radius, 36) << "cylinder 2 by default";
    EXPECT_EQ(ModelGetViewPoint(model, 1, &point, &radius), 0);
    TArray<GrVec3> positions, directions;
    ModelGetAttachPoints(model, KEY_HAND, &positions, &directions);
    // Filtering by KEY_HAND leaves two of the three points, while the key query further down
    // reports all three, repeats included.
    ASSERT_EQ(directions.Count(), 2u);
    EXPECT_EQ(directions[1].y, 1) << "the forward vector";
    TArray<uint32_t> keys;
    ModelGetAttachKeys(model, &keys);
    EXPECT_EQ(keys.Count(), 3u);

    for (uint32_t slot = 0; slot < 3; ++slot) {
        // The start values differ from the expected results, so an output that was not written
        // fails the check: bottom begins at 1 and must become 0.
        float r = 0, top = 0, bottom = 1;
        ModelGetCylinder(model, slot, &r, &top, &bottom);
        EXPECT_EQ(r, 36);
        EXPECT_EQ(top, 72);
        EXPECT_EQ(bottom, 0);
    }
    EXPECT_EQ(ModelGetAttachScale(model), 1.0f) << "a stored 0 reads as 1";
    EXPECT_EQ(ModelGetLinkKey(model), KEY_HEAD);
    EXPECT_EQ(ModelGetAttachFlags(model), 0x44u);

    const struct {
        uint32_t                 key;
        std::vector<std::string> files;
    } keyed[] = {{5, {"Sounds\\step.wav", "Sounds\\roar.wav"}}, {3, {"Sounds\\hum.wav"}}, {4, {}}, {10, {}}};
    for (const auto& k : keyed) {
        TArray<const wchar_t*> files;
        ModelGetSoundFiles(model, k.key, &files);
        std::vector<std::string> got;
        for (const wchar_t* f : files)
            got.emplace_back(f, f + wcslen(f));
        EXPECT_EQ(got, k.files) << "key " << k.key;
    }

    // Room for four characters and the terminator. Given a capacity of 5, the call must cut the
    // path to its first four characters.
    wchar_t name[5];
    ModelGetFileName(model, 5, name);
    EXPECT_EQ(std::wstring(name), path.substr(0, 4));
    HandleClose(model);

    // Two view points are no answer.
    HModel two = Make(Write(L"inst_query2.mdl", WithPoints({MODEL_VIEW_POINT_KEY, MODEL_VIEW_POINT_KEY})));
    EXPECT_EQ(ModelGetViewPoint(two, 2, &point, &radius), 0);
    HandleClose(two);
}

TEST_F(MdlInstanceTest, AmbientSoundsStartAtTheirWorldPositionsAndCloseWithTheInstance) {
    Model m;
    m.soundPaths = {u"hum.wav", u"..\\..\\escape.wav"};
    // The third value of an emitter picks the sound path, the fourth is the volume and the last
    // the offset from the instance. The second entry thus plays hum.wav at 0.5, while the third
    // names the path that climbs out of the folder and gets no play call.
    m.skeleton.soundEmitters = {{0, 10, 0, 1, {0, 0, 0}},        // played by sequence 0
                                {1, 0, 0, 0.5f, {1, 2, 3}},      // ambient
                                {9, 0, 1, 1, {0, 0, 0}}};        // ambient, leaving the folder
    std::wstring path = Write(L"inst_sound.mdl", m);
    const float at[3] = {10, 20, 30};
    HModel model = Make(path, 0, at);
    // The + 1 keeps the backslash, so the sound's name can follow directly. Both strings are
    // lowered before comparing, as letter case is not what this test checks.
    std::string folder(path.begin(), path.begin() + path.rfind(L'\\') + 1);
    for (char& ch : folder)
        ch = (char)tolower(ch);
    ASSERT_EQ(sound.calls.size(), 1u);
    std::string call = sound.calls[0];
    for (char& ch : call)
        ch = (char)tolower(ch);
    // The position is the instance's (10, 20, 30) plus the offset (1, 2, 3).
    EXPECT_EQ(call, "play " + folder + "hum.wav flags 0x811 at (11, 22, 33) volume 0.5 -> #0");
    EXPECT_EQ(sound.live, 1);
    EXPECT_TRUE(Inst(model)->Flags() & MDL_INST_SOUNDS);
    HandleClose(model);
    EXPECT_EQ(sound.live, 0);

    model = Make(path, MODEL_CREATE_NO_SOUND);
    // The recorder's list is not cleared in between, so a size still at 1 means the second
    // creation added no call.
    EXPECT_EQ(sound.calls.size(), 1u) << "creation flag 4 starts none";
    HandleClose(model);
}

TEST_F(MdlInstanceTest, PermanentAttachmentsAreLinkedButNeverContainThemselves) {
    Model lantern = WithPoints({});
    // This key decides where the lantern goes: it names the point of the holder to link to, so it
    // must match the key given to WithPoints for the holder.
    lantern.skeleton.linkKey = KEY_HAND;
    Write(L"inst_lantern.mdl", lantern);
    Model holder = WithPoints({KEY_HAND});
    // A bare name is enough, because Write puts both files into the same test folder and the
    // attachment is looked up beside its holder.
    holder.attachmentPaths = {u"inst_lantern.mdl"};
    holder.skeleton.timedAttachments.push_back(TimedAttachment());
    std::wstring holderPath = Write(L"inst_holder.mdl", holder);
    // A file naming itself, and two naming each other.
    Model self = WithPoints({KEY_HAND});
    self.skeleton.linkKey = KEY_HAND;
    self.attachmentPaths = {u"inst_self.mdl"};
    self.skeleton.timedAttachments.push_back(TimedAttachment());
    std::wstring selfPath = Write(L"inst_self.mdl", self);
    // The same model is written twice with the path changed: pong names ping, then ping names
    // pong. Loading ping must make pong and stop there, or creation would go round without end.
    self.attachmentPaths = {u"inst_ping.mdl"};
    Write(L"inst_pong.mdl", self);
    self.attachmentPaths = {u"inst_pong.mdl"};
    std::wstring pingPath = Write(L"inst_ping.mdl", self);

    HModel model = Make(holderPath);
    EXPECT_EQ(Inst(model)->m_childCount, 1);
    EXPECT_EQ(ModelGetLiveCount(), 2u) << "the lantern lives through its link";
    HandleClose(model);

    MdlLogLines log;
    model = Make(selfPath);
    EXPECT_EQ(Inst(model)->m_childCount, 0);
    HModel ping = Make(pingPath);
    ASSERT_EQ(Inst(ping)->m_childCount, 1) << "ping holds pong";
    EXPECT_EQ(Inst(ping)->m_actionPoints[0].children->At(0)->m_childCount, 0) << "pong does not hold ping again";
    std::vector<std::string> lines = ModelLines(log);
    // One line comes from the self file and one from ping, in the order they were made. The loop
    // repeats the bounds because EXPECT_EQ does not stop the test when the count is wrong.
    EXPECT_EQ(lines.size(), 2u);
    for (size_t i = 0; i < lines.size() && i < 2; ++i)
        EXPECT_NE(lines[i].find(i ? "inst_ping.mdl' contains the model itself; not made"
                                  : "inst_self.mdl' contains the model itself; not made"),
                  std::string::npos)
            << lines[i];
    HandleClose(model);
    HandleClose(ping);
}

TEST_F(MdlInstanceTest, EffectComponentsFollowTheGeosetsInSubmodelOrder) {
    MdlLogLines log;
    HModel model = Make(Write(L"inst_rich.mdl", DrawableRichModel()));
    EXPECT_EQ(ModelLines(log), std::vector<std::string>());
    EXPECT_EQ(ModelIsReady(model), 1);
    CIModel* inst = Inst(model);
    CIGrModel* gr = Gr(model);
    ASSERT_EQ(gr->m_submodel.Count(), 2u + 1 + 1 + 1 + 1) << "geosets, cloud, cloth, lightning, streak";
    EXPECT_TRUE(gr->m_submodel[0].geoset && gr->m_submodel[1].geoset);
    for (uint32_t i = 2; i < 6; ++i)
        EXPECT_TRUE(gr->m_submodel[i].dynamic) << "submodel " << i;
    EXPECT_EQ(inst->m_clouds.Count(), 1u);
    EXPECT_EQ(inst->m_iCloths.Count(), 1u);
    EXPECT_EQ(inst->m_iLightnings.Count(), 1u);
    EXPECT_EQ(inst->m_streaks.Count(), 1u);
    // Lights belong to the instance without submodels of their own: the six above are used up by
    // two geosets and four effects.
    EXPECT_EQ(inst->m_lights.Count(), 2u);
    EXPECT_EQ(inst->Flags() & (MDL_INST_COLOR_ANIM | MDL_INST_PARAM_ANIM | MDL_INST_ANIMATED),
              MDL_INST_COLOR_ANIM | MDL_INST_PARAM_ANIM | MDL_INST_ANIMATED);
    HandleClose(model);

    // A missing scale track is reported and the cloud still draws; a cloud
    // the graphics core refuses gives the plain body.
    Model missing = DrawableRichModel();
    // The hash 99 stands for no track in the model, so the lookup fails.
    missing.geometry.clouds[0].scaleHash = 99;
    model = Make(Write(L"inst_rich_scale.mdl", missing));
    std::vector<std::string> lines = ModelLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("inst_rich_scale.mdl: missing cloud scale anim"), std::string::npos) << lines[0];
    EXPECT_EQ(ModelIsReady(model), 1);
    HandleClose(model);
    Model refused = DrawableRichModel();
    // The emitter is number 1 in the file but 0 in the message, since the instance builds the
    // emitters in attach point order.
    refused.geometry.clouds[0].emitters[1].period = 0;
    model = Make(Write(L"inst_rich_refused.mdl", refused));
    lines = ModelLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("cloud emitter 0 refused by the graphics core; drawn as a plain body"),
              std::string::npos)
        << lines.back() << " (emitters count in attach point order)";
    EXPECT_EQ(ModelIsReady(model), 0);
    EXPECT_EQ(Inst(model)->m_clouds.Count(), 0u) << "the parts made so far are gone";
    HandleClose(model);
}

using MdlInstanceDeathTest = MdlInstanceTest;

// GoogleTest runs suites whose names end in DeathTest before the others; the alias gives this test
// such a name with the same fixture.
TEST_F(MdlInstanceDeathTest, WrongHandlesAndOutOfRangeArgumentsAreAssertions) {
    HModel model = Make(Write(L"inst_death.mdl", Model()));
    // The handle is a live one but of a graphics model, so the cast gets past the compiler and the
    // check at run time has to refuse it.
    EXPECT_ASSERTION(ModelIsReady((HModel)Inst(model)->m_grModel), "iModel");
    EXPECT_ASSERTION(
        {
            float r;
            ModelGetCylinder(model, 3, &r, nullptr, nullptr);
        },
        "slot < 3");
    EXPECT_ASSERTION(ModelLink(model, 0, nullptr, 0), "iLink");
    static const float s_point[3] = {};
    float height;
    EXPECT_ASSERTION(ModelGetCollisionHeight(model, s_point, 0, 0, &height), "layer");
    HandleClose(model);
}

}  // namespace mdlinst_test
