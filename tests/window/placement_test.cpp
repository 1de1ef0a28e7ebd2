// Where the picture goes in a window of any size.
#include <gtest/gtest.h>

#include "host/raster.h"

namespace amble {
namespace {

TEST(WindowPlacement, LargestWholeScaleCentred) {
  struct Case {
    int outW, outH, picW, picH;
    bool vga;
    Placement want;
  };
  const Case cases[] = {
      {640, 400, 640, 400, false, {0, 0, 640, 400}},
      {640, 400, 320, 200, false, {0, 0, 640, 400}},     // graphics at 2 x 2
      {1279, 799, 640, 400, false, {319, 199, 640, 400}},  // one short of scale 2
      {1280, 800, 640, 400, false, {0, 0, 1280, 800}},
      {1920, 1080, 320, 200, false, {160, 40, 1600, 1000}},  // the height decides: 5
      {3000, 500, 640, 400, false, {1180, 50, 640, 400}},
      {640, 480, 640, 400, true, {0, 0, 640, 480}},  // 4:3, rows stretched by 6/5
      {640, 480, 320, 200, true, {0, 0, 640, 480}},
      {1600, 1200, 320, 200, true, {0, 0, 1600, 1200}},
      {1024, 768, 640, 400, true, {192, 144, 640, 480}},
      {500, 300, 640, 400, false, {-70, -50, 640, 400}},  // never below 1: cut at the edges
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placePicture(c.outW, c.outH, c.picW, c.picH, c.vga), c.want)
        << c.outW << " x " << c.outH << " for " << c.picW << " x " << c.picH << (c.vga ? " vga" : "");
  }
}

}  // namespace
}  // namespace amble
