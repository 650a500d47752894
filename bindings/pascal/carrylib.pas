{ carrylib: drains an incoming directory file by file into destination directories.

  The import unit for Object Pascal hosts of the 32-bit carrylib.dll. Every
  function is stdcall, imported by its undecorated name. Strings are ShortStrings: a
  length byte (0..255), then the characters, one byte each in the system's ANSI code
  page. Booleans are one byte (0 or 1); a Boolean argument occupies a 32-bit slot of
  which only the low byte counts. Messages are Russian text in Windows-1251.
  Directories are used as text prefixes: pass them with a trailing backslash. Separate
  instances may be used from separate threads at once; calls on one instance take turns.

  What a caller must keep, for code of its own that declares or calls these functions:
  - A TFileInfoRec argument is a plain value parameter: the record's 47 bytes go on the
    stack (48 with padding). Declared const or var it would pass a pointer and leave the
    stack 44 bytes off after every call.
  - Integers are LongInt and LongWord, never Integer: Integer has 16 bits in modes fpc
    and tp.
  - This unit is compiled with open strings off ($P-): a ShortString parameter that is an
    open string would add a hidden length argument.
  - The functions that answer a record or a string are declared as functions: the
    compiler passes the result's address first, as the library expects, and the result
    must be a full ShortString (256 bytes) or TFileInfoRec (47 bytes), never a shorter
    string[N].
  - `string` is a ShortString only without $H+ and outside modes delphi and
    delphiunicode; this unit therefore says ShortString explicitly. A caller's AnsiString
    converts on the way in and out (a copy, at most 255 characters), but a declaration
    of these functions must say ShortString.
  - SetCurrentDirectory also exists in the Windows unit, with other arguments. Name
    Windows before carrylib in the uses clause (the later unit wins), or call it as
    carrylib.SetCurrentDirectory. Free Pascal 3.2's Windows unit has no GetFileSizeEx; the
    Windows unit of another compiler may have one, which the same order keeps from
    hiding this unit's.
  - The four functions with a record or string result rely on the compiler passing the
    result's address before Key, as Free Pascal does under stdcall. Each also has a
    procedure form bound to the same export, with the result area as a leading out
    parameter (GetFirstFileTo, GetArcNameTo, GetArcFileNameTo, GetCopyFileErrTo): it
    needs no convention for results at all, so use it with any other compiler.
  - Checked under Wine with Free Pascal 3.2.2 in modes fpc, objfpc, delphi and tp, both
    forms. }
unit carrylib;

{$IFDEF FPC}
  {$MODE OBJFPC}
{$ENDIF}
{$H-}
{$P-}

interface

const
  CarryLibName = 'carrylib.dll';

