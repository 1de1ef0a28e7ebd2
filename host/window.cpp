#include "host/window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/cp437.h"

namespace amble {

namespace {

constexpr const char* kProgramName = "Amblecraft";

// What the window is never asked about: mouse, touch, pens, controllers.
// Ignored, they do not wake the wait for a key.
constexpr Uint32 kIgnoredEvents[] = {
    SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_FINGERDOWN,
    SDL_FINGERUP,    SDL_FINGERMOTION,    SDL_MULTIGESTURE,  SDL_DOLLARGESTURE, SDL_KEYMAPCHANGED,
    SDL_TEXTEDITING, SDL_CLIPBOARDUPDATE,
};

bool isStandIn(const char* driver) {
  return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                               std::strcmp(driver, "evdev") == 0);
}

std::string sdlError(const std::string& what) { return what + ": " + SDL_GetError(); }

}  // namespace

// ===========================================================================
// Keys

std::string terminalBytesOfKey(int sdlKeycode, unsigned sdlModifiers) {
  const bool ctrl = (sdlModifiers & KMOD_CTRL) != 0;
  const bool shift = (sdlModifiers & KMOD_SHIFT) != 0;
  const bool numLock = (sdlModifiers & KMOD_NUM) != 0;
  switch (sdlKeycode) {
    case SDLK_UP: return "\x1b[A";
    case SDLK_DOWN: return "\x1b[B";
    case SDLK_RIGHT: return "\x1b[C";
    case SDLK_LEFT: return "\x1b[D";
    case SDLK_HOME: return "\x1b[H";
    case SDLK_END: return "\x1b[F";
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return "\r";
    case SDLK_ESCAPE: return "\x1b";
    case SDLK_TAB: return shift ? "\x1b[Z" : "\t";
    case SDLK_BACKSPACE: return "\x7f";
    case SDLK_DELETE: return "\x1b[3~";
    case SDLK_INSERT: return "\x1b[2~";
    case SDLK_PAGEUP: return "\x1b[5~";
    case SDLK_PAGEDOWN: return "\x1b[6~";
    default: break;
  }
  // The keypad's cursor keys while Num Lock is off; with it on, the digits
  // arrive as text.
  if (!numLock) {
    switch (sdlKeycode) {
      case SDLK_KP_8: return "\x1b[A";
      case SDLK_KP_2: return "\x1b[B";
      case SDLK_KP_6: return "\x1b[C";
      case SDLK_KP_4: return "\x1b[D";
      case SDLK_KP_7: return "\x1b[H";
      case SDLK_KP_1: return "\x1b[F";
      default: break;
    }
  }
  if (ctrl) {
    // Control characters as a terminal makes them: Ctrl-A is 1 ... Ctrl-Z 26.
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return std::string(1, static_cast<char>(sdlKeycode - SDLK_a + 1));
    if (sdlKeycode == SDLK_LEFTBRACKET) return "\x1b";
    if (sdlKeycode == SDLK_SPACE || sdlKeycode == SDLK_2) return std::string(1, '\0');
  }
  return "";
}

// ===========================================================================
// Setting up and tearing down

// ===========================================================================
// The bell: a short square wave like the PC speaker's, played on the sound
// device only while it sounds, so that an idle program holds no audio thread.

namespace {

constexpr int kBellRate = 22050;
constexpr int kBellHertz = 800;
constexpr int kBellMilliseconds = 200;
constexpr Sint16 kBellLevel = 6000;
// The user event that says the bell may have finished.
Uint32 bellEvent = 0;

Uint32 bellTimer(Uint32, void*) {
  SDL_Event event{};
  event.type = bellEvent;
  SDL_PushEvent(&event);
  return 0;  // once
}

}  // namespace

