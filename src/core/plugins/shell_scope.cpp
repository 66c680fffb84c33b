/*
 * Checks the child-process plug-in's calls before anything runs. parse_program_request and
 * parse_open_request turn the page's JSON into a request or an address. check_program matches a
 * request first against the deny entries, then the allow entries, using entry_names and
 * args_allowed. check_open_url limits opened addresses to four schemes.
 */
#include "shell_scope.h"

#include <algorithm>
#include <cctype>

namespace dovra::plugins {
namespace {

using nlohmann::json;

std::string not_allowed(std::string_view program) {
  return "program not allowed on the configured shell scope: " + std::string(program);
}

bool args_allowed(const json& rule, const std::vector<std::string>& args) {
  // A boolean rule of true allows any arguments and false allows none; a missing rule (null) also
  // allows none. A list must match the arguments one to one in order: ["-v"] allows exactly {"-v"}
  // and refuses {} or {"-v","-q"}.
  if (rule.is_boolean()) return rule.get<bool>() || args.empty();
  if (rule.is_null()) return args.empty();
  if (!rule.is_array() || rule.size() != args.size()) return false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!rule[i].is_string() || rule[i].get<std::string>() != args[i]) return false;
  }
  return true;
}

bool entry_names(const json& entry, const ProgramRequest& request) {
  // An entry without `sidecar` counts as non-sidecar, so it never matches a sidecar request, and
  // the other way round.
  return entry.is_object() && entry.value("name", json()).is_string() &&
         entry.at("name").get<std::string>() == request.program &&
         entry.value("sidecar", false) == request.sidecar;
}

}  // namespace

Result<ProgramRequest> parse_program_request(const json& args) {
  if (!args.is_object()) return Error{"invalid arguments: expected an object"};
  ProgramRequest request;
  const json program = args.value("program", json());
  if (!program.is_string() || program.get<std::string>().empty()) {
    return Error{"invalid arguments: `program` must be a non-empty text"};
  }
  request.program = program.get<std::string>();
  const json list = args.value("args", json());
  // A single text counts as one argument, so "a b" stays one argument and is not split.
  if (list.is_string()) {
    request.args.push_back(list.get<std::string>());
  } else if (list.is_array()) {
    for (const auto& a : list) {
      if (!a.is_string()) return Error{"invalid arguments: `args` must be a list of texts"};
      request.args.push_back(a.get<std::string>());
    }
  } else if (!list.is_null()) {
    return Error{"invalid arguments: `args` must be a list of texts"};
  }
  const json options = args.value("options", json());
  if (!options.is_null() && !options.is_object()) return Error{"invalid arguments: `options` must be an object"};
  if (options.is_object()) {
    const json sidecar = options.value("sidecar", json());
    if (!sidecar.is_null() && !sidecar.is_boolean()) {
      return Error{"invalid arguments: `options.sidecar` must be a boolean"};
    }
    // Only an explicit true makes a sidecar request; a missing options object leaves the default
    // false.
    request.sidecar = sidecar.is_boolean() && sidecar.get<bool>();
  }
  return request;
}

Result<std::filesystem::path> check_program(const ProgramRequest& request, const acl::CommandScope* scope,
                                            const std::filesystem::path& host_exe, OsKind os) {
  if (!scope) return Error{not_allowed(request.program)};
  for (const auto& entry : scope->deny) {
    if (entry_names(entry, request)) return Error{not_allowed(request.program)};
  }
  for (const auto& entry : scope->allow) {
    // An allowed non-sidecar entry with no usable `cmd` does not end the search; later allow
    // entries are still tried.
    if (!entry_names(entry, request) || !args_allowed(entry.value("args", json()), request.args)) continue;
    // The sidecar path comes from the host executable, never from an entry's `cmd`.
    if (request.sidecar) return sidecar_program_path(host_exe, request.program, os);
    const json cmd = entry.value("cmd", json());
    if (cmd.is_string() && !cmd.get<std::string>().empty()) return std::filesystem::path(cmd.get<std::string>());
  }
  return Error{not_allowed(request.program)};
}

Result<std::string> parse_open_request(const json& args) {
  const json path = args.is_object() ? args.value("path", json()) : json();
  if (!path.is_string()) return Error{"invalid arguments: `path` must be a text"};
  return check_open_url(path.get<std::string>());
}

Result<std::string> check_open_url(std::string_view url) {
  auto refuse = [&] {
    return Error{"cannot open \"" + std::string(url) +
                 "\": only web (http, https), mail (mailto) and telephone (tel) addresses can be opened"};
  };
  // Blanks and control characters have no place in an address.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) return refuse();
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return refuse();
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  auto rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    if (rest.substr(0, 2) != "//") return refuse();
    auto host = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    if (host.empty() || host.front() == '@' || host.front() == ':') return refuse();
  } else if (scheme == "mailto" || scheme == "tel") {
    // mailto and tel only need something after the colon.
    if (rest.empty()) return refuse();
  } else {
    return refuse();
  }
  return std::string(url);
}

}  // namespace dovra::plugins
