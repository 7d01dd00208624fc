/*
 * Binds a TCP listener to a loopback port that the kernel picks, puts that origin into the
 * manifest, and forks a child that runs serve until the destructor sends it SIGTERM. The child
 * reads each request up to its blank line, answers the manifest path with the JSON text and any
 * other path with the archive, then closes the connection, so requests are handled one after
 * another. When any socket step fails, m_child stays -1 and running() reports false.
 */
#include "loopback_file_server.hpp"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nomari::bench {

namespace {

bool send_all(int connection, std::string const& text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL keeps a client that has hung up from raising SIGPIPE in the server; the
        // error return ends the loop instead.
        auto wrote = ::send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
            return false;
        sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

void send_file(int connection, std::filesystem::path const& path)
{
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status { };
    if (file < 0 || ::fstat(file, &status) != 0) {
        send_all(connection, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    auto size = static_cast<std::size_t>(status.st_size);
    if (send_all(connection,
            "HTTP/1.0 200 OK\r\nContent-Type: application/gzip\r\nContent-Length: " + std::to_string(size)
                + "\r\n\r\n")) {
        off_t offset = 0;
        while (static_cast<std::size_t>(offset) < size) {
            // sendfile moves offset forward by itself; a zero or negative return ends the body
            // early.
            if (::sendfile(connection, file, &offset, size - static_cast<std::size_t>(offset)) <= 0)
                break;
        }
    }
    ::close(file);
}

[[noreturn]] void serve(int listener, std::string const& manifest, std::filesystem::path const& archive)
{
    while (true) {
        int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        std::string request;
        char buffer[4096];
        // Headers are read until the blank line that ends them; the body of a request is never
        // read.
        while (request.find("\r\n\r\n") == std::string::npos) {
            auto got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // The check at position 0 only tests the prefix, and the trailing space means a path such
        // as /desktop/latest.json?x goes to the archive branch.
        if (request.rfind("GET /desktop/latest.json ", 0) == 0)
            send_all(connection,
                "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                    + std::to_string(manifest.size()) + "\r\n\r\n" + manifest);
        else
            send_file(connection, archive);
        ::close(connection);
    }
}

}

LoopbackFileServer::LoopbackFileServer(std::string manifest, std::filesystem::path archive)
{
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves port 0, so bind takes any free port, and getsockname reads back
    // which one.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        return;
    }
    m_port = ntohs(address.sin_port);
    // 10 is the length of "{{origin}}". The origin put in its place never contains the
    // placeholder, so searching again from the start ends.
    for (auto at = manifest.find("{{origin}}"); at != std::string::npos; at = manifest.find("{{origin}}"))
        manifest.replace(at, 10, origin());
    // The child never returns from serve. The parent closes its copy of the listener, so only the
    // child accepts connections.
    m_child = ::fork();
    if (m_child == 0)
        serve(listener, manifest, archive);
    ::close(listener);
}

LoopbackFileServer::~LoopbackFileServer()
{
    // serve never returns, so SIGTERM is what ends the child; waitpid then reaps it so no zombie
    // is left.
    if (m_child > 0) {
        ::kill(m_child, SIGTERM);
        ::waitpid(m_child, nullptr, 0);
    }
}

}
