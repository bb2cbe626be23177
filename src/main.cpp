// The nuq executable.
#include "core/cmd.h"

int main(int argc, char** argv) { return nuq_main(argc, argv); }
