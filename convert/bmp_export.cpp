/*
 * Checks the name, encodes the frame and only then writes it, so a refused name or a failed
 * encoding returns before the file system is touched.
 */
#include "convert/bmp_export.h"

#include "peds/catalogue_rows.h"

namespace amble {

ExportOutcome exportPicture(FileSystem& files, const std::string& base, PictureFormat format, const Image& frame,
                            const std::vector<std::uint8_t>& bmpTable) {
  if (!isPlainFileBase(base)) return ExportOutcome::unsafeName;
  const EncodedPicture file = encodePicture(format, exportImage(frame, bmpTable));
  if (file.result != EncodeResult::written) return ExportOutcome::failed;
  // Any commit result other than done counts as failed.
  return writeNewFile(files, base + pictureExtension(format), file.bytes, Links::replace) == Commit::done
             ? ExportOutcome::written
             : ExportOutcome::failed;
}

}  // namespace amble
