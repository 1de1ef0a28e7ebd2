/* libnsgif onto an RGBA bitmap of the logical screen, for the benchmark. */
#include <stdlib.h>
#include <string.h>

#include "nsgif.h"
#include "peer_gif.h"

/* One bitmap, kept from call to call; grown when a file needs more. */
static uint8_t* bitmap;
static size_t bitmapSize;
static uint32_t bitmapWidth, bitmapHeight;

static nsgif_bitmap_t* createBitmap(int width, int height) {
  const size_t size = (size_t)width * (size_t)height * 4;
  if (size > bitmapSize) {
    free(bitmap);
    bitmap = malloc(size);
    bitmapSize = bitmap ? size : 0;
  }
  bitmapWidth = (uint32_t)width;
  bitmapHeight = (uint32_t)height;
  return bitmap;
}

static void destroyBitmap(nsgif_bitmap_t* unused) { (void)unused; }

static uint8_t* bitmapBuffer(nsgif_bitmap_t* b) { return (uint8_t*)b; }

static const nsgif_bitmap_cb_vt callbacks = {createBitmap, destroyBitmap, bitmapBuffer, NULL, NULL, NULL, NULL};

int peerNsgifDecode(const uint8_t* file, size_t size, uint8_t* screen, const uint8_t** rgba, uint32_t* width,
                    uint32_t* height) {
  if (size < 13) return 1;
  memset(screen, file[11], 320 * 200);
  nsgif_t* gif;
  if (nsgif_create(&callbacks, NSGIF_BITMAP_FMT_R8G8B8A8, &gif) != NSGIF_OK) return 2;
  nsgif_error error = nsgif_data_scan(gif, size, file);
  nsgif_data_complete(gif);
  const nsgif_info_t* info = nsgif_get_info(gif);
  int status = info->frame_count == 0 ? 3 : 0;
  (void)error; /* informational: the frames scanned are decoded */
  for (uint32_t frame = 0; frame < info->frame_count && status == 0; ++frame) {
    nsgif_bitmap_t* out;
    if (nsgif_frame_decode(gif, frame, &out) != NSGIF_OK) status = 4;
  }
  nsgif_destroy(gif);
  *rgba = bitmap;
  *width = bitmapWidth;
  *height = bitmapHeight;
  return status;
}
