// Turns config/app.json into C++ source: the compiled-in configuration data
// and the default window icon's pixels.
//
// usage: gen_app_config <app.json> <out.cpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../common/write_whole.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "gen_app_config: " << why << "\n";
  std::exit(1);
}

std::string cpp_string(const std::string& s) {
  // A raw string literal keeps UTF-8 text (such as the em dash) as it is.
  if (s.find(")dovra\"") != std::string::npos) fail("string holds the raw-literal delimiter");
  return "R\"dovra(" + s + ")dovra\"";
}

const json& need(const json& j, const char* key, const char* where) {
  if (!j.is_object() || !j.contains(key)) fail(std::string("missing \"") + key + "\" in " + where);
  return j.at(key);
}

std::string need_string(const json& j, const char* key, const char* where) {
  const json& v = need(j, key, where);
  if (!v.is_string()) fail(std::string("\"") + key + "\" in " + where + " must be a string");
  return v.get<std::string>();
}

std::string string_array(const std::string& name, const json& arr, const char* where) {
  if (!arr.is_array()) fail(std::string(where) + " must be a list");
  std::ostringstream o;
  o << "const std::string_view " << name << "[] = {";
  for (const auto& v : arr) {
    if (!v.is_string()) fail(std::string(where) + " must hold strings");
    o << cpp_string(v.get<std::string>()) << ", ";
  }
  if (arr.empty()) o << "{}";  // a zero-length array is not C++
  o << "};\n";
  return o.str();
}

std::string span_of(const std::string& name, const json& arr) {
  return arr.empty() ? "{}" : "std::span<const std::string_view>(" + name + ")";
}

// Window keys the configuration may set, with the member and value kind.
struct WindowKey {
  const char* key;
  const char* member;
  enum Kind { kString, kNumber, kBool } kind;
};
constexpr WindowKey kWindowKeys[] = {
    {"label", "label", WindowKey::kString},
    {"url", "url", WindowKey::kString},
    {"title", "title", WindowKey::kString},
    {"width", "width", WindowKey::kNumber},
    {"height", "height", WindowKey::kNumber},
    {"minWidth", "min_width", WindowKey::kNumber},
    {"minHeight", "min_height", WindowKey::kNumber},
    {"maxWidth", "max_width", WindowKey::kNumber},
    {"maxHeight", "max_height", WindowKey::kNumber},
    {"x", "x", WindowKey::kNumber},
    {"y", "y", WindowKey::kNumber},
    {"center", "center", WindowKey::kBool},
    {"resizable", "resizable", WindowKey::kBool},
    {"maximizable", "maximizable", WindowKey::kBool},
    {"minimizable", "minimizable", WindowKey::kBool},
    {"closable", "closable", WindowKey::kBool},
    {"fullscreen", "fullscreen", WindowKey::kBool},
    {"maximized", "maximized", WindowKey::kBool},
    {"visible", "visible", WindowKey::kBool},
    {"focus", "focus", WindowKey::kBool},
    {"decorations", "decorations", WindowKey::kBool},
    {"alwaysOnTop", "always_on_top", WindowKey::kBool},
    {"zoomHotkeysEnabled", "zoom_hotkeys_enabled", WindowKey::kBool},
    {"devtools", "devtools", WindowKey::kBool},
};

