// DOS names on the host: drives through QUANDEL_DRIVE_X, both separators, and each part
// looked up as written, then among its case variants (code page 437 upper case) in byte order;
// the first directory path under which every part exists wins, and the last part is then looked
// up inside that directory. Every part is opened in turn, relative to the one before it, so a
// name resolves to a directory handle and a leaf: what is renamed or swapped meanwhile cannot
// move a later step elsewhere. A symbolic link is followed only where the link rule allows it.
//
// An area's directory is opened once (DosOpenArea) and its names are leaves under that handle,
// looked up in what the opening read there; its calls run with the identity of its owner.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

struct DosArea;

struct HostName {
  int DirFd = -1;           // the directory that holds the leaf (AT_FDCWD for the working one)
  DosArea* Area = nullptr;  // the open area whose handle DirFd is
  std::string Leaf;         // as on disk when Exists, else as written; empty for a directory
  bool Exists = false;      // the leaf names an existing entry
  unsigned Mode = 0;        // its type and permission bits, not following a link
  uid_t Uid = 0;            // and its owner
  nlink_t Links = 0;        // and its number of names
  int OwnFd = -1;           // a directory handle opened for this name alone, closed with it

  HostName() = default;
  HostName(const HostName&) = delete;
  HostName& operator=(const HostName&) = delete;
  ~HostName();
};

// Resolves a DOS name, or with area the last part name of a name in the area, from what the
// area's opening read there. Fails with 15 for a drive without a directory, 3 for a missing
// directory or a name the host cannot address, 5 for names that differ only in case where
// none is the one to take.
[[nodiscard]] int DosResolveName(DosArea* area, const std::string& dos_name, HostName& name);
// As DosResolveName, but no other entry can stand in for the last part: it is taken exactly
// as written and not looked up (Exists stays false).
[[nodiscard]] int DosResolveExact(DosArea* area, const std::string& dos_name, HostName& name);
// An area's own step made the entry under name's leaf (info) or took it away (nullptr): the
// area's record of its entries follows. Nothing for a name outside an area.
void DosAreaNoted(const HostName& name, const struct stat* info);
// An area's own step gave from's file the name to, in place of from (a rename) or beside it
// (linked).
void DosAreaNamed(const HostName& from, const HostName& to, bool linked);

// The identity that a call on name must run with, taken; false when the host refused it.
[[nodiscard]] bool DosIdentityFor(const HostName& name);
// The same for a call that makes a file there, which takes the identity's group.
[[nodiscard]] bool DosIdentityToCreate(const HostName& name);

// Opens the file at name with flags, its status in info. A symbolic link there is followed one
// link at a time, each link on the way only under the link rule: where root or the runner owns
// it, or its owner also owns what it points at; 8 links at most. In an area, a file or a link
// with more than one name is taken only where the area's owner owns it. -1 with errno set
// (ELOOP for what the rules refuse, ENOENT on a file system of the kernel's).
int DosOpenAt(const HostName& name, int flags, struct stat& info);
// Whether a link that owner made may be followed to what target_owner owns.
bool DosLinkMayBeFollowed(uid_t owner, uid_t target_owner);

// Whether the entries of directories read are kept for later lookups (on by default).
void DosKeepNames(bool keep);
// Forgets every directory read, as after a change of working directory.
void DosForgetNames();
// Directories whose entries were read so far.
int DosDirectoryReads();
// What the entries kept and the searches remembered take, in bytes: a few MiB at most,
// whatever the directories hold.
std::size_t DosKeptNameBytes();
// A user's name for a line the sysop reads: the login name, or the number without one.
std::string DosUserName(uid_t uid);
