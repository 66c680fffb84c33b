/*
 * Turns the generated configuration into an ApplicationConfig: it copies the string views into
 * owned strings, parses the development address and the version, ends the process if either fails,
 * and links the compiled-in access table. The two parsers are strict. An address splits into
 * scheme, authority with optional port, path, query and fragment. A version must be
 * major.minor.patch with optional pre-release and build parts.
 */
#include <charconv>
#include <utility>

#include "core/config/app_config.hpp"
#include "core/config/config_data.hpp"
#include "core/fatal.hpp"

namespace dovra {

namespace {

std::vector<std::string> to_strings(std::span<const std::string_view> items) {
  return {items.begin(), items.end()};
}

// Rejects empty text and leading zeros ("0" passes, "01" fails), as well as trailing characters. A
// value too large for 64 bits fails through from_chars' error code.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// A scheme starts with a letter and may go on with letters, digits, "+", "-" or ".".
bool is_scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::optional<WebAddress> parse_web_address(std::string_view text) {
  WebAddress a;
  const auto colon = text.find("://");
  // "://" at position 0 would leave an empty scheme.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(text[i], i == 0)) return std::nullopt;
  }
  // The scheme is stored lower-cased, so "HTTP" and "http" compare equal.
  for (char c : text.substr(0, colon)) a.scheme += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string_view rest = text.substr(colon + 3);

  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    a.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (const auto q = rest.find('?'); q != std::string_view::npos) {
    a.query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  a.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (authority.empty()) return std::nullopt;

  // The port follows the last ":". An authority ending in "]" is a bracketed IPv6 host with no
  // port. "[::1]:80" gives port 80 and host "[::1]", while "[::1]" keeps all its colons.
  if (const auto pc = authority.rfind(':'); pc != std::string_view::npos && authority.back() != ']') {
    std::uint64_t port = 0;
    // "h:" fails because parse_number rejects an empty port, and so does "h:70000".
    if (!parse_number(authority.substr(pc + 1), port) || port > 65535) return std::nullopt;
    a.port = std::uint16_t(port);
    authority = authority.substr(0, pc);
  }
  if (authority.empty()) return std::nullopt;
  a.host = authority;
  return a;
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  // "+" is split before "-", so a "-" inside the build part does not start the pre-release.
  // "1.2.3-rc.1+b-7" gives build "b-7", pre-release "rc.1" and core "1.2.3".
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build = text.substr(plus + 1);
    if (v.build.empty()) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre_release = text.substr(dash + 1);
    if (v.pre_release.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto d1 = text.find('.');
  const auto d2 = d1 == std::string_view::npos ? d1 : text.find('.', d1 + 1);
  // Two dots are required. The second is searched for only after the first.
  if (d2 == std::string_view::npos) return std::nullopt;
  if (!parse_number(text.substr(0, d1), v.major) || !parse_number(text.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(text.substr(d2 + 1), v.patch)) {
    return std::nullopt;
  }
  return v;
}

ApplicationConfig build_app_context(EmbeddedFileTable assets) {
  const auto& d = generated::config_data();

  // Both texts are fixed at build time; a failure here is a build fault.
  auto dev_url = parse_web_address(d.dev_url);
  if (!dev_url) fatal("invalid development address", std::string(d.dev_url));
  auto version = parse_semantic_version(d.version);
  if (!version) fatal("invalid version", std::string(d.version));

  // csp, dev_csp and plugins are left empty here.
  return ApplicationConfig{
      .product_name = std::string(d.product_name),
      .version = std::string(d.version),
      .identifier = std::string(d.identifier),
      .windows = generated::configured_windows(),
      .security = SecuritySettings{.capabilities = to_strings(d.capabilities), .csp = {}, .dev_csp = {}},
      .with_global_bridge = d.with_global_bridge,
      .dev_url = std::move(*dev_url),
      .frontend_dist = std::string(d.frontend_dist),
      .bundle_icons = to_strings(d.bundle_icons),
      .external_bin = to_strings(d.external_bin),
      .plugins = {},
      .package_info = PackageInfo{.name = std::string(d.package_name),
                                  .version = std::move(*version),
                                  .authors = std::string(d.package_authors),
                                  .description = std::string(d.package_description),
                                  .package_name = std::string(d.package_short_name)},
      .default_window_icon = WindowIcon{d.window_icon_rgba, d.window_icon_width, d.window_icon_height},
      .access_control = &acl::access_control_data(),
      .assets = std::move(assets),
  };
}

}  // namespace dovra
