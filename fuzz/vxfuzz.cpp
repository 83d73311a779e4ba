// One program holds every fuzz target: linking the some 400 library objects
// once instead of once per target is most of the fuzz build's time saved.
// Each target's entry points are renamed when it is compiled (fuzz.mk); the
// program runs the target it is started as (OUT/<target> links to it).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (*FuzzOneFn)(const uint8_t* data, size_t size);
typedef int (*FuzzInitFn)(int* argc, char*** argv);

#define VX_FUZZ_TARGET(name)                                                   \
    extern "C" int VxFuzzOne_##name(const uint8_t* data, size_t size);         \
    extern "C" __attribute__((weak)) int VxFuzzInit_##name(int* argc, char*** argv);
#include "vxfuzztargets.inc"
#undef VX_FUZZ_TARGET

struct FuzzTarget {
    const char* name;
    FuzzOneFn one;
    FuzzInitFn init;
};

static const FuzzTarget s_targets[] = {
#define VX_FUZZ_TARGET(name) { #name, VxFuzzOne_##name, VxFuzzInit_##name },
#include "vxfuzztargets.inc"
#undef VX_FUZZ_TARGET
};

static const FuzzTarget* s_target;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const char* path = (*argv)[0];
    const char* name = strrchr(path, '/');
    name = name ? name + 1 : path;
    for (const FuzzTarget& target : s_targets) {
        if (!strcmp(target.name, name)) {
            s_target = &target;
            break;
        }
    }
    if (!s_target) {
        fprintf(stderr, "vxfuzz: no fuzz target is named \"%s\"; start the program through one of the links beside it\n", name);
        exit(2);
    }
    return s_target->init ? s_target->init(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return s_target->one(data, size);
}
