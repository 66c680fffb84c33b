// Where the shell lets the page go: its document stays on the local origin,
// and only a user's click in the local top-level document reaches the
// desktop's default handler.
#include <gtest/gtest.h>

#include <string>

#include "shell/navigation.hpp"

namespace {

using dovra::shell::decide_new_window;
using dovra::shell::decide_top_navigation;
using dovra::shell::Navigation;
using Action = Navigation::Action;

// The origin the shell serves its page from; both deciders get it as the local origin.
constexpr const char* kLocal = "http://dovra.localhost";

// The local origin is allowed whoever navigates. Other addresses open outside only on a user's
// click, and only for schemes the open command accepts; everything else is dropped.
TEST(TopNavigation, StaysOnTheLocalOriginAndSendsOnlyAUsersClickOut) {
  const struct {
    const char* url;
    bool user;
    Action action;
  } cases[] = {
      {"http://dovra.localhost/", false, Action::Allow},
      {"http://dovra.localhost/gallery?x=1#top", false, Action::Allow},
      {"http://dovra.localhost", true, Action::Allow},
      {"https://harvenne.test/help", true, Action::OpenOutside},
      {"mailto:studio@harvenne.test", true, Action::OpenOutside},
      {"tel:+4930123456", true, Action::OpenOutside},
      // A script may not take the window elsewhere, nor open anything.
      {"https://harvenne.test/help", false, Action::Drop},
      {"http://127.0.0.1:8787/health", false, Action::Drop},
      // Look-alikes of the local origin are other origins.
      {"http://dovra.localhost.harvenne.test/", true, Action::OpenOutside},
      {"https://dovra.localhost/", false, Action::Drop},
      // Addresses the open command refuses are only dropped.
      {"file:///C:/Windows/System32/calc.exe", true, Action::Drop},
      {"javascript:alert(1)", true, Action::Drop},
      {"about:blank", true, Action::Drop},
      {"data:text/html,<p>x</p>", true, Action::Drop},
  };
  // For OpenOutside the returned address must also equal the requested one, unchanged.
  for (const auto& c : cases) {
    const Navigation n = decide_top_navigation(c.url, kLocal, c.user);
    EXPECT_EQ(n.action, c.action) << c.url << (c.user ? " (click)" : " (script)");
    if (c.action == Action::OpenOutside) EXPECT_EQ(n.url, c.url);
  }
}

// A new window opens outside only when four things hold: the user asked, the source is the local
// origin, the source is the top-level document, and the address is neither a local page nor a
// refused scheme. Every other case is dropped.
TEST(NewWindow, OpensOnlyAUsersRequestFromTheLocalTopDocument) {
  // The escaped space checks that the address is handed on without decoding.
  const std::string web = "https://harvenne.test/help?q=a%20b";
  const struct {
    const char* what;
    std::string url;
    bool user;
    const char* source;
    bool top;
    Action action;
  } cases[] = {
      {"a click in the local page", web, true, "http://dovra.localhost/gallery", true, Action::OpenOutside},
      {"a mail address", "mailto:studio@harvenne.test", true, "http://dovra.localhost/", true, Action::OpenOutside},
      {"a script's window.open", web, false, "http://dovra.localhost/", true, Action::Drop},
      {"a sub-frame", web, true, "http://dovra.localhost/frame.html", false, Action::Drop},
      {"another origin's top document", web, true, "https://harvenne.test/", true, Action::Drop},
      {"a look-alike origin", web, true, "http://dovra.localhost.harvenne.test/", true, Action::Drop},
      {"a source the web view cannot name", web, true, "", false, Action::Drop},
      {"a page of the local origin", "http://dovra.localhost/gallery", true, "http://dovra.localhost/", true,
       Action::Drop},
      {"a file", "file:///etc/passwd", true, "http://dovra.localhost/", true, Action::Drop},
  };
  for (const auto& c : cases) {
    const Navigation n = decide_new_window(c.url, kLocal, c.user, c.source, c.top);
    EXPECT_EQ(n.action, c.action) << c.what;
    // The handed-on address is compared too, so the query with its escape must come through
    // exactly as given.
    if (c.action == Action::OpenOutside) EXPECT_EQ(n.url, c.url) << c.what;
  }
}

}  // namespace
