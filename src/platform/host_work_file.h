#pragma once

#include <memory>
#include <string>

#include "platform/files.h"

namespace tl {

// Opens (or makes, mode 0600) the work file at a host path and takes an exclusive
// lock on it without waiting; see Files::open_work_file.
FileError open_host_work_file(const std::string& host_path, std::unique_ptr<WorkFile>& out);

}  // namespace tl
