// DOS names on the host: drives through QUANDEL_DRIVE_X, both separators, and each part
// looked up as written, then among its case variants (code page 437 upper case) in byte order;
// the first path under which every part exists wins. A directory's entries are never read for
// a name found as written; they are kept from the second search of the directory on, and read
// at most once while they are kept (the host's own changes keep them true). Directory parts found,
// and the last few names found with their modes, are remembered as well, and kept true the same
// way.
#pragma once

#include <string>

struct HostName {
  std::string Path;     // the host path to use
  std::string Dir;      // its directory part, resolved
  std::string Leaf;     // its last part, as on disk when Exists, else as written
  bool Exists = false;  // the last part names an existing entry
  unsigned Mode = 0;    // its type and permission bits (st_mode, not following a link)
};

// Resolves a DOS name. Fails with 15 for a drive without a directory, 3 for a missing
// directory or a name the host cannot address. The names of one DOS directory resolve in one
// host directory: the one found for the first of them looked up.
[[nodiscard]] int DosResolveName(const std::string& dos_name, HostName& name);
// As DosResolveName, but no other entry can stand in for the last part: it is taken exactly
// as written and not looked up (Exists stays false).
[[nodiscard]] int DosResolveExact(const std::string& dos_name, HostName& name);

// The host's own changes to a directory: an entry made under leaf, or one taken away.
void DosNameAdded(const std::string& dir, const std::string& leaf);
void DosNameRemoved(const std::string& dir, const std::string& leaf);
// Forgets every directory read and resolved, as after a change of working directory.
void DosForgetNames();
// Directories whose entries were read so far.
int DosDirectoryReads();
