// postkeep: the desktop program.
#include "tools/http_curl.h"
#include "ui/gui_program.h"

// Under the leak checker of the sanitizer builds: the session bus library the
// window system integration loads keeps a buffer until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  postkeep::tools::installCurlHttp();
  return postkeep::ui::runGui(argc, argv);
}
