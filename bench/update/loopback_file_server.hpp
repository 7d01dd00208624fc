#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace nomari::bench {

// A plain HTTP/1.0 server on 127.0.0.1 in a child process of its own, so
// that serving the archive adds nothing to the memory of the process being
// measured. It answers `/desktop/latest.json` with `manifest` (each
// "{{origin}}" in it replaced by the server's origin) and every other
// path with the content of `archive` (with its length), one connection at a
// time. Fork it before any thread is started.
class LoopbackFileServer {
public:
    LoopbackFileServer(std::string manifest, std::filesystem::path archive);
    ~LoopbackFileServer();

    LoopbackFileServer(LoopbackFileServer const&) = delete;
    LoopbackFileServer& operator=(LoopbackFileServer const&) = delete;

    bool running() const { return m_child > 0; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    pid_t m_child { -1 };
    unsigned short m_port { 0 };
};

}
