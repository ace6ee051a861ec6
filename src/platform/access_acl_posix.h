// A file's access ACL, the system.posix_acl_access attribute, taken from one open file and
// given to another as it stands. A new file may have inherited one from its directory's default
// ACL; a copy of a file without one takes that away, so that the copy gives no one other rights
// than the original does.
#pragma once

#include <vector>

struct AccessAcl {
  bool Present = false;     // the file has an ACL of its own
  std::vector<char> Bytes;  // the attribute's value
};

// The access ACL of the open file fd: none where it has none or the file system keeps none.
// 0 when done; else the errno of the failure.
[[nodiscard]] int AclRead(int fd, AccessAcl& acl);
// Gives fd the ACL, or takes away the one it has where acl has none; set tells whether an ACL
// was set, which also sets fd's permission bits. 0 when done, and where the file system keeps
// no ACLs; else the errno of the failure.
[[nodiscard]] int AclGive(int fd, const AccessAcl& acl, bool& set);
