/*
 * Passes the command line to PlayerMain and returns its result as the exit status.
 */
#include "shell/entry_point.h"

int main(int argc, char** argv) { return PlayerMain(argc, argv); }
