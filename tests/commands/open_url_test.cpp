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

    // The stand-in runs detached; wait until `calls` runs of it have written
    // their last line. The limit only keeps a broken run from hanging.
    std::string wait_for_log(std::size_t calls = 1)
    {
        auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string text;
        while (std::chrono::steady_clock::now() < give_up) {
            std::ifstream in(m_log);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            std::size_t seen = 0;
            for (auto at = text.find("argc="); at != std::string::npos; at = text.find("argc=", at + 1))
                ++seen;
            if (seen >= calls)
                return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return text;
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

TEST(OpenUrl, OpensOnlyWebAndMailAddresses)
{
    using nomari::commands::url_malformed_text;
    using nomari::commands::url_scheme_refused_text;
    struct Case {
        std::string url;
        // nullptr: handed to the opener.
        char const* refusal;
    };
    Case const cases[] = {
        { "https://nomari.example/billing?org=1#top", nullptr },
        { "http://127.0.0.1:8787/o/oauth2/v2/auth?client_id=x", nullptr },
        { "HTTPS://Nomari.Example/", nullptr },
        { "mailto:someone@example.com", nullptr },
        { "MailTo:someone@example.com?subject=Hi", nullptr },
        { "file:///etc/passwd", url_scheme_refused_text },
        { "FILE:///etc/passwd", url_scheme_refused_text },
        { "javascript:alert(1)", url_scheme_refused_text },
        { "data:text/html,<script>alert(1)</script>", url_scheme_refused_text },
        { "ftp://files.example/x", url_scheme_refused_text },
        { "httpx://nomari.example/", url_scheme_refused_text },
        { "/etc/passwd", url_scheme_refused_text },
        { "~/x.desktop", url_scheme_refused_text },
        { "x.desktop", url_scheme_refused_text },
        { " https://nomari.example/", url_scheme_refused_text },
        { "", url_malformed_text },
        { "-x", url_malformed_text },
        { "--help", url_malformed_text },
        { "https://nomari.example/\n--help", url_malformed_text },
        { "https://nomari.example/\r", url_malformed_text },
        { std::string("https://nomari.example/\0x", 25), url_malformed_text },
        { "https://nomari.example/\x7f", url_malformed_text },
        { "https://", url_malformed_text },
        { "https:nomari.example", url_malformed_text },
        { "http:/nomari.example", url_malformed_text },
        { "http://[::1", url_malformed_text },
        { "https://bad host/", url_malformed_text },
        { "mailto:", url_malformed_text },
        // Hosts as a browser reads them must be the hosts libcurl reads.
        { "https://nomari.example:8443/a\\b?q=\\#x\\", url_malformed_text },
        { "http://:\\@o", url_malformed_text },
        { "http://a\\@b/", url_malformed_text },
        { "http://a\\b/", url_malformed_text },
        { "http://\\\\b/", url_malformed_text },
        { "https://nomari.example@evil.example/", url_malformed_text },
        { "https://user:secret@nomari.example/", url_malformed_text },
        { "https://a@b@c/", url_malformed_text },
        { "http:///nomari.example/", url_malformed_text },
        { "https://:443/", url_malformed_text },
        { "https://nomari.example\tx/", url_malformed_text },
        { "https://ex%61mple.com/", url_malformed_text },
        { "http://127.1/", url_malformed_text },
        { "http://2130706433/", url_malformed_text },
        { "http://0x7f.0.0.1/", url_malformed_text },
        { "http://127.0.0.08/", url_malformed_text },
        { "http://1.2.3.256/", url_malformed_text },
        { "http://nomari.09/", url_malformed_text },
        { "http://[::1%25eth0]/", url_malformed_text },
        { "https://a\xEF\xBC\x8F@b.example/", url_malformed_text },
        { "https://a\xE3\x80\x82" "b.example/", url_malformed_text },
        { "https://\xE2\x84\x80.example/", url_malformed_text },
        { "https://\xF0\x9D\x90\xA0oogle.com/", url_malformed_text },
        { "https://a\xC0\xAE.example/", url_malformed_text },
        { "https://nomari.example:99999/", url_malformed_text },
        { "https://nomari.example:8443/path?q=1", nullptr },
        { "http://[::1]:8787/x", nullptr },
        { "http://10.0.0.255/", nullptr },
        { "https://my_host.nomari.example/", nullptr },
        { "https://\xED\x95\x9C\xEA\xB5\xAD.kr/", nullptr },
        { "https://b\xC3\xBC\x63her.example/", nullptr },
        { "https://nomari.example?q=a@b", nullptr },
        { "https://nomari.example#a@b\\c", nullptr },
    };

    StandInOpener opener;
    std::string expected_log;
    std::size_t opened = 0;
    for (auto const& c : cases) {
        auto result = nomari::commands::open_url(c.url);
        if (c.refusal) {
            ASSERT_FALSE(result.ok()) << c.url;
            EXPECT_EQ(result.error().text, c.refusal) << c.url;
            continue;
        }
        ASSERT_TRUE(result.ok()) << c.url << ": " << result.error().text;
        // One opener at a time, so that their lines do not interleave.
        expected_log += c.url + "\nargc=1\n";
        EXPECT_EQ(opener.wait_for_log(++opened), expected_log) << c.url;
    }
    // Nothing but the accepted addresses ever reached the opener.
    EXPECT_EQ(opener.wait_for_log(opened), expected_log);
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
