/*
 * Builds the completion page as one string. page_language reduces an Accept-Language value to a
 * tag in page_texts, texts_for picks that row, and oauth_done_page splices its title and message
 * around the fixed style sheet and marks. Nothing from the request reaches the page except the
 * choice of row.
 */
#include "auth/oauth_done_page.hpp"

namespace nomari::auth {

namespace {

struct PageTexts {
    std::string_view language;
    std::string_view title;
    std::string_view message;
};

// texts_for falls back to page_texts[3], the "en" row, so inserting a row before it changes the
// fallback.
constexpr PageTexts page_texts[] = {
    { "ko", "로그인 완료", "이 창을 닫고 노마리로 돌아가세요." },
    { "ja", "ログイン完了", "このウィンドウを閉じて nomari に戻ってください。" },
    { "zh", "登录成功", "您可以关闭此窗口，返回 nomari。" },
    { "en", "Signed in", "You can close this window and return to nomari." },
};

constexpr std::string_view style_sheet
    = "*{margin:0;padding:0;box-sizing:border-box}"
      "html,body{height:100%}"
      "body{background:#0915FF;color:#fff;"
      "font-family:SUIT,\"SUIT Variable\",\"Apple SD Gothic Neo\",Pretendard,-apple-system,BlinkMacSystemFont,\"Segoe UI\",Roboto,sans-serif;"
      "display:flex;align-items:center;justify-content:center;-webkit-font-smoothing:antialiased}"
      "main{text-align:center;padding:40px;animation:f .4s ease both}"
      ".mark{margin-bottom:28px}"
      ".row{display:inline-flex;align-items:center;gap:9px;margin-bottom:10px}"
      "h1{font-size:24px;font-weight:700;letter-spacing:-.02em}"
      "p{font-size:15px;line-height:1.5;color:rgba(255,255,255,.72);margin-top:8px}"
      "@keyframes f{from{opacity:0;transform:translateY(8px)}to{opacity:1;transform:none}}";

// The same outline as the page's favicon.svg, drawn in white.
constexpr std::string_view product_mark
    = "<svg width=\"60\" height=\"58\" viewBox=\"0 0 48 46\" fill=\"none\" aria-hidden=\"true\">"
      "<path d=\"M28.5 1.5 7.5 26.2h13.3L17.6 44.5 40.5 17.8H27.1L30.9 1.5z\" fill=\"#fff\"/></svg>";

constexpr std::string_view check_mark
    = "<svg width=\"22\" height=\"22\" viewBox=\"0 0 24 24\" fill=\"none\" aria-hidden=\"true\">"
      "<circle cx=\"12\" cy=\"12\" r=\"11\" fill=\"#fff\"/>"
      "<path d=\"M7 12.5l3.2 3.2L17 9\" stroke=\"#0915FF\" stroke-width=\"2.4\" stroke-linecap=\"round\" stroke-linejoin=\"round\" fill=\"none\"/></svg>";

bool is_ascii_space(char character)
{
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' || character == '\f'
        || character == '\v';
}

// Exact match on the tag; page_language already returns only tags found in this table or "en".
PageTexts const& texts_for(std::string_view language)
{
    for (auto const& texts : page_texts) {
        if (texts.language == language)
            return texts;
    }
    return page_texts[3];
}

}

std::string_view page_language(std::string_view accept_language)
{
    // Only the first item counts and its weight is ignored: "fr;q=0.9, ko" keeps "fr;q=0.9", whose
    // prefix "fr" is not in the table, so English is chosen although "ko" is listed.
    auto first_item = accept_language.substr(0, accept_language.find(','));
    while (!first_item.empty() && is_ascii_space(first_item.front()))
        first_item.remove_prefix(1);
    while (!first_item.empty() && is_ascii_space(first_item.back()))
        first_item.remove_suffix(1);
    // An empty or one-character first item, such as "*" or the empty text before a leading ",",
    // gives English before any prefix is taken.
    if (first_item.size() < 2)
        return "en";
    // Only the first two bytes are compared, so "ko-KR", "KO" and "kor" all select "ko", and
    // "zh-TW" gets the same text as "zh-CN".
    std::string prefix(first_item.substr(0, 2));
    for (char& character : prefix) {
        // Lower-casing covers ASCII letters only; any other byte stays as it is and then fails to
        // match.
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    }
    for (auto const& texts : page_texts) {
        if (texts.language == prefix)
            return texts.language;
    }
    return "en";
}

std::string oauth_done_page(std::string_view accept_language)
{
    auto const& texts = texts_for(page_language(accept_language));
    std::string page;
    // The reservation is only a size hint; a longer page still grows as needed.
    page.reserve(3000);
    page += "<!DOCTYPE html><html lang=\"";
    // The chosen row's own tag fills the lang attribute, so it always agrees with the text shown.
    page += texts.language;
    page += "\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>";
    page += texts.title;
    page += " · nomari</title><style>";
    page += style_sheet;
    page += "</style></head><body><main><div class=\"mark\">";
    page += product_mark;
    page += "</div><div class=\"row\">";
    page += check_mark;
    page += "<h1>";
    page += texts.title;
    page += "</h1></div><p>";
    page += texts.message;
    page += "</p></main></body></html>";
    return page;
}

}
