// A file's access ACL, the system.posix_acl_access attribute, copied from one open file to
// another as it stands. A new file may have inherited one from its directory's default ACL; a
// copy from a file without one takes that away, so that the copy gives no one other rights
// than the original does.
#pragma once

// Gives fd the access ACL of model, or none where model has none; set tells whether an ACL was
// set, which also sets fd's permission bits. 0 when done, and where the file system keeps no
// ACLs; else the errno of the failure.
[[nodiscard]] int AclCopyAccess(int model_fd, int fd, bool& set);
