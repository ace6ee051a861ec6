#include "platform/access_acl_posix.h"

#include <sys/xattr.h>

#include <cerrno>
#include <vector>

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Room for an ACL of 60 entries; a larger one is read into room of its size.
constexpr std::size_t kSmallAcl = 4 + 60 * 8;

int RemoveAcl(int fd) {
  if (fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP) return 0;
  return errno;
}

}  // namespace

int AclCopyAccess(int model_fd, int fd, bool& set) {
  set = false;
  char small[kSmallAcl];
  std::vector<char> large;
  char* room = small;
  std::size_t room_size = sizeof small;
  ssize_t size = -1;
  for (int tries = 0;; ++tries) {
    size = fgetxattr(model_fd, kAccessAcl, room, room_size);
    if (size >= 0) break;
    // Without an ACL, or on a file system without them, the model's bits are all its rights.
    if (errno == ENODATA || errno == ENOTSUP) return RemoveAcl(fd);
    if (errno != ERANGE || tries == 3) return errno;
    // Grown since it was asked for: its size now, and room for it.
    ssize_t needed = fgetxattr(model_fd, kAccessAcl, nullptr, 0);
    if (needed < 0) continue;
    large.resize(static_cast<std::size_t>(needed));
    room = large.data();
    room_size = large.size();
  }
  if (fsetxattr(fd, kAccessAcl, room, static_cast<std::size_t>(size), 0) == 0) {
    set = true;
    return 0;
  }
  return errno == ENOTSUP ? 0 : errno;
}
