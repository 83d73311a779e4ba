// The diagnostic's command runner: a system tool started hidden, with its
// output and error streams appended to the report line by line.
#pragma once

#include "net/diaglib/diagreport.h"

// Runs "tool arguments": the tool is taken by its full path from the system
// folder, never from the program's folder or the search path.  Writes
// "*--> command <--*", the tool's output, and a line for every failure; with a
// cancel event that becomes set, the tool is ended with code 1 and no
// exit-code line is written.
void DiagExec(DiagReport* report, const char* command, void* cancelEvent);
