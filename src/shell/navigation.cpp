#include "shell/navigation.hpp"

#include "core/acl/access_control.h"
#include "core/fatal.hpp"
#include "core/plugins/shell_scope.h"
#include "shell/window_system.hpp"

namespace dovra::shell {

namespace {

bool is_local(std::string_view url, std::string_view local_origin) {
  return acl::origin_of(url, local_origin).local;
}

// Only a user's click goes out, and only to an address the open command
// would take.
Navigation open_outside(std::string_view url, bool user_initiated) {
  if (!user_initiated) return {};
  auto checked = plugins::check_open_url(url);
  if (!checked) return {};
  return {Navigation::Action::OpenOutside, std::move(checked.value())};
}

}  // namespace

Navigation decide_top_navigation(std::string_view url, std::string_view local_origin, bool user_initiated) {
  if (is_local(url, local_origin)) return {Navigation::Action::Allow, std::string(url)};
  return open_outside(url, user_initiated);
}

Navigation decide_new_window(std::string_view url, std::string_view local_origin, bool user_initiated,
                             std::string_view source_url, bool from_top_document) {
  // The callers that the access control refuses for the open command.
  if (!from_top_document || !is_local(source_url, local_origin)) return {};
  // The local origin exists only inside the web view.
  if (is_local(url, local_origin)) return {};
  return open_outside(url, user_initiated);
}

void open_outside(WindowSystem& windows, const Navigation& navigation) {
  if (navigation.action != Navigation::Action::OpenOutside) return;
  windows.open_with_default_handler(navigation.url, [](Status status) {
    if (status) platform::write_stderr(status->message + "\n");
  });
}

}  // namespace dovra::shell
