/*
 * Keeps a DOS machine in memory for tests: files live in a map by name, open handles hold a name
 * and a position, and console output gathers in two strings. File operations such as open, read,
 * write and rename go through Step, which logs them and can answer with a failure queued by
 * FakeFailOn; 0 means success and other values are DOS error codes. All state is global, so a test
 * calls FakeReset first and only then sets up files, dates and failures. A handle refers to its
 * file by name, so each call looks the contents up again.
 */
#include "fakes/fake_dos.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include "text/text_ops.h"

// Keys have the form FakeKey gives, upper case with backslashes. A test that fills the map
// directly must use that form, or the Dos functions will not find the file.
std::map<std::string, FakeFile> FakeFiles;
std::string FakeStdOut;
std::string FakeStdErr;
std::map<std::string, std::string> FakeEnv;
DosDate FakeDate;
DosTime FakeTime;
DosCountry FakeCountry;
std::int64_t FakeTicks = 0;
// Added after each reading of DosTicks, so with the defaults successive calls give 0, 1000 and
// 2000, and time passes without any real waiting.
std::int64_t FakeTickStep = 1000;
std::vector<std::string> FakeLog;
bool FakeLogOff = false;
// Sizes of the writes to files, in order; console writes are left out.
std::vector<std::size_t> FakeWriteSizes;
bool FakeNoLinks = false;
bool FakeNoSyncFileSystem = false;
std::set<DosHandle> FakeTerminals;
std::set<std::string> FakeWorkFilesInUse;
// Must be set before code that is meant to end the run, since DosExit aborts the process
// otherwise.
bool FakeExitExpected = false;
void (*FakeOnExit)(int code) = nullptr;
std::string FakeLastFailure;
bool FakeAreaShared = false;
bool FakeFilesKeepChanging = false;
// When not empty, becomes the text of DosLastFailure as an injected failure strikes.
std::string FakeFailureText;
std::string FakeLastCause;
std::map<std::string, std::string> FakeStrangers;
std::string FakeAmbiguity;

namespace {

struct OpenFile {
  std::string Key;
  std::size_t Pos = 0;
};

// A queued failure. An empty Key matches any name, and Skip counts the matching steps still to be
// let through.
struct Failure {
  std::string Op;
  std::string Key;
  int Code;
  int Skip;
};

std::map<DosHandle, OpenFile> open_files;
std::vector<Failure> failures;
std::vector<std::string> args;
// Starts above the console's handles 0 to 2 and only counts up until the next reset, so a closed
// handle's number is not given to another file within a test.
DosHandle next_handle = 10;
std::uint64_t resets = 0;
bool std_closed[3] = {false, false, false};  // handles 0 to 2, as on the host

// Logs op and answers with an injected failure's code, or 0.
int Step(std::string_view op, std::string_view key, std::string_view extra = {}) {
  // Turning the log off affects only the record; injected failures still strike.
  if (!FakeLogOff) {
    std::string line = std::string(op).append(" ").append(key);
    if (!extra.empty()) line.append(" ").append(extra);
    FakeLog.push_back(std::move(line));
  }
  // The first entry that matches decides. While its Skip is above 0 the step succeeds at once and
  // later entries are not looked at: with a Skip of 2, two matching steps pass and the third
  // fails. The entry is then erased, so one queued failure strikes once.
  for (auto it = failures.begin(); it != failures.end(); ++it) {
    if (it->Op != op || (!it->Key.empty() && it->Key != key)) continue;
    if (it->Skip-- > 0) return 0;
    int code = it->Code;
    failures.erase(it);
    if (!FakeFailureText.empty()) FakeLastFailure = FakeFailureText;
    return code;
  }
  return 0;
}

// An unknown handle gives an empty key.
std::string KeyOf(DosHandle handle) {
  auto it = open_files.find(handle);
  return it == open_files.end() ? std::string() : it->second.Key;
}

}  // namespace

// Makes names comparable as DOS does, without regard to case or to the kind of slash: "logs/a.txt"
// becomes "LOGS\A.TXT".
std::string FakeKey(const std::string& dos_name) {
  std::string key = UpperCase437(dos_name);
  for (char& ch : key) {
    if (ch == '/') ch = '\\';
  }
  return key;
}

