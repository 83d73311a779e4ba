/*
 * Checks forms, named layouts that place a frame's children, both read from a text file and passed
 * in as arrays of controls. The file tests write a form, load it with a log reader open, apply it
 * to a parent and compare the children's rectangles after Pass. Offsets in a form run down from
 * the top while placed rectangles have y up, so expected heights are subtracted from the parent's
 * height. Children bind by name to file forms and by number to forms defined in code.
 */
#include "framefixture.h"
#include "formwriter.h"

#include "base/rtl/log.h"
#include "engine/frame/frameplaceint.h"

#include <vector>

namespace form_test {

// The log lines written while it lives, as narrow text (the texts are ASCII).
class FormLog {
public:
    // Create the object before the call whose messages are wanted, since it reports lines written
    // from here on.
    FormLog() : m_reader(LogQueueOpen(0)) {}
    ~FormLog() { LogQueueClose(m_reader); }
    // Reads until the queue gives null, so a later call returns just the lines logged since the
    // previous one.
    std::vector<std::string> Read() {
        std::vector<std::string> lines;
        unsigned severity;
        while (const wchar_t* text = LogQueueRead(m_reader, &severity)) {
            std::string line;
            // The cast keeps ASCII intact but would garble other characters.
            for (; *text; ++text)
                line += (char)*text;
            lines.push_back(line);
        }
        return lines;
    }

private:
    // Owned here and closed by the destructor; a copied object would close the same reader twice.
    LogQueueReader* m_reader;
};

// A failed write marks the test as failed but does not stop it, and the path is returned
// regardless.
std::wstring WriteFormFile(const wchar_t* name, const std::string& text) {
    std::wstring path = TestDataDir() + L"\\" + name;
    std::string bytes = FrameFormFileBytes(text);
    EXPECT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
    return path;
}

class FrameFormTest : public FrameLayoutTest {
protected:
    // File forms look children up by this name, so the code can stay 0.
    FrameId Named(FrameId parent, const wchar_t* name, int32_t code = 0) {
        return FrameCreate(parent, 0, code, FrameSpyLone, 0, name);
    }
};

// A 400 x 300 design applied to a 500 x 400 parent whose client area's top
// left lies at (100, 318) from the screen's top left.
TEST_F(FrameFormTest, AFormFilePlacesChildrenByTheirLetters) {
    std::wstring path = WriteFormFile(L"stretch.frm",
                                      "[Stretch]\r\n"
                                      "defsize=400,300\r\n"
                                      "Wide=10,20,380,30,LRT\r\n"
                                      "RightEdge=300,50,80,20,r t\r\n"
                                      "Centre=150,100,100,40\r\n"
                                      "Bottom=10,250,50,30,LB\r\n"
                                      "ScreenRel=100,100,50,50,LTS\r\n"
                                      "Measured=0,0,0,0,LT,0,25\r\n"
                                      "[Tiny]\r\n"
                                      "DefSize=400,300\r\n"
                                      "Squeezed=0,0,50,50,LRTB\r\n");
    // The empty log also shows that the lower-case "defsize" and the letters "r t", with a blank
    // between them, are accepted.
    FormLog log;
    FrameLoadForms(path.c_str());
    EXPECT_EQ(log.Read(), std::vector<std::string>{});
    EXPECT_EQ(FrameFormCount(), 2u);

    FrameId p = Lone();
    FrameSetRect(p, Vec2{100, 50}, Vec2{500, 400});
    const wchar_t* names[] = {L"Wide", L"RightEdge", L"Centre", L"Bottom", L"ScreenRel", L"Measured", L"Squeezed"};
    FrameId kids[7];
    for (int i = 0; i < 7; ++i)
        kids[i] = Named(p, names[i]);
    // Must come before Pass, which asks for this size: the height 44 wins over the default of 25
    // in the form.
    Answer(kids[5], Vec2{33, 44});
    FrameApplyForm(p, L"STRETCH");
    Pass();

    // Worked example for Centre: its middle is (200, 120) in the design, 30 above the design's
    // centre (200, 150). The parent's centre is (250, 200) with y up, so the middle lands on (250,
    // 230), giving 200 to 300 across and 210 to 250 up.
    struct {
        const char* what;
        FrameRectF  placed;  // relative to the parent's client origin, y up
    } expected[] = {
        {"stretched by 100 across, 20 from the top", {10, 350, 490, 380}},
        {"right letter: the right margin stays 20", {400, 330, 480, 350}},
        {"no letters: the same offset from the centre", {200, 210, 300, 250}},
        {"bottom letter: the bottom margin stays 20", {10, 20, 60, 50}},
        {"relative to the screen: 100 from its left and top", {0, 568, 50, 618}},
        {"measured, at least its default height", {0, 400 - 44, 33, 400}},
        {"not in this form: left where it was", {0, 0, 0, 0}},
    };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Placed(kids[i]), expected[i].placed) << expected[i].what;
    int32_t dw = 0, dh = 0;
    FrameGetDefaultSize(kids[5], &dw, &dh);
    EXPECT_EQ(dh, 25);

    // The parent measures against its form's design size.
    Vec2 design = FrameMeasureUnbounded(p);
    EXPECT_EQ(design.x, 400);
    EXPECT_EQ(design.y, 300);

    // Squeezed far below its design size: stretched controls keep 1 unit.
    FrameId q = Lone();
    // Width is 50 + (200 - 400) = -150 and height 50 + (100 - 300) = -150, so both are raised to 1
    // and the control stays in the top left corner.
    FrameSetRect(q, Vec2{0, 0}, Vec2{200, 100});
    FrameId s = Named(q, L"squeezed");
    FrameApplyForm(q, L"Tiny");
    FrameApplyForm(q, L"NoSuchForm");  // changes nothing
    Pass();
    EXPECT_EQ(Placed(s), (FrameRectF{0, 99, 1, 100}));
}

