// msvcrt's bounded formatter for the host build.  The rules the product
// depends on: "%s" and "%c" take the format's own character width and "%S"
// and "%C" the other ("h" forces narrow, "l" and "w" wide); "l" is 32 bits;
// a result that does not fit returns -1 (exactly fitting: no terminator);
// text that cannot be converted to narrow (units above 0xFF, the "C" locale)
// fails the whole call with -1.  "%n" is refused outright.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Collects the units of one result. length counts every accepted unit, also those that no longer
// fit, so the same code both writes and measures; buffer may be null when count is 0. Once failed
// is set it stays set, and Format stops at its next loop test.
template <class C> struct Output {
    C*     buffer;
    size_t count;
    size_t length = 0;
    bool   failed = false;

    void Put(unsigned unit) {
        if (sizeof(C) == 1 && unit > 0xFF) {
            failed = true;
            return;
        }
        // This bound is all that keeps writes inside the buffer. With count 4, a fifth unit is not
        // stored, yet length becomes 5, which is how Bounded learns of the overflow.
        if (length < count)
            buffer[length] = (C)unit;
        ++length;
    }
    void Pad(unsigned n) {
        while (n--)
            Put(' ');
    }
};

// One parsed conversion specification; -1 in width or precision means not given. Left alignment is
// held twice: PutString and the character case read left, while PutNumber passes on the characters
// in flags, so both have to agree.
struct Field {
    bool     left = false;
    char     flags[8] = {};
    unsigned flagCount = 0;
    int      width = -1;
    int      precision = -1;
    enum { SIZE_DEFAULT, SIZE_H, SIZE_HH, SIZE_L, SIZE_LL, SIZE_PTR, SIZE_W, SIZE_LONG_DOUBLE } size = SIZE_DEFAULT;
};

// Writes a string argument of either character width, padded with spaces. A null pointer prints as
// "(null)", which the precision cuts like other text: "%.3s" gives "(nu".
template <class C, class S> void PutString(Output<C>& out, const Field& field, const S* s) {
    static const char s_null[] = "(null)";
    size_t n = 0;
    if (!s) {
        n = strlen(s_null);
    } else {
        // The precision is tested before the unit is read, so an array without a terminator is
        // read no further than the precision allows.
        while ((field.precision < 0 || n < (size_t)field.precision) && s[n])
            ++n;
    }
    if (field.precision >= 0 && n > (size_t)field.precision)
        n = (size_t)field.precision;
    // For "%6.2s" with "abc", n is 2 and pad is 4. A width no larger than the text gives no
    // padding and never cuts it.
    unsigned pad = field.width > 0 && (size_t)field.width > n ? (unsigned)(field.width - (int)n) : 0;
    if (!field.left)
        out.Pad(pad);
    for (size_t i = 0; i < n; ++i) {
        // The casts go through the unsigned type of the same width; a sign-extended char such as
        // 0xE9 would otherwise exceed 0xFF and make Put fail a narrow result.
        unsigned unit = s ? (sizeof(S) == 1 ? (unsigned)(unsigned char)s[i] : (unsigned)(uint16_t)s[i])
                          : (unsigned)s_null[i];
        out.Put(unit);
    }
    if (field.left)
        out.Pad(pad);
}

// Numbers go through the host's narrow snprintf with the same flags.
template <class C, class T> void PutNumber(Output<C>& out, const Field& field, const char* length, char conv, T value) {
    // The longest format built here is "%", seven flags, "*.*", two length letters, the conversion
    // and the terminator: 15 characters of the 32.
    char format[32];
    size_t f = 0;
    format[f++] = '%';
    for (unsigned i = 0; i < field.flagCount; ++i)
        format[f++] = field.flags[i];
    format[f++] = '*';
    format[f++] = '.';
    format[f++] = '*';
    for (const char* l = length; *l; ++l)
        format[f++] = *l;
    format[f++] = conv;
    format[f] = 0;
    // A negative "*" width would mean left alignment, so a missing width becomes 0. A precision of
    // -1 can be passed as it is, since snprintf treats a negative one as omitted.
    int width = field.width < 0 ? 0 : field.width;
    int precision = field.precision;
    // The first call only measures; the second fills a block of exactly that size. The digits then
    // go through Put, which widens them for wide output and applies the bound.
    int n = snprintf(nullptr, 0, format, width, precision, value);
    if (n < 0) {
        out.failed = true;
        return;
    }
    char* text = (char*)malloc((size_t)n + 1);
    snprintf(text, (size_t)n + 1, format, width, precision, value);
    for (int i = 0; i < n; ++i)
        out.Put((unsigned char)text[i]);
    free(text);
}

