#include "platform/dos_names_posix.h"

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
  // The host path a DOS name resolves to, "absent" when its last part does not exist, or the
  // DOS code of a failed resolution.
  static std::string Found(const std::string& dos_name) {
    HostName name;
    if (int code = DosResolveName(dos_name, name); code != 0) return "code " + std::to_string(code);
    return name.Exists ? name.Path : "absent";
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
      {"BBS\\DOORS\\FILES.BBS", "BBS/DOORS/files.bbs"},      // as written first
      {"BBS\\UPLOADS", "bBS/uploads"},                       // Bbs has none; bBS comes before bbs
      {"BBS\\UPLOADS\\FILES.BBS", "bbs/uploads/files.bbs"},  // bBS/uploads has no listing
      {"bbs\\UPLOADS\\DEEP\\FILES.BBS", "bbs/Uploads/deep/FILES.BBS"},
      {"BBS\\UPLOADS\\NONE.BBS", "code 3"},  // under none: as before, BBS has no UPLOADS
      {"BBS\\NONE\\FILES.BBS", "code 3"},
      {"BBS\\DOORS\\NONE.BBS", "absent"},
  };
  for (const Case& c : cases) {
    DosForgetNames();  // each name on its own, as the first of a run
    EXPECT_EQ(Found(c.Name), c.Path) << c.Name;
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
  EXPECT_EQ(work.Path, "AREA/FILES.$$$");
  EXPECT_EQ(DosDirectoryReads(), reads) << "the nightly run's names";
  EXPECT_EQ(Found("AREA\\FILES.OLD"), "absent");
  EXPECT_EQ(DosDirectoryReads(), reads + 1) << "a missing name reads its directory";
}

TEST_F(DosNamesTest, ADirectoryIsReadOnceForAllTheNamesMissingFromIt) {
  for (int i = 0; i < 1000; ++i) Write("UPLOAD" + std::to_string(i) + ".ZIP", "");
  int reads = DosDirectoryReads();
  for (int i = 0; i < 1000; ++i) {
    std::string area = "MISSING" + std::to_string(i) + "\\FILES.BBS";
    EXPECT_EQ(Found(area), "code 3") << area;
  }
  EXPECT_EQ(Found("upload7.zip"), "UPLOAD7.ZIP");
  EXPECT_EQ(DosDirectoryReads(), reads + 1);
}

// Lower-case entries looked for in upper case: every lookup goes past the name as written to
// the entries read, which the host's own changes must keep true; both while they are searched
// one by one and once they are hashed (a directory looked in often).
TEST_F(DosNamesTest, TheEntriesReadStayTrueAfterTheHostsOwnChanges) {
  for (int looks_first : {0, 20}) {
    SCOPED_TRACE(looks_first);
    DosForgetNames();
    Write("listing", "old");
    EXPECT_EQ(Found("LISTING"), "listing");
    int reads = DosDirectoryReads();
    for (int i = 0; i < looks_first; ++i) EXPECT_EQ(Found("NONE" + std::to_string(i)), "absent");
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
           DosHandle handle;
           int code = DosCreate("new.txt", handle);
           if (code == 0) code = DosClose(handle);
           return code;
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
           DosHandle handle;
           int code = DosCreateNew("work.$$$", model, handle);
           if (code == 0) code = DosClose(handle);
           return code;
         },
         {{"WORK.$$$", "work.$$$"}}},
        {"replace",
         [] { return DosReplace("work.$$$", "listing"); },
         {{"WORK.$$$", "absent"}, {"LISTING", "listing"}}},
        {"delete the link", [] { return DosDelete("LISTBAK"); }, {{"LISTBAK", "absent"}}},
    };
    for (const Step& step : steps) {
      ASSERT_EQ(step.Change(), 0) << step.Label;
      for (const auto& [dos_name, found] : step.Lookups) {
        EXPECT_EQ(Found(dos_name), found) << step.Label << ": " << dos_name;
      }
    }
    EXPECT_EQ(DosClose(model), 0);
    EXPECT_EQ(DosDirectoryReads(), reads) << "the directory was read once";
  }
}

TEST_F(DosNamesTest, ADirectoryThatGoesTakesWhatWasKnownUnderItAlong) {
  ASSERT_EQ(mkdir("old", 0755), 0);
  Write("old/files.bbs", "listing");
  EXPECT_EQ(Found("OLD\\FILES.BBS"), "old/files.bbs");
  ASSERT_EQ(DosRename("OLD", "NEW"), 0);
  EXPECT_EQ(Found("OLD\\FILES.BBS"), "code 3");
  EXPECT_EQ(Found("NEW\\FILES.BBS"), "new/files.bbs");
}

}  // namespace