// Open handles are dropped without a logged close, and failures that did not strike are forgotten,
// so nothing queued by one test can hit the next. The fake terminal has its own reset, which
// PrepareEnd calls as well.
void FakeReset() {
  ++resets;
  FakeFiles.clear();
  FakeStdOut.clear();
  FakeStdErr.clear();
  FakeEnv.clear();
  FakeDate = DosDate{};
  FakeTime = DosTime{};
  FakeCountry = DosCountry{};
  FakeTicks = 0;
  FakeTickStep = 1000;
  FakeLog.clear();
  FakeWriteSizes.clear();
  FakeNoLinks = false;
  FakeNoSyncFileSystem = false;
  FakeTerminals.clear();
  FakeWorkFilesInUse.clear();
  FakeExitExpected = false;
  FakeOnExit = nullptr;
  FakeLastFailure.clear();
  FakeAreaShared = false;
  FakeFilesKeepChanging = false;
  FakeFailureText.clear();
  FakeLastCause.clear();
  FakeStrangers.clear();
  FakeAmbiguity.clear();
  for (bool& closed : std_closed) closed = false;
  open_files.clear();
  next_handle = 10;
  failures.clear();
  args.clear();
}

void FakeArgs(const std::vector<std::string>& words) {
  args = words;
}

// The name is put through FakeKey because Step compares it with keys. Several calls for the same
// step queue up and strike one after the other.
void FakeFailOn(const std::string& op, const std::string& name, int code, int skip) {
  failures.push_back({op, name.empty() ? std::string() : FakeKey(name), code, skip});
}

// The injected failure is asked for before the file is looked up, so it strikes even when the file
// is missing. On any failure the handle stays DosNoHandle.
int DosOpenRead(const std::string& name, DosHandle& handle) {
  std::string key = FakeKey(name);
  handle = DosNoHandle;
  if (int code = Step("open-read", key); code != 0) return code;
  auto it = FakeFiles.find(key);
  // A link is answered as if there were no file, while a directory or other kind is refused. The
  // read-only flag does not matter for reading.
  if (it == FakeFiles.end() || it->second.Kind == DosEntry::Link) return DosFileNotFound;
  if (it->second.Kind != DosEntry::File) return DosAccessDenied;
  handle = next_handle++;
  open_files[handle] = {key, 0};
  return 0;
}

// Only notes the wait; neither real time nor FakeTicks moves.
void DosWait(int milliseconds) {
  FakeLog.push_back("wait " + std::to_string(milliseconds));
}

std::string DosLastFailure() {
  return FakeLastFailure;
}

std::string DosLastCause() {
  return FakeLastCause;
}

void DosForgetFailure() {
  FakeLastFailure.clear();
  FakeLastCause.clear();
}

int DosOpenArea(const std::string& dir, DosArea& area) {
  area = DosArea();
  area.Dir = dir;
  int code = Step("open-area", FakeKey(dir));
  if (code != 0) return code;
  area = FakeOpenArea(dir);
  return 0;
}

// Returns the one static area, so a second call overwrites what an earlier reference shows.
// DosOpenArea copies it into the caller's area.
DosArea& FakeOpenArea(const std::string& dir) {
  static DosArea area;
  area = DosArea();
  area.Dir = dir;
  area.Handle = 1;
  // Each reset starts a run of its own: no area of an earlier test was worked in it.
  area.Id = {resets, std::hash<std::string>()(FakeKey(dir))};
  area.Shared = FakeAreaShared;
  return area;
}

// Hands the text over once; the next call gets an empty one.
std::string DosTakeAmbiguity(DosArea&) {
  std::string text = FakeAmbiguity;
  FakeAmbiguity.clear();
  return text;
}

void DosCloseArea(DosArea& area) {
  FakeLog.push_back("close-area");
  area = DosArea();
}

// An area's steps are the steps on its names.
int DosAreaOpenRead(DosArea& area, const std::string& leaf, DosHandle& handle) {
  return DosOpenRead(area.Dir + leaf, handle);
}
int DosAreaCreateNew(DosArea& area, const std::string& leaf, DosHandle model, DosHandle& handle) {
  return DosCreateNew(area.Dir + leaf, model, handle);
}
int DosAreaSyncDir(DosArea& area, const std::string& leaf) {
  return Step("sync-dir", FakeKey(area.Dir + leaf));
}

// Nothing to do: area steps here look in FakeFiles at each call and remember nothing.
void DosAreaLookAgain(DosArea&, const std::string&) {}

