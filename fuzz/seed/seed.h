// Seed writers: each program writes its target's seeds into the folder it is given.
#pragma once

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
