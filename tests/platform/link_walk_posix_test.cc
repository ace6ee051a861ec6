#include "platform/link_walk_posix.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_names_posix.h"
#include "platform/host_dir_test.h"

namespace {

class LinkWalkTest : public HostDirTest {
 protected:
  // The text read through a DOS name, or "code N" for a failed open.
  static std::string ReadDosOrCode(const std::string& name) {
    int code = 0;
    std::string data = ReadDos(name, &code);
    return code != 0 ? "code " + std::to_string(code) : data;
  }
  // A chain of count links, from name to target: name, name.1, name.2 and so on.
  static void Chain(const std::string& name, int count, const std::string& target) {
    for (int i = 0; i < count; ++i) {
      std::string from = i == 0 ? name : name + "." + std::to_string(i);
      std::string to = i + 1 == count ? target : name + "." + std::to_string(i + 1);
      ASSERT_EQ(symlink(to.c_str(), from.c_str()), 0) << from;
    }
  }
};

// The walk takes each text apart as the kernel would, and counts every link it meets, those
// in the middle of a text too.
TEST_F(LinkWalkTest, TextsResolveAsTheKernelsWouldWithEightLinksAtMost) {
  ASSERT_EQ(mkdir("dir", 0755), 0);
  ASSERT_EQ(mkdir("dir/sub", 0755), 0);
  Write("dir/sub/real", "real");
  ASSERT_EQ(symlink("dir/sub", "sub"), 0);
  Chain("eight", 8, "dir/sub/real");
  Chain("nine", 9, "dir/sub/real");
  Chain("deep", 7, "sub/real");  // and the directory link in the last text: eight
  Chain("deeper", 8, "sub/real");
  Chain("dirs", 8, "dir");
  Chain("moredirs", 9, "dir");
  ASSERT_EQ(symlink("loop.b", "loop.a"), 0);
  ASSERT_EQ(symlink("loop.a", "loop.b"), 0);
  std::string absolute = root_ + "/dir/sub/real";
  ASSERT_EQ(symlink(absolute.c_str(), "absolute"), 0);
  ASSERT_EQ(symlink("./dir//sub/../sub/./real", "dotted"), 0);
  // The .. after a link is the parent of where it leads, as the kernel takes it.
  Write("real", "top");
  Write("dir/real", "dir's");
  ASSERT_EQ(symlink("sub/../real", "updir"), 0);
  ASSERT_EQ(symlink("dir/sub/real/", "slash"), 0);
  ASSERT_EQ(symlink("dir/sub/", "dirslash"), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  ASSERT_EQ(symlink("dir/none/real", "nodir"), 0);
  struct Case {
    const char* Name;
    std::string Read;
  };
  const Case cases[] = {
      {"EIGHT", "real"},
      {"NINE", "code 2"},
      {"DEEP", "real"},
      {"DEEPER", "code 2"},
      {"LOOP.A", "code 2"},
      {"ABSOLUTE", "real"},
      {"DOTTED", "real"},
      {"UPDIR", "dir's"},
      {"SLASH", "code 3"},  // a file is no directory
      {"DIRSLASH", "code 5"},
      {"DANGLING", "code 2"},
      {"NODIR", "code 2"},
      {"DIRS\\SUB\\REAL", "real"},
      {"MOREDIRS\\SUB\\REAL", "code 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadDosOrCode(c.Name), c.Read) << c.Name;
}

// Every link on the way is held to the rule against what it points at: a link in the middle of
// a text against the directory it leads to, the others against the file the whole text ends
// at. Run as a user of its own (not root), so that the runner and root are told apart.
TEST_F(LinkWalkTest, EveryLinkOnTheWayIsHeldToTheRule) {
  if (geteuid() != 0) GTEST_SKIP() << "links of several owners need root to make";
  constexpr uid_t kRunner = 65532, kAlice = 65533, kBob = 65534;
  ASSERT_EQ(chmod(".", 0755), 0);
  ASSERT_EQ(mkdir("roots", 0755), 0);
  Write("roots/file", "root's");
  ASSERT_EQ(mkdir("alices", 0755), 0);
  Write("alices/file", "alice's");
  ASSERT_EQ(chown("alices", kAlice, kAlice), 0);
  ASSERT_EQ(chown("alices/file", kAlice, kAlice), 0);
  ASSERT_EQ(mkdir("bobs", 0755), 0);
  ASSERT_EQ(chown("bobs", kBob, kBob), 0);
  // Each link as owner, name, text; made in the order given.
  struct Link {
    uid_t Owner;
    const char* Name;
    const char* Text;
  };
  const Link links[] = {
      // The security review's chain: root's link, then a user's link to root's own place.
      {0, "roots-via-bobs", "bobs/to-roots/file"},
      {kBob, "bobs/to-roots", "../roots"},
      // The same chain with a last link instead: bob's link to root's file.
      {0, "roots-then-bobs", "bobs/roots-file"},
      {kBob, "bobs/roots-file", "../roots/file"},
      // Bob's link to his own directory, on the way to alice's file from alice's link.
      {kBob, "bobs/self", "."},
      {kAlice, "alices-via-bobs-own", "bobs/self/../alices/file"},
      // Bob's link to alice's directory on the way: bob may not lend it.
      {kBob, "bobs/to-alices", "../alices"},
      {kAlice, "alices-via-bobs", "bobs/to-alices/file"},
      // The runner's links lend its own rights, whoever owns what they lead to.
      {kRunner, "runners", "runners-2"},
      {kRunner, "runners-2", "roots/file"},
      {kAlice, "alices-then-runners", "runners-3"},
      {kRunner, "runners-3", "alices/file"},
  };
  for (const Link& link : links) {
    ASSERT_EQ(symlink(link.Text, link.Name), 0) << link.Name;
    ASSERT_EQ(lchown(link.Name, link.Owner, link.Owner), 0) << link.Name;
  }
  struct Case {
    const char* Name;
    const char* Read;
  };
  const Case cases[] = {
      {"ROOTS-VIA-BOBS", "code 2"},
      {"ROOTS-THEN-BOBS", "code 2"},
      {"ALICES-VIA-BOBS-OWN", "alice's"},
      {"ALICES-VIA-BOBS", "code 2"},
      {"RUNNERS", "root's"},
      {"ALICES-THEN-RUNNERS", "alice's"},
  };
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kRunner) != 0 || setuid(kRunner) != 0) _exit(99);
    DosForgetNames();  // a runner of its own now
    int failures = 0;
    for (const Case& c : cases) {
      std::string read = ReadDosOrCode(c.Name);
      if (read != c.Read) {
        std::fprintf(stderr, "%s: read \"%s\", not \"%s\"\n", c.Name, read.c_str(), c.Read);
        ++failures;
      }
    }
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
