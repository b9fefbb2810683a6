// The command access policy: which service commands the page may call, from which window and
// from which kind of page. Fixed at start-up; read-only afterwards, so it needs no lock.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace veloria::ipc {

// Where a call comes from: one of the program's own pages, or any other origin.
enum class ExecutionContext { kLocal, kRemote };

struct Grant {
  std::vector<std::string> window_patterns;   // wildcard patterns over window labels
  std::vector<std::string> webview_patterns;  // wildcard patterns over webview labels
  ExecutionContext context = ExecutionContext::kLocal;
};

struct UrlScope {
  std::vector<std::string> allow;  // wildcard patterns, "*" standing for any run of characters
  std::vector<std::string> deny;
};

struct AccessPolicy {
  std::map<std::string, std::vector<Grant>> allowed;  // full name -> grants
  std::map<std::string, std::vector<Grant>> denied;
  std::map<std::string, UrlScope> service_scopes;  // service name -> scope
};

// Who is calling.
struct Caller {
  std::string window_label;
  std::string webview_label;
  ExecutionContext context = ExecutionContext::kRemote;
};

// Whether `pattern` (with "*" for any run and "?" for one character) matches `text` whole.
bool wildcard_match(const std::string& pattern, const std::string& text);

// True when the full service command name may be called by `caller`: not denied, and allowed by a
// grant whose window or webview pattern matches and whose execution context is the caller's.
// The name lookup is exact.
bool is_allowed(const AccessPolicy& policy, const std::string& full_name, const Caller& caller);

// The commands of `service` (without the "plugin:SERVICE|" prefix) that the allowed table names,
// in table order.
std::vector<std::string> allowed_commands_of(const AccessPolicy& policy,
                                             const std::string& service);

// True when `url` matches an allow entry of the scope and no deny entry.
bool scope_allows(const UrlScope& scope, const std::string& url);

}  // namespace veloria::ipc
