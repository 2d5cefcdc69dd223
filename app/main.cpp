// main.cpp -- the show's entry point on every platform (on Windows, mingw's start-up
// calls it too). It takes no arguments.
#include "app/program.h"

int main() { return WinMain(nullptr, nullptr, "", 0); }
