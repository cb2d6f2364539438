#pragma once

#include "link/MemoryMap.h"

#include <QByteArray>
#include <array>

// The 27 configuration blocks, index 1..BlockCount (index 0 unused).
using TBlockSet = std::array<QByteArray, BlockCount + 1>;
