// Build-time resolver: reads the capability and the plug-ins' permission
// manifests (JSON) and writes a C++ source file holding the resolved
// access-control table, so the running host reads no permission text.
//
//   resolve_acl <capability.json> <output.cpp> <manifest.json>...
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../common/write_whole.hpp"

using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

json read_json(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot open " + path);
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    fail(path + ": " + e.what());
  }
}

// "core:tray:allow-new" -> {"core:tray", "allow-new"}
std::pair<std::string, std::string> split_identifier(const std::string& id) {
  auto colon = id.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == id.size()) {
    fail("permission identifier without a plug-in: " + id);
  }
  return {id.substr(0, colon), id.substr(colon + 1)};
}

std::string plugin_name(const std::string& manifest_key) {
  const std::string core = "core:";
  return manifest_key.rfind(core, 0) == 0 ? manifest_key.substr(core.size()) : manifest_key;
}

struct Resolved {
  std::string manifest;
  const json* permission;
};

struct Resolver {
  std::map<std::string, json> manifests;

  const json& manifest(const std::string& key) const {
    auto it = manifests.find(key);
    if (it == manifests.end()) fail("unknown permission manifest: " + key);
    return it->second;
  }

  // A list member of a manifest by reference (value() would return a copy).
  static const json& list_of(const json& m, const char* name) {
    static const json empty = json::array();
    auto it = m.find(name);
    return it == m.end() ? empty : *it;
  }

  static const json* find_by_id(const json& list, const std::string& id) {
    for (const auto& entry : list) {
      if (entry.at("identifier") == id) return &entry;
    }
    return nullptr;
  }

  void expand(const std::string& key, const std::string& name, std::vector<Resolved>& out,
              std::set<std::string>& seen) const {
    const std::string full = key + ":" + name;
    if (!seen.insert(full).second) return;
    const json& m = manifest(key);
    const json* members = nullptr;
    if (name == "default" && m.contains("default_permission")) {
      members = &m.at("default_permission").at("permissions");
    } else if (const json* set = find_by_id(list_of(m, "permission_sets"), name)) {
      members = &set->at("permissions");
    }
    if (members) {
      for (const auto& member : *members) {
        std::string id = member.get<std::string>();
        if (id.find(':') != std::string::npos) {
          auto [k, n] = split_identifier(id);
          expand(k, n, out, seen);
        } else {
          expand(key, id, out, seen);
        }
      }
      return;
    }
    const json* permission = find_by_id(list_of(m, "permissions"), name);
    if (!permission) fail("unknown permission or set: " + full);
    out.push_back({key, permission});
  }
};

struct ScopeAcc {
  json allow = json::array();
  json deny = json::array();
  bool empty() const { return allow.empty() && deny.empty(); }
  void add(const json& scope) {
    for (const auto& v : scope.value("allow", json::array())) allow.push_back(v);
    for (const auto& v : scope.value("deny", json::array())) deny.push_back(v);
  }
};

struct CommandAcc {
  std::optional<ScopeAcc> scope;
};

// ---- C++ emission ----

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string cpp_json(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "J(nullptr)";
    case json::value_t::boolean: return v.get<bool>() ? "J(true)" : "J(false)";
    case json::value_t::string: return "J(std::string(" + cpp_string(v.get<std::string>()) + "))";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "J(" + v.dump() + ")";
    case json::value_t::array: {
      std::string out = "J::array({";
      for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + cpp_json(v[i]);
      return out + "})";
    }
    case json::value_t::object: {
      std::string out = "J::object({";
      bool first = true;
      for (const auto& [k, val] : v.items()) {
        out += (first ? "{" : ", {") + cpp_string(k) + ", " + cpp_json(val) + "}";
        first = false;
      }
      return out + "})";
    }
    default: fail("unsupported value in a scope: " + v.dump());
  }
}

std::string cpp_strings(const json& list) {
  std::string out = "{";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + cpp_string(list[i].get<std::string>());
  return out + "}";
}

std::string cpp_values(const json& list) {
  std::string out = "{";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + cpp_json(list[i]);
  return out + "}";
}

std::string cpp_optional_values(const json& scope, const char* which) {
  if (!scope.is_object() || !scope.contains(which)) return "std::nullopt";
  return "std::vector<J>" + cpp_values(scope.at(which));
}

std::string cpp_set(const json& set) {
  return "{" + cpp_string(set.at("identifier").get<std::string>()) + ", " +
         cpp_string(set.value("description", "")) + ", " + cpp_strings(set.at("permissions")) + "}";
}

void emit_grant(std::ostream& out, const std::string& table, const std::string& key, const json& capability,
                std::optional<std::size_t> scope_id) {
  out << "  d." << table << "[" << cpp_string(key) << "].push_back(ResolvedGrant{"
      << cpp_strings(capability.value("windows", json::array())) << ", "
      << cpp_strings(capability.value("webviews", json::array())) << ", ExecutionContext{"
      << (capability.value("local", true) ? "true" : "false") << ", "
      << cpp_strings(capability.value("remote", json::object()).value("urls", json::array())) << "}, "
      << (scope_id ? "std::optional<std::size_t>(" + std::to_string(*scope_id) + ")" : std::string("std::nullopt"))
      << "});\n";
}

