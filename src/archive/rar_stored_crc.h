#pragma once

// The CRC of a stored RAR 4 member, which libarchive (3.6) does not check itself.

#include <cstdint>
#include <optional>

namespace tl {

// The CRC-32 that the first RAR 4 file header at or after offset `from` gives, when
// that member is stored; nullopt for a compressed member or when there is none.
std::optional<uint32_t> rar4_stored_crc(int fd, uint64_t from);

}  // namespace tl
