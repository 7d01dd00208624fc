#include "commands/open_url.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Puts a stand-in `xdg-open` first on PATH that records its arguments one
// per line, and restores PATH afterwards.
class StandInOpener {
public:
    StandInOpener()
        : m_dir(fs::temp_directory_path() / ("nomari-open-" + std::to_string(::getpid())))
    {
        fs::create_directories(m_dir);
        m_log = m_dir / "calls.log";
        std::ofstream script(m_dir / "xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << m_log.string() << "'; done\n"
               << "printf 'argc=%s\\n' \"$#\" >> '" << m_log.string() << "'\n";
        script.close();
        fs::permissions(m_dir / "xdg-open", fs::perms::owner_all);
        m_old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (m_dir.string() + ":" + m_old_path).c_str(), 1);
    }
    ~StandInOpener()
    {
        setenv("PATH", m_old_path.c_str(), 1);
        fs::remove_all(m_dir);
    }

    // The stand-in runs detached; wait until it has written its last line.
    std::string wait_for_log()
    {
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(m_log);
            std::string text { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
            if (text.find("argc=") != std::string::npos)
                return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return {};
    }

private:
    fs::path m_dir;
    fs::path m_log;
    std::string m_old_path;
};

}

TEST(OpenUrl, PassesTheTextAsOneArgumentWithoutAShell)
{
    StandInOpener opener;
    std::string const url = "https://x.example/a?b=1&c=$(touch pwned) 'q' \"r\"";
    auto result = nomari::commands::open_url(url);
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(opener.wait_for_log(), url + "\nargc=1\n");
}

TEST(OpenUrl, MissingProgramFailsWithTheSystemText)
{
    std::string const old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent-nomari-path", 1);
    auto result = nomari::commands::open_url("https://x.example");
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().text.find("No such file"), std::string::npos) << result.error().text;
}