TEST_F(FrameFormTest, MissingSizesDuplicateHashesAndBadValuesAreLogged) {
    // "KAF" and "KQV" have the same case-insensitive hash.
    std::wstring first = WriteFormFile(L"first.frm",
                                       "[NoSize]\r\n"
                                       "Btn=0,0,10,10,R\r\n"
                                       "Fine=0,0,10,10,LT\r\n"
                                       "Screen=0,0,10,10,RS\r\n"
                                       "[KAF]\r\n"
                                       "DefSize=100,100\r\n"
                                       "KAF=1,1,1,1,LT\r\n"
                                       "KQV=2,2,2,2,LT\r\n"
                                       "Big=70000,-40000,70000,5,LT\r\n"
                                       "[KQV]\r\n"
                                       "DefSize=1,1\r\n");
    FormLog log;
    FrameLoadForms(first.c_str());
    // The whole list is compared, so order counts too. 'Fine' and 'Screen' are absent: fixed left
    // and top letters, or the S letter, need no design size here.
    std::vector<std::string> expected = {
        "Control 'Btn' in form 'NoSize' requires a non-zero 'DefSize' width value",
        "Control 'Btn' in form 'NoSize' requires a non-zero 'DefSize' height value",
        "Frame: Control key 'KQV' in form 'KAF' hashes to the same value as another key in the same section.",
        "Frame: Value 70000 of 'Big' in form 'KAF' is out of range; 32767 is used",
        "Frame: Value -40000 of 'Big' in form 'KAF' is out of range; -32768 is used",
        "Frame: Value 70000 of 'Big' in form 'KAF' is out of range; 65535 is used",
        "Frame: Form 'KQV' hashes to same value as an existing form.",
    };
    EXPECT_EQ(log.Read(), expected);
    EXPECT_EQ(FrameFormCount(), 2u);
    // Three controls from 'NoSize' plus 'KAF' and 'Big'.
    EXPECT_EQ(FrameFormControlCount(), 5u);  // the duplicate key is skipped, the others kept

    // The same file again: every form is a duplicate now.
    FrameLoadForms(first.c_str());
    // One line for each section; the range and key messages do not come again for a form that is
    // refused.
    EXPECT_EQ(log.Read().size(), 3u);
    EXPECT_EQ(FrameFormCount(), 2u);

    FrameLoadForms((TestDataDir() + L"\\missing.frm").c_str());
    std::vector<std::string> lines = log.Read();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Frame: Failed to load form file ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("missing.frm"), std::string::npos) << lines[0];
    FrameLoadForms(TestArchiveIdName(0x1234).c_str());
    EXPECT_EQ(log.Read(), std::vector<std::string>{"Frame: Failed to load form file 0x001234"});

    // The cut values place the control.
    FrameId p = Lone();
    FrameSetRect(p, Vec2{0, 0}, Vec2{100, 100});
    FrameId big = FrameCreate(p, 0, 0, FrameSpyLone, 0, L"big");
    FrameApplyForm(p, L"kaf");
    Pass();
    // Offsets are cut to -32768..32767 and sizes to 65535. The top edge is 100 + 32768 = 32868,
    // and the bottom lies 5 below it.
    EXPECT_EQ(Placed(big), (FrameRectF{32767, 100 - (-32768) - 5, 32767 + 65535, 100 - (-32768)}));
}

TEST_F(FrameFormTest, CodeFormsBindByChildCodeAndTheFirstDefinitionStays) {
    FrameId p = Lone();
    FrameSetRect(p, Vec2{0, 0}, Vec2{200, 100});
    FrameId a = Lone(p, 0, 7);
    const FrameFormControl first[] = {{7, 10, 20, 30, 40, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0}};
    FrameDefineForm(p, L"Code", 200, 100, 1, first);
    Pass();
    EXPECT_EQ(Placed(a), (FrameRectF{10, 40, 40, 80}));
    const FrameFormControl second[] = {{7, 50, 20, 30, 40, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0}};
    // The name differs only in case, so this counts as the same form and x stays 10, not 50.
    FrameDefineForm(p, L"code", 200, 100, 1, second);
    Pass();
    EXPECT_EQ(Placed(a), (FrameRectF{10, 40, 40, 80}));

    // A form whose controls lie past index 65535 binds its own control.
    std::vector<FrameFormControl> many(70000);
    // Every control here has x 90, so a mix-up with the later form, whose control has x 33, shows
    // in the placement.
    for (uint32_t i = 0; i < many.size(); ++i)
        many[i] = FrameFormControl{(int32_t)i, 90, 0, 5, 5, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0};
    FrameId q = Lone();
    FrameDefineForm(q, L"Many", 100, 100, (unsigned)many.size(), many.data());
    FrameId r = Lone();
    FrameSetRect(r, Vec2{0, 0}, Vec2{100, 100});
    // 70000 & 0xFFFF is 4464, a code that also occurs in 'Many'; an index cut to 16 bits could
    // therefore find a matching code in the wrong form.
    FrameId late = Lone(r, 0, 70000 & 0xFFFF);
    const FrameFormControl own[] = {{70000 & 0xFFFF, 33, 0, 10, 10, FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0}};
    FrameDefineForm(r, L"Late", 100, 100, 1, own);
    Pass();
    // 1 + 70000 + 1: the refused second definition of 'Code' added no control.
    EXPECT_EQ(FrameFormControlCount(), 70002u);
    EXPECT_EQ(Placed(late), (FrameRectF{33, 90, 43, 100}));
}

}  // namespace form_test
