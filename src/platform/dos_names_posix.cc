#include "platform/dos_names_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/fs_identity_posix.h"
#include "platform/link_walk_posix.h"
#include "text/text_ops.h"

namespace {

// The entries of one directory by their upper-case form, each list in byte order.
using DirEntries = std::unordered_map<std::string, std::vector<std::string>>;
using DirKey = std::pair<dev_t, ino_t>;

// The entries of directories read that can be directories (all that a part of a path can be),
// kept for later lookups within a bound of bytes, so that a run's memory never depends on what
// is in a directory. A directory whose directories do not fit is searched by reading it
// whenever a part is looked up there, and what was searched is remembered for the area. A run
// looks in the working directory for every area it does not hold, and in a parent of areas for
// each of them: each is read once, however many files lie beside the areas.
constexpr std::size_t kKeptBytesMax = 4u << 20;
// A quarter of the bound a directory: the working directory and an area's parent stay side by
// side, whatever else comes and goes.
constexpr std::size_t kDirBytesMax = kKeptBytesMax / 4;
// What the searches remember for the area at work, at most.
constexpr std::size_t kSearchedBytesMax = 256u << 10;

struct KeptDir {
  DirEntries Entries;
  std::size_t Bytes = 0;
  std::uint64_t LastUse = 0;
};
std::map<DirKey, KeptDir> kept_dirs;
std::size_t kept_bytes = 0;
std::uint64_t use_clock = 0;
// Directories whose directories did not fit: not to be kept on a later search.
std::set<DirKey> too_many_dirs;
constexpr std::size_t kTooManyMax = 4096;
// The entries of each upper-case form searched for in a directory not kept: for the area.
std::map<std::pair<DirKey, std::string>, std::vector<std::string>> searched;
std::size_t searched_bytes = 0;
bool keep_names = true;
int directory_reads = 0;

// What an entry costs kept: its name and upper-case form, with the containers' own share.
std::size_t EntryBytes(std::size_t length) {
  return 2 * (sizeof(std::string) + length) + 64;
}

// Entries that differ only in case, none of them the one to take, met by the last lookup in a
// directory others can write.
std::string ambiguity;

bool IsSeparator(char ch) {
  return ch == '\\' || ch == '/';
}

// Code page 437 upper case of every code, worked out once.
const unsigned char* FoldTable() {
  static unsigned char table[256];
  static bool made = false;
  if (!made) {
    for (int ch = 0; ch < 256; ++ch) table[ch] = UpperCase437(static_cast<unsigned char>(ch));
    made = true;
  }
  return table;
}

std::string Folded(std::string_view name) {
  const unsigned char* fold = FoldTable();
  std::string folded(name);
  for (char& ch : folded) ch = static_cast<char>(fold[static_cast<unsigned char>(ch)]);
  return folded;
}

// Whether name is form (upper case already) without regard to case, with nothing made.
bool IsFoldedForm(std::string_view name, std::string_view form) {
  if (name.size() != form.size()) return false;
  const unsigned char* fold = FoldTable();
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (static_cast<char>(fold[static_cast<unsigned char>(name[i])]) != form[i]) return false;
  }
  return true;
}

// Calls each(name, type) for every entry of dir, read through a handle of its own in blocks
// straight from the kernel; false when the directory cannot be read (by the identity in force).
template <typename Each>
bool EachEntry(int dir_fd, Each each) {
  ++directory_reads;
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(dirent64) char block[32768];
  for (ssize_t got; (got = getdents64(fd, block, sizeof block)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block + at);
      each(std::string_view(entry->d_name), entry->d_type);
      at += entry->d_reclen;
    }
  }
  close(fd);
  return true;
}

// An entry that can be a directory, or a link to one: a part of a path.
bool MayBeDirectory(unsigned char type) {
  return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
}

// The working directory's status, asked once: the run never changes it, and only its owner can
// change who may write it.
bool known_cwd = false;
struct stat cwd_status;

