// flashkeep-proxy: serves a cartridge (a virtual one kept in an image file, or a real one on USB)
// over TCP in the protocol of Flashkeep's remote transport.

#include "proxyprogram.h"

int main(int argc, char **argv)
{
    return runProxyProgram(argc, argv);
}
