// Every text the library puts into LastError. The definitions are stored as
// Windows-1251 bytes; callers join them with paths as each comment shows.
#pragma once

namespace carry::msg {

// Free space: FreeSpaceLead + directory + FreeSpaceDrive + letter + FreeSpaceTail.
extern const char FreeSpaceLead[];
extern const char FreeSpaceDrive[];
extern const char FreeSpaceTail[];
// The duplicates folder (or another needed directory) cannot be created.
extern const char DublDirFailed[];
// The name is taken in a destination that keeps no duplicates.
extern const char TargetExists[];
// UniqueNameFailed + directory + name.
extern const char UniqueNameFailed[];
// A directory of a transfer is missing (names none).
extern const char DirNotFound[];
// The source cannot be opened or a target cannot be created.
extern const char OpenOrCreateFailed[];
// A write stored fewer bytes than it was handed.
extern const char StreamWriteError[];
// MoveFailed + name + MoveFrom + staged path + MoveTo + prefix + MoveEnd.
extern const char MoveFailed[];
extern const char MoveFrom[];
extern const char MoveTo[];
extern const char MoveEnd[];
// SetFileAttr: OpenFailed + path, DateFailed + path.
extern const char OpenFailed[];
extern const char DateFailed[];
// ReadFailed + path: a read of the source failed.
extern const char ReadFailed[];
// The copy buffer could not be allocated.
extern const char NoMemory[];
// Destination comparison: CompareLead + target + one of the three endings; the last one
// goes with the target between double quotes.
extern const char CompareLead[];
extern const char CompareSizeDiffers[];
extern const char CompareContentDiffers[];
extern const char CompareExists[];
// CompareReadFailed + path + '"': a file of the comparison cannot be read.
extern const char CompareReadFailed[];
// DirMissingPattern with %s: the last missing directory of CopyFileExt2.
extern const char DirMissingPattern[];
// SourceMissingLead + source path + SourceMissingTail.
extern const char SourceMissingLead[];
extern const char SourceMissingTail[];
// OpenFailed2 + source path: CopyFileExt2 cannot open its source.
extern const char OpenFailed2[];
// CopyFileExt2's staged copy cannot be moved: MoveFailed2 + staged path + MoveTo + target.
extern const char MoveFailed2[];
// CreateFailed2 + target path: CopyFileExt2 cannot create a target.
extern const char CreateFailed2[];
// WriteFailed + target path: a write failed or stored fewer bytes (a full disk).
extern const char WriteFailed[];
// DeleteSourceFailed + source path: the source of a move cannot be deleted.
extern const char DeleteSourceFailed[];
// SourceChangedLead + source path + SourceChangedTail: the source of a move changed
// (size or last-write time) while it was copied; the copies are discarded.
extern const char SourceChangedLead[];
extern const char SourceChangedTail[];
// Both transfers: TempFolderFailed + folder, the library's temporary folder of a
// destination or staging directory (<dir>.carrylib-tmp), which cannot be made or used;
// TempNameFailed + folder, no temporary name could be drawn for a copy there.
extern const char TempFolderFailed[];
extern const char TempNameFailed[];

}  // namespace carry::msg
