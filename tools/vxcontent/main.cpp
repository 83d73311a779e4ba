// vxcontent: the content tool's console program.
//
//   vxcontent build MANIFEST STAGED OUT     the archive OUT from MANIFEST, with
//                                           the font tool's files in STAGED
//   vxcontent layout MANIFEST FORM W H      the controls of FORM placed in a
//                                           W x H parent (y up, as the frame
//                                           system reports them)
//
// Exit code 0 on success, 1 on a fault in the content, 2 on a bad command.
#include "tools/vxcontent/content.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Runs one of two commands on a manifest: `build` packs it into an archive on disk, `layout`
// prints where the controls of one form fall. Both begin with LoadManifest, which reads and parses
// the text and reports its own faults. For `build`, a Folders value travels through
// ContentBuildArchive as an opaque pointer to ReadEntryFile, which picks the folder a path is read
// from. Faults go to stderr, results to stdout, and the number a command returns becomes the exit
// code.
struct Folders {
    std::string manifest;  // with a trailing separator, or empty
    std::string staged;
};

// The separator stays on the result, so a path can be appended directly: "a/b.txt" gives "a/". A
// bare "b.txt" gives an empty string, which leaves appended paths relative to the current folder.
std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool ReadAll(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bytes->clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + got);
    // fread returns 0 both at the end of the file and on an error. Only ferror tells them apart,
    // and it has to be asked before the file is closed.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// `user` must be the Folders that Build passes beside this callback. The two parts are joined
// without adding a separator.
bool ReadEntryFile(void* user, bool staged, const std::string& path, std::vector<uint8_t>* bytes) {
    const Folders* folders = (const Folders*)user;
    return ReadAll((staged ? folders->staged : folders->manifest) + path, bytes);
}

bool LoadManifest(const char* path, ContentManifest* manifest) {
    std::vector<uint8_t> text;
    if (!ReadAll(path, &text)) {
        fprintf(stderr, "vxcontent: cannot read %s\n", path);
        return false;
    }
    std::string error;
    if (!ContentParse(path, std::string(text.begin(), text.end()), manifest, &error)) {
        fprintf(stderr, "vxcontent: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Written beside the target first, so a failed build never leaves half an archive.
bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temp = path + ".part";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes the last buffered bytes, so a full disk may show up only here. fclose stands
    // first in the expression so that it runs even after a short write.
    ok = !fclose(f) && ok;
    // Where rename refuses to replace an existing file, as on Windows, the old target has to be
    // gone first.
    remove(path.c_str());
    if (!ok || rename(temp.c_str(), path.c_str())) {
        remove(temp.c_str());
        return false;
    }
    return true;
}

int Build(const char* manifestPath, const char* staged, const char* out) {
    ContentManifest manifest;
    if (!LoadManifest(manifestPath, &manifest))
        return 1;
    Folders folders{FolderOf(manifestPath), staged};
    // ReadEntryFile joins folder and name as they are, so "out" must become "out/". An empty
    // folder stays empty, as adding a slash would turn it into the root.
    if (!folders.staged.empty() && folders.staged.back() != '/' && folders.staged.back() != '\\')
        folders.staged += '/';
    std::vector<uint8_t> archive;
    std::string error;
    if (!ContentBuildArchive(manifest, ReadEntryFile, &folders, &archive, &error)) {
        fprintf(stderr, "vxcontent: %s: %s\n", manifestPath, error.c_str());
        return 1;
    }
    if (!WriteAll(out, archive)) {
        fprintf(stderr, "vxcontent: cannot write %s\n", out);
        return 1;
    }
    printf("vxcontent: %s: %u entries, %u bytes\n", out, (unsigned)manifest.entries.size(), (unsigned)archive.size());
    return 0;
}

int Layout(const char* manifestPath, const char* form, const char* width, const char* height) {
    ContentManifest manifest;
    if (!LoadManifest(manifestPath, &manifest))
        return 1;
    // atoi gives 0 for text that does not start with a number, and the range check below then
    // refuses it.
    int w = atoi(width), h = atoi(height);
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) {
        fprintf(stderr, "vxcontent: a parent is 1 to 65535 units on each side\n");
        return 2;
    }
    ContentText name;
    // Each byte becomes one UTF-16 unit, with no UTF-8 decoding. The cast through unsigned char
    // keeps bytes from 0x80 up from being sign-extended.
    for (const char* c = form; *c; ++c)
        name += (char16_t)(unsigned char)*c;
    std::vector<ContentPlaced> placed;
    std::string error;
    if (!ContentPreviewForm(manifest, name, w, h, &placed, &error)) {
        fprintf(stderr, "vxcontent: %s: %s\n", form, error.c_str());
        return 1;
    }
    printf("%s in %d x %d (x0 y0 x1 y1, y up)\n", form, w, h);
    for (const ContentPlaced& p : placed) {
        std::string key(p.key.begin(), p.key.end());
        if (p.measured)
            printf("  %-16s measured by the control\n", key.c_str());
        else
            printf("  %-16s %6.0f %6.0f %6.0f %6.0f%s\n", key.c_str(), p.x0, p.y0, p.x1, p.y1,
                   p.screen ? "  (against the screen)" : "");
    }
    return 0;
}

}  // namespace

// argc counts the program's name too, so `build` with its three arguments makes 5 and `layout`
// with its four makes 6.
int main(int argc, char** argv) {
    if (argc == 5 && !strcmp(argv[1], "build"))
        return Build(argv[2], argv[3], argv[4]);
    if (argc == 6 && !strcmp(argv[1], "layout"))
        return Layout(argv[2], argv[3], argv[4], argv[5]);
    fprintf(stderr,
            "usage: vxcontent build MANIFEST STAGED OUT\n"
            "       vxcontent layout MANIFEST FORM WIDTH HEIGHT\n");
    return 2;
}