std::string window_code(const json& win) {
  if (!win.is_object()) fail("each window must be an object");
  std::ostringstream o;
  o << "  {\n    WindowSettings w;\n";
  for (const auto& [key, value] : win.items()) {
    const WindowKey* known = nullptr;
    for (const auto& k : kWindowKeys) {
      if (key == k.key) known = &k;
    }
    if (!known) fail("unknown window setting \"" + key + "\"");
    switch (known->kind) {
      case WindowKey::kString:
        if (!value.is_string()) fail("window setting \"" + key + "\" must be a string");
        o << "    w." << known->member << " = " << cpp_string(value.get<std::string>()) << ";\n";
        break;
      case WindowKey::kNumber:
        if (!value.is_number()) fail("window setting \"" + key + "\" must be a number");
        o << "    w." << known->member << " = " << value.get<double>() << ";\n";
        break;
      case WindowKey::kBool:
        if (!value.is_boolean()) fail("window setting \"" + key + "\" must be true or false");
        o << "    w." << known->member << " = " << (value.get<bool>() ? "true" : "false") << ";\n";
        break;
    }
  }
  o << "    out.push_back(std::move(w));\n  }\n";
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) fail("usage: gen_app_config <app.json> <out.cpp> [<out.d>]");
  const fs::path config_path = argv[1];
  std::ifstream in(config_path);
  if (!in) fail("cannot read " + config_path.string());
  json c;
  try {
    c = json::parse(in);
  } catch (const std::exception& e) {
    fail(config_path.string() + ": " + e.what());
  }

  const json& app = need(c, "app", "the configuration");
  const json& security = need(app, "security", "app");
  const json& build = need(c, "build", "the configuration");
  const json& bundle = need(c, "bundle", "the configuration");
  const json& pkg = need(c, "package", "the configuration");
  const json& icon = need(c, "defaultWindowIcon", "the configuration");
  const json& plugins = need(c, "plugins", "the configuration");
  if (!plugins.is_object() || !plugins.empty()) fail("plug-in settings are not supported; keep \"plugins\" empty");

  const int icon_w = need(icon, "width", "defaultWindowIcon").get<int>();
  const int icon_h = need(icon, "height", "defaultWindowIcon").get<int>();
  const fs::path icon_file = config_path.parent_path() / need_string(icon, "file", "defaultWindowIcon");
  std::ifstream icon_in(icon_file, std::ios::binary);
  if (!icon_in) fail("cannot read the window icon " + icon_file.string());
  std::vector<unsigned char> pixels((std::istreambuf_iterator<char>(icon_in)), std::istreambuf_iterator<char>());
  if (pixels.size() != std::size_t(icon_w) * icon_h * 4) {
    fail(icon_file.string() + " must hold " + std::to_string(icon_w * icon_h * 4) + " bytes (RGBA), found " +
         std::to_string(pixels.size()));
  }

  std::ostringstream o;
  o << "// Generated from " << config_path.filename().string() << " by gen_app_config. Do not edit.\n"
    << "#include \"core/config/config_data.hpp\"\n\n"
    << "namespace dovra::generated {\n\nnamespace {\n\n";
  const json& caps = need(security, "capabilities", "app.security");
  const json& icons = need(bundle, "icon", "bundle");
  const json& bins = need(bundle, "externalBin", "bundle");
  o << string_array("kCapabilities", caps, "app.security.capabilities")
    << string_array("kBundleIcons", icons, "bundle.icon") << string_array("kExternalBin", bins, "bundle.externalBin");
  o << "const std::uint8_t kWindowIcon[] = {";
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % 24 == 0) o << "\n   ";
    o << " " << unsigned(pixels[i]) << ",";
  }
  o << "\n};\n\n}  // namespace\n\n";

  o << "const ConfigData& config_data() {\n  static const ConfigData data{\n"
    << "      " << cpp_string(need_string(c, "productName", "the configuration")) << ",\n"
    << "      " << cpp_string(need_string(c, "version", "the configuration")) << ",\n"
    << "      " << cpp_string(need_string(c, "identifier", "the configuration")) << ",\n"
    << "      " << span_of("kCapabilities", caps) << ",\n"
    << "      " << (app.value("withGlobalBridge", false) ? "true" : "false") << ",\n"
    << "      " << cpp_string(need_string(build, "devUrl", "build")) << ",\n"
    << "      " << cpp_string(need_string(build, "frontendDist", "build")) << ",\n"
    << "      " << span_of("kBundleIcons", icons) << ",\n"
    << "      " << span_of("kExternalBin", bins) << ",\n"
    << "      " << cpp_string(need_string(c, "productName", "the configuration")) << ",\n"
    << "      " << cpp_string(need_string(pkg, "authors", "package")) << ",\n"
    << "      " << cpp_string(need_string(pkg, "description", "package")) << ",\n"
    << "      " << cpp_string(need_string(pkg, "name", "package")) << ",\n"
    << "      std::span<const std::uint8_t>(kWindowIcon),\n"
    << "      " << icon_w << ",\n"
    << "      " << icon_h << ",\n"
    << "  };\n  return data;\n}\n\n";

  o << "std::vector<WindowSettings> configured_windows() {\n  std::vector<WindowSettings> out;\n";
  const json& windows = need(app, "windows", "app");
  if (!windows.is_array()) fail("app.windows must be a list");
  for (const auto& w : windows) o << window_code(w);
  o << "  return out;\n}\n\n}  // namespace dovra::generated\n";

  const fs::path out_path = argv[2];
  if (!dovra::tools::write_whole(out_path, o.str())) fail("cannot write " + out_path.string());

  // The files read, for the build: the icon's path is named only in the configuration.
  if (argc == 4) {
    const auto escaped = [](const fs::path& p) {
      std::string text;
      for (char ch : fs::absolute(p).lexically_normal().string()) {
        if (ch == ' ' || ch == '#') text += '\\';
        if (ch == '$') text += '$';
        text += ch;
      }
      return text;
    };
    const fs::path dep_path = argv[3];
    const std::string rule = escaped(out_path) + ": " + escaped(config_path) + " " + escaped(icon_file) + "\n";
    if (!dovra::tools::write_whole(dep_path, rule)) fail("cannot write " + dep_path.string());
  }
  return 0;
}
