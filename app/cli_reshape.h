// Edits of a PIX file's model from the command line (frames of another size,
// origins moved): the file held against other copies of the program, read
// into its model, and written back whole, once, with its backup made first.
#pragma once

#include <string>
#include <vector>

#include "app/cli_session.h"
#include "convert/pix_rewrite.h"
#include "peds/pix_model.h"
#include "peds/pix_reshape.h"

namespace amble::cli {

// The PIX file held from reading until it is written (or the edit is given
// up). Throws CliStop when it is busy, no regular file, read-only, or
// cannot be read.
class HeldPix {
 public:
  // On a rewrite of the file that the caller opened already (its one read
  // of the file), which must outlive this value.
  HeldPix(PixRewrite& opened, const PedFile& t);
  HeldPix(const HeldPix&) = delete;
  HeldPix& operator=(const HeldPix&) = delete;

  PixModel model;  // the file as it was read

  // Writes `edited` over the file (the backup made first, when there is
  // none): replaced whole or, on a failure, left as it was (then CliStop).
  void write(const PixModel& edited);

 private:
  const PedFile& t_;
  PixRewrite& rewrite_;
};

// "2 x 4".
std::string sizeText(int width, int height);

// A refused reshape as the message gives it: the reason, and for a size the
// layout cannot hold the nearest that works.
std::string reshapeRefusal(ShapeRefusal refusal, bool first, int width, int height);

}  // namespace amble::cli
