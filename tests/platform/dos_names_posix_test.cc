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
  // The host path a DOS name resolves to, "absent" when its last part does not exist, or the
  // DOS code of a failed resolution.
  static std::string Found(const std::string& dos_name) {
    HostName name;
    if (int code = DosResolveName(nullptr, dos_name, name); code != 0)
      return "code " + std::to_string(code);
    return name.Exists ? PathOf(name) : "absent";
  }
  // The same for the last part leaf of a name in the area dir, which is opened for it, with the
  // area's line on names that differ only in case.
  static std::string FoundIn(const std::string& dir, const std::string& leaf,
                             std::string& ambiguity) {
    DosArea area;
    int code = DosOpenArea(dir, area);
    std::string found = code == 0 ? FoundIn(area, leaf) : "code " + std::to_string(code);
    ambiguity = DosTakeAmbiguity(area);
    DosCloseArea(area);
    return found;
  }
  static std::string FoundIn(DosArea& area, const std::string& leaf) {
    HostName name;
    if (int code = DosResolveName(&area, leaf, name); code != 0)
      return "code " + std::to_string(code);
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
  ASSERT_EQ(DosResolveExact(nullptr, "AREA\\FILES.$$$", work), 0);
  EXPECT_EQ(PathOf(work), "AREA/FILES.$$$");
  EXPECT_EQ(DosDirectoryReads(), reads) << "the nightly run's names";
  EXPECT_EQ(Found("AREA\\FILES.OLD"), "absent");
  EXPECT_EQ(DosDirectoryReads(), reads + 1) << "a missing name reads its directory";
}

// An area of the runner's own reads its directory only for one of its names that is not there
// as written; one that others may write reads it at once, since every case variant counts.
TEST_F(DosNamesTest, AnAreaReadsItsDirectoryOnlyForAVariant) {
  for (const char* dir : {"OWN", "LOWER", "SHARED"}) ASSERT_EQ(mkdir(dir, 0755), 0);
  ASSERT_EQ(chmod("SHARED", 0777), 0);
  Write("OWN/FILES.BBS", "listing");
  Write("OWN/FILES.BAK", "backup");
  Write("LOWER/files.bbs", "listing");
  Write("SHARED/FILES.BBS", "listing");
  const struct {
    const char* Dir;
    const char* Found;
    int Reads;
  } cases[] = {
      {"OWN\\", "OWN/FILES.BBS", 0},
      {"LOWER\\", "LOWER/files.bbs", 1},
      {"SHARED\\", "SHARED/FILES.BBS", 1},
  };
  for (const auto& c : cases) {
    int reads = DosDirectoryReads();
    DosArea area;
    ASSERT_EQ(DosOpenArea(c.Dir, area), 0) << c.Dir;
    EXPECT_EQ(FoundIn(area, "FILES.BBS"), c.Found) << c.Dir;
    (void)FoundIn(area, "FILES.BAK");
    DosCloseArea(area);
    EXPECT_EQ(DosDirectoryReads() - reads, c.Reads) << c.Dir;
  }
}

// The first search of a directory looks through its entries (an area's directory is searched
// once a run) and keeps those that can be directories, which answer every missing part of a
// path after it; the second search for a file's name keeps them all.
TEST_F(DosNamesTest, ADirectoryIsReadTwiceAtMostForAllTheNamesMissingFromIt) {
  if (!KeepingNames()) GTEST_SKIP() << "no entries are kept in this run";
  for (int i = 0; i < 1000; ++i) Write("UPLOAD" + std::to_string(i) + ".ZIP", "");
  int reads = DosDirectoryReads();
  for (int i = 0; i < 1000; ++i) {
    std::string area = "MISSING" + std::to_string(i) + "\\FILES.BBS";
    EXPECT_EQ(Found(area), "code 3") << area;
    EXPECT_EQ(DosDirectoryReads(), reads + 1) << area;
  }
  EXPECT_EQ(Found("upload7.zip"), "UPLOAD7.ZIP");
  EXPECT_EQ(DosDirectoryReads(), reads + 2);
}

// A name of 100 bytes: 6,000 of them are more than the entries of one directory may take.
std::string LongName(const std::string& stem, int i) {
  std::string name = stem + std::to_string(i) + "-";
  return name + std::string(100 - name.size(), 'x');
}

