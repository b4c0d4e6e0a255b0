#pragma once
// `orvane-player --export DIR ...`: the export with no window, for a whole library or a list.

#include "app/command_line.h"

namespace orvane {

// Runs the export the command line asks for and returns the exit status: 0 when every file was
// written, 1 when some failed (each named once on standard error) or the export was
// interrupted, 2 when the play-list file cannot be read. On a terminal a progress line on
// standard error is rewritten as the export goes.
int RunExportCommand(const CommandLine& parsed);

}  // namespace orvane
