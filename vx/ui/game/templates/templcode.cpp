// The template code dialog.
#include "vx/ui/game/templates/templcode.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/game/item/gmitemhelpers.h"
#include "vx/ui/game/templates/templhelpers.h"
#include "vx/ui/game/templates/templsummary.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <string.h>
#include <wchar.h>

#include <string>

namespace {

// Shows a skill or equipment build as an editable code with a name, a summary and buttons. With an
// agent, the build is read from it, for equipment once its loadout arrives, and WriteCode turns
// the data into text. Without one, the request's text fills the edits and ReadCode turns it into
// data, as it does after later edits of the code. Evaluate then sets the buttons and
// RefreshSummary the summary. m_ready says data has arrived or a code was read, m_valid that it is
// usable, and m_writing mutes notifications of the dialog's own writes.
constexpr uint32_t TEXT_CLOSE = 24, TEXT_APPLY = 50491, TEXT_SAVE = 50492, TEXT_LINK = 59954;
constexpr uint32_t TEXT_NAME_LABEL = 59956, TEXT_CODE_LABEL = 50801;
constexpr uint32_t TEXT_OWN_SKILLS = 44160, TEXT_OWN_EQUIP = 59955;
constexpr uint32_t TEXT_TITLE_SKILLS = 58904, TEXT_TITLE_EQUIP = 58903, TEXT_LITERAL = 8;
constexpr uint32_t BUTTON_STYLE = 0x20300, LABEL_STYLE = 0x20300, CODE_STYLE = 0x300, NAME_STYLE = 0x20300;
constexpr uint32_t SUMMARY_STYLE = 0x300;
constexpr uint32_t DECODE_KEY_NAME = 5;
// The limit for a name in a link and, with one more for the terminator, the size used for both
// edits.
constexpr unsigned NAME_CHARS = 260;
constexpr float    BUTTON_WIDTH = 100, EDIT_MIN_WIDTH = 300, SKILL_SUMMARY_MAX_WIDTH = 300;

class Code : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnNotify(const FrameMsgNotify* n) override;
    // The answer to the request made in WriteCode, known by its key. m_writing is not raised here,
    // so a change notification from the edit reaches Evaluate and the link button follows the new
    // name.
    void OnDecodedText(const FrameMsgTextDecoded* text) override {
        if (text && text->key == DECODE_KEY_NAME && text->text)
            if (const FrameId name = Child(TEMPLATES_CODE_CHILD_NAME))
                CtlEditSetText(name, text->text);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        // LoadoutArrived compares the inventory itself, as the message may concern another one.
        // The party lock below is part of the apply test for skills, and ReadCode ends by running
        // that test again.
        if (const UiMsgInventory* m = UiMsgPayload<UI_MSG_EQUIP_LOADOUT_RECEIVED>(msgId, payload))
            LoadoutArrived(m->inventoryId);
        else if (UiMsgPayload<UI_MSG_PARTY_MEMBERSHIP_LOCKED>(msgId, payload))
            ReadCode();
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, true);
        Answer(0);
    }
    // Runs Arrange without placing anything, so the height reported here comes from the same
    // arithmetic that later positions the children.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        *m->result = {Width(), Arrange(Width(), false)};
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    bool    Skills() const { return m_type == ACCOUNT_TEMPLATE_TYPE_SKILL; }
    void    LoadoutArrived(uint32_t inventory);
    void    WriteCode();
    void    ReadCode();
    void    Evaluate();
    void    RefreshSummary();
    // The chat link of the data as the code writer stores skills; false
    // when none may be made (tests/templ_test.cpp's cases).
    bool    LinkText(wchar_t* link);
    void    Link();
    std::wstring EditText(int32_t code) const {
        // Zeroed first, so a missing edit gives an empty string.
        wchar_t       text[NAME_CHARS + 1] = {};
        const FrameId edit = Child(code);
        if (edit)
            CtlEditGetText(edit, NAME_CHARS + 1, text);
        return text;
    }
    float Width();
    float Arrange(float width, bool place);

    // The agent whose build is shown, or 0 when the dialog works from a given code.
    AgentId                  m_agent = 0;
    uint32_t                 m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    // The inventory whose loadout was asked for; it stays 0 for skills, for a given code and for
    // an agent without an inventory.
    uint32_t                 m_inventory = 0;
    bool                     m_ready = false, m_valid = false, m_writing = false;
    AccountTemplateDataSkill m_skill = {};
    AccountTemplateDataEquip m_equip = {};
    std::wstring             m_agentName;  // coded
};

