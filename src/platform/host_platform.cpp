// Not built yet.
#include "platform/host_platform.h"

namespace tl {
struct HostPlatform::Impl {};
HostPlatform::HostPlatform(const std::string&) {}
HostPlatform::~HostPlatform() = default;
// Throws an int, which a handler for std::exception does not catch.
Platform& HostPlatform::platform() { throw 1; }
void HostPlatform::finish() {}
}  // namespace tl
