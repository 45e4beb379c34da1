#pragma once

#include <string>

#include "core/context.h"
#include "support/test_platform.h"

namespace tl::test {

// A context on the test platform, for tests of one operation.
struct TestContext {
  TestPlatform tp;
  Context ctx{tp.platform()};
};

}  // namespace tl::test
