// The Win32 peer of the list benchmarks: a ListView of the common controls
// in report mode, filled while hidden (shown, every insertion repaints under
// this system).  A benchmark using it links comctl32 (its .cmake file).
#pragma once

#include "base/rtl/str.h"
#include "benchtime.h"

#include <windows.h>

#include <commctrl.h>
#include <stdio.h>

#include <chrono>
#include <string>

// A hidden ListView of `columns` columns 130 pixels wide, or nullptr (said).
inline HWND BenchListViewCreate(unsigned columns, int height) {
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
    if (!InitCommonControlsEx(&icc)) {
        printf("ListView peer: common controls not available\n");
        return nullptr;
    }
    HWND view = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | LVS_REPORT, 0, 0, 400, height, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!view) {
        printf("ListView peer: no window\n");
        return nullptr;
    }
    for (unsigned c = 0; c < columns; ++c) {
        wchar_t title[16];
        StrPrintf(title, 16, L"Col %u", c);
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 130;
        column.pszText = title;
        SendMessageW(view, LVM_INSERTCOLUMNW, c, (LPARAM)&column);
    }
    return view;
}

// Inserts `rows` rows of `columns` texts, text(row, column) each; the
// milliseconds it took.
template <class Text> double BenchListViewFill(HWND view, unsigned rows, unsigned columns, Text text) {
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            const std::wstring s = text(r, c);
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            item.iItem = (int)r;
            item.iSubItem = (int)c;
            item.pszText = const_cast<wchar_t*>(s.c_str());
            SendMessageW(view, c ? LVM_SETITEMTEXTW : LVM_INSERTITEMW, r, (LPARAM)&item);
        }
    }
    return BenchSince(start) * 1e3;
}
