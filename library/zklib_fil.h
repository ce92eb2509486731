#pragma once
// File helpers of the library and the settings update file.
//
// The update file Configpath + "/UPDATE.INI" changes the settings file of whichever program
// opens its settings next: OpenIni runs ApplySettingsUpdate first whenever it exists. The patch
// is applied to the settings file's current content, which is then saved; only then is the
// patch archived as Configpath + "/UPDATES/Update_nnn.INI" and deleted.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform {
class MemIniFile;
}

// Deletes a file, trying up to three times and telling the user about each failure with a note.
// True when the file was deleted.
bool ForceDeleteFile(const QString &name);

// Copies source to target (the names' path macros expanded). Compressed files are not expanded
// here: every file is copied as it is. False when a file cannot be opened or created or the
// copy fails.
bool ExpandCopyFile(const QString &source, const QString &target);

// The update step: does nothing when there is no update file. Throws when the patch cannot be
// read, the settings cannot be loaded, a line cannot be applied or the result cannot be saved
// (OpenIni then shows its message); the patch then stays, and the memory copy holds the file's
// content without it. A failure while archiving is ignored.
void ApplySettingsUpdate();

// Applies patch lines to a settings object (what the update step does after loading).
void ApplyPatchLines(platform::MemIniFile &ini, const QStringList &lines);

// The archive name the next patch gets ("Update_001.INI" to "Update_999.INI"), or an empty text
// when all 999 are taken.
QString NextUpdateArchiveName(const QString &archiveFolder);

// The file's attributes as the 16 bits of the original platform (read-only 1, hidden 2,
// directory 16, archive 32); all bits set when the file cannot be read.
uint16_t FileAttributes16(const QString &name);

// Registers the update step with OpenIni. Done when the program loads this unit; the start-up
// may call it again (harmless).
void InstallSettingsUpdate();
