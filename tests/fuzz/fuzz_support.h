#pragma once

// Shared pieces of the fuzz targets: one test platform kept for the whole fuzzing
// session (a fresh temporary directory per input would cost more than the input),
// emptied before every input so that no input sees another's files.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/memory_input.h"
#include "support/test_helpers.h"
#include "support/test_platform.h"

namespace tl::fuzz {

using test::ends_program;

using test::MemoryInput;

// The session's platform, its directory emptied and its recorders reset.
inline test::TestPlatform& fresh_platform() {
  static test::TestPlatform* tp = new test::TestPlatform;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(tp->dir, ec))
    std::filesystem::remove_all(entry.path(), ec);
  tp->commands.texts.clear();
  tp->commands.handler = nullptr;
  tp->tone.calls.clear();
  tp->clock.sleeps = 0;
  tp->clock.set(36000.0);
  tp->files.faults.clear();
  while (!tp->keys.input_ended()) tp->keys.read_key();
  return *tp;
}

inline std::string as_text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A broken property: libFuzzer keeps the input that caused it.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace tl::fuzz
