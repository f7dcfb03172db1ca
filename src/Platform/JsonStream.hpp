#pragma once
// A JSON writer that lays a document out exactly as `writeJson` does but takes it piece by piece,
// so that a large document is written without first being built as a `Json` value. The text goes
// to a sink in chunks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json.hpp"

namespace quorlan::platform {

// `writeJsonStringLiteral`, where the first `plainPrefix` bytes of `s` are known to be whole
// characters that the literal takes as they are (as when a plain string begins with the same
// bytes): they are copied without a look.
char* writeJsonStringLiteral(char* out, std::string_view s, std::size_t plainPrefix);

// A text rendered by a `JsonStreamWriter` to be placed later. The writer takes over its storage
// when it renders the text again and hands the storage back at `finish`, so a part rendered over
// and over is never copied out of the writer and its storage is reused.
class JsonText {
public:
  std::string_view view() const { return {data_.get(), size_}; }

private:
  friend class JsonStreamWriter;
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class JsonStreamWriter {
public:
  using Sink = std::function<void(std::string_view)>;
  // Receives pieces of text to be written in their order, valid only during the call.
  using GatherSink = std::function<void(std::span<const std::string_view>)>;

  // The sink receives the text whenever more than `chunkBytes` are pending, and the rest at
  // `finish`.
  JsonStreamWriter(const JsonWriteConfig& config, Sink sink, std::size_t chunkBytes = std::size_t{1} << 20);
  // A writer whose lines after the first are indented as if its value stood `baseDepth` levels
  // deep, as `appendJson` does: its text can be placed with `rendered` at that depth.
  JsonStreamWriter(const JsonWriteConfig& config, Sink sink, std::size_t chunkBytes, std::size_t baseDepth);
  // A writer that hands its text over in pieces, as one list of about `chunkBytes` or more at a
  // time: its own pending text and, without a copy, the texts given to `rendered` (which must then
  // stay unchanged until they are handed over: see `settle`). For a file, one system call per list.
  JsonStreamWriter(const JsonWriteConfig& config, GatherSink sink, std::size_t chunkBytes = std::size_t{1} << 20);
  // A writer with a gathering sink that writes in the background while the writer goes on: the
  // texts of every list handed over stay unchanged until `waitWritten` (which must not throw) has
  // returned. Rendered texts of a few kilobytes or more are placed without a copy, and a long one
  // is handed over at once with what came before it, so that it is being written while the writer
  // renders what follows; the writer's own text handed over with it, when short, is copied out of
  // its buffer, which goes on being used.
  // Otherwise the writer's own text handed over stays in its buffer, and the writer goes on in a
  // new one; after a few chunks' worth it waits for the writes and reuses the room.
  JsonStreamWriter(const JsonWriteConfig& config, GatherSink sink, std::function<void()> waitWritten,
                   std::size_t chunkBytes = std::size_t{1} << 20);
  // Waits for the text being written in the background.
  ~JsonStreamWriter();
  JsonStreamWriter(const JsonStreamWriter&) = delete;
  JsonStreamWriter& operator=(const JsonStreamWriter&) = delete;
  // A writer that keeps the whole text and leaves it in `target` at `finish`, replacing what it
  // held (whose storage it takes over): a part rendered once, at `baseDepth`, and placed later with
  // `rendered`. Nothing reaches a sink. `sizeHint`: the expected length of the text, so that room
  // for it is taken at once.
  JsonStreamWriter(const JsonWriteConfig& config, JsonText& target, std::size_t baseDepth, std::size_t sizeHint = 0);

  // Object members must be given in the configuration's key order, each key once: the writer does
  // not sort them.
  void beginObject();
  void key(std::string_view name);
  void endObject();
  void beginArray();
  void endArray();

  void string(std::string_view text);
  void boolean(bool b);
  void integer(std::int64_t v);
  // Elements of an array: the `count` numbers from `first` on, one after another, as `integer`
  // writes them one by one (a network's thousands of consecutive element variables).
  void integerRun(std::int64_t first, std::size_t count);
  // A value rendered whole, at the current depth.
  void value(const Json& v);
  // A value already rendered by `appendJson` with this writer's configuration at `depth()`. A text
  // of a sixteenth of a chunk or more, or longer than the room left in the chunk, reaches the sink
  // whole, in a call of its own.
  void rendered(std::string_view text);

  // Hands over everything written so far if a piece still to be handed over lies in `text`, and
  // waits for it to be written if it is written in the background, so that `text` may then change.
  // Nothing to do for a writer without a gathering sink.
  void settle(std::string_view text);

  // The depth at which the next value stands, for `appendJson`.
  std::size_t depth() const { return baseDepth_ + stack_.size(); }
  const JsonWriteConfig& config() const { return config_; }

  // Completes the document (the final newline, if configured) and hands the rest to the sink.
  void finish();

private:
  // The longest separator written with one fixed-size copy: a comma, a line break and the
  // indentation.
  static constexpr std::size_t separatorCopy = 64;
  static const char shortLineBreaks[separatorCopy + 2];

  // Separates an array element from the one before and puts it on its own line; an object
  // member's value follows its key instead.
  void beforeValue() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (stack_.empty()) return;
    Frame& top = stack_.back();
    separator(!top.empty, stack_.size());
    top.empty = false;
  }
  // A comma when `comma`, then the line break and indentation of `depth` (nothing more when
  // compact). Up to `separatorCopy` bytes are copied whole; the bytes past the separator are
  // overwritten by what follows.
  void separator(bool comma, std::size_t depth) {
    if (config_.indent < 0) {
      if (comma) put(',');
      return;
    }
    const std::size_t from = comma ? 0 : 1;
    const std::size_t n = 2 + (baseDepth_ + depth) * static_cast<std::size_t>(config_.indent) - from;
    if (n <= separatorCopy) {
      std::memcpy(room(separatorCopy), shortLineBreaks + from, separatorCopy);
      used_ += n;
    } else {
      longSeparator(from, n);
    }
  }
  void longSeparator(std::size_t from, std::size_t n);
  void endContainer(char closing);
  void flushIfFull() {
    if (used_ > chunkBytes_) flush();
  }
  void flush();
  // The pending text was handed over: nothing written before can be read back.
  void restart() {
    used_ = 0;
    gatheredUpTo_ = 0;
    lastPlainSize_ = 0;
    lastIntegerSize_ = 0;
  }

