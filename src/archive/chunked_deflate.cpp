#include "archive/chunked_deflate.h"

#include <sched.h>
#include <signal.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/signals.h"

namespace tl {

namespace {

constexpr size_t kChunk = size_t{128} << 10;
constexpr size_t kWindow = size_t{32} << 10;
constexpr int kMostThreads = 16;

// One chunk on its way: its input, the window before it, and what it became.
struct Slot {
  std::vector<unsigned char> window;
  std::vector<unsigned char> in;
  std::vector<unsigned char> out;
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
  slot.crc = static_cast<uint32_t>(crc32(0, slot.in.data(), static_cast<uInt>(slot.in_size)));
  slot.failed =
      deflateReset(&z) != Z_OK ||
      (slot.window_size > 0 &&
       deflateSetDictionary(&z, slot.window.data(), static_cast<uInt>(slot.window_size)) != Z_OK);
  if (slot.failed) return;
  const int flush = slot.last ? Z_FINISH : Z_SYNC_FLUSH;
  z.next_in = slot.in.data();
  z.avail_in = static_cast<uInt>(slot.in_size);
  slot.out_size = 0;
  for (;;) {
    z.next_out = slot.out.data() + slot.out_size;
    z.avail_out = static_cast<uInt>(slot.out.size() - slot.out_size);
    const int r = deflate(&z, flush);
    slot.out_size = slot.out.size() - z.avail_out;
    if (r == Z_STREAM_ERROR) {
      slot.failed = true;
      return;
    }
    if (slot.last ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) return;
    try {
      slot.out.resize(slot.out.size() * 2);
    } catch (const std::bad_alloc&) {
      slot.failed = true;
      return;
    }
  }
}

// Workers that take filled slots in turn; the caller hands them out and collects
// them in order.
class Workers {
 public:
  Workers(std::vector<Slot>& slots, int wanted) : slots_(slots) {
    // The program's signals stay with the caller's thread, which looks at them.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    for (int i = 0; i < wanted; ++i) {
      if (!start_one()) break;
    }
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
    for (std::thread& t : threads_) t.join();
  }

  int count() const { return static_cast<int>(threads_.size()); }

