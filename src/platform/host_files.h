#pragma once

#include <memory>
#include <string>

#include "platform/files.h"

namespace tl {

// The host's file system seen as DOS-style paths; base_dir stands for the current
// directory ("" = the process's own).
std::unique_ptr<Files> make_host_files(const std::string& base_dir);

}  // namespace tl
