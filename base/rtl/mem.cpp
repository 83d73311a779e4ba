// The program's global allocation operators go through the tagged heap.
#include "base/os/win32/exe/mem.h"

#include <new>

static const char s_memFile[] = "base/rtl/mem.cpp";

void* operator new(size_t bytes) { return MemAlloc(bytes, 0, s_memFile, __LINE__); }
void* operator new[](size_t bytes) { return MemAlloc(bytes, 0, s_memFile, __LINE__); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return MemAlloc(bytes, 0, s_memFile, __LINE__); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return MemAlloc(bytes, 0, s_memFile, __LINE__); }
void operator delete(void* block) noexcept { MemFree(block); }
void operator delete[](void* block) noexcept { MemFree(block); }
void operator delete(void* block, size_t) noexcept { MemFree(block); }
void operator delete[](void* block, size_t) noexcept { MemFree(block); }
