#pragma once

#include <filesystem>

namespace nomari::bench {

// Runs `brotli -d -c <file>` with its output thrown away and waits for it:
// process start, reading the file and decoding, end to end. False when the
// program could not be started or did not succeed.
bool run_brotli_program(std::filesystem::path const& compressed_file);

}
