/*
 * Lets the player type a name under the rules of a chosen mode and shows, as they type, which
 * rules it meets. NameCreator owns the mode list, the edit field and the rule lines; a change in
 * either input ends in Validate, which spreads one result over the highlights, the characters left
 * and the lines. NameRuleLine judges nothing and shows only the mode and outcome sent to it.
 * RebuildRules and Validate walk the same rule table, so after a mode change the lines must be
 * rebuilt before validation looks for them. The parent is notified last and then asks for the
 * name, length or validity by message.
 */
#include "vx/ui/uinamecreator.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/gamelib/gmname.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"

#include <wchar.h>

namespace {

constexpr uint32_t CHILD_STYLE = 0x300;
constexpr uint32_t EDIT_STYLE_NAME = 0x92E300;  // capitalised words of letters and digits
constexpr uint32_t EDIT_STYLE_TAG = 0x922300;   // as typed
constexpr uint32_t RULE_TEXT_STYLE = 0x20300;
// A child placed with the stack flags uses up height from the top, so the next one lands below it.
// The row flags use up width from the left, which puts a rule's text to the right of its icon.
constexpr uint32_t STACK_FLAGS = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_V;
constexpr uint32_t ROW_FLAGS = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;
// Ties the combined flags to fixed numbers, so a change in the frame flags stops the build instead
// of moving the controls.
static_assert(STACK_FLAGS == 276 && ROW_FLAGS == 134, "the name creator's placements");
constexpr float EDIT_MAX_WIDTH = 250;

// What validation reads of the edit text and writes of its marked copy,
// the terminator included.
constexpr uint32_t NAME_BUFFER = 33;

constexpr uint32_t TEXT_EMPTY = 100298, TEXT_NO_MODE = 3, TEXT_MODES_LABEL = 1165;
constexpr uint32_t TEXT_LEFT = 1171, TEXT_NONE_LEFT = 1172, TEXT_TOO_LONG = 1173;

// The rule lines: a mode's rule flag shows on the line of the first row
// whose mask meets the flags left, and takes the row's whole mask with it.
struct RuleRow {
    // May hold several flags, which then share one line.
    uint32_t mask;
    // Selects the wording in RuleLineText and, added to UI_NAME_CREATOR_CHILD_RULE_FIRST, the
    // child code of the line.
    uint32_t check;
};
// The order on screen follows the check numbers and not this table, because Stack goes through the
// child codes in rising order. The last row shows one line whether a mode forbids foreign
// characters, digits or both.
constexpr RuleRow RULE_ROWS[] = {
    {NAME_RULE_FLAG_MAXIMUM_CHARS, 0},
    {NAME_RULE_FLAG_MINIMUM_CHARS, 1},
    {NAME_RULE_FLAG_NATIVE_CHAR, 3},
    {NAME_RULE_FLAG_TWO_WORDS, 4},
    {NAME_RULE_FLAG_NO_BLANKS, 5},
    {NAME_RULE_FLAG_NO_FOREIGN_CHARS | NAME_RULE_FLAG_NO_DIGITS, 2},
};

// Calls fn(row) for each row a mode's flags show, in table order; a flag no
// row covers fails its check and ends the walk.
template <class Fn> void ForEachRule(uint32_t flags, Fn fn) {
    // Each pass clears at least one flag, so the walk ends. With the minimum length and no-digits
    // flags set, the first pass calls fn for check 1, the second for check 2, and nothing is left.
    while (flags) {
        const RuleRow* row = nullptr;
        for (const RuleRow& r : RULE_ROWS) {
            if (r.mask & flags) {
                row = &r;
                break;
            }
        }
        // A flag without a row would never be cleared, so going on would loop for ever as well as
        // use a null row.
        if (!ALWAYS_TEXT(row, "consumedNameRuleFlags"))
            return;
        fn(*row);
        flags &= ~row->mask;
    }
}

// Guild names share the rules of character names; only tags have a set of their own.
uint32_t ModeRules(uint32_t creatorType, uint32_t mode) {
    return creatorType == UI_NAME_CREATOR_GUILD_TAG ? GmGuildTagRules(mode) : GmNameGetRules(mode);
}

// Unlike the rules, the lengths differ for all three kinds, so guild names have a case here too.
// Any other type gets the character limits.
void LengthLimits(uint32_t creatorType, uint32_t mode, unsigned* shortest, unsigned* longest) {
    switch (creatorType) {
    case UI_NAME_CREATOR_GUILD_NAME: GmGuildNameGetLengthLimits(mode, shortest, longest); break;
    case UI_NAME_CREATOR_GUILD_TAG: GmGuildTagGetLengthLimits(mode, shortest, longest); break;
    default: GmNameGetLengthLimits(mode, shortest, longest); break;
    }
}

// ---- Rule line ----------------------------------------------------------------

constexpr uint32_t RULE_ART = 157942;
// Positions in the image list that NameRuleLine builds for the whole class.
constexpr uint32_t RULE_ICON_PASSED = 1, RULE_ICON_FAILED = 3;
constexpr uint32_t RULE_LIST_TEX_OP = 7, RULE_LIST_FLAGS = 26;

// Indexed by mode. Each entry is the wording for a rule not met, and the id after it is the
// wording for the rule met: 1193 and 1194 belong to the first mode.
const uint32_t s_characterTexts[NAME_MODES] = {1193, 1195, 1197, 1199, 1201};
// A 0 marks a mode without a native-script rule; RuleLineText tests for it before using the entry.
const uint32_t s_nativeTexts[NAME_MODES] = {18430, 1185, 0, 1187, 1189};

struct RuleText {
    uint32_t textId;
    int32_t  param;  // -1: none
};

// Picks the wording for a rule not met and moves one id on when it is met. For check 0 with a
// longest name of 19, the result is text 1179 with 19, or 1180 with 19 once passed.
RuleText RuleLineText(uint32_t check, uint32_t creatorType, uint32_t mode, bool passed) {
    // NAME_MODES stands for no mode yet. Leaving here keeps it from indexing the tables and from
    // having its text id moved on by passed.
    if (mode >= NAME_MODES)
        return {TEXT_NO_MODE, -1};
    unsigned shortest = 0, longest = 0;
    // The two-word text is the starting value, so it remains when a case below finds no wording of
    // its own.
    RuleText t = {1191, -1};
    switch (check) {
    case 0:
        LengthLimits(creatorType, mode, &shortest, &longest);
        t = {1179, (int32_t)longest};
        break;
    case 1:
        LengthLimits(creatorType, mode, &shortest, &longest);
        t = {1181, (int32_t)shortest};
        break;
    case 2:
        // Korean guild tags have a wording of their own; every other pairing takes the entry for
        // its mode.
        t.textId = mode == NAME_MODE_KOR && creatorType == UI_NAME_CREATOR_GUILD_TAG ? 1203 : s_characterTexts[mode];
        break;
    case 3:
        // English has no native-script rule: its line falls back to the two-word text.
        if (ALWAYS_TEXT(s_nativeTexts[mode], "No valid case for switch variable 'm_nameMode'"))
            t.textId = s_nativeTexts[mode];
        break;
    case 4: t.textId = 1191; break;
    case 5: t.textId = 1205; break;
    default: ALWAYS_TEXT(false, "No valid case for switch variable 'm_rulesCheck'"); break;
    }
    // Relies on the text table keeping each met wording directly after its unmet one, so a new
    // rule text must be added as such a pair.
    if (passed)
        ++t.textId;
    return t;
}

// One rule as an icon and a text. The image list is shared by all lines: it is made when the class
// starts and closed when the class ends, not with a single line.
class NameRuleLine : public UiCtlBase {
public:
    static void OnClassInit() {
        // A 64 by 64 picture cut into 32 by 32 cells gives two across and two down, the four
        // images asked for. The icon numbers must therefore stay between 0 and 3.
        if (ALWAYS_TEXT(!sm_imageList, "!sm_imageList"))
            sm_imageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, RULE_LIST_TEX_OP, RULE_LIST_FLAGS,
                                                       Coord2u{32, 32}, Coord2u{64, 64},
                                                       UiArtName(RULE_ART).c_str(), 4);
    }
    static void OnClassTerm() {
        if (ALWAYS_TEXT(sm_imageList, "sm_imageList"))
            HandleClose(sm_imageList);
        // Cleared so that a later class start finds no list and passes its own check.
        sm_imageList = nullptr;
    }

