// Licence agreements per territory: a version (0: nothing to accept) and one
// document per text language 0 to 10, held as archive paths.
#pragma once

#include <stdint.h>

constexpr unsigned EULA_TERRITORIES = 7;
constexpr unsigned EULA_LANGUAGES   = 11;

struct EulaData {
    uint32_t territory;
    uint32_t version;
    wchar_t  documents[EULA_LANGUAGES][3];  // FileIdToPath form
};

const EulaData* ConstEulaGet(unsigned territory);  // null out of range
// The document for a text language; languages 11 and up read language 0's.
const wchar_t* ConstEulaGetDocument(const EulaData* eula, unsigned language);
