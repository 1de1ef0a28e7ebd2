/* Wuffs' GIF decoder onto a 320 x 200 indexed screen, for the benchmark. */
#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#include "wuffs-v0.4.c"

#include "peer_gif.h"

static wuffs_gif__decoder* decoder;
static uint8_t palette[WUFFS_BASE__PIXEL_FORMAT__INDEXED__PALETTE_BYTE_LENGTH];
static uint8_t workbuf[4096];

int peerWuffsDecode(const uint8_t* file, size_t size, uint8_t* screen) {
  if (!decoder) decoder = wuffs_gif__decoder__alloc();
  if (!decoder || size < 13) return 1;
  wuffs_base__status status = wuffs_gif__decoder__initialize(
      decoder, sizeof__wuffs_gif__decoder(), WUFFS_VERSION, WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED);
  if (!wuffs_base__status__is_ok(&status)) return 2;
  wuffs_base__io_buffer src = wuffs_base__ptr_u8__reader((uint8_t*)file, size, true);
  wuffs_base__image_config config;
  status = wuffs_gif__decoder__decode_image_config(decoder, &config, &src);
  if (!wuffs_base__status__is_ok(&status)) return 3;
  if (wuffs_gif__decoder__workbuf_len(decoder).max_incl > sizeof workbuf) return 4;
  memset(screen, file[11], 320 * 200);

  wuffs_base__pixel_config pixels;
  wuffs_base__pixel_config__set(&pixels, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, 320, 200);
  wuffs_base__pixel_buffer buffer;
  status = wuffs_base__pixel_buffer__set_interleaved(&buffer, &pixels, wuffs_base__make_table_u8(screen, 320, 200, 320),
                                                     wuffs_base__make_slice_u8(palette, sizeof palette));
  if (!wuffs_base__status__is_ok(&status)) return 5;
  for (;;) {
    wuffs_base__frame_config frame;
    status = wuffs_gif__decoder__decode_frame_config(decoder, &frame, &src);
    if (status.repr == wuffs_base__note__end_of_data) return 0;
    if (!wuffs_base__status__is_ok(&status)) return 6;
    status = wuffs_gif__decoder__decode_frame(decoder, &buffer, &src, WUFFS_BASE__PIXEL_BLEND__SRC,
                                              wuffs_base__make_slice_u8(workbuf, sizeof workbuf), NULL);
    if (!wuffs_base__status__is_ok(&status)) return 7;
  }
}
