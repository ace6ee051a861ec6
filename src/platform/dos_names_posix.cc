#include "platform/dos_names_posix.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "text/text_ops.h"

namespace {

// Memory for the entries of directories read; past it the least recently used are forgotten
// (an area's directory is seldom needed again once the walk has left it).
constexpr std::size_t kNamesBudget = std::size_t{2} << 20;
// Lookups of a directory's entries before they are hashed: an area's directory is looked in
// once or twice a run, the working directory once for every area it does not hold.
constexpr int kLooksBeforeHash = 8;
constexpr std::uint32_t kGone = UINT32_MAX;  // an entry removed, or a slot it left
constexpr std::uint32_t kFree = 0;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

struct NameEntry {
  std::uint32_t At = kGone;  // 1 + its offset in DirNames::Names, or kGone
  std::uint32_t Size = 0;
};

// The entries of one directory, read once; found by a pass over them, or by the hash of their
// upper-case form once the directory is looked in often.
struct DirNames {
  std::string Names;                 // every entry, back to back
  std::vector<NameEntry> Entries;    // in the order read
  std::vector<std::uint32_t> Slots;  // 1 + an index in Entries, kFree or kGone; or none yet
  std::size_t Taken = 0;             // slots not free
  int Looks = 0;
  std::uint64_t LastUse = 0;
};

std::map<std::string, DirNames> dir_names;
std::size_t names_bytes = 0;
std::uint64_t use_clock = 0;
int directory_reads = 0;

// Directories searched once and not kept. An area's directory is searched for one missing
// name a run (its backup, on the first run): the first search only looks through its entries
// for the name wanted, and they are kept from a second search on, as the working directory's
// are, which is searched for every area it does not hold.
struct SearchedOnce {
  bool Used = false;
  std::string Dir;
};
constexpr std::size_t kSearchedOnce = 16;
SearchedOnce searched_once[kSearchedOnce];
std::size_t next_searched_once = 0;

// The last DOS directory resolved: every area's files share one, so most lookups stop here.
std::string cached_dos_dir;
std::string cached_host_dir;
bool cached = false;

// Host paths of directory parts found to exist: the parts that all areas share are looked at
// once. Bounded by starting afresh, which costs one look per part.
constexpr std::size_t kKnownPartsMax = 4096;
std::set<std::string> known_parts;

// The last leaves found, with their modes: the several steps of one area look up its listing
// again and again. An entry goes when the host's own change may alter what it would find.
struct KnownLeaf {
  bool Used = false;
  std::string Dir;    // the host directory looked in
  std::string Leaf;   // as written
  std::string Found;  // as on disk
  unsigned Mode = 0;
};
constexpr std::size_t kKnownLeaves = 4;
KnownLeaf known_leaves[kKnownLeaves];
std::size_t next_known_leaf = 0;

bool IsSeparator(char ch) {
  return ch == '\\' || ch == '/';
}

std::string Join(const std::string& dir, std::string_view part) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += part;
  return path;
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

std::uint32_t FoldedHash(std::string_view name) {
  const unsigned char* fold = FoldTable();
  std::uint32_t hash = 2166136261u;
  for (char ch : name) {
    hash ^= fold[static_cast<unsigned char>(ch)];
    hash *= 16777619u;
  }
  return hash;
}

bool FoldedEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const unsigned char* fold = FoldTable();
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold[static_cast<unsigned char>(a[i])] != fold[static_cast<unsigned char>(b[i])])
      return false;
  }
  return true;
}

bool Live(std::uint32_t value) {
  return value != kFree && value != kGone;
}

std::string_view EntryOf(const DirNames& names, std::size_t index) {
  const NameEntry& entry = names.Entries[index];
  return std::string_view(names.Names.data() + entry.At - 1, entry.Size);
}

std::size_t BytesOf(const DirNames& names) {
  return names.Names.capacity() + names.Entries.capacity() * sizeof(NameEntry) +
         names.Slots.capacity() * sizeof(std::uint32_t);
}

