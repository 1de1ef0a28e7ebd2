#include "convert/bmp_export.h"

#include <algorithm>
#include <vector>

#include "convert/colour_match.h"
#include "convert/png_codec.h"

namespace amble {

namespace {

constexpr std::size_t kHeaderSize = 54;
constexpr std::size_t kColourTableSize = 1024;
constexpr std::uint32_t kPixelOffset = kHeaderSize + kColourTableSize;  // 1078

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  put16(out, at, value & 0xFFFF);
  put16(out, at + 2, value >> 16);
}

// The 54 header bytes followed by the colour table, always 1,024 bytes so
// that the pixel rows start where the header says: a short table (palette
// file missing or cut short) is padded with zeros.
std::vector<std::uint8_t> headerAndTable(std::uint32_t width, std::uint32_t height, std::uint32_t rowLength,
                                         const std::vector<std::uint8_t>& table) {
  std::vector<std::uint8_t> out(kPixelOffset, 0);
  const std::uint32_t imageSize = rowLength * height;
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, kPixelOffset + imageSize);  // the file's real length
  put32(out, 10, kPixelOffset);
  put32(out, 14, 40);
  put32(out, 18, width);
  put32(out, 22, height);  // positive: bottom row first
  put16(out, 26, 1);
  put16(out, 28, 8);
  put32(out, 34, imageSize);
  std::copy_n(table.begin(), std::min(table.size(), kColourTableSize), out.begin() + kHeaderSize);
  return out;
}

// The frame as a PNG file's bytes: frame pixel (c, r) from offset 320 x r + c
// as the BMP takes it, with the game palette. Empty for a frame without
// pixels, which a PNG cannot hold.
std::vector<std::uint8_t> pngOfScreen(const Program& program, std::uint32_t width, std::uint32_t height) {
  Image image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.palette = paletteFromBmpTable(program.state.bmpPalette);
  image.indices.reserve(static_cast<std::size_t>(width) * height);
  const std::uint8_t* framebuffer = program.pc.framebuffer.data();
  for (std::uint32_t r = 1; r <= height; ++r) {
    for (std::uint32_t c = 1; c <= width; ++c) {
      const std::size_t at = static_cast<std::size_t>(kScreenWidth) * r + c;
      image.indices.push_back(at < kFramebufferSize ? framebuffer[at] : 0);
    }
  }
  EncodedPng png = encodeIndexedPng(image, false);
  if (png.result != PngEncodeResult::written) return {};
  return std::move(png.bytes);
}

}  // namespace

const char* exportExtension(ExportFormat format) { return format == ExportFormat::png ? ".PNG" : ".BMP"; }

ExportFormat screenExportFormat(const Program& program) {
  return program.preferences.exportPng ? ExportFormat::png : ExportFormat::bmp;
}

ExportOutcome exportFrame(Program& program) {
  return exportFrameAs(program, program.selectedFrameName(), "", screenExportFormat(program));
}

ExportOutcome exportFrameAs(Program& program, const std::string& name, const std::string& directory,
                            ExportFormat format) {
  EditorState& s = program.state;
  // A name too short to lose its extension is used whole (ioError says so).
  s.exportName = name;
  if (auto base = frameBaseName(program, name)) s.exportName = *base;
  // The name comes from the PIX file; it may only name a file right here.
  if (!isPlainFileBase(s.exportName)) return ExportOutcome::unsafeName;

  const std::uint32_t width = static_cast<std::uint32_t>(std::max(s.frameWidth, 0));
  const std::uint32_t height = static_cast<std::uint32_t>(std::max(s.frameHeight, 0));
  const std::uint32_t rowLength = (width + 3) / 4 * 4;

  // The file's own failures decide the outcome; ioError is set only when
  // one of them happened, as every failing step sets it.
  int fileError = 0;
  // Written beside and moved into place whole: a failed export leaves the
  // earlier file of the name (or none), never a torn one. A link of that
  // name is replaced by the file, not written through.
  const std::string path = directory + s.exportName + exportExtension(format);
  if (format == ExportFormat::png) {
    const std::vector<std::uint8_t> png = pngOfScreen(program, width, height);
    if (png.empty()) {
      fileError = -1;
    } else {
      DosFile file(program.files, fileError);
      file.openNew(path, Links::replace);
      file.write(png.data(), png.size());
      file.commit();
    }
  } else {
    DosFile file(program.files, fileError);
    file.openNew(path, Links::replace);
    file.write(headerAndTable(width, height, rowLength, s.bmpPalette).data(), kPixelOffset, 1);
    std::vector<std::uint8_t> row(rowLength, 0);
    const std::uint8_t* framebuffer = program.pc.framebuffer.data();
    for (std::uint32_t r = height; r >= 1; --r) {
      // Frame pixel (c, r) lies at 320 x r + c; offsets beyond the 64 KiB
      // window hold nothing and are written as 0.
      const std::size_t base = static_cast<std::size_t>(kScreenWidth) * r;
      for (std::uint32_t c = 1; c <= width; ++c) {
        const std::size_t at = base + c;
        row[c - 1] = at < kFramebufferSize ? framebuffer[at] : 0;
      }
      file.write(row.data(), row.size());
    }
    file.commit();
  }
  if (fileError != 0) {
    s.ioError = -1;
    return ExportOutcome::failed;
  }
  return ExportOutcome::written;
}

}  // namespace amble
