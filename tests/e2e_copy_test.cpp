// The CD installation, the backup and the restore end to end: the real
// program in an 80 x 25 tmux pane over a game tree on the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/test_files.h"
#include "peds/program.h"
#include "tests/support/frame_gif.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/fixtures/pix_builder.h"

namespace amble::testing {
namespace {

namespace fs = std::filesystem;

TEST(EndToEndCopy, CdInstallationCopiesThenImportRestoreAndNoBackup) {
  TempDir dir;
  const std::string cd = dir / "cd";
  const std::string hd = dir / "hd";
  ASSERT_TRUE(fixtures::writeDemoGame(cd));
  fs::create_directories(hd + "/DATA/PIXELMAP");

  TmuxSession tmux(dir.path(), {"-dir", "-cd"});
  ASSERT_TRUE(tmux.waitForText("Enter the path where Carmageddon can be found")) << tmux.screen();
  tmux.type(hd);
  tmux.press("Enter");
  ASSERT_TRUE(tmux.waitForText("Insert the Carmageddon CD and enter the path of your CD-ROM Drive (eg: D:\\)"))
      << tmux.screen();
  EXPECT_NE(tmux.screen().find("CD Version..."), std::string::npos);
  tmux.type(cd + "/");
  tmux.press("Enter");
  ASSERT_TRUE(tmux.waitForText("Pedestrian Name:")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("Old Granny"), std::string::npos) << tmux.screen();

  // Every PIX file copied byte for byte, nothing else beside them.
  testing::MemoryRig names;
  loadCatalogue(names.program);
  const Program& program = names.program;
  for (int e = 1; e <= kPeds; ++e) {
    const std::string& name = program.catalogue.entry[e].pixFile;
    SCOPED_TRACE(name);
    EXPECT_EQ(fixtures::readFile(hd + "/DATA/PIXELMAP/" + name), fixtures::readFile(cd + "/DATA/PIXELMAP/" + name));
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(hd + "/DATA/PIXELMAP")) ++files;
  EXPECT_EQ(files, static_cast<std::size_t>(kPeds));

  const fixtures::Bytes config = fixtures::readFile(dir / "PED_INFO.CFG");
  ASSERT_EQ(config.size(), 132u);
  EXPECT_EQ(std::string(config.begin() + 128, config.end()), std::string("\x02\x00" "CD", 4));

  // An import makes the backup; R puts it back byte for byte.
  const std::string zim = hd + "/DATA/PIXELMAP/ZIM.PIX";
  const fixtures::Bytes original = fixtures::readFile(zim);
  auto frames = fixtures::demoFrames("ZIM.PIX");
  for (auto& p : frames[0].pixels) p = static_cast<std::uint8_t>(p ^ 0x21);
  ASSERT_TRUE(fixtures::writeFile(dir / (frames[0].name.substr(0, 8) + ".GIF"), gifOf(frames[0])));
  tmux.type("I");
  ASSERT_TRUE(tmux.waitForText("Imported From " + frames[0].name.substr(0, 8) + ".GIF")) << tmux.screen();
  EXPECT_EQ(fixtures::readFile(zim), fixtures::pixFile(frames));
  EXPECT_EQ(fixtures::readFile(hd + "/DATA/PIXELMAP/ZIM.BAK"), original);

  tmux.type("R");
  ASSERT_TRUE(tmux.waitForText("ZIM.PIX Restored from backup.")) << tmux.screen();
  EXPECT_EQ(fixtures::readFile(zim), original);
  EXPECT_EQ(fixtures::readFile(hd + "/DATA/PIXELMAP/ZIM.BAK"), original);

  // The next entry has no backup: R says so and changes nothing.
  const std::string second = program.catalogue.entry[2].pixFile;
  const fixtures::Bytes secondBytes = fixtures::readFile(hd + "/DATA/PIXELMAP/" + second);
  tmux.press("Down");
  tmux.type("R");
  ASSERT_TRUE(tmux.waitForText("Error: No backup of " + second + " found. Nothing restored.")) << tmux.screen();
  EXPECT_EQ(fixtures::readFile(hd + "/DATA/PIXELMAP/" + second), secondBytes);
  EXPECT_FALSE(fs::exists(hd + "/DATA/PIXELMAP/" + second.substr(0, second.size() - 4) + ".BAK"));

  // Import-all is refused in a CD installation: nothing is rewritten.
  tmux.press("Up");
  tmux.press("C-i");
  tmux.press("Escape");
  ASSERT_TRUE(tmux.waitForText("Do You really want to Quit?")) << tmux.screen();
  EXPECT_EQ(fixtures::readFile(zim), original);
  tmux.type("y");
  EXPECT_EQ(tmux.waitForExit(), 0);
}

}  // namespace
}  // namespace amble::testing