void Place(DirNames& names, std::size_t index) {
  std::size_t mask = names.Slots.size() - 1;
  std::size_t i = FoldedHash(EntryOf(names, index)) & mask;
  while (Live(names.Slots[i])) i = (i + 1) & mask;
  if (names.Slots[i] == kFree) ++names.Taken;
  names.Slots[i] = static_cast<std::uint32_t>(index + 1);
}

void Hash(DirNames& names, std::size_t size) {
  names.Slots.assign(size, kFree);
  names.Taken = 0;
  for (std::size_t index = 0; index < names.Entries.size(); ++index) {
    if (names.Entries[index].At != kGone) Place(names, index);
  }
}

// Adds an entry known not to be there yet.
void Insert(DirNames& names, std::string_view leaf) {
  names.Entries.push_back(NameEntry{static_cast<std::uint32_t>(names.Names.size() + 1),
                                    static_cast<std::uint32_t>(leaf.size())});
  names.Names.append(leaf);
  if (names.Slots.empty()) return;
  if ((names.Taken + 1) * 2 > names.Slots.size()) {
    Hash(names, names.Slots.size() * 2);
  } else {
    Place(names, names.Entries.size() - 1);
  }
}

// Calls found with the index of every live entry of part's length that may equal it without
// regard to case: those of its hash, or all of them; until found returns true.
template <typename Found>
void Candidates(const DirNames& names, std::string_view part, Found found) {
  if (names.Slots.empty()) {
    const NameEntry* entries = names.Entries.data();
    for (std::size_t index = 0; index < names.Entries.size(); ++index) {
      // A removed entry keeps its size but never passes: its offset is kGone.
      if (entries[index].Size == part.size() && entries[index].At != kGone && found(index)) return;
    }
    return;
  }
  std::size_t mask = names.Slots.size() - 1;
  for (std::size_t i = FoldedHash(part) & mask; names.Slots[i] != kFree; i = (i + 1) & mask) {
    std::uint32_t slot = names.Slots[i];
    if (Live(slot) && names.Entries[slot - 1].Size == part.size() && found(slot - 1)) return;
  }
}

// The index of the entry that is exactly leaf; kNone when there is none.
std::size_t IndexOf(const DirNames& names, std::string_view leaf) {
  std::size_t at = kNone;
  Candidates(names, leaf, [&](std::size_t index) {
    if (std::memcmp(names.Names.data() + names.Entries[index].At - 1, leaf.data(), leaf.size()) !=
        0)
      return false;
    at = index;
    return true;
  });
  return at;
}

// The entries other than part itself that equal it without regard to case, in byte order.
std::vector<std::string> VariantsIn(DirNames& names, std::string_view part) {
  if (names.Slots.empty() && ++names.Looks > kLooksBeforeHash) {
    std::size_t size = 16;
    while (size < names.Entries.size() * 2) size *= 2;
    names_bytes -= BytesOf(names);
    Hash(names, size);
    names_bytes += BytesOf(names);
  }
  std::vector<std::string> variants;
  Candidates(names, part, [&](std::size_t index) {
    std::string_view entry = EntryOf(names, index);
    if (entry != part && FoldedEqual(entry, part)) variants.emplace_back(entry);
    return false;
  });
  if (variants.size() > 1) std::sort(variants.begin(), variants.end());
  return variants;
}

void Forget(std::map<std::string, DirNames>::iterator it) {
  names_bytes -= BytesOf(it->second);
  dir_names.erase(it);
}

// Over the budget: the least recently used directories other than keep go, in one pass, down
// to three quarters of it, so that the next directories read fit without another pass.
void Evict(std::map<std::string, DirNames>::iterator keep) {
  std::vector<std::pair<std::uint64_t, std::map<std::string, DirNames>::iterator>> by_use;
  by_use.reserve(dir_names.size());
  for (auto at = dir_names.begin(); at != dir_names.end(); ++at) {
    if (at != keep) by_use.emplace_back(at->second.LastUse, at);
  }
  std::sort(by_use.begin(), by_use.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [last_use, at] : by_use) {
    if (names_bytes <= kNamesBudget / 4 * 3) break;
    Forget(at);
  }
}

