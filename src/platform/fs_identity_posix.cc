#include "platform/fs_identity_posix.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <map>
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
Identity area_owner;
bool area_differs = false;        // the area's calls need area_owner
bool as_owner = false;            // the identity in force is area_owner's
std::map<uid_t, Identity> users;  // looked up once a run each

const Identity& Runner() {
  if (!known_runner) {
    runner.Uid = geteuid();
    runner.Gid = getegid();
    int count = getgroups(0, nullptr);
    runner.Groups.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0 && getgroups(count, runner.Groups.data()) != count) runner.Groups.clear();
    known_runner = true;
  }
  return runner;
}

bool LookUpUser(uid_t uid, Identity& user) {
  auto it = users.find(uid);
  if (it != users.end()) {
    user = it->second;
    return true;
  }
  user = Identity();
  user.Uid = uid;
  user.Gid = kNoGroup;
  std::vector<char> text(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, text.data(), text.size(), &found) == 0 && found != nullptr) {
    user.Gid = found->pw_gid;
    int count = 64;
    for (int tries = 0; tries < 4; ++tries) {
      user.Groups.resize(static_cast<std::size_t>(count));
      int asked = count;
      if (getgrouplist(found->pw_name, found->pw_gid, user.Groups.data(), &count) >= 0) {
        user.Groups.resize(static_cast<std::size_t>(count));
        break;
      }
      if (count <= asked) return false;
    }
  } else {
    user.Groups.assign(1, kNoGroup);
  }
  users[uid] = user;
  return true;
}

// Groups first, while the user is still the one allowed to set them; the user last.
bool Become(const Identity& who) {
  if (setgroups(who.Groups.size(), who.Groups.data()) != 0) return false;
  setfsgid(who.Gid);
  setfsuid(who.Uid);
  // Both calls answer with the identity before them: asked again, they tell whether it took.
  return static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))) == who.Gid &&
         static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == who.Uid;
}

}  // namespace

int FsChooseAreaOwner(uid_t owner) {
  FsAsRunner();
  const Identity& me = Runner();
  area_differs = false;
  if (me.Uid != 0 || owner == me.Uid) return 0;
  if (!LookUpUser(owner, area_owner)) return DosAccessDenied;
  area_differs = true;
  // Taken once here, so that an identity the host refuses keeps the area from being worked.
  if (!FsAsAreaOwner()) {
    area_differs = false;
    return DosAccessDenied;
  }
  return 0;
}

bool FsAsAreaOwner() {
  if (!area_differs || as_owner) return true;
  if (Become(area_owner)) {
    as_owner = true;
    return true;
  }
  (void)Become(Runner());
  return false;
}

void FsAsRunner() {
  if (!as_owner) return;
  // The runner is root: giving its identity back cannot fail.
  (void)Become(Runner());
  as_owner = false;
}

void FsEndArea() {
  FsAsRunner();
  area_differs = false;
}

uid_t FsCurrentUid() {
  return as_owner ? area_owner.Uid : Runner().Uid;
}

uid_t FsRunnerUid() {
  return Runner().Uid;
}

void FsForgetRunner() {
  FsEndArea();
  known_runner = false;
  users.clear();
}
