#pragma once

#include <QString>

// Why a FUSE mount cannot be made here, or nothing when it can: /dev/fuse must open and a mount
// of nothing at all must succeed (root, or fusermount3 for a user). The tests that mount skip
// with this reason.
QString whyNoMount();