namespace {

// Callers check that the key exists first, since operator[] would otherwise create the file by
// asking for its stamp.
DosFileStamp FakeStampOf(const std::string& key) {
  FakeFile& file = FakeFiles[key];
  DosFileStamp stamp;
  stamp.Id = {1, file.Inode};
  stamp.Size = static_cast<std::int64_t>(file.Data.size());
  stamp.ModifiedNs = file.ModifiedNs;
  return stamp;
}

}  // namespace

int DosStampOf(DosHandle handle, DosFileStamp& stamp) {
  std::string key = KeyOf(handle);
  if (key.empty() || FakeFiles.count(key) == 0) return DosInvalidHandle;
  stamp = FakeStampOf(key);
  return 0;
}

int DosAreaStampAt(DosArea& area, const std::string& leaf, DosFileStamp& stamp) {
  std::string key = FakeKey(area.Dir + leaf);
  if (FakeFiles.count(key) == 0) return DosFileNotFound;
  // Moves the time by 1 ns at each look, so two stamps taken in a row always differ, as for a file
  // that is still being written.
  if (FakeFilesKeepChanging) ++FakeFiles[key].ModifiedNs;
  stamp = FakeStampOf(key);
  return 0;
}

int DosHasHoles(DosHandle handle, bool& holes) {
  std::string key = KeyOf(handle);
  holes = FakeFiles.count(key) != 0 && FakeFiles[key].Holes;
  return 0;
}

DosEntry DosAreaEntryOf(DosArea& area, const std::string& leaf) {
  auto it = FakeFiles.find(FakeKey(area.Dir + leaf));
  if (it == FakeFiles.end()) return DosEntry::None;
  // The kind goes before the read-only flag: a read-only directory is reported as a directory.
  if (it->second.Kind != DosEntry::File) return it->second.Kind;
  return it->second.ReadOnly ? DosEntry::ReadOnlyFile : DosEntry::File;
}

// An owner is named only while the file exists, so an entry in FakeStrangers has no effect once
// its file is deleted.
std::string DosStrangerOwnerOf(DosArea& area, const std::string& leaf) {
  auto it = FakeStrangers.find(FakeKey(area.Dir + leaf));
  return it == FakeStrangers.end() || FakeFiles.count(it->first) == 0 ? std::string() : it->second;
}

// The fake has no letter case: the exact name is the name.
DosEntry DosAreaEntryExact(DosArea& area, const std::string& leaf) {
  return DosAreaEntryOf(area, leaf);
}

bool DosAreaWorkFileInUse(DosArea& area, const std::string& leaf) {
  return FakeWorkFilesInUse.count(FakeKey(area.Dir + leaf)) != 0;
}

int DosAreaHostPath(DosArea& area, const std::string& leaf, std::string& path) {
  std::string name = area.Dir + leaf;
  if (FakeFiles.count(FakeKey(name)) == 0) return DosFileNotFound;
  path = FakeKey(name);
  for (char& ch : path) {
    if (ch == '\\') ch = '/';
  }
  return 0;
}

// Opens for writing and creates the file if it is missing. Existing data is kept and the position
// is 0, so a caller that wants to append has to seek to the end first. Kind and ownership are
// checked before the read-only flag, so a read-only file of another's gives DosNotOwnFile.
int DosOpenOwn(const std::string& name, DosHandle& handle) {
  std::string key = FakeKey(name);
  handle = DosNoHandle;
  if (int code = Step("open-own", key); code != 0) return code;
  auto it = FakeFiles.find(key);
  if (it == FakeFiles.end()) {
    FakeFiles[key] = FakeFile{};
  } else if (it->second.Kind != DosEntry::File || it->second.NotOwn) {
    return DosNotOwnFile;
  } else if (it->second.ReadOnly) {
    return DosAccessDenied;
  }
  handle = next_handle++;
  open_files[handle] = {key, 0};
  return 0;
}

int DosCreateNew(const std::string& name, DosHandle model, DosHandle& handle) {
  handle = DosNoHandle;
  // The model has to be an open handle; this is checked before Step, so a bad one leaves no trace
  // in the log.
  if (open_files.count(model) == 0) return DosInvalidHandle;
  std::string key = FakeKey(name);
  if (int code = Step("create-new", key); code != 0) return code;
  auto it = FakeFiles.find(key);
  if (it != FakeFiles.end()) {
    DosEntry kind = it->second.Kind;
    // The work file is made new: a link under its name goes as a name, anything else stays.
    if (it->second.ReadOnly || (kind != DosEntry::File && kind != DosEntry::Link)) {
      return DosAccessDenied;
    }
  }
  // Replaces whatever the checks let through, an old work file or a link, with an empty file.
  FakeFiles[key] = FakeFile{};
  handle = next_handle++;
  open_files[handle] = {key, 0};
  return 0;
}

