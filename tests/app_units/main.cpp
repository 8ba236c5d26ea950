// The main program's unit tests.
#include "../common/AppTestMain.h"

int main(int argc, char** argv) { return RunAppTests(argc, argv); }
