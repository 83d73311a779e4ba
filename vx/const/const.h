// The game's constant tables: shared enumerations, "none" values and the
// bound check every accessor goes through.
//
// The tables are read-only arrays built into the program; accessors take
// plain unsigned indexes and answer a row, a value or a list.  An index out of
// range is misuse: it is reported through the assertion handler with a text
// that names the violated bound, and should the handler return, the accessor
// answers the table's none row, 0 or null without reading at the bad index.
// After start-up any thread may read the tables.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr uint32_t CONST_TEXT_NONE = 100298;  // text id of no text

constexpr unsigned CONST_SKILLS     = 3433;  // also the none skill
constexpr unsigned CONST_MAPS       = 877;   // also the none map
constexpr unsigned CONST_EFFECTS    = 2077;  // also the none effect
constexpr unsigned CONST_AURAS      = 44;    // also the none aura
constexpr unsigned CONST_ATTRIBUTES = 51;    // also the none attribute
constexpr unsigned CONST_TITLES     = 48;    // also the none title

// Professions: 0 none, 1 to 10.  Accessors that take a "profession index"
// take the profession minus one.
constexpr unsigned CHAR_PROFESSION_NONE = 0;
constexpr unsigned CHAR_PROFESSIONS     = 11;
constexpr unsigned CHAR_PROFESSION_ALL  = 11;  // sealed decks: every profession

constexpr unsigned CHAPTERS               = 6;
constexpr unsigned MISSION_CHAPTER_COUNT  = 5;  // chapters 1 to 5 have starter items
constexpr unsigned CHAR_APPEARANCE_RACES  = 3;  // appearance chapters
constexpr unsigned CHAR_APPEARANCE_SEXES  = 2;

template <class T, size_t N> constexpr unsigned arrsize(const T (&)[N]) { return (unsigned)N; }

// The bound check: true when expr holds; otherwise the failure goes to the
// handler with the expression's text and the check is false.
#define CONST_CHECK(expr) ((expr) || ConstCheckFail(#expr, __FILE__, __LINE__))
#define CONST_CHECK_TEXT(expr, text) ((expr) || ConstCheckFail((text), __FILE__, __LINE__))

bool ConstCheckFail(const char* expression, const char* file, int line);

// The handler of failed checks: the assertion handler unless replaced.  A
// handler that returns lets the accessor go on to its none value (tests use
// this to see what an accessor answers after a failed check).
using ConstCheckHandler = void (*)(const char* expression, const char* file, int line);
ConstCheckHandler ConstCheckSetHandler(ConstCheckHandler handler);  // gives the previous one

// Sorts rows (row pointers) ascending by key(row) with the tables' iterative
// quicksort; rows of equal keys end in the order this routine gives them,
// which the enumerations rely on.
void ConstSortRows(const void** rows, unsigned count, uint32_t (*key)(const void* row));
