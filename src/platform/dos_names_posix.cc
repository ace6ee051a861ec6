#include "platform/dos_names_posix.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/dos.h"
#include "text/text_ops.h"

namespace {

bool IsSeparator(char ch) {
  return ch == '\\' || ch == '/';
}

bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::string Join(const std::string& dir, const std::string& part) {
  if (dir.empty()) return part;
  if (dir.back() == '/') return dir + part;
  return dir + "/" + part;
}

// The entry of dir that equals part without regard to case, the first in byte order; empty
// when there is none.
std::string FindFolded(const std::string& dir, const std::string& part) {
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return std::string();
  std::string wanted = UpperCase437(part);
  std::string best;
  while (dirent* entry = readdir(stream)) {
    std::string name = entry->d_name;
    if (UpperCase437(name) == wanted && (best.empty() || name < best)) best = name;
  }
  closedir(stream);
  return best;
}

// The last directory resolved: every area's files share one, so most lookups stop here.
std::string cached_dos_dir;
std::string cached_host_dir;

}  // namespace

int DosResolveName(const std::string& dos_name, HostName& name) {
  std::string rest = dos_name;
  std::string dir;
  if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
    std::string variable = "QUANDEL_DRIVE_";
    variable += static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    const char* root = std::getenv(variable.c_str());
    if (root == nullptr || *root == '\0') return DosInvalidDrive;
    dir = root;
    rest.erase(0, 2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    dir = "/";
  }

  std::vector<std::string> parts;
  std::string part;
  for (char ch : rest) {
    if (IsSeparator(ch)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += ch;
    }
  }
  bool names_dir = part.empty();  // the name ends in a separator, or is a drive alone
  if (!names_dir) parts.push_back(part);

  std::size_t dir_parts = names_dir ? parts.size() : parts.size() - 1;
  std::string dos_dir = dos_name.substr(0, dos_name.size() - (names_dir ? 0 : part.size()));
  if (dos_dir == cached_dos_dir && !cached_host_dir.empty()) {
    dir = cached_host_dir;
  } else {
    for (std::size_t i = 0; i < dir_parts; ++i) {
      std::string next = Join(dir, parts[i]);
      if (!EntryExists(next)) {
        if (errno == ENAMETOOLONG) return DosPathNotFound;
        std::string folded = FindFolded(dir, parts[i]);
        if (folded.empty()) return DosPathNotFound;
        next = Join(dir, folded);
      }
      dir = next;
    }
    cached_dos_dir = dos_dir;
    cached_host_dir = dir;
  }

  name.Dir = dir;
  if (names_dir) {
    name.Leaf.clear();
    name.Path = dir.empty() ? "." : dir;
    name.Exists = true;
    return 0;
  }
  name.Leaf = part;
  name.Path = Join(dir, part);
  name.Exists = EntryExists(name.Path);
  if (!name.Exists) {
    if (errno == ENAMETOOLONG) return DosPathNotFound;
    std::string folded = FindFolded(dir, part);
    if (!folded.empty()) {
      name.Leaf = folded;
      name.Path = Join(dir, folded);
      name.Exists = true;
    }
  }
  return 0;
}
