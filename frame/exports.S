/* The DLL's export table, written out by hand: 17 functions in 18 entries, the name of
 * GetFileSizeEx listed twice. Names are undecorated. In the 32-bit DLL each entry refers
 * to the stdcall symbol whose @N suffix is the argument bytes that the function removes,
 * so a wrong signature fails the link; the 64-bit DLL has one calling convention and
 * plain symbol names. The directory's layout is the same in both. The name table is in
 * ascending byte order, as the loader searches it by bisection. */
    .section .edata, "dr"
    .p2align 2
export_directory:
    .long 0                 /* characteristics */
    .long 0                 /* time stamp */
    .short 0, 0             /* version */
    .rva dll_name
    .long 1                 /* ordinal base */
    .long 18                /* entries in the address table */
    .long 18                /* entries in the name table */
    .rva address_table
    .rva name_table
    .rva ordinal_table
address_table:
#if defined(__x86_64__)
    .rva carrylib_CloseFileLib
    .rva carrylib_CopyFileExt
    .rva carrylib_CopyFileExt2
    .rva carrylib_DeleteFileEx
    .rva carrylib_GetArcFileName
    .rva carrylib_GetArcName
    .rva carrylib_GetCopyFileErr
    .rva carrylib_GetFileDateEx
    .rva carrylib_GetFileSizeEx
    .rva carrylib_GetFileSizeEx
    .rva carrylib_GetFilesCount
    .rva carrylib_GetFirstFile
    .rva carrylib_InitFileLib
    .rva carrylib_IsFileExists
    .rva carrylib_RescanSearchDirectory
    .rva carrylib_SetCurrentDirectory
    .rva carrylib_SetCurrentMask
    .rva carrylib_SetFileAttr
#else
    .rva _carrylib_CloseFileLib@4
    .rva _carrylib_CopyFileExt@80
    .rva _carrylib_CopyFileExt2@80
    .rva _carrylib_DeleteFileEx@8
    .rva _carrylib_GetArcFileName@8
    .rva _carrylib_GetArcName@8
    .rva _carrylib_GetCopyFileErr@8
    .rva _carrylib_GetFileDateEx@52
    .rva _carrylib_GetFileSizeEx@52
    .rva _carrylib_GetFileSizeEx@52
    .rva _carrylib_GetFilesCount@4
    .rva _carrylib_GetFirstFile@8
    .rva _carrylib_InitFileLib@8
    .rva _carrylib_IsFileExists@52
    .rva _carrylib_RescanSearchDirectory@4
    .rva _carrylib_SetCurrentDirectory@8
    .rva _carrylib_SetCurrentMask@8
    .rva _carrylib_SetFileAttr@52
#endif
name_table:
    .rva name_0
    .rva name_1
    .rva name_2
    .rva name_3
    .rva name_4
    .rva name_5
    .rva name_6
    .rva name_7
    .rva name_8
    .rva name_9
    .rva name_10
    .rva name_11
    .rva name_12
    .rva name_13
    .rva name_14
    .rva name_15
    .rva name_16
    .rva name_17
ordinal_table:
    .short 0
    .short 1
    .short 2
    .short 3
    .short 4
    .short 5
    .short 6
    .short 7
    .short 8
    .short 9
    .short 10
    .short 11
    .short 12
    .short 13
    .short 14
    .short 15
    .short 16
    .short 17
dll_name:
    .asciz "carrylib.dll"
name_0:
    .asciz "CloseFileLib"
name_1:
    .asciz "CopyFileExt"
name_2:
    .asciz "CopyFileExt2"
name_3:
    .asciz "DeleteFileEx"
name_4:
    .asciz "GetArcFileName"
name_5:
    .asciz "GetArcName"
name_6:
    .asciz "GetCopyFileErr"
name_7:
    .asciz "GetFileDateEx"
name_8:
    .asciz "GetFileSizeEx"
name_9:
    .asciz "GetFileSizeEx"
name_10:
    .asciz "GetFilesCount"
name_11:
    .asciz "GetFirstFile"
name_12:
    .asciz "InitFileLib"
name_13:
    .asciz "IsFileExists"
name_14:
    .asciz "RescanSearchDirectory"
name_15:
    .asciz "SetCurrentDirectory"
name_16:
    .asciz "SetCurrentMask"
name_17:
    .asciz "SetFileAttr"
