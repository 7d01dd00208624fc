// Checking and installing an update of about 100 MB: the product's signature
// check (read from the file a block at a time) and installation (unpacked
// from the file) against `minisign -Vm` plus `tar xzf` on the same archive,
// alternating in every round, with the peak memory growth of this process
// while the product works. A third contender is the whole update through the
// updater, its download from a loopback server included, for the memory a
// real update costs. Prints the time ratio and the largest growth seen.

#include "loopback_file_server.hpp"
#include "timing.hpp"

#include "nomari/build_config.hpp"
#include "platform/privileged_shell.hpp"
#include "platform/process_launcher.hpp"
#include "update/bundle_installer.hpp"
#include "update/file_operations.hpp"
#include "update/minisign.hpp"
#include "update/updater.hpp"
#include "update/work_folder.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace nomari;
using bench::Seconds;

// Both goals are only printed beside the results; the exit status does not depend on them.
constexpr double goal_ratio = 1.3;
constexpr double goal_growth_mb = 32;
constexpr int default_rounds = 5;
// Decimal: 100,000,000 bytes, which the progress line prints as 100 MB and which the untimed check
// compares file sizes against.
constexpr std::size_t payload_bytes = 100 * 1000 * 1000;
// The installed bundle is made with this version, while the packed and served release says 9.0.0.
constexpr char const* running_version = "0.1.0";

// A private folder for everything the benchmark writes, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        // mkdtemp fills in the XXXXXX in place; if it fails the path stays empty, and main then
        // does not prepare anything.
        std::string pattern = (fs::temp_directory_path() / "nomari-update-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TemporaryFolder()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove_all(m_path, ignored);
        }
    }
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;
    fs::path const& path() const { return m_path; }

private:
    fs::path m_path;
};

