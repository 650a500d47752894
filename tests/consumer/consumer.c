/* A host built against the release package: moves the one file of INCOMING into DEST
 * through the import library, then reads the copy back.
 *   consumer INCOMING DEST NAME CONTENT   (directories without their final backslash)
 * Exits 0 when every answer is right, else the number of the first wrong one. */
#include <stdio.h>
#include <string.h>

#include "carrylib.h"

static CarryString Str(const char* text) {
    CarryString s;
    memset(&s, 0, sizeof s);
    s.Length = (uint8_t)strlen(text);
    memcpy(s.Chars, text, s.Length);
    return s;
}

/* A directory as the library takes it: with its final backslash. */
static CarryString Dir(const char* path) {
    CarryString s = Str(path);
    s.Chars[s.Length++] = '\\';
    return s;
}

int main(int argc, char** argv) {
    const int32_t key = 0x0C0;
    CarryString in, out, none, mask, err;
    TFileInfoRec rec;
    char path[600];
    char content[256] = {0};
    FILE* copy;

    if (argc != 5) return 1;
    /* The package's header and its CMake version file state one version. */
    if (strcmp(CARRYLIB_VERSION_STRING, PACKAGE_VERSION) != 0) return 2;
    if (strlen(argv[1]) > 250 || strlen(argv[2]) > 250) return 1;
    in = Dir(argv[1]);
    out = Dir(argv[2]);
    none = Str("");
    mask = Str("*.dat");

    if (InitFileLib(key, 10) != 1) return 3;
    if (SetCurrentDirectory(key, &in) != 1) return 4;
    SetCurrentMask(key, &mask);
    if (GetFilesCount(key) != 1) return 5;
    GetFirstFile(&rec, key);
    if (rec.NameLength != strlen(argv[3]) || memcmp(rec.Name, argv[3], rec.NameLength) != 0)
        return 6;
    if (rec.Size != (int32_t)strlen(argv[4])) return 7;
    /* The record goes by value: the 47 bytes reach the DLL whole on either bitness. */
    if (CopyFileExt(key, &in, &out, &none, rec, &none, 1, 0, 0) != 1) {
        GetCopyFileErr(&err, key);
        fprintf(stderr, "CopyFileExt failed: %.*s\n", err.Length, err.Chars);
        return 8;
    }
    GetFirstFile(&rec, key);
    if (rec.NameLength != 0) return 9; /* moved: nothing left to take */
    CloseFileLib(key);

    snprintf(path, sizeof path, "%s\\%s", argv[2], argv[3]);
    copy = fopen(path, "rb");
    if (copy == NULL) return 10;
    fread(content, 1, sizeof content - 1, copy);
    fclose(copy);
    if (strcmp(content, argv[4]) != 0) return 11;
    return 0;
}
