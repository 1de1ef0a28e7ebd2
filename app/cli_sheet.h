// Sprite sheets on the command line: export PED --sheet writes every frame
// into one picture with its description; import PED --sheet FILE takes the
// frames whose pixels (or, with --resize, sizes) changed back, in one
// rewrite.
#pragma once

#include "app/cli_session.h"
#include "convert/pix_rewrite.h"

namespace amble::cli {

// `model` is the file as framesRead read it (or none): the frames' pixels
// come from it.
int exportSheet(Invocation& call, Session& session, const PedFile& t, const PixFrames& all,
                const std::optional<PixModel>& model);
// export PED --animation: the frames (--frames A-B) placed by their origins
// on one canvas, as <PIX base>.anim.gif, looping, --fps N a second.
int exportAnimation(Invocation& call, Session& session, const PedFile& t, const PixFrames& all,
                    const std::optional<PixModel>& model);
// import PED --sheet FILE [--resize]: every frame whose pixels changed, in
// one rewrite; with --resize a cell of another size gives its frame that size.
// `rewrite` is the PIX file's, opened already (the file is read once);
// `unheld`, when it could not be held, the file as framesRead read it.
int importSheet(Invocation& call, Session& session, PixRewrite& rewrite, const std::optional<PixModel>& unheld,
                const PedFile& t, const std::string& file);

}  // namespace amble::cli
