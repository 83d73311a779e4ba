/*
 * Folding categories and the list that groups them. A category builds a header and a row list,
 * applies its bit of a shared fold mask to what is shown, and passes row selection and activation
 * up as notices. The grouped list creates categories on demand, orders them by a sort key held in
 * the frame's user data, and keeps one selection across them by clearing the others. Removing a
 * row can empty its category, which is then dropped unless the kind is kept.
 */
#include "vx/ui/game/guild/guildgroup.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlgroupheader.h"

#include <math.h>

namespace {

constexpr uint32_t TEXT_NONE = 100298;
// The fold mask has 32 bits. A larger key maps to 0, so that category reads as open and folding it
// changes no other category's bit.
constexpr uint32_t MAX_KEY_BIT = 31;
constexpr float    INDENT = 16, LINE = 16;

// A key from the server is bounded before it becomes a bit.
uint32_t KeyBit(uint32_t key) { return key <= MAX_KEY_BIT ? 1u << key : 0; }

// Categories by their sort key (the user data).
int CategoryAfter(FrameId a, FrameId b) { return FrameGetUserData(a) > FrameGetUserData(b) ? 1 : 0; }

}  // namespace

// The answer starts at 0, so a frame that leaves the reply alone counts as "no" too.
uint32_t GuildAsk(FrameId frame, uint32_t msgId, const void* payload) {
    uint32_t answer = 0;
    if (frame)
        FrameSendMsg(frame, msgId, payload, &answer);
    return answer;
}

// ---- a category ----

void GuildCategoryBase::CreateParts(CtlFrameListSortProc after) {
    // TEXT_NONE stands in until SetTitle names the header. m_key must be set before this runs,
    // because Collapsed reads the fold bit by it.
    const UiGroupHeaderCreate header = {TextEncode(TEXT_NONE)};
    if (const FrameId h = FrameCreate(frameId, 0, GUILD_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc, (uintptr_t)&header, nullptr))
        FrameSendMsg(h, UI_GROUP_HEADER_MSG_SET_OPEN, (const void*)(uintptr_t)(Collapsed() ? 0 : 1), nullptr);
    if (const FrameId rows = FrameCreate(frameId, 0, GUILD_CATEGORY_CHILD_ROWS, CtlFrameListSelectProc, 0, nullptr))
        CtlFrameListSetSortHandler(rows, after);
}

bool GuildCategoryBase::Collapsed() const {
    const uint32_t* mask = FoldMask();
    return mask && (*mask & KeyBit(m_key));
}

// Applies the state already in the mask and does not flip it, so the mask is written first. The
// header is left out because it is what opens the category again.
void GuildCategoryBase::Fold() {
    const bool open = !Collapsed();
    for (int32_t code : {GUILD_CATEGORY_CHILD_INVITE, GUILD_CATEGORY_CHILD_ROWS, GUILD_CATEGORY_CHILD_NOTE})
        if (const FrameId child = Child(code))
            FrameShow(child, open ? 1 : 0);
    Relayout();
}

void GuildCategoryBase::Relayout() {
    // Folding changes the height as well as the places of the children, so both layout and size
    // are invalidated.
    FrameInvalidateLayout(frameId);
    FrameInvalidateSize(frameId);
}

void GuildCategoryBase::SetTitle(const wchar_t* coded) {
    if (const FrameId header = Child(GUILD_CATEGORY_CHILD_HEADER))
        FrameSendMsg(header, UI_GROUP_HEADER_MSG_SET_NAME, coded, nullptr);
}

void GuildCategoryBase::SetNote(uint32_t text) {
    FrameId note = Child(GUILD_CATEGORY_CHILD_NOTE);
    // Text 0 destroys the note instead of blanking it, so the arrangement leaves no gap for it.
    if (!text) {
        if (note)
            FrameDestroy(note);
        return;
    }
    // Only a note made just now needs hiding in a folded category; an older one was handled by
    // Fold.
    if (!note && (note = FrameCreate(frameId, 0, GUILD_CATEGORY_CHILD_NOTE, CtlTextMlProc, 0, nullptr)) && Collapsed())
        FrameShow(note, 0);
    if (note)
        CtlTextMlSetCodedText(note, TextEncode(text));
}

