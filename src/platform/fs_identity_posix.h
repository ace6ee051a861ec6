// The file-system identity the host's calls run under. A run as root works each area whose
// directory another user owns with that user's rights (user, group, supplementary groups), so
// that nothing they could not read is read and nothing they could not write is written, and
// with root's everywhere else: the control file, the log, root's own areas. The switch is made
// only when a call needs the other identity, and only in the parts it needs.
#pragma once

#include <sys/types.h>

#include <string>

// Takes the owner of an area's directory as the identity of the area's calls. Nothing to do
// (0) when the run is not root's or the owner is the runner. Fails (a DOS code) when the
// owner's identity cannot be taken: the area is then not worked at all.
[[nodiscard]] int FsChooseAreaOwner(uid_t owner);
// The identity for a call in an area whose directory owner owns: several areas may be open at
// once, and each call takes its own area's. The runner's where the run is not root's or the
// owner is the runner; false when the host refused it, and the call must not be made.
[[nodiscard]] bool FsAsAreaOwner(uid_t owner);
// The runner's own rights again: its user, which is all that counts for what root may read
// and write.
void FsAsRunner();
// The runner's whole identity, group and groups too, for a call that makes a file.
void FsAsRunnerToCreate();
// An area is done: the runner's rights again, until the next call in an area.
void FsEndArea();
// The user whose rights the calls now run with.
uid_t FsCurrentUid();
// The process's effective user: the runner, asked once.
uid_t FsRunnerUid();
// The name of a user for a line the sysop reads: the login, else the number.
std::string FsUserName(uid_t uid);
// Asks for the runner and the users again, as a new process would.
void FsForgetRunner();
