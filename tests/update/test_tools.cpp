/*
 * Small helpers for the updater tests: reading and writing files, snapshotting a folder, quoting
 * for /bin/sh, base64, and driving the minisign program to make keys and signatures. Key
 * generation and signing build shell commands from paths quoted with shell_word and run them
 * through run_shell, which throws on a non-zero status. Their output files are then read back and
 * base64-encoded.
 */
#include "test_tools.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nomari::test {

namespace fs = std::filesystem;

void run_shell(std::string const& command)
{
    // std::system returns non-zero both when the shell cannot run and when the command exits with
    // a failure.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
}

std::string read_file(fs::path const& path)
{
    std::ifstream stream(path, std::ios::binary);
    // A missing file gives an empty string rather than an error.
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> folder_snapshot(fs::path const& folder)
{
    std::map<std::string, std::string> found;
    for (auto const& item : fs::recursive_directory_iterator(folder)) {
        // Keys are paths relative to the folder, so snapshots of the same tree in different places
        // compare equal.
        auto const name = item.path().lexically_relative(folder).string();
        found[name] = item.is_regular_file() ? "file:" + read_file(item.path()) : "not a file";
    }
    return found;
}

void write_file(fs::path const& path, std::string const& content)
{
    std::ofstream stream(path, std::ios::binary);
    stream << content;
    if (!stream)
        throw std::runtime_error("cannot write " + path.string());
}

std::string shell_word(std::string const& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string base64_encode(std::string const& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    std::size_t i = 0;
    // Whole groups of three bytes become four characters each.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8)
            | static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : { 18, 12, 6, 0 })
            encoded += alphabet[(v >> shift) & 63];
    }
    // When one or two bytes remain, padding fills out four characters: "a" encodes as YQ== and
    // "ab" as YWI=.
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        encoded += alphabet[(v >> 18) & 63];
        encoded += alphabet[(v >> 12) & 63];
        encoded += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        encoded += '=';
    }
    return encoded;
}

MinisignKeyPair MinisignKeyPair::generate(fs::path const& folder, std::string const& name)
{
    MinisignKeyPair pair { folder / (name + ".pub"), folder / (name + ".key") };
    // -W makes a key without a password, so no prompt blocks the test.
    run_shell("minisign -G -W -p " + shell_word(pair.public_key_file.string()) + " -s "
        + shell_word(pair.secret_key_file.string()) + " >/dev/null");
    return pair;
}

std::string MinisignKeyPair::public_key_base64() const { return base64_encode(read_file(public_key_file)); }

std::string minisign_sign(fs::path const& file, MinisignKeyPair const& key, SignatureAlgorithm algorithm,
    std::string const& trusted_comment)
{
    auto signature_file = file.string() + ".minisig";
    // Removing any earlier signature makes sure the file read afterwards is the one this call
    // wrote.
    fs::remove(signature_file);
    // -l asks minisign for a legacy signature. Without it, minisign signs a hash of the file.
    run_shell(std::string("minisign -S ") + (algorithm == SignatureAlgorithm::Legacy ? "-l " : "") + "-s "
        + shell_word(key.secret_key_file.string()) + " -m " + shell_word(file.string()) + " -x "
        + shell_word(signature_file) + " -t " + shell_word(trusted_comment) + " >/dev/null");
    return base64_encode(read_file(signature_file));
}

// The folder comes from the compile-time macro NOMARI_SOURCE_DIR.
fs::path source_dir() { return NOMARI_SOURCE_DIR; }

}
