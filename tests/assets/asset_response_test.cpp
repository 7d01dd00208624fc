/*
 * Builds asset tables from files compressed with Brotli in memory and checks how
 * answer_asset_request maps a URL to a body, a content type, headers and a status. Unknown paths
 * fall back to other candidates and then to the index document; without an index the answer is 500
 * with the path in the body, and corrupt data counts as missing. Separate tables check how
 * requested_asset_path decodes a URL path and which of a body's signature or a path's extension
 * content_type_for lets decide.
 */
#include "assets/asset_response.hpp"
#include "assets/content_type.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <list>

using namespace nomari::assets;

namespace {

// Responses echo this origin in Access-Control-Allow-Origin, and URLs under it are read as paths
// into the table.
constexpr std::string_view origin = "nomari://localhost";

std::string const html = "<!doctype html><html lang=\"en\"><head><title>nomari</title></head><body><div id=\"app\"></div></body></html>";
std::string const script = "import './x.js';\nconsole.log(1);\n";
std::string const style = "body { margin: 0 }\n";
// A binary body, with embedded zero bytes, for the .ttf path.
std::string const font = std::string("\x00\x01\x00\x00\x00\x0b\x00\x80", 8) + std::string(64, '\x07');
std::string const logo = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 801 135\"></svg>";

// Keeps the compressed bytes alive for the tables that point into them.
class Fixture {
public:
    // The keys and compressed blobs go into std::list, whose elements never move on emplace_back,
    // so the entries handed to the table keep referring to live data as more files are added;
    // tables must not outlive the Fixture.
    AssetTable table(std::vector<std::pair<std::string, std::string>> const& files)
    {
        std::vector<AssetEntry> entries;
        for (auto const& [key, content] : files) {
            auto& stored_key = m_keys.emplace_back(key);
            auto& compressed = m_blobs.emplace_back(compress(content));
            entries.push_back({ stored_key, std::span(compressed) });
        }
        return AssetTable(std::move(entries));
    }

    // Six files: the index document, a hashed script and stylesheet, a font, and the logo and
    // favicon sharing one SVG body.
    AssetTable standard()
    {
        return table({ { "/index.html", html }, { "/assets/index-AbCd1234.js", script },
            { "/assets/index-EfGh5678.css", style }, { "/fonts/Poppins-Bold.ttf", font },
            { "/Logo_Nomari.svg", logo }, { "/favicon.svg", logo } });
    }

    // The buffer starts at the encoder's worst-case size plus slack; BrotliEncoderCompress takes
    // size as the buffer's capacity and sets it to the bytes written, which resize then keeps.
    static std::vector<std::uint8_t> compress(std::string const& input)
    {
        std::size_t size = BrotliEncoderMaxCompressedSize(input.size()) + 16;
        std::vector<std::uint8_t> output(size);
        BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
            reinterpret_cast<std::uint8_t const*>(input.data()), &size, output.data());
        output.resize(size);
        return output;
    }

private:
    std::list<std::string> m_keys;
    std::list<std::vector<std::uint8_t>> m_blobs;
};

// Returns the first header whose name matches exactly, case included; "<missing>" lets an absent
// header fail EXPECT_EQ as readable text.
std::string header(AssetResponse const& response, std::string const& name)
{
    for (auto const& [key, value] : response.headers) {
        if (key == name)
            return value;
    }
    return "<missing>";
}

}

TEST(AssetResponse, RequestsMapToAssetsAndTypes)
{
    Fixture fixture;
    AssetTable const table = fixture.standard();
    struct Case {
        std::string url;
        std::string body;
        std::string type;
    };
    // Path "/", no path, a query and fragment, and an unknown route such as /settings all give the
    // index; a trailing slash after a file still finds the file, and %5F is decoded before lookup.
    std::vector<Case> const cases = {
        { "nomari://localhost/", html, "text/html" },
        { "nomari://localhost", html, "text/html" },
        { "nomari://localhost/index.html", html, "text/html" },
        { "nomari://localhost/index.html?x=1#top", html, "text/html" },
        { "nomari://localhost/settings", html, "text/html" },
        { "nomari://localhost/assets/index-AbCd1234.js", script, "text/javascript" },
        { "nomari://localhost/assets/index-AbCd1234.js/", script, "text/javascript" },
        { "nomari://localhost/assets/index-EfGh5678.css", style, "text/css" },
        { "nomari://localhost/fonts/Poppins-Bold.ttf", font, "application/font-sfnt" },
        // A missing font falls back to the document, typed by its body.
        { "nomari://localhost/fonts/Missing.ttf", html, "text/html" },
        { "nomari://localhost/Logo%5FNomari.svg", logo, "image/svg+xml" },
        { "nomari://localhost/favicon.svg", logo, "image/svg+xml" },
        // Another origin leaves the empty path, which is the document.
        { "https://evil.example/assets/index-AbCd1234.js", html, "text/html" },
    };
    for (auto const& c : cases) {
        auto const response = answer_asset_request(table, origin, c.url);
        EXPECT_EQ(response.status, 200) << c.url;
        EXPECT_EQ(response.body, c.body) << c.url;
        EXPECT_EQ(header(response, "Content-Type"), c.type) << c.url;
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), origin) << c.url;
        // Exactly the two headers checked above, nothing more.
        EXPECT_EQ(response.headers.size(), 2u) << c.url;
    }
}

