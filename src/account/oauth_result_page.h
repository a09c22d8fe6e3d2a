#pragma once

#include <string_view>

// The page the browser tab shows when a browser sign-in comes back to the
// program's loopback server: first that the sign-in is being completed,
// then, asking "/result" every 250 ms, one of three endings. Markup, style
// and script are inline; the only other requests are "/result" and the two
// Geist fonts of the same origin, so the strict content policy of the
// sign-in server suffices. German only.
namespace quorvel::oauth_result_page {

extern const std::string_view RESULT_HTML;

}  // namespace quorvel::oauth_result_page
