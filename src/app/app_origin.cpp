/*
 * Classifies URIs by comparing text prefixes, with no general URI parser. The app's origin must
 * match in exact case, while the web schemes match in any case.
 */
#include "app/app_origin.h"

#include <algorithm>
#include <cctype>

namespace vorl::app {
namespace {

constexpr std::string_view kOrigin = "vorl://app";

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
           // std::tolower is undefined for negative values, which a plain char above 0x7F can be,
           // hence the casts.
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

// The returned view points into the caller's text, so it must not outlive uri.
std::optional<std::string_view> app_path(std::string_view uri) {
  if (!uri.starts_with(kOrigin)) return std::nullopt;
  std::string_view rest = uri.substr(kOrigin.size());
  // The authority must end right after "app": "vorl://app.evil/", "vorl://app:1/" and
  // "vorl://app@x/" are other origins.
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty()) return std::string_view("/");
  return rest;
}

bool is_app_uri(std::string_view uri) { return app_path(uri).has_value(); }

bool is_web_uri(std::string_view uri) {
  return starts_with_nocase(uri, "http://") || starts_with_nocase(uri, "https://");
}

}  // namespace vorl::app
