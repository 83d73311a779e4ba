// Seed writers: each program writes its target's seeds into the folder it is given.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

inline void SeedWrite(const char* dir, const char* name, const void* data, size_t bytes) {
    char path[512];
    snprintf(path, sizeof(path), "%s/%s", dir, name);
    FILE* f = fopen(path, "wb");
    if (!f || fwrite(data, 1, bytes, f) != bytes || fclose(f)) {
        fprintf(stderr, "seed: cannot write %s\n", path);
        exit(1);
    }
}

// count streams of bytes from a fixed generator started at state, named
// prefix1, prefix2, ...: the walks' random seeds.
inline void SeedWriteStreams(const char* dir, const char* prefix, unsigned count, size_t bytes, uint32_t state) {
    std::string stream(bytes, '\0');
    for (unsigned s = 1; s <= count; ++s) {
        for (char& b : stream) {
            state = state * 1103515245u + 12345u;
            b = (char)(state >> 16);
        }
        char name[64];
        snprintf(name, sizeof(name), "%s%u", prefix, s);
        SeedWrite(dir, name, stream.data(), stream.size());
    }
}

inline const char* SeedDir(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s folder\n", argv[0]);
        exit(2);
    }
    return argv[1];
}

// A whole file ("" when it cannot be read), e.g. a test fixture.
inline std::string SeedReadFile(const char* path) {
    std::string data;
    if (FILE* f = fopen(path, "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
            data.append(buffer, n);
        fclose(f);
    }
    return data;
}

// A script of the targets read by fuzz/targets/fuzzscript.h: commands of two
// argument bytes and events with a little-endian u16 length.
struct SeedScript {
    void Do(uint8_t op, uint8_t a, uint8_t b) {
        const char record[3] = {(char)(0x80 | op), (char)a, (char)b};
        out.append(record, 3);
    }
    void Event(uint8_t kind, const void* data, uint32_t bytes) {
        const char head[3] = {(char)kind, (char)bytes, (char)(bytes >> 8)};
        out.append(head, 3);
        out.append((const char*)data, bytes);
    }
    void Save(const char* dir, const char* name) const { SeedWrite(dir, name, out.data(), out.size()); }
    std::string out;
};
