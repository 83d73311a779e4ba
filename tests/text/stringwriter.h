// A small writer of string files for the text tests and the fuzz seeds:
// plain, packed and enciphered records, and files of records back to back.
#pragma once

#include "base/crypt/cptapi.h"
#include "base/rtl/handle.h"

#include <stdint.h>

#include <string>
#include <vector>

// One record from its header fields and character data.
inline std::string StringRecord(uint16_t baseChar, uint8_t bits, const std::string& data) {
    std::string record;
    uint16_t bytes = (uint16_t)(6 + data.size());
    record += (char)(bytes & 0xFF);
    record += (char)(bytes >> 8);
    record += (char)(baseChar & 0xFF);
    record += (char)(baseChar >> 8);
    record += (char)bits;
    record += '\0';
    return record + data;
}

// Plain 16-bit characters.
inline std::string StringRecordPlain(const wchar_t* text) {
    std::string data;
    for (const wchar_t* ch = text; *ch; ++ch) {
        data += (char)(*ch & 0xFF);
        data += (char)((uint16_t)*ch >> 8);
    }
    return StringRecord(0, 16, data);
}
inline std::string StringRecordPlain(const std::wstring& text) { return StringRecordPlain(text.c_str()); }

// Codes of `bits` bits each, least significant bit first.
inline std::string StringRecordCodes(const std::vector<uint32_t>& codes, uint8_t bits, uint16_t baseChar) {
    std::string data;
    uint64_t accumulator = 0;
    unsigned held = 0;
    for (uint32_t code : codes) {
        accumulator |= (uint64_t)code << held;
        held += bits;
        while (held >= 8) {
            data += (char)(accumulator & 0xFF);
            accumulator >>= 8;
            held -= 8;
        }
    }
    if (held)
        data += (char)(accumulator & 0xFF);
    return StringRecord(baseChar, bits, data);
}

// Packed text: characters of the packed alphabet by their codes, the others
// as baseChar + code - 32 (baseChar: the smallest of them).
inline std::string StringRecordPacked(const wchar_t* text, uint8_t bits) {
    static const wchar_t alphabet[] = L"0123456strnum()[]<>%#/:-'\" ,.!\n";
    auto codeOf = [](wchar_t ch) -> uint32_t {
        for (uint32_t i = 0; alphabet[i]; ++i)
            if (alphabet[i] == ch)
                return i + 1;
        return 0;
    };
    uint16_t baseChar = 0xFFFF;
    for (const wchar_t* ch = text; *ch; ++ch)
        if (!codeOf(*ch) && (uint16_t)*ch < baseChar)
            baseChar = (uint16_t)*ch;
    std::vector<uint32_t> codes;
    for (const wchar_t* ch = text; *ch; ++ch) {
        uint32_t code = codeOf(*ch);
        codes.push_back(code ? code : (uint32_t)((uint16_t)*ch - baseChar + 32));
    }
    return StringRecordCodes(codes, bits, baseChar == 0xFFFF ? 0 : baseChar);
}
inline std::string StringRecordPacked(const std::wstring& text, uint8_t bits) {
    return StringRecordPacked(text.c_str(), bits);
}

// The record with its character data enciphered under key.
inline std::string StringRecordEncipher(const std::string& record, uint64_t key) {
    TArray<uint8_t> cipherKey;
    CryptDeriveKey(CRYPT_ALG_RC4, 0, sizeof(key), &key, &cipherKey);
    HCryptKey cryptKey = CryptKeyCreate(CRYPT_ALG_RC4, cipherKey.Count(), cipherKey.Ptr());
    TArray<uint8_t> data;
    CryptKeyApply(cryptKey, &data, (unsigned)(record.size() - 6), record.data() + 6);
    HandleClose(cryptKey);
    return record.substr(0, 6) + std::string((const char*)data.Ptr(), data.Count());
}

inline std::string StringFileOf(const std::vector<std::string>& records) {
    std::string file;
    for (const std::string& record : records)
        file += record;
    return file;
}
