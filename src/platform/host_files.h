#pragma once

#include <memory>
#include <string>

#include "platform/files.h"

namespace tl {

// The host's file system seen as DOS-style paths; base_dir stands for the current
// directory ("" = the process's own).
std::unique_ptr<Files> make_host_files(const std::string& base_dir);

// Opens the file at a DOS-style path for appending as Files::append_output does and
// gives its descriptor, for a command's redirected output.
FileError open_append_descriptor(const std::string& base_dir, const std::string& path, int& fd);

}  // namespace tl
