// The checked steps on the names of an open area (DosAreaDelete and the rest): a failure is
// the run-time error at the caller's address, or with checking off the I/O result.
#pragma once

#include <string>

#include "platform/dos.h"

void FileErase(DosArea& area, const std::string& leaf);
void FileRename(DosArea& area, const std::string& from, const std::string& to);
// Gives the file a second name; false, with nothing done, where the file system has no links.
[[nodiscard]] bool FileLink(DosArea& area, const std::string& from, const std::string& to);
// Renames from over to, replacing it in one step (DosAreaReplace).
void FileReplace(DosArea& area, const std::string& from, const std::string& to);
// Forces the area's entries to stable storage; a failure is reported on leaf's name.
void FileSyncDir(DosArea& area, const std::string& leaf);

// Steps on a work file's handle handed over by its writer, checked as the writer's are.
void FileStartWriteback(DosHandle handle);
void FileSync(DosHandle handle);
void FileClose(DosHandle handle);
// Forces everything written on the handle's file system to stable storage (DosSyncFileSystem);
// false, with nothing done, where such a sync is not known to cover it.
[[nodiscard]] bool FileSyncFileSystem(DosHandle handle);
