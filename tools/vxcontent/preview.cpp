// The layout preview: where a form puts its controls in a parent of a given
// size, worked out from the form's own rules so that a designer can check a
// form without starting the client.
//
// A control is designed on the form's DefSize canvas (y down from the top
// left) and keeps, on each axis, what its anchor letters name: L (T) its
// near margin, R (B) its far margin, both letters both margins (it
// stretches, never below 1 unit), neither its centre's offset from the
// canvas centre (halves rounded down).
#include "tools/vxcontent/content.h"

#include <stdlib.h>

namespace {

bool Item(const ContentProfileKey& k, unsigned i, int64_t* value) {
    *value = 0;
    if (i >= k.items.size() || k.items[i].empty())
        return true;
    std::string narrow;
    for (char16_t c : k.items[i]) {
        if (c < 0x20 || c > 0x7E)
            return false;
        narrow += (char)c;
    }
    char* end = nullptr;
    long long v = strtoll(narrow.c_str(), &end, 0);
    if (!end || *end)
        return false;
    *value = v;
    return true;
}

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? (char16_t)(c - u'a' + u'A') : c; }

bool Has(const ContentText& letters, char16_t letter) {
    for (char16_t c : letters)
        if (Upper(c) == letter)
            return true;
    return false;
}

int64_t FloorHalf(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// One axis: start (distance from the near edge) and extent in the parent.
void Axis(bool nearLetter, bool farLetter, int64_t pos, int64_t size, int64_t design, int64_t parent, int64_t* start,
          int64_t* extent) {
    *extent = size;
    if (nearLetter && farLetter && design) {
        *extent = size + parent - design;
        if (*extent < 1)
            *extent = 1;
    }
    if (nearLetter)
        *start = pos;
    else if (farLetter)
        *start = parent - (design - pos - size) - *extent;
    else
        *start = FloorHalf(parent) + pos + FloorHalf(size) - FloorHalf(design) - FloorHalf(*extent);
}

}  // namespace

bool ContentPreviewForm(const ContentManifest& manifest, const ContentText& form, int32_t parentWidth,
                        int32_t parentHeight, std::vector<ContentPlaced>* placed, std::string* error) {
    placed->clear();
    auto same = [](const ContentText& a, const ContentText& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (Upper(a[i]) != Upper(b[i]))
                return false;
        return true;
    };
    const ContentEntry* holder = nullptr;
    for (const ContentEntry& e : manifest.entries)
        for (const ContentProfileKey& k : e.keys)
            if (e.kind == CONTENT_PROFILE && same(k.section, form) && !holder)
                holder = &e;
    if (!holder) {
        *error = "no profile entry holds a form of that name";
        return false;
    }
    int64_t designW = 0, designH = 0;
    for (const ContentProfileKey& k : holder->keys) {
        if (same(k.section, form) && same(k.key, u"DefSize") && (!Item(k, 0, &designW) || !Item(k, 1, &designH))) {
            *error = "line " + std::to_string(k.line) + ": DefSize is two numbers";
            return false;
        }
    }
    for (const ContentProfileKey& k : holder->keys) {
        if (!same(k.section, form) || same(k.key, u"DefSize"))
            continue;
        int64_t x, y, w, h;
        if (!Item(k, 0, &x) || !Item(k, 1, &y) || !Item(k, 2, &w) || !Item(k, 3, &h) || x < -0x8000 ||
            x > 0x7FFF || y < -0x8000 || y > 0x7FFF || w < 0 || w > 0xFFFF || h < 0 || h > 0xFFFF) {
            *error = "line " + std::to_string(k.line) + ": a control is x, y, width, height within 16 bits";
            return false;
        }
        ContentText letters = k.items.size() > 4 ? k.items[4] : ContentText();
        ContentPlaced p;
        p.key = k.key;
        p.measured = !w || !h;
        p.screen = Has(letters, u'S');
        int64_t left, width, top, height;
        Axis(Has(letters, u'L'), Has(letters, u'R'), x, w, designW, parentWidth, &left, &width);
        Axis(Has(letters, u'T'), Has(letters, u'B'), y, h, designH, parentHeight, &top, &height);
        // Reported with y up from the parent's bottom edge.
        p.x0 = (float)left;
        p.x1 = (float)(left + width);
        p.y1 = (float)(parentHeight - top);
        p.y0 = (float)(parentHeight - top - height);
        placed->push_back(p);
    }
    return true;
}
