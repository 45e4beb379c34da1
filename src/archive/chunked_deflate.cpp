#include "archive/chunked_deflate.h"

#include <sched.h>
#include <signal.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/signals.h"

namespace tl {

namespace {

constexpr size_t kSmallestChunk = size_t{48} << 10;
constexpr size_t kLargestChunk = size_t{128} << 10;
constexpr size_t kWindow = size_t{32} << 10;
constexpr int kMostThreads = 16;

// Bytes that are never zeroed first: a chunk's buffers are filled before they are
// read, and a small packet touches only the memory its few chunks use.
struct Buffer {
  std::unique_ptr<unsigned char[]> data;
  size_t size = 0;

  void allocate(size_t n) {
    data = std::make_unique_for_overwrite<unsigned char[]>(n);
    size = n;
  }
  // Twice the room, the first used bytes kept.
  void grow(size_t used) {
    auto bigger = std::make_unique_for_overwrite<unsigned char[]>(2 * size);
    std::memcpy(bigger.get(), data.get(), used);
    data = std::move(bigger);
    size *= 2;
  }
};

// One chunk on its way: its input, the window before it, and what it became.
struct Slot {
  Buffer window;
  Buffer in;
  Buffer out;
  size_t window_size = 0;
  size_t in_size = 0;
  size_t out_size = 0;
  uint32_t crc = 0;
  bool last = false;
  bool done = false;
  bool failed = false;
};

struct DeflateStream {
  z_stream z{};
  bool ready = false;
  DeflateStream() {
    ready =
        deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  ~DeflateStream() {
    if (ready) deflateEnd(&z);
  }
};

// Compresses one chunk as a piece of the whole stream: it sees the window before it
// and ends on a byte boundary (the last one ends the stream).
void compress_slot(DeflateStream& stream, Slot& slot) {
  z_stream& z = stream.z;
  slot.crc = static_cast<uint32_t>(crc32(0, slot.in.data.get(), static_cast<uInt>(slot.in_size)));
  slot.failed =
      deflateReset(&z) != Z_OK ||
      (slot.window_size > 0 && deflateSetDictionary(&z, slot.window.data.get(),
                                                    static_cast<uInt>(slot.window_size)) != Z_OK);
  if (slot.failed) return;
  const int flush = slot.last ? Z_FINISH : Z_SYNC_FLUSH;
  z.next_in = slot.in.data.get();
  z.avail_in = static_cast<uInt>(slot.in_size);
  slot.out_size = 0;
  for (;;) {
    z.next_out = slot.out.data.get() + slot.out_size;
    z.avail_out = static_cast<uInt>(slot.out.size - slot.out_size);
    const int r = deflate(&z, flush);
    slot.out_size = slot.out.size - z.avail_out;
    if (r == Z_STREAM_ERROR) {
      slot.failed = true;
      return;
    }
    if (slot.last ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) return;
    try {
      slot.out.grow(slot.out_size);
    } catch (const std::bad_alloc&) {
      slot.failed = true;
      return;
    }
  }
}

// Workers that take filled slots in turn; the caller hands them out and collects
// them in order. The first worker starts the others, so the caller's thread goes
// back to its own work at once.
class Workers {
 public:
  Workers(std::vector<Slot>& slots, int wanted)
      : slots_(slots), streams_(static_cast<size_t>(wanted)), threads_(streams_.size()) {
    // The program's signals stay with the caller's thread, which looks at them; the
    // workers the first one starts keep them blocked as well.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    if (!threads_.empty() && start(0)) started_.fetch_add(1);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    filled_.notify_all();
    // The first one has started all the others before it ends.
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

  int count() const { return started_.load(); }

  void hand_out(size_t index) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(index);
    }
    filled_.notify_one();
  }

  bool is_done(size_t index) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return slots_[index].done;
  }

  void wait_done(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return slots_[index].done; });
  }

 private:
  bool start(size_t i) {
    try {
      auto stream = std::make_unique<DeflateStream>();
      if (!stream->ready) return false;
      DeflateStream* own = stream.get();
      streams_[i] = std::move(stream);
      threads_[i] = std::thread([this, i, own] {
        if (i == 0) start_others();
        work(*own);
      });
      return true;
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  void start_others() {
    for (size_t i = 1; i < threads_.size() && start(i); ++i) started_.fetch_add(1);
  }

  void work(DeflateStream& stream) {
    for (;;) {
      size_t index = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        filled_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        index = queue_.front();
        queue_.pop_front();
      }
      compress_slot(stream, slots_[index]);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        slots_[index].done = true;
      }
      finished_.notify_all();
    }
  }

  std::vector<Slot>& slots_;
  // One a worker, filled in as each starts: the first by the caller, the others by
  // the first worker.
  std::vector<std::unique_ptr<DeflateStream>> streams_;
  std::vector<std::thread> threads_;
  std::atomic<int> started_{0};
  std::mutex mutex_;
  std::condition_variable filled_;
  std::condition_variable finished_;
  std::deque<size_t> queue_;
  bool stopping_ = false;
};