bool StatusOfDir(int dir_fd, struct stat& info) {
  if (dir_fd == AT_FDCWD && known_cwd) {
    info = cwd_status;
    return true;
  }
  if (fstatat(dir_fd, "", &info, AT_EMPTY_PATH) != 0) return false;
  if (dir_fd == AT_FDCWD) {
    cwd_status = info;
    known_cwd = true;
  }
  return true;
}

bool KeyOf(int dir_fd, DirKey& key) {
  struct stat info;
  if (!StatusOfDir(dir_fd, info)) return false;
  key = {info.st_dev, info.st_ino};
  return true;
}

// The entries of dir other than part itself that equal it without regard to case, in byte
// order, read from the disk without keeping them.
std::vector<std::string> ScanForVariants(int dir_fd, const std::string& part) {
  std::vector<std::string> variants;
  std::string wanted = Folded(part);
  EachEntry(dir_fd, [&](std::string_view leaf, unsigned char) {
    if (leaf.size() == part.size() && leaf != part && Folded(leaf) == wanted)
      variants.emplace_back(leaf);
  });
  std::sort(variants.begin(), variants.end());
  return variants;
}

void Forget(std::map<DirKey, KeptDir>::iterator kept) {
  kept_bytes -= kept->second.Bytes;
  kept_dirs.erase(kept);
}

// Room for bytes more, the directories used longest ago forgotten first.
void MakeRoom(std::size_t bytes) {
  while (!kept_dirs.empty() && kept_bytes + bytes > kKeptBytesMax) {
    auto oldest = kept_dirs.begin();
    for (auto it = kept_dirs.begin(); it != kept_dirs.end(); ++it) {
      if (it->second.LastUse < oldest->second.LastUse) oldest = it;
    }
    Forget(oldest);
  }
}

void NoteSearched(const DirKey& key, const std::string& form, std::vector<std::string> names) {
  std::size_t bytes = EntryBytes(form.size());
  for (const std::string& name : names) bytes += EntryBytes(name.size());
  if (searched_bytes + bytes > kSearchedBytesMax) {
    searched.clear();
    searched_bytes = 0;
  }
  searched_bytes += bytes;
  searched[{key, form}] = std::move(names);
}

// Reads dir once: its entries of form are remembered as searched, and those that can be
// directories are kept as far as the bound allows. False when the directory cannot be read:
// then it has no entries for now, and none are kept.
bool ReadDirectory(int dir_fd, const DirKey& key, const std::string& form) {
  std::vector<std::string> found;
  DirEntries dirs;
  std::size_t bytes = 128;
  bool keep = too_many_dirs.count(key) == 0;
  std::string folded;
  const unsigned char* fold = FoldTable();
  bool read = EachEntry(dir_fd, [&](std::string_view leaf, unsigned char type) {
    if (leaf == "." || leaf == ".." || !MayBeDirectory(type)) return;
    folded.assign(leaf);
    for (char& ch : folded) ch = static_cast<char>(fold[static_cast<unsigned char>(ch)]);
    if (folded == form) found.emplace_back(leaf);
    if (!keep) return;
    dirs[folded].emplace_back(leaf);
    bytes += EntryBytes(leaf.size());
    if (bytes > kDirBytesMax) {
      // Too many to keep: searched by reading it from now on.
      keep = false;
      dirs = DirEntries();
      if (too_many_dirs.size() >= kTooManyMax) too_many_dirs.clear();
      too_many_dirs.insert(key);
    }
  });
  if (!read) return false;
  std::sort(found.begin(), found.end());
  NoteSearched(key, form, std::move(found));
  if (!keep) return true;
  for (auto& [form_of, names] : dirs) std::sort(names.begin(), names.end());
  auto known = kept_dirs.find(key);
  if (known != kept_dirs.end()) Forget(known);
  MakeRoom(bytes);
  KeptDir& kept = kept_dirs[key];
  kept.Entries = std::move(dirs);
  kept.Bytes = bytes;
  kept.LastUse = ++use_clock;
  kept_bytes += bytes;
  return true;
}