void Code::OnCreate(const FrameMsgCreate* create) {
    // Opened without a request (a dialog table walk): an empty skill code.
    static const UiMsgTemplateRequest EMPTY = {0, ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr, nullptr};
    const auto* param = create && create->createParam ? (const UiMsgTemplateRequest*)create->createParam : &EMPTY;
    // An unknown type stops here, before any child or subscription exists, and m_type keeps its
    // skill default.
    if (!ALWAYS_TEXT(param->templateType < ACCOUNT_TEMPLATE_TYPES, "m_templateType < ACCOUNT_TEMPLATE_TYPES"))
        return;
    m_type = param->templateType;
    m_agent = param->agent;
    const FrameId id = frameId;
    const struct {
        int32_t  code;
        uint32_t text;
    } buttons[] = {{TEMPLATES_CODE_CHILD_CLOSE, TEXT_CLOSE},
                   {TEMPLATES_CODE_CHILD_APPLY, TEXT_APPLY},
                   {TEMPLATES_CODE_CHILD_SAVE, TEXT_SAVE},
                   {TEMPLATES_CODE_CHILD_LINK, TEXT_LINK}};
    for (const auto& b : buttons)
        if (const FrameId button = FrameCreate(id, BUTTON_STYLE, b.code, UiCtlBtnProc, 0, nullptr)) {
            FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_CLASS_MIN_100, 0);
            CtlBtnSetCodedText(button, TextEncode(b.text));
        }
    FrameCreate(id, LABEL_STYLE, TEMPLATES_CODE_CHILD_NAME_LABEL, CtlTextProc, (uintptr_t)TextEncode(TEXT_NAME_LABEL), nullptr);
    FrameCreate(id, LABEL_STYLE, TEMPLATES_CODE_CHILD_CODE_LABEL, CtlTextProc, (uintptr_t)TextEncode(TEXT_CODE_LABEL), nullptr);
    if (const FrameId code = FrameCreate(id, CODE_STYLE, TEMPLATES_CODE_CHILD_CODE, UiCtlEditProc, 0, nullptr))
        CtlEditSetMaxChars(code, NAME_CHARS + 1);
    if (const FrameId name = FrameCreate(id, NAME_STYLE, TEMPLATES_CODE_CHILD_NAME, UiCtlEditProc, 0, nullptr))
        CtlEditSetMaxChars(name, NAME_CHARS + 1);
    if (const FrameId summary = FrameCreate(id, SUMMARY_STYLE, TEMPLATES_CODE_CHILD_SUMMARY, TemplatesSummaryProc, 0, nullptr))
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, (const void*)(uintptr_t)m_agent, nullptr);

    if (m_agent) {
        const wchar_t* coded = CharCliAgentGetName(m_agent);
        if (!coded || !*coded)
            LogMsg(LOG_WARNING, "Template code: agent %u has no name", m_agent);
        // Text 3 takes the place of a null or empty name, since the titles built later need a
        // coded name as their parameter.
        m_agentName = coded && *coded ? coded : TextEncode(3);
        if (Skills()) {
            TemplatesSkillsFromAgent(m_agent, &m_skill);
            // A skill bar can be read at once. The flags must be set before WriteCode, whose
            // Evaluate would otherwise leave apply, save and link disabled.
            m_ready = m_valid = true;
            WriteCode();
        } else {
            m_inventory = GmItemGetAgentInventory(m_agent);
            if (m_inventory)
                ItemCliRequestEquipLoadout(m_inventory);
            else
                LogMsg(LOG_WARNING, "Template code: agent %u has no inventory", m_agent);
            // m_ready is still false, so this turns apply, save and link off until a loadout
            // arrives or a code is read.
            Evaluate();
        }
    } else {
        const wchar_t* name = param->name ? param->name : L"";
        if (*name)
            if (const FrameId summary = Child(TEMPLATES_CODE_CHILD_SUMMARY))
                FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_NAME, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, name, 0),
                             nullptr);
        // Without the flag, a notification from the name edit would already parse the code edit
        // while it is still empty.
        m_writing = true;  // the edits' change notifications wait for the read below
        if (const FrameId edit = Child(TEMPLATES_CODE_CHILD_NAME))
            CtlEditSetText(edit, name);
        if (const FrameId edit = Child(TEMPLATES_CODE_CHILD_CODE))
            CtlEditSetText(edit, param->code ? param->code : L"");
        m_writing = false;
        ReadCode();
    }
    // The agent's branch has not touched the summary yet. For equipment still on its way this
    // sends the null template, and LoadoutArrived refreshes it later.
    RefreshSummary();
    UiMsgSubscribe<UI_MSG_EQUIP_LOADOUT_RECEIVED>(id);
    UiMsgSubscribe<UI_MSG_PARTY_MEMBERSHIP_LOCKED>(id);
}

