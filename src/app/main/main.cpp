/*
 * Passes the arguments on and returns the result as exit code.
 */
#include "app/cli.h"

int main(int argc, char** argv) { return velkaro::RunCommandLine(argc, argv); }
