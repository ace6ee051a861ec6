#include "platform/fs_identity_posix.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace {

struct Identity {
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::vector<gid_t> Groups;
};

// A user without an entry in the password database gets no group of anyone's: the group
// that stands for none.
constexpr gid_t kNoGroup = 65534;

bool known_runner = false;
Identity runner;
std::map<uid_t, Identity> users;  // looked up once a run each

// The identity in force: each part may be another's, since a change costs the kernel a new
// set of credentials and only what a call needs is changed.
uid_t uid_now = 0;
gid_t gid_now = 0;
const Identity* groups_now = nullptr;

const Identity& Runner() {
  if (!known_runner) {
    runner.Uid = geteuid();
    runner.Gid = getegid();
    int count = getgroups(0, nullptr);
    runner.Groups.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0 && getgroups(count, runner.Groups.data()) != count) runner.Groups.clear();
    uid_now = runner.Uid;
    gid_now = runner.Gid;
    groups_now = &runner;
    known_runner = true;
  }
  return runner;
}

const Identity* LookUpUser(uid_t uid) {
  auto it = users.find(uid);
  if (it != users.end()) return &it->second;
  Identity user;
  user.Uid = uid;
  user.Gid = kNoGroup;
  std::vector<char> text(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, text.data(), text.size(), &found) == 0 && found != nullptr) {
    user.Gid = found->pw_gid;
    int count = 64;
    for (int tries = 0;; ++tries) {
      user.Groups.resize(static_cast<std::size_t>(count));
      int asked = count;
      if (getgrouplist(found->pw_name, found->pw_gid, user.Groups.data(), &count) >= 0) {
        user.Groups.resize(static_cast<std::size_t>(count));
        break;
      }
      if (count <= asked || tries == 3) return nullptr;
    }
  } else {
    user.Groups.assign(1, kNoGroup);
  }
  return &(users[uid] = user);
}

// Takes who's file-system user, and with all their group and groups too. Groups first, while
// the user in force may still set them; the user last. Each call is asked again afterwards:
// they answer with the identity before them, not whether they took.
bool Take(const Identity& who, bool all) {
  if (all && groups_now != &who) {
    if (setgroups(who.Groups.size(), who.Groups.data()) != 0) return false;
    groups_now = &who;
  }
  if (all && gid_now != who.Gid) {
    setfsgid(who.Gid);
    if (static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))) != who.Gid) return false;
    gid_now = who.Gid;
  }
  if (uid_now != who.Uid) {
    setfsuid(who.Uid);
    if (static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) != who.Uid) return false;
    uid_now = who.Uid;
  }
  return true;
}

}  // namespace

int FsChooseAreaOwner(uid_t owner) {
  // Taken once here, so that an identity the host refuses keeps the area from being worked.
  if (FsAsAreaOwner(owner)) return 0;
  FsEndArea();
  return DosAccessDenied;
}

bool FsAsAreaOwner(uid_t owner) {
  const Identity& me = Runner();
  if (me.Uid != 0 || owner == me.Uid) {
    FsAsRunner();
    return true;
  }
  const Identity* user = LookUpUser(owner);
  return user != nullptr && Take(*user, true);
}

void FsAsRunner() {
  // Root's user gives back root's rights; the group and groups left in force only count for
  // what root makes, which takes FsAsRunnerToCreate. The runner is root: this cannot fail.
  if (known_runner) (void)Take(runner, false);
}

void FsAsRunnerToCreate() {
  if (known_runner) (void)Take(runner, true);
}

void FsEndArea() {
  FsAsRunner();
}

uid_t FsCurrentUid() {
  Runner();
  return uid_now;
}

uid_t FsRunnerUid() {
  return Runner().Uid;
}

void FsForgetRunner() {
  FsAsRunnerToCreate();
  known_runner = false;
  users.clear();
}

std::string FsUserName(uid_t uid) {
  std::vector<char> text(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, text.data(), text.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return std::to_string(uid);
}
