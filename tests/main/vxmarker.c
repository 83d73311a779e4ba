/* The stand-in for a new program the servers name: started in place of the
   client after a self-patch, it writes "vxmarker.txt" beside itself with its
   own path and command line, and ends. */
#include <windows.h>

int main(void) {
    wchar_t path[MAX_PATH], marker[MAX_PATH + 16];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (!n || n >= MAX_PATH)
        return 1;
    lstrcpyW(marker, path);
    wchar_t* slash = marker;
    for (wchar_t* p = marker; *p; ++p)
        if (*p == L'\\')
            slash = p + 1;
    lstrcpyW(slash, L"vxmarker.txt");
    HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const wchar_t* line = GetCommandLineW();
    DWORD written = 0;
    WriteFile(file, path, (DWORD)(lstrlenW(path) * sizeof(wchar_t)), &written, NULL);
    WriteFile(file, L"\n", sizeof(wchar_t), &written, NULL);
    WriteFile(file, line, (DWORD)(lstrlenW(line) * sizeof(wchar_t)), &written, NULL);
    CloseHandle(file);
    return 0;
}
