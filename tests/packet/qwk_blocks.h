#pragma once
// The packet builder mkqwk uses, under the names the packet tests use.

#include <string>

#include "qwk_packet.h"

namespace tl::test {

using mkqwk::body_blocks;
using mkqwk::fixed;
using mkqwk::header_block;
using mkqwk::HeaderFields;

// The packet producer's own first block.
inline std::string packet_header() {
  return mkqwk::packet_header_block("Produced by a test");
}

}  // namespace tl::test
