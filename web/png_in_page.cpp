// PNG files in the web page are read and written by the page itself (a
// JavaScript PNG package), which hands the core decoded pixels; the core
// built for the page has no PNG codec of its own.
#include "convert/png_codec.h"

namespace amble {

EncodedPng encodeIndexedPng(const Image&, bool) {
  EncodedPng out;
  out.result = PngEncodeResult::failed;
  out.detail = "PNG files are written by the page";
  return out;
}

DecodedPng decodePng(std::span<const std::uint8_t>) {
  DecodedPng out;
  out.result = PngResult::invalid;
  out.detail = "PNG files are read by the page";
  return out;
}

}  // namespace amble