    void OnCreate(const FrameMsgCreate* create) override {
        // The record is a local variable of RebuildRules, so its fields are copied now and the
        // pointer is not kept.
        const UiNameRuleLineCreate* record = create ? (const UiNameRuleLineCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(record, "msg.createParam"))
            return;
        m_creatorType = record->creatorType;
        m_check = record->ruleCheck;
        // A type outside the range is reported and replaced by the character type. A check outside
        // the range is reported but kept, and RuleLineText then answers with its starting text.
        if (!ALWAYS_TEXT(m_creatorType < UI_NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES"))
            m_creatorType = UI_NAME_CREATOR_CHARACTER;
        ALWAYS_TEXT(m_check < UI_NAME_RULE_CHECKS, "m_rulesCheck < RULE_CHECKS");
        const FrameId id = frameId;
        FrameCreate(id, CHILD_STYLE, UI_NAME_RULE_CHILD_ICON, CtlImageListProc, 0, nullptr);
        // The frame is tested again after each child is created, and nothing more is done with it
        // once it is gone.
        if (FrameIsValid(id))
            FrameCreate(id, RULE_TEXT_STYLE, UI_NAME_RULE_CHILD_TEXT, CtlTextProc, 0, nullptr);
        if (FrameIsValid(id)) {
            UpdateIcon();
            UpdateText();
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        const uint32_t value = (uint32_t)(uintptr_t)payload;
        if (msgId == UI_NAME_RULE_MSG_SET_MODE) {
            *answered = true;
            // NAME_MODES itself is accepted and means no mode. The text is rebuilt only when the
            // value differs from the current one.
            if (ALWAYS_TEXT(value <= NAME_MODES, "nameMode <= NAME_MODES") && value != m_mode) {
                m_mode = value;
                UpdateText();
            }
            return 1;
        }
        if (msgId == UI_NAME_RULE_MSG_SET_PASSED) {
            *answered = true;
            // Any value other than 0 counts as passed. Both children change, because the wording
            // depends on the outcome as much as the icon does.
            if ((value != 0) != m_passed) {
                m_passed = value != 0;
                UpdateIcon();
                UpdateText();
            }
            return 1;
        }
        return 0;
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = {0, 0, l->width, l->height};
        // The order matters: the icon takes its width first and the text gets what remains.
        for (int32_t code : {UI_NAME_RULE_CHILD_ICON, UI_NAME_RULE_CHILD_TEXT})
            if (const FrameId child = FrameGetChild(frameId, code))
                FrameMarginsPlace(child, ROW_FLAGS, &m, nullptr);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        FrameRectF m = {0, 0, measure->width, measure->height};
        Vec2 occupied = {0, 0};
        // Goes through the same children with the same flags as OnLayout, so the size reported is
        // the size the layout will use.
        for (int32_t code : {UI_NAME_RULE_CHILD_ICON, UI_NAME_RULE_CHILD_TEXT})
            if (const FrameId child = FrameGetChild(frameId, code))
                FrameMarginsMeasure(child, ROW_FLAGS, &m, &occupied, nullptr);
        *measure->result = occupied;
        Answer(0);
    }

private:
    void UpdateIcon() {
        if (const FrameId icon = FrameGetChild(frameId, UI_NAME_RULE_CHILD_ICON))
            CtlImageListSet(icon, sm_imageList, (int32_t)(m_passed ? RULE_ICON_PASSED : RULE_ICON_FAILED));
    }
    void UpdateText() {
        const FrameId text = FrameGetChild(frameId, UI_NAME_RULE_CHILD_TEXT);
        if (!text)
            return;
        const RuleText t = RuleLineText(m_check, m_creatorType, m_mode, m_passed);
        // A negative parameter means the text has no number to fill in; a length limit is passed
        // along as its first number.
        CtlTextSetCodedText(text, t.param < 0 ? TextEncode(t.textId)
                                              : TextEncodeParams(t.textId, TEXT_PARAM_NUM1, (uint32_t)t.param, 0));
    }

    static inline HFrameImageList sm_imageList = nullptr;
    uint32_t m_creatorType = UI_NAME_CREATOR_CHARACTER;
    uint32_t m_check = 0;
    // No real mode equals this value, so the first one sent differs from it and brings the text up
    // to date.
    uint32_t m_mode = NAME_MODES;  // none yet
    bool     m_passed = false;
};

// ---- Name creator -----------------------------------------------------------

const wchar_t* ModeText(uint32_t mode) {
    static const uint32_t texts[NAME_MODES] = {1166, 1167, 1168, 1169, 1170};
    if (!ALWAYS_TEXT(mode < NAME_MODES, "TEXTSTRS != nameModeTextStr"))
        return TextEncode(TEXT_EMPTY);
    return TextEncode(texts[mode]);
}

// The mode's hint, or 0 for none.
uint32_t ModeHint(uint32_t mode) {
    // The first mode has no hint, and its 0 reads the same as the answer for a mode out of range.
    static const uint32_t hints[NAME_MODES] = {0, 1175, 1176, 1177, 1178};
    return mode < NAME_MODES ? hints[mode] : 0;
}

// The type is fixed at creation, while the mode is not stored: SelectedMode reads it from the list
// whenever it is needed, so the two cannot drift apart.
class NameCreator : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // A plain integer, never a pointer.
        const uintptr_t type = create ? create->createParam : 0;
        // The range is tested at full pointer width before the cast. On a 64-bit build 0x100000001
        // would otherwise shrink to 1 and pass for a real type.
        m_type = ALWAYS_TEXT(type < UI_NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES")
                     ? (uint32_t)type
                     : UI_NAME_CREATOR_CHARACTER;
        const FrameId self = frameId;
        const FrameId modes = FrameCreate(self, CHILD_STYLE, UI_NAME_CREATOR_CHILD_MODES, UiCtlDropListProc, 0, nullptr);
        const uint32_t editStyle = m_type == UI_NAME_CREATOR_GUILD_TAG ? EDIT_STYLE_TAG : EDIT_STYLE_NAME;
        FrameCreate(self, editStyle, UI_NAME_CREATOR_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        FrameCreate(self, CHILD_STYLE, UI_NAME_CREATOR_CHILD_HINT, CtlTextProc, 0, nullptr);
        const FrameId label = FrameCreate(self, CHILD_STYLE, UI_NAME_CREATOR_CHILD_MODES_LABEL, CtlTextProc, 0, nullptr);
        FrameCreate(self, CHILD_STYLE, UI_NAME_CREATOR_CHILD_LEFT, CtlTextMlProc, 0, nullptr);
        // The steps below need the frame, the list and the label. Leaving early keeps m_valid
        // false, so the name counts as not valid.
        if (!FrameIsValid(self) || !modes || !label)
            return;
        CtlTextSetCodedText(label, TextEncode(TEXT_MODES_LABEL));

        const int territory = LinksGet<UiLinks>().gcGetHomeTerritory();
        unsigned count = 0;
        // The player's home territory decides which modes are offered, and tags draw on a separate
        // list from names.
        const unsigned* list = m_type == UI_NAME_CREATOR_GUILD_TAG ? GmNativeNameMode(territory, &count)
                                                                   : GmNameModesOfTerritory(territory, &count);
        ALWAYS_TEXT(list, "nameModes");
        ALWAYS_TEXT(count, "nameModeCount");
        // The mode is stored as the item's data because its place in the list says nothing about
        // it: item 0 may hold any mode. SelectedMode reads the data back.
        for (unsigned i = 0; list && i < count; ++i)
            CtlDropListAddItem(modes, ModeText(list[i]), list[i]);
        // Has to come before the three calls at the end, which all work from the selected mode.
        CtlDropListSetSelection(modes, 0);
        // With a single mode there is nothing to choose. The label's visibility also tells Stack
        // to leave out the list and its space.
        if (count == 1) {
            FrameShow(modes, 0);
            FrameShow(label, 0);
        }
        // Rules first, because Validate expects a line for each rule of the mode.
        RebuildRules();
        UpdateHint();
        Validate();
    }
    void OnEnable(uintptr_t enable) override {
        // Covers the rule lines along with the fixed children; codes that have no child yet are
        // skipped.
        for (int32_t code = 0; code < UI_NAME_CREATOR_CHILD_RULE_TERM; ++code)
            if (const FrameId child = FrameGetChild(frameId, code))
                FrameEnable(child, (int)enable);
    }
    void OnFocus(uintptr_t gained) override {
        // The control takes no typing itself, so focus is passed on to the edit field.
        if (gained)
            if (const FrameId edit = FrameGetChild(frameId, UI_NAME_CREATOR_CHILD_EDIT))
                FrameSetFocus(edit);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        // A new mode changes the rules and the hint as well as the verdict, while an edit changes
        // only the verdict. Notifications from other children end at the return below.
        if (n->controlId == UI_NAME_CREATOR_CHILD_MODES && n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED) {
            RebuildRules();
            UpdateHint();
        } else if (n->controlId != UI_NAME_CREATOR_CHILD_EDIT || n->notifyId != CTL_EDIT_NOTIFY_CHANGED) {
            return;
        }
        // Runs before the parent is told, so a parent that asks for validity inside its handler
        // gets the answer for the new text.
        Validate();
        if (FrameIsValid(frameId))
            FrameNotify(frameId, UI_NAME_CREATOR_NOTIFY_CHANGED, 0, 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId edit = FrameGetChild(frameId, UI_NAME_CREATOR_CHILD_EDIT);
        switch (msgId) {
        case UI_NAME_CREATOR_MSG_GET_NAME: {
            *answered = true;
            // The payload is the size of the buffer and the reply is the buffer. A missing buffer
            // or a size of 0 answers 0 and writes nothing.
            const uint32_t size = (uint32_t)(uintptr_t)payload;
            wchar_t* dest = (wchar_t*)reply;
            if (!ALWAYS_TEXT(dest, "dest") || !size)
                return 0;
            // Leaves an empty string when the edit field does not exist.
            dest[0] = 0;
            if (edit)
                CtlEditGetText(edit, size, dest);
            return 1;
        }
        case UI_NAME_CREATOR_MSG_GET_LENGTH:
            *answered = true;
            if (!ALWAYS_TEXT(reply, "textLen"))
                return 0;
            *(uint32_t*)reply = edit ? CtlEditGetLength(edit) : 0;
            return 1;
        // Answers from the last Validate and does not check the text again.
        case UI_NAME_CREATOR_MSG_IS_VALID:
            *answered = true;
            if (!ALWAYS_TEXT(reply, "nameIsValid"))
                return 0;
            *(uint32_t*)reply = m_valid ? 1 : 0;
            return 1;
        default: return 0;
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // The space still free. Stack cuts it down from the top as it places each child.
        FrameRectF m = {0, 0, l->width, l->height};
        Stack(&m, nullptr, false);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        FrameRectF m = {0, 0, measure->width, measure->height};
        Vec2 occupied = {0, 0};
        Stack(&m, &occupied, true);
        *measure->result = occupied;
        Answer(0);
    }

private:
    uint32_t SelectedMode() const {
        const FrameId modes = FrameGetChild(frameId, UI_NAME_CREATOR_CHILD_MODES);
        // A missing list or an empty selection becomes NAME_MODES, which fails the check below and
        // yields English, so callers get a mode that is safe to index with.
        const int32_t index = modes ? CtlDropListGetSelection(modes) : -1;
        const uint32_t mode = index >= 0 ? CtlDropListGetItemData(modes, (uint32_t)index) : NAME_MODES;
        return ALWAYS_TEXT(mode < NAME_MODES, "nameMode < NAME_MODES") ? mode : NAME_MODE_ENGLISH;
    }

    // Shows the lines of the mode's rules; lines of rules it lacks stay, hidden.
    void RebuildRules() {
        const FrameId self = frameId;
        // Hides every line first, so that only those the new mode asks for are shown again.
        for (int32_t code = UI_NAME_CREATOR_CHILD_RULE_FIRST; code < UI_NAME_CREATOR_CHILD_RULE_TERM; ++code)
            if (const FrameId line = FrameGetChild(self, code))
                FrameShow(line, 0);
        const uint32_t mode = SelectedMode();
        ForEachRule(ModeRules(m_type, mode), [&](const RuleRow& row) {
            const int32_t code = UI_NAME_CREATOR_CHILD_RULE_FIRST + (int32_t)row.check;
            FrameId line = FrameGetChild(self, code);
            if (line) {
                FrameShow(line, 1);
                // A line kept from an earlier mode may have been disabled along with the control,
                // so it is enabled as well as shown.
                FrameEnable(line, 1);
            } else {
                const UiNameRuleLineCreate record = {row.check, m_type};
                line = FrameCreate(self, CHILD_STYLE, code, UiNameRuleLineProc, (uintptr_t)&record, nullptr);
            }
            // Old and new lines alike get the mode, since a new one starts with none and a kept
            // one holds the previous mode. The outcome is left to the Validate call that follows.
            if (line)
                FrameSendMsg(line, UI_NAME_RULE_MSG_SET_MODE, (const void*)(uintptr_t)mode, nullptr);
        });
        // The number of visible lines may have changed, and with it the height.
        FrameInvalidateLayout(self);
    }

    void UpdateHint() {
        const FrameId hint = FrameGetChild(frameId, UI_NAME_CREATOR_CHILD_HINT);
        if (!hint)
            return;
        // Tags show no hint in any mode.
        const uint32_t text = m_type == UI_NAME_CREATOR_GUILD_TAG ? 0 : ModeHint(SelectedMode());
        if (text)
            CtlTextSetCodedText(hint, TextEncode(text));
        const int show = text != 0;
        // A new layout is asked for only when the hint appears or disappears, not when its wording
        // changes.
        if ((FrameIsShown(hint) != 0) != (show != 0)) {
            FrameShow(hint, show);
            FrameInvalidateLayout(frameId);
        }
    }

    void Validate() {
        const FrameId self = frameId;
        const FrameId edit = FrameGetChild(self, UI_NAME_CREATOR_CHILD_EDIT);
        if (!edit)
            return;
        const uint32_t mode = SelectedMode();
        // Both start zeroed, so they are terminated strings even if a call below writes nothing.
        wchar_t name[NAME_BUFFER] = {}, marked[NAME_BUFFER] = {};
        CtlEditGetText(edit, NAME_BUFFER, name);
        unsigned failed = 0, vacant = 0;
        switch (m_type) {
        case UI_NAME_CREATOR_GUILD_NAME: GmGuildNameValidate(marked, name, NAME_BUFFER, mode, &failed, &vacant); break;
        case UI_NAME_CREATOR_GUILD_TAG: GmGuildTagValidate(marked, name, NAME_BUFFER, mode, &failed, &vacant); break;
        default: GmNameValidate(marked, name, NAME_BUFFER, mode, &failed, &vacant); break;
        }

        // Every character that breaks a rule, and every one past the marked copy.
        const uint32_t length = CtlEditGetLength(edit);
        // The field may hold more text than the marked copy, and the scan stops at the buffer's
        // end. For five characters typed and a marked copy of "ab#d", the flags become 0, 0, 1, 0,
        // 1: the third breaks a rule and the fifth lies past the copy.
        const size_t markedLength = wcsnlen(marked, NAME_BUFFER);
        TArray<uint32_t> highlights;
        highlights.SetCount(length);
        for (uint32_t i = 0; i < length; ++i)
            highlights[i] = i >= markedLength || marked[i] == L'#';
        CtlEditSetHighlights(edit, length, highlights.Ptr());

        if (const FrameId left = FrameGetChild(self, UI_NAME_CREATOR_CHILD_LEFT)) {
            // A name that is too long outranks the count. Otherwise 3 vacant places show the text
            // with a 3, and 0 shows that none are left.
            const wchar_t* text = (failed & NAME_FAIL_TOO_LONG) ? TextEncode(TEXT_TOO_LONG)
                                  : vacant ? TextEncodeParams(TEXT_LEFT, TEXT_PARAM_NUM1, (uint32_t)vacant, 0)
                                           : TextEncode(TEXT_NONE_LEFT);
            FrameSendMsg(left, CTL_TEXTML_MSG_SET_CODED_TEXT, text, nullptr);
        }
        // The walk RebuildRules made for the same mode, so each row should have its line. A row
        // with two flags passes only if neither of them failed.
        ForEachRule(ModeRules(m_type, mode), [&](const RuleRow& row) {
            const FrameId line = FrameGetChild(self, UI_NAME_CREATOR_CHILD_RULE_FIRST + (int32_t)row.check);
            if (ALWAYS_TEXT(line, "childFrameId"))
                FrameSendMsg(line, UI_NAME_RULE_MSG_SET_PASSED, (const void*)(uintptr_t)!(row.mask & failed), nullptr);
        });
        // Tests every failure bit, so a failure that no rule line shows still makes the name
        // invalid.
        m_valid = failed == 0;
    }

    // The vertical stack: the mode list under its label, the edit field, the
    // characters left, the hint, then the rule lines.
    void Stack(FrameRectF* m, Vec2* occupied, bool measure) {
        const FrameId self = frameId;
        // The unit for the gaps: at a line height of 20, a quarter is 5, a half is 10 and a full
        // line is 20.
        const float line = FrameGetLineHeight(self);
        // Measuring and placing share this one sequence, so a change in order or spacing reaches
        // both and the reported size keeps matching the layout. Occupied is null when placing and
        // is not used then.
        auto place = [&](FrameId child, FrameMarginsParams* params) {
            if (measure)
                FrameMarginsMeasure(child, STACK_FLAGS, m, occupied, params);
            else
                FrameMarginsPlace(child, STACK_FLAGS, m, params);
        };
        auto gap = [&](float distance) {
            if (measure)
                FrameMarginsInsetAccum(distance, FRAME_MARGINS_TOP, m, occupied);
            else
                FrameMarginsInset(distance, FRAME_MARGINS_TOP, m);
        };
        // Decides for the mode list too: with the label hidden, neither takes space and the gap
        // goes as well.
        const FrameId label = FrameGetChild(self, UI_NAME_CREATOR_CHILD_MODES_LABEL);
        if (label && FrameIsShown(label)) {
            place(label, nullptr);
            if (const FrameId modes = FrameGetChild(self, UI_NAME_CREATOR_CHILD_MODES))
                place(modes, nullptr);
            gap(line / 4);
        }
        if (const FrameId edit = FrameGetChild(self, UI_NAME_CREATOR_CHILD_EDIT)) {
            FrameMarginsParams params = {};
            // Caps the field's width at EDIT_MAX_WIDTH however wide the control is.
            params.inputMask = FrameMarginsParams::INPUT_WIDTH_MAX;
            params.width = EDIT_MAX_WIDTH;
            place(edit, &params);
            gap(line / 2);
        }
        if (const FrameId left = FrameGetChild(self, UI_NAME_CREATOR_CHILD_LEFT))
            place(left, nullptr);
        const FrameId hint = FrameGetChild(self, UI_NAME_CREATOR_CHILD_HINT);
        if (hint && FrameIsShown(hint)) {
            gap(line);
            place(hint, nullptr);
        }
        for (int32_t code = UI_NAME_CREATOR_CHILD_RULE_FIRST; code < UI_NAME_CREATOR_CHILD_RULE_TERM; ++code) {
            const FrameId rule = FrameGetChild(self, code);
            // Hidden lines keep their frames but take no space, not even a gap.
            if (rule && FrameIsShown(rule)) {
                gap(line / 2);
                place(rule, nullptr);
            }
        }
    }

    uint32_t m_type = UI_NAME_CREATOR_CHARACTER;
    // Starts false, so the name counts as not valid until the first Validate has run.
    bool     m_valid = false;
};

}  // namespace

int32_t UiNameCreatorProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NameCreator>(hdr, payload, reply);
}

int32_t UiNameRuleLineProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NameRuleLine>(hdr, payload, reply);
}
