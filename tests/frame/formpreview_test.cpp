// The content tool's layout preview against the frame system: the demo
// forms, written by the tool's profile writer and read by the form loader,
// place every control where the preview's own arithmetic says.
#include "framefixture.h"

#include "tools/vxcontent/content.h"
#include "engine/frame/frameplaceint.h"

#include <set>
#include <string>

namespace formpreview_test {

std::wstring DemoPath(const char* relative) {
    std::wstring path;
    for (const char* c = VX_SOURCE_DIR; *c; ++c)
        path += (wchar_t)*c;
    path += L"/";
    for (const char* c = relative; *c; ++c)
        path += (wchar_t)*c;
    return path;
}

class FormPreviewTest : public FrameLayoutTest {
protected:
    // Loads the demo's forms as the client would; the manifest stays for the preview.
    void LoadDemoForms() {
        std::string error;
        ASSERT_TRUE(ContentParse("demo", TestReadFile(DemoPath("content/demo/demo.vxm")), &manifest, &error)) << error;
        for (const ContentEntry& e : manifest.entries) {
            if (e.kind != CONTENT_PROFILE || e.keys.empty() || e.keys[0].section != u"ActFrLogin")
                continue;
            std::vector<uint8_t> bytes = ContentProfileBytes(e);
            std::wstring path = TestDataDir() + L"\\demoforms.frm";
            ASSERT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
            FrameLoadForms(path.c_str());
        }
        // Every form of the manifest's form file loads: as many as its sections.
        ASSERT_EQ(FrameFormCount(), FormSections());
    }
    // The sections of the demo's form file in its manifest.
    size_t FormSections() const {
        std::set<std::u16string> sections;
        for (const ContentEntry& e : manifest.entries)
            if (e.kind == CONTENT_PROFILE && !e.keys.empty() && e.keys[0].section == u"ActFrLogin")
                for (const ContentProfileKey& key : e.keys)
                    sections.insert(key.section);
        return sections.size();
    }
    ContentManifest manifest;
};

TEST_F(FormPreviewTest, DemoFormsPlaceTheirControlsWhereThePreviewSays) {
    LoadDemoForms();
    struct {
        const wchar_t* form;
        int32_t        w, h;
    } cases[] = {
        {L"ActFrLogin", 1024, 768}, {L"ActFrLogin", 801, 601}, {L"ActFrLogin", 1600, 1000},
        {L"ActDlgLogin", 320, 312}, {L"ActDlgLogin", 411, 355}, {L"ActDlgLogin", 100, 80},
        {L"ActCtlLogin", 280, 140}, {L"ActCtlLogin", 361, 141}, {L"ActCtlLogin", 20, 10},
        {L"GmView-Dialog", 1024, 768}, {L"GmView-Dialog", 1600, 1000}, {L"GmView-Trade", 800, 600},
    };
    for (const auto& c : cases) {
        std::vector<ContentPlaced> placed;
        std::string error;
        ASSERT_TRUE(ContentPreviewForm(manifest, ContentTextOf(c.form), c.w, c.h, &placed, &error)) << error;
        ASSERT_FALSE(placed.empty());
        FrameId parent = Lone();
        FrameSetRect(parent, Vec2{0, 0}, Vec2{(float)c.w, (float)c.h});
        std::vector<FrameId> kids;
        for (const ContentPlaced& p : placed)
            kids.push_back(FrameCreate(parent, 0, 0, FrameSpyLone, 0, ContentWide(p.key)));
        FrameApplyForm(parent, c.form);
        Pass();
        for (size_t i = 0; i < placed.size(); ++i) {
            const ContentPlaced& p = placed[i];
            EXPECT_FALSE(p.measured || p.screen);
            EXPECT_EQ(Placed(kids[i]), (FrameRectF{p.x0, p.y0, p.x1, p.y1}))
                << std::string(p.key.begin(), p.key.end()) << " in " << c.w << " x " << c.h;
        }
        FrameDestroy(parent);
    }
}

// One control worked by hand, so the preview is not only held against itself.
TEST_F(FormPreviewTest, TheLoginButtonKeepsItsCentreAndTopMargin) {
    LoadDemoForms();
    std::vector<ContentPlaced> placed;
    std::string error;
    ASSERT_TRUE(ContentPreviewForm(manifest, u"actdlglogin", 421, 400, &placed, &error)) << error;
    for (const ContentPlaced& p : placed) {
        if (p.key != u"BtnLogin")
            continue;
        // Centre offset 100 + 60 - 160 = 0 from 210 (421 halved down); 216 below the top.
        EXPECT_EQ((FrameRectF{p.x0, p.y0, p.x1, p.y1}), (FrameRectF{150, 400 - 216 - 32, 270, 400 - 216}));
        return;
    }
    FAIL() << "no BtnLogin in the form";
}

}  // namespace formpreview_test