struct WindowFrontend::Sdl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0;
  int textureHeight = 0;
  SDL_AudioDeviceID bell = 0;
  // No sound device could be opened: it is not looked for again. Each try
  // costs time and, with ALSA and no sound card, a screenful of complaints on
  // the standard error (an import of all frames beeps for every missing GIF).
  bool soundless = false;

  // Starts a beep; false when there is no sound device.
  bool ring() {
    if (soundless) return false;
    if (bell == 0) {
      if (SDL_WasInit(SDL_INIT_TIMER) == 0 && SDL_InitSubSystem(SDL_INIT_TIMER) != 0) return false;
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        soundless = true;
        return false;
      }
      SDL_AudioSpec want{};
      want.freq = kBellRate;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 1024;
      bell = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
      if (bell == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        soundless = true;
        return false;
      }
      SDL_PauseAudioDevice(bell, 0);
    }
    std::vector<Sint16> wave(kBellRate * kBellMilliseconds / 1000);
    // Half periods counted in whole samples would put the pitch off by a
    // few per cent; the phase is taken from the sample's time instead.
    for (std::size_t i = 0; i < wave.size(); ++i) {
      wave[i] = (i * 2 * kBellHertz / kBellRate) % 2 ? -kBellLevel : kBellLevel;
    }
    SDL_QueueAudio(bell, wave.data(), static_cast<Uint32>(wave.size() * sizeof(Sint16)));
    SDL_AddTimer(kBellMilliseconds + 100, bellTimer, nullptr);
    return true;
  }

  // Closes the sound device once the beeps queued have been played.
  void bellMayBeDone() {
    if (bell == 0) return;
    if (SDL_GetQueuedAudioSize(bell) > 0) {
      SDL_AddTimer(kBellMilliseconds, bellTimer, nullptr);
      return;
    }
    SDL_CloseAudioDevice(bell);
    bell = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  ~Sdl() {
    if (bell != 0) SDL_CloseAudioDevice(bell);
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }
};

WindowFrontend::WindowFrontend(WindowOptions options) : options_(std::move(options)) {
  // Whole pixels: the picture is only ever scaled by whole numbers (and by
  // 6/5 in height for the VGA aspect), never smoothed.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // A terminal does not keep the screen saver away; neither does the window.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A 640 x 400 picture needs no GPU: the software renderer draws straight
  // into the window's own framebuffer, and the program stays near 15 MB
  // instead of loading the GL driver (some 100 MB). SDL_RENDER_DRIVER and
  // SDL_FRAMEBUFFER_ACCELERATION in the environment still win.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SIGINT and SIGTERM stay the program's own (they remove working files and
  // end it); SDL must not turn them into a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) throw WindowUnavailable(sdlError("SDL could not start its video"));
  sdl_ = std::make_unique<Sdl>();
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (isStandIn(driver) && (asked == nullptr || *asked == '\0')) {
    // SDL falls back to drivers that show nothing when no display answers.
    sdl_.reset();
    throw WindowUnavailable("no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  const int width = kTextPixelWidth;
  const int height = options_.vgaAspect ? kTextPixelHeight * 6 / 5 : kTextPixelHeight;
  sdl_->window = SDL_CreateWindow(kProgramName, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                  SDL_WINDOW_RESIZABLE);
  if (sdl_->window == nullptr) {
    const std::string why = sdlError("SDL could not open a window");
    sdl_.reset();
    throw WindowUnavailable(why);
  }
  SDL_SetWindowMinimumSize(sdl_->window, width, height);
  sdl_->renderer = SDL_CreateRenderer(sdl_->window, -1, 0);
  if (sdl_->renderer == nullptr) {
    const std::string why = sdlError("SDL could not draw in the window");
    sdl_.reset();
    throw WindowUnavailable(why);
  }
  for (Uint32 type : kIgnoredEvents) SDL_EventState(type, SDL_IGNORE);
  if (bellEvent == 0) bellEvent = SDL_RegisterEvents(1);
  SDL_StartTextInput();
  updateTitle(nullptr);
}

WindowFrontend::~WindowFrontend() = default;

void WindowFrontend::updateTitle(const FrameCaption* viewed) {
  std::string title = kProgramName;
  // While a frame is viewed, the terminal's line of information about it;
  // else the game folder. Its bytes as the console shows them (code page
  // 437). The separator is plain ASCII: SDL's X11 driver drops a title that
  // the C locale cannot convert.
  const std::string about = viewed != nullptr ? captionText(*viewed)
                            : options_.folder ? options_.folder()
                                              : std::string();
  if (!about.empty()) title += " - ";
  for (char c : about) title += cp437Glyph(static_cast<std::uint8_t>(c));
  if (title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(sdl_->window, title_.c_str());
}

// ===========================================================================
// Events

void WindowFrontend::handle(const void* any) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(any);
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      redraw_ = true;  // resized, shown again, uncovered: draw it afresh
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      redraw_ = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode sym = event.key.keysym.sym;
      const unsigned mod = event.key.keysym.mod;
      // Ctrl-C and Ctrl-\ end a program in a terminal before it sees them;
      // here they close the window.
      if ((mod & KMOD_CTRL) && (sym == SDLK_c || sym == SDLK_BACKSLASH)) {
        closed_ = true;
        break;
      }
      const std::string bytes = terminalBytesOfKey(sym, mod);
      if (!bytes.empty()) {
        decoder_.feed(bytes, 0);
        decoder_.flush();
      }
      break;
    }
    case SDL_TEXTINPUT:
      decoder_.feed(event.text.text, 0);
      decoder_.flush();
      break;
    default:
      if (event.type == bellEvent) sdl_->bellMayBeDone();
      break;
  }
}

