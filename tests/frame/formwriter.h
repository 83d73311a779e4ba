// Form files as the frame tests write them (and the form loader's fuzz seeds):
// ASCII profile text turned into UTF-16LE with a byte-order mark.
#pragma once

#include <string>

inline std::string FrameFormFileBytes(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}