std::vector<std::string> AllBut(const std::vector<std::string>& names, const std::string& part) {
  std::vector<std::string> variants;
  for (const std::string& name : names) {
    if (name != part) variants.push_back(name);
  }
  return variants;
}

// The entries of dir other than part itself that equal it without regard to case, in byte
// order: from those kept, or those searched for, or read now. A part of a path is only ever a
// directory or a link.
std::vector<std::string> VariantsOf(int dir_fd, const std::string& part) {
  DirKey key;
  if (!keep_names || !KeyOf(dir_fd, key)) return ScanForVariants(dir_fd, part);
  std::string form = Folded(part);
  for (int tries = 0; tries < 2; ++tries) {
    auto kept = kept_dirs.find(key);
    if (kept != kept_dirs.end()) {
      kept->second.LastUse = ++use_clock;
      auto it = kept->second.Entries.find(form);
      if (it == kept->second.Entries.end()) return {};
      return AllBut(it->second, part);
    }
    auto done = searched.find({key, form});
    if (done != searched.end()) return AllBut(done->second, part);
    // Unreadable: no variants.
    if (tries == 1 || !ReadDirectory(dir_fd, key, form)) break;
  }
  return {};
}

// File systems of the kernel's own: their files are views of the system, never listings.
bool KernelFileSystem(int fd) {
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// One resolution's search over the parts of a directory.
struct Search {
  const std::vector<std::string>* Parts = nullptr;
  std::string_view DosDir;
  std::vector<std::size_t> PartEnds;  // where each part ends in DosDir
  std::string HostPath;               // the directories found so far, each ending in '/'
  std::string FoundPath;              // the whole directory's, once found
  bool TooLong = false;               // the host refused a name as too long
  bool Ambiguous = false;             // refused: see ambiguity
};

// A directory others can write: another user than the runner owns it, or its group or others
// may write it. There no entry is taken over another that differs from it only in case, unless
// it is the owner's or the runner's.
bool OthersMayWrite(const struct stat& dir) {
  return dir.st_uid != FsRunnerUid() || (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

struct Candidate {
  std::string Name;
  uid_t Owner = 0;
  int Fd = -1;  // a part's directory handle
};

// Of several entries for one name in a directory others can write, the one its owner or the
// runner owns, where exactly one is: its index, else -1 with the line that names them all.
int ChooseAmong(const std::vector<Candidate>& found, uid_t dir_owner, std::string_view dos_name,
                const std::string& dir_path) {
  int chosen = -1;
  int owned = 0;
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (found[k].Owner == dir_owner || found[k].Owner == FsRunnerUid()) {
      ++owned;
      chosen = static_cast<int>(k);
    }
  }
  if (owned == 1) return chosen;
  std::vector<const Candidate*> named;
  for (const Candidate& candidate : found) named.push_back(&candidate);
  std::sort(named.begin(), named.end(),
            [](const Candidate* a, const Candidate* b) { return a->Name < b->Name; });
  ambiguity = std::string(dos_name) + " is ambiguous: ";
  for (std::size_t k = 0; k < named.size(); ++k) {
    if (k > 0) ambiguity += ", ";
    ambiguity += dir_path + named[k]->Name + " (" + DosUserName(named[k]->Owner) + ")";
  }
  return -1;
}

// part of dir as a directory handle; -1 when it is none, or a link that may not be followed.
int OpenPart(int dir_fd, const std::string& part, Search& search) {
  int fd = openat(dir_fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (errno == ENAMETOOLONG) search.TooLong = true;
  // Not a directory itself: perhaps a link to one.
  if (errno != ENOTDIR) return -1;
  fd = openat(dir_fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  int target = -1;
  if (fstat(fd, &info) == 0 && S_ISLNK(info.st_mode))
    target = LinkFollow(dir_fd, fd, info, O_PATH | O_DIRECTORY);
  close(fd);
  return target;
}

void CloseDir(int fd) {
  if (fd != AT_FDCWD) close(fd);
}

int Descend(int dir_fd, std::size_t i, Search& search);

// The rest of the parts under the entry name of dir, opened as child (which it takes over).
int DescendInto(int child, const std::string& name, std::size_t i, Search& search) {
  std::size_t length = search.HostPath.size();
  search.HostPath += name;
  search.HostPath += '/';
  int found = Descend(child, i + 1, search);
  search.HostPath.resize(length);
  return found;
}

// In a directory others can write, every entry that stands for the part is looked at: one alone
// is taken; of several, the owner's or the runner's, where exactly one is; else none.
int DescendShared(int dir_fd, std::size_t i, uid_t dir_owner, Search& search) {
  const std::string& part = (*search.Parts)[i];
  std::vector<std::string> names = {part};
  for (std::string& variant : VariantsOf(dir_fd, part)) names.push_back(std::move(variant));
  std::vector<Candidate> found;
  for (const std::string& name : names) {
    int fd = OpenPart(dir_fd, name, search);
    if (search.TooLong) {
      if (fd >= 0) CloseDir(fd);
      break;
    }
    if (fd < 0) continue;
    struct stat info;
    uid_t owner = fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
                      ? info.st_uid
                      : static_cast<uid_t>(-1);
    found.push_back({name, owner, fd});
  }
  int chosen = found.size() == 1 ? 0 : -1;
  if (found.size() > 1) {
    chosen =
        ChooseAmong(found, dir_owner, search.DosDir.substr(0, search.PartEnds[i]), search.HostPath);
    if (chosen < 0) search.Ambiguous = true;
  }
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (static_cast<int>(k) != chosen) CloseDir(found[k].Fd);
  }
  int result = -1;
  if (chosen >= 0) {
    const Candidate& taken = found[static_cast<std::size_t>(chosen)];
    result = DescendInto(taken.Fd, taken.Name, i, search);
  }
  CloseDir(dir_fd);
  return result;
}

// The directory under dir (which it takes over) that parts from i on name: each part as
// written, then its variants in byte order, the first under which the rest exists.
int Descend(int dir_fd, std::size_t i, Search& search) {
  const std::vector<std::string>& parts = *search.Parts;
  if (i == parts.size()) {
    search.FoundPath = search.HostPath;
    return dir_fd;
  }
  struct stat dir;
  if (StatusOfDir(dir_fd, dir) && OthersMayWrite(dir))
    return DescendShared(dir_fd, i, dir.st_uid, search);
  int found = -1;
  int child = OpenPart(dir_fd, parts[i], search);
  if (child >= 0) found = DescendInto(child, parts[i], i, search);
  if (found < 0 && !search.TooLong && !search.Ambiguous) {
    // Read only now: a part found as written needs no directory's entries.
    for (const std::string& variant : VariantsOf(dir_fd, parts[i])) {
      child = OpenPart(dir_fd, variant, search);
      if (child >= 0) found = DescendInto(child, variant, i, search);
      if (found >= 0 || search.TooLong || search.Ambiguous) break;
    }
  }
  CloseDir(dir_fd);
  return found;
}

// The host directory of a DOS directory name (empty, or ending in ':' or a separator), as a
// handle that only names it.
int OpenDosDir(std::string_view dos_dir, int& fd, std::string& host_path) {
  fd = -1;
  const std::string_view whole = dos_dir;
  std::string base = ".";
  if (dos_dir.size() >= 2 && std::isalpha(static_cast<unsigned char>(dos_dir[0])) &&
      dos_dir[1] == ':') {
    std::string variable = "QUANDEL_DRIVE_";
    variable += static_cast<char>(std::toupper(static_cast<unsigned char>(dos_dir[0])));
    const char* root = std::getenv(variable.c_str());
    if (root == nullptr || *root == '\0') return DosInvalidDrive;
    // The sysop's own setting: used as it stands, links and all.
    base = root;
    dos_dir.remove_prefix(2);
  } else if (!dos_dir.empty() && IsSeparator(dos_dir[0])) {
    base = "/";
  }
  Search search;
  search.DosDir = whole;
  std::size_t skipped = whole.size() - dos_dir.size();
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= dos_dir.size(); ++i) {
    if (i == dos_dir.size() || IsSeparator(dos_dir[i])) {
      if (i > start) {
        parts.emplace_back(dos_dir.substr(start, i - start));
        search.PartEnds.push_back(skipped + i);
      }
      start = i + 1;
    }
  }
  if (base != ".") search.HostPath = base.back() == '/' ? base : base + '/';
  host_path = search.HostPath;
  int base_fd = base == "." && !parts.empty()
                    ? AT_FDCWD
                    : open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (base_fd < 0 && base_fd != AT_FDCWD) return DosPathNotFound;
  if (parts.empty()) {
    fd = base_fd;
    return 0;
  }
  search.Parts = &parts;
  fd = Descend(base_fd, 0, search);
  if (search.TooLong && fd >= 0) {
    CloseDir(fd);
    fd = -1;
  }
  if (search.Ambiguous) return DosAccessDenied;
  host_path = search.FoundPath;
  return fd >= 0 ? 0 : DosPathNotFound;
}

// The area's own names: what its opening reads of its directory.
const std::vector<std::string> kAreaNames = {"FILES.BBS", "FILES.BAK", "FILES.$$$"};

DosAreaEntry EntryOf(std::string_view leaf, const struct stat& info) {
  return {std::string(leaf), info.st_mode, info.st_uid, info.st_nlink, info.st_ino};
}

// The entries of dir whose upper-case form is one of forms, with their status, in byte order;
// where the directory cannot be read, the forms as written.
std::vector<DosAreaEntry> EntriesUnder(int dir_fd, const std::vector<std::string>& forms) {
  std::vector<std::string> leaves;
  bool read = EachEntry(dir_fd, [&](std::string_view leaf, unsigned char) {
    for (const std::string& form : forms) {
      if (IsFoldedForm(leaf, form)) leaves.emplace_back(leaf);
    }
  });
  if (!read) leaves = forms;
  std::sort(leaves.begin(), leaves.end());
  std::vector<DosAreaEntry> entries;
  struct stat info;
  for (const std::string& leaf : leaves) {
    if (fstatat(dir_fd, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      entries.push_back(EntryOf(leaf, info));
  }
  return entries;
}

// Of entries (in byte order) the one that stands for leaf: as written, else its first case
// variant. In a directory others can write, every entry for it counts: one alone is taken; of
// several, the owner's or the runner's, where exactly one is; else none (5, with the line in
// ambiguity).
int TakeLeaf(const std::vector<DosAreaEntry>& entries, const std::string& leaf, bool shared,
             uid_t dir_owner, std::string_view dos_dir, const std::string& dir_path,
             HostName& name) {
  std::string form = Folded(leaf);
  std::vector<const DosAreaEntry*> at;
  for (const DosAreaEntry& entry : entries) {
    if (!IsFoldedForm(entry.Leaf, form)) continue;
    if (entry.Leaf == leaf && !shared) {
      at = {&entry};
      break;
    }
    at.push_back(&entry);
  }
  if (at.empty()) return 0;
  int chosen = 0;
  if (at.size() > 1 && shared) {
    std::vector<Candidate> found;
    for (const DosAreaEntry* entry : at) found.push_back({entry->Leaf, entry->Owner});
    chosen = ChooseAmong(found, dir_owner, std::string(dos_dir) + leaf, dir_path);
  }
  if (chosen < 0) return DosAccessDenied;
  const DosAreaEntry& taken = *at[static_cast<std::size_t>(chosen)];
  name.Leaf = taken.Leaf;
  name.Mode = taken.Mode;
  name.Uid = taken.Owner;
  name.Links = taken.Links;
  name.Exists = true;
  return 0;
}

// The entries of dir under forms as written, without reading the directory.
std::vector<DosAreaEntry> EntriesAsWritten(int dir_fd, const std::vector<std::string>& forms) {
  std::vector<DosAreaEntry> entries;
  struct stat info;
  for (const std::string& form : forms) {
    if (fstatat(dir_fd, form.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      entries.push_back(EntryOf(form, info));
  }
  std::sort(entries.begin(), entries.end(),
            [](const DosAreaEntry& a, const DosAreaEntry& b) { return a.Leaf < b.Leaf; });
  return entries;
}

bool HasEntry(const std::vector<DosAreaEntry>& entries, const std::string& leaf) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const DosAreaEntry& entry) { return entry.Leaf == leaf; });
}

// The leaf in the area, from what its opening found there; a name not its own is read now, and
// one of its own that was not found as written has the directory read for its case variants.
int AreaLeaf(DosArea& area, const std::string& leaf, HostName& name) {
  std::vector<DosAreaEntry> others;
  const std::vector<DosAreaEntry>* entries = &area.Entries;
  auto own = [&](const std::string& form) { return IsFoldedForm(leaf, form); };
  if (std::none_of(kAreaNames.begin(), kAreaNames.end(), own)) {
    others = EntriesUnder(area.Handle, {Folded(leaf)});
    entries = &others;
  } else if (!area.Complete && !HasEntry(area.Entries, leaf)) {
    area.Entries = EntriesUnder(area.Handle, kAreaNames);
    area.Complete = true;
  }
  int code = TakeLeaf(*entries, leaf, area.Shared, area.Owner, area.Dir, area.HostPath, name);
  if (code != 0) area.Ambiguity = std::move(ambiguity);
  ambiguity.clear();
  return code;
}

int Resolve(DosArea* area, const std::string& dos_name, bool exact, HostName& name) {
  if (area != nullptr) {
    name.DirFd = area->Handle;
    name.Area = area;
    name.Leaf = dos_name;
    if (!DosIdentityFor(name)) return DosAccessDenied;
    return exact || dos_name.empty() ? 0 : AreaLeaf(*area, dos_name, name);
  }
  std::size_t cut = dos_name.size();
  while (cut > 0 && !IsSeparator(dos_name[cut - 1])) --cut;
  // A drive alone names its root directory.
  if (cut == 0 && dos_name.size() >= 2 && dos_name[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(dos_name[0]))) {
    cut = 2;
  }
  std::string_view dos_dir(dos_name.data(), cut);
  std::string leaf = dos_name.substr(cut);
  std::string dir_path;
  if (dos_dir.empty()) {
    name.DirFd = AT_FDCWD;
  } else {
    FsAsRunner();
    if (int code = OpenDosDir(dos_dir, name.OwnFd, dir_path); code != 0) return code;
    name.DirFd = name.OwnFd;
  }
  if (!DosIdentityFor(name)) return DosAccessDenied;
  name.Leaf = leaf;
  if (leaf.empty()) {
    name.Exists = true;
    return 0;
  }
  if (exact) return 0;
  struct stat dir;
  if (!StatusOfDir(name.DirFd, dir)) {
    dir.st_uid = FsRunnerUid();
    dir.st_mode = 0;
  }
  // Found as written, a name needs no directory's entries unless others may write there.
  bool shared = OthersMayWrite(dir);
  struct stat info;
  bool as_written = fstatat(name.DirFd, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (!as_written && errno == ENAMETOOLONG) return DosPathNotFound;
  std::vector<DosAreaEntry> entries;
  if (as_written && !shared) {
    entries.push_back(EntryOf(leaf, info));
  } else {
    entries = EntriesUnder(name.DirFd, {Folded(leaf)});
  }
  return TakeLeaf(entries, leaf, shared, dir.st_uid, dos_dir, dir_path, name);
}

// A file of the area with more than one name that the area's owner does not own: perhaps a
// name that someone who may write the area gave to another's file, or to another's link, which
// would then pass the link rule as theirs.
bool SecondNameOfAnothers(const HostName& name, const struct stat& entry) {
  return name.Area != nullptr && (S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode)) &&
         entry.st_nlink > 1 && entry.st_uid != name.Area->Owner;
}

// What the link at name points at, opened with flags, where the rule allows every link on the
// way; -1 with ELOOP where it does not, or when the name no longer holds a link.
int OpenThroughLink(const HostName& name, int flags) {
  int link_fd = openat(name.DirFd, name.Leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link_fd < 0) return -1;
  struct stat link;
  int fd = -1;
  int saved = ELOOP;
  if (fstat(link_fd, &link) == 0 && S_ISLNK(link.st_mode) && !SecondNameOfAnothers(name, link)) {
    fd = LinkFollow(name.DirFd, link_fd, link, flags);
    saved = errno;
    if (fd >= 0 && KernelFileSystem(fd)) {
      close(fd);
      fd = -1;
      saved = ENOENT;
    }
  }
  close(link_fd);
  errno = saved;
  return fd;
}

}  // namespace

HostName::~HostName() {
  if (OwnFd >= 0) close(OwnFd);
}

int DosResolveName(DosArea* area, const std::string& dos_name, HostName& name) {
  return Resolve(area, dos_name, false, name);
}

int DosResolveExact(DosArea* area, const std::string& dos_name, HostName& name) {
  return Resolve(area, dos_name, true, name);
}

int DosOpenArea(const std::string& dos_dir, DosArea& area) {
  DosCloseArea(area);
  // What was searched is remembered for one area: the next asks for names of its own.
  searched.clear();
  searched_bytes = 0;
  ambiguity.clear();
  area.Dir = dos_dir;
  int fd = -1;
  int code = OpenDosDir(dos_dir, fd, area.HostPath);
  area.Ambiguity = std::move(ambiguity);
  ambiguity.clear();
  if (code != 0) return code;
  struct stat info;
  // Most areas share a file system: the last one's kind is known.
  static dev_t plain_dev = 0;
  static bool known_plain = false;
  if (fstat(fd, &info) != 0) {
    close(fd);
    return DosFileNotFound;
  }
  if (!known_plain || info.st_dev != plain_dev) {
    if (KernelFileSystem(fd)) {
      close(fd);
      return DosFileNotFound;
    }
    plain_dev = info.st_dev;
    known_plain = true;
  }
  if (int chosen = FsChooseAreaOwner(info.st_uid); chosen != 0) {
    close(fd);
    return chosen;
  }
  area.Handle = fd;
  area.Id = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  area.Owner = info.st_uid;
  area.Shared = OthersMayWrite(info);
  // Looked at with the owner's rights, as its steps are made; a refusal leaves none for them.
  // In a directory others can write every case variant counts, so it is read at once; in the
  // runner's own, a name found as written is the name, and the directory is read only for one
  // that is not.
  if (FsAsAreaOwner(area.Owner)) {
    area.Complete = area.Shared;
    area.Entries = area.Shared ? EntriesUnder(fd, kAreaNames) : EntriesAsWritten(fd, kAreaNames);
  }
  return 0;
}

void DosCloseArea(DosArea& area) {
  FsEndArea();
  if (area.Handle >= 0) close(area.Handle);
  area = DosArea();
}

namespace {

// The entry under leaf taken away: the file's other names have one name less.
void TakeAway(std::vector<DosAreaEntry>& entries, const std::string& leaf) {
  auto at = std::find_if(entries.begin(), entries.end(),
                         [&](const DosAreaEntry& entry) { return entry.Leaf == leaf; });
  if (at == entries.end()) return;
  std::uint64_t inode = at->Inode;
  entries.erase(at);
  for (DosAreaEntry& entry : entries) {
    if (entry.Inode == inode) --entry.Links;
  }
}

void Put(std::vector<DosAreaEntry>& entries, DosAreaEntry made) {
  auto at = std::find_if(entries.begin(), entries.end(),
                         [&](const DosAreaEntry& entry) { return entry.Leaf > made.Leaf; });
  entries.insert(at, std::move(made));
}

}  // namespace

void DosAreaNoted(const HostName& name, const struct stat* info) {
  if (name.Area == nullptr) return;
  TakeAway(name.Area->Entries, name.Leaf);
  if (info != nullptr) Put(name.Area->Entries, EntryOf(name.Leaf, *info));
}

void DosAreaLookAgain(DosArea& area, const std::string& leaf) {
  HostName name;
  name.Area = &area;
  name.Leaf = leaf;
  // Other areas' steps may have come between: the look is this area's.
  if (!DosIdentityFor(name)) return;
  struct stat info;
  bool there = fstatat(area.Handle, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  DosAreaNoted(name, there ? &info : nullptr);
}

void DosAreaNamed(const HostName& from, const HostName& to, bool linked) {
  if (from.Area == nullptr) return;
  std::vector<DosAreaEntry>& entries = from.Area->Entries;
  auto at = std::find_if(entries.begin(), entries.end(),
                         [&](const DosAreaEntry& entry) { return entry.Leaf == from.Leaf; });
  if (at == entries.end()) return;
  DosAreaEntry named = *at;
  named.Leaf = to.Leaf;
  TakeAway(entries, to.Leaf);
  if (linked) {
    ++named.Links;
    for (DosAreaEntry& entry : entries) {
      if (entry.Inode == named.Inode) entry.Links = named.Links;
    }
  } else {
    auto by_leaf = [&](const DosAreaEntry& entry) { return entry.Leaf == from.Leaf; };
    entries.erase(std::remove_if(entries.begin(), entries.end(), by_leaf), entries.end());
  }
  Put(entries, std::move(named));
}

bool DosIdentityFor(const HostName& name) {
  if (name.Area != nullptr) return FsAsAreaOwner(name.Area->Owner);
  FsAsRunner();
  return true;
}

bool DosIdentityToCreate(const HostName& name) {
  if (name.Area != nullptr) return FsAsAreaOwner(name.Area->Owner);
  FsAsRunnerToCreate();
  return true;
}

bool DosLinkMayBeFollowed(uid_t owner, uid_t target_owner) {
  return owner == 0 || owner == FsRunnerUid() || owner == target_owner;
}

int DosOpenAt(const HostName& name, int flags, struct stat& info) {
  const char* leaf = name.Leaf.c_str();
  int fd = openat(name.DirFd, leaf, flags | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) fd = OpenThroughLink(name, flags);
  if (fd < 0) return -1;
  int refusal = 0;
  if (fstat(fd, &info) != 0) {
    refusal = errno;
  } else if (SecondNameOfAnothers(name, info)) {
    refusal = ELOOP;
  }
  if (refusal == 0) return fd;
  close(fd);
  errno = refusal;
  return -1;
}

void DosKeepNames(bool keep) {
  keep_names = keep;
  if (!keep) DosForgetNames();
}

void DosForgetNames() {
  kept_dirs.clear();
  kept_bytes = 0;
  too_many_dirs.clear();
  searched.clear();
  searched_bytes = 0;
  known_cwd = false;
  FsForgetRunner();
}

std::size_t DosKeptNameBytes() {
  return kept_bytes + searched_bytes;
}

int DosDirectoryReads() {
  return directory_reads;
}

std::string DosUserName(uid_t uid) {
  char text[4096];
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, text, sizeof text, &found) == 0 && found != nullptr)
    return found->pw_name;
  return std::to_string(uid);
}

std::string DosTakeAmbiguity(DosArea& area) {
  std::string text = std::move(area.Ambiguity);
  area.Ambiguity.clear();
  return text;
}