void Code::LoadoutArrived(uint32_t inventory) {
    // Lets through only the first arrival for the awaited inventory. Once m_ready is set, be it by
    // a loadout or by a code typed meanwhile, a late loadout cannot overwrite the data.
    if (!m_inventory || inventory != m_inventory || m_ready)
        return;
    ItemEquipLoadout loadout = {};
    // Nothing has changed yet, so a later message for the same inventory gets another try.
    if (!ItemCliGetEquipLoadout(inventory, &loadout))
        return;
    if (!TemplatesEquipFromLoadout(loadout, &m_equip)) {
        Evaluate();  // stays not ready: nothing to show or apply
        return;
    }
    // Set before WriteCode for the same reason as with skills: its Evaluate reads both flags.
    m_ready = m_valid = true;
    WriteCode();
    RefreshSummary();
}

// Goes from data to text only and leaves m_ready and m_valid to the caller. It does not refresh
// the summary either, so callers do that afterwards.
void Code::WriteCode() {
    TArray<wchar_t> code;
    if (Skills())
        AccountCliTemplateSkillToCode(m_skill, &code);
    else
        AccountCliTemplateEquipToCode(m_equip, &code);
    // Setting the text could otherwise come back as a change and make ReadCode parse the code that
    // was just written.
    m_writing = true;
    if (const FrameId edit = Child(TEMPLATES_CODE_CHILD_CODE))
        CtlEditSetText(edit, code.Ptr());
    m_writing = false;
    // Only the controlled character's own build gets a name suggested. The text comes back through
    // OnDecodedText, so the name may still be empty when Evaluate runs below; an empty name allows
    // no link.
    if (m_agent && m_agent == CharCliAgentGetControlled())
        FrameDecodeText(frameId,
                        TextEncodeParams(Skills() ? TEXT_OWN_SKILLS : TEXT_OWN_EQUIP, TEXT_PARAM_CODED1,
                                         m_agentName.c_str(), 0),
                        DECODE_KEY_NAME);
    Evaluate();
}

void Code::ReadCode() {
    const std::wstring text = EditText(TEMPLATES_CODE_CHILD_CODE);
    uint32_t           error = ACCOUNT_TEMPLATE_ERROR_NONE;
    m_valid = Skills() ? AccountCliTemplateSkillFromCode(text.c_str(), &m_skill, &error)
                       : AccountCliTemplateEquipFromCode(text.c_str(), &m_equip, &error);
    // A failed read clears both builds, so nothing the parser may have filled in halfway is left
    // behind, and neither is the previous build.
    if (!m_valid) {
        m_skill = {};
        m_equip = {};
    }
    // Set for a bad code too: the edit now decides what the dialog holds, and LoadoutArrived
    // ignores a loadout that comes later.
    m_ready = true;
    Evaluate();
    RefreshSummary();
}

void Code::Evaluate() {
    // Whether the build can be applied is judged for the controlled character and not for m_agent,
    // because the apply button acts on the former.
    const AgentId controlled = CharCliAgentGetControlled();
    bool          apply = false;
    // The party lock holds back skills only; equipment is left to its own test.
    if (m_valid && m_ready)
        apply = Skills() ? TemplatesSkillsCanApply(controlled, m_skill, nullptr) && !PartyCliIsMembershipLocked()
                         : TemplatesEquipmentCanApply(controlled, m_equip, nullptr, nullptr);
    // LinkText runs here just for its verdict and the text is dropped. Link makes the same tests,
    // so the button is enabled when a click would insert something.
    wchar_t    link[TEMPLATES_LINK_CHARS];
    const bool linkable = m_valid && m_ready && LinkText(link);
    const struct {
        int32_t code;
        bool    enabled;
    } states[] = {{TEMPLATES_CODE_CHILD_APPLY, apply},
                  {TEMPLATES_CODE_CHILD_SAVE, m_valid && m_ready},
                  {TEMPLATES_CODE_CHILD_LINK, linkable}};
    for (const auto& s : states)
        if (const FrameId button = Child(s.code))
            FrameEnable(button, s.enabled ? 1 : 0);
}

