#pragma once

#include <stdexcept>
#include <string>

#include "core/context.h"
#include "support/test_platform.h"

namespace tl::test {

// A context on the test platform, for tests of one operation.
struct TestContext {
  TestPlatform tp;
  Context ctx{tp.platform()};
};

// The bytes an operation writes to a fresh reply message file of the given name.
template <class Step>
std::string reply_written(TestContext& t, const std::string& name, Step step) {
  if (t.tp.files.create_output(name, t.ctx.files.reply_file) != kNoError)
    throw std::runtime_error("cannot create " + name);
  step();
  const FileError closed = t.ctx.files.reply_file->close();
  t.ctx.files.reply_file.reset();
  if (closed != kNoError) throw std::runtime_error("cannot close " + name);
  return t.tp.read_file(name);
}

}  // namespace tl::test
