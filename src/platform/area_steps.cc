/*
 * Hands the code each DOS service returns to IoCheck along with RT_CALLER(), so a failure is
 * reported where the step was called. Inlined, a step would yield the address of some function
 * further up, hence noinline.
 */
#include "platform/area_steps.h"

#include "platform/io_result.h"
#include "platform/run_time.h"

[[gnu::noinline]] void FileErase(DosArea& area, const std::string& leaf) {
  IoCheck(DosAreaDelete(area, leaf), RT_CALLER());
}

[[gnu::noinline]] void FileRename(DosArea& area, const std::string& from, const std::string& to) {
  IoCheck(DosAreaRename(area, from, to), RT_CALLER());
}

// Code 1 returns before IoCheck, so missing hard links raise no error. With checking off, true may
// also follow another failure: only the I/O result tells.
[[gnu::noinline]] bool FileLink(DosArea& area, const std::string& from, const std::string& to) {
  int code = DosAreaLink(area, from, to);
  if (code == DosInvalidFunction) return false;
  IoCheck(code, RT_CALLER());
  return true;
}

[[gnu::noinline]] void FileReplace(DosArea& area, const std::string& from, const std::string& to) {
  IoCheck(DosAreaReplace(area, from, to), RT_CALLER());
}

[[gnu::noinline]] void FileSyncDir(DosArea& area, const std::string& leaf) {
  IoCheck(DosAreaSyncDir(area, leaf), RT_CALLER());
}

[[gnu::noinline]] void FileStartWriteback(DosHandle handle) {
  IoCheck(DosStartWriteback(handle), RT_CALLER());
}

[[gnu::noinline]] void FileSync(DosHandle handle) {
  IoCheck(DosSync(handle), RT_CALLER());
}

[[gnu::noinline]] void FileClose(DosHandle handle) {
  IoCheck(DosClose(handle), RT_CALLER());
}

// False leaves each file and directory still to be synced on its own.
[[gnu::noinline]] bool FileSyncFileSystem(DosHandle handle) {
  const void* address = RT_CALLER();
  int code = DosSyncFileSystem(handle);
  if (code == DosInvalidFunction) return false;
  IoCheck(code, address);
  return true;
}
