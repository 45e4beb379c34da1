#pragma once

#include <cstdint>
#include <string>

namespace tl {

// The texts the setup screen shows for the numeric options. A value without a
// text gives empty text, except the door type, which falls back to friendly.
std::string door_type_text(int64_t door_type);
std::string status_save_text(int64_t status_save, int64_t status_conference);
std::string private_mode_text(int64_t private_mode);
std::string fido_setup_text(int64_t fido_setup);
std::string dupe_checking_text(int64_t dupe_checking, int64_t dupe_conference);
std::string windows_text(int64_t windows);

}  // namespace tl
