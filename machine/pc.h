// The PC the program runs on: an 80 x 25 colour text console, a keyboard and
// the VGA 320 x 200 256-colour mode, kept as plain data. A front-end (host/)
// shows this state and feeds it keys; tests read it directly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace amble {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kScrollRows = 24;  // rows 1-24 form the text area
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr std::size_t kFramebufferSize = 65536;

// Key texts as the program sees them: "" for no key, one character for an
// ordinary key, and a NUL followed by the scan code for an extended key.
namespace key {
constexpr char enter = 13;
constexpr char escape = 27;
constexpr char ctrlE = 5;
constexpr char ctrlI = 9;  // also Tab
constexpr char backspace = 8;
constexpr char up = 72, down = 80, left = 75, right = 77, home = 71, end = 79;
inline std::string extended(char scan) { return std::string{'\0', scan}; }
}  // namespace key

struct Cell {
  std::uint8_t ch = ' ';    // code page 437
  std::uint8_t attr = 0x07; // background << 4 | foreground
  bool operator==(const Cell&) const = default;
};

struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;  // 0-63 each, as the DAC holds them
  bool operator==(const Rgb6&) const = default;
};

class Pc;

// What a front-end provides. Keys are key texts as above.
class Frontend {
 public:
  virtual ~Frontend() = default;
  // The next key; with wait set, blocks until there is one (after showing the
  // screen). Without it returns "" when no key is waiting.
  virtual std::string nextKey(const Pc& pc, bool wait) = 0;
  // Shows the current state (called when the program has drawn something
  // worth seeing before a longer piece of work, and before every wait).
  virtual void present(const Pc& pc) = 0;
  virtual void bell() = 0;
};

enum class Mode { text, graphics };

// The frame the graphics screen shows, for a line of information that a
// front-end may show beside the picture. It is not part of the PC: nothing
// the PC shows depends on it.
struct FrameCaption {
  std::string entry;  // the catalogue entry's name
  int number = 0;     // the frame's place in the list, from 1
  int count = 0;      // frames in the list
  std::string name;   // the frame's name (code page 437)
  int width = 0;
  int height = 0;
  bool unreadable = false;  // a read of its file failed: nothing of it is shown
  bool operator==(const FrameCaption&) const = default;
};

class Pc {
 public:
  explicit Pc(Frontend* frontend = nullptr);

  // --- text console -------------------------------------------------------
  void setTextMode();
  void setColor(int foreground, int background = -1);
  void locate(int row, int column);
  void printText(std::string_view text, bool lineEnd);
  void clearScreen();
  std::string inputLine(std::string_view prompt);

  // --- keyboard -----------------------------------------------------------
  std::string readKey();  // never waits
  std::string waitKey();  // the next key, waiting for it
  void beep();

  // --- VGA ----------------------------------------------------------------
  void setGraphicsMode();
  // The same mode switch over a picture already drawn into the framebuffer
  // as the switch's clearing would have left it: the framebuffer is kept.
  void setGraphicsModeOver();
  void dacSetIndex(int index);
  // An entry changes when its blue component arrives; the index then moves
  // on, wrapping from 255 to 0. Inline: colour tables are loaded a byte at a
  // time.
  // Blue is taken from the value, not read back from the latch, and the
  // entry is written a component at a time: reading freshly stored latch
  // bytes back as one word stalls the processor on every entry.
  void dacWrite(int value) {
    const auto component = static_cast<std::size_t>(dacComponent);
    const auto v = static_cast<std::uint8_t>(value & 63);
    dacLatch[component] = v;
    if (component == 2) {
      Rgb6& entry = dac[static_cast<std::size_t>(dacIndex)];
      entry.r = dacLatch[0];
      entry.g = dacLatch[1];
      entry.b = v;
      dacIndex = (dacIndex + 1) & 255;
      dacComponent = 0;
    } else {
      dacComponent = static_cast<int>(component) + 1;
    }
  }
  // A run of writes to the data port, each 8-bit colour byte reduced to the
  // DAC's 6 bits (value / 4) on the way, as a colour table is loaded.
  void dacWriteColours(const std::uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    // Whole entries while the latch is empty.
    if (dacComponent == 0) {
      for (; i + 3 <= count; i += 3) {
        dac[static_cast<std::size_t>(dacIndex)] =
            Rgb6{static_cast<std::uint8_t>(bytes[i] >> 2), static_cast<std::uint8_t>(bytes[i + 1] >> 2),
                 static_cast<std::uint8_t>(bytes[i + 2] >> 2)};
        dacIndex = (dacIndex + 1) & 255;
      }
    }
    for (; i < count; ++i) dacWrite(bytes[i] / 4);
  }
  void fillRect(int x1, int y1, int x2, int y2, int colour);

  // Shows the state on the front-end, if any.
  void present();

  // Numbers as the console prints them: a blank or "-", the digits, a blank;
  // reals with at most 7 significant digits, no trailing zeros, no leading
  // zero (" .5 ").
  static std::string formatNumber(double value);

  // Columns of the console in the current mode (40 on the graphics screen).
  int columns() const { return mode == Mode::text ? kColumns : kScreenWidth / 8; }
  Cell& cell(int row, int column) { return text[(row - 1) * kColumns + (column - 1)]; }
  const Cell& cell(int row, int column) const { return text[(row - 1) * kColumns + (column - 1)]; }
  // The characters of one row (1-based), for tests.
  std::string rowText(int row) const;

  // --- state, as plain data ----------------------------------------------
  Mode mode = Mode::text;
  std::array<Cell, kRows * kColumns> text{};
  int cursorRow = 1;
  int cursorColumn = 1;  // kColumns + 1 when a wrap is pending
  bool lineInput = false;  // inputLine is editing a line: the cursor shows
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  std::array<std::uint8_t, kFramebufferSize> framebuffer{};
  std::array<Rgb6, 256> dac{};
  int dacIndex = 0;
  int dacComponent = 0;
  std::array<std::uint8_t, 3> dacLatch{};
  long beeps = 0;
  Frontend* frontend = nullptr;
  // Set by the frame viewer, cleared by the switch to the graphics mode.
  std::optional<FrameCaption> caption;

 private:
  void newLine();
  void scroll();
  void putChar(std::uint8_t ch);
};

// The standard VGA 256-colour palette loaded by the mode switch.
const std::array<Rgb6, 256>& defaultVgaPalette();

// Thrown by a front-end that has no more keys to give (a scripted test run
// that has used up its keys, or a terminal that has gone away).
struct KeysExhausted {};

}  // namespace amble
