/*
 * Checks the sign-in completion page. The tests cover which language an Accept-Language header
 * selects, the title and message for each language, an exact element skeleton and stylesheet, and
 * that the mark's outline matches the favicon in the source tree. Each test calls page_language or
 * oauth_done_page directly, and no test shares state with another. The favicon test reads a file
 * located through the NOMARI_SOURCE_DIR macro, so the source tree must be present when it runs.
 */
#include "auth/oauth_done_page.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace nomari::auth {
namespace {

// Only the first comma-separated item counts. Its surrounding spaces and tabs are stripped, case
// is ignored and its first two letters are taken, so "kok" yields "ko" while "k" is too short and
// falls back to "en". A first item in a language with no translation, such as "fr-FR,ko", also
// yields "en" instead of trying later items. An empty header, "*" and non-ASCII letters fall back
// the same way.
TEST(OauthDonePage, PicksTheLanguageFromTheFirstItemOnly)
{
    struct Case {
        char const* header;
        char const* language;
    };
    Case const cases[] = {
        { "ko-KR,ko;q=0.9,en;q=0.8", "ko" },
        { "en-US,en;q=0.9,ko;q=0.8", "en" },
        { "ZH-TW", "zh" },
        { "  ja", "ja" },
        { "ja-JP;q=0.5", "ja" },
        { "kok", "ko" },
        { "", "en" },
        { "k", "en" },
        { "*", "en" },
        { " k ,ko", "en" },
        { "fr-FR,ko", "en" },
        { "\t Zh \t", "zh" },
        { "한국어", "en" },
    };
    for (auto const& test : cases)
        EXPECT_EQ(page_language(test.header), test.language) << '"' << test.header << '"';
}

// The "zh-CN" case shows that the region subtag is dropped before lookup, so every Chinese variant
// gets the same page. The empty header shows the English fallback reaching the page itself.
TEST(OauthDonePage, FillsTitleAndMessageForEachLanguage)
{
    struct Case {
        char const* header;
        char const* language;
        char const* title;
        char const* message;
    };
    Case const cases[] = {
        { "ko", "ko", "로그인 완료", "이 창을 닫고 노마리로 돌아가세요." },
        { "ja", "ja", "ログイン完了", "このウィンドウを閉じて nomari に戻ってください。" },
        { "zh-CN", "zh", "登录成功", "您可以关闭此窗口，返回 nomari。" },
        { "", "en", "Signed in", "You can close this window and return to nomari." },
    };
    for (auto const& test : cases) {
        auto page = oauth_done_page(test.header);
        SCOPED_TRACE(test.language);
        // rfind with position 0 is a prefix test, so the lang attribute must open the page, right
        // after the doctype.
        EXPECT_EQ(page.rfind("<!DOCTYPE html><html lang=\"" + std::string(test.language) + "\">", 0), 0u);
        // The title must appear twice: in the head followed by a middle dot and the product name,
        // and alone in the h1.
        EXPECT_NE(page.find("<title>" + std::string(test.title) + " \u00B7 nomari</title>"), std::string::npos);
        EXPECT_NE(page.find("<h1>" + std::string(test.title) + "</h1>"), std::string::npos);
        EXPECT_NE(page.find("<p>" + std::string(test.message) + "</p>"), std::string::npos);
    }
}

// The regex fixes the exact element order with no white space between tags. It leaves free only
// the title text, the stylesheet, the mark's path data and the message, each as [^<]* or [^"]+.
// The stylesheet is compared character for character below.
TEST(OauthDonePage, HasTheFixedStructureAndStyle)
{
    auto page = oauth_done_page("en");
    // Element order: head with its four children, then main with mark, row (check, h1) and p.
    std::regex structure(
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>[^<]*</title><style>[^<]*</style></head>"
        "<body><main><div class=\"mark\"><svg width=\"60\" height=\"58\" viewBox=\"0 0 48 46\" fill=\"none\" aria-hidden=\"true\">"
        "<path d=\"[^\"]+\" fill=\"#fff\"/></svg></div>"
        "<div class=\"row\"><svg width=\"22\" height=\"22\" viewBox=\"0 0 24 24\" fill=\"none\" aria-hidden=\"true\">"
        "<circle cx=\"12\" cy=\"12\" r=\"11\" fill=\"#fff\"/>"
        "<path d=\"M7 12.5l3.2 3.2L17 9\" stroke=\"#0915FF\" stroke-width=\"2.4\" stroke-linecap=\"round\" stroke-linejoin=\"round\" fill=\"none\"/></svg>"
        "<h1>Signed in</h1></div><p>[^<]*</p></main></body></html>");
    EXPECT_TRUE(std::regex_match(page, structure)) << page;

    // 7 is the length of "<style>", so the substring runs from the first rule up to, but not
    // including, the closing tag.
    auto style_start = page.find("<style>") + 7;
    auto style = page.substr(style_start, page.find("</style>") - style_start);
    EXPECT_EQ(style,
        "*{margin:0;padding:0;box-sizing:border-box}html,body{height:100%}"
        "body{background:#0915FF;color:#fff;font-family:SUIT,\"SUIT Variable\",\"Apple SD Gothic Neo\",Pretendard,"
        "-apple-system,BlinkMacSystemFont,\"Segoe UI\",Roboto,sans-serif;display:flex;align-items:center;"
        "justify-content:center;-webkit-font-smoothing:antialiased}"
        "main{text-align:center;padding:40px;animation:f .4s ease both}.mark{margin-bottom:28px}"
        ".row{display:inline-flex;align-items:center;gap:9px;margin-bottom:10px}"
        "h1{font-size:24px;font-weight:700;letter-spacing:-.02em}"
        "p{font-size:15px;line-height:1.5;color:rgba(255,255,255,.72);margin-top:8px}"
        "@keyframes f{from{opacity:0;transform:translateY(8px)}to{opacity:1;transform:none}}");
    // No script and no "http" text anywhere, so the page carries no absolute web address to load
    // or follow.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);
}

// The favicon is read at run time and the d attribute of its first path must equal the path inside
// the mark's div. A changed favicon therefore fails this test until the page is changed to match.
TEST(OauthDonePage, ProductMarkIsTheFaviconsOutline)
{
    std::ifstream favicon_file(NOMARI_SOURCE_DIR "/ui/public/favicon.svg");
    ASSERT_TRUE(favicon_file) << "favicon.svg not found";
    std::stringstream favicon;
    favicon << favicon_file.rdbuf();
    std::smatch favicon_path;
    std::string favicon_text = favicon.str();
    // regex_search stops at the first match, so only the favicon's first path is compared.
    ASSERT_TRUE(std::regex_search(favicon_text, favicon_path, std::regex("<path d=\"([^\"]+)\"")));

    auto page = oauth_done_page("ko");
    std::smatch mark_path;
    ASSERT_TRUE(std::regex_search(page, mark_path, std::regex("<div class=\"mark\"><svg[^>]*><path d=\"([^\"]+)\" fill=\"#fff\"")));
    EXPECT_EQ(mark_path[1].str(), favicon_path[1].str());
}

}
}
