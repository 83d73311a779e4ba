// Shared by the tests that check what access lists the program leaves.
#pragma once

#include <windows.h>
#include <sddl.h>

#include <string>

// The access list of a security descriptor as text ("null" for a null list).
inline std::wstring DaclText(PSECURITY_DESCRIPTOR sd, PACL dacl, const wchar_t* nullMark) {
    wchar_t* text = nullptr;
    std::wstring result = dacl ? L"" : nullMark;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                             nullptr)) {
        result += text;
        LocalFree(text);
    }
    LocalFree(sd);
    return result;
}
