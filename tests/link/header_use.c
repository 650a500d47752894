/* Compiled by header_matrix.cmake in every language standard, alone and after
 * <windows.h>: the header must declare everything without a warning. */
#ifdef WITH_WINDOWS
#include <windows.h>
#endif
#include "carrylib.h"

int main(void) {
    TFileInfoRec rec;
    CarryString text;
    CarryGetFileSizeExFn size = CarryGetFileSizeEx;
    CarrySetCurrentDirectoryFn change = CarrySetCurrentDirectory;
    (void)size;
    (void)change;
    text.Length = 0;
    rec.NameLength = 0;
    return (int)(sizeof rec + sizeof text) - 303 + (int)CARRYLIB_VERSION_MAJOR - 1;
}