void GuildCategoryBase::SetInviteRow(uint32_t kind) {
    const FrameId row = Child(GUILD_CATEGORY_CHILD_INVITE);
    if (kind == GUILD_NO_INVITE) {
        if (row)
            FrameDestroy(row);
        return;
    }
    // An existing row stays as it is, even for another kind; changing the kind takes
    // GUILD_NO_INVITE first.
    if (row)
        return;
    if (const FrameId made = FrameCreate(frameId, 0, GUILD_CATEGORY_CHILD_INVITE, GuildInviteEditProc, kind, nullptr))
        if (Collapsed())
            FrameShow(made, 0);
}

bool GuildCategoryBase::AnswerSelection(uint32_t msgId, void* reply) {
    if (msgId == GUILD_CAT_MSG_CLEAR_SELECTION) {
        // Cleared before the list, so a deselect notice coming back from the call below has
        // nothing left to undo.
        m_selected = 0;
        if (const FrameId rows = Rows())
            CtlFrameListClearSelection(rows);
        return true;
    }
    if (msgId == GUILD_CAT_MSG_GET_SELECTION) {
        if (reply)
            *(uint32_t*)reply = m_selected;
        return true;
    }
    return false;
}

void GuildCategoryBase::OnNotify(const FrameMsgNotify* notify) {
    if (!notify)
        return;
    if (notify->controlId == GUILD_CATEGORY_CHILD_HEADER && notify->notifyId == UI_GROUP_HEADER_NOTIFY_OPEN) {
        // A set bit means folded. With key 3 the bit is 8: opening clears 8, folding sets it. Fold
        // then reads the new value.
        if (uint32_t* mask = FoldMask())
            *mask = notify->notifyData ? *mask & ~KeyBit(m_key) : *mask | KeyBit(m_key);
        Fold();
    } else if (notify->controlId == GUILD_CATEGORY_CHILD_ROWS) {
        if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            m_selected = (uint32_t)notify->notifyData;
            FrameNotify(frameId, GUILD_CAT_NOTIFY_SELECTED, m_selected, 0);
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // A late deselect of the old row must not wipe out a newer selection, hence the
            // comparison.
            if (m_selected == (uint32_t)notify->notifyData)
                m_selected = 0;
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify->notifyData &&
                   ((const FrameMsgNotify*)notify->notifyData)->notifyId == GUILD_ROW_NOTIFY_ACTIVATE) {
            // The row's own notice arrives wrapped in the list's item notice. No key is passed on;
            // the receiver can ask for the selection.
            FrameNotify(frameId, GUILD_CAT_NOTIFY_ACTIVATE, 0, 0);
        }
    }
}

// Header; then, indented, half a line, the note, the invite row and the rows.
float GuildCategoryArrange(FrameId category, float width, float top) {
    // A negative top means measure only: the same sums run, but nothing is moved.
    const bool    place = top >= 0;
    float         y = 0;
    const FrameId header = FrameGetChild(category, GUILD_CATEGORY_CHILD_HEADER);
    if (header) {
        const float h = FrameMeasure(header, {width, 0}).y;
        if (place)
            UiCtlPlaceDown(header, top, 0, 0, {width, h});
        y += h;
    }
    const float inner = fmaxf(width - INDENT, 0);
    // Hidden children count as absent, so a folded category is its header plus half a line.
    const auto  shown = [&](int32_t code) {
        const FrameId child = FrameGetChild(category, code);
        return child && FrameIsShown(child) ? child : (FrameId)0;
    };
    const FrameId note = shown(GUILD_CATEGORY_CHILD_NOTE), invite = shown(GUILD_CATEGORY_CHILD_INVITE);
    const FrameId rows = shown(GUILD_CATEGORY_CHILD_ROWS);
    const auto    put = [&](FrameId child) {
        const float h = FrameMeasure(child, {inner, 0}).y;
        if (place)
            UiCtlPlaceDown(child, top, INDENT, y, {inner, h});
        y += h;
    };
    // Example with width 200 and a header 20 high: the inner width is 184 and the next part starts
    // at 28. A note of 30 ends at 58; an invite row then starts at 66, or the rows at 74 without
    // one.
    y += LINE / 2;
    if (note) {
        put(note);
        y += invite ? LINE / 2 : LINE;
    }
    if (invite) {
        put(invite);
        y += LINE;
    }
    if (rows)
        put(rows);
    return y;
}

