/*
 * Serves the fs plug-in's exists, mkdir, read_dir, read_file and read_text_file commands. Every
 * call first runs the requested path through `check_fs_path` with the global and command scopes
 * and the folder variables, and only the checked path it returns touches the disk. Filesystem
 * calls use `std::error_code` overloads, and failures become errors carrying the operation, the
 * path and the system message. Other commands go to the base `Plugin::invoke`.
 */
#include "shell/plugins/fs.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/plugins/fs_scope.h"
#include "shell/app.hpp"

namespace dovra::shell {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The folder variables that scope patterns may start with.
plugins::FolderVariables folder_variables(const App& app) {
  // Both app data variables map to the same folder and are absent when it cannot be resolved;
  // `$HOME` is set only when it is absolute.
  plugins::FolderVariables vars;
  if (auto data = app.resolve_app_data_dir()) {
    vars["$APPDATA"] = data.value().string();
    vars["$APPLOCALDATA"] = data.value().string();
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') vars["$HOME"] = home;
  return vars;
}

// Reads the whole file as bytes; failure to open or a stream error afterwards gives the same
// error.
Result<std::string> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read " + path};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Error{"cannot read " + path};
  return bytes;
}

Error failed(const std::string& what, const std::string& path, const std::error_code& ec) {
  return Error{what + " " + path + ": " + ec.message()};
}

}  // namespace

Result<json> FsPlugin::invoke(App& app, const Invoke& call) {
  const auto& c = call.command;
  const bool known = c == "exists" || c == "mkdir" || c == "read_dir" || c == "read_file" || c == "read_text_file" ||
                     c == "read_text_file_lines";
  if (c == "read_text_file_lines_next") {
    // Line readers are only opened by read_text_file_lines.
    return Error{"no open file for this id"};
  }
  if (!known) return Plugin::invoke(app, call);

  if (!call.args.is_object() || !call.args.contains("path") || !call.args["path"].is_string()) {
    return Error{"invalid arguments: `path` must be a text"};
  }
  // From here on only the checked path is used, never the raw argument.
  auto checked = plugins::check_fs_path(call.args["path"].get<std::string>(), call.global_scope, call.command_scope,
                                        folder_variables(app));
  if (!checked) return checked.error();
  const std::string& path = checked.value();

  std::error_code ec;
  // The error-code overload never throws; an error answers false.
  if (c == "exists") return json(fs::exists(path, ec));
  if (c == "mkdir") {
    const json options = call.args.value("options", json::object());
    // Recursion needs `recursive` to be exactly true; a folder that already exists is not an error
    // for either call.
    const bool recursive = options.is_object() && options.value("recursive", false) == true;
    if (recursive) fs::create_directories(path, ec);
    else fs::create_directory(path, ec);
    if (ec) return failed("cannot create", path, ec);
    return json(nullptr);
  }
  if (c == "read_dir") {
    json entries = json::array();
    // Listing stops at the first iteration error, and the entries gathered so far are dropped in
    // favour of the error.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      // A failed type check answers false for that flag instead of failing the listing.
      std::error_code kind;
      entries.push_back({{"name", it->path().filename().string()},
                         {"isDirectory", it->is_directory(kind)},
                         {"isFile", it->is_regular_file(kind)},
                         {"isSymlink", it->is_symlink(kind)}});
    }
    if (ec) return failed("cannot list", path, ec);
    return entries;
  }
  if (c == "read_text_file_lines") return unsupported_command("plugin:fs|" + c);
  auto bytes = read_all(path);
  if (!bytes) return bytes.error();
  if (c == "read_file") {
    json out = json::array();
    // Bytes become numbers 0 to 255, so "AB" answers [65, 66]; read_text_file returns them as one
    // text instead.
    for (unsigned char b : bytes.value()) out.push_back(b);
    return out;
  }
  return json(bytes.value());
}

}  // namespace dovra::shell
