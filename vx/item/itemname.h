// The item name builder: an item's visible name and tooltip description
// composed from the name text the server sends, its type, flags, value,
// price and modifier words, as coded strings (engine/text/text.h) so the
// same composition serves every language.
//
// Modifier words come from the server.  Every argument that indexes a text
// table is checked against the table first: an argument out of range makes
// its word add nothing (no assertion, no read past a table), and a base name
// that is not a valid coded string is replaced by text id 0.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

// Caller flags (ItemCliGetName and its relatives; the item client's cached
// texts use all of them, 255).
constexpr uint32_t ITEM_NAME_COLORED      = 0x1;    // coloured output
constexpr uint32_t ITEM_NAME_WITH_COUNT   = 0x2;    // the getters' choice of output
constexpr uint32_t ITEM_NAME_PRICE        = 0x8;    // the price, when there is one
constexpr uint32_t ITEM_NAME_TOOL_LINES   = 0x20;   // type and tool texts
constexpr uint32_t ITEM_NAME_TYPE_LINES   = 0x40;   // the type's opening line
constexpr uint32_t ITEM_NAME_VALUE_LINE   = 0x80;   // the item's worth
constexpr uint32_t ITEM_NAME_SKIP_AFFIXES = 0x100;  // prefix and suffix words are not read
constexpr uint32_t ITEM_NAME_REQUIRE_COLOR = 0x200;  // conditions with a requirement get their own colour
constexpr uint32_t ITEM_NAME_ALWAYS_COUNT = 0x400;  // the count even for one

class CItemName {
public:
    // Any output may be null.  Results are temporary coded strings of the
    // text module (valid until its next recycling); the base name itself is
    // returned as the singular name when nothing is added to it.  A name is
    // null for an empty base name; the description is null when empty.
    void Build(const wchar_t* baseName, uint32_t quantity, uint32_t type, uint32_t countParameter,
               uint32_t callerFlags, uint32_t itemFlags, uint32_t value, uint32_t price, uint32_t modifierCount,
               const uint32_t* modifiers, const wchar_t** name, const wchar_t** singularName,
               const wchar_t** description);

private:
    struct Group;

    void Reset(const wchar_t* baseName, uint32_t type, uint32_t countParameter, uint32_t callerFlags,
               uint32_t itemFlags);
    void OpeningLines(uint32_t type, uint32_t callerFlags, uint32_t price);
    void ClosingLines(uint32_t quantity, uint32_t callerFlags, uint32_t value, uint32_t price);
    void DescribeGroups(uint32_t count, const uint32_t* words);
    void DescribeWord(const Group& group, uint32_t index, uint32_t affix);
    bool DescribeSpecial(const Group& group, uint32_t index, uint32_t affix);
    bool DescribeTable(uint32_t word);
    const wchar_t* FinalName(uint32_t count) const;
    const wchar_t* Description() const;

    // Line and part building.
    void Line(uint32_t section, uint32_t color, const wchar_t* text);
    void Signed(uint32_t section, uint32_t color, uint32_t textPos, uint32_t textNeg, uint32_t c1, int32_t n);
    void Part(const wchar_t* text);
    void Finish();
    void SetAffix(TArray<wchar_t>* affix, const wchar_t* text);
    bool AffixFree(const TArray<wchar_t>& affix) const;
    void RequirementPart();
    void DamageLine(uint32_t low, uint32_t high, uint32_t attribText);
    void TieredLine(uint32_t text, const wchar_t* c1, uint32_t n);
    void SkillLine(uint32_t skill, uint32_t rank, uint32_t affix);

    uint32_t        m_requirement = 0;
    uint32_t        m_attribRestrict = 51;
    const wchar_t*  m_baseName = nullptr;
    uint32_t        m_colorCurr = 1;
    uint32_t        m_damageType = 14;
    uint32_t        m_flags = 0;
    uint32_t        m_attribText = 0;
    uint32_t        m_itemFlags = 0;
    uint32_t        m_itemType = 46;
    uint32_t        m_countParameter = 0;
    uint32_t        m_kind = 0;
    uint32_t        m_attrib = 0;
    uint32_t        m_section = 2;
    TArray<wchar_t> m_parts{ 32 };
    TArray<wchar_t> m_prefix{ 16 };
    TArray<wchar_t> m_line{ 16 };
    TArray<wchar_t> m_sections[3] = { TArray<wchar_t>(16), TArray<wchar_t>(16), TArray<wchar_t>(16) };
    TArray<wchar_t> m_suffix{ 16 };
};

struct ItemNameRequest;
struct ItemNameResult;
// The item client's name link: the context's builder, its results copied
// into the caller's arrays (an array left empty for a missing result).
void ItemNameBuildInto(const ItemNameRequest& request, const ItemNameResult& result);
