// A fixture for tests of the real host: each test runs in a scratch directory of its own, as
// the working directory, with the host's remembered names forgotten and no drive mapped.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos.h"
#include "platform/dos_names_posix.h"

class HostDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quandel-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(chdir(root_.c_str()), 0);
    DosForgetNames();
    // One run of these tests keeps no directory's entries: no result may depend on them.
    DosKeepNames(KeepingNames());
    unsetenv("QUANDEL_DRIVE_C");
  }
  static bool KeepingNames() {
    const char* value = std::getenv("QUANDEL_TEST_KEEP_NAMES");
    return value == nullptr || std::string(value) != "0";
  }
  void TearDown() override {
    (void)!chdir("/");
    (void)!system(("chmod -R u+w " + root_ + " && rm -rf " + root_).c_str());
  }

  static void Write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
  }
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream data;
    data << file.rdbuf();
    return data.str();
  }

  // The whole text of a DOS name, or with area of the last part name in it, read through the
  // host layer; the DOS code on failure.
  static std::string ReadDos(const std::string& name, int* code = nullptr,
                             DosArea* area = nullptr) {
    DosHandle handle;
    int result = area != nullptr ? DosAreaOpenRead(*area, name, handle) : DosOpenRead(name, handle);
    if (code != nullptr) *code = result;
    if (result != 0) return std::string();
    std::string data;
    char buffer[4096];
    std::size_t got;
    while (DosRead(handle, buffer, sizeof buffer, got) == 0 && got > 0) data.append(buffer, got);
    EXPECT_EQ(DosClose(handle), 0);
    return data;
  }

  std::string root_;
};