// A directory too big to keep whole keeps the entries that can be directories, where those
// fit; one that does not fit even so is read for every new part of a path asked. A file's name
// outside an area missing as written is searched by reading its directory. Nothing that either
// holds stays in memory beyond the bound.
TEST_F(DosNamesTest, ADirectoryTooBigToKeepIsSearchedWithoutKeepingIt) {
  ASSERT_EQ(mkdir("files", 0755), 0);
  ASSERT_EQ(mkdir("dirs", 0755), 0);
  for (int i = 0; i < 6000; ++i) {
    Write("files/" + LongName("junk", i), "");
    ASSERT_EQ(mkdir(("dirs/" + LongName("junk", i)).c_str(), 0755), 0);
  }
  for (const char* dir : {"files/Area", "dirs/Area"}) {
    ASSERT_EQ(mkdir(dir, 0755), 0);
    Write(std::string(dir) + "/files.bbs", "listing");
  }
  Write("files/Readme", "");
  Write("dirs/Readme", "");
  struct Case {
    const char* Name;
    const char* Path;
    int Reads;  // directories read from the third round on, when all that fits is kept
    int Again;  // the same name asked again in the same area
  };
  const Case cases[] = {
      {"FILES\\AREA\\FILES.BBS", "files/Area/files.bbs", 1, 1},  // its directories kept
      {"FILES\\README", "files/Readme", 1, 1},  // a file's name: the directory read for it
      {"DIRS\\AREA\\FILES.BBS", "dirs/Area/files.bbs", 2, 1},  // read for each new part
      {"DIRS\\README", "dirs/Readme", 1, 1},
      {"DIRS\\NONE\\FILES.BBS", "code 3", 1, 0},
  };
  for (int round = 0; round < 4; ++round) {
    for (const Case& c : cases) {
      std::string label = std::string(c.Name) + ", round " + std::to_string(round);
      // A new area each time: what was searched is remembered for one area alone.
      DosArea area;
      ASSERT_EQ(DosOpenArea("", area), 0);
      int reads = DosDirectoryReads();
      EXPECT_EQ(Found(c.Name), c.Path) << label;
      if (KeepingNames() && round > 1) {
        EXPECT_EQ(DosDirectoryReads() - reads, c.Reads) << label;
      }
      reads = DosDirectoryReads();
      EXPECT_EQ(Found(c.Name), c.Path) << label << ", again";
      if (KeepingNames()) {
        EXPECT_EQ(DosDirectoryReads() - reads, c.Again) << label << ": a part searched once";
      }
      EXPECT_LT(DosKeptNameBytes(), 6000u * 100) << label;
      DosCloseArea(area);
    }
  }
}

// The working directory and a big parent of many areas are read once or twice a run, not once
// an area: neither pushes the other out.
TEST_F(DosNamesTest, TheWorkingDirectoryAndABigParentStaySideBySide) {
  if (!KeepingNames()) GTEST_SKIP() << "no entries are kept in this run";
  for (int i = 0; i < 100; ++i) Write("upload" + std::to_string(i) + ".zip", "");
  ASSERT_EQ(mkdir("pub", 0755), 0);
  for (int i = 0; i < 6000; ++i) Write("pub/" + LongName("junk", i), "");
  const int areas = 20;
  for (int i = 0; i < areas; ++i) {
    std::string area = "pub/area" + std::to_string(i);
    ASSERT_EQ(mkdir(area.c_str(), 0755), 0);
    Write(area + "/files.bbs", "listing");
  }
  int reads = DosDirectoryReads();
  for (int i = 0; i < areas; ++i) {
    std::string dir = "PUB\\AREA" + std::to_string(i) + "\\";
    DosArea area;
    ASSERT_EQ(DosOpenArea(dir, area), 0) << dir;
    std::string leaf;
    EXPECT_EQ(DosAreaNameOnDisk(area, "FILES.BBS", leaf), 0) << dir;
    EXPECT_EQ(leaf, "files.bbs") << dir;
    EXPECT_EQ(Found("QUANDEL.ERR"), "absent") << dir;
    DosCloseArea(area);
  }
  // The working directory and pub twice each, and each area's directory once; the working
  // directory once more an area for the file's name missing there.
  EXPECT_LE(DosDirectoryReads() - reads, 2 + 2 + areas + areas);
}

