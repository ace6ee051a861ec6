#include "platform/access_acl_posix.h"

#include <sys/xattr.h>

#include <cerrno>

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";
// Room for an ACL of 60 entries; a larger one is read into room of its size.
constexpr std::size_t kSmallAcl = 4 + 60 * 8;

}  // namespace

int AclRead(int fd, AccessAcl& acl) {
  acl.Present = false;
  acl.Bytes.resize(kSmallAcl);
  for (int tries = 0;; ++tries) {
    ssize_t size = fgetxattr(fd, kAccessAcl, acl.Bytes.data(), acl.Bytes.size());
    if (size >= 0) {
      acl.Bytes.resize(static_cast<std::size_t>(size));
      acl.Present = true;
      return 0;
    }
    // Without an ACL, or on a file system without them, the file's bits are all its rights.
    if (errno == ENODATA || errno == ENOTSUP) return 0;
    if (errno != ERANGE || tries == 3) return errno;
    // Grown since it was asked for: its size now, and room for it.
    ssize_t needed = fgetxattr(fd, kAccessAcl, nullptr, 0);
    if (needed > 0) acl.Bytes.resize(static_cast<std::size_t>(needed));
  }
}

int AclGive(int fd, const AccessAcl& acl, bool& set) {
  set = false;
  if (!acl.Present) {
    // Only one inherited from a default ACL is there to take away: the look changes nothing,
    // where a removal would mark the file changed on the disk.
    if (fgetxattr(fd, kAccessAcl, nullptr, 0) < 0)
      return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
    if (fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP) return 0;
    return errno;
  }
  if (fsetxattr(fd, kAccessAcl, acl.Bytes.data(), acl.Bytes.size(), 0) == 0) {
    set = true;
    return 0;
  }
  return errno == ENOTSUP ? 0 : errno;
}
