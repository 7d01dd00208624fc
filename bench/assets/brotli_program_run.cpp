#include "brotli_program_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace nomari::bench {

namespace {

// Owns the spawn file actions so every exit path releases them.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(SpawnActions const&) = delete;
    SpawnActions& operator=(SpawnActions const&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

}

bool run_brotli_program(std::filesystem::path const& compressed_file)
{
    // The decoded bytes go to /dev/null: writing them costs the program next
    // to nothing, and the product does not write its output anywhere either.
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    std::string const file = compressed_file.string();
    char program[] = "brotli";
    char decompress[] = "-d";
    char to_stdout[] = "-c";
    char* arguments[] = { program, decompress, to_stdout, const_cast<char*>(file.c_str()), nullptr };

    pid_t child = 0;
    if (posix_spawnp(&child, "brotli", actions.get(), nullptr, arguments, environ) != 0)
        return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}