  void hand_out(size_t index) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(index);
    }
    filled_.notify_one();
  }

  void wait_done(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return slots_[index].done; });
  }

 private:
  bool start_one() {
    try {
      auto stream = std::make_unique<DeflateStream>();
      if (!stream->ready) return false;
      threads_.emplace_back([this, s = stream.get()] { work(*s); });
      streams_.push_back(std::move(stream));
      return true;
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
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
  std::vector<std::unique_ptr<DeflateStream>> streams_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable filled_;
  std::condition_variable finished_;
  std::deque<size_t> queue_;
  bool stopping_ = false;
};

// As many slots as are wanted and can be had; each holds a chunk, its window and
// room for what it compresses to.
std::vector<Slot> make_slots(size_t wanted) {
  std::vector<Slot> slots;
  try {
    slots.reserve(wanted);
    while (slots.size() < wanted) {
      Slot slot;
      slot.window.resize(kWindow);
      slot.in.resize(kChunk);
      slot.out.resize(kChunk + kChunk / 8 + 1024);
      slots.push_back(std::move(slot));
    }
  } catch (const std::bad_alloc&) {
  }
  return slots;
}

// The packing of one input: reads chunks in order, keeps the workers busy, and
// writes what they made in order.
class Packing {
 public:
  Packing(InputFile& in, OutputFile& out, uint64_t limit, std::vector<Slot>& slots,
          Workers* workers)
      : in_(in), out_(out), limit_(limit), slots_(slots), workers_(workers), tail_(kWindow) {}

  DeflateOutcome run() {
    outcome_.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    outcome_.threads = workers_ && workers_->count() > 0 ? workers_->count() : 1;
    bool input_ended = false;
    while (outcome_.failure == DeflateFailure::none && !(input_ended && next_out_ == next_in_)) {
      end_if_signalled();
      if (!input_ended && next_in_ - next_out_ < slots_.size()) {
        input_ended = fill_next();
      } else {
        collect_next();
      }
    }
    return outcome_;
  }

 private:
  // Reads the next chunk into its slot and hands it out; true when it was the last.
  bool fill_next() {
    Slot& slot = slots_[next_in_ % slots_.size()];
    size_t got = 0;
    outcome_.error = in_.read(reinterpret_cast<char*>(slot.in.data()), kChunk, got);
    if (outcome_.error != kNoError) {
      outcome_.failure = DeflateFailure::read;
      return true;
    }
    outcome_.in_bytes += got;
    if (outcome_.in_bytes > limit_) {
      outcome_.failure = DeflateFailure::too_big;
      return true;
    }
    slot.in_size = got;
    slot.last = got < kChunk;
    slot.done = false;
    slot.window_size = tail_size_;
    std::memcpy(slot.window.data(), tail_.data(), tail_size_);
    keep_tail(slot);
    const size_t index = next_in_ % slots_.size();
    ++next_in_;
    if (workers_ && workers_->count() > 0) {
      workers_->hand_out(index);
    } else {
      compress_slot(own_stream(), slot);
      slot.done = true;
    }
    return slot.last;
  }

  // The last 32 KiB read so far: the next chunk's window.
  void keep_tail(const Slot& slot) {
    if (slot.in_size >= kWindow) {
      std::memcpy(tail_.data(), slot.in.data() + slot.in_size - kWindow, kWindow);
      tail_size_ = kWindow;
      return;
    }
    const size_t keep = std::min(tail_size_, kWindow - slot.in_size);
    std::memmove(tail_.data(), tail_.data() + tail_size_ - keep, keep);
    std::memcpy(tail_.data() + keep, slot.in.data(), slot.in_size);
    tail_size_ = keep + slot.in_size;
  }

  void collect_next() {
    const size_t index = next_out_ % slots_.size();
    Slot& slot = slots_[index];
    if (workers_ && workers_->count() > 0) workers_->wait_done(index);
    ++next_out_;
    if (slot.failed) {
      outcome_.failure = DeflateFailure::memory;
      return;
    }
    outcome_.out_bytes += slot.out_size;
    if (outcome_.out_bytes > limit_) {
      outcome_.failure = DeflateFailure::too_big;
      return;
    }
    outcome_.error =
        out_.write(std::string_view(reinterpret_cast<const char*>(slot.out.data()), slot.out_size));
    if (outcome_.error != kNoError) {
      outcome_.failure = DeflateFailure::write;
      return;
    }
    outcome_.crc = static_cast<uint32_t>(
        crc32_combine(outcome_.crc, slot.crc, static_cast<z_off_t>(slot.in_size)));
  }

  DeflateStream& own_stream() {
    if (!own_) own_ = std::make_unique<DeflateStream>();
    return *own_;
  }

  InputFile& in_;
  OutputFile& out_;
  uint64_t limit_;
  std::vector<Slot>& slots_;
  Workers* workers_;
  std::unique_ptr<DeflateStream> own_;
  std::vector<unsigned char> tail_;
  size_t tail_size_ = 0;
  size_t next_in_ = 0;
  size_t next_out_ = 0;
  DeflateOutcome outcome_;
};

}  // namespace

int deflate_threads() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return std::clamp(CPU_COUNT(&cpus), 1, kMostThreads);
}

DeflateOutcome deflate_chunks(InputFile& in, OutputFile& out, int threads, uint64_t limit) {
  threads = std::clamp(threads, 1, kMostThreads);
  // Two chunks a worker keep every worker busy while the caller reads and writes.
  std::vector<Slot> slots = make_slots(threads > 1 ? 2 * static_cast<size_t>(threads) : 1);
  if (slots.empty()) {
    DeflateOutcome outcome;
    outcome.failure = DeflateFailure::memory;
    return outcome;
  }
  std::unique_ptr<Workers> workers;
  if (threads > 1) {
    try {
      workers = std::make_unique<Workers>(slots, std::min<int>(threads, slots.size()));
    } catch (const std::bad_alloc&) {
    }
  }
  try {
    return Packing(in, out, limit, slots, workers.get()).run();
  } catch (const std::bad_alloc&) {
    DeflateOutcome outcome;
    outcome.failure = DeflateFailure::memory;
    return outcome;
  }
}

}  // namespace tl
