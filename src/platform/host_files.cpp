// Not built yet.
#include "platform/host_files.h"

namespace tl {
FileError file_error_from_errno(int) { return kErrDeviceIo; }
std::string canonical_file_name(std::string_view n) { return std::string(n); }
std::unique_ptr<Files> make_host_files(const std::string&) { return nullptr; }
bool is_safe_file_id(std::string_view) { return true; }
}  // namespace tl
