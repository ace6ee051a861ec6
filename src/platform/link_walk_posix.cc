#include "platform/link_walk_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/dos_names_posix.h"

namespace {

int Follow(int dir_fd, int link_fd, const struct stat& link, int flags, int& links);

int CloseKeepingErrno(int fd) {
  int saved = errno;
  close(fd);
  errno = saved;
  return -1;
}

// The entry part of dir opened with flags; a link there is followed under the rule.
int OpenStep(int dir_fd, const std::string& part, int flags, int& links) {
  int fd = openat(dir_fd, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  // A link refuses a file's open with ELOOP, a directory's with ENOTDIR.
  if (fd >= 0 || (errno != ELOOP && errno != ENOTDIR)) return fd;
  int refusal = errno;
  int link_fd = openat(dir_fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link_fd < 0) return -1;
  struct stat link;
  if (fstat(link_fd, &link) != 0) return CloseKeepingErrno(link_fd);
  if (!S_ISLNK(link.st_mode)) {
    close(link_fd);
    errno = refusal;
    return -1;
  }
  fd = Follow(dir_fd, link_fd, link, flags, links);
  if (fd < 0) return CloseKeepingErrno(link_fd);
  close(link_fd);
  return fd;
}

// The parts of a link's text; one that ends in '/' or '.' ends in the directory it names.
std::vector<std::string> PartsOf(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '/') continue;
    part = text.substr(start, i - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = i + 1;
  }
  bool ends_in_dir = part.empty() || part == ".";
  if (parts.empty() || (ends_in_dir && parts.back() != "..")) parts.emplace_back(".");
  return parts;
}

// text taken part by part from dir, or from the root where it begins with '/': each part but
// the last as a directory, the last opened with flags.
int Resolve(int dir_fd, const std::string& text, int flags, int& links) {
  int fd = dir_fd;
  bool own = false;
  if (text[0] == '/') {
    fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    own = true;
  }
  std::vector<std::string> parts = PartsOf(text);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    int next = OpenStep(fd, parts[i], last ? flags : O_PATH | O_DIRECTORY, links);
    if (own) CloseKeepingErrno(fd);
    if (next < 0) return -1;
    fd = next;
    own = true;
  }
  return fd;
}

// Counts the link, resolves its text from its own directory, and holds it to the rule against
// what that opened.
int Follow(int dir_fd, int link_fd, const struct stat& link, int flags, int& links) {
  if (++links > kLinksFollowedMax) {
    errno = ELOOP;
    return -1;
  }
  char text[PATH_MAX];
  ssize_t size = readlinkat(link_fd, "", text, sizeof text);
  if (size < 0) return -1;
  if (size == 0 || size == static_cast<ssize_t>(sizeof text)) {
    errno = size == 0 ? ENOENT : ENAMETOOLONG;
    return -1;
  }
  int fd = Resolve(dir_fd, std::string(text, static_cast<std::size_t>(size)), flags, links);
  if (fd < 0) return -1;
  struct stat target;
  if (fstat(fd, &target) != 0) return CloseKeepingErrno(fd);
  if (!DosLinkMayBeFollowed(link.st_uid, target.st_uid)) {
    close(fd);
    errno = ELOOP;
    return -1;
  }
  return fd;
}

}  // namespace

int LinkFollow(int dir_fd, int link_fd, const struct stat& link, int flags) {
  int links = 0;
  return Follow(dir_fd, link_fd, link, flags, links);
}
