// Shared by the fuzz targets: a quiet console and the answers from memory.
#pragma once

#include <string_view>

// Connects the console and report streams to /dev/null and the answers to
// the given bytes, for one input of a fuzz target.
void QUIET_STREAMS(std::string_view answers);
