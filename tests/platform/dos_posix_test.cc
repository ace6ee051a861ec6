#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/dos.h"
#include "platform/dos_names_posix.h"
#include "platform/host_dir_test.h"

namespace {

class DosPosixTest : public HostDirTest {};

TEST_F(DosPosixTest, NamesFindEntriesWhateverTheirCase) {
  mkdir("bbs", 0755);
  mkdir("bbs/Files", 0755);
  Write("bbs/Files/files.bbs", "lower");
  Write("bbs/Files/ReadMe.txt", "mixed");
  Write("bbs/Files/README.txt", "upper");
  setenv("QUANDEL_DRIVE_C", root_.c_str(), 1);
  struct Case {
    const char* Name;
    const char* Text;  // nullptr: the open fails with Code
    int Code;
  };
  const Case cases[] = {
      {"C:\\BBS\\FILES\\FILES.BBS", "lower", 0},
      {"C:/bbs/files/Files.Bbs", "lower", 0},
      {"C:BBS\\FILES\\FILES.BBS", "lower", 0},  // C: alone is the drive's root
      {"bbs\\FILES\\files.bbs", "lower", 0},    // relative to the working directory
      {"BBS//FILES\\\\FILES.BBS", "lower", 0},
      {"C:\\BBS\\FILES\\readme.txt", "upper", 0},  // README.txt comes before ReadMe.txt
      {"C:\\BBS\\FILES\\NONE.BBS", nullptr, DosFileNotFound},
      {"C:\\BBS\\NONE\\FILES.BBS", nullptr, DosPathNotFound},
      {"D:\\FILES.BBS", nullptr, DosInvalidDrive},
      {"C:\\BBS\\FILES", nullptr, DosAccessDenied},  // a directory is no file
  };
  for (const Case& c : cases) {
    int code = -1;
    std::string text = ReadDos(c.Name, &code);
    EXPECT_EQ(code, c.Code) << c.Name;
    if (c.Text != nullptr) {
      EXPECT_EQ(text, c.Text) << c.Name;
    }
  }
  std::string absolute = root_ + "/BBS/FILES/FILES.BBS";
  EXPECT_EQ(ReadDos(absolute), "lower");
}

TEST_F(DosPosixTest, AnEmptyDriveVariableIsNoDrive) {
  setenv("QUANDEL_DRIVE_C", "", 1);
  int code = 0;
  ReadDos("C:\\FILES.BBS", &code);
  EXPECT_EQ(code, DosInvalidDrive);
}

TEST_F(DosPosixTest, TheBackupTakesTheListingsCaseAndTheSwapKeepsItsExactName) {
  struct Case {
    const char* OnDisk;
    const char* Backup;
  };
  for (const Case& c : {Case{"files.bbs", "files.bak"}, Case{"Files.Bbs", "Files.Bak"},
                        Case{"FILES.BBS", "FILES.BAK"}}) {
    const char* on_disk = c.OnDisk;
    std::string leaf = on_disk;
    std::string backup = c.Backup;
    Write(on_disk, "old");
    Write("other.$$$", "new");
    DosArea area;
    ASSERT_EQ(DosOpenArea("", area), 0);
    std::string found;
    ASSERT_EQ(DosAreaNameOnDisk(area, "FILES.BBS", found), 0) << on_disk;
    EXPECT_EQ(found, leaf);
    ASSERT_EQ(DosAreaLink(area, found, "FILES.BAK"), 0) << on_disk;
    EXPECT_EQ(Read(backup), "old") << on_disk;
    EXPECT_EQ(DosAreaLink(area, found, "FILES.BAK"), DosAccessDenied)
        << "a link never replaces a file";
    ASSERT_EQ(DosAreaReplace(area, "other.$$$", found), 0) << on_disk;
    EXPECT_EQ(DosAreaNameOnDisk(area, "NONE", found), DosFileNotFound);
    DosCloseArea(area);
    EXPECT_EQ(Read(on_disk), "new") << on_disk;
    EXPECT_EQ(Read(backup), "old") << on_disk;
    unlink(on_disk);
    unlink(backup.c_str());
    DosForgetNames();  // changed behind the host's back: as for a new run
  }
  // Taken exactly as written: a name that differs only in case is never replaced.
  Write("FILES.BBS", "upper");
  Write("work", "new");
  DosArea area;
  ASSERT_EQ(DosOpenArea("", area), 0);
  ASSERT_EQ(DosAreaReplace(area, "work", "files.bbs"), 0);
  DosCloseArea(area);
  EXPECT_EQ(Read("FILES.BBS"), "upper");
  EXPECT_EQ(Read("files.bbs"), "new");
}

// The look that the work file's creation takes: the name exactly as written, the entry of
// another case no obstacle.
TEST_F(DosPosixTest, TheExactLookSeesOnlyTheNameAsWritten) {
  ASSERT_EQ(mkdir("files.$$$", 0755), 0);
  ASSERT_EQ(mkfifo("Work.$$$", 0644), 0);
  Write("RO.$$$", "x");
  ASSERT_EQ(chmod("RO.$$$", 0444), 0);
  Write("PLAIN.$$$", "x");
  struct Case {
    const char* Name;
    DosEntry Any;    // DosAreaEntryOf
    DosEntry Exact;  // DosAreaEntryExact
  } cases[] = {
      {"FILES.$$$", DosEntry::Directory, DosEntry::None},
      {"files.$$$", DosEntry::Directory, DosEntry::Directory},
      {"WORK.$$$", DosEntry::Other, DosEntry::None},
      {"Work.$$$", DosEntry::Other, DosEntry::Other},
      {"ro.$$$", DosEntry::ReadOnlyFile, DosEntry::None},
      {"RO.$$$", DosEntry::ReadOnlyFile, DosEntry::ReadOnlyFile},
      {"PLAIN.$$$", DosEntry::File, DosEntry::File},
      {"NONE.$$$", DosEntry::None, DosEntry::None},
  };
  DosArea area;
  ASSERT_EQ(DosOpenArea("", area), 0);
  for (const Case& c : cases) {
    EXPECT_EQ(DosAreaEntryOf(area, c.Name), c.Any) << c.Name;
    EXPECT_EQ(DosAreaEntryExact(area, c.Name), c.Exact) << c.Name;
  }
  // Another run's work file is one it holds locked; one left behind is nobody's.
  EXPECT_FALSE(DosAreaWorkFileInUse(area, "PLAIN.$$$"));
  int held = open("PLAIN.$$$", O_RDONLY);
  ASSERT_GE(held, 0);
  pid_t holder = fork();
  if (holder == 0) {
    flock(held, LOCK_EX);
    pause();
    _exit(0);
  }
  for (int tries = 0; tries < 500 && !DosAreaWorkFileInUse(area, "PLAIN.$$$"); ++tries)
    usleep(2000);
  EXPECT_TRUE(DosAreaWorkFileInUse(area, "PLAIN.$$$"));
  EXPECT_FALSE(DosAreaWorkFileInUse(area, "plain.$$$")) << "by its exact name";
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(held);
  DosCloseArea(area);
}

// The path a diff header names: each part in its case on disk, relative below the working
// directory, absolute elsewhere (a drive mapped outside it).
TEST_F(DosPosixTest, HostPathsAreTheNamesOnDisk) {
  ASSERT_EQ(mkdir("Files", 0755), 0);
  ASSERT_EQ(mkdir("Files/\xC3\xA1rea", 0755), 0);
  Write("Files/\xC3\xA1rea/files.bbs", "x");
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  setenv("QUANDEL_DRIVE_C", (std::string(here) + "/Files").c_str(), 1);
  setenv("QUANDEL_DRIVE_D", "/", 1);
  // The path of leaf in the area of dir, by the area's handle.
  auto host_path = [](const std::string& dir, const std::string& leaf, std::string& path) {
    DosArea area;
    int code = DosOpenArea(dir, area);
    if (code == 0) code = DosAreaHostPath(area, leaf, path);
    DosCloseArea(area);
    return code;
  };
  std::string path;
  ASSERT_EQ(host_path("FILES\\\xC3\xA1REA\\", "FILES.BBS", path), 0);
  EXPECT_EQ(path, "Files/\xC3\xA1rea/files.bbs");
  ASSERT_EQ(host_path("C:\\\xC3\xA1rea\\", "Files.bbs", path), 0);
  EXPECT_EQ(path, "Files/\xC3\xA1rea/files.bbs") << "by a drive";
  Write("top.bbs", "x");
  ASSERT_EQ(host_path("", "TOP.BBS", path), 0);
  EXPECT_EQ(path, "top.bbs");
  ASSERT_EQ(host_path("D:" + std::string(here).substr(1) + "/", "TOP.BBS", path), 0);
  EXPECT_EQ(path, "top.bbs") << "below the working directory, whatever the way there";
  ASSERT_EQ(host_path("D:\\ETC\\", "PASSWD", path), 0);
  EXPECT_EQ(path, "/etc/passwd");
  EXPECT_NE(host_path("", "MISSING.BBS", path), 0);
  unsetenv("QUANDEL_DRIVE_C");
  unsetenv("QUANDEL_DRIVE_D");
}

// For every listing mode: made either with its final bits at once or with the owner's first.
TEST_F(DosPosixTest, AFileCreatedNewNeverWritesThroughWhatHeldItsName) {
  Write("victim", "victim");
  struct Case {
    const char* Label;
    void (*Make)();
    int Code;
    const char* Kept = nullptr;  // the text left under the name when refused
  };
  const Case cases[] = {
      {"nothing there", [] {}, 0},
      {"a stale work file", [] { Write("WORK", "stale"); }, 0},
      {"a link to a victim", [] { (void)!symlink("victim", "WORK"); }, 0},
      {"a dangling link", [] { (void)!symlink("nowhere", "WORK"); }, 0},
      {"a directory", [] { mkdir("WORK", 0755); }, DosAccessDenied},
      {"a FIFO", [] { mkfifo("WORK", 0644); }, DosAccessDenied},
      {"a read-only file",
       [] {
         Write("WORK", "stale");
         chmod("WORK", 0444);
       },
       DosAccessDenied, "stale"},
  };
  for (mode_t listing_mode : {0440, 0644, 0604, 0666, 0777}) {
    SCOPED_TRACE(listing_mode);
    Write("LISTING", "listing");
    chmod("LISTING", listing_mode);
    DosHandle model;
    ASSERT_EQ(DosOpenRead("LISTING", model), 0);
    for (const Case& c : cases) {
      c.Make();
      DosHandle handle = DosNoHandle;
      EXPECT_EQ(DosCreateNew("WORK", model, handle), c.Code) << c.Label;
      if (c.Code == 0) {
        ASSERT_EQ(DosWrite(handle, "new", 3), 0);
        ASSERT_EQ(DosClose(handle), 0);
        struct stat info;
        ASSERT_EQ(lstat("WORK", &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << c.Label;
        EXPECT_EQ(info.st_mode & 07777, listing_mode | S_IWUSR)
            << c.Label << ": the listing's bits, owner write";
        EXPECT_EQ(Read("WORK"), "new") << c.Label;
      } else if (c.Kept != nullptr) {
        EXPECT_EQ(Read("WORK"), c.Kept) << c.Label;
      }
      EXPECT_EQ(Read("victim"), "victim") << c.Label;
      (void)!system("chmod -f u+w WORK; rm -rf WORK");
    }
    EXPECT_EQ(DosClose(model), 0);
  }
}

// In an open area, a work file is another run's only when the area's identity made it with the
// owner's bits alone and one name: only that one, held, is waited for (33); any other is
// replaced whoever holds a lock on it. The work file made keeps those bits until the swap.
TEST_F(DosPosixTest, OnlyAWorkFileThatARunCanHaveMadeIsWaitedFor) {
  struct Case {
    const char* Label;
    mode_t Mode;
    bool SecondName;
    int Code;
  };
  const Case cases[] = {
      {"the owner's bits alone", 0600, false, DosLockViolation},
      {"readable by others", 0644, false, 0},
      {"with a second name", 0600, true, 0},
      {"without the owner's read", 0200, false, 0},
  };
  Write("LISTING", "listing");
  ASSERT_EQ(chmod("LISTING", 0644), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    int held = open("WORK", O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(fchmod(held, c.Mode), 0);
    if (c.SecondName) {
      ASSERT_EQ(link("WORK", "WORK.TOO"), 0);
    }
    ASSERT_EQ(flock(held, LOCK_SH | LOCK_NB), 0);
    DosArea area;
    ASSERT_EQ(DosOpenArea("", area), 0);
    DosHandle model;
    ASSERT_EQ(DosAreaOpenRead(area, "LISTING", model), 0);
    DosHandle handle = DosNoHandle;
    EXPECT_EQ(DosAreaCreateNew(area, "WORK", model, handle), c.Code);
    struct stat info;
    if (c.Code == 0) {
      ASSERT_EQ(lstat("WORK", &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0600u) << "the owner's bits alone while it is written";
      EXPECT_EQ(DosAreaReplace(area, "WORK", "LISTING"), 0);
      ASSERT_EQ(lstat("LISTING", &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0644u) << "the listing's bits once swapped in";
      EXPECT_EQ(DosClose(handle), 0);
    }
    EXPECT_EQ(DosClose(model), 0);
    DosCloseArea(area);
    close(held);
    unlink("WORK");
    unlink("WORK.TOO");
  }
}

// The new file ends with the model's owner, group and bits whatever the process would give it
// by itself: another owner (root may give a file away), a umask that takes bits away.
TEST_F(DosPosixTest, AFileCreatedNewTakesTheModelsOwnerAndBitsOverTheProcesssOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a file away";
  struct Case {
    const char* Label;
    uid_t Uid;
    gid_t Gid;
    mode_t Umask;
  };
  const Case cases[] = {
      {"the process's own", 0, 0, 022},
      {"another owner and group", 1234, 5678, 022},
      {"another group", 0, 5678, 022},
      {"a umask that takes the group's and others' bits", 0, 0, 077},
  };
  for (mode_t listing_mode : {0644, 0640}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Label) + " " + std::to_string(listing_mode));
      Write("LISTING", "listing");
      ASSERT_EQ(chown("LISTING", c.Uid, c.Gid), 0);
      ASSERT_EQ(chmod("LISTING", listing_mode), 0);
      DosHandle model;
      ASSERT_EQ(DosOpenRead("LISTING", model), 0);
      mode_t saved = umask(c.Umask);
      DosHandle handle = DosNoHandle;
      int code = DosCreateNew("WORK", model, handle);
      umask(saved);
      ASSERT_EQ(code, 0);
      ASSERT_EQ(DosClose(handle), 0);
      ASSERT_EQ(DosClose(model), 0);
      struct stat info;
      ASSERT_EQ(lstat("WORK", &info), 0);
      EXPECT_EQ(info.st_uid, c.Uid);
      EXPECT_EQ(info.st_gid, c.Gid);
      EXPECT_EQ(info.st_mode & 07777, listing_mode);
      unlink("WORK");
      unlink("LISTING");
    }
  }
}

// The model's status comes from the file open under its handle now, however the handle was
// opened, even where an earlier file opened for reading had the same handle.
TEST_F(DosPosixTest, AFileCreatedNewTakesTheBitsOfTheModelOpenNow) {
  Write("LISTING", "listing");
  chmod("LISTING", 0440);
  DosHandle first;
  ASSERT_EQ(DosOpenRead("LISTING", first), 0);
  ASSERT_EQ(DosClose(first), 0);
  DosHandle model;
  ASSERT_EQ(DosOpenOwn("OTHER", model), 0);
  ASSERT_EQ(model, first) << "the handle is used again";
  ASSERT_EQ(fchmod(model, 0604), 0);
  DosHandle handle;
  ASSERT_EQ(DosCreateNew("WORK", model, handle), 0);
  ASSERT_EQ(DosClose(handle), 0);
  ASSERT_EQ(DosClose(model), 0);
  struct stat info;
  ASSERT_EQ(lstat("WORK", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u | S_IWUSR);
}

// The runner's own file opens, or one is made; whatever else holds the name is looked at, never
// opened or written, and nothing blocks.
TEST_F(DosPosixTest, OnlyTheRunnersOwnFileOfOneNameOpensAsItsOwn) {
  Write("victim", "victim\x1A");
  struct Case {
    const char* Label;
    const char* Make;  // shell command in the directory
    int Code;
  };
  const Case cases[] = {
      {"none: made", "true", 0},
      {"the runner's own", "echo old >OWN", 0},
      {"in another case", "echo old >own", 0},
      {"a link", "ln -s victim OWN", DosNotOwnFile},
      {"a dangling link", "ln -s nowhere OWN", DosNotOwnFile},
      {"a second name of another file", "ln victim OWN", DosNotOwnFile},
      {"a FIFO", "mkfifo OWN", DosNotOwnFile},
      {"a directory", "mkdir OWN", DosNotOwnFile},
      {"another user's file", "echo old >OWN && chown 65534 OWN", DosNotOwnFile},
  };
  for (const Case& c : cases) {
    if (geteuid() != 0 && std::string(c.Make).find("chown") != std::string::npos) continue;
    ASSERT_EQ(system(c.Make), 0) << c.Label;
    DosForgetNames();  // made behind the host's back
    DosHandle handle = DosNoHandle;
    EXPECT_EQ(DosOpenOwn("OWN", handle), c.Code) << c.Label;
    if (handle != DosNoHandle) {
      EXPECT_EQ(DosWrite(handle, "x", 1), 0) << c.Label;
      EXPECT_EQ(DosClose(handle), 0) << c.Label;
    }
    EXPECT_EQ(Read("victim"), "victim\x1A") << c.Label;
    ASSERT_EQ(system("rm -rf OWN own nowhere"), 0);
  }
}

// The lock file is the runner's alone: whatever else holds its name goes first and is never
// opened, and another process holding the lock keeps this one out.
TEST_F(DosPosixTest, TheLockFileIsTheRunnersAlone) {
  Write("victim", "victim");
  struct Case {
    const char* Label;
    const char* Make;  // shell command in the directory
  };
  const Case cases[] = {
      {"none", "true"},
      {"a link", "ln -s victim QUANDEL.LCK"},
      {"a second name of another file", "ln victim QUANDEL.LCK"},
      {"a file others may open", "touch QUANDEL.LCK && chmod 644 QUANDEL.LCK"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(system(c.Make), 0) << c.Label;
    pid_t child = fork();
    if (child == 0) _exit(DosLockRun("QUANDEL.LCK") == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.Label << ": locked";
    struct stat info;
    ASSERT_EQ(lstat("QUANDEL.LCK", &info), 0) << c.Label;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << c.Label;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << c.Label;
    EXPECT_EQ(info.st_nlink, 1u) << c.Label;
    EXPECT_EQ(Read("victim"), "victim") << c.Label;
    unlink("QUANDEL.LCK");
  }
  // Held by another process: refused until it lets go.
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t holder = fork();
  if (holder == 0) {
    char byte = DosLockRun("QUANDEL.LCK") == 0 ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    (void)!read(done[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y');
  EXPECT_EQ(DosLockRun("QUANDEL.LCK"), DosLockViolation);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
  EXPECT_EQ(DosLockRun("QUANDEL.LCK"), 0) << "a lock goes with its holder";
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// A link is followed only where root or the runner owns it, or its owner also owns what it
// points at; as a listing or as a part of a directory's name. Run as a user of its own (not
// root), so that the runner and root are told apart.
TEST_F(DosPosixTest, ALinkIsFollowedOnlyWhereItsOwnersMatch) {
  if (geteuid() != 0) GTEST_SKIP() << "links of several owners need root to make";
  constexpr uid_t kRunner = 65532, kTargetOwner = 65533, kOther = 65534;
  ASSERT_EQ(chmod(".", 0755), 0);
  Write("target.txt", "target");
  ASSERT_EQ(mkdir("target", 0755), 0);
  Write("target/FILES.BBS", "in target");
  ASSERT_EQ(chown("target.txt", kTargetOwner, kTargetOwner), 0);
  ASSERT_EQ(chown("target", kTargetOwner, kTargetOwner), 0);
  struct Case {
    const char* Owner;
    uid_t Uid;
    bool Followed;
  };
  const Case cases[] = {
      {"root", 0, true},
      {"runner", kRunner, true},
      {"target's owner", kTargetOwner, true},
      {"another user", kOther, false},
  };
  for (const Case& c : cases) {
    std::string file = std::string("file-") + std::to_string(c.Uid);
    std::string dir = std::string("dir-") + std::to_string(c.Uid);
    ASSERT_EQ(symlink("target.txt", file.c_str()), 0);
    ASSERT_EQ(symlink("target", dir.c_str()), 0);
    ASSERT_EQ(lchown(file.c_str(), c.Uid, c.Uid), 0);
    ASSERT_EQ(lchown(dir.c_str(), c.Uid, c.Uid), 0);
  }
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kRunner) != 0 || setuid(kRunner) != 0) _exit(99);
    DosForgetNames();  // a runner of its own now
    int failures = 0;
    for (const Case& c : cases) {
      int code = -1;
      std::string text = ReadDos("FILE-" + std::to_string(c.Uid), &code);
      bool followed = code == 0 && text == "target";
      text = ReadDos("DIR-" + std::to_string(c.Uid) + "\\FILES.BBS", &code);
      bool dir_followed = code == 0 && text == "in target";
      if (followed != c.Followed || dir_followed != c.Followed) {
        std::fprintf(stderr, "link of %s: file %d, directory %d\n", c.Owner, followed,
                     dir_followed);
        ++failures;
      }
    }
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A file or a link with more than one name in an area is taken only where the area's owner
// owns it: anyone who may write the area (where the host lets them link what is not theirs)
// could have given it that name. Outside an area, and in root's own, it is a file as any other.
TEST_F(DosPosixTest, ASecondNameInAnAreaCountsOnlyWhereTheAreasOwnerOwnsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "files of several owners need root to make";
  constexpr uid_t kOwner = 65534;
  ASSERT_EQ(chmod(".", 0755), 0);
  for (const char* dir : {"users", "roots"}) {
    ASSERT_EQ(mkdir(dir, 0755), 0);
    std::string at = std::string(dir) + "/";
    Write(at + "one.bbs", "one");
    Write(at + "two.bbs", "two");
    ASSERT_EQ(link((at + "two.bbs").c_str(), (at + "two.elsewhere").c_str()), 0);
    Write(at + "hers.bbs", "hers");
    ASSERT_EQ(chown((at + "hers.bbs").c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(link((at + "hers.bbs").c_str(), (at + "hers.elsewhere").c_str()), 0);
    ASSERT_EQ(symlink("one.bbs", (at + "link.bbs").c_str()), 0);
    ASSERT_EQ(symlink("one.bbs", (at + "linked.bbs").c_str()), 0);
    ASSERT_EQ(linkat(AT_FDCWD, (at + "linked.bbs").c_str(), AT_FDCWD,
                     (at + "linked.elsewhere").c_str(), 0),
              0);
    ASSERT_EQ(symlink("two.bbs", (at + "to-two.bbs").c_str()), 0);
  }
  ASSERT_EQ(chown("users", kOwner, kOwner), 0);
  struct Case {
    const char* Leaf;
    const char* Text;
    bool InUsers;  // read in the user's area as well as outside any area
    bool InRoots;  // read in root's area
  };
  const Case cases[] = {
      {"ONE.BBS", "one", true, true},     {"TWO.BBS", "two", false, true},
      {"HERS.BBS", "hers", true, false},  {"LINK.BBS", "one", true, true},
      {"LINKED.BBS", "one", false, true}, {"TO-TWO.BBS", "two", false, true},
  };
  struct Area {
    const char* Label;
    const char* Dir;  // the DOS directory opened as the area; nullptr: none
    const char* Names;
    bool Case::*Read;
  };
  // Outside an area, the names are looked up in the user's directory with root's rights.
  const Area areas[] = {
      {"the user's area", "USERS\\", "USERS\\", &Case::InUsers},
      {"root's area", "ROOTS\\", "ROOTS\\", &Case::InRoots},
      {"no area", nullptr, "USERS\\", nullptr},
  };
  for (const Area& area : areas) {
    DosArea opened;
    if (area.Dir != nullptr) {
      ASSERT_EQ(DosOpenArea(area.Dir, opened), 0) << area.Label;
    }
    for (const Case& c : cases) {
      std::string name = std::string(area.Names) + c.Leaf;
      int code = -1;
      std::string text =
          area.Dir != nullptr ? ReadDos(c.Leaf, &code, &opened) : ReadDos(name, &code);
      if (area.Read != nullptr && !(c.*area.Read)) {
        EXPECT_EQ(code, DosFileNotFound) << name << " in " << area.Label;
      } else {
        EXPECT_EQ(text, c.Text) << name << " in " << area.Label << ", code " << code;
      }
    }
    DosCloseArea(opened);
  }
}

// A link put in place of a listing after it was looked up is never followed.
TEST_F(DosPosixTest, ALinkPlantedAfterTheLookIsRefusedByTheOpen) {
  ASSERT_EQ(mkdir("area", 0755), 0);
  Write("area/FILES.BBS", "listing");
  Write("secret", "secret");
  DosArea area;
  ASSERT_EQ(DosOpenArea("AREA\\", area), 0);
  HostName name;
  ASSERT_EQ(DosResolveName(&area, "FILES.BBS", name), 0);
  ASSERT_TRUE(name.Exists && S_ISREG(name.Mode)) << "the look";
  ASSERT_EQ(unlink("area/FILES.BBS"), 0);
  ASSERT_EQ(symlink("../secret", "area/FILES.BBS"), 0);
  ASSERT_EQ(lchown("area/FILES.BBS", 65534, 65534), 0);
  struct stat info;
  int fd = DosOpenAt(name, O_RDONLY, info);
  EXPECT_LT(fd, 0) << "opened through the link";
  EXPECT_EQ(errno, ELOOP);
  if (fd >= 0) close(fd);
  DosCloseArea(area);
}

// The area's directory is the one opened: a name swapped for another directory meanwhile
// moves none of its steps.
TEST_F(DosPosixTest, AnAreaStaysTheDirectoryItOpened) {
  for (const char* dir : {"alice", "bob"}) ASSERT_EQ(mkdir(dir, 0755), 0);
  Write("alice/FILES.BBS", "alice's");
  Write("bob/FILES.BBS", "bob's");
  DosArea area;
  ASSERT_EQ(DosOpenArea("ALICE\\", area), 0);
  ASSERT_EQ(rename("alice", "alice.real"), 0);
  ASSERT_EQ(symlink("bob", "alice"), 0);
  DosHandle model = DosNoHandle;
  ASSERT_EQ(DosAreaOpenRead(area, "FILES.BBS", model), 0);
  DosHandle work = DosNoHandle;
  ASSERT_EQ(DosAreaCreateNew(area, "FILES.$$$", model, work), 0);
  ASSERT_EQ(DosWrite(work, "new", 3), 0);
  ASSERT_EQ(DosClose(work), 0);
  ASSERT_EQ(DosClose(model), 0);
  ASSERT_EQ(DosAreaLink(area, "FILES.BBS", "FILES.BAK"), 0);
  ASSERT_EQ(DosAreaReplace(area, "FILES.$$$", "FILES.BBS"), 0);
  DosCloseArea(area);
  EXPECT_EQ(Read("alice.real/FILES.BAK"), "alice's");
  EXPECT_EQ(Read("alice.real/FILES.BBS"), "new");
  EXPECT_EQ(Read("bob/FILES.BBS"), "bob's");
  EXPECT_FALSE(std::ifstream("bob/FILES.BAK").good()) << "a step in the other directory";
}

TEST_F(DosPosixTest, ReadOnlyHoldsForEveryUserButRenamesAreAllowed) {
  Write("RO.TXT", "keep");
  chmod("RO.TXT", 0444);
  DosHandle handle;
  EXPECT_EQ(DosOpenOwn("RO.TXT", handle), DosAccessDenied);
  DosArea area;
  ASSERT_EQ(DosOpenArea("", area), 0);
  EXPECT_EQ(DosAreaDelete(area, "RO.TXT"), DosAccessDenied);
  EXPECT_EQ(DosAreaRename(area, "RO.TXT", "RO2.TXT"), 0);
  EXPECT_EQ(DosAreaDelete(area, "RO2.TXT"), DosAccessDenied);
  DosCloseArea(area);
  EXPECT_EQ(Read("RO2.TXT"), "keep");
}

TEST_F(DosPosixTest, OnlyRegularFilesOpenAndNothingBlocks) {
  mkfifo("FIFO", 0644);
  DosHandle handle;
  EXPECT_EQ(DosOpenRead("FIFO", handle), DosAccessDenied);
  EXPECT_EQ(DosOpenOwn("FIFO", handle), DosNotOwnFile);
  EXPECT_EQ(DosOpenRead("/dev/null", handle), DosAccessDenied);
  mkdir("DIR", 0755);
  EXPECT_EQ(DosOpenOwn("DIR", handle), DosNotOwnFile);
  DosArea area;
  ASSERT_EQ(DosOpenArea("", area), 0);
  EXPECT_EQ(DosAreaDelete(area, "DIR"), DosAccessDenied);
  DosCloseArea(area);
}

TEST_F(DosPosixTest, HostErrorsBecomeDosCodes) {
  DosHandle handle;
  ASSERT_EQ(DosOpenOwn("/dev/full", handle), DosNotOwnFile);  // not a regular file
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(DosWrite(fd, "x", 1), DosWriteFault);
  close(fd);
  EXPECT_EQ(DosClose(9999), DosInvalidHandle);
  std::string too_long(5000, 'n');
  EXPECT_EQ(DosOpenRead(too_long, handle), DosPathNotFound);
  EXPECT_EQ(DosOpenRead(too_long + "\\FILES.BBS", handle), DosPathNotFound);
  Write("A", "a");
  Write("B", "b");
  DosArea area;
  ASSERT_EQ(DosOpenArea("", area), 0);
  EXPECT_EQ(DosAreaRename(area, "A", "B"), DosAccessDenied);  // never replaces a file
  DosCloseArea(area);
  EXPECT_EQ(Read("B"), "b");
}

TEST_F(DosPosixTest, ArgumentsSplitAtBlanksAndControlCodes) {
  char a0[] = "quandel", a1[] = "-q x", a2[] = "", a3[] = "\t-k\x01y  ";
  char* argv[] = {a0, a1, a2, a3};
  DosSetArgs(4, argv);
  EXPECT_EQ(DosCommandArgs(), (std::vector<std::string>{"-q", "x", "-k", "y"}));
}

TEST(DosTicksTest, TicksCountMillisecondsAndNeverGoBack) {
  std::int64_t first = DosTicks();
  std::int64_t second = DosTicks();
  EXPECT_GE(second, first) << "never back";
  usleep(60 * 1000);
  std::int64_t later = DosTicks();
  EXPECT_GE(later - first, 40) << "60 ms of sleep, less the coarse clock's grain";
  EXPECT_LT(later - first, 60 * 1000) << "milliseconds, not finer units";
}

}  // namespace