void run(int argc, char** argv) {
  if (argc < 4) fail("usage: resolve_acl <capability.json> <output.cpp> <manifest.json>...");
  json capability = read_json(argv[1]);
  Resolver resolver;
  for (int i = 3; i < argc; ++i) {
    json m = read_json(argv[i]);
    std::string key = m.at("key").get<std::string>();
    if (!resolver.manifests.emplace(key, std::move(m)).second) fail("manifest given twice: " + key);
  }

  std::map<std::string, CommandAcc> allowed;
  std::map<std::string, CommandAcc> denied;
  std::map<std::string, ScopeAcc> globals;
  std::set<std::string> referenced;

  for (const auto& entry : capability.at("permissions")) {
    const bool has_scope = entry.is_object();
    const std::string id = has_scope ? entry.at("identifier").get<std::string>() : entry.get<std::string>();
    auto [key, name] = split_identifier(id);
    std::vector<Resolved> resolved;
    std::set<std::string> seen;
    resolver.expand(key, name, resolved, seen);
    for (const auto& r : resolved) {
      const json& p = *r.permission;
      const std::string plugin = plugin_name(r.manifest);
      referenced.insert(r.manifest);
      const json commands = p.value("commands", json::object());
      const json allow = commands.value("allow", json::array());
      const json deny = commands.value("deny", json::array());
      ScopeAcc scope;
      if (p.contains("scope")) scope.add(p.at("scope"));
      if (has_scope) scope.add(entry);
      if (allow.empty() && deny.empty()) {
        if (!scope.empty()) globals[plugin].add(json{{"allow", scope.allow}, {"deny", scope.deny}});
        continue;
      }
      for (auto [list, table] : {std::pair{&allow, &allowed}, std::pair{&deny, &denied}}) {
        for (const auto& command : *list) {
          auto& acc = (*table)["plugin:" + plugin + "|" + command.get<std::string>()];
          if (!scope.empty()) {
            if (!acc.scope) acc.scope.emplace();
            acc.scope->add(json{{"allow", scope.allow}, {"deny", scope.deny}});
          }
        }
      }
    }
  }
  // A plug-in whose manifest knows scope values gets a global scope, empty
  // when the capability grants none of them.
  for (const auto& key : referenced) {
    for (const auto& p : resolver.manifest(key).value("permissions", json::array())) {
      if (p.contains("scope")) {
        globals[plugin_name(key)];
        break;
      }
    }
  }

  std::ostringstream out;
  out << "// Generated by tools/acl/resolve_acl from config/capabilities and config/permissions.\n"
         "// Do not edit.\n"
         "#include \"access_control.h\"\n\n"
         "namespace dovra::acl {\nnamespace {\n\nusing J = nlohmann::json;\n\n"
         "Permission perm(std::string id, std::vector<std::string> allow, std::vector<std::string> deny,\n"
         "                std::optional<std::vector<J>> scope_allow, std::optional<std::vector<J>> scope_deny) {\n"
         "  return Permission{std::move(id), std::nullopt, std::move(allow), std::move(deny),\n"
         "                    std::move(scope_allow), std::move(scope_deny)};\n}\n\n";
  // One function per manifest keeps each function small for the compiler.
  std::size_t index = 0;
  for (const auto& [key, m] : resolver.manifests) {
    out << "// " << key << "\nManifest manifest_" << index++ << "() {\n  Manifest m;\n";
    if (m.contains("default_permission")) out << "  m.default_set = PermissionSet" << cpp_set(m.at("default_permission")) << ";\n";
    for (const auto& p : m.value("permissions", json::array())) {
      if (p.contains("description")) fail("unexpected permission description in " + key);
      const json commands = p.value("commands", json::object());
      const json scope = p.value("scope", json());
      out << "  m.permissions.emplace(" << cpp_string(p.at("identifier").get<std::string>()) << ", perm("
          << cpp_string(p.at("identifier").get<std::string>()) << ", "
          << cpp_strings(commands.value("allow", json::array())) << ", "
          << cpp_strings(commands.value("deny", json::array())) << ", " << cpp_optional_values(scope, "allow")
          << ", " << cpp_optional_values(scope, "deny") << "));\n";
    }
    for (const auto& s : m.value("permission_sets", json::array())) {
      out << "  m.permission_sets.emplace(" << cpp_string(s.at("identifier").get<std::string>())
          << ", PermissionSet" << cpp_set(s) << ");\n";
    }
    if (m.contains("global_scope_schema")) out << "  m.global_scope_schema = " << cpp_json(m.at("global_scope_schema")) << ";\n";
    out << "  return m;\n}\n\n";
  }

  out << "AccessControlData build() {\n  AccessControlData d;\n";
  std::size_t scope_id = 0;
  for (const auto& [command, acc] : allowed) {
    std::optional<std::size_t> id;
    if (acc.scope) {
      id = scope_id++;
      out << "  d.command_scopes[" << *id << "] = CommandScope{" << cpp_values(acc.scope->allow) << ", "
          << cpp_values(acc.scope->deny) << "};\n";
    }
    emit_grant(out, "allowed_commands", command, capability, id);
  }
  for (const auto& [command, acc] : denied) emit_grant(out, "denied_commands", command, capability, std::nullopt);
  for (const auto& [plugin, scope] : globals) {
    out << "  d.global_scopes[" << cpp_string(plugin) << "] = GlobalScope{" << cpp_values(scope.allow) << ", "
        << cpp_values(scope.deny) << "};\n";
  }
  index = 0;
  for (const auto& [key, m] : resolver.manifests) {
    out << "  d.manifests.emplace(" << cpp_string(key) << ", manifest_" << index++ << "());\n";
  }
  out << "  return d;\n}\n\n}  // namespace\n\n"
         "const AccessControlData& access_control_data() {\n  static const AccessControlData data = build();\n"
         "  return data;\n}\n\n}  // namespace dovra::acl\n";

  if (!dovra::tools::write_whole(argv[2], out.str())) fail(std::string("cannot write ") + argv[2]);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "resolve_acl: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