// The entries of dir, read from the disk the first time only. A directory that cannot be read
// has none.
DirNames& NamesOf(const std::string& dir) {
  auto it = dir_names.find(dir);
  if (it == dir_names.end()) {
    it = dir_names.emplace(dir, DirNames()).first;
    DirNames& names = it->second;
    // Gathered in storage kept between reads, then copied once at its size: no regrowth per
    // directory, and no room kept that the budget would count.
    static std::string read_names;
    static std::vector<NameEntry> read_entries;
    read_names.clear();
    read_entries.clear();
    if (DIR* stream = opendir(dir.empty() ? "." : dir.c_str())) {
      while (dirent* entry = readdir(stream)) {
        const char* leaf = entry->d_name;
        if (leaf[0] == '.' && (leaf[1] == '\0' || (leaf[1] == '.' && leaf[2] == '\0'))) continue;
        std::size_t size = std::strlen(leaf);
        read_entries.push_back(NameEntry{static_cast<std::uint32_t>(read_names.size() + 1),
                                         static_cast<std::uint32_t>(size)});
        read_names.append(leaf, size);
      }
      closedir(stream);
    }
    names.Names = read_names;
    names.Entries = read_entries;
    ++directory_reads;
    names_bytes += BytesOf(names);
    if (names_bytes > kNamesBudget) Evict(it);
  }
  it->second.LastUse = ++use_clock;
  return it->second;
}

// The entries of dir other than part itself that equal it without regard to case, in byte
// order, read from the disk without keeping them.
std::vector<std::string> ScanForVariants(const std::string& dir, std::string_view part) {
  std::vector<std::string> variants;
  if (DIR* stream = opendir(dir.empty() ? "." : dir.c_str())) {
    while (dirent* entry = readdir(stream)) {
      std::string_view leaf(entry->d_name);
      if (leaf != part && FoldedEqual(leaf, part)) variants.emplace_back(leaf);
    }
    closedir(stream);
  }
  ++directory_reads;
  if (variants.size() > 1) std::sort(variants.begin(), variants.end());
  return variants;
}

// The variants of part among dir's entries: those kept, or those read now.
std::vector<std::string> VariantsOf(const std::string& dir, std::string_view part) {
  if (dir_names.count(dir) == 0) {
    SearchedOnce* seen = nullptr;
    for (SearchedOnce& once : searched_once) {
      if (once.Used && once.Dir == dir) seen = &once;
    }
    if (seen == nullptr) {
      searched_once[next_searched_once] = {true, dir};
      next_searched_once = (next_searched_once + 1) % kSearchedOnce;
      return ScanForVariants(dir, part);
    }
    seen->Used = false;
  }
  return VariantsIn(NamesOf(dir), part);
}

// One resolution's search over the parts of a name.
struct Search {
  const std::vector<std::string>* Parts = nullptr;
  std::size_t DirParts = 0;
  const std::string* Leaf = nullptr;  // none: the name is a directory
  bool Exact = false;                 // the leaf only as written
  bool TooLong = false;               // the host refused a path as too long
  bool GreedyFound = false;           // the path of each part's first choice, as far as it exists
  std::string GreedyDir;
  std::string FoundDir;
  std::string FoundLeaf;
  unsigned FoundMode = 0;  // of the last entry found
};

bool Exists(const std::string& path, Search& search) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) {
    search.FoundMode = info.st_mode;
    return true;
  }
  if (errno == ENAMETOOLONG) search.TooLong = true;
  return false;
}

bool PartExists(const std::string& path, Search& search) {
  if (known_parts.contains(path)) return true;
  if (!Exists(path, search)) return false;
  if (known_parts.size() >= kKnownPartsMax) known_parts.clear();
  known_parts.insert(path);
  return true;
}

void RememberLeaf(const std::string& dir, const Search& search) {
  KnownLeaf& known = known_leaves[next_known_leaf];
  next_known_leaf = (next_known_leaf + 1) % kKnownLeaves;
  known.Used = true;
  known.Dir = dir;
  known.Leaf = *search.Leaf;
  known.Found = search.FoundLeaf;
  known.Mode = search.FoundMode;
}

