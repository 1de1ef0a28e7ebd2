// The one line a series of imports ends with.
#include "app/import_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/status_words.h"
#include "convert/import_decision.h"

namespace amble {
namespace {

// Feeds the outcomes to the tally in frame order, which matters because the first failure is the
// one quoted. An empty string stands for a frame that went in, any other text is the reason it did
// not.
ImportTally tally(const std::vector<std::string>& outcomes) {
  ImportTally t;
  for (const auto& o : outcomes) t.count(o);
  return t;
}

TEST(ImportReport, CountsEveryFrameAndNamesTheFirstFailure) {
  struct Case {
    std::vector<std::string> outcomes;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"", "", ""}, "Imported From all Old Granny Files."},
      {{"", "", "ZIMWLK03.GIF not found", "", "ZIMWLK05.GIF not found"},
       "Error: 2 of 5 frames not imported (first: ZIMWLK03.GIF not found)"},
      {{"ZIMWLK01 differed in size", ""}, "Error: 1 of 2 frames not imported (first: ZIMWLK01 differed in size)"},
  };
  for (const Case& c : cases) EXPECT_EQ(importAllMessage(tally(c.outcomes), "Old Granny"), c.line);
}

TEST(ImportReport, ColoursNotInThePaletteAreNamedAsIDoes) {
  ImportTally t = tally({"", ""});
  // Set by hand, since the outcome texts carry no colour count. With 7 the line is exactly 80
  // characters long, so the long form still fits.
  t.approximated = 7;
  EXPECT_EQ(importAllMessage(t, "Old Granny"), "Imported From all Old Granny Files (7 colours not in the palette, nearest used).");
  t.approximated = 1;
  EXPECT_EQ(importAllMessage(t, "Cow"), "Imported From all Cow Files (1 colour not in the palette, nearest used).");
  // The longest name: the short form keeps the line within 80 columns.
  t.approximated = 120;
  // The long form would take 99 columns here, the short one takes 75.
  EXPECT_EQ(importAllMessage(t, "Duplicate of Some Girl/Guy?"),
            "Imported From all Duplicate of Some Girl/Guy? Files (nearest colours used).");
  ImportTally kept = tally({""});
  kept.noGamePalette = true;
  EXPECT_EQ(importAllMessage(kept, "Cow"), "Imported From all Cow Files (no game palette: indices kept).");
}

TEST(ImportReport, ALongReasonIsCutToTheStatusRow) {
  const std::string reason = "ZIMWLK03.GIF holds invalid or truncated image data, frame left as it was";
  const std::string line = importAllMessage(tally({"", reason}), "Old Granny");
  // The opening up to "(first: " takes 42 characters and the closing "...)" 4, so 34 of the
  // reason's 72 remain.
  EXPECT_EQ(line.size(), 80u);
  EXPECT_EQ(line.substr(0, 44), "Error: 1 of 2 frames not imported (first: ZI");
  EXPECT_EQ(line.substr(line.size() - 4), "...)");
}

// A file that is not of the format it is read as is refused, and the words
// name the format it was read as, whichever row it is.
TEST(ImportReport, APictureOfNoFormatNamesTheFormatItWasReadAs) {
  const std::string text = "NOT A PICTURE AT ALL";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  std::vector<std::uint8_t> screen(kGifScreenBytes);
  const std::vector<std::pair<PictureFormat, std::string>> cases = {
      {PictureFormat::gif, "ZIMWLK01.GIF is Not a GIF file"},
      {PictureFormat::png, "ZIMWLK01.PNG is Not a PNG file"},
      {PictureFormat::bmp, "ZIMWLK01.BMP is Not a BMP file"},
  };
  // A format added to pictureFormats() without a row above stops the test here.
  ASSERT_EQ(cases.size(), pictureFormats().size());
  for (const auto& [format, words] : cases) {
    SCOPED_TRACE(words);
    const ImportDecision d = decideImport(bytes, format, ImportTarget{4, 4}, nullptr, ImportRules{},
                                          GifScreen(screen.data(), kGifScreenBytes));
    EXPECT_EQ(d.refusal, ImportProblem::notThisFormat);
    // decideImport sees only bytes and no file name, so the outcome that the wording functions
    // read is put together here from its refusal and format plus a made-up name.
    ImportOutcome o;
    o.problem = d.refusal;
    o.format = d.format;
    o.gifFound = true;
    o.gifFile = std::string("ZIMWLK01") + pictureExtension(format);
    EXPECT_EQ(statusText(o), "Error: " + words + ". Frame left unchanged.");
    std::string reason = words;
    // The status line and the failure reason share their words except for this capital. The search
    // is case-sensitive, and replace would throw if a row's words had no "Not".
    reason.replace(reason.find("Not"), 3, "not");
    EXPECT_EQ(failureReason(o), reason);
  }
}

}  // namespace
}  // namespace amble
