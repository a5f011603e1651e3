// Decryption on several threads: blocks handed to a pool, decoded side by side, written in order.
#include "kestrom/decrypt_parallel.hpp"

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "decode_step.hpp"
#include "kestrom/buffer.hpp"
#include "kestrom/cipher.hpp"
#include "kestrom/sync.hpp"
#include "line_blocks.hpp"
#include "thread_pool.hpp"

namespace kestrom {

namespace {

using internal::BlockReader;
using internal::LineAtOffset;
using internal::ThreadPool;

struct Decoded {
  Outcome outcome;  // with the line numbers counted within the block
  Buffer text;
  Buffer cipher;  // handed back, to be read into again
  // Decoding by ranges of the input: a range that starts after its end, and the offset of a
  // line too long for a block that follows the range's lines.
  bool past_end = false;
  std::optional<std::uint64_t> long_line_at;
  std::optional<internal::CtrlZ> ctrl_z;  // where Windows text read anywhere ends
};

// The lines of a block of whole lines, straight from the block into the text: the block is in
// memory already, so its lines are found in place rather than read. Windows text (`crlf`) loses
// the CR before each LF.
Outcome decode_lines(std::string_view block, Buffer& text, LineCodec& codec, bool crlf = false) {
  text.resize_down(0);
  const LineCodec::Taken taken = codec.decode_lines(block, text, crlf);
  return taken.refused ? Outcome::refused(Fault::not_cipher, taken.lines + 1)
                       : Outcome::done(taken.lines);
}

Decoded decode_block(Buffer cipher, Buffer text, LineCodec& codec) {
  Decoded done;
  done.outcome = decode_lines(cipher.view(), text, codec);
  done.cipher = std::move(cipher);
  done.text = std::move(text);
  return done;
}

Decoded decode_range(ByteSource& source, std::uint64_t start, std::size_t block, Buffer buffer,
                     Buffer text, LineCodec& codec) {
  internal::RangeLines range = internal::read_range(source, start, block, buffer);
  Decoded done;
  if (source.text_mode()) done.ctrl_z = internal::cut_at_ctrl_z(range);
  done.outcome = decode_lines(range.lines, text, codec, source.text_mode());
  done.past_end = range.past_end;
  done.long_line_at = range.long_line_at;
  done.cipher = std::move(buffer);
  done.text = std::move(text);
  return done;
}

// A block's result, from the worker that decodes it to the writer: a std::future whose waits
// are the build's own (see sync.hpp).
class Handoff {
 public:
  void put(Decoded decoded) {
    {
      const std::lock_guard lock(mutex_);
      decoded_ = std::move(decoded);
    }
    ready_.notify_one();
  }
  void fail(std::exception_ptr failure) {
    {
      const std::lock_guard lock(mutex_);
      failure_ = std::move(failure);
    }
    ready_.notify_one();
  }
  bool ready() {
    const std::lock_guard lock(mutex_);
    return decoded_ || failure_;
  }
  // Waits for the result; throws what decoding threw.
  Decoded take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return decoded_ || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    return std::move(*decoded_);
  }

 private:
  Mutex mutex_;
  ConditionVariable ready_;
  std::optional<Decoded> decoded_;
  std::exception_ptr failure_;
};

// The decoding threads: the pool's workers and the thread that waits for their blocks, which
// decodes one of those still waiting rather than wait (a thread that only waited would take
// turns with the workers on few processors, and be woken for every block). Each has a codec of
// its own for the tables it keeps from line to line.
class Decoders {
 public:
  // Throws std::system_error or std::bad_alloc as ThreadPool does.
  // `crlf`: the text's lines end in CR LF (LineCodec::set_crlf).
  // @pre threads >= 2
  Decoders(unsigned threads, const kernels::Set* kernels, bool crlf) {
    for (unsigned i = 0; i < threads; ++i) codecs_.emplace_back(kernels).set_crlf(crlf);
    pool_.emplace(threads - 1);  // the last codec is the waiting thread's
  }
  // The result of `handoff`, decoding the blocks still waiting meanwhile.
  Decoded wait(Handoff& handoff) {
    while (!handoff.ready() && pool_->run_waiting()) {
    }
    return handoff.take();
  }
  // work(codec) gives a Decoded.
  template <typename Work>
  std::shared_ptr<Handoff> submit(Work work) {
    auto handoff = std::make_shared<Handoff>();
    // Shared, as a pool's job must be copyable and the work holds buffers.
    auto shared_work = std::make_shared<Work>(std::move(work));
    pool_->submit([this, handoff, shared_work](unsigned worker) {
      try {
        handoff->put((*shared_work)(codecs_[worker]));
      } catch (...) {
        handoff->fail(std::current_exception());
      }
    });
    return handoff;
  }

 private:
  std::deque<LineCodec> codecs_;  // outlive the pool, whose last jobs use them
  std::optional<ThreadPool> pool_;
};

// Writes the decoded blocks in the order they were read. Their buffers go round: read into,
// decoded, written, read into again. A long line between blocks is decoded here, in parts.
class OrderedWriter {
 public:
  OrderedWriter(ByteSource& cipher, ByteSink& text, Decoders& decoders, unsigned threads,
                std::size_t block, const kernels::Set* kernels)
      : cipher_(cipher),
        text_(text),
        decoders_(decoders),
        threads_(threads),
        block_(block),
        kernels_(kernels) {}
  std::size_t block() const { return block_; }

