// main.cpp -- the show's entry point on Linux. It takes no arguments.
#include "app/program.h"

int main() { return WinMain(nullptr, nullptr, "", 0); }
