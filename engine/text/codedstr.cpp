/*
 * Splits numbers into base-0x7F00 digits, one word each, and appends them to a word array; keys
 * and larger values go through a shared encoder.
 */
#include "engine/text/codedstr.h"

unsigned CodedNumberEncode(uint64_t value, bool isKey, wchar_t words[TEXT_NUMBER_MAX_WORDS]) {
    wchar_t digits[TEXT_NUMBER_MAX_WORDS];
    unsigned count = 0;
    // Runs once even for 0, which still needs one digit.
    do {
        digits[count++] = (wchar_t)(value % TEXT_NUMBER_RADIX);
        value /= TEXT_NUMBER_RADIX;
    } while (value);
    // A key keeps a leading zero digit, so the word after an id tells it from a parameter.
    if (isKey && count < 2)
        digits[count++] = 0;
    // Digits were collected lowest first, so this reads them backwards: 0x7F01 gives 0x8101,
    // 0x101.
    for (unsigned i = 0; i < count; ++i) {
        wchar_t digit = digits[count - 1 - i];
        words[i] = (wchar_t)(i + 1 < count ? (WORD_BIT_MORE | WORD_VALUE_BASE) + digit : WORD_VALUE_BASE + digit);
    }
    return count;
}

void CodedAppendNumber(TArray<wchar_t>* words, uint32_t value) {
    // A single digit needs no temporary array.
    if (value < TEXT_NUMBER_RADIX) {
        words->Add((wchar_t)(WORD_VALUE_BASE + value));
        return;
    }
    wchar_t encoded[TEXT_NUMBER_MAX_WORDS];
    words->AddRange(encoded, CodedNumberEncode(value, false, encoded));
}

void CodedAppendKey(TArray<wchar_t>* words, uint64_t key) {
    wchar_t encoded[TEXT_NUMBER_MAX_WORDS];
    words->AddRange(encoded, CodedNumberEncode(key, true, encoded));
}
