/*
 * Splits a PIX file into consecutive pieces and joins them again. The walk finds each frame, and
 * the pieces are cut at its positions so that each starts where the one before ends; writing
 * relies on this to give back the same bytes. An edit works on its own copy of the model and hands
 * it back only when its checks have passed.
 */
#include "peds/pix_model.h"

#include <algorithm>
#include <utility>

#include "dos/byte_files.h"
#include "peds/pix_walk.h"

namespace amble {

namespace {

int big16(const std::uint8_t* bytes) { return bytes[0] << 8 | bytes[1]; }

// The bytes [from, to) of `bytes`, where both are 1-based positions of the
// walk; positions beyond the end stand for the end.
class Cutter {
 public:
  explicit Cutter(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t offset(std::uint64_t position) const {
    // Position 1 is offset 0. Positions must start at 1: a 0 would wrap round and be taken for the
    // end.
    return static_cast<std::size_t>(std::min<std::uint64_t>(position - 1, bytes_.size()));
  }
  std::vector<std::uint8_t> cut(std::uint64_t from, std::uint64_t to) const {
    const std::size_t a = offset(from);
    // A `to` that lies before `from` gives an empty piece instead of a range running backwards.
    const std::size_t b = std::max(a, offset(to));
    return std::vector<std::uint8_t>(bytes_.begin() + static_cast<std::ptrdiff_t>(a),
                                     bytes_.begin() + static_cast<std::ptrdiff_t>(b));
  }
  std::uint64_t end() const { return bytes_.size() + 1; }

 private:
  std::span<const std::uint8_t> bytes_;
};

PixModelFrame modelFrame(const PixFrame& f, DosFile& file, const Cutter& cut) {
  PixModelFrame m;
  m.number = f.number;
  m.header = cut.cut(f.start, std::uint64_t{f.start} + f.headerReal);
  m.nameField = cut.cut(f.nameStart(), std::uint64_t{f.nameStart()} + f.nameReal);
  m.name = f.name;
  m.lead = cut.cut(f.nameEnd(), f.pixels);
  m.pixelMarker = f.pixelMarker;
  m.width = f.width;
  m.height = f.height;
  // The two origin words close the header: indices 31-34 of 35 bytes, or 11-14 of 15.
  const std::size_t origin = f.isFirst() ? 31 : 11;
  m.originX = big16(&f.header[origin]);
  m.originY = big16(&f.header[origin + 2]);
  m.image.width = f.width;
  m.image.height = f.height;
  m.pixelsInFile = readFramePixels(file, f, m.image.indices);
  return m;
}

}  // namespace

PixModel readPixModel(std::span<const std::uint8_t> bytes) {
  ByteFiles files(bytes);
  int ioError = 0;
  DosFile file(files, ioError);
  file.openRead("");
  const Cutter cut(bytes);
  PixModel model;
  PixWalk walk(file);
  // Kept outside `f`, which the next step of the walk overwrites; a trail can be cut only once the
  // next start is known.
  std::uint32_t pixelsEnd = 0;  // of the frame before
  for (PixFrame f; walk.next(f);) {
    // The frame before ends where this one's header starts.
    if (!model.frames.empty()) model.frames.back().trail = cut.cut(pixelsEnd, f.start);
    model.frames.push_back(modelFrame(f, file, cut));
    pixelsEnd = f.pixelsEnd();
  }
  if (!model.frames.empty()) model.frames.back().trail = cut.cut(pixelsEnd, cut.end());
  return model;
}

std::vector<std::uint8_t> writePixModel(const PixModel& model) {
  std::size_t length = 0;
  for (const PixModelFrame& f : model.frames) {
    length += f.header.size() + f.nameField.size() + f.lead.size() + f.pixelsInFile + f.trail.size();
  }
  std::vector<std::uint8_t> out;
  out.reserve(length);
  for (const PixModelFrame& f : model.frames) {
    out.insert(out.end(), f.header.begin(), f.header.end());
    out.insert(out.end(), f.nameField.begin(), f.nameField.end());
    out.insert(out.end(), f.lead.begin(), f.lead.end());
    // Zeros that stand in for missing pixels are not written: a 10 x 10 frame with 40 bytes in the
    // file puts out 40.
    const std::size_t pixels = std::min(f.pixelsInFile, f.image.indices.size());
    out.insert(out.end(), f.image.indices.begin(), f.image.indices.begin() + static_cast<std::ptrdiff_t>(pixels));
    out.insert(out.end(), f.trail.begin(), f.trail.end());
  }
  return out;
}

// A first frame of 200 x 100 gets 100 at index 32 and 50 at index 34. The cast in `set` keeps just
// the low byte of a value.
std::vector<std::uint8_t> withFrameSize(std::vector<std::uint8_t> header, bool first, int width, int height) {
  const auto set = [&](std::size_t at, int value) {
    if (at < header.size()) header[at] = static_cast<std::uint8_t>(value);
  };
  if (first) {
    set(32, width / 2);
    set(33, 0);
    set(34, height / 2);
  } else {
    set(6, width);
    set(7, 0);
    set(9, 0);
    set(10, height);
  }
  return header;
}

PixEdit replacePixels(PixModel model, int number, std::vector<std::uint8_t> indices) {
  PixEdit edit;
  if (number < 1 || static_cast<std::size_t>(number) > model.frames.size()) {
    edit.refusal = PixRefusal::noSuchFrame;
    return edit;
  }
  // `f` refers into `model`, so the model may be moved out only after the last change made through
  // it.
  PixModelFrame& f = model.frames[static_cast<std::size_t>(number) - 1];
  if (!f.nameWhole()) {
    edit.refusal = PixRefusal::nameFieldCut;
    return edit;
  }
  if (indices.size() != f.image.indices.size()) {
    edit.refusal = PixRefusal::otherSize;
    return edit;
  }
  f.header = withFrameSize(std::move(f.header), f.isFirst(), f.width, f.height);
  // Clearing first matters where the name is shorter than the field: 41 00 42 becomes 41 42
  // followed by zeros.
  std::fill(f.nameField.begin(), f.nameField.end(), std::uint8_t{0});
  std::copy_n(f.name.begin(), std::min(f.name.size(), f.nameField.size()), f.nameField.begin());
  if (f.pixelMarker) {
    f.image.indices = std::move(indices);
    // Raising the count makes writePixModel put out the pixels that the file lacked.
    f.pixelsInFile = f.image.indices.size();
  }
  edit.model = std::move(model);
  return edit;
}

}  // namespace amble
