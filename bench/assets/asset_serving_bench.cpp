// Serving the largest embedded asset: the product decompresses every asset
// per request, so a request for the biggest font pays for a whole decode.
// This times that request against the `brotli` program and the library's
// one-shot call on the same compressed bytes, alternating the three in every
// round, and prints the ratio to the program.

#include "brotli_program_run.hpp"
#include "timing.hpp"

#include "assets/asset_response.hpp"
#include "assets/asset_table.hpp"

#include <brotli/decode.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using namespace nomari;
using bench::Seconds;

constexpr std::string_view largest_asset_key = "/fonts/NotoSansJP-VF.ttf";
constexpr std::string_view page_origin = "bench://localhost";
constexpr double goal_ratio = 1.1;
constexpr int default_rounds = 21;

// A private folder for the compressed file, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "nomari-asset-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TemporaryFolder()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::optional<assets::AssetEntry> find_entry(assets::AssetTable const& table, std::string_view key)
{
    for (auto const& entry : table.entries()) {
        if (entry.key == key)
            return entry;
    }
    return std::nullopt;
}

bool write_file(std::filesystem::path const& path, std::span<std::uint8_t const> bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The library at its best: one call into a buffer of exactly the right size,
// allocated per call as a request would.
bool decode_one_shot(std::span<std::uint8_t const> compressed, std::size_t decoded_size)
{
    std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[decoded_size]);
    std::size_t size = decoded_size;
    return BrotliDecoderDecompress(compressed.size(), compressed.data(), &size, output.get()) == BROTLI_DECODER_RESULT_SUCCESS
        && size == decoded_size;
}

std::string request_url()
{
    return std::string(page_origin) + std::string(largest_asset_key);
}

double milliseconds(Seconds value) { return value.count() * 1000.0; }

}

int main(int argc, char** argv)
{
    int const rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : default_rounds;

    assets::AssetTable const table = assets::embedded_asset_table();
    auto const entry = find_entry(table, largest_asset_key);
    if (!entry) {
        std::fprintf(stderr, "the embedded table holds no %s\n", std::string(largest_asset_key).c_str());
        return 1;
    }

    TemporaryFolder folder;
    auto const compressed_file = folder.path() / "asset.br";
    if (folder.path().empty() || !write_file(compressed_file, entry->compressed)) {
        std::fprintf(stderr, "could not write the compressed bytes to a temporary file\n");
        return 1;
    }

    // One untimed pass of each: it checks that all three decode the same
    // bytes and brings the file and the program into the page cache.
    std::string const url = request_url();
    auto const first = assets::answer_asset_request(table, page_origin, url);
    if (first.status != 200) {
        std::fprintf(stderr, "the product did not serve %s\n", url.c_str());
        return 1;
    }
    std::size_t const decoded_size = first.body.size();
    if (!decode_one_shot(entry->compressed, decoded_size) || !bench::run_brotli_program(compressed_file)) {
        std::fprintf(stderr, "the baselines could not decode the same bytes (is `brotli` on PATH?)\n");
        return 1;
    }

    std::vector<Seconds> product, program, library;
    bool failed = false;
    for (int round = 0; round < rounds; ++round) {
        // Rotating the order keeps any drift of the shared machine from
        // always landing on the same contender.
        for (int turn = 0; turn < 3; ++turn) {
            switch ((round + turn) % 3) {
            case 0:
                product.push_back(bench::time_once([&] {
                    auto response = assets::answer_asset_request(table, page_origin, url);
                    failed |= response.body.size() != decoded_size;
                }));
                break;
            case 1:
                program.push_back(bench::time_once([&] { failed |= !bench::run_brotli_program(compressed_file); }));
                break;
            case 2:
                library.push_back(bench::time_once([&] { failed |= !decode_one_shot(entry->compressed, decoded_size); }));
                break;
            }
        }
    }
    if (failed) {
        std::fprintf(stderr, "a timed decode failed\n");
        return 1;
    }

    auto const product_median = bench::median(product);
    auto const program_median = bench::median(program);
    auto const library_median = bench::median(library);
    std::printf("asset: %s, %zu bytes compressed, %zu bytes decoded, %d rounds (medians)\n",
        std::string(largest_asset_key).c_str(), entry->compressed.size(), decoded_size, rounds);
    std::printf("  product request (answer_asset_request): %8.2f ms\n", milliseconds(product_median));
    std::printf("  brotli -d -c (process, end to end):     %8.2f ms\n", milliseconds(program_median));
    std::printf("  BrotliDecoderDecompress (one shot):     %8.2f ms\n", milliseconds(library_median));
    std::printf("versus the library's one-shot call: %.2f\n", product_median / library_median);
    std::printf("asset serving ratio: %.2f (goal <= %.1f)\n", product_median / program_median, goal_ratio);
    return 0;
}
