// postkeep: the desktop program.
#include "tools/http_curl.h"
#include "ui/gui_program.h"

int main(int argc, char** argv) {
  postkeep::tools::installCurlHttp();
  return postkeep::ui::runGui(argc, argv);
}
