// Companions as the signing tools write them (the head by FcSignHeadWrite,
// the encoded digest in place of a signature) for the file asked for, for
// another file, of an older version, cut short and without a head.
#include "fuzz/seed/seed.h"
#include "net/file/fcsign.h"

#include <string>

namespace {

void Put32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back((char)(v >> (8 * i)));
}

void Companion(const char* dir, const char* name, uint32_t askedId, uint32_t askedVersion, FcSignHead head,
               size_t keep) {
    std::string file(head.bytes, '\0');
    for (uint32_t i = 0; i < head.bytes; ++i)
        file[i] = (char)(i * 31 + 7);
    std::string out(FCSIGN_BYTES, '\xC3');  // an odd modulus, as a key's is
    Put32(&out, askedId);
    Put32(&out, askedVersion);
    uint8_t headBytes[FCSIGN_HEAD_BYTES], em[FCSIGN_BYTES];
    FcSignHeadWrite(head, headBytes);
    FcSignEncode(headBytes, file.data(), head.bytes, em);
    std::string companion((const char*)headBytes, FCSIGN_HEAD_BYTES);
    companion.append((const char*)em, FCSIGN_BYTES);
    out += companion.substr(0, keep);
    if (keep == FCSIGN_COMPANION_BYTES)
        out += file;
    SeedWrite(dir, name, out.data(), out.size());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Companion(dir, "program", 381390, 37352, {381390, 37353, 600}, FCSIGN_COMPANION_BYTES);
    Companion(dir, "portal", 376457, 4, {376457, 4, 300}, FCSIGN_COMPANION_BYTES);
    Companion(dir, "other-file", 381390, 37352, {376457, 37352, 200}, FCSIGN_COMPANION_BYTES);
    Companion(dir, "older", 381390, 37352, {381390, 37351, 200}, FCSIGN_COMPANION_BYTES);
    Companion(dir, "empty-file", 7, 0, {7, 0, 0}, FCSIGN_COMPANION_BYTES);
    Companion(dir, "short", 381390, 0, {381390, 1, 64}, FCSIGN_COMPANION_BYTES - 1);
    Companion(dir, "head-only", 381390, 0, {381390, 1, 64}, FCSIGN_HEAD_BYTES);
    return 0;
}
