{ A Pascal host of carrylib.dll through the import unit, compiled once per language mode.
  It checks the record's layout, drains a directory with CopyFileExt, takes records and
  strings both as function results and through the procedure forms, calls every import
  once, and checks that no call moves the stack pointer. Prints each check that fails; exits 0 when all hold, else 1. }
program pascal_host;

{$ASMMODE INTEL}

uses
  Windows, carrylib;

const
  Key = -730101;
  OtherKey = 730102;
  { Sizes of the files that the drain moves; BETA.TXT needs two copy blocks. }
  AlphaSize = 100;
  BetaSize = 70000;
  DeltaSize = 12;
  GammaSize = 1;
  { The same time as an MS-DOS date-time: 2001-02-03 04:05:06. }
  FixedTime = ((2001 - 1980) shl 25) or (2 shl 21) or (3 shl 16) or (4 shl 11) or (5 shl 5) or 3;
  { Windows-1251: "Файл назначения уже сушествует!" }
  TargetExistsText = #$D4#$E0#$E9#$EB' '#$ED#$E0#$E7#$ED#$E0#$F7#$E5#$ED#$E8#$FF' '#$F3#$E6#$E5' '
    + #$F1#$F3#$F8#$E5#$F1#$F2#$E2#$F3#$E5#$F2'!';
  { Windows-1251: "Ошибка открытия файла " }
  OpenFailedText = #$CE#$F8#$E8#$E1#$EA#$E0' '#$EE#$F2#$EA#$F0#$FB#$F2#$E8#$FF' '#$F4#$E0#$E9#$EB#$E0' ';
  { Windows-1251: "Исходный файл " and " не найден." }
  SourceMissingLead = #$C8#$F1#$F5#$EE#$E4#$ED#$FB#$E9' '#$F4#$E0#$E9#$EB' ';
  SourceMissingTail = ' '#$ED#$E5' '#$ED#$E0#$E9#$E4#$E5#$ED'.';

var
  Failures: LongInt;
  Mark: LongWord;
  Root, InDir, StoreDir, CopyDir, ArcDir, NoDir: ShortString;
  Rec, Probe: TFileInfoRec;
  Names: array[1..4] of ShortString;
  Sizes: array[1..4] of LongInt;
  Taken: LongInt;
  Moved: Boolean;
  Text: ShortString;
  Bytes: array[0..46] of Byte absolute Probe;
  I: LongInt;
  AllZero: Boolean;