// The leaf under dir: as written, else its first case variant in byte order that exists.
bool FindLeaf(const std::string& dir, Search& search) {
  const std::string& leaf = *search.Leaf;
  if (!search.Exact) {
    for (const KnownLeaf& known : known_leaves) {
      if (known.Used && known.Leaf == leaf && known.Dir == dir) {
        search.FoundLeaf = known.Found;
        search.FoundMode = known.Mode;
        return true;
      }
    }
  }
  if (Exists(Join(dir, leaf), search)) {
    search.FoundLeaf = leaf;
    if (!search.Exact) RememberLeaf(dir, search);
    return true;
  }
  if (search.TooLong || search.Exact) return false;
  for (const std::string& variant : VariantsOf(dir, leaf)) {
    if (Exists(Join(dir, variant), search)) {
      search.FoundLeaf = variant;
      RememberLeaf(dir, search);
      return true;
    }
  }
  return false;
}

// Forgets the leaves known under dir that an entry leaf there may have stood for.
void ForgetLeaves(const std::string& dir, std::string_view leaf) {
  for (KnownLeaf& known : known_leaves) {
    if (known.Used && known.Dir == dir && FoldedEqual(known.Leaf, leaf)) known.Used = false;
  }
}

// Whether entry is path or a path under it.
bool AtOrBelow(std::string_view entry, std::string_view path) {
  return entry.starts_with(path) && (entry.size() == path.size() || entry[path.size()] == '/');
}

// Forgets what was known at dir's entry leaf and below it: a directory that went, or was
// replaced. Called for every change, so it builds no strings of its own.
void ForgetBelow(const std::string& dir, const std::string& leaf) {
  static std::string path;
  path.assign(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  path += leaf;
  if (cached && AtOrBelow(cached_host_dir, path)) cached = false;
  // Every path at or below it sorts among those that begin with it.
  for (auto at = dir_names.lower_bound(path);
       at != dir_names.end() && at->first.starts_with(path);) {
    if (AtOrBelow(at->first, path)) {
      Forget(at++);
    } else {
      ++at;
    }
  }
  for (auto at = known_parts.lower_bound(path); at != known_parts.end() && at->starts_with(path);) {
    at = AtOrBelow(*at, path) ? known_parts.erase(at) : std::next(at);
  }
  for (KnownLeaf& known : known_leaves) {
    if (known.Used && AtOrBelow(known.Dir, path)) known.Used = false;
  }
}

// Depth first from part i under dir, each part as written before its variants: true at the
// first path under which every part exists. greedy: every part so far was its first choice.
bool Descend(Search& search, const std::string& dir, std::size_t i, bool greedy) {
  if (i == search.DirParts) {
    if (greedy) {
      search.GreedyFound = true;
      search.GreedyDir = dir;
    }
    if (search.Leaf != nullptr && !FindLeaf(dir, search)) return false;
    search.FoundDir = dir;
    return true;
  }
  const std::string& part = (*search.Parts)[i];
  bool first = true;
  std::string next = Join(dir, part);
  if (PartExists(next, search)) {
    if (Descend(search, next, i + 1, greedy)) return true;
    first = false;
  }
  if (search.TooLong) return false;
  // Read only now: a name found as written needs no directory's entries.
  for (const std::string& variant : VariantsOf(dir, part)) {
    next = Join(dir, variant);
    if (!PartExists(next, search)) continue;
    if (Descend(search, next, i + 1, greedy && first)) return true;
    if (search.TooLong) return false;
    first = false;
  }
  return false;
}

// Whether the last directory looked up had every part as written: then the next one is
// first tried in one look at its whole path.
bool try_as_written = true;

int Resolve(const std::string& dos_name, bool exact, HostName& name) {
  std::string_view rest = dos_name;
  std::string dir;
  if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
    std::string variable = "QUANDEL_DRIVE_";
    variable += static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    const char* root = std::getenv(variable.c_str());
    if (root == nullptr || *root == '\0') return DosInvalidDrive;
    dir = root;
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    dir = "/";
  }

  std::size_t cut = rest.size();
  while (cut > 0 && !IsSeparator(rest[cut - 1])) --cut;
  std::string part(rest.substr(cut));
  bool names_dir = part.empty();  // the name ends in a separator, or is a drive alone
  Search search;
  search.Leaf = names_dir ? nullptr : &part;
  search.Exact = exact;
  std::string_view dos_dir(dos_name.data(), dos_name.size() - part.size());
  bool found = false;
  if (cached && dos_dir == cached_dos_dir) {
    // The directory's parts are not needed: it was resolved already.
    dir = cached_host_dir;
    found = names_dir || (!exact && FindLeaf(dir, search));
  } else {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= cut; ++i) {
      if (i == cut || IsSeparator(rest[i])) {
        if (i > start) parts.emplace_back(rest.substr(start, i - start));
        start = i + 1;
      }
    }
    search.Parts = &parts;
    search.DirParts = parts.size();
    if (!names_dir) parts.push_back(part);
    std::string written_dir = dir;
    for (std::size_t i = 0; i < search.DirParts; ++i) written_dir = Join(written_dir, parts[i]);
    // The whole path found as written is the first that the search below would find.
    struct stat info;
    if (try_as_written && !names_dir && search.DirParts > 0 &&
        lstat(Join(written_dir, part).c_str(), &info) == 0) {
      found = true;
      search.FoundDir = written_dir;
      search.FoundLeaf = part;
      search.FoundMode = info.st_mode;
      if (!exact) RememberLeaf(written_dir, search);
    } else {
      found = Descend(search, dir, 0, true);
      try_as_written =
          found && search.FoundDir == written_dir && (names_dir || search.FoundLeaf == part);
    }
    if (found) {
      dir = search.FoundDir;
    } else if (search.GreedyFound) {
      dir = search.GreedyDir;
    } else {
      return DosPathNotFound;
    }
    cached = true;
    cached_dos_dir = dos_dir;
    cached_host_dir = dir;
  }
  if (search.TooLong) return DosPathNotFound;

  name.Dir = dir;
  if (names_dir) {
    name.Leaf.clear();
    name.Path = dir.empty() ? "." : dir;
    name.Exists = true;
    return 0;
  }
  found = found && !exact;
  name.Leaf = found ? search.FoundLeaf : part;
  name.Path = Join(dir, name.Leaf);
  name.Exists = found;
  name.Mode = found ? search.FoundMode : 0;
  return 0;
}

}  // namespace

