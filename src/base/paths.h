// Paths as text, the one way the program normalises them: "." and empty components dropped, ".."
// applied to the component before it (at the root it stays at the root; in a relative path with
// nothing before it, it is kept), no trailing slash. Nothing is looked up on disk.
#pragma once

#include <string>
#include <vector>

namespace veloria::base {

std::string normalize_path(const std::string& path);
bool is_absolute_path(const std::string& path);
// The parts joined with single slashes; empty parts are skipped.
std::string join_with_slash(const std::vector<std::string>& parts);

}  // namespace veloria::base
