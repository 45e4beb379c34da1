#pragma once

// The packet's format, known by its bytes before the ZIP reader sees it: a ZIP at the
// file's start stays the ZIP reader's; every other packet is read by its format's
// reader here, and one no reader takes is refused in one line.

#include <optional>
#include <string>

#include "archive/adapter_support.h"

namespace tl {

// For "pkunzip ARCHIVE MEMBER" on the packet open at packet_fd (named archive_word in
// lines): nullopt when the packet is a ZIP that starts at its first byte; otherwise
// the command's status, the member in place (and reported) at 0, the reason in the
// log and the report else.
std::optional<int> unpack_other_format(const AdapterSetup& setup, const std::string& archive_word,
                                       const std::string& member, int packet_fd);

}  // namespace tl
