#pragma once

#include <QString>

// BYTES in the units people read (e.g. "56.0 MiB"), with the numbers of the user's locale.
QString humanSize(quint64 bytes);
