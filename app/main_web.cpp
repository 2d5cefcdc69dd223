// main_web.cpp -- the show's entry point in a web page. The flow runs as on the desktop;
// when it returns, the page says the show has ended.
#include "app/program.h"

extern "C" void KvAfterProgram();

int main() {
  const int exitCode = WinMain(nullptr, nullptr, "", 0);
  KvAfterProgram();
  return exitCode;
}
