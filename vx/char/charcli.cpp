#include "vx/char/charcli.h"

#include "base/rtl/log.h"
#include "vx/char/cli/chcliworld.h"

// The block goes out as client message 67, which carries at most
// CHAR_PREF_DATA_MAX_BYTES; without a controlled character the request drops
// it, and the next change sends a complete one again.
void CharCliSendPrefData(uint32_t bytes, const void* data) {
    if (bytes > CHAR_PREF_DATA_MAX_BYTES) {
        LogMsg(LOG_FAILURE, "Character preferences: a block of %u bytes does not fit the message (%u); not sent",
               bytes, CHAR_PREF_DATA_MAX_BYTES);
        return;
    }
    CharCliPrefDataSend(bytes, data);
}
