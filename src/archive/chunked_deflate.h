#pragma once

#include <cstdint>

#include "platform/files.h"

namespace tl {

// Why packing stopped; none when the whole input went out.
enum class DeflateFailure { none, read, write, too_big, memory };

struct DeflateOutcome {
  uint64_t in_bytes = 0;
  uint64_t out_bytes = 0;
  uint32_t crc = 0;  // CRC-32 of the input
  int threads = 0;   // threads that compressed
  DeflateFailure failure = DeflateFailure::none;
  FileError error = kNoError;  // of a failed read or write
};

// The workers packing may use: the processors the process may run on, at most 16.
int deflate_threads();

// Reads in to its end and writes its bytes to out as one raw deflate stream
// at the highest level, compressed in 128 KiB chunks side by side on up to
// `threads` workers. Each chunk is primed with the 32 KiB before it and ended by a
// sync flush, so the stream's bytes depend on the input alone, never on the number
// of workers. A worker or buffer that cannot be had only means fewer workers.
// Input or output longer than limit stops it with too_big.
DeflateOutcome deflate_chunks(InputFile& in, OutputFile& out, int threads, uint64_t limit);

}  // namespace tl