// As many slots as are wanted and can be had; each holds a chunk, its window and
// room for what it compresses to.
std::vector<Slot> make_slots(size_t wanted, size_t chunk) {
  std::vector<Slot> slots;
  try {
    slots.reserve(wanted);
    while (slots.size() < wanted) {
      Slot slot;
      slot.window.allocate(kWindow);
      slot.in.allocate(chunk);
      slot.out.allocate(chunk + chunk / 8 + 1024);
      slots.push_back(std::move(slot));
    }
  } catch (const std::bad_alloc&) {
  }
  return slots;
}

DeflateOutcome memory_failure() {
  DeflateOutcome outcome;
  outcome.failure = DeflateFailure::memory;
  return outcome;
}

}  // namespace

// The slots form a ring: the one being filled is next_in's; those from next_out to
// it are with the workers or wait to be written, in order.
struct ChunkedDeflate::Impl {
  Impl(OutputFile& out, size_t chunk, int threads, uint64_t limit)
      : out(out), chunk(std::max<size_t>(chunk, 1)), limit(limit) {
    threads = std::clamp(threads, 1, kMostThreads);
    // Two chunks a worker keep every worker busy while the caller fills and writes.
    slots = make_slots(threads > 1 ? 2 * static_cast<size_t>(threads) : 1, this->chunk);
    tail.allocate(kWindow);
    if (slots.empty()) {
      outcome = memory_failure();
      return;
    }
    // Workers that cannot be had only mean the caller's thread compresses.
    try {
      if (threads > 1) workers = std::make_unique<Workers>(slots, threads);
    } catch (const std::bad_alloc&) {
    }
    if (workers && workers->count() == 0) workers.reset();
    outcome.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  }

  bool stopped() const { return outcome.failure != DeflateFailure::none; }
  Slot& filling() { return slots[next_in % slots.size()]; }

  void add(std::string_view bytes) {
    while (!ended && !bytes.empty() && !stopped()) {
      Slot& slot = filling();
      const size_t n = std::min(bytes.size(), chunk - slot.in_size);
      std::memcpy(slot.in.data.get() + slot.in_size, bytes.data(), n);
      slot.in_size += n;
      bytes.remove_prefix(n);
      outcome.in_bytes += n;
      if (outcome.in_bytes > limit) {
        outcome.failure = DeflateFailure::too_big;
        return;
      }
      if (slot.in_size == chunk) hand_out(false);
    }
  }

  void end() {
    if (!ended && !stopped()) hand_out(true);
    ended = true;
  }

  DeflateOutcome finish() {
    end();
    while (!stopped() && next_out < next_in) {
      end_if_signalled();
      collect_next();
    }
    outcome.threads = workers && workers->count() > 0 ? workers->count() : 1;
    return outcome;
  }

  // The filled slot goes to be compressed; then the next one is made free to fill,
  // writing what is done meanwhile.
  void hand_out(bool last) {
    const size_t index = next_in % slots.size();
    Slot& slot = slots[index];
    slot.last = last;
    slot.done = false;
    slot.window_size = tail_size;
    std::memcpy(slot.window.data.get(), tail.data.get(), tail_size);
    keep_tail(slot);
    ++next_in;
    if (workers) {
      workers->hand_out(index);
    } else {
      compress_slot(own_stream(), slot);
      slot.done = true;
    }
    if (last) return;
    while (!stopped() && next_out < next_in && workers && workers->is_done(next_out % slots.size()))
      collect_next();
    if (!stopped() && next_in - next_out == slots.size()) collect_next();
    if (!stopped()) filling().in_size = 0;
  }

