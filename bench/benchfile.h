// Whole files for the benchmarks' inputs (native and Windows builds alike).
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <vector>

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> BenchReadFile(const char* path) {
    std::vector<uint8_t> data;
    if (FILE* f = fopen(path, "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        fclose(f);
    }
    return data;
}