int DosResolveName(const std::string& dos_name, HostName& name) {
  return Resolve(dos_name, false, name);
}

int DosResolveExact(const std::string& dos_name, HostName& name) {
  return Resolve(dos_name, true, name);
}

void DosNameAdded(const std::string& dir, const std::string& leaf) {
  ForgetLeaves(dir, leaf);
  // A directory renamed over another: what was known under the one replaced is not true now.
  ForgetBelow(dir, leaf);
  auto it = dir_names.find(dir);
  if (it == dir_names.end() || IndexOf(it->second, leaf) != kNone) return;
  names_bytes -= BytesOf(it->second);
  Insert(it->second, leaf);
  names_bytes += BytesOf(it->second);
}

void DosNameRemoved(const std::string& dir, const std::string& leaf) {
  ForgetLeaves(dir, leaf);
  auto it = dir_names.find(dir);
  if (it != dir_names.end()) {
    DirNames& names = it->second;
    std::size_t index = IndexOf(names, leaf);
    if (index != kNone) {
      if (!names.Slots.empty()) {
        std::size_t mask = names.Slots.size() - 1;
        std::size_t i = FoldedHash(leaf) & mask;
        while (names.Slots[i] != index + 1) i = (i + 1) & mask;
        names.Slots[i] = kGone;
      }
      names.Entries[index].At = kGone;
    }
  }
  // A directory that went takes whatever was known under it along.
  ForgetBelow(dir, leaf);
}

void DosForgetNames() {
  dir_names.clear();
  names_bytes = 0;
  cached = false;
  known_parts.clear();
  for (KnownLeaf& known : known_leaves) known.Used = false;
  for (SearchedOnce& once : searched_once) once.Used = false;
}

int DosDirectoryReads() {
  return directory_reads;
}
