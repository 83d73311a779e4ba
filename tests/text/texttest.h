// Shared by the text tests: a fresh text context per test, and coded strings
// as word vectors.
#pragma once

#include "vxtest.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/text/text.h"

#include <initializer_list>
#include <string>
#include <vector>

typedef std::vector<uint16_t> Words;

// The words of a coded string, its TERM_FINAL included.
inline Words WordsOf(const wchar_t* coded) {
    Words words;
    do
        words.push_back((uint16_t)*coded);
    while (*coded++);
    return words;
}

inline Words WordsOf(const TArray<wchar_t>& array) { return Words(array.begin(), array.end()); }

// A coded string held as a zero-terminated wide string.
inline std::wstring Coded(std::initializer_list<uint16_t> words) {
    std::wstring s;
    for (uint16_t w : words)
        s += (wchar_t)w;
    if (!s.empty() && s.back() == 0)
        s.pop_back();
    return s;
}

// Runs the test on a property context of its own, so every test starts with
// an empty text context.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = PropContextGet();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextSet(m_saved);
        PropContextDestroy(m_context);
    }

private:
    PropContext* m_saved = nullptr;
    PropContext* m_context = nullptr;
};

// Collects the log lines written while it lives.
class LogLines {
public:
    LogLines() : m_reader(LogQueueOpen(0)) {}
    ~LogLines() { LogQueueClose(m_reader); }
    std::vector<std::wstring> Read() {
        std::vector<std::wstring> lines;
        unsigned severity;
        while (const wchar_t* text = LogQueueRead(m_reader, &severity))
            lines.push_back(text);
        return lines;
    }

private:
    LogQueueReader* m_reader;
};
