// Update archive extraction (gzip-compressed tar), with the property that
// matters most checked after every input: nothing is written outside the
// destination, and after a successful extraction no link in it leads out.
//
// A fuzzed archive that did escape would write into this machine, so each
// extraction runs with a folder of its own as the root directory (chroot):
// "/" holds only the archive and the destination, and anything written next
// to them is seen at once. The harness also gives up the right to make
// device nodes. Chroot needs root, or a user namespace of our own when the
// harness is started as another user.
//
// A crash inside the extraction happens inside the chroot, where absolute
// paths lead into the jail: give libFuzzer a relative -artifact_prefix (the
// working folder stays outside) to keep such an input.

#include "fuzz_check.hpp"
#include "update/archive_extractor.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sanitizer/common_interface_defs.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

constexpr char const* archive_name = "archive";
constexpr char const* destination_name = "inner";

[[noreturn]] void give_up(char const* what)
{
    std::perror(what);
    std::abort();
}

void write_text(char const* path, std::string const& text)
{
    std::ofstream out(path);
    out << text;
    if (!out.flush())
        give_up(path);
}

// Root in a user namespace of our own: enough for chroot, and device nodes
// cannot be made there at all.
void become_root_in_own_namespace()
{
    auto const uid = getuid();
    auto const gid = getgid();
    if (unshare(CLONE_NEWUSER) != 0)
        give_up("the archive harness needs root or a user namespace (unshare)");
    write_text("/proc/self/setgroups", "deny");
    write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

void drop_device_node_right()
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data {};
    if (syscall(SYS_capget, &header, data.data()) != 0)
        give_up("capget");
    data[CAP_TO_INDEX(CAP_MKNOD)].effective &= ~CAP_TO_MASK(CAP_MKNOD);
    data[CAP_TO_INDEX(CAP_MKNOD)].permitted &= ~CAP_TO_MASK(CAP_MKNOD);
    data[CAP_TO_INDEX(CAP_MKNOD)].inheritable &= ~CAP_TO_MASK(CAP_MKNOD);
    if (syscall(SYS_capset, &header, data.data()) != 0)
        give_up("capset");
}

class Jail {
public:
    Jail()
    {
        std::string pattern = (fs::temp_directory_path() / "nomari-fuzz-archive-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            give_up("mkdtemp");
        m_folder = pattern;
        m_real_root = open("/", O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        m_working_folder = open(".", O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        if (m_real_root < 0 || m_working_folder < 0)
            give_up("open");
    }
    ~Jail()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
        close(m_real_root);
        close(m_working_folder);
    }
    Jail(Jail const&) = delete;
    Jail& operator=(Jail const&) = delete;

    fs::path const& folder() const { return m_folder; }

    // The working folder stays where it was, outside, so that libFuzzer's
    // own files still land where it was told.
    void enter() const
    {
        if (chroot(m_folder.c_str()) != 0)
            give_up("chroot");
    }
    void leave() const
    {
        if (fchdir(m_real_root) != 0 || chroot(".") != 0 || fchdir(m_working_folder) != 0)
            give_up("leaving the chroot");
    }

private:
    fs::path m_folder;
    int m_real_root { -1 };
    int m_working_folder { -1 };
};

Jail& jail()
{
    static Jail instance;
    return instance;
}

std::string read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Checked from outside, once the chroot is left (a failed check then leaves
// its input where libFuzzer was told): the jail holds the untouched archive
// and the destination, and the destination only files, folders and links.
void check_confined(fs::path const& jail_folder, std::string_view archive_bytes, bool extracted)
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(jail_folder))
        names.insert(entry.path().filename().string());
    FUZZ_CHECK_DETAIL((names == std::set<std::string> { archive_name, destination_name }), *names.rbegin());
    fs::path const archive = jail_folder / archive_name;
    FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(archive)) && read_file(archive) == archive_bytes);

    fs::path const destination = jail_folder / destination_name;
    FUZZ_CHECK(fs::is_directory(fs::symlink_status(destination)));
    std::error_code error;
    for (fs::recursive_directory_iterator it(destination, fs::directory_options::none, error), end; !error && it != end;
         it.increment(error)) {
        auto const status = it->symlink_status();
        bool const ordinary = fs::is_regular_file(status) || fs::is_directory(status) || fs::is_symlink(status);
        FUZZ_CHECK_DETAIL(ordinary, it->path().string());
        if (!extracted || !fs::is_symlink(status))
            continue;
        // Where the link leads as the file system resolves it. Outside the
        // chroot an absolute target resolves on this machine, which is
        // outside too: the extractor refuses those.
        auto const resolved = fs::weakly_canonical(it->path(), error);
        FUZZ_CHECK_DETAIL(!error, it->path().string());
        auto const inside = resolved.lexically_relative(destination);
        FUZZ_CHECK_DETAIL(!inside.empty() && *inside.begin() != "..", it->path().string() + " -> " + resolved.string());
    }
}

void clear_folder(fs::path const& folder)
{
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path(), error);
        if (error)
            give_up("clearing the jail");
    }
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (geteuid() != 0)
        become_root_in_own_namespace();
    drop_device_node_right();
    // Start the symbolizer now: inside the chroot it could not be found.
    std::array<char, 256> ignored {};
    __sanitizer_symbolize_pc(reinterpret_cast<void*>(&LLVMFuzzerInitialize), "%p", ignored.data(), ignored.size());
    jail();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const bytes(reinterpret_cast<char const*>(data), size);
    auto const& folder = jail().folder();
    {
        std::ofstream out(folder / archive_name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    fs::create_directory(folder / destination_name);

    jail().enter();
    auto const extracted = nomari::update::extract_bundle_archive(fs::path("/") / archive_name,
        fs::path("/") / destination_name);
    jail().leave();
    check_confined(folder, bytes, extracted.ok());

    clear_folder(folder);
    return 0;
}