int DosRead(DosHandle handle, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  auto it = open_files.find(handle);
  if (it == open_files.end()) return DosInvalidHandle;
  if (int code = Step("read", it->second.Key); code != 0) return code;
  const std::string& data = FakeFiles[it->second.Key].Data;
  // The position can lie past the end after a seek or a truncation, and the unsigned subtraction
  // would then wrap. End of file is success with got at 0: with 10 bytes of data and position 8, a
  // read of 4 gets 2 and the next gets 0.
  if (it->second.Pos < data.size()) {
    got = std::min(size, data.size() - it->second.Pos);
    std::memcpy(buffer, data.data() + it->second.Pos, got);
    it->second.Pos += got;
  }
  return 0;
}

// Console handles have no entry in open_files and are told apart by number. A write that fails by
// injection adds nothing to the output or the file.
int DosWrite(DosHandle handle, const char* data, std::size_t size) {
  if (handle == 1 || handle == 2) {
    if (std_closed[handle]) return DosInvalidHandle;
    if (int code = Step("write", handle == 1 ? "STDOUT" : "STDERR"); code != 0) return code;
    (handle == 1 ? FakeStdOut : FakeStdErr).append(data, size);
    return 0;
  }
  auto it = open_files.find(handle);
  if (it == open_files.end()) return DosInvalidHandle;
  if (int code = Step("write", it->second.Key); code != 0) return code;
  FakeWriteSizes.push_back(size);
  std::string& file = FakeFiles[it->second.Key].Data;
  // A write past the end fills the gap with zero bytes: 5 bytes of data and position 8 give three
  // of them.
  if (file.size() < it->second.Pos) file.resize(it->second.Pos);
  // Overwrites what is there and grows the file when the new data runs past the end: "XYZ" written
  // at 4 in "abcdef" gives "abcdXYZ".
  file.replace(it->second.Pos, size, data, size);
  it->second.Pos += size;
  return 0;
}

bool DosIsTerminal(DosHandle handle) {
  return FakeTerminals.count(handle) != 0;
}

int DosFileSize(DosHandle handle, std::int64_t& size) {
  if (open_files.count(handle) == 0) return DosInvalidHandle;
  if (int code = Step("size", KeyOf(handle)); code != 0) return code;
  size = static_cast<std::int64_t>(FakeFiles[KeyOf(handle)].Data.size());
  return 0;
}

// The offset may lie past the end; the file itself changes only with the next write.
int DosSeek(DosHandle handle, std::int64_t offset) {
  auto it = open_files.find(handle);
  if (it == open_files.end()) return DosInvalidHandle;
  if (int code = Step("seek", it->second.Key); code != 0) return code;
  it->second.Pos = static_cast<std::size_t>(offset);
  return 0;
}

// A size above the present one extends the file with zero bytes. The handle's position stays where
// it was.
int DosTruncate(DosHandle handle, std::int64_t size) {
  if (open_files.count(handle) == 0) return DosInvalidHandle;
  if (int code = Step("truncate", KeyOf(handle)); code != 0) return code;
  FakeFiles[KeyOf(handle)].Data.resize(static_cast<std::size_t>(size));
  return 0;
}

int DosSync(DosHandle handle) {
  if (open_files.count(handle) == 0) return DosInvalidHandle;
  return Step("sync", KeyOf(handle));
}

int DosStartWriteback(DosHandle handle) {
  if (open_files.count(handle) == 0) return DosInvalidHandle;
  return Step("writeback", KeyOf(handle));
}

int DosSyncFileSystem(DosHandle handle) {
  if (open_files.count(handle) == 0) return DosInvalidHandle;
  // Refused before Step, so an unsupported call is not logged. NameAgain does the reverse for
  // links: the attempt is logged, then refused.
  if (FakeNoSyncFileSystem) return DosInvalidFunction;
  return Step("sync-fs", KeyOf(handle));
}

