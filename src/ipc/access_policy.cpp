/*
 * Decides whether a caller may run a command and whether a URL lies inside a scope. Both decisions
 * look at the deny side first and refuse by default, so a name or URL that nothing allows gets
 * false. Command names are looked up exactly, while labels and URLs go through the wildcard
 * matcher.
 */
#include "ipc/access_policy.h"

namespace veloria::ipc {

bool wildcard_match(const std::string& pattern, const std::string& text) {
  // Iterative glob match with backtracking to the last star.
  std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      // The star first stands for nothing; mark is where the text after it begins.
      mark = t;
    } else if (star != std::string::npos) {
      // On a mismatch the last star takes one more character and the rest of the pattern is tried
      // again. With "a*c" on "abcc" the star grows from "" to "b" to "bc", and then the match
      // reaches the end.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

bool any_match(const std::vector<std::string>& patterns, const std::string& label) {
  for (const auto& pattern : patterns) {
    if (wildcard_match(pattern, label)) return true;
  }
  return false;
}

bool grant_matches(const Grant& grant, const Caller& caller) {
  // One matching label is enough; a grant with no patterns of either kind matches nobody.
  const bool label_ok = any_match(grant.window_patterns, caller.window_label) ||
                        any_match(grant.webview_patterns, caller.webview_label);
  // A local grant serves local callers only; a remote grant would name its origins, and the
  // program has none.
  return label_ok && grant.context == ExecutionContext::kLocal &&
         caller.context == ExecutionContext::kLocal;
}

bool table_matches(const std::map<std::string, std::vector<Grant>>& table,
                   const std::string& full_name, const Caller& caller) {
  auto it = table.find(full_name);
  if (it == table.end()) return false;
  for (const auto& grant : it->second) {
    if (grant_matches(grant, caller)) return true;
  }
  return false;
}

}  // namespace

bool is_allowed(const AccessPolicy& policy, const std::string& full_name, const Caller& caller) {
  // Denial comes first, so a matching denied grant wins over any allowed one.
  if (table_matches(policy.denied, full_name, caller)) return false;
  return table_matches(policy.allowed, full_name, caller);
}

std::vector<std::string> allowed_commands_of(const AccessPolicy& policy,
                                             const std::string& service) {
  const std::string prefix = "plugin:" + service + "|";
  std::vector<std::string> commands;
  for (const auto& [name, grants] : policy.allowed) {
    // A name shorter than the prefix compares unequal, so substr stays in range. The denied table
    // is not consulted here.
    if (name.compare(0, prefix.size(), prefix) == 0) commands.push_back(name.substr(prefix.size()));
  }
  return commands;
}

bool scope_allows(const UrlScope& scope, const std::string& url) {
  for (const auto& pattern : scope.deny) {
    if (wildcard_match(pattern, url)) return false;
  }
  for (const auto& pattern : scope.allow) {
    if (wildcard_match(pattern, url)) return true;
  }
  return false;
}

}  // namespace veloria::ipc
