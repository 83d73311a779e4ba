// The login connection's friend records (event 35) as it posts them, for the
// friend list's tests and the friends dialog's tests and benchmark.
#pragma once

#include "engine/event/event.h"
#include "vx/friend/friendapi.h"

#include <stdint.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <vector>

namespace friendrec {

struct Guid {
    uint8_t bytes[16] = {};
    explicit Guid(uint8_t first = 0) { bytes[0] = first; }
};

// A name field of 20 characters, cut when longer.
inline void PutName(std::vector<uint8_t>* r, size_t at, const wchar_t* text) {
    memcpy(&(*r)[at], text, std::min<size_t>(wcslen(text), 20) * 2);
}

// The answer to an add (code 38).
inline std::vector<uint8_t> FriendRecord38(uint32_t result, uint32_t category, const Guid& guid,
                                           const wchar_t* character, const wchar_t* name) {
    std::vector<uint8_t> r(104, 0);
    memcpy(&r[0], &result, 4);
    memcpy(&r[4], &category, 4);
    memcpy(&r[8], guid.bytes, 16);
    PutName(&r, 24, character);
    PutName(&r, 64, name);
    return r;
}

// A contact's status (code 44).
inline std::vector<uint8_t> StatusRecord44(const Guid& guid, const wchar_t* name, const wchar_t* character,
                                           uint32_t status) {
    std::vector<uint8_t> r(100, 0);
    memcpy(&r[0], guid.bytes, 16);
    PutName(&r, 16, name);
    PutName(&r, 56, character);
    memcpy(&r[96], &status, 4);
    return r;
}

// One record handed to the friend list's event handler as the queue does.
inline void Post(uint32_t code, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> buffer(sizeof(EventAppMessage) + data.size());
    const EventAppMessage head = {code, 0, (uint32_t)data.size()};
    memcpy(buffer.data(), &head, sizeof(head));
    if (!data.empty())
        memcpy(buffer.data() + sizeof(head), data.data(), data.size());
    EVENT_INFO info = {0, EVENT_APP_MESSAGE, (uint32_t)buffer.size(), nullptr, nullptr};
    FriendOnEvent(&info, buffer.data());
}

// A server contact: the add's answer, then its status.
inline void PostContact(const wchar_t* name, uint32_t category, uint8_t guid, uint32_t status,
                        const wchar_t* character) {
    Post(38, FriendRecord38(0, category, Guid(guid), character, name));
    Post(44, StatusRecord44(Guid(guid), name, character, status));
}

}  // namespace friendrec
