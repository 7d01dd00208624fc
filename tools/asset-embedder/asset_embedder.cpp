// Usage: nomari_asset_embedder <dist-dir> <out-dir> [<brotli-quality>]
//
// Compresses every file below <dist-dir> on its own with Brotli (at the
// highest quality unless told otherwise) into
// <out-dir>/blobs/, and writes <out-dir>/asset_table.S, which pulls the
// blobs in with .incbin and defines the table the program serves from:
//   nomari_asset_table: { key pointer, key length, data pointer, data length }[]
//   nomari_asset_count: the number of entries
// Keys are the files' paths below <dist-dir> with a leading "/".

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(fs::path const& path)
{
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

bool write_file_if_changed(fs::path const& path, std::string const& content)
{
    // An identical file is left untouched and counts as success, so its modification time stays as
    // it was.
    if (fs::exists(path) && read_file(path) == content)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

bool compress(std::string const& input, int quality, std::string& output)
{
    // The bound is 0 when it would overflow. Then input size plus 1024 is tried, and compression
    // fails if that is too small.
    size_t size = BrotliEncoderMaxCompressedSize(input.size());
    if (size == 0)
        size = input.size() + 1024;
    output.resize(size);
    auto const* in = reinterpret_cast<uint8_t const*>(input.data());
    auto* out = reinterpret_cast<uint8_t*>(output.data());
    // size goes in as the buffer capacity and comes back as the compressed length, which the next
    // resize trims the output to.
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(), in, &size, out))
        return false;
    output.resize(size);
    return true;
}

// Assembler string literal: printable ASCII as is, everything else octal.
std::string assembler_bytes(std::string const& text)
{
    std::ostringstream out;
    out << '"';
    for (unsigned char c : text) {
        // Quote and backslash are escaped too, since either would end or change the literal. For
        // example, '"' becomes \042 and a newline becomes \012.
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
            out << c;
        else {
            char buffer[8];
            // There are always three octal digits, so a digit that follows is not read into the
            // escape. Byte 9 followed by '1' gives \0111, which is \011 and then 1.
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out << buffer;
        }
    }
    out << '"';
    return out.str();
}

}

int main(int argc, char** argv)
{
    int quality = BROTLI_MAX_QUALITY;
    // The quality is checked before the argument count, and only when exactly four arguments are
    // given.
    if (argc == 4) {
        std::string const text = argv[3];
        char* end = nullptr;
        long const value = std::strtol(text.c_str(), &end, 10);
        // Any trailing character after the number, as in "9x", is rejected. Empty text is tested
        // on its own because strtol would leave end at the terminator.
        if (text.empty() || *end != '\0' || value < BROTLI_MIN_QUALITY || value > BROTLI_MAX_QUALITY) {
            std::cerr << "nomari_asset_embedder: the quality must be a number from " << BROTLI_MIN_QUALITY << " to "
                      << BROTLI_MAX_QUALITY << "\n";
            return 2;
        }
        quality = static_cast<int>(value);
    }
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: nomari_asset_embedder <dist-dir> <out-dir> [<brotli-quality>]\n";
        return 2;
    }
    fs::path const dist = fs::absolute(argv[1]);
    fs::path const out_dir = fs::absolute(argv[2]);
    // Also creates out_dir itself if it is missing.
    fs::create_directories(out_dir / "blobs");

    std::vector<fs::path> files;
    for (auto const& entry : fs::recursive_directory_iterator(dist))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    // Directory order is unspecified. Sorting fixes each file's index, so the same tree yields the
    // same blobs and assembly and unchanged files are not rewritten.
    std::sort(files.begin(), files.end());

    std::ostringstream assembly;
    assembly << "    .section .rodata.nomari_assets,\"a\"\n";
    std::ostringstream table;
    size_t index = 0;
    for (auto const& file : files) {
        // generic_string uses '/' on every platform, so dist/js/app.js gives the key "/js/app.js".
        std::string key = "/" + fs::relative(file, dist).generic_string();
        std::string compressed;
        if (!compress(read_file(file), quality, compressed)) {
            std::cerr << "nomari_asset_embedder: cannot compress " << file << "\n";
            return 1;
        }
        // Blobs are named by index, not by key, so paths never become file names. The third file,
        // for example, goes to blobs/2.br.
        fs::path blob = out_dir / "blobs" / (std::to_string(index) + ".br");
        if (!write_file_if_changed(blob, compressed)) {
            std::cerr << "nomari_asset_embedder: cannot write " << blob << "\n";
            return 1;
        }
        // The absolute path is escaped so that any character in it survives. The labels around
        // .incbin mark where the data starts and ends.
        assembly << "nomari_asset_data_" << index << ":\n"
                 << "    .incbin " << assembler_bytes(blob.string()) << "\n"
                 << "nomari_asset_data_end_" << index << ":\n"
                 << "nomari_asset_key_" << index << ":\n"
                 << "    .ascii " << assembler_bytes(key) << "\n";
        // Each entry is four 8-byte words. The data length is computed by the assembler as end
        // label minus start label.
        table << "    .quad nomari_asset_key_" << index << ", " << key.size()
              << ", nomari_asset_data_" << index
              << ", nomari_asset_data_end_" << index << " - nomari_asset_data_" << index << "\n";
        ++index;
    }
    // The table holds addresses, so it lives in a relocatable read-only section.
    assembly << "    .section .data.rel.ro.nomari_assets,\"aw\"\n"
             << "    .balign 8\n"
             << "    .globl nomari_asset_table\n"
             << "nomari_asset_table:\n"
             << table.str()
             << "    .globl nomari_asset_count\n"
             << "nomari_asset_count:\n"
             << "    .quad " << index << "\n"
             << "    .section .note.GNU-stack,\"\",@progbits\n";

    // The table is written after every blob exists, and only when its text has changed.
    if (!write_file_if_changed(out_dir / "asset_table.S", assembly.str())) {
        std::cerr << "nomari_asset_embedder: cannot write the table\n";
        return 1;
    }
    return 0;
}