// The handle is gone before Step is asked, so even a close that reports a failure has closed it,
// and a second close gives DosInvalidHandle. The key is copied because erasing the entry destroys
// it.
int DosClose(DosHandle handle) {
  if (handle == 1 || handle == 2) {
    if (std_closed[handle]) return DosInvalidHandle;
    std_closed[handle] = true;
    return Step("close", handle == 1 ? "STDOUT" : "STDERR");
  }
  auto it = open_files.find(handle);
  if (it == open_files.end()) return DosInvalidHandle;
  std::string key = it->second.Key;
  open_files.erase(it);
  return Step("close", key);
}

int DosAreaDelete(DosArea& area, const std::string& leaf) {
  std::string key = FakeKey(area.Dir + leaf);
  if (int code = Step("delete", key); code != 0) return code;
  auto it = FakeFiles.find(key);
  if (it == FakeFiles.end()) return DosFileNotFound;
  // A link can be deleted whatever its flags, since only the name goes; anything else must be a
  // plain file that is not read-only.
  if (it->second.Kind != DosEntry::Link &&
      (it->second.ReadOnly || it->second.Kind != DosEntry::File)) {
    return DosAccessDenied;
  }
  FakeFiles.erase(it);
  return 0;
}

namespace {

// A rename, link or replace: from's file under the name to, logged as op.
int NameAgain(const std::string& op, const std::string& from, const std::string& to) {
  std::string from_key = FakeKey(from);
  std::string to_key = FakeKey(to);
  if (int code = Step(op, from_key, to_key); code != 0) return code;
  if (op == "link" && FakeNoLinks) return DosInvalidFunction;
  auto it = FakeFiles.find(from_key);
  if (it == FakeFiles.end()) return DosFileNotFound;
  // Only a replace may take over a name already in use; rename and link are refused.
  if (op != "replace" && FakeFiles.count(to_key) != 0) return DosAccessDenied;
  // Copied before the erase, which destroys the original. After a link the two names hold separate
  // copies, so a later write through one does not show under the other.
  FakeFile file = it->second;
  if (op != "link") FakeFiles.erase(it);
  FakeFiles[to_key] = file;
  return 0;
}

}  // namespace

int DosAreaRename(DosArea& area, const std::string& from, const std::string& to) {
  return NameAgain("rename", area.Dir + from, area.Dir + to);
}

int DosAreaLink(DosArea& area, const std::string& from, const std::string& to) {
  return NameAgain("link", area.Dir + from, area.Dir + to);
}

int DosAreaReplace(DosArea& area, const std::string& from, const std::string& to) {
  return NameAgain("replace", area.Dir + from, area.Dir + to);
}

int DosAreaNameOnDisk(DosArea& area, const std::string& name, std::string& leaf) {
  std::string key = FakeKey(area.Dir + name);
  if (FakeFiles.count(key) == 0) return DosFileNotFound;
  // The leaf starts after the last backslash or colon, so both "C:\DIR\A.TXT" and "C:A.TXT" give
  // "A.TXT".
  std::size_t cut = key.find_last_of("\\:");
  leaf = cut == std::string::npos ? key : key.substr(cut + 1);
  return 0;
}

// The lock is free unless a test injects a failure for "lock"; no lock is held between calls.
int DosLockRun(const std::string& name) {
  return Step("lock", FakeKey(name));
}

int DosLockRunOn(const std::string& name) {
  return Step("lock-on", FakeKey(name));
}

bool DosGetEnv(const std::string& name, std::string& value) {
  auto it = FakeEnv.find(name);
  if (it == FakeEnv.end()) return false;
  value = it->second;
  return true;
}

// The host's arguments are ignored; DosCommandArgs answers with the words given to FakeArgs.
void DosSetArgs(int, char**) {}
const std::vector<std::string>& DosCommandArgs() {
  return args;
}
DosDate DosGetDate() {
  return FakeDate;
}
DosTime DosGetTime() {
  return FakeTime;
}
DosCountry DosCountryInfo() {
  return FakeCountry;
}
std::int64_t DosTicks() {
  std::int64_t now = FakeTicks;
  FakeTicks += FakeTickStep;
  return now;
}

// An exit no test expected aborts, so it shows as a crash and not as a quiet end of the test
// program. FakeOnExit runs first and gets the full code, while the process status keeps the low 8
// bits, so 258 would end as 2. _exit runs no destructors and flushes no stdio buffers, so a hook
// has to write its output directly, as WriteEndCapture does.
void DosExit(int code) {
  if (!FakeExitExpected) std::abort();
  if (FakeOnExit != nullptr) FakeOnExit(code);
  _exit(code & 0xFF);
}
