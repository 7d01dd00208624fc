#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace nomari::test {

// A key pair made by the minisign program (without a password) in `folder`.
struct MinisignKeyPair {
    std::filesystem::path public_key_file;
    std::filesystem::path secret_key_file;

    static MinisignKeyPair generate(std::filesystem::path const& folder, std::string const& name);

    // The public key file's text in base64, as the build configuration holds it.
    std::string public_key_base64() const;
};

enum class SignatureAlgorithm { Prehashed, Legacy };

// Signs `file` with the minisign program and returns the base64 text of the
// whole signature file, as a manifest carries it.
std::string minisign_sign(std::filesystem::path const& file, MinisignKeyPair const& key, SignatureAlgorithm algorithm,
    std::string const& trusted_comment = "test release");

// Every path under `folder` with its kind and, for files, its bytes: two
// snapshots are equal only if the folder came through byte for byte.
std::map<std::string, std::string> folder_snapshot(std::filesystem::path const& folder);

std::string base64_encode(std::string const& bytes);
std::string read_file(std::filesystem::path const& path);
void write_file(std::filesystem::path const& path, std::string const& content);
// One shell word holding `text` exactly.
std::string shell_word(std::string const& text);
// Runs a command line with /bin/sh; throws when it fails.
void run_shell(std::string const& command);

// The repository's own folder, for the release tool.
std::filesystem::path source_dir();

}
