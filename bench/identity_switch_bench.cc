// What an area of another user's costs in identity switches, run as root: the owner's
// identity taken for the area's first call, and root's rights given back after its last.
// Areas of one owner in a row only switch the user; areas of owners in turn switch the
// groups and the group as well.
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/fs_identity_posix.h"

namespace {

constexpr int kAreas = 200'000;

// Microseconds per area, the owner of area i being owners[i % count].
double PerArea(const uid_t* owners, int count) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kAreas; ++i) {
    if (FsChooseAreaOwner(owners[i % count]) != 0 || !FsAsAreaOwner(owners[i % count])) return -1;
    FsEndArea();
  }
  std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / kAreas;
}

}  // namespace

int main() {
  if (geteuid() != 0) {
    std::fprintf(stderr, "run as root: only root switches identities\n");
    return 1;
  }
  const uid_t one[] = {65534};
  const uid_t two[] = {65534, 65533};
  PerArea(two, 2);  // the owners' entries, looked up once a run
  std::printf("identity switch there and back, one owner: %.2f us per area\n", PerArea(one, 1));
  std::printf("identity switch there and back, owners in turn: %.2f us per area\n",
              PerArea(two, 2));
  return 0;
}
