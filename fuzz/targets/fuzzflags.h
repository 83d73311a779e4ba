// A libFuzzer flag a target runs best with, added to its command line at
// start-up (libFuzzer reads its flags after LLVMFuzzerInitialize) unless the
// command line already sets that flag: a walk whose cost grows with its
// length keeps its inputs short this way, so make test's few seconds a
// target go into many short walks rather than a handful of long ones.
#pragma once

#include <string.h>

#include <string>
#include <vector>

// flag: a string that lives as long as the program (a literal).
inline void FuzzFlagDefault(int* argc, char*** argv, const char* flag) {
    const char* eq = strchr(flag, '=');
    const size_t nameLen = eq ? (size_t)(eq - flag) + 1 : strlen(flag);
    for (int i = 1; i < *argc; ++i)
        if (!strncmp((*argv)[i], flag, nameLen))
            return;
    // The new list outlives the call: libFuzzer keeps reading it.  The flag
    // is the caller's literal: a copy would be a leak at exit, once the
    // list is gone, which the leak check reports.
    static std::vector<std::vector<char*>> s_lists;
    std::vector<char*> list((*argv), (*argv) + *argc);
    list.push_back(const_cast<char*>(flag));
    list.push_back(nullptr);
    s_lists.push_back(list);
    *argv = s_lists.back().data();
    *argc += 1;
}
