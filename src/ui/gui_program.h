// The desktop program: the same start-up as postkeep-cli, then the main
// window and its event loop.
//
//   postkeep [--home DIR] [/D] [/T]
//
// DIR is the program folder (default: the current folder), which becomes the
// working directory: Config.ini, the configuration tables, postkeep.ini and
// the debug log live there. Only the first two characters of a switch count,
// in any case.
#pragma once

namespace postkeep::ui {

// Runs the program; returns its exit code (0 after the window was closed or
// when another copy was brought to the front, 1 when the connectivity check
// failed or the program folder is missing, the code of an ended start-up).
int runGui(int& argc, char** argv);

}  // namespace postkeep::ui
