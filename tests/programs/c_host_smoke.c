/* A C host linked against the import library: registers an instance, reads its
 * message, releases it. Exits 0 when every answer is right, else the number of the
 * first wrong one. */
#include <string.h>

#include "carrylib.h"

int main(void) {
    const int32_t key = 0x0C0570;
    CarryString text;
    CarryString dir;

    if (InitFileLib(key, 5) != 1) return 1;
    memset(&text, 0xCC, sizeof text);
    GetCopyFileErr(&text, key);
    if (text.Length != 0) return 2;
    dir.Length = 3;
    memcpy(dir.Chars, "C:\\", 3);
    if (SetCurrentDirectory(key, &dir) != 1) return 3;
    CloseFileLib(key);
    if (SetCurrentDirectory(key, &dir) != 0) return 4;
    return 0;
}