// Where others may write a directory, of entries that differ only in case none is guessed: the
// owner's or the runner's is taken where exactly one is, and otherwise the name is refused with
// a line that names them all. Where only its owner may write, the first in byte order wins.
TEST_F(DosNamesTest, InADirectoryOthersMayWriteNamesThatDifferOnlyInCaseAreRefused) {
  for (const char* dir : {"open", "closed", "open/Sub", "open/SUB", "closed/Sub", "closed/SUB"}) {
    ASSERT_EQ(mkdir(dir, 0755), 0) << dir;
  }
  ASSERT_EQ(chmod("open", 0777), 0);
  for (const char* file : {"Files.bbs", "files.bbs", "Sub/x", "SUB/x", "one"}) {
    Write(std::string("open/") + file, "");
    Write(std::string("closed/") + file, "");
  }
  const std::string me = DosUserName(geteuid());
  struct Case {
    const char* Name;
    std::string Path;
    std::string Ambiguity;
  };
  const Case cases[] = {
      {"CLOSED\\FILES.BBS", "closed/Files.bbs", ""},
      {"CLOSED\\SUB\\X", "closed/SUB/x", ""},
      {"OPEN\\ONE", "open/one", ""},
      {"OPEN\\FILES.BBS", "code 5",
       "OPEN\\FILES.BBS is ambiguous: open/Files.bbs (" + me + "), open/files.bbs (" + me + ")"},
      {"open\\files.bbs", "code 5",
       "open\\files.bbs is ambiguous: open/Files.bbs (" + me + "), open/files.bbs (" + me + ")"},
      {"OPEN\\SUB\\X", "code 5",
       "OPEN\\SUB is ambiguous: open/SUB (" + me + "), open/Sub (" + me + ")"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      std::string name = c.Name;
      std::size_t cut = name.rfind('\\') + 1;
      std::string ambiguity;
      EXPECT_EQ(FoundIn(name.substr(0, cut), name.substr(cut), ambiguity), c.Path) << c.Name;
      EXPECT_EQ(ambiguity, c.Ambiguity) << c.Name;
    }
  }
  if (geteuid() != 0) return;
  // Root may give the others away: the one left root's is taken.
  for (const char* entry : {"open/Files.bbs", "open/Sub"}) ASSERT_EQ(lchown(entry, 4321, 4321), 0);
  DosForgetNames();
  std::string ambiguity;
  EXPECT_EQ(FoundIn("OPEN\\", "FILES.BBS", ambiguity), "open/files.bbs");
  EXPECT_EQ(FoundIn("OPEN\\SUB\\", "X", ambiguity), "open/SUB/x");
  for (const char* entry : {"open/files.bbs", "open/SUB"}) ASSERT_EQ(lchown(entry, 4321, 4321), 0);
  DosForgetNames();
  EXPECT_EQ(FoundIn("OPEN\\", "FILES.BBS", ambiguity), "code 5");
  EXPECT_EQ(ambiguity,
            "OPEN\\FILES.BBS is ambiguous: open/Files.bbs (4321), open/files.bbs (4321)");
}

