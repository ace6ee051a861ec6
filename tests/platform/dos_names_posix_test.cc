#include "platform/dos_names_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host_dir_test.h"

namespace {

class DosNamesTest : public HostDirTest {
 protected:
  // A file made by one of the host's creates, closed again: the create's code, or the close's.
  static int Made(int code, const DosHandle& handle) { return code == 0 ? DosClose(handle) : code; }
  // Makes a file under exactly this name, as the swap of a listing does.
  static int MadeAs(const std::string& leaf, DosHandle model) {
    DosHandle handle = DosNoHandle;
    int code = Made(DosCreateNew("made.$$$", model, handle), handle);
    if (code == 0) code = DosReplace("made.$$$", leaf);
    return code;
  }
  // The host path a DOS name resolves to, "absent" when its last part does not exist, or the
  // DOS code of a failed resolution.
  static std::string Found(const std::string& dos_name) {
    HostName name;
    if (int code = DosResolveName(dos_name, name); code != 0) return "code " + std::to_string(code);
    return name.Exists ? PathOf(name) : "absent";
  }
  // Where a resolved name lies, relative to the test's directory.
  static std::string PathOf(const HostName& name) {
    std::string dir = ".";
    if (name.DirFd != AT_FDCWD) {
      char target[4096];
      ssize_t size = readlink(("/proc/self/fd/" + std::to_string(name.DirFd)).c_str(), target,
                              sizeof target - 1);
      if (size < 0) return "unreadable";
      target[size] = '\0';
      dir = target;
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd) == nullptr) return "unreadable";
      std::string here = cwd;
      dir = dir == here ? "." : dir.substr(here.size() + 1);
    }
    return dir == "." ? name.Leaf : dir + "/" + name.Leaf;
  }
};

TEST_F(DosNamesTest, EachPartTriesItsVariantsUntilTheWholeNameExists) {
  for (const char* dir : {"BBS", "BBS/DOORS", "Bbs", "bBS", "bBS/uploads", "bbs", "bbs/uploads",
                          "bbs/Uploads", "bbs/Uploads/deep"}) {
    ASSERT_EQ(mkdir(dir, 0755), 0) << dir;
  }
  Write("BBS/DOORS/files.bbs", "doors");
  Write("bbs/uploads/files.bbs", "uploads");
  Write("bbs/Uploads/deep/FILES.BBS", "deep");
  struct Case {
    const char* Name;
    const char* Path;
  };
  const Case cases[] = {
      {"BBS\\DOORS\\FILES.BBS", "BBS/DOORS/files.bbs"},  // as written first
      {"BBS\\UPLOADS", "absent"},  // a last part is looked for in its directory alone
      // Bbs has no UPLOADS; bBS comes before bbs. The directory is found once, and its listing
      // is never looked for in another.
      {"BBS\\UPLOADS\\FILES.BBS", "absent"},
      {"bbs\\uploads\\FILES.BBS", "bbs/uploads/files.bbs"},
      {"bbs\\UPLOADS\\FILES.BBS", "absent"},  // Uploads comes before uploads
      // Past every directory without DEEP: Bbs, bBS/uploads.
      {"BBS\\UPLOADS\\DEEP\\FILES.BBS", "bbs/Uploads/deep/FILES.BBS"},
      {"BBS\\UPLOADS\\NONE.BBS", "absent"},
      {"BBS\\NONE\\FILES.BBS", "code 3"},
      {"BBS\\DOORS\\NONE.BBS", "absent"},
  };
  // Each name on its own, as the first of a run; then one after another, as a run looks them
  // up, the parts and names found before remembered.
  for (bool forget : {true, false}) {
    DosForgetNames();
    for (int round = 0; round < 2; ++round) {
      for (const Case& c : cases) {
        if (forget) DosForgetNames();
        EXPECT_EQ(Found(c.Name), c.Path) << c.Name << (forget ? "" : ", remembering");
      }
    }
  }
}

TEST_F(DosNamesTest, ANameFoundAsWrittenReadsNoDirectory) {
  ASSERT_EQ(mkdir("AREA", 0755), 0);
  Write("AREA/FILES.BBS", "listing");
  Write("AREA/FILES.BAK", "backup");
  int reads = DosDirectoryReads();
  EXPECT_EQ(Found("AREA\\FILES.BBS"), "AREA/FILES.BBS");
  EXPECT_EQ(Found("AREA\\FILES.BAK"), "AREA/FILES.BAK");
  HostName work;
  ASSERT_EQ(DosResolveExact("AREA\\FILES.$$$", work), 0);
  EXPECT_EQ(PathOf(work), "AREA/FILES.$$$");
  EXPECT_EQ(DosDirectoryReads(), reads) << "the nightly run's names";
  EXPECT_EQ(Found("AREA\\FILES.OLD"), "absent");
  EXPECT_EQ(DosDirectoryReads(), reads + 1) << "a missing name reads its directory";
}

// The first search of a directory only looks through its entries (an area's directory is
// searched once a run); the second keeps them for all the searches after it.
TEST_F(DosNamesTest, ADirectoryIsReadTwiceAtMostForAllTheNamesMissingFromIt) {
  if (!KeepingNames()) GTEST_SKIP() << "no entries are kept in this run";
  for (int i = 0; i < 1000; ++i) Write("UPLOAD" + std::to_string(i) + ".ZIP", "");
  int reads = DosDirectoryReads();
  for (int i = 0; i < 1000; ++i) {
    std::string area = "MISSING" + std::to_string(i) + "\\FILES.BBS";
    EXPECT_EQ(Found(area), "code 3") << area;
    EXPECT_EQ(DosDirectoryReads(), reads + (i == 0 ? 1 : 2)) << area;
  }
  EXPECT_EQ(Found("upload7.zip"), "UPLOAD7.ZIP");
  EXPECT_EQ(DosDirectoryReads(), reads + 2);
}

