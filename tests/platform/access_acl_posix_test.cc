#include "platform/access_acl_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/host_dir_test.h"

namespace {

// The ACL of model given to fd, as the work file takes its listing's.
int AclCopyAccess(int model, int fd, bool& set) {
  AccessAcl acl;
  int error = AclRead(model, acl);
  return error != 0 ? error : AclGive(fd, acl, set);
}

class AccessAclTest : public HostDirTest {
 protected:
  void SetUp() override {
    HostDirTest::SetUp();
    if (system("setfacl --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setfacl";
    Write("probe", "");
    if (system("setfacl -m u:65533:r-- probe 2>/dev/null") != 0)
      GTEST_SKIP() << "no ACLs on the file system of " << root_;
  }
  // The ACL of path as getfacl writes it, numeric and without the header.
  static std::string Acl(const std::string& path) {
    std::string text;
    FILE* out = popen(("getfacl -n --omit-header '" + path + "' 2>&1").c_str(), "r");
    if (out == nullptr) return "no getfacl";
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
    pclose(out);
    return text;
  }
  static unsigned ModeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
};

// The work file takes the listing's ACL, whatever the directory's default would give it, and
// owner write on top, as the bits do; a listing without one gives it none.
TEST_F(AccessAclTest, TheNewListingHasTheListingsAclAndNotTheDirectorysDefault) {
  std::string large;
  for (int i = 0; i < 100; ++i)
    large += (i ? "," : "") + std::string("u:") + std::to_string(70000 + i) + ":r--";
  struct Case {
    const char* Label;
    unsigned Mode;
    std::string Acl;         // given to the listing with setfacl -m
    const char* DirDefault;  // given to its directory with setfacl -d -m
    const char* Made;        // the work file's ACL; nullptr: the listing's
    unsigned MadeMode;
  };
  const Case cases[] = {
      {"the listing's ACL over the default", 0640, "u:65533:r--", "u:65532:rwx",
       "user::rw-\nuser:65533:r--\ngroup::r--\nmask::r--\nother::---\n\n", 0640},
      {"no ACL of the listing's: the default's goes", 0644, "", "u:65532:rwx",
       "user::rw-\ngroup::r--\nother::r--\n\n", 0644},
      {"a read-only listing's ACL, with owner write", 0440, "u:65533:rw-", "g:65532:rwx",
       "user::rw-\nuser:65533:rw-\ngroup::r--\nmask::rw-\nother::---\n\n", 0660},
      {"the listing's ACL, no default", 0600, "g:65534:r--", "",
       "user::rw-\ngroup::---\ngroup:65534:r--\nmask::r--\nother::---\n\n", 0640},
      {"an ACL of a hundred users", 0644, large, "u:65532:rwx", nullptr, 0644},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string dir = "case" + std::to_string(++n);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << c.Label;
    std::string listing = dir + "/FILES.BBS";
    Write(listing, "listing");
    ASSERT_EQ(chmod(listing.c_str(), c.Mode), 0) << c.Label;
    if (!c.Acl.empty()) {
      ASSERT_EQ(system(("setfacl -m " + c.Acl + " " + listing).c_str()), 0) << c.Label;
    }
    // Given after the listing was made, so that only the work file inherits it.
    if (*c.DirDefault != '\0') {
      ASSERT_EQ(system(("setfacl -d -m " + std::string(c.DirDefault) + " " + dir).c_str()), 0);
    }
    DosHandle model = DosNoHandle;
    ASSERT_EQ(DosOpenRead(dir + "\\FILES.BBS", model), 0) << c.Label;
    DosHandle work = DosNoHandle;
    ASSERT_EQ(DosCreateNew(dir + "\\FILES.$$$", model, work), 0) << c.Label;
    ASSERT_EQ(DosClose(work), 0);
    ASSERT_EQ(DosClose(model), 0);
    std::string made = dir + "/FILES.$$$";
    EXPECT_EQ(Acl(made), c.Made != nullptr ? c.Made : Acl(listing)) << c.Label;
    EXPECT_EQ(ModeOf(made), c.MadeMode) << c.Label;
  }
}

// A model on a file system that keeps no ACLs (a pipe's stands in for one) has none to give,
// and the default's that the new file inherited goes all the same.
TEST_F(AccessAclTest, AModelWithoutAclsTakesAnInheritedOneAway) {
  ASSERT_EQ(mkdir("area", 0755), 0);
  ASSERT_EQ(system("setfacl -d -m u:65532:rwx area"), 0);
  Write("area/new", "");
  ASSERT_NE(getxattr("area/new", "system.posix_acl_access", nullptr, 0), -1) << "inherited";
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  int fd = open("area/new", O_RDWR);
  ASSERT_GE(fd, 0);
  bool set = true;
  EXPECT_EQ(AclCopyAccess(pipe_fds[0], fd, set), 0);
  EXPECT_FALSE(set);
  EXPECT_EQ(getxattr("area/new", "system.posix_acl_access", nullptr, 0), -1);
  EXPECT_EQ(errno, ENODATA) << "the default's ACL is gone";
  EXPECT_EQ(AclCopyAccess(fd, pipe_fds[1], set), 0) << "nowhere to set it is no failure";
  EXPECT_FALSE(set);
  for (int open_fd : {fd, pipe_fds[0], pipe_fds[1]}) close(open_fd);
}

}  // namespace