// "/about" is answered from /about.html and "/docs/" from /docs/index.html, so these candidates
// are tried before falling back to /index.html.
TEST(AssetResponse, FallbackCandidatesInOrder)
{
    Fixture fixture;
    AssetTable const table = fixture.table({ { "/index.html", html }, { "/about.html", "<p>about</p>" },
        { "/docs/index.html", "<p>docs</p>" } });
    EXPECT_EQ(answer_asset_request(table, origin, "nomari://localhost/about").body, "<p>about</p>");
    EXPECT_EQ(answer_asset_request(table, origin, "nomari://localhost/docs/").body, "<p>docs</p>");
}

// The query is dropped and the leading slash removed: "/nothing/here?q=1" becomes "nothing/here"
// in the body.
TEST(AssetResponse, MissingIndexAnswers500WithThePath)
{
    Fixture fixture;
    AssetTable const table = fixture.table({ { "/other.js", script } });
    auto const response = answer_asset_request(table, origin, "nomari://localhost/nothing/here?q=1");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "asset not found: nothing/here");
    EXPECT_EQ(header(response, "Content-Type"), "text/plain");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), origin);
}

// The entry spans the raw bytes directly, skipping compression, so decompression fails and, with
// no other entry, the request gets 500.
TEST(AssetResponse, CorruptCompressedIndexCountsAsMissing)
{
    std::vector<std::uint8_t> garbage = { 0x1b, 0xff, 0x00, 0x12, 0x99 };
    AssetTable const table({ AssetEntry { "/index.html", std::span(garbage) } });
    EXPECT_EQ(answer_asset_request(table, origin, "nomari://localhost/").status, 500);
}

// Paths come back without their leading slash and percent-decoded; the undecodable byte from %FF
// is replaced as invalid UTF-8, a lone "%" and "+" stay as they are, and only one of two leading
// slashes is removed.
TEST(AssetResponse, PathDecoding)
{
    struct Case {
        std::string url;
        std::string path;
    };
    std::vector<Case> const cases = {
        { "nomari://localhost/a%20b.js", "a b.js" },
        { "nomari://localhost/%E2%9C%93.js", "\xE2\x9C\x93.js" },
        { "nomari://localhost/bad%FF.js", "bad\xEF\xBF\xBD.js" },
        { "nomari://localhost/100%.js", "100%.js" },
        { "nomari://localhost/a+b.js", "a+b.js" },
        { "nomari://localhost//double", "/double" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(requested_asset_path(origin, c.url), c.path) << c.url;
}

// A recognised signature in the body wins over the extension: notes.txt holding "<html>" is
// text/html, also after leading spaces. A body without one, such as the binary .svg, keeps its
// extension's type, and no dot or an unknown extension gives text/html.
TEST(ContentType, SignatureThenExtension)
{
    struct Case {
        std::string path;
        std::string body;
        std::string type;
    };
    std::vector<Case> const cases = {
        { "data.json", "{\"a\":1}", "application/json" },
        { "x.mjs", "export {}", "text/javascript" },
        { "notes.txt", "<html> actually", "text/html" },
        { "table.csv", "a,b", "text/csv" },
        { "image.png", std::string("\x89PNG\r\n\x1a\n", 8), "image/png" },
        { "icon.ico", "xx", "image/vnd.microsoft.icon" },
        { "no-dot", "plain words", "text/html" },
        { "archive.unknown", "plain words", "text/html" },
        { "drawing.svg", std::string("\x00\x01\x00\x00\x00", 5), "image/svg+xml" },
        { "styles.less", "a{}", "text/css" },
        { "page.txt", "  <!DOCTYPE html><p>", "text/html" },
        { "page.txt", "<bold>not a tag we sniff", "text/plain" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(content_type_for(c.path, c.body), c.type) << c.path << " / " << c.body;
}
