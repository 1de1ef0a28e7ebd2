#include "convert/gif_decoder.h"

namespace amble {

GifResult decodeGif(Program&, std::string_view, DosFile&) { return GifResult::notGif; }

}  // namespace amble
