// UTF-8 here; the build compiles its Windows-1251 form (cmake/cp1251_source.cmake).
#include "frame/messages.h"

namespace carry::msg {

// Constants at namespace scope are local to their file unless declared extern, so messages.h must
// stay included for callers to link. Pieces carry their own spaces because callers add none.
const char FreeSpaceLead[] = "В директории назначения ";
const char FreeSpaceDrive[] = "(диск ";
// Closes the parenthesis that FreeSpaceDrive opens, so the two must be changed together.
const char FreeSpaceTail[] = ") недостаточно места.";
const char DublDirFailed[] = "Невозможно создать директорию дублей файлов.";
const char TargetExists[] = "Файл назначения уже сушествует!";
const char UniqueNameFailed[] = "Не удалось подобрать уникальное имя для файла ";
const char DirNotFound[] = "Каталог не найден.";
const char OpenOrCreateFailed[] = "Ошибка открытия или создания файла.";
const char StreamWriteError[] = "Stream write error";
const char MoveFailed[] = "Ошибка переноса файла ";
const char MoveFrom[] = " из ";
// Shared by both move messages, after MoveFailed and after MoveFailed2, so a change here alters
// both.
const char MoveTo[] = " в ";
const char MoveEnd[] = ".";
const char OpenFailed[] = "Ошибка открытия файла ";
const char DateFailed[] = "Ошибка установки даты файла ";
const char ReadFailed[] = "Ошибка чтения файла ";
const char NoMemory[] = "Недостаточно памяти для буфера копирования.";
const char CompareLead[] = "Файл назначения ";
// The endings start with a space because the target path before them brings none.
const char CompareSizeDiffers[] = " существует и отличается по размеру";
const char CompareContentDiffers[] = " существует и отличается содержимым";
const char CompareExists[] = " уже существует";
// Ends with an opening quote; the caller adds the closing one after the path.
const char CompareReadFailed[] = "Ошибка чтения файла для сравнения \"";
// A format, unlike the joined pieces: it must keep exactly one %s, and its quotes are already
// inside.
const char DirMissingPattern[] = "Каталог \"%s\" не найден.";
const char SourceMissingLead[] = "Исходный файл ";
const char SourceMissingTail[] = " не найден.";
const char OpenFailed2[] = "Ошибка открытия исходного файла ";
const char MoveFailed2[] = "Ошибка переноса файла из ";
const char CreateFailed2[] = "Ошибка создания файла назначения ";
const char WriteFailed[] = "Ошибка записи файла ";
const char DeleteSourceFailed[] = "Ошибка удаления исходного файла ";
// Same words as SourceMissingLead, but completed by a different tail.
const char SourceChangedLead[] = "Исходный файл ";
const char SourceChangedTail[] = " изменился во время копирования.";
const char TempFolderFailed[] = "Невозможно создать или использовать папку временных файлов ";
const char TempNameFailed[] = "Не удалось получить случайное имя временного файла в папке ";

}  // namespace carry::msg