void Code::RefreshSummary() {
    const FrameId summary = Child(TEMPLATES_CODE_CHILD_SUMMARY);
    if (!summary)
        return;
    // Without an agent there is no title to build, and the summary keeps the name OnCreate may
    // have sent it.
    if (m_agent)
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TITLE,
                     TextEncodeParams(Skills() ? TEXT_TITLE_SKILLS : TEXT_TITLE_EQUIP, TEXT_PARAM_CODED1,
                                      m_agentName.c_str(), 0),
                     nullptr);
    // The payload is an untyped pointer, so the message and the structure must be chosen by the
    // same test.
    if (m_ready && m_valid)
        FrameSendMsg(summary, Skills() ? TEMPLATES_SUMMARY_MSG_SKILLS : TEMPLATES_SUMMARY_MSG_EQUIP,
                     Skills() ? (const void*)&m_skill : (const void*)&m_equip, nullptr);
    else
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TEMPLATE, (const void*)0, nullptr);
    // New contents can change the summary's height, and the rows and buttons are placed from that
    // height.
    FrameInvalidateLayout(frameId);
}

bool Code::LinkText(wchar_t* link) {
    TArray<wchar_t> code;
    if (Skills()) {
        // A copy, because replacing the skills in m_skill itself would also change what the
        // summary, apply and save work with.
        AccountTemplateDataSkill stored = m_skill;
        for (int32_t& skill : stored.skill)
            skill = (int32_t)TemplatesSkillStored((uint32_t)skill);
        AccountCliTemplateSkillToCode(stored, &code);
    } else {
        AccountCliTemplateEquipToCode(m_equip, &code);
    }
    // Read from the edit at each call, so the link carries the name as it stands now.
    const std::wstring name = EditText(TEMPLATES_CODE_CHILD_NAME);
    return TemplatesFormatLink(name.c_str(), code.Ptr(), link, TEMPLATES_LINK_CHARS);
}

void Code::Link() {
    // The message carries a pointer to this local buffer, which is gone once Link returns.
    wchar_t link[TEMPLATES_LINK_CHARS];
    if (m_valid && m_ready && LinkText(link))  // a link too long for the chat line is not inserted
        UiMsgBroadcast<UI_MSG_CHAT_INSERT_LINK>({link});
}

void Code::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    if (n->controlId == TEMPLATES_CODE_CHILD_CODE || n->controlId == TEMPLATES_CODE_CHILD_NAME) {
        // A change of the name matters as well, since it is part of the link: an empty name, or
        // one with ] or ; in it, turns the link button off.
        if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED && !m_writing) {
            // The agent's own build stays as built; a pasted code is read.
            if (n->controlId == TEMPLATES_CODE_CHILD_CODE || !m_agent)
                ReadCode();
            else
                Evaluate();
        }
        return;
    }
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    switch (n->controlId) {
    case TEMPLATES_CODE_CHILD_CLOSE:
        // Only announces the wish to close, naming the code dialog of its own type; the frame is
        // not closed here.
        UiMsgBroadcast<UI_MSG_TEMPLATE_CLOSE>({Skills() ? TEMPLATES_DIALOG_CODE_SKILL : TEMPLATES_DIALOG_CODE_EQUIP});
        break;
    case TEMPLATES_CODE_CHILD_APPLY:
        if (Skills())
            TemplatesSkillsApply(CharCliAgentGetControlled(), m_skill);
        else
            TemplatesEquipmentApply(CharCliAgentGetControlled(), m_equip);
        break;
    case TEMPLATES_CODE_CHILD_SAVE: {
        // The 0 or 1 goes with the pointer filled in below. That pointer leads to a member of this
        // dialog, so it holds only as long as the dialog does.
        UiMsgTemplateOpen open = {Skills() ? 0u : 1u, 0};
        if (Skills())
            open.skill = &m_skill;
        else
            open.equip = &m_equip;
        UiMsgBroadcast<UI_MSG_TEMPLATE_SAVE_OPEN>(&open);
        break;
    }
    case TEMPLATES_CODE_CHILD_LINK: Link(); break;
    }
}

// Takes the largest of three needs: the summary, the wider label with its gap and the least edit
// width, and four buttons with three gaps. With a summary of 250, a label of 60 and half 8 these
// are 250, 368 and 424, so the result is 424.
float Code::Width() {
    float         width = 0;
    const FrameId summary = Child(TEMPLATES_CODE_CHILD_SUMMARY);
    if (summary) {
        const float limit = Skills() ? SKILL_SUMMARY_MAX_WIDTH : 0;
        width = FrameMeasure(summary, {limit, 0}).x;
    }
    const float half = FrameGetStyleLineHeight(0) / 2;
    for (int32_t label : {TEMPLATES_CODE_CHILD_CODE_LABEL, TEMPLATES_CODE_CHILD_NAME_LABEL})
        if (const FrameId l = Child(label))
            width = fmaxf(width, FrameMeasureUnbounded(l).x + half + EDIT_MIN_WIDTH);
    return fmaxf(width, 4 * BUTTON_WIDTH + 3 * half);
}

