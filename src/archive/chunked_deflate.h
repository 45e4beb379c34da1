#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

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

// The chunk size for an input of about expected_size bytes: small enough that the
// most workers there may be all get a chunk, never under 48 KiB (each chunk costs
// some 40 bytes of the packet) nor over 128 KiB. It depends on the size alone, so
// the packet's bytes never depend on the processor count.
size_t deflate_chunk_size(uint64_t expected_size);

// The workers for an input of about expected_size bytes in chunks of chunk bytes:
// one a chunk, as many as deflate_threads() at most.
int deflate_workers(uint64_t expected_size, size_t chunk);

// One raw deflate stream at the highest level, made from its input as the input
// arrives: cut into chunks of a fixed size, compressed side by side on up to
// `threads` workers, and written to out in order. Each chunk is primed with the
// 32 KiB before it and ended by a sync flush, so the stream's bytes depend on the
// input and the chunk size alone, never on the number of workers. A worker or
// buffer that cannot be had only means fewer workers. Input or output longer than
// limit stops it with too_big.
class ChunkedDeflate {
 public:
  ChunkedDeflate(OutputFile& out, size_t chunk, int threads, uint64_t limit);
  ChunkedDeflate(const ChunkedDeflate&) = delete;
  ChunkedDeflate& operator=(const ChunkedDeflate&) = delete;
  ~ChunkedDeflate();

  // Takes more input; false once the packing has stopped (finish says why).
  bool add(std::string_view bytes);
  // The input is complete: the last chunk goes to be compressed, nothing waits.
  void end();
  // Ends the stream: the last chunk goes out and everything is written.
  DeflateOutcome finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads in to its end and deflates it into out as ChunkedDeflate does.
DeflateOutcome deflate_chunks(InputFile& in, OutputFile& out, size_t chunk, int threads,
                              uint64_t limit);

}  // namespace tl