{ The caller's stack pointer at the call. }
function StackTop: LongWord; assembler; nostackframe;
asm
  lea eax, [esp + 4]
end;

procedure Check(Ok: Boolean; const What: ShortString);
begin
  if not Ok then
  begin
    WriteLn('FAIL: ', What);
    Inc(Failures);
  end;
end;

function Num(Value: LongInt): ShortString;
var
  S: ShortString;
begin
  Str(Value, S);
  Num := S;
end;

function PatternByte(Index, Size: LongInt): Byte;
begin
  PatternByte := Byte((Index * 7 + Size) mod 251);
end;

{ Writes Size bytes of the pattern that SameContent expects. }
procedure MakeFile(const Path: ShortString; Size: LongInt);
var
  F: file;
  Buf: array[0..4095] of Byte;
  Done, N, J: LongInt;
begin
  Assign(F, Path);
  Rewrite(F, 1);
  Done := 0;
  while Done < Size do
  begin
    N := Size - Done;
    if N > SizeOf(Buf) then N := SizeOf(Buf);
    for J := 0 to N - 1 do Buf[J] := PatternByte(Done + J, Size);
    BlockWrite(F, Buf, N);
    Done := Done + N;
  end;
  Close(F);
end;

function SameContent(const Path: ShortString; Size: LongInt): Boolean;
var
  F: file;
  Buf: array[0..4095] of Byte;
  Done, Got, J: LongInt;
  Same: Boolean;
begin
  FileMode := 0;
  Assign(F, Path);
  {$I-} Reset(F, 1); {$I+}
  if IOResult <> 0 then
  begin
    SameContent := False;
    Exit;
  end;
  Same := FileSize(F) = Size;
  Done := 0;
  while Same and (Done < Size) do
  begin
    BlockRead(F, Buf, SizeOf(Buf), Got);
    if Got = 0 then Same := False;
    for J := 0 to Got - 1 do
      if Buf[J] <> PatternByte(Done + J, Size) then Same := False;
    Done := Done + Got;
  end;
  Close(F);
  SameContent := Same;
end;

function PathExists(const Path: ShortString): Boolean;
var
  Z: array[0..255] of Char;
begin
  Move(Path[1], Z, Length(Path));
  Z[Length(Path)] := #0;
  PathExists := GetFileAttributesA(@Z) <> $FFFFFFFF;
end;

procedure MakeDir(const Path: ShortString);
var
  Z: array[0..255] of Char;
begin
  Move(Path[1], Z, Length(Path));
  Z[Length(Path)] := #0;
  CreateDirectoryA(@Z, nil);
end;

{ Deletes a file or an empty directory, whichever Path names. }
procedure Remove(const Path: ShortString);
var
  Z: array[0..255] of Char;
begin
  Move(Path[1], Z, Length(Path));
  Z[Length(Path)] := #0;
  if not DeleteFileA(@Z) then RemoveDirectoryA(@Z);
end;

{ The scratch directory of this run, with a trailing backslash. }
function ScratchRoot: ShortString;
var
  Z: array[0..MAX_PATH] of Char;
  S: ShortString;
  N: LongWord;
begin
  N := GetTempPathA(MAX_PATH, @Z);
  if N > 200 then N := 0;
  S[0] := Char(N);
  Move(Z, S[1], N);
  ScratchRoot := S + 'carrylib-pascal-' + Num(GetCurrentProcessId) + '\';
end;

procedure CleanUp;
const
  Leaves: array[1..5] of string[12] = ('ALPHA.DAT', 'BETA.TXT', 'DELTA.TXT', 'GAMMA.DAT', 'skip.bin');
var
  J: LongInt;
begin
  for J := 1 to 5 do
  begin
    Remove(InDir + Leaves[J]);
    Remove(StoreDir + Leaves[J]);
    Remove(CopyDir + Leaves[J]);
    Remove(ArcDir + Leaves[J]);
  end;
  Remove(InDir);
  Remove(StoreDir);
  Remove(CopyDir);
  Remove(ArcDir);
  Remove(Root);
end;

begin
  Failures := 0;

  { The layouts that the library reads and writes. }
  Check(SizeOf(TFileInfoRec) = 47, 'SizeOf(TFileInfoRec) = 47, not ' + Num(SizeOf(TFileInfoRec)));
  Check(PtrUInt(@Rec.Size) - PtrUInt(@Rec) = 31, 'TFileInfoRec.Size at offset 31');
  Check(PtrUInt(@Rec.Time) - PtrUInt(@Rec) = 35, 'TFileInfoRec.Time at offset 35');
  Check(PtrUInt(@Rec.Reserved) - PtrUInt(@Rec) = 39, 'TFileInfoRec.Reserved at offset 39');
  Check(SizeOf(TCarryString) = 256, 'SizeOf(TCarryString) = 256');

  Root := ScratchRoot;
  InDir := Root + 'in\';
  StoreDir := Root + 'store\';
  CopyDir := Root + 'copy\';
  ArcDir := Root + 'arc\';
  NoDir := Root + 'missing\';
  CleanUp;
  MakeDir(Root);
  MakeDir(InDir);
  MakeDir(StoreDir);
  MakeDir(CopyDir);
  MakeDir(ArcDir);
  MakeFile(InDir + 'alpha.dat', AlphaSize);
  MakeFile(InDir + 'beta.txt', BetaSize);
  MakeFile(InDir + 'delta.txt', DeltaSize);
  MakeFile(InDir + 'gamma.dat', GammaSize);
  MakeFile(InDir + 'skip.bin', 5);
  { A different file under DELTA.TXT's name: the drain must refuse it. }
  MakeFile(StoreDir + 'delta.txt', DeltaSize + 1);
  Names[1] := 'ALPHA.DAT'; Sizes[1] := AlphaSize;
  Names[2] := 'BETA.TXT';  Sizes[2] := BetaSize;
  Names[3] := 'DELTA.TXT'; Sizes[3] := DeltaSize;
  Names[4] := 'GAMMA.DAT'; Sizes[4] := GammaSize;

  Mark := StackTop;
  { Boolean results are the byte 1 or 0, nothing else. }
  Check(Ord(InitFileLib(Key, 100)) = 1, 'InitFileLib answers True');
  Check(StackTop = Mark, 'InitFileLib keeps the stack');

  { An unregistered key answers the defaults. }
  FillChar(Probe, SizeOf(Probe), $5A);
  Mark := StackTop;
  Probe := GetFirstFile(OtherKey);
  Check(StackTop = Mark, 'GetFirstFile keeps the stack');
  AllZero := True;
  for I := 0 to 46 do
    if Bytes[I] <> 0 then AllZero := False;
  Check(AllZero, 'GetFirstFile of an unknown key: 47 zero bytes');
  Text := 'not cleared';
  Mark := StackTop;
  Text := GetCopyFileErr(OtherKey);
  Check(StackTop = Mark, 'GetCopyFileErr keeps the stack');
  Check(Text = '', 'GetCopyFileErr of an unknown key is empty');
  FillChar(Probe, SizeOf(Probe), $5A);
  Mark := StackTop;
  GetFirstFileTo(Probe, OtherKey);
  Check(StackTop = Mark, 'GetFirstFileTo keeps the stack');
  AllZero := True;
  for I := 0 to 46 do
    if Bytes[I] <> 0 then AllZero := False;
  Check(AllZero, 'GetFirstFileTo of an unknown key: 47 zero bytes');
  Text := 'not cleared';
  GetCopyFileErrTo(Text, OtherKey);
  Check(StackTop = Mark, 'GetCopyFileErrTo keeps the stack');
  Check(Text = '', 'GetCopyFileErrTo of an unknown key is empty');
  Check(GetCopyFileErr(Key) = '', 'a new instance has no message');
  Check(IsFileExists(OtherKey, Rec) = 1, 'IsFileExists of an unknown key answers 1');

  Mark := StackTop;
  Check(Ord(SetCurrentDirectory(Key, NoDir)) = 0, 'SetCurrentDirectory refuses a missing directory');
  Check(StackTop = Mark, 'SetCurrentDirectory keeps the stack');
  Check(SetCurrentDirectory(Key, InDir), 'SetCurrentDirectory takes the incoming directory');
  Mark := StackTop;
  SetCurrentMask(Key, '*.dat, *.txt');
  Check(StackTop = Mark, 'SetCurrentMask keeps the stack');
  Check(GetFilesCount(Key) = 4, 'GetFilesCount finds the four matching files');
  Check(StackTop = Mark, 'GetFilesCount keeps the stack');
  RescanSearchDirectory(Key);
  Check(StackTop = Mark, 'RescanSearchDirectory keeps the stack');

  { The drain: GAMMA.DAT is copied and kept, DELTA.TXT is refused, the rest are moved. }
  Taken := 0;
  Rec := GetFirstFile(Key);
  while Rec.Name <> '' do
  begin
    Inc(Taken);
    if Taken > 4 then Break;
    Check(Rec.Name = Names[Taken], 'record ' + Num(Taken) + ' is ' + Names[Taken] + ', not ' + Rec.Name);
    Check(Rec.Size = Sizes[Taken], Rec.Name + ': Size ' + Num(Rec.Size));
    Check(Rec.Time <> 0, Rec.Name + ': a time');
    Mark := StackTop;
    Check(IsFileExists(Key, Rec) = 0, Rec.Name + ': IsFileExists answers 0');
    Check(StackTop = Mark, 'IsFileExists keeps the stack');
    Check(GetFileSizeEx(Key, Rec) = Rec.Size, Rec.Name + ': GetFileSizeEx');
    Check(StackTop = Mark, 'GetFileSizeEx keeps the stack');
    Check(GetFileDateEx(Key, Rec) = Rec.Time, Rec.Name + ': GetFileDateEx gives the record''s time');
    Check(StackTop = Mark, 'GetFileDateEx keeps the stack');

    Moved := Rec.Name <> 'GAMMA.DAT';
    if Rec.Name = 'DELTA.TXT' then
    begin
      Check(not CopyFileExt(Key, InDir, StoreDir, '', Rec, '', True, False, False),
        'CopyFileExt refuses a taken name');
      Check(StackTop = Mark, 'CopyFileExt keeps the stack');
      Text := GetCopyFileErr(Key);
      Check(Text = TargetExistsText, 'the refusal''s message, not "' + Text + '"');
      Text := '';
      GetCopyFileErrTo(Text, Key);
      Check(StackTop = Mark, 'GetCopyFileErrTo keeps the stack');
      Check(Text = TargetExistsText, 'GetCopyFileErrTo gives the refusal''s message, not "' + Text + '"');
      Check(IsFileExists(Key, Rec) = 0, 'a refused source stays');
    end
    else
    begin
      Check(CopyFileExt(Key, InDir, StoreDir, '', Rec, '', Moved, True, False),
        Rec.Name + ': CopyFileExt answers True, message "' + GetCopyFileErr(Key) + '"');
      Check(StackTop = Mark, 'CopyFileExt keeps the stack');
      Check(GetArcName(Key) = StoreDir, Rec.Name + ': GetArcName gives the destination');
      Check(StackTop = Mark, 'GetArcName keeps the stack');
      Text := '';
      GetArcNameTo(Text, Key);
      Check(StackTop = Mark, 'GetArcNameTo keeps the stack');
      Check(Text = StoreDir, Rec.Name + ': GetArcNameTo gives the destination');
      Check(SameContent(StoreDir + Rec.Name, Rec.Size), Rec.Name + ': the copy holds the source''s bytes');
      Check(PathExists(InDir + Rec.Name) = not Moved, Rec.Name + ': the source goes with a move only');
    end;
    { Half the records come through the procedure form. }
    if Odd(Taken) then
      GetFirstFileTo(Rec, Key)
    else
      Rec := GetFirstFile(Key);
    Check(StackTop = Mark, 'GetFirstFile and GetFirstFileTo keep the stack');
  end;
  Check(Taken = 4, 'the drain takes four records, not ' + Num(Taken));

  { The copies carry the records' dates; SetFileAttr gives another. }
  Check(SetCurrentDirectory(Key, StoreDir), 'SetCurrentDirectory takes the store');
  FillChar(Rec, SizeOf(Rec), 0);
  Rec.Name := 'GAMMA.DAT';
  Rec.Size := GammaSize;
  Rec.Time := FixedTime;
  Mark := StackTop;
  Check(SetFileAttr(Key, Rec), 'SetFileAttr dates a file');
  Check(StackTop = Mark, 'SetFileAttr keeps the stack');
  Check(GetFileDateEx(Key, Rec) = FixedTime, 'the file has the time SetFileAttr gave');
  Rec.Name := 'NOSUCH.DAT';
  Check(not SetFileAttr(Key, Rec), 'SetFileAttr fails on a missing file');
  Check(GetCopyFileErr(Key) = OpenFailedText + StoreDir + 'NOSUCH.DAT', 'SetFileAttr''s message');

  { CopyFileExt2 with a second copy: prefix and name of the archive copy. }
  Rec.Name := 'GAMMA.DAT';
  Mark := StackTop;
  Check(CopyFileExt2(Key, StoreDir, CopyDir, ArcDir, Rec, '', False, False, False),
    'CopyFileExt2 answers True, message "' + GetCopyFileErr(Key) + '"');
  Check(StackTop = Mark, 'CopyFileExt2 keeps the stack');
  Check(GetArcName(Key) = ArcDir, 'GetArcName gives the archive directory');
  Text := GetArcFileName(Key);
  Check(StackTop = Mark, 'GetArcFileName keeps the stack');
  Check(Text = 'GAMMA.DAT', 'GetArcFileName gives the archive copy''s name, not "' + Text + '"');
  Text := '';
  GetArcFileNameTo(Text, Key);
  Check(StackTop = Mark, 'GetArcFileNameTo keeps the stack');
  Check(Text = 'GAMMA.DAT', 'GetArcFileNameTo gives the archive copy''s name, not "' + Text + '"');
  Check(SameContent(ArcDir + 'GAMMA.DAT', GammaSize), 'the archive copy holds the bytes');
  Rec.Name := 'NOSUCH.DAT';
  Check(not CopyFileExt2(Key, StoreDir, CopyDir, '', Rec, '', False, False, False),
    'CopyFileExt2 fails on a missing source');
  Text := GetCopyFileErr(Key);
  Check(Text = SourceMissingLead + StoreDir + 'NOSUCH.DAT' + SourceMissingTail,
    'CopyFileExt2''s message, not "' + Text + '"');

  { The kept source goes with DeleteFileEx. }
  Check(SetCurrentDirectory(Key, InDir), 'SetCurrentDirectory takes the incoming directory again');
  Mark := StackTop;
  Check(DeleteFileEx(Key, 'GAMMA.DAT'), 'DeleteFileEx answers True');
  Check(StackTop = Mark, 'DeleteFileEx keeps the stack');
  Check(not PathExists(InDir + 'GAMMA.DAT'), 'DeleteFileEx deletes the file');

  Mark := StackTop;
  CloseFileLib(Key);
  Check(StackTop = Mark, 'CloseFileLib keeps the stack');
  Check(not SetCurrentDirectory(Key, InDir), 'a closed key is unknown');

  CleanUp;
  if Failures <> 0 then
  begin
    WriteLn(Failures, ' check(s) failed');
    Halt(1);
  end;
  WriteLn('all checks hold');
end.
