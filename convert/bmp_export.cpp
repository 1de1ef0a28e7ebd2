#include "convert/bmp_export.h"

#include "convert/colour_match.h"

namespace amble {

PictureFormat screenExportFormat(const Program& program) {
  return program.preferences.exportPng ? PictureFormat::png : PictureFormat::bmp;
}

ExportOutcome exportFrame(Program& program) {
  EditorState& s = program.state;
  const PictureFormat format = screenExportFormat(program);
  const std::string name = program.selectedFrameName();
  // A name too short to lose its extension is used whole (ioError says so).
  s.exportName = name;
  if (auto base = frameBaseName(program, name)) s.exportName = *base;
  // The name comes from the PIX file; it may only name a file right here.
  if (!isPlainFileBase(s.exportName)) return ExportOutcome::unsafeName;

  const EncodedPicture file = encodePicture(format, exportImage(s.drawnFrame, s.bmpPalette));
  // The file's own failures decide the outcome; ioError is set only when
  // one of them happened, as every failing step sets it.
  int fileError = 0;
  if (file.result != EncodeResult::written) {
    fileError = -1;
  } else {
    // Written beside and moved into place whole: a failed export leaves the
    // earlier file of the name (or none), never a torn one. A link of that
    // name is replaced by the file, not written through.
    DosFile out(program.files, fileError);
    out.openNew(s.exportName + pictureExtension(format), Links::replace);
    out.write(file.bytes.data(), file.bytes.size(), 1);
    out.commit();
  }
  if (fileError != 0) {
    s.ioError = -1;
    return ExportOutcome::failed;
  }
  return ExportOutcome::written;
}

}  // namespace amble
