/*
 * Runs the program in process on scripted keys and an in-memory disk. The set-ups write game files
 * straight to disk, while the program reaches them through route, which a test can redirect.
 * Unless afterKeys is set, a main-loop run ends when nextKey throws KeysExhausted, which
 * runMainLoop catches.
 */
#include "testkit/rig.h"

#include "app/shell.h"
#include "peds/palettes.h"
#include "tools/fixtures/pix_builder.h"
#include "ui/panels.h"

namespace amble::testing {

std::string ScriptedFrontend::nextKey(const Pc&, bool wait) {
  if (keys.empty()) {
    // A read that does not wait gets an empty string and does not end the run, even when afterKeys
    // is set.
    if (!wait) return "";
    if (afterKeys.empty()) throw KeysExhausted{};
    return afterKeys;
  }
  std::string k = keys.front();
  keys.pop_front();
  return k;
}

void ScriptedFrontend::type(const std::string& text) {
  for (char c : text) keys.push_back(std::string(1, c));
}

void ScriptedFrontend::press(const std::vector<std::string>& keyTexts) {
  keys.insert(keys.end(), keyTexts.begin(), keyTexts.end());
}

// program gets route rather than disk, so routeFilesTo takes effect without rebuilding it.
MemoryRig::MemoryRig() : pc(&frontend), program(pc, route) {}

void MemoryRig::installGame(const std::string& gameDir) {
  loadCatalogue(program);
  program.state.gameDir = gameDir;
  program.state.pixDir = gameDir + "DATA\\PIXELMAP\\";
  disk.addDirectory(gameDir + "DATA\\PIXELMAP");
  disk.addDirectory(gameDir + "DATA\\REG\\PALETTES");
}

void MemoryRig::installDemoGame(const std::string& gameDir) {
  installGame(gameDir);
  for (int e = 1; e <= kPeds; ++e) {
    putPix(e, fixtures::pixFile(fixtures::demoFrames(program.catalogue.entry[static_cast<std::size_t>(e)].pixFile)));
  }
  disk.setFile(palettePath(program), fixtures::paletteFile(fixtures::demoPalette()));
}

// The path comes from pixDir and the catalogue, so installGame must have run first.
void MemoryRig::putPix(int entry, const std::vector<std::uint8_t>& bytes) { disk.setFile(pixPath(program, entry), bytes); }

void MemoryRig::drawMainScreen() {
  program.state.appTitle = "Amblecraft, by Norvell";
  program.state.appVersion = "v0.03";
  drawBackground(program);
  drawPedList(program);
  drawFrameList(program);
}

void MemoryRig::runMainLoop(const std::vector<std::string>& keyTexts) {
  frontend.press(keyTexts);
  try {
    mainLoop(program);
  } catch (const KeysExhausted&) {
  }
}

}  // namespace amble::testing
