// A mail peer on 127.0.0.1 for the report sender: it answers the SMTP
// dialogue and keeps everything it received.  It stops by itself after one
// connection or when nothing connects within its time-out.
#pragma once

#include <windows.h>

#include <string>

class FakeSmtp {
public:
    enum Mode {
        ANSWER,           // the whole dialogue, then "221" and close
        SILENT,           // accepts and never answers
        MULTILINE,        // replies split over continuation lines and single bytes
        CLOSE_AFTER_DATA, // closes when the message ends, without accepting it
    };
    explicit FakeSmtp(Mode mode);
    ~FakeSmtp();
    unsigned    Port() const { return m_port; }
    // Waits for the peer's thread to end, then returns what it received.
    std::string Received();

private:
    static DWORD WINAPI Run(void* self);
    void         Serve(unsigned long long client);
    Mode               m_mode;
    unsigned long long m_listener;
    unsigned           m_port = 0;
    HANDLE             m_thread = nullptr;
    HANDLE             m_stop = nullptr;
    std::string        m_received;
};
