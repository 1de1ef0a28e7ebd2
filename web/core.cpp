// The core's functions for the web page, as C functions of byte arrays.
// Each returns a result block (status, a JSON text, bytes) that the caller
// frees with amble_result_free; web/amblecraft.js wraps them.
//
// Status: 0 done, 1 refused or failed (the JSON's "message" says why, in
// the command line's words), 2 a usage error.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "web/core_api.h"

namespace {

// The block handed to the caller. It owns both buffers, and the JSON has no terminating zero, so
// jsonLength is the only way to find its end.
struct Result {
  std::int32_t status = 0;
  const char* json = nullptr;
  std::int32_t jsonLength = 0;
  const std::uint8_t* bytes = nullptr;
  std::int32_t bytesLength = 0;
};

// Copies the answer into malloc memory, because the Answer and its buffers are gone once the
// exported function returns. Gives null when the block itself cannot be allocated. An empty JSON
// text or byte array stays a null pointer with length 0.
Result* makeResult(const amble::web::Answer& answer) {
  auto* r = static_cast<Result*>(std::malloc(sizeof(Result)));
  if (r == nullptr) return nullptr;
  *r = Result{};
  r->status = answer.status;
  if (!answer.json.empty()) {
    char* json = static_cast<char*>(std::malloc(answer.json.size()));
    if (json != nullptr) {
      std::memcpy(json, answer.json.data(), answer.json.size());
      r->json = json;
      r->jsonLength = static_cast<std::int32_t>(answer.json.size());
    }
  }
  if (!answer.bytes.empty()) {
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(answer.bytes.size()));
    if (bytes != nullptr) {
      std::memcpy(bytes, answer.bytes.data(), answer.bytes.size());
      r->bytes = bytes;
      r->bytesLength = static_cast<std::int32_t>(answer.bytes.size());
    }
  }
  return r;
}

// Views the caller's bytes without copying them, so they must stay in place until the call
// returns. A negative count gives an empty span, as 0 does.
std::span<const std::uint8_t> span(const std::uint8_t* p, int n) {
  return {p, n > 0 ? static_cast<std::size_t>(n) : 0};
}

// Copies n bytes and does not stop at a zero byte, so the length has to be exact; a negative n
// counts as 0.
std::string text(const std::uint8_t* p, int n) {
  return std::string(reinterpret_cast<const char*>(p), n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Runs `f`, turning an exception (out of memory) into a failure.
template <typename F>
Result* guarded(F f) {
  // Both the call and the copying of its answer run inside the try, so that a std::exception from
  // either becomes a result block and does not leave the C function.
  try {
    return makeResult(f());
  } catch (const std::bad_alloc&) {
    return makeResult(amble::web::failure("out of memory"));
  } catch (const std::exception& e) {
    return makeResult(amble::web::failure(e.what()));
  }
}

}  // namespace

extern "C" {

// Frees the two buffers before the block that holds their pointers. Null is accepted, since
// makeResult can return it. A block may be freed once only.
void amble_result_free(Result* r) {
  if (r == nullptr) return;
  std::free(const_cast<char*>(r->json));
  std::free(const_cast<std::uint8_t*>(r->bytes));
  std::free(r);
}

Result* amble_catalogue() {
  return guarded([] { return amble::web::catalogue(); });
}

Result* amble_frames(const std::uint8_t* pix, int n) {
  // Capturing by reference is fine here and below: guarded runs the lambda before the parameters
  // go out of scope.
  return guarded([&] { return amble::web::frames(span(pix, n)); });
}

Result* amble_image(const std::uint8_t* pix, int n, const std::uint8_t* pal, int pn, int frame) {
  return guarded([&] { return amble::web::image(span(pix, n), span(pal, pn), frame); });
}

Result* amble_export(const std::uint8_t* pix, int n, const std::uint8_t* pal, int pn, int frame, int format) {
  return guarded([&] { return amble::web::exportFrame(span(pix, n), span(pal, pn), frame, format); });
}

Result* amble_import(const std::uint8_t* pix, int n, const std::uint8_t* pic, int picn, const std::uint8_t* pal, int pn,
                     const std::uint8_t* name, int namen, int frame, int format, int flags) {
  return guarded([&] {
    amble::web::ImportRequest request;
    // The three spans point into the caller's memory, while the name is copied into the request.
    request.pix = span(pix, n);
    request.picture = span(pic, picn);
    request.palette = span(pal, pn);
    request.name = std::string(reinterpret_cast<const char*>(name), namen > 0 ? static_cast<std::size_t>(namen) : 0);
    request.frame = frame;
    request.format = format;
    // Only bit 0 counts here: flags 1 and 3 set keepIndices, 2 does not.
    request.keepIndices = (flags & 1) != 0;
    return amble::web::importPicture(request);
  });
}

Result* amble_sheet(const std::uint8_t* pix, int n, const std::uint8_t* pal, int pn, const std::uint8_t* base,
                    int basen, int format) {
  return guarded([&] { return amble::web::sheet(span(pix, n), span(pal, pn), format, text(base, basen)); });
}

Result* amble_import_sheet(const std::uint8_t* pix, int n, const std::uint8_t* pic, int picn, const std::uint8_t* json,
                           int jsonn, const std::uint8_t* pal, int pn, const std::uint8_t* name, int namen,
                           int flags) {
  return guarded([&] {
    // Bits 0 and 1 are separate switches: flags 2 turns on just the last argument, 3 turns on
    // both.
    return amble::web::importSheet(span(pix, n), span(pic, picn), text(json, jsonn), span(pal, pn), (flags & 1) != 0,
                                   text(name, namen), (flags & 2) != 0);
  });
}

Result* amble_animation(const std::uint8_t* pix, int n, const std::uint8_t* pal, int pn, const std::uint8_t* base,
                        int basen, int fps, int first, int last) {
  return guarded(
      [&] { return amble::web::animation(span(pix, n), span(pal, pn), fps, first, last, text(base, basen)); });
}

Result* amble_palette(const std::uint8_t* pal, int pn, int format) {
  return guarded([&] { return amble::web::palette(span(pal, pn), format); });
}

}  // extern "C"
