/*
 * Hands the command line to jack_host_main and exits with its status.
 */
#include "jack_host.h"

int main(int argc, char** argv) { return jack_host_main(argc, argv); }
