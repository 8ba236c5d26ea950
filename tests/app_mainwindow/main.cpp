// Runs the main-window tests on a fixed offscreen screen.
#include "../common/AppTestMain.h"

int main(int argc, char** argv) { return RunAppTests(argc, argv, true); }
