// JPEG writer under the system's GDI+: a gradient is written (and checked
// with Pillow by written_pillow.py), refused requests load nothing, and a
// library of the same name planted beside the program is never loaded.
#include "imgfiletest.h"

#include <windows.h>

using namespace imgfiletest;

namespace imgjpeg {

std::wstring ExePath() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::vector<uint8_t> Gradient(Coord2u dims) {
    std::vector<uint8_t> px((size_t)dims.x * dims.y * 4);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x) {
            uint8_t* p = &px[((size_t)y * dims.x + x) * 4];
            p[0] = (uint8_t)(x * 4), p[1] = (uint8_t)(y * 4), p[2] = (uint8_t)(255 - x * 2 - y), p[3] = 0;
        }
    return px;
}

// Writes a JPEG; true when it is one and the loaded library lies in the
// system folder.
bool WriteFromSystemLibrary(ImgFileBytes* out, std::vector<uint8_t>* pixels) {
    const Coord2u dims = { 64, 64 };
    *pixels = Gradient(dims);
    const uint8_t* level[1] = { pixels->data() };
    if (!ImgJpegWrite(level, nullptr, GR_FORMAT_XRGB8888, dims, 1, out) || out->Count() < 4)
        return false;
    const uint8_t* b = out->Ptr();
    if (b[0] != 0xFF || b[1] != 0xD8 || b[out->Count() - 2] != 0xFF || b[out->Count() - 1] != 0xD9)
        return false;
    wchar_t system[MAX_PATH], loaded[MAX_PATH];
    HMODULE module = GetModuleHandleW(L"gdiplus.dll");
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (!module || !n || !GetModuleFileNameW(module, loaded, MAX_PATH))
        return false;
    return !_wcsnicmp(loaded, system, n) && loaded[n] == L'\\';
}

TEST(ImgJpeg, WritesAGradientFromTheSystemLibrary) {
    ImgFileBytes out;
    std::vector<uint8_t> px;
    ASSERT_TRUE(WriteFromSystemLibrary(&out, &px));
    const std::wstring dir = WrittenDir();
    std::vector<uint8_t> rgba = ToRgba(GR_FORMAT_XRGB8888, { 64, 64 }, 0, px.data(), nullptr);
    ASSERT_TRUE(TestWriteFile(dir + L"gradient.jpg", out.Ptr(), out.Count()));
    ASSERT_TRUE(TestWriteFile(dir + L"gradient.jpg.rgba", rgba.data(), rgba.size()));
}

// 0 when every refused write fails without loading the library.
int TryRefusedWrites() {
    std::vector<uint8_t> px(64);
    const uint8_t* level[2] = { px.data(), px.data() };
    ImgFileBytes out;
    if (ImgJpegWrite(level, nullptr, GR_FORMAT_RGB888, { 2, 2 }, 1, &out) ||
        ImgJpegWrite(level, nullptr, GR_FORMAT_XRGB8888, { 2, 2 }, 2, &out) ||
        ImgJpegWrite(level, nullptr, GR_FORMAT_XRGB8888, { 0, 0 }, 1, &out))
        return 3;
    return GetModuleHandleW(L"gdiplus.dll") ? 2 : 0;
}

TEST(ImgJpeg, RefusedRequestsLoadNothing) {
    // In a fresh process: nothing has loaded the library yet.
    EXPECT_EXIT(exit(TryRefusedWrites()), ::testing::ExitedWithCode(0), "");
}

// Run by the next test in a copy of this program beside a planted library.
TEST(ImgJpeg, DISABLED_PlantedChild) {
    ImgFileBytes out;
    std::vector<uint8_t> px;
    EXPECT_TRUE(WriteFromSystemLibrary(&out, &px));
}

TEST(ImgJpeg, ALibraryPlantedBesideTheProgramIsNotLoaded) {
    std::wstring dir = TestDataDir() + L"planted\\";
    CreateDirectoryW(TestDataDir().c_str(), nullptr);
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring exe = dir + L"test_img_copy.exe";
    ASSERT_TRUE(CopyFileW(ExePath().c_str(), exe.c_str(), FALSE));
    // Not a library at all: loading it by bare name would fail the write.
    const char junk[] = "MZ this is not a library";
    ASSERT_TRUE(TestWriteFile(dir + L"gdiplus.dll", junk, sizeof(junk)));
    std::wstring cmd = L"\"" + exe + L"\" --gtest_filter=ImgJpeg.DISABLED_PlantedChild --gtest_also_run_disabled_tests";
    STARTUPINFOW si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(0u, code);
}

}  // namespace imgjpeg
