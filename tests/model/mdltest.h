// Shared by the model tests: the log lines a step wrote.
#pragma once

#include "base/rtl/log.h"

#include <string>
#include <vector>

class MdlLogLines {
public:
    MdlLogLines() : m_log(LogQueueOpen(0)) {}
    ~MdlLogLines() { LogQueueClose(m_log); }
    MdlLogLines(const MdlLogLines&) = delete;
    MdlLogLines& operator=(const MdlLogLines&) = delete;

    // The lines since the last call, as narrow text.
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        unsigned severity;
        while (const wchar_t* line = LogQueueRead(m_log, &severity)) {
            std::string text;
            for (const wchar_t* p = line; *p; ++p)
                text += *p < 128 ? (char)*p : '?';
            lines.push_back(text);
        }
        return lines;
    }

private:
    LogQueueReader* m_log;
};
