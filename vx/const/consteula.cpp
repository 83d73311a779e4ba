#include "vx/const/consteula.h"

#include "vx/const/const.h"

// An archive file id in its path form: two 16-bit units and a terminator.
#define DOC(id) {(wchar_t)(((id) - 1) % 65280 + 256), (wchar_t)(((id) - 1) / 65280 + 256), 0}
#define DOCS11(id) {DOC(id), DOC(id), DOC(id), DOC(id), DOC(id), DOC(id), DOC(id), DOC(id), DOC(id), DOC(id), DOC(id)}

// Languages: English, Korean, French, German, Italian, Spanish, two Chinese, Japanese, Polish, Russian.
static const EulaData s_eula[] = {
    {0, 17, {DOC(144741), DOC(144741), DOC(151419), DOC(144741), DOC(144741), DOC(156337), DOC(144741), DOC(144741),
             DOC(144741), DOC(144741), DOC(144741)}},
    {1, 1, DOCS11(350944)},
    {2, 23, {DOC(144742), DOC(144742), DOC(144743), DOC(144744), DOC(144745), DOC(144746), DOC(144742), DOC(144742),
             DOC(144742), DOC(276452), DOC(331960)}},
    {3, 10, DOCS11(156332)},
    {4, 0, DOCS11(144741)},
    {5, 0, DOCS11(144741)},
    {6, 0, DOCS11(144741)},
};
static_assert(arrsize(s_eula) == EULA_TERRITORIES, "territory count");

const EulaData* ConstEulaGet(unsigned index) {
    if (!CONST_CHECK(index < arrsize(s_eula)) || !CONST_CHECK(s_eula[index].territory == index))
        return nullptr;
    return &s_eula[index];
}

const wchar_t* ConstEulaGetDocument(const EulaData* eula, unsigned language) {
    return eula->documents[language < EULA_LANGUAGES ? language : 0];
}
