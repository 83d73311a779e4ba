// What the roster's member list and the alliance's guild list share: a
// grouped list of folding categories, one selection across them, and the
// categories' header, rows, note and invite row (guildgroup.cpp).
#pragma once

#include "engine/controls/ctlframelist.h"
#include "vx/ui/game/guild/guild.h"
#include "vx/ui/uictlarranged.h"

// Messages every category answers (from its grouped list).
constexpr uint32_t GUILD_CAT_MSG_CLEAR_SELECTION = 70;
constexpr uint32_t GUILD_CAT_MSG_IS_EMPTY = 72;       // reply: uint32_t*
constexpr uint32_t GUILD_CAT_MSG_ADD = 73;            // payload: the kind's record
constexpr uint32_t GUILD_CAT_MSG_REMOVE = 76;         // payload: the row's key; reply: uint32_t* removed
constexpr uint32_t GUILD_CAT_MSG_UPDATE = 77;         // payload: the kind's record; reply: uint32_t* found
constexpr uint32_t GUILD_CAT_MSG_GET_SELECTION = 78;  // reply: uint32_t*
// What a category tells its grouped list.
constexpr uint32_t GUILD_CAT_NOTIFY_ACTIVATE = 8;
constexpr uint32_t GUILD_CAT_NOTIFY_SELECTED = 9;     // data: the row's key
// What a row tells its category besides asking to be selected.
constexpr uint32_t GUILD_ROW_NOTIFY_ACTIVATE = 8;     // the second press of a double click

class GuildCategoryBase : public UiCtlArranged {
public:
    // The header's fold and the rows' selection and activation.
    void OnNotify(const FrameMsgNotify* notify) override;

protected:
    // The header (open unless folded) and the selecting rows in the order of after.
    void    CreateParts(CtlFrameListSortProc after);
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    FrameId Rows() const { return Child(GUILD_CATEGORY_CHILD_ROWS); }
    bool    Collapsed() const;
    void    Fold();
    void    Relayout();
    void    SetTitle(const wchar_t* coded);
    // The note for a text, none for 0; the invite row of a kind, none for GUILD_NO_INVITE.
    void    SetNote(uint32_t text);
    void    SetInviteRow(uint32_t kind);
    // Answers the selection messages; false for any other.
    bool    AnswerSelection(uint32_t msgId, void* reply);
    float   Arrange(float width, bool place) override { return GuildCategoryArrange(frameId, width, place ? Top() : -1); }
    // The context's fold mask of this kind of category (null without a context).
    virtual uint32_t* FoldMask() const = 0;

    uint32_t m_key = 0;  // the rank or the alliance kind
    uint32_t m_selected = 0;
};
constexpr uint32_t GUILD_NO_INVITE = ~0u;

class GuildGroupedListBase : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnNotify(const FrameMsgNotify* notify) override;
    void OnLayout(const FrameMsgLayout* layout) override;

protected:
    FrameId List() const { return FrameGetChild(frameId, GUILD_LIST_CHILD_LIST); }
    // Calls visit on each category in list order until it answers true.
    template <class Visit> void ForEach(const Visit& visit) {
        const FrameId list = List();
        int32_t       code = 0;
        for (FrameId c = list ? CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code) : 0; c;) {
            if (visit(c) || !FrameIsValid(list))
                return;
            c = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code);
        }
    }
    void     Each(uint32_t msgId, const void* payload);
    FrameId  Category(uint32_t key, bool create);
    void     DropIfEmpty(FrameId category);
    // Removes a row from whichever category holds it; a removed selection is told (0).
    void     Remove(uint32_t rowKey);
    uint32_t Selection();
    virtual FrameProc CategoryProc() const = 0;
    virtual uint32_t  SortKey(uint32_t key) const = 0;  // ascending
    virtual bool      Kept(uint32_t key) const = 0;     // kept while empty

    uint32_t m_selected = 0;
};

// A question to a frame answered in a word (0 for no frame).
uint32_t GuildAsk(FrameId frame, uint32_t msgId, const void* payload = nullptr);
