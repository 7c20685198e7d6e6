// postkeep: the desktop program.
#include "editors/register.h"
#include "tools/http_curl.h"
#include "ui/gui_program.h"
#include "ui/viewers.h"

// Under the leak checker of the sanitizer builds: the session bus library the
// window system integration loads keeps a buffer until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  postkeep::tools::installCurlHttp();
  postkeep::ui::registerViewers();
  postkeep::editors::registerEditors();
  return postkeep::ui::runGui(argc, argv);
}