void WindowFrontend::pumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) handle(&event);
}

std::string WindowFrontend::nextKey(const Pc& pc, bool wait) {
  for (;;) {
    if (decoder_.hasKey()) return decoder_.takeKey();
    if (closed_) throw KeysExhausted{};
    if (!wait) {
      pumpEvents();
      if (closed_ && !decoder_.hasKey()) throw KeysExhausted{};
      return decoder_.takeKey();
    }
    present(pc);
    if (decoder_.hasKey() || closed_) continue;
    SDL_Event event;
    if (SDL_WaitEvent(&event) != 1) throw KeysExhausted{};  // the event queue itself failed
    handle(&event);
  }
}

// ===========================================================================
// Output

void WindowFrontend::present(const Pc& pc) {
  pumpEvents();
  updateTitle(pc.mode == Mode::graphics && pc.caption ? &*pc.caption : nullptr);
  composeScreen(pc, picture_);
  rasterise(picture_, raster_);
  if (redraw_ || raster_ != shown_) draw();
}

void WindowFrontend::draw() {
  if (sdl_->texture == nullptr || sdl_->textureWidth != raster_.width || sdl_->textureHeight != raster_.height) {
    if (sdl_->texture != nullptr) SDL_DestroyTexture(sdl_->texture);
    sdl_->texture = SDL_CreateTexture(sdl_->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                      raster_.width, raster_.height);
    sdl_->textureWidth = raster_.width;
    sdl_->textureHeight = raster_.height;
  }
  if (sdl_->texture == nullptr) return;
  SDL_UpdateTexture(sdl_->texture, nullptr, raster_.pixels.data(), raster_.width * 4);
  render();
  SDL_RenderPresent(sdl_->renderer);
  shown_ = raster_;
  redraw_ = false;
}

void WindowFrontend::render() {
  int outputWidth = 0, outputHeight = 0;
  SDL_GetRendererOutputSize(sdl_->renderer, &outputWidth, &outputHeight);
  SDL_SetRenderDrawColor(sdl_->renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl_->renderer);
  if (sdl_->texture == nullptr) return;
  // Both modes on the same glass, as a PC's monitor shows them: the
  // graphics screen fills the rectangle of the text screen (320 x 200 at
  // twice the text's scale), so the picture keeps its place and size on
  // Enter and back.
  const Placement p = placePicture(outputWidth, outputHeight, kTextPixelWidth, kTextPixelHeight, options_.vgaAspect);
  const SDL_Rect target{p.x, p.y, p.width, p.height};
  SDL_RenderCopy(sdl_->renderer, sdl_->texture, nullptr, &target);
}

Raster WindowFrontend::readBack() {
  // Drawn again and read before it is presented: once presented, a
  // renderer's back buffer may hold anything.
  Raster out;
  render();
  SDL_GetRendererOutputSize(sdl_->renderer, &out.width, &out.height);
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  if (SDL_RenderReadPixels(sdl_->renderer, nullptr, SDL_PIXELFORMAT_RGB888, out.pixels.data(), out.width * 4) != 0) {
    out = Raster{};
  }
  for (std::uint32_t& pixel : out.pixels) pixel &= 0xFFFFFF;
  SDL_RenderPresent(sdl_->renderer);
  return out;
}

void WindowFrontend::bell() {
  // Without a sound device the window asks the desktop for attention.
  if (!sdl_->ring()) SDL_FlashWindow(sdl_->window, SDL_FLASH_BRIEFLY);
}

}  // namespace amble
