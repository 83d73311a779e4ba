// Sound scripts from the tests' assembler: whole files (even first byte) and
// split tables and code (odd first byte) covering every instruction.
#include "fuzz/seed/seed.h"
#include "tests/sound/sndscriptasm.h"

#include <string>

using namespace sndscriptasm;

// Makes two seeds from each script: the whole file behind a zero byte, and a split form behind a
// one, with the table's length, the name table and the assembled code. main writes most scripts
// out by hand and generates one in a loop over the assembler's OPS table, so that a single seed
// runs through the instruction numbers in order.
static void Write(const char* dir, const char* name, const std::vector<std::u16string>& names, const std::string& text) {
    const std::string file = std::string(1, '\0') + ScriptFile(names, text);
    SeedWrite(dir, name, file.data(), file.size());
    // The split form: table length, table, code.
    std::string table;
    // Each name is stored low byte first and ended by two zero bytes, so "a.mp3" takes 12 bytes.
    for (const std::u16string& n : names) {
        for (char16_t c : n)
            table += std::string{(char)c, (char)(c >> 8)};
        table += std::string(2, '\0');
    }
    const std::vector<uint8_t> code = Assemble(text);
    // The length has two bytes, low one first, so the table must stay below 65536 bytes. The code
    // needs no length because it runs to the end of the seed.
    std::string split = std::string{'\x01', (char)table.size(), (char)(table.size() >> 8)} + table +
                        std::string(code.begin(), code.end());
    SeedWrite(dir, (std::string(name) + "-split").c_str(), split.data(), split.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Write(dir, "five", {u"tone.mp3"}, "push 250\n wait\n push 0\n play\n end");
    Write(dir, "loop", {u"a.mp3", u"b.mp3"},
          "top:\n pushr 0\n push 1\n add\n setr 0\n push 2\n push 4\n push 1\n randnot\n play\n push 40\n wait\n jmp top");
    Write(dir, "music", {u"tune.mp3", u"..\\up.mp3"},
          "push 9\n push 8\n push 7\n push 0\n music\n top:\n musicalive\n jz done\n waitsounds\n jmp top\n done:\n "
          "push 1\n play\n end");
    std::string every;
    // Two pushes come before every instruction so that it finds operands on the stack: -500 and 0
    // for the first, 1239 and 47 for the last. OPS must have at least 48 entries.
    for (unsigned op = 0; op < 48; ++op) {
        every += "push " + std::to_string(op * 37 - 500) + "\n push " + std::to_string(op) + "\n";
        // The first two take a number in the text itself, 0 and 20.
        if (op <= 1)
            every += std::string(OPS[op]) + " " + std::to_string(op * 20) + "\n";
        else if (op == 2)
            every += "push 12345\n";
        else if (op >= 7 && op <= 9)
            every += std::string(OPS[op]) + " next" + std::to_string(op) + "\n next" + std::to_string(op) + ":\n";
        else if (op != 10 && op != 11)
            every += std::string(OPS[op]) + "\n";
    }
    Write(dir, "every", {u"x.mp3", u"sub\\y.mp3", u"z"}, every + "push 5\n wait\n end");
    Write(dir, "envelopes", {u"a.mp3"},
          "push 0\n push -10000\n volenv\n push 500\n push 0\n volenv\n push 100\n push 50\n panenv\n push 300\n push 150\n "
          "pitchenv\n push 1\n mode3d\n push 3000\n duration\n push 0\n play\n push 7\n push 99\n setvar\n push 99\n getvar\n "
          "push 2\n env\n push 50\n push 100\n push 2\n typescale\n end");
    return 0;
}