type
  { A length-prefixed string: the length byte, then up to 255 characters; 256 bytes. }
  TCarryString = ShortString;

  { One file as the queue hands it out: 47 bytes, no alignment gaps, little-endian. }
  TFileInfoRec = packed record
    Name: string[30];                 { offset 0: file name without directory, 0..30 characters }
    Size: LongInt;                    { offset 31: low 32 bits of the file's size in bytes }
    Time: LongWord;                   { offset 35: last write, local MS-DOS date (high 16) and time (low 16) }
    Reserved: array[0..7] of Byte;    { offset 39: zero in records the library produces }
  end;

{ Registers a new instance under Key (keys need not be unique); only the low 16 bits of
  BatchLimit count. True, or False when memory runs out (nothing registered). }
function InitFileLib(Key: LongInt; BatchLimit: LongWord): Boolean; stdcall;
  external CarryLibName name 'InitFileLib';
{ Releases the first instance registered under Key; nothing happens for an unknown key. }
procedure CloseFileLib(Key: LongInt); stdcall;
  external CarryLibName name 'CloseFileLib';
{ Makes Dir (a backslash is appended when missing) the working directory when it names
  an existing directory; False and nothing changed otherwise. }
function SetCurrentDirectory(Key: LongInt; const Dir: TCarryString): Boolean; stdcall;
  external CarryLibName name 'SetCurrentDirectory';
{ Replaces the mask list by the comma-separated masks of Mask. }
procedure SetCurrentMask(Key: LongInt; const Mask: TCarryString); stdcall;
  external CarryLibName name 'SetCurrentMask';
{ Counts the ready files of the working directory (once per matching mask). }
function GetFilesCount(Key: LongInt): LongInt; stdcall;
  external CarryLibName name 'GetFilesCount';
{ Empties the queue and scans the working directory for the next batch. }
procedure RescanSearchDirectory(Key: LongInt); stdcall;
  external CarryLibName name 'RescanSearchDirectory';
{ The next queued record; 47 zero bytes (an empty Name) when nothing is left. }
function GetFirstFile(Key: LongInt): TFileInfoRec; stdcall;
  external CarryLibName name 'GetFirstFile';
{ The destination prefix that the last transfer reported; an unknown key writes no
  result, so read it only for a registered key. }
function GetArcName(Key: LongInt): TCarryString; stdcall;
  external CarryLibName name 'GetArcName';
{ The archive copy's file name that the last CopyFileExt2 reported; an unknown key
  writes no result. }
function GetArcFileName(Key: LongInt): TCarryString; stdcall;
  external CarryLibName name 'GetArcFileName';
{ 0: present with Rec.Size; 1: no such file; 2: present, other size; 3: cannot be opened. }
function IsFileExists(Key: LongInt; Rec: TFileInfoRec): Byte; stdcall;
  external CarryLibName name 'IsFileExists';
{ Current size (low 32 bits); 0 when missing, -1 when it cannot be opened for reading
  and writing.
  The DLL lists this name twice in its export table; both entries lead to this function. }
function GetFileSizeEx(Key: LongInt; Rec: TFileInfoRec): LongInt; stdcall;
  external CarryLibName name 'GetFileSizeEx';
{ Last-write time as a local MS-DOS date-time; 0 when the file is missing. }
function GetFileDateEx(Key: LongInt; Rec: TFileInfoRec): LongWord; stdcall;
  external CarryLibName name 'GetFileDateEx';
{ Gives the file the record's Time; False with a message when it cannot be opened for
  writing, False with the message unchanged when the system refuses the time. }
function SetFileAttr(Key: LongInt; Rec: TFileInfoRec): Boolean; stdcall;
  external CarryLibName name 'SetFileAttr';
{ Deletes a file of the working directory; True when no file of that name is left. }
function DeleteFileEx(Key: LongInt; const FileName: TCarryString): Boolean; stdcall;
  external CarryLibName name 'DeleteFileEx';
{ Copies or moves one file; refuses a taken name or diverts it into the "DUBL\" folder. }
function CopyFileExt(Key: LongInt; const SourceDir, DestDir, SecondDir: TCarryString;
  Rec: TFileInfoRec; const TempDir: TCarryString;
  DeleteSource, DestDubl, SecondDubl: Boolean): Boolean; stdcall;
  external CarryLibName name 'CopyFileExt';
{ Copies or moves one file; a taken name is compared by size and CRC-32. }
function CopyFileExt2(Key: LongInt; const SourceDir, DestDir, SecondDir: TCarryString;
  Rec: TFileInfoRec; const TempDir: TCarryString;
  DeleteSource, DestDubl, SecondDubl: Boolean): Boolean; stdcall;
  external CarryLibName name 'CopyFileExt2';
{ The message of the most recent reported failure; empty for an unknown key. }
function GetCopyFileErr(Key: LongInt): TCarryString; stdcall;
  external CarryLibName name 'GetCopyFileErr';

{ The same four as procedures: the result area is the first argument, as the DLL takes
  it, so any compiler calls them alike. An unknown key leaves Name of GetArcNameTo and
  GetArcFileNameTo as it was. }
procedure GetFirstFileTo(out Rec: TFileInfoRec; Key: LongInt); stdcall;
  external CarryLibName name 'GetFirstFile';
procedure GetArcNameTo(out Name: TCarryString; Key: LongInt); stdcall;
  external CarryLibName name 'GetArcName';
procedure GetArcFileNameTo(out Name: TCarryString; Key: LongInt); stdcall;
  external CarryLibName name 'GetArcFileName';
procedure GetCopyFileErrTo(out Message: TCarryString; Key: LongInt); stdcall;
  external CarryLibName name 'GetCopyFileErr';

implementation

end.
