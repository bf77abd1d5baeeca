// The application's own origin: the URI scheme that serves the embedded page, and the test
// that decides which pages may reach the command bridge.
#pragma once

#include <optional>
#include <string_view>

namespace vorl::app {

inline constexpr const char* kAppScheme = "vorl";
inline constexpr const char* kAppEntryUri = "vorl://app/index.html";

// True when `uri` is a page of the app's own origin ("vorl://app/..."). Anything else (other
// host, other scheme, user info, port) is foreign.
[[nodiscard]] bool is_app_uri(std::string_view uri);

// The URL path of an app URI without query or fragment ("/" for the bare origin);
// nullopt when `uri` is not an app URI.
[[nodiscard]] std::optional<std::string_view> app_path(std::string_view uri);

// True for the http and https URIs that the desktop's browser may open.
[[nodiscard]] bool is_web_uri(std::string_view uri);

}  // namespace vorl::app