// Stacks summary, code row, name row and buttons from y 0 on and returns the total height. With
// `place` false it only adds up the heights, so both modes must take the same steps.
float Code::Arrange(float width, bool place) {
    const float half = FrameGetStyleLineHeight(0) / 2;
    float       y = 0;
    if (const FrameId summary = Child(TEMPLATES_CODE_CHILD_SUMMARY)) {
        const float h = FrameMeasure(summary, {width, 0}).y;
        if (place)
            FrameSetRect(summary, {0, 0}, {width, h});
        y = h;
    }
    // The wider label sets the column for both rows, so that the two edits line up.
    float labelWidth = 0;
    for (int32_t label : {TEMPLATES_CODE_CHILD_CODE_LABEL, TEMPLATES_CODE_CHILD_NAME_LABEL})
        if (const FrameId l = Child(label))
            labelWidth = fmaxf(labelWidth, FrameMeasureUnbounded(l).x);
    for (const auto& row : {std::pair<int32_t, int32_t>{TEMPLATES_CODE_CHILD_CODE_LABEL, TEMPLATES_CODE_CHILD_CODE},
                            std::pair<int32_t, int32_t>{TEMPLATES_CODE_CHILD_NAME_LABEL, TEMPLATES_CODE_CHILD_NAME}}) {
        y += half;
        const FrameId label = Child(row.first), edit = Child(row.second);
        // With labels of 50 and 60 and half 8, both edits start at x 68; in a width of 424 that
        // leaves them 356.
        const float   editX = labelWidth + half;
        // The row is as high as the taller of the two, and label and edit both get that height.
        const float   h = fmaxf(label ? FrameMeasureUnbounded(label).y : 0,
                                edit ? FrameMeasure(edit, {width - editX, 0}).y : 0);
        if (place) {
            if (label)
                FrameSetRect(label, {0, y}, {labelWidth, h});
            if (edit)
                FrameSetRect(edit, {editX, y}, {fmaxf(width - editX, 0), h});
        }
        y += h;
    }
    y += half;
    float height = 0;
    // The right edge of the next button, moving left. At width 424 with half 8 the buttons start
    // at x 324, 216 and 108, which leaves the first 100 units to the link button. A missing button
    // takes no space, as `right` then stays put.
    float right = width;
    for (int32_t code : {TEMPLATES_CODE_CHILD_CLOSE, TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_CODE_CHILD_APPLY}) {
        const FrameId button = Child(code);
        if (!button)
            continue;
        const float h = FrameMeasureUnbounded(button).y;
        if (place)
            FrameSetRect(button, {right - BUTTON_WIDTH, y}, {BUTTON_WIDTH, h});
        right -= BUTTON_WIDTH + half;
        height = fmaxf(height, h);
    }
    // Starts at the left edge and grows with its text, with BUTTON_WIDTH as the least width; the
    // other three keep the fixed width.
    if (const FrameId link = Child(TEMPLATES_CODE_CHILD_LINK)) {
        const Vec2 size = FrameMeasureUnbounded(link);
        if (place)
            FrameSetRect(link, {0, y}, {fmaxf(size.x, BUTTON_WIDTH), size.y});
        height = fmaxf(height, size.y);
    }
    return y + height;
}

}  // namespace

bool TemplatesFormatLink(const wchar_t* name, const wchar_t* code, wchar_t* out, unsigned chars) {
    // These failures leave `out` untouched. The ones further down leave an empty string, because
    // the first character is cleared in between.
    if (!ALWAYS_TEXT(out && chars, "out") || !name || !code)
        return false;
    out[0] = 0;
    const size_t nameLength = wcslen(name), codeLength = wcslen(code);
    // Both characters mark off parts of the link, so one inside the name or the code would make it
    // split in the wrong place. An empty name is refused as well.
    if (!nameLength || nameLength > NAME_CHARS || wcspbrk(name, L"];") || wcspbrk(code, L"];"))
        return false;
    // "[" name ";" code "]" and the terminator.
    const size_t length = nameLength + codeLength + 3;
    // The 3 covers the two brackets and the semicolon, and the terminator is the extra 1. A name
    // of 5 and a code of 10 characters give 18, so `out` needs room for 19.
    if (length >= TEMPLATES_LINK_CHARS || length + 1 > chars)
        return false;
    StrPrintf(out, chars, L"[%s;%s]", name, code);
    return true;
}

int32_t TemplatesCodeProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Code>(hdr, payload, reply);
}
