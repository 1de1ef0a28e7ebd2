// The restore verb: a PIX file from its .BAK backup.
#include "app/cli_verbs.h"

#include <ostream>

#include "app/status_words.h"
#include "convert/file_copy.h"

namespace amble::cli {

namespace {

// restoreFile does the work and this turns its outcome into words. Only `restored` returns
// normally; the others leave as a CliStop with kExitPartial. A PED given as a path needs no game
// folder, as resolvePed is told that none is required.
int runRestore(Invocation& call) {
  Session session(call.host.files());
  const PedFile t = resolvePed(call, session, call.operands[0], false);
  // Must come before siblingPath, since the backup's name is formed from the file's name and
  // extension.
  needExtension(t);
  const std::string backup = siblingPath(t.path, ".BAK");
  // Handed to restoreFile to be filled in, and read only in the lockUnusable case.
  LockProblem lock = LockProblem::none;
  int ioError = 0;
  switch (restoreFile(call.host.files(), ioError, t.path, &lock)) {
    case RestoreOutcome::restored:
      if (!call.quiet()) call.host.out() << shown(t.path) << " restored from " << shown(backup) << "\n";
      return kExitDone;
    case RestoreOutcome::noBackup:
      throw CliStop{kExitPartial, shown(backup) + ": no backup to restore " + t.label + " from; nothing changed"};
    case RestoreOutcome::backupNotRegular:
      throw CliStop{kExitPartial, shown(backup) + ": not a regular file; nothing changed"};
    case RestoreOutcome::pixNotRegular:
      throw CliStop{kExitPartial, shown(t.path) + ": not a regular file; nothing changed"};
    case RestoreOutcome::readOnly:
      throw CliStop{kExitPartial, shown(t.path) + ": read-only; nothing changed"};
    case RestoreOutcome::busy:
      throw CliStop{kExitPartial, shown(t.path) + ": busy in another copy of the program; nothing changed"};
    case RestoreOutcome::lockUnusable:
      throw CliStop{kExitPartial, shown(t.path) + ": its lock file " + lockFileName(t.path) + " " +
                                   lockProblemText(lock) + "; nothing changed"};
    // Here the file has been restored, so the message says so in place of "nothing changed", yet
    // the exit status still reports trouble.
    case RestoreOutcome::unsynced:
      throw CliStop{kExitPartial, shown(t.path) + ": restored from " + shown(backup) +
                                   ", but its folder could not be synced to the disk"};
    // Goes to the general message below the switch, as would an outcome that has no case.
    case RestoreOutcome::failed:
      break;
  }
  throw CliStop{kExitPartial, shown(t.path) + ": could not be restored from " + shown(backup) + "; left as it was"};
}

}  // namespace

VerbRule restoreVerb() {
  return {"restore", "PED", "the PIX file from its .BAK backup", {}, 1, 1, runRestore};
}

}  // namespace amble::cli
