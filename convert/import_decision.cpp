/*
 * Turns a picture's bytes into either a frame's new pixels or a single reason for refusing them.
 * The checks run in a fixed order: the frame against the screen, the decoding, the picture's size
 * against the frame's, then whether its colours can be matched. The first that fails ends the
 * decision, with whatever was learned up to then left in the result.
 */
#include "convert/import_decision.h"

#include <utility>

namespace amble {

namespace {

// An oversized picture becomes otherSize here, so that refusal can come back even under
// rules.resize, where the two sizes are not compared. The return after the switch serves only a
// value outside the enumerators.
ImportProblem refusalOf(PictureResult result) {
  switch (result) {
    case PictureResult::decoded:
      return ImportProblem::none;
    case PictureResult::oversized:
      return ImportProblem::otherSize;
    case PictureResult::notThisFormat:
      return ImportProblem::notThisFormat;
    case PictureResult::unknownBlock:
      return ImportProblem::unknownBlock;
    case PictureResult::invalidGif:
      return ImportProblem::invalidData;
    case PictureResult::noImage:
      return ImportProblem::noImage;
    case PictureResult::damaged:
      return ImportProblem::damaged;
    case PictureResult::unsupported:
      return ImportProblem::unsupported;
    case PictureResult::severalImages:
      return ImportProblem::severalImages;
  }
  return ImportProblem::invalidData;
}

}  // namespace

ImportDecision decideImport(std::span<const std::uint8_t> bytes, PictureFormat format, ImportTarget frame,
                            const GamePalette* game, ImportRules rules, GifScreen screen) {
  ImportDecision d;
  d.format = format;
  // The frame's pixels pass through the 320 x 200 screen.
  if (!rules.resize && (frame.width > kGifScreenWidth || frame.height > kGifScreenHeight)) {
    d.refusal = ImportProblem::tooLarge;
    return d;
  }
  PictureRead picture = readPicture(bytes, format, screen);
  d.read = true;
  d.format = picture.format;
  d.sizeKnown = picture.sizeKnown;
  d.width = picture.width;
  d.height = picture.height;
  d.gif = picture.gif;
  d.detail = picture.detail;
  d.refusal = refusalOf(picture.result);
  // Size, format and detail are copied before this return, so a refused picture can still be
  // described in a message.
  if (d.refusal != ImportProblem::none) return d;
  if (!rules.resize && (frame.width != d.width || frame.height != d.height)) {
    d.refusal = ImportProblem::otherSize;
    return d;
  }
  // Without a game palette an indexed picture keeps its indices and a
  // true-colour one cannot be imported; a GIF without any colour table says
  // nothing about colours, so its indices are kept.
  const DecodedImage& image = picture.image;
  const bool indexed = image.kind == DecodedImage::Kind::indexed;
  if (!game && !indexed) {
    d.refusal = ImportProblem::noGamePalette;
    return d;
  }
  const bool withoutColours = indexed && image.image.colours == 0;
  const bool keepIndices = rules.keepIndices || !game || withoutColours;
  // Stands in for the missing palette because the matcher takes a reference; without a game
  // palette keepIndices is true, so colour matching is not asked for.
  static const GamePalette kNoPalette{};
  MatchedImage matched =
      matchToPalette(image, game ? *game : kNoPalette, keepIndices ? MatchMode::keepIndices : MatchMode::matchColours);
  d.colours = matched.outcome;
  d.approximated = matched.approximated;
  d.noGamePalette = !game;
  // Here the indices were kept because the picture has no colours, not because the caller asked,
  // so the outcome is set to unchanged whatever the matcher reported.
  if (withoutColours && game && !rules.keepIndices) d.colours = MatchOutcome::unchanged;
  d.indices = std::move(matched.indices);
  return d;
}

}  // namespace amble
