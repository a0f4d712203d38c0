// qor --serve: the options of the component server and starting it (docs/component.md).
#pragma once

namespace qor::cli {

// Runs `qor --serve ...` (argv[1] is "--serve"); the exit status.
int serve_command(int argc, char** argv);

}  // namespace qor::cli
