// Reading the external-address answer: outside data from a web host.
#pragma once

// The text between the first "<body>" and the "</body>" after it, found
// without regard to case, within the bytes of the answer (which need not be
// terminated).  False when either is missing; *body then stays unset.
bool DiagHttpFindBody(const char* answer, unsigned bytes, const char** body, unsigned* chars);
