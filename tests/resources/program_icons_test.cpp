/*
 * Checks that both program icons load as complete square pictures with transparent corners, and
 * that an unknown id or a null target is refused.
 */
#include "resources/program_icons.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramIcons, LargeAndSmallIconsAreWholePictures) {
  struct Case {
    uint32_t id;
    int size;
  };
  for (const Case& c : {Case{IconProgram, 32}, Case{IconProgramSmall, 16}}) {
    SCOPED_TRACE(c.id);
    plat::IconPicture icon;
    ASSERT_TRUE(LoadProgramIcon(c.id, &icon));
    EXPECT_EQ(icon.width, c.size);
    EXPECT_EQ(icon.height, c.size);
    // Fatal on a mismatch, because the checks below index into the pixels; for size 32 the middle
    // is 16 * 32 + 16 = 528.
    ASSERT_EQ(icon.pixels.size(), static_cast<size_t>(c.size * c.size));
    // Rounded corners are see-through; the middle is drawn opaque.
    EXPECT_EQ(icon.pixels.front() >> 24, 0u);
    EXPECT_EQ(icon.pixels.back() >> 24, 0u);
    EXPECT_EQ(icon.pixels[static_cast<size_t>(c.size / 2) * c.size + c.size / 2] >> 24, 0xFFu);
  }
  plat::IconPicture none;
  EXPECT_FALSE(LoadProgramIcon(106, &none));
  EXPECT_FALSE(LoadProgramIcon(IconProgram, nullptr));
}

}  // namespace
