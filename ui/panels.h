// The main screen: title line, pedestrian list, frame-name list, key legend
// and status row.
#pragma once

#include <string_view>

#include "peds/program.h"

namespace amble {

void drawBackground(Program& program);
void drawPedList(Program& program);
void drawFrameList(Program& program);
void showStatus(Program& program, std::string_view text);
void clearStatus(Program& program);

}  // namespace amble
