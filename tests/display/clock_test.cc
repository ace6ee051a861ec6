/*
 * Checks that FormatTime fills a picture from a count of seconds, and that the picture, the
 * separator and the time of day follow the faked country data and clock.
 */
#include "display/clock.h"

#include <gtest/gtest.h>

#include "fakes/fake_dos.h"

namespace {

TEST(ClockTest, FormatsByPictureWithTheCountrySeparator) {
  FakeReset();
  EXPECT_EQ(FormatTime("hh:mm:ss", 0), "00:00:00");
  EXPECT_EQ(FormatTime("hh:mm:ss", 3 * 3600 + 17), "03:00:17");
  EXPECT_EQ(FormatTime("hh:mm:ss", 86399), "23:59:59");
  EXPECT_EQ(FormatTime("", 5), "");
  // The t asks for the 12-hour form: hour 13 becomes 01 with a p.
  EXPECT_EQ(FormatTime("hh:mm:sst", 13 * 3600), "01:00:00p");
  FakeCountry.TimeSeparator = '.';
  EXPECT_EQ(FormatTime("hh:mm:ss", 197), "00.03.17");
}

TEST(ClockTest, CountryPictureAndSecondsSinceMidnight) {
  FakeReset();
  EXPECT_EQ(CountryTimePicture(), "hh:mm:ss");
  FakeCountry.Clock12 = true;
  EXPECT_EQ(CountryTimePicture(), "hh:mm:sst");
  FakeCountry.Ok = false;
  EXPECT_EQ(CountryTimePicture(), "");
  FakeTime = {23, 59, 50, 0};
  // 23 * 3600 + 59 * 60 + 50 = 86390.
  EXPECT_EQ(SecondsSinceMidnight(), 86390);
}

}  // namespace