// Lower-case entries looked for in upper case: every lookup of an area's own names goes to
// what the area's opening read of its directory, which the area's own steps keep true.
TEST_F(DosNamesTest, AnAreasEntriesStayTrueAfterItsOwnSteps) {
  Write("files.bbs", "old");
  int reads = DosDirectoryReads();
  DosArea area;
  ASSERT_EQ(DosOpenArea("", area), 0);
  DosHandle model = DosNoHandle;
  ASSERT_EQ(DosAreaOpenRead(area, "FILES.BBS", model), 0);
  // A file made under exactly this name, as the swap of a listing makes it.
  auto made_as = [&](const std::string& leaf) {
    DosHandle handle = DosNoHandle;
    int code = Made(DosAreaCreateNew(area, "files.$$$", model, handle), handle);
    return code == 0 ? DosAreaReplace(area, "files.$$$", leaf) : code;
  };
  struct Step {
    const char* Label;
    std::function<int()> Change;
    std::vector<std::pair<std::string, std::string>> Lookups;  // leaf, what it finds
  };
  const Step steps[] = {
      {"link",
       [&] { return DosAreaLink(area, "FILES.BBS", "FILES.BAK"); },
       {{"FILES.BAK", "files.bak"}, {"FILES.BBS", "files.bbs"}}},
      {"delete", [&] { return DosAreaDelete(area, "FILES.BAK"); }, {{"FILES.BAK", "absent"}}},
      {"create new",
       [&] {
         DosHandle handle = DosNoHandle;
         return Made(DosAreaCreateNew(area, "files.$$$", model, handle), handle);
       },
       {{"FILES.$$$", "files.$$$"}}},
      {"replace",
       [&] { return DosAreaReplace(area, "files.$$$", "files.bbs"); },
       {{"FILES.$$$", "absent"}, {"FILES.BBS", "files.bbs"}}},
      {"rename",
       [&] { return DosAreaRename(area, "FILES.BBS", "FILES.BAK"); },
       {{"FILES.BBS", "absent"}, {"FILES.BAK", "files.bak"}}},
      {"a variant that comes first",
       [&] { return made_as("Files.bbs") || made_as("files.bbs"); },
       {{"FILES.BBS", "Files.bbs"}, {"files.bbs", "files.bbs"}}},
      {"the name as written",
       [&] { return made_as("FILES.BBS"); },
       {{"FILES.BBS", "FILES.BBS"}, {"Files.bbs", "Files.bbs"}}},
      {"delete the name as written",
       [&] { return DosAreaDelete(area, "FILES.BBS"); },
       {{"FILES.BBS", "Files.bbs"}}},
      {"delete the first variant",
       [&] { return DosAreaDelete(area, "Files.bbs"); },
       {{"FILES.BBS", "files.bbs"}}},
  };
  for (const Step& step : steps) {
    ASSERT_EQ(step.Change(), 0) << step.Label;
    for (const auto& [leaf, found] : step.Lookups) {
      EXPECT_EQ(FoundIn(area, leaf), found) << step.Label << ": " << leaf;
    }
  }
  EXPECT_EQ(DosClose(model), 0);
  DosCloseArea(area);
  EXPECT_EQ(DosDirectoryReads(), reads + 1) << "the area's directory was read once";
}

// Two areas looked up in turn: a change in one forgets what was found there, and only there.
TEST_F(DosNamesTest, TheNamesFoundStayTrueForEachDirectory) {
  for (const char* dir : {"a", "b"}) {
    ASSERT_EQ(mkdir(dir, 0755), 0);
    Write(std::string(dir) + "/files.bbs", dir);
  }
  EXPECT_EQ(Found("A\\FILES.BBS"), "a/files.bbs");
  EXPECT_EQ(Found("B\\FILES.BBS"), "b/files.bbs");
  DosArea a;
  ASSERT_EQ(DosOpenArea("A\\", a), 0);
  ASSERT_EQ(DosAreaRename(a, "FILES.BBS", "FILES.OLD"), 0);
  DosCloseArea(a);
  EXPECT_EQ(Found("B\\FILES.BBS"), "b/files.bbs");
  EXPECT_EQ(Found("A\\FILES.BBS"), "absent");
  EXPECT_EQ(Found("A\\FILES.OLD"), "a/files.old");
  DosArea b;
  ASSERT_EQ(DosOpenArea("B\\", b), 0);
  ASSERT_EQ(DosAreaDelete(b, "FILES.BBS"), 0);
  std::string leaf;
  EXPECT_EQ(DosAreaNameOnDisk(b, "FILES.BBS", leaf), DosFileNotFound);
  DosCloseArea(b);
  EXPECT_EQ(Found("A\\FILES.OLD"), "a/files.old");
  EXPECT_EQ(Found("B\\FILES.BBS"), "absent");
}

// The directory found as a variant, or as written and then its listing as a variant, renamed
// behind the host's back between two runs.
TEST_F(DosNamesTest, ADirectoryThatGoesTakesWhatWasKnownUnderItAlong) {
  for (std::string dir : {"old", "OLD"}) {
    SCOPED_TRACE(dir);
    DosForgetNames();
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    Write(dir + "/files.bbs", "listing");
    EXPECT_EQ(Found("OLD\\FILES.BBS"), dir + "/files.bbs");
    std::string renamed = dir == "old" ? "new" : "NEW";
    ASSERT_EQ(rename(dir.c_str(), renamed.c_str()), 0);
    EXPECT_EQ(Found("OLD\\FILES.BBS"), "code 3");
    DosForgetNames();
    EXPECT_EQ(Found("NEW\\FILES.BBS"), renamed + "/files.bbs");
    ASSERT_EQ(system(("rm -r " + renamed).c_str()), 0);
  }
}

}  // namespace