// Lower-case entries looked for in upper case: every lookup goes past the name as written to
// the entries read, which the host's own changes must keep true.
TEST_F(DosNamesTest, TheEntriesReadStayTrueAfterTheHostsOwnChanges) {
  {
    Write("listing", "old");
    EXPECT_EQ(Found("LISTING"), "listing");
    EXPECT_EQ(Found("ABSENT"), "absent");  // the second search keeps the entries
    int reads = DosDirectoryReads();
    DosHandle model = DosNoHandle;
    ASSERT_EQ(DosOpenRead("LISTING", model), 0);
    struct Step {
      const char* Label;
      std::function<int()> Change;
      std::vector<std::pair<std::string, std::string>> Lookups;  // DOS name, what it finds
    };
    const Step steps[] = {
        {"create",
         [] {
           DosHandle handle = DosNoHandle;
           return Made(DosCreate("new.txt", handle), handle);
         },
         {{"NEW.TXT", "new.txt"}}},
        {"rename",
         [] { return DosRename("NEW.TXT", "OLD.TXT"); },
         {{"NEW.TXT", "absent"}, {"OLD.TXT", "old.txt"}}},
        {"link",
         [] { return DosLink("LISTING", "LISTBAK"); },
         {{"LISTBAK", "listbak"}, {"LISTING", "listing"}}},
        {"delete", [] { return DosDelete("OLD.TXT"); }, {{"OLD.TXT", "absent"}}},
        {"create new",
         [&] {
           DosHandle handle = DosNoHandle;
           return Made(DosCreateNew("work.$$$", model, handle), handle);
         },
         {{"WORK.$$$", "work.$$$"}}},
        {"replace",
         [] { return DosReplace("work.$$$", "listing"); },
         {{"WORK.$$$", "absent"}, {"LISTING", "listing"}}},
        {"delete the link", [] { return DosDelete("LISTBAK"); }, {{"LISTBAK", "absent"}}},
        {"a variant that comes first",
         [&] { return MadeAs("Listing", model); },
         {{"LISTING", "Listing"}, {"listing", "listing"}}},
        {"the name as written",
         [&] { return MadeAs("LISTING", model); },
         {{"LISTING", "LISTING"}, {"Listing", "Listing"}}},
        {"delete the name as written",
         [] { return DosDelete("LISTING"); },
         {{"LISTING", "Listing"}}},
        {"delete the first variant", [] { return DosDelete("Listing"); }, {{"LISTING", "listing"}}},
    };
    for (const Step& step : steps) {
      ASSERT_EQ(step.Change(), 0) << step.Label;
      for (const auto& [dos_name, found] : step.Lookups) {
        EXPECT_EQ(Found(dos_name), found) << step.Label << ": " << dos_name;
      }
    }
    EXPECT_EQ(DosClose(model), 0);
    if (KeepingNames()) {
      EXPECT_EQ(DosDirectoryReads(), reads) << "the directory was read once";
    }
  }
}

// Two areas looked up in turn: a change in one forgets what was found there, and only there.
TEST_F(DosNamesTest, TheNamesFoundStayTrueForEachDirectory) {
  for (const char* dir : {"a", "b"}) {
    ASSERT_EQ(mkdir(dir, 0755), 0);
    Write(std::string(dir) + "/files.bbs", dir);
  }
  EXPECT_EQ(Found("A\\FILES.BBS"), "a/files.bbs");
  EXPECT_EQ(Found("B\\FILES.BBS"), "b/files.bbs");
  ASSERT_EQ(DosRename("A\\FILES.BBS", "A\\FILES.OLD"), 0);
  EXPECT_EQ(Found("B\\FILES.BBS"), "b/files.bbs");
  EXPECT_EQ(Found("A\\FILES.BBS"), "absent");
  EXPECT_EQ(Found("A\\FILES.OLD"), "a/files.old");
  ASSERT_EQ(DosDelete("B\\FILES.BBS"), 0);
  EXPECT_EQ(Found("A\\FILES.OLD"), "a/files.old");
  EXPECT_EQ(Found("B\\FILES.BBS"), "absent");
  std::string leaf;
  EXPECT_EQ(DosNameOnDisk("B\\FILES.BBS", leaf), DosFileNotFound);
}

// The directory found as a variant, or as written and then its listing as a variant.
TEST_F(DosNamesTest, ADirectoryThatGoesTakesWhatWasKnownUnderItAlong) {
  for (std::string dir : {"old", "OLD"}) {
    SCOPED_TRACE(dir);
    DosForgetNames();
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    Write(dir + "/files.bbs", "listing");
    EXPECT_EQ(Found("OLD\\FILES.BBS"), dir + "/files.bbs");
    ASSERT_EQ(DosRename("OLD", "NEW"), 0);
    EXPECT_EQ(Found("OLD\\FILES.BBS"), "code 3");
    std::string renamed = dir == "old" ? "new" : "NEW";
    EXPECT_EQ(Found("NEW\\FILES.BBS"), renamed + "/files.bbs");
    ASSERT_EQ(system(("rm -r " + renamed).c_str()), 0);
  }
}

}  // namespace