  // One block waiting for each thread, and two more: the threads never wait for the reader.
  bool full() const { return in_flight_.size() >= threads_ + 2; }
  bool empty() const { return in_flight_.empty(); }
  void add(std::shared_ptr<Handoff> decoded) { in_flight_.push_back(std::move(decoded)); }
  Buffer spare_cipher() { return take(spare_ciphers_); }
  Buffer spare_text() { return take(spare_texts_); }

  // Writes the oldest block; false when the conversion stops at its refused line or Ctrl-Z, or
  // when it starts past the end of the input.
  bool write_oldest() {
    Decoded done = decoders_.wait(*in_flight_.front());
    in_flight_.pop_front();
    if (done.past_end) return false;
    if (done.outcome.fault != Fault::none) {
      outcome_ = Outcome::refused(done.outcome.fault, lines_ + done.outcome.refused_line);
      return false;
    }
    lines_ += done.outcome.converted_lines;
    text_.write(done.text.view());
    spare_ciphers_.push_back(std::move(done.cipher));
    spare_texts_.push_back(std::move(done.text));
    if (done.ctrl_z) {
      cipher_.ended_at_ctrl_z(done.ctrl_z->offset, done.ctrl_z->mid_line);
      return false;
    }
    if (!done.long_line_at) return true;
    LineAtOffset long_line(cipher_, *done.long_line_at, block_);
    if (!write_long_line(long_line)) return false;
    if (const auto ctrl_z = long_line.ctrl_z_at()) {
      cipher_.ended_at_ctrl_z(*ctrl_z, true);  // after more than a block of the line
      return false;
    }
    return true;
  }
  // Writes every block in flight; false as write_oldest.
  bool write_all() {
    while (!empty()) {
      if (!write_oldest()) return false;
    }
    return true;
  }
  // A line too long for a block: next_part(part, complete) gives its parts.
  template <typename NextPart>
  bool write_long_line(NextPart& next_part) {
    if (!long_lines_) {
      long_lines_.emplace(kernels_);
      long_lines_->set_threads(threads_);
    }
    internal::LineInParts line(*long_lines_);
    std::string_view part;
    bool complete = false;
    while (!complete) {
      next_part(part, complete);
      if (const Fault fault = line.take(part, complete, text_); fault != Fault::none) {
        outcome_ = Outcome::refused(fault, lines_ + 1);
        return false;
      }
    }
    ++lines_;
    return true;
  }
  // What the conversion came to: a refused line, or every line converted.
  Outcome outcome() const {
    return outcome_.fault != Fault::none ? outcome_ : Outcome::done(lines_);
  }

 private:
  template <typename T>
  static T take(std::vector<T>& spares) {
    if (spares.empty()) return T();
    T spare = std::move(spares.back());
    spares.pop_back();
    return spare;
  }

  ByteSource& cipher_;
  LineSink text_;
  Decoders& decoders_;
  unsigned threads_;
  std::size_t block_;
  const kernels::Set* kernels_;
  std::deque<std::shared_ptr<Handoff>> in_flight_;
  std::vector<Buffer> spare_ciphers_;
  std::vector<Buffer> spare_texts_;
  std::optional<LineCodec> long_lines_;
  std::uint64_t lines_ = 0;
  Outcome outcome_;
};

// Blocks as one reader reads them in order.
Outcome decrypt_blocks(ByteSource& cipher, OrderedWriter& out, Decoders& decoders) {
  BlockReader reader(cipher, out.block());
  for (;;) {
    Buffer block = out.spare_cipher();
    if (!reader.next(block)) {
      if (!reader.long_line()) break;
      if (!out.write_all()) return out.outcome();
      const auto next_part = [&](std::string_view& part, bool& complete) {
        reader.long_line_part(part, complete);
      };
      if (!out.write_long_line(next_part)) return out.outcome();
      continue;
    }
    out.add(decoders.submit(
        [block = std::move(block), text = out.spare_text()](LineCodec& codec) mutable {
          return decode_block(std::move(block), std::move(text), codec);
        }));
    if (out.full() && !out.write_oldest()) return out.outcome();
  }
  out.write_all();
  return out.outcome();
}

// Ranges of an input read anywhere: each worker reads its own, so that reading is spread over
// the threads too. A range past the end of the input ends the conversion.
Outcome decrypt_ranges(ByteSource& cipher, OrderedWriter& out, Decoders& decoders) {
  for (std::uint64_t start = 0;; start += out.block()) {
    out.add(decoders.submit([&cipher, start, block = out.block(), buffer = out.spare_cipher(),
                             text = out.spare_text()](LineCodec& codec) mutable {
      return decode_range(cipher, start, block, std::move(buffer), std::move(text), codec);
    }));
    if (!out.full()) continue;
    if (!out.write_oldest()) break;
  }
  return out.outcome();
}

}  // namespace

Outcome decrypt_parallel(ByteSource& cipher, ByteSink& text, unsigned threads, std::size_t block,
                         const kernels::Set* kernels) {
  if (threads <= 1) return decrypt(cipher, text, kernels);
  std::optional<Decoders> decoders;
  try {
    decoders.emplace(threads, kernels, text.text_mode());
  } catch (const std::system_error&) {
    return decrypt(cipher, text, kernels);  // nothing is read yet: the plain path does it all
  } catch (const std::bad_alloc&) {
    return decrypt(cipher, text, kernels);
  }
  OrderedWriter out(cipher, text, *decoders, threads, block, kernels);
  return cipher.readable_anywhere() ? decrypt_ranges(cipher, out, *decoders)
                                    : decrypt_blocks(cipher, out, *decoders);
}

}  // namespace kestrom