  // The last 32 KiB taken so far: the next chunk's window.
  void keep_tail(const Slot& slot) {
    if (slot.in_size >= kWindow) {
      std::memcpy(tail.data.get(), slot.in.data.get() + slot.in_size - kWindow, kWindow);
      tail_size = kWindow;
      return;
    }
    const size_t keep = std::min(tail_size, kWindow - slot.in_size);
    std::memmove(tail.data.get(), tail.data.get() + tail_size - keep, keep);
    std::memcpy(tail.data.get() + keep, slot.in.data.get(), slot.in_size);
    tail_size = keep + slot.in_size;
  }

  void collect_next() {
    const size_t index = next_out % slots.size();
    Slot& slot = slots[index];
    if (workers) workers->wait_done(index);
    ++next_out;
    if (slot.failed) {
      outcome.failure = DeflateFailure::memory;
      return;
    }
    outcome.out_bytes += slot.out_size;
    if (outcome.out_bytes > limit) {
      outcome.failure = DeflateFailure::too_big;
      return;
    }
    outcome.error = out.write(
        std::string_view(reinterpret_cast<const char*>(slot.out.data.get()), slot.out_size));
    if (outcome.error != kNoError) {
      outcome.failure = DeflateFailure::write;
      return;
    }
    outcome.crc = static_cast<uint32_t>(
        crc32_combine(outcome.crc, slot.crc, static_cast<z_off_t>(slot.in_size)));
  }

  DeflateStream& own_stream() {
    if (!own) own = std::make_unique<DeflateStream>();
    return *own;
  }

  OutputFile& out;
  size_t chunk;
  uint64_t limit;
  // Before the workers, which work on them until they are gone.
  std::vector<Slot> slots;
  std::unique_ptr<Workers> workers;
  std::unique_ptr<DeflateStream> own;
  Buffer tail;
  size_t tail_size = 0;
  size_t next_in = 0;
  size_t next_out = 0;
  bool ended = false;
  DeflateOutcome outcome;
};

int deflate_threads() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return std::clamp(CPU_COUNT(&cpus), 1, kMostThreads);
}

int deflate_workers(uint64_t expected_size, size_t chunk) {
  const uint64_t chunks = expected_size / std::max<size_t>(chunk, 1) + 1;
  return static_cast<int>(std::min<uint64_t>(chunks, static_cast<uint64_t>(deflate_threads())));
}

size_t deflate_chunk_size(uint64_t expected_size) {
  constexpr uint64_t kStep = 4096;
  const uint64_t share = (expected_size + kMostThreads - 1) / kMostThreads;
  return static_cast<size_t>(
      std::clamp<uint64_t>((share + kStep - 1) / kStep * kStep, kSmallestChunk, kLargestChunk));
}

ChunkedDeflate::ChunkedDeflate(OutputFile& out, size_t chunk, int threads, uint64_t limit) {
  try {
    impl_ = std::make_unique<Impl>(out, chunk, threads, limit);
  } catch (const std::bad_alloc&) {
  }
}

ChunkedDeflate::~ChunkedDeflate() = default;

bool ChunkedDeflate::add(std::string_view bytes) {
  if (!impl_) return false;
  try {
    impl_->add(bytes);
  } catch (const std::bad_alloc&) {
    impl_->outcome.failure = DeflateFailure::memory;
  }
  return !impl_->stopped();
}

void ChunkedDeflate::end() {
  if (!impl_) return;
  try {
    impl_->end();
  } catch (const std::bad_alloc&) {
    impl_->outcome.failure = DeflateFailure::memory;
  }
}

DeflateOutcome ChunkedDeflate::finish() {
  if (!impl_) return memory_failure();
  try {
    return impl_->finish();
  } catch (const std::bad_alloc&) {
    return memory_failure();
  }
}

DeflateOutcome deflate_chunks(InputFile& in, OutputFile& out, size_t chunk, int threads,
                              uint64_t limit) {
  ChunkedDeflate deflate(out, chunk, threads, limit);
  Buffer piece;
  try {
    piece.allocate(std::max<size_t>(chunk, 1));
  } catch (const std::bad_alloc&) {
    return memory_failure();
  }
  for (;;) {
    end_if_signalled();
    size_t got = 0;
    DeflateOutcome failed;
    failed.error = in.read(reinterpret_cast<char*>(piece.data.get()), piece.size, got);
    if (failed.error != kNoError) {
      failed.failure = DeflateFailure::read;
      return failed;
    }
    if (got == 0 ||
        !deflate.add(std::string_view(reinterpret_cast<const char*>(piece.data.get()), got)) ||
        got < piece.size) {
      return deflate.finish();
    }
  }
}

}  // namespace tl
