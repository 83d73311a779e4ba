// For the test programs only: a hook that sees every failed assertion first,
// with its text, file and line as the report gives them.  A hook that returns
// lets the report go on; one that takes the assertion must leave the failing
// code through a structured exception of its own.  Null (the program's state)
// removes it.  Apart from err.h, which every module includes, so that only
// the error module and the test support build against it.
#pragma once

typedef void (*ErrAssertHook)(const char* expression, const char* file, int line);
void ErrSetAssertHook(ErrAssertHook hook);

// Whether a failed ALWAYS or NEVER check asserts (the test programs) or logs
// once per site and lets the code go on (the program's state, the default).
// Each switch to the program's state logs every site once afresh, so what a
// test finds in the log does not hang on the tests that ran before it.
void ErrSetChecksFatal(bool fatal);
