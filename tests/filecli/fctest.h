// Support of the file client's tests: one archive for the program (also the
// default archive, which holds the port file), waits for states, and files
// as the server would send them.
#pragma once

#include "base/rtl/file.h"
#include <functional>
#include <stdint.h>
#include <string>

HArchive FcTestArchive();
// Deletes ids from the test archive.
void FcTestDelete(std::initializer_list<uint32_t> fileIds);
std::string FcTestRead(uint32_t fileId);

// Polls until done() holds or the deadline passes (generous: the machine
// may be loaded); answers done().
bool FcTestWait(const std::function<bool()>& done, unsigned deadlineMs = 30000);

// Little-endian words as bytes.
std::string FcTestWords(std::initializer_list<uint32_t> words);
std::string FcTestContent(uint32_t fileId, size_t bytes);

// Hands a file to the client as the connection layer does (stored raw);
// answers the client's result.
unsigned FcTestDeliver(uint32_t fileId, const std::string& data, bool badCrc = false);
