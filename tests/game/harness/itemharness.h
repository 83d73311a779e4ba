// The item client's tests: the game tests' record and UI recorder, the item
// client's links recorded in the same record ("item file 7 2147483653",
// "item send 131 9"), and a name builder whose texts show what it was given.
#pragma once

#include "gameharness.h"

#include "vx/item/cli/itclictx.h"

#include "engine/text/text.h"

#include <string>

namespace game {

class ItemTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        s_record = &record;
        ItemCliLinks links = LinksProgram<ItemCliLinks>();
        links.fileRequest = [](uint32_t item, uint32_t file) { Add("item file", { item, file }); };
        links.compositeManifestRequest = [](uint32_t item, uint32_t file) { Add("item manifest", { item, file }); };
        links.timerCancel = [](uint32_t item) { Add("item timer cancel", { item }); };
        links.avItemRefresh = [](AgentId agent) { Add("item av refresh", { agent }); };
        links.compositeRefreshItem = [](uint32_t item) { Add("item composite refresh", { item }); };
        links.nameBuild = NameBuild;
        links.gameSend = [](uint32_t bytes, const void* msg) {
            const uint32_t* w = (const uint32_t*)msg;
            std::vector<uint32_t> words(w, w + bytes / 4);
            Add("item send", words);
        };
        m_links = links;
        m_previous = LinksSet<ItemCliLinks>(&m_links);
    }
    void TearDown() override {
        ItemCliReset();
        LinksSet<ItemCliLinks>(m_previous);
        s_record = nullptr;
        GameTest::TearDown();
    }

    static void Add(const char* what, const std::vector<uint32_t>& words) {
        std::string line = what;
        for (uint32_t w : words)
            line += " " + std::to_string(w);
        if (s_record)
            s_record->Add(line);
    }

    // The builder's texts, coded strings that show what it was given; a
    // description only for builder flags with bit 0.
    static std::wstring NameText(const wchar_t* base, uint32_t count) {
        return TextEncodeParams(600, TEXT_PARAM_STR1, base, TEXT_PARAM_NUM1, count, 0);
    }
    static std::wstring SingularText(const wchar_t* base) { return TextEncodeParams(601, TEXT_PARAM_STR1, base, 0); }
    static std::wstring DescText(uint32_t flags) { return TextEncodeParams(602, TEXT_PARAM_NUM1, flags, 0); }
    static void NameBuild(const ItemNameRequest& request, const ItemNameResult& result) {
        uint32_t count = request.count ? request.count : request.quantity;
        auto assign = [](ItemText* text, const std::wstring& value) {
            text->Assign(value.c_str(), (unsigned)value.size() + 1);
        };
        assign(result.name, NameText(request.baseName, count));
        assign(result.singular, SingularText(request.baseName));
        if (request.flags & 1)
            assign(result.description, DescText(request.flags));
        else
            result.description->Free();
        Add("item name build", { request.quantity, request.count, request.flags });
    }

    // An item with general data (type, flags) and, with a name, its detail.
    void MakeItem(uint32_t id, uint32_t type, uint32_t flags = 0, const wchar_t* name = L"Lantern",
                  std::vector<uint32_t> modifiers = {}, uint32_t quantity = 1) {
        bool existed;
        ItemCliSrvSetGeneral(id, 0x1000 + id, type, 1, 2, 0, 0, flags, 10, false, &existed);
        if (name)
            ItemCliSrvSetDetail(id, 500 + id, quantity, name, (uint32_t)modifiers.size(), modifiers.data());
    }

    // The player's inventory 9: carried bags 31 (4 slots) and 32 (2 slots)
    // in bag slots 0 and 1, the equipment bag 40 with the nine slots.
    void MakeInventory() {
        ItemCliSrvInventoryCreate(9, 0);
        ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_CARRIED, 0, 31, 4, 0);
        ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_CARRIED, 1, 32, 2, 0);
        ItemCliSrvBagAdd(9, ITEM_BAG_TYPE_EQUIP, 0, 40, ITEM_EQUIP_SLOTS, 0);
    }

    static uint32_t Code(uint32_t kind, uint32_t arg1, uint32_t arg2 = 0) { return kind << 20 | arg1 << 8 | arg2; }

    bool LogHas(const char* text) { return Log().find(text) != std::string::npos; }

private:
    static inline Record* s_record = nullptr;
    ItemCliLinks m_links = {};
    const ItemCliLinks* m_previous = nullptr;
};

}  // namespace game
