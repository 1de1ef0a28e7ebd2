#include "convert/bmp_export.h"

#include "peds/catalogue_rows.h"

namespace amble {

ExportOutcome exportPicture(FileSystem& files, const std::string& base, PictureFormat format, const Image& frame,
                            const std::vector<std::uint8_t>& bmpTable) {
  if (!isPlainFileBase(base)) return ExportOutcome::unsafeName;
  const EncodedPicture file = encodePicture(format, exportImage(frame, bmpTable));
  if (file.result != EncodeResult::written) return ExportOutcome::failed;
  int error = 0;
  DosFile out(files, error);
  out.openNew(base + pictureExtension(format), Links::replace);
  out.write(file.bytes.data(), file.bytes.size(), 1);
  out.commit();
  return error == 0 ? ExportOutcome::written : ExportOutcome::failed;
}

}  // namespace amble