bool write_text(fs::path const& path, std::string const& text)
{
    // False when the file could not be opened or the write failed.
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::string read_text(fs::path const& path)
{
    // Reads every byte of the file; a missing file yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

bool run(std::vector<std::string> const& arguments)
{
    auto status = platform::spawn_and_wait(arguments);
    return status.ok() && status.value() == 0;
}

// A bundle as the packer makes it: the executable, the marker and, in the
// new version, a payload that gzip cannot shrink.
bool make_app(fs::path const& folder, std::string const& version, std::size_t payload)
{
    fs::create_directories(folder);
    bool ok = write_text(folder / ".nomari-bundle", std::string(build_config::bundle_identifier) + "\n")
        && write_text(folder / "nomari", "#!/bin/sh\necho " + version + "\n");
    // The owner may read, write and run the script; group and others may only run it (mode 0711).
    fs::permissions(folder / "nomari", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    if (payload == 0 || !ok)
        return ok;
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::ofstream out(folder / "payload.bin", std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t written = 0; written < payload && random && out; written += block.size()) {
        // The last block is cut short: 100,000,000 bytes are 95 full blocks of 1,048,576 bytes
        // (99,614,720) and one of 385,280.
        auto size = static_cast<std::streamsize>(std::min(block.size(), payload - written));
        random.read(block.data(), size);
        out.write(block.data(), size);
    }
    return static_cast<bool>(out);
}

std::string base64(std::string const& bytes)
{
    // The encoded length counts the terminating NUL, which the resize below drops: 3 input bytes
    // give 4 characters plus NUL, so 5, cut to 4.
    std::string encoded(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<unsigned char const*>(bytes.data()),
        bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(encoded.size() - 1);
    return encoded;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kib(std::string const& field)
{
    std::ifstream status("/proc/self/status");
    // Lines read like "VmRSS:     51234 kB"; atol skips the blanks after the colon and stops at "
    // kB". -1 means the field was not found.
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

struct Measured {
    Seconds time {};
    long growth_kib { 0 };
};

// Times `work` and reads how far this process's resident memory peaked above
// where it stood before (the peak is reset first).
Measured measure(std::function<void()> const& work)
{
    // On Linux, writing 5 to clear_refs resets the peak resident size VmHWM to the current one, so
    // the peak read afterwards belongs to this work.
    std::ofstream("/proc/self/clear_refs") << "5";
    long const before = status_kib("VmRSS");
    Measured measured;
    measured.time = bench::time_once(work);
    // Peak during the work minus the size before it: 40,000 kB before and a 60,480 kB peak give
    // 20,480 kB, printed as 20.0 MB.
    measured.growth_kib = status_kib("VmHWM") - before;
    return measured;
}

double milliseconds(Seconds value)
{
    return value.count() * 1000.0;
}
double megabytes(long kib)
{
    return static_cast<double>(kib) / 1024.0;
}

struct Setup {
    fs::path archive;
    fs::path public_key;
    std::string signature;
    std::string public_key_base64;
};

std::optional<Setup> prepare(fs::path const& root)
{
    // Builds the 9.0.0 release with its payload, packs it with tar czf, makes a key pair without a
    // password and signs the archive into archive.minisig; any failed step gives nullopt.
    Setup setup;
    auto release = root / "release";
    setup.archive = root / "nomari-9.0.0.tar.gz";
    setup.public_key = root / "bench.pub";
    auto secret_key = root / "bench.key";
    if (!make_app(release / "No.mari", "9.0.0", payload_bytes)
        || !run({ "tar", "czf", setup.archive.string(), "-C", release.string(), "No.mari" })
        || !run({ "sh", "-c", "minisign -G -W -p \"$0\" -s \"$1\" >/dev/null", setup.public_key.string(),
            secret_key.string() })
        || !run({ "minisign", "-S", "-s", secret_key.string(), "-m", setup.archive.string() }))
        return std::nullopt;
    // Only the archive is used from here on, so the unpacked release is removed to free its 100
    // MB.
    fs::remove_all(release);
    setup.signature = base64(read_text(setup.archive.string() + ".minisig"));
    setup.public_key_base64 = base64(read_text(setup.public_key));
    return setup;
}

}

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number and max raises it, so any argument means at least
    // one round.
    int const rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : default_rounds;
    if (sodium_init() < 0)
        return 1;
    TemporaryFolder folder;
    auto const root = folder.path();
    std::printf("packing and signing a %zu MB update ...\n", payload_bytes / 1000 / 1000);
    auto setup = root.empty() ? std::nullopt : prepare(root);
    if (!setup) {
        std::fprintf(stderr, "could not pack and sign the update (are tar, gzip and minisign on PATH?)\n");
        return 1;
    }
    // Forked before the updater starts any thread.
    bench::LoopbackFileServer server(R"({"version":"9.0.0","url":"{{origin}}/nomari-9.0.0.tar.gz","signature":")"
            + setup->signature + "\"}",
        setup->archive);
    // running() is false when the listener could not be set up or the fork failed, both of which
    // leave the child id at -1.
    if (!server.running()) {
        std::fprintf(stderr, "could not start the loopback server\n");
        return 1;
    }

    auto const key = update::MinisignPublicKey::decode(setup->public_key_base64);
    auto const bundle = root / "Apps" / "No.mari";
    auto const unpacked = root / "unpacked";
    // The installed bundle starts as the 0.1.0 app with no payload, so a 100 MB payload.bin in it
    // afterwards shows that an install happened.
    if (!key.ok() || !make_app(bundle, running_version, 0)) {
        std::fprintf(stderr, "could not set up the installed bundle\n");
        return 1;
    }
    update::SystemFileOperations files;
    auto shell = platform::make_privileged_shell();

    bool failed = false;
    auto product = [&] {
        auto work = update::UpdateWorkFolder::create(bundle);
        // A failed work folder's error is carried in done, so the one check below reports
        // whichever step failed first; installing runs only after the signature check passes.
        auto done = work.ok() ? update::verify_minisign_file(setup->archive, setup->signature, key.value())
                              : Result<void>(work.error());
        if (done.ok())
            done = update::install_bundle(setup->archive, work.value(), bundle, files, *shell);
        if (!done.ok()) {
            // failed is only ever set, never cleared, so one failure in any run fails the whole
            // benchmark.
            std::fprintf(stderr, "check and install failed: %s\n", done.error().text.c_str());
            failed = true;
        }
    };
    std::vector<Seconds> minisign_times, tar_times;
    auto programs = [&] {
        // Each program gets its own list for the breakdown line, while the round loop times both
        // together.
        minisign_times.push_back(bench::time_once([&] {
            failed |= !run({ "minisign", "-Vm", setup->archive.string(), "-p", setup->public_key.string(), "-q" });
        }));
        tar_times.push_back(bench::time_once([&] {
            // tar writes into unpacked, which is emptied before each run so that every extraction
            // starts from an empty folder.
            failed |= !run({ "tar", "xzf", setup->archive.string(), "-C", unpacked.string() });
        }));
    };
    auto whole_update = [&] {
        auto updater
            = update::Updater::create({ { server.origin() + "/desktop/latest.json" }, setup->public_key_base64, true },
                running_version, bundle / "nomari");
        // A failed create is turned into a failed check so that a single branch below handles
        // both.
        auto checked = updater.ok() ? updater.value()->check() : Result<nlohmann::json>(updater.error());
        // Only a JSON object is treated as an offer and its rid passed on; any other answer
        // becomes the error "no update offered".
        auto done = checked.ok() && checked.value().is_object()
            ? updater.value()->download_and_install(checked.value()["rid"].get<std::uint32_t>(), {})
            : Result<void>(Error { checked.ok() ? "no update offered" : checked.error().text });
        if (!done.ok()) {
            std::fprintf(stderr, "the whole update failed: %s\n", done.error().text.c_str());
            failed = true;
        }
    };
    auto reset_unpacked = [&] {
        fs::remove_all(unpacked);
        fs::create_directories(unpacked);
    };

    // One untimed pass of each brings the archive and the programs into the
    // page cache and shows that all three work.
    reset_unpacked();
    product();
    programs();
    whole_update();
    std::error_code error;
    // file_size with an error code returns (uintmax_t)-1 on failure, which never equals
    // payload_bytes, so a missing file fails this check.
    if (failed || fs::file_size(bundle / "payload.bin", error) != payload_bytes
        || fs::file_size(unpacked / "No.mari" / "payload.bin", error) != payload_bytes) {
        std::fprintf(stderr, "the untimed pass did not install the whole update\n");
        return 1;
    }

    // The untimed pass left one entry in each list; clearing them keeps the breakdown medians to
    // timed rounds.
    minisign_times.clear();
    tar_times.clear();
    std::vector<Seconds> product_times, program_times, whole_times;
    long product_growth = 0, whole_growth = 0;
    for (int round = 0; round < rounds; ++round) {
        // Rotating the order keeps any drift of the shared machine from
        // always landing on the same contender.
        for (int turn = 0; turn < 3; ++turn) {
            // Round 0 runs product, programs, whole update; round 1 starts with the programs;
            // round 2 with the whole update; then the pattern repeats.
            switch ((round + turn) % 3) {
            case 0: {
                auto measured = measure(product);
                product_times.push_back(measured.time);
                product_growth = std::max(product_growth, measured.growth_kib);
                break;
            }
            case 1:
                // The folder is emptied before the timer starts, so its cost is not counted.
                reset_unpacked();
                // This time covers both programs together with the pushes of their own timings.
                program_times.push_back(bench::time_once(programs));
                break;
            case 2: {
                auto measured = measure(whole_update);
                whole_times.push_back(measured.time);
                whole_growth = std::max(whole_growth, measured.growth_kib);
                break;
            }
            }
        }
    }
    if (failed) {
        std::fprintf(stderr, "a timed run failed\n");
        return 1;
    }

    // With an even number of rounds the median is the mean of the two middle times.
    auto const product_median = bench::median(product_times);
    auto const program_median = bench::median(program_times);
    auto const whole_median = bench::median(whole_times);
    std::printf("update: %.1f MB archive, %d rounds (medians; memory: largest peak growth)\n",
        static_cast<double>(fs::file_size(setup->archive)) / 1e6, rounds);
    std::printf("  check + install (verify_minisign_file, install_bundle): %8.1f ms  +%.1f MB\n",
        milliseconds(product_median), megabytes(product_growth));
    std::printf("  minisign -Vm + tar xzf (processes):                     %8.1f ms\n", milliseconds(program_median));
    std::printf("    of which minisign -Vm %.1f ms, tar xzf %.1f ms\n", milliseconds(bench::median(minisign_times)),
        milliseconds(bench::median(tar_times)));
    std::printf("  whole update through the updater (loopback download):   %8.1f ms  +%.1f MB\n",
        milliseconds(whole_median), megabytes(whole_growth));
    // Above 1 means the product took longer than the two programs together: 1300 ms against 1000
    // ms prints 1.30.
    std::printf("update install ratio: %.2f (goal <= %.1f)\n", product_median / program_median, goal_ratio);
    std::printf("peak memory growth: %.1f MB (goal < %.0f MB)\n", megabytes(std::max(product_growth, whole_growth)),
        goal_growth_mb);
    return 0;
}
