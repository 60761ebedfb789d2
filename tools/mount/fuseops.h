#pragma once

// The table of FUSE operations that hands each request to a CartridgeFs (the private data of
// the FUSE context), with the paths read as volume names.

#define FUSE_USE_VERSION 31
#include <fuse.h>

struct fuse_operations cartridgeOperations();
