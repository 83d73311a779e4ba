// Leak reports the host build must not raise.  The log's repeat filter keeps
// each recent line until it is ten seconds old; at exit the list only unlinks
// them (the process is ending), so the last few look leaked.
extern "C" const char* __lsan_default_suppressions() { return "leak:LogSendAt\n"; }
