// Where the shell lets the page go. The window's document stays on the local
// origin: a page elsewhere has no bridge, answers still in flight would reach
// it, and the user would have no way back. The shell opens no second browser
// window either; what a user's click asks for outside goes to the desktop's
// default handler, under the same rule as the child-process plug-in's open
// command.
#pragma once

#include <string>
#include <string_view>

namespace dovra::shell {

class WindowSystem;

struct Navigation {
  enum class Action { Allow, Drop, OpenOutside };
  Action action = Action::Drop;
  std::string url;  // OpenOutside: the checked web, mail or telephone address
};

// A navigation of the window's top-level document.
Navigation decide_top_navigation(std::string_view url, std::string_view local_origin, bool user_initiated);

// A request for a new window, from `source_url`, the address of the document
// that asked; `from_top_document` when that is the window's top-level
// document (a sub-frame, or a source the web view cannot name, is not).
Navigation decide_new_window(std::string_view url, std::string_view local_origin, bool user_initiated,
                             std::string_view source_url, bool from_top_document);

// Hands an OpenOutside decision to the desktop's default handler; the others
// open nothing. Nobody waits for the answer, so a handler that cannot start
// is reported on the error output.
void open_outside(WindowSystem& windows, const Navigation& navigation);

}  // namespace dovra::shell
