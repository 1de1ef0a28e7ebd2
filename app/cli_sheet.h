// Sprite sheets on the command line: export PED --sheet writes every frame
// into one picture with its description; import PED --sheet FILE takes the
// frames whose pixels changed back, in one rewrite.
#pragma once

#include "app/cli_session.h"

namespace amble::cli {

int exportSheet(Invocation& call, Session& session, const PedFile& t, const PixFrames& all);
// export PED --animation: the frames (--frames A-B) placed by their origins
// on one canvas, as <PIX base>.anim.gif, looping, --fps N a second.
int exportAnimation(Invocation& call, Session& session, const PedFile& t, const PixFrames& all);
int importSheet(Invocation& call, Session& session, const PedFile& t, const PixFrames& all, const std::string& file);

}  // namespace amble::cli
