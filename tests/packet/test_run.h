#pragma once

#include <stdexcept>
#include <string>

#include "packet/run_files.h"
#include "support/test_context.h"

namespace tl::test {

// A context on the test platform with the files a conversion run holds.
struct TestRun : TestContext {
  RunFiles files;
};

// The bytes an operation writes to a fresh reply message file of the given name.
template <class Step>
std::string reply_written(TestRun& t, const std::string& name, Step step) {
  if (t.tp.files.create_output(name, t.files.reply_file) != kNoError)
    throw std::runtime_error("cannot create " + name);
  step();
  const FileError closed = t.files.reply_file->close();
  t.files.reply_file.reset();
  if (closed != kNoError) throw std::runtime_error("cannot close " + name);
  return t.tp.read_file(name);
}

}  // namespace tl::test