// ---- the grouped list ----

void GuildGroupedListBase::OnCreate(const FrameMsgCreate*) {
    if (const FrameId list = FrameCreate(frameId, 0, GUILD_LIST_CHILD_LIST, CtlFrameListProc, 0, nullptr))
        CtlFrameListSetSortHandler(list, CategoryAfter);
}

void GuildGroupedListBase::OnNotify(const FrameMsgNotify* notify) {
    if (!notify || notify->controlId != GUILD_LIST_CHILD_LIST || notify->notifyId != CTL_FRAMELIST_NOTIFY_ITEM ||
        !notify->notifyData)
        return;
    const FrameMsgNotify* item = (const FrameMsgNotify*)notify->notifyData;
    if (item->notifyId == GUILD_CAT_NOTIFY_ACTIVATE) {
        FrameNotify(frameId, GUILD_LIST_NOTIFY_ACTIVATE, 0, 0);
    } else if (item->notifyId == GUILD_CAT_NOTIFY_SELECTED) {
        // The new key is stored and the other categories cleared before the notice goes out, so a
        // listener asking for the selection finds the new one.
        m_selected = (uint32_t)item->notifyData;
        ForEach([&](FrameId category) {
            if (FrameGetChildCode(category) != item->controlId)
                FrameSendMsg(category, GUILD_CAT_MSG_CLEAR_SELECTION, nullptr, nullptr);
            return false;
        });
        FrameNotify(frameId, GUILD_LIST_NOTIFY_SELECTED, m_selected, 0);
    }
}

void GuildGroupedListBase::OnLayout(const FrameMsgLayout* layout) {
    if (const FrameId list = List(); list && layout)
        FrameSetRect(list, {0, 0}, {layout->width, layout->height});
}

void GuildGroupedListBase::Each(uint32_t msgId, const void* payload) {
    ForEach([&](FrameId category) {
        FrameSendMsg(category, msgId, payload, nullptr);
        return false;
    });
}

FrameId GuildGroupedListBase::Category(uint32_t key, bool create) {
    const FrameId list = List();
    if (!list)
        return 0;
    if (const FrameId found = CtlFrameListGetItemFrameId(list, (int32_t)key))
        return found;
    if (!create)
        return 0;
    const FrameId category = CtlFrameListAddItem(list, 0, (int32_t)key, CategoryProc(), key);
    if (category) {
        // The sort key is set after the item was added, so the list has to sort the item again.
        FrameSetUserData(category, SortKey(key));
        CtlFrameListResortItem(list, (int32_t)key);
    }
    return category;
}

void GuildGroupedListBase::DropIfEmpty(FrameId category) {
    const uint32_t key = (uint32_t)FrameGetChildCode(category);
    if (!Kept(key) && GuildAsk(category, GUILD_CAT_MSG_IS_EMPTY))
        CtlFrameListRemoveItem(List(), (int32_t)key);
}

void GuildGroupedListBase::Remove(uint32_t rowKey) {
    FrameId holder = 0;
    ForEach([&](FrameId category) {
        // The key travels in the pointer value itself. The first category that reports a removal
        // ends the walk.
        if (!GuildAsk(category, GUILD_CAT_MSG_REMOVE, (const void*)(uintptr_t)rowKey))
            return false;
        holder = category;
        return true;
    });
    if (!holder)
        return;
    if (m_selected == rowKey) {
        m_selected = 0;
        FrameNotify(frameId, GUILD_LIST_NOTIFY_SELECTED, 0, 0);
    }
    // The notice above runs other code, so the category may be gone by now.
    if (FrameIsValid(holder))
        DropIfEmpty(holder);
}

uint32_t GuildGroupedListBase::Selection() {
    uint32_t selected = 0;
    ForEach([&](FrameId category) {
        selected = GuildAsk(category, GUILD_CAT_MSG_GET_SELECTION);
        return selected != 0;
    });
    return selected;
}
