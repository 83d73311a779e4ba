// Scripts of the chatevent target (the record format is in
// fuzz/targets/chatevent.cpp): the login connection's event records as it
// posts them (the whisper's value, name and text; GcServerText; the entry
// id; the counts), and the player's chat actions between them.
#include "base/rtl/array.h"
#include "fuzz/seed/seed.h"
#include "vx/net/cli/gcapi.h"

#include <stdint.h>
#include <string.h>

namespace {

struct Script {
    void Event(uint8_t kind, const void* data, uint32_t bytes) {
        uint8_t head[3] = { kind, (uint8_t)bytes, (uint8_t)(bytes >> 8) };
        out.AddRange(head, 3);
        out.AddRange((const uint8_t*)data, bytes);
    }
    // Code 45 as the login connection posts it: value, the name's 20
    // units, the text, its terminator and a spare unit.
    void Whisper(const char* sender, const char* text, uint32_t value = 0) {
        TArray<uint8_t> body;
        body.AddRange((const uint8_t*)&value, 4);
        Units(&body, sender, 20);
        Units(&body, text, (unsigned)strlen(text) + 2);
        Event(0, body.Ptr(), body.Count());
    }
    void Result(uint32_t result, uint32_t value, const char* text1, const char* text2) {
        GcServerText record = {};
        record.value[0] = result;
        record.value[1] = value;
        for (unsigned i = 0; text1[i]; ++i)
            record.text[0][i] = (wchar_t)text1[i];
        for (unsigned i = 0; text2[i]; ++i)
            record.text[1][i] = (wchar_t)text2[i];
        Event(1, &record, sizeof(record));
    }
    void Word(uint8_t kind, uint32_t word) { Event(kind, &word, 4); }
    void Reply(uint32_t result, const char* text) {
        TArray<uint8_t> body;
        body.AddRange((const uint8_t*)&result, 4);
        body.SetCount(44);
        memset(body.Ptr() + 4, 0, 40);
        Units(&body, text, (unsigned)strlen(text) + 1);
        Event(4, body.Ptr(), body.Count());
    }
    void Do(uint8_t op, uint8_t a, uint8_t b) {
        uint8_t record[3] = { (uint8_t)(0x80 | op), a, b };
        out.AddRange(record, 3);
    }
    static void Units(TArray<uint8_t>* body, const char* text, unsigned room) {
        for (unsigned i = 0; i < room; ++i) {
            uint16_t unit = i < strlen(text) ? (uint16_t)(uint8_t)text[i] : 0;
            body->AddRange((const uint8_t*)&unit, 2);
        }
    }
    void Save(const char* dir, const char* name) { SeedWrite(dir, name, out.Ptr(), out.Count()); }
    TArray<uint8_t> out;
};

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    {   // Whispers held, then shown; one filtered away; the friends-only rule.
        Script s;
        s.Do(3, 1, 0);
        s.Whisper("Orrin", "hello there");
        s.Whisper("Maelis", "a zany line");
        s.Do(7, 0, 3);
        s.Do(0, 1, 0);
        s.Whisper("Orrin", "again");
        s.Do(1, 179, 0);
        s.Whisper("Orrin", "still here");
        s.Do(1, 200, 0);
        s.Do(7, 1, 0);
        s.Whisper("Pell", "from the trade");
        s.Whisper("Tamsin", "from the party");
        s.Do(0, 0, 0);
        s.Whisper("Wend", "held again");
        s.Do(5, 0, 0);
        s.Do(0, 1, 0);
        s.Save(dir, "whispers");
    }
    {   // Results, notices, entries and counts.
        Script s;
        s.Do(3, 1, 4);
        s.Result(2, 0, "Orrin", "hi");
        s.Result(118, 3, "Maelis", "");
        s.Result(123, 0, "", "");
        s.Result(231, 0, "", "");
        s.Result(1, 0, "Orrin", "");
        s.Word(2, 0);
        s.Word(2, 5);
        uint8_t entry[16] = { 7, 1, 2, 3 };
        s.Event(3, entry, sizeof(entry));
        entry[0] = 8;
        s.Event(3, entry, sizeof(entry));
        s.Reply(0, "Vexholm Keep");
        s.Reply(2, "Orrin");
        s.Word(5, 29);
        s.Word(5, 30);
        s.Word(0x60 + 8, 0);  // code 38, the friend list's
        s.Save(dir, "notices");
    }
    {   // The comm client's history and message 261, the edit line.
        Script s;
        for (uint8_t i = 0; i < 18; ++i)
            s.Do(2, i, 40);
        s.Do(2, 0, 255);
        s.Do(2, 200, 9);
        for (uint8_t i = 0; i < 12; ++i)
            s.Do(4, i, (uint8_t)(i * 5 + 1));
        s.Do(4, 3, 0);
        s.Do(4, 1, 10);
        for (uint8_t i = 0; i < 10; ++i)
            s.Do(3, 1, (uint8_t)(3 + i));
        s.Do(6, 4, 0);
        s.Do(6, 0, 0);
        s.Save(dir, "comm");
    }
    return 0;
}
