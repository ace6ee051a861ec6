#include "listing/control_walk.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlWalkTest, AreaDirOfControlLines) {
  struct Case {
    const char* Line;
    const char* AreaDir;
  };
  const Case cases[] = {
      {"c:\\bbs\\files  Utilities area", "C:\\BBS\\FILES\\"},
      {"D:", "D:"},
      {"C:\\FILES\\", "C:\\FILES\\"},
      {"", ""},
      {" C:\\FILES", ""},
      {"\tC:\\FILES", "C:\\FILES\\"},
      {"C:\\FILES\told area", "C:\\FILES\tOLD\\"},
      {"/srv/bbs/files", "/SRV/BBS/FILES\\"},
      {"c:\\\x84rger", "C:\\\x8ERGER\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(AreaDirOf(c.Line), c.AreaDir) << c.Line;
}

TEST(ControlWalkTest, AreaDirIsNeverCut) {
  std::string word = "C:\\" + std::string(300, 'D');
  EXPECT_EQ(AreaDirOf(word + " comment"), word + "\\");
}

TEST(ControlWalkTest, NthWord) {
  EXPECT_EQ(NthWord("a b c", 1), "a");
  EXPECT_EQ(NthWord("a b c", 3), "c");
  EXPECT_EQ(NthWord("a  c", 2), "");  // two blanks make an empty word
  EXPECT_EQ(NthWord("a  c", 3), "c");
  EXPECT_EQ(NthWord("a", 2), "");
  EXPECT_EQ(NthWord("abc", 1), "abc");
}

}  // namespace
