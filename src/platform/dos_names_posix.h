// DOS names on the host: drives through QUANDEL_DRIVE_X, both separators, and each part
// looked up as written, then without regard to case (code page 437 upper case).
#pragma once

#include <string>

struct HostName {
  std::string Path;     // the host path to use
  std::string Dir;      // its directory part, resolved
  std::string Leaf;     // its last part, as on disk when Exists, else as written
  bool Exists = false;  // the last part names an existing entry
};

// Resolves a DOS name. Fails with 15 for a drive without a directory, 3 for a missing
// directory or a name the host cannot address.
[[nodiscard]] int DosResolveName(const std::string& dos_name, HostName& name);