// Expands the format into the buffer and returns the full length, or -1 on failure. It writes no
// terminator; Bounded adds that. Arguments are taken in the order "*" width, "*" precision, value,
// and each must be read with its proper type or all later ones shift.
template <class C> long long Format(C* buffer, size_t count, const C* format, va_list args) {
    Output<C> out{buffer, count};
    // This relies on a 16-bit wchar_t; with a 4-byte one, wide formats would be treated as narrow
    // when argument widths are chosen.
    const bool wideFormat = sizeof(C) == 2;
    for (const C* p = format; *p && !out.failed; ++p) {
        if (*p != '%') {
            out.Put(sizeof(C) == 1 ? (unsigned)(unsigned char)*p : (unsigned)(uint16_t)*p);
            continue;
        }
        ++p;
        Field field;
        // A leading zero is taken here as a flag, so "%05d" yields the flag "0" and the width 5.
        for (; *p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0'; ++p) {
            if (*p == '-')
                field.left = true;
            if (field.flagCount < sizeof(field.flags) - 1)
                field.flags[field.flagCount++] = (char)*p;
        }
        if (*p == '*') {
            field.width = va_arg(args, int);
            if (field.width < 0) {  // a negative width is the "-" flag
                // INT32_MIN has no positive counterpart in an int, so it is clamped instead of
                // negated. The "-" is added to flags as well, because PutNumber receives the width
                // already made positive.
                field.width = field.width == INT32_MIN ? INT32_MAX : -field.width;
                if (!field.left && field.flagCount < sizeof(field.flags) - 1)
                    field.flags[field.flagCount++] = '-';
                field.left = true;
            }
            ++p;
        } else {
            for (; *p >= '0' && *p <= '9'; ++p)
                field.width = (field.width < 0 ? 0 : field.width) * 10 + (*p - '0');
        }
        if (*p == '.') {
            ++p;
            // A dot without digits means precision 0, whereas a negative "*" precision counts as
            // none given.
            field.precision = 0;
            if (*p == '*') {
                field.precision = va_arg(args, int);
                if (field.precision < 0)
                    field.precision = -1;
                ++p;
            } else {
                for (; *p >= '0' && *p <= '9'; ++p)
                    field.precision = field.precision * 10 + (*p - '0');
            }
        }
        if (*p == 'h') {
            ++p;
            field.size = Field::SIZE_H;
            if (*p == 'h') {
                ++p;
                field.size = Field::SIZE_HH;
            }
        } else if (*p == 'l') {
            ++p;
            field.size = Field::SIZE_L;
            if (*p == 'l') {
                ++p;
                field.size = Field::SIZE_LL;
            }
        } else if (*p == 'w') {
            ++p;
            field.size = Field::SIZE_W;
        } else if (*p == 'L') {
            ++p;
            field.size = Field::SIZE_LONG_DOUBLE;
        } else if (*p == 'I') {
            // The tests run left to right and stop at the first mismatch, so a format ending right
            // after "I" is not read past its terminator.
            if (p[1] == '6' && p[2] == '4') {
                p += 3;
                field.size = Field::SIZE_LL;
            } else if (p[1] == '3' && p[2] == '2') {
                p += 3;
                field.size = Field::SIZE_L;
            } else {
                ++p;
                field.size = Field::SIZE_PTR;
            }
        }
        C conv = *p;
        // A format that ends inside a specification stops here, and the unfinished part prints
        // nothing. Without the break, the loop's increment would step over the terminator.
        if (!conv)
            break;
        // For "%S" in a narrow format, wideFormat is false and upper true, so they differ and the
        // argument is wide; in a wide format both are true and it is narrow.
        bool upper = conv == 'S' || conv == 'C';
        // Which width a string or character argument has.
        bool wideArg = field.size == Field::SIZE_H ? false
                     : (field.size == Field::SIZE_L || field.size == Field::SIZE_W) ? true
                     : wideFormat != upper;
        switch (conv) {
        case 's':
        case 'S':
            if (wideArg)
                PutString(out, field, va_arg(args, const wchar_t*));
            else
                PutString(out, field, va_arg(args, const char*));
            break;
        case 'c':
        case 'C': {
            unsigned unit = (unsigned)va_arg(args, int);
            // The character arrives promoted to int; narrowing removes the sign extension, so a
            // char passed as -23 becomes 0xE9. A zero character is still put and counted.
            unit = wideArg ? (uint16_t)unit : (unsigned char)unit;
            Field one = field;
            one.precision = -1;
            unsigned pad = field.width > 1 ? (unsigned)field.width - 1 : 0;
            if (!one.left)
                out.Pad(pad);
            out.Put(unit);
            if (one.left)
                out.Pad(pad);
            break;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            bool isSigned = conv == 'd' || conv == 'i';
            char c = (char)conv;
            switch (field.size) {
            case Field::SIZE_LL:
                if (isSigned)
                    PutNumber(out, field, "ll", c, va_arg(args, long long));
                else
                    PutNumber(out, field, "ll", c, va_arg(args, unsigned long long));
                break;
            case Field::SIZE_PTR:
                if (isSigned)
                    PutNumber(out, field, "ll", c, (long long)va_arg(args, intptr_t));
                else
                    PutNumber(out, field, "ll", c, (unsigned long long)va_arg(args, uintptr_t));
                break;
            default: {
                // Default, "h" and "l" all travel as 32-bit ints.
                unsigned v = va_arg(args, unsigned);
                // The value is cut to the short size first, then extended: 0x8000 prints as -32768
                // with "%hd" and as 32768 with "%hu".
                if (field.size == Field::SIZE_H)
                    v = isSigned ? (unsigned)(int)(int16_t)v : (uint16_t)v;
                else if (field.size == Field::SIZE_HH)
                    v = isSigned ? (unsigned)(int)(int8_t)v : (uint8_t)v;
                if (isSigned)
                    PutNumber(out, field, "", c, (int)v);
                else
                    PutNumber(out, field, "", c, v);
                break;
            }
            }
            break;
        }
        case 'p': {
            // The caller's flags, width and precision are replaced: a pointer prints as
            // zero-padded uppercase hex without a prefix, 16 digits when pointers are 8 bytes. The
            // precision must stay unset, since giving one would switch off the zero padding.
            Field ptr = field;
            ptr.flags[0] = '0';
            ptr.flagCount = 1;
            ptr.width = (int)(2 * sizeof(void*));
            ptr.precision = -1;
            PutNumber(out, ptr, "ll", 'X', (unsigned long long)(uintptr_t)va_arg(args, void*));
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            PutNumber(out, field, "", (char)conv, va_arg(args, double));
            break;
        case 'n':
            fprintf(stderr, "format: %%n is refused\n");
            abort();
        default:
            // "%%" ends up here and gives "%". An unknown conversion prints its own letter and
            // takes no argument, so the next conversion reads the one meant for it.
            out.Put(sizeof(C) == 1 ? (unsigned)(unsigned char)conv : (unsigned)(uint16_t)conv);
            break;
        }
    }
    return out.failed ? -1 : (long long)out.length;
}

// The cut and terminator rules of _vsnprintf.
template <class C> int Bounded(C* buffer, size_t count, const C* format, va_list args) {
    long long n = Format(buffer, count, format, args);
    // With count 4, "abc" returns 3 and is terminated, "abcd" returns 4 without a terminator, and
    // "abcde" returns -1 with the first four units left in the buffer.
    if (n < 0 || (unsigned long long)n > count)
        return -1;
    if ((size_t)n < count)
        buffer[n] = 0;
    return (int)n;
}

}  // namespace

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
    return Bounded(buffer, count, format, args);
}

int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
    return Bounded(buffer, count, format, args);
}

// A count of 0 means the null buffer is never touched. The length leaves out the terminator, so a
// caller sizing a buffer adds one.
int _vscprintf(const char* format, va_list args) { return (int)Format<char>(nullptr, 0, format, args); }
int _vscwprintf(const wchar_t* format, va_list args) { return (int)Format<wchar_t>(nullptr, 0, format, args); }

// The number at the start of 16-bit text: its ASCII prefix through strtod.
double HostWcstod(const wchar_t* text, wchar_t** end) {
    size_t n = 0;
    // Each unit kept becomes one char, so offsets in the copy equal offsets in the text.
    while (text[n] && (uint16_t)text[n] < 0x80)
        ++n;
    char* narrow = (char*)malloc(n + 1);
    for (size_t i = 0; i < n; ++i)
        narrow[i] = (char)text[i];
    narrow[n] = 0;
    char* stop;
    double value = strtod(narrow, &stop);
    // For "12.5x" stop lies 4 characters in, so end points at the "x"; when no number is found,
    // end is text itself. This has to be computed before the copy is freed.
    if (end)
        *end = (wchar_t*)text + (stop - narrow);
    free(narrow);
    return value;
}
