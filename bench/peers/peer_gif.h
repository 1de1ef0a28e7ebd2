/* Other GIF decoders, called as the GIF benchmark calls them: a C interface
   over code that is not part of this project and is built only into the
   benchmark, from the folder that AMBLE_PEERS names (see ../CMakeLists.txt). */
#ifndef AMBLE_PEER_GIF_H
#define AMBLE_PEER_GIF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills the 320 x 200 screen of palette indices (rows of 320) with the
   file's background index and decodes every frame onto it. 0 on success. */
int peerWuffsDecode(const uint8_t* file, size_t size, uint8_t* screen);

/* Fills the screen the same way, then decodes every frame into an RGBA
   bitmap of the logical screen's size (4 bytes a pixel, red first), which
   *rgba points to until the next call. 0 on success. */
int peerNsgifDecode(const uint8_t* file, size_t size, uint8_t* screen, const uint8_t** rgba, uint32_t* width,
                    uint32_t* height);

#ifdef __cplusplus
}
#endif

#endif