  // Room for `n` more bytes at the end of the pending text; the caller then adds what it wrote to
  // `used_`.
  char* room(std::size_t n) {
    if (capacity_ - used_ < n) grow(n);
    return data_.get() + used_;
  }
  void grow(std::size_t n);
  void put(const char* p, std::size_t n) {
    std::memcpy(room(n), p, n);
    used_ += n;
  }
  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  std::string_view pending() const { return {data_.get(), used_}; }
  // With a gathering sink: adds the pending text not yet gathered, or a rendered text, to the list.
  void gatherPending();
  void gather(std::string_view text);
  // Hands the list to the sink; the pending text is then free to be written over.
  void handOverGathered();
  // With a sink that writes in the background: hands the list over after a long rendered text,
  // the writer's own short text in it copied out, so that the buffer is kept.
  void handOverAfterRendered();

  struct Frame {
    bool isObject;
    bool empty;
  };
  JsonWriteConfig config_;
  Sink sink_;
  std::size_t chunkBytes_;
  std::size_t baseDepth_ = 0;
  // The pending text is the first `used_` of `capacity_` bytes: the common pieces are written in
  // place, with one check for room each. Allocated with `malloc`, so that growing can extend it in
  // place.
  std::unique_ptr<char, JsonText::Free> data_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  JsonText* target_ = nullptr;  // where `finish` leaves the whole text, instead of a sink
  // With a gathering sink: the pieces not yet handed over (the first `gatheredUpTo_` bytes of the
  // pending text among them, which therefore stay in place), and their length.
  GatherSink gatherSink_;
  std::vector<std::string_view> gathered_;
  std::size_t gatheredBytes_ = 0;
  std::size_t gatheredUpTo_ = 0;
  // With a sink that writes in the background: the wait for it, the pieces handed over since the
  // last wait (possibly not yet written), and the buffers their own text is in.
  std::function<void()> waitWritten_;
  std::vector<std::string_view> inFlight_;
  std::vector<std::unique_ptr<char, JsonText::Free>> retired_;
  std::size_t retiredBytes_ = 0;
  // Waits for the writes and forgets what was in flight.
  void drain();
  // The last string value and the last integer written, while their text is still pending (both
  // forgotten when the pending text is handed over): lists of names that share long beginnings
  // and runs of consecutive numbers are written from the text before. `lastPlainSize_` is 0 when
  // there is no such string (or it was empty, or needed escapes); `lastIntegerSize_` is 0 when
  // there is no such integer.
  std::size_t lastPlainAt_ = 0;
  std::size_t lastPlainSize_ = 0;
  std::size_t lastIntegerAt_ = 0;
  std::size_t lastIntegerSize_ = 0;
  std::int64_t lastInteger_ = 0;
  std::string scratch_;            // values rendered whole, before they are placed
  std::vector<Frame> stack_;
  bool afterKey_ = false;
  std::string lineBreaks_;  // ",\n" and spaces, for separators longer than `separatorCopy`
};

} // namespace quorlan::platform
