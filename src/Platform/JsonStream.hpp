#pragma once
// A JSON writer that lays a document out exactly as `writeJson` does but takes it piece by piece,
// so that a large document is written without first being built as a `Json` value. The text goes
// to a sink in chunks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json.hpp"

namespace quorlan::platform {

class JsonStreamWriter {
public:
  using Sink = std::function<void(std::string_view)>;

  // The sink receives the text whenever more than `chunkBytes` are pending, and the rest at
  // `finish`.
  JsonStreamWriter(const JsonWriteConfig& config, Sink sink, std::size_t chunkBytes = std::size_t{1} << 20);
  // A writer whose lines after the first are indented as if its value stood `baseDepth` levels
  // deep, as `appendJson` does: its text can be placed with `rendered` at that depth.
  JsonStreamWriter(const JsonWriteConfig& config, Sink sink, std::size_t chunkBytes, std::size_t baseDepth);
  // A writer that keeps the whole text and leaves it in `target` at `finish`, replacing what it
  // held (whose storage is reused): a part rendered once, at `baseDepth`, and placed later with
  // `rendered`. Nothing reaches a sink.
  JsonStreamWriter(const JsonWriteConfig& config, std::string& target, std::size_t baseDepth);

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
  // A value rendered whole, at the current depth.
  void value(const Json& v);
  // A value already rendered by `appendJson` with this writer's configuration at `depth()`. A text
  // of a sixteenth of a chunk or more, or longer than the room left in the chunk, reaches the sink
  // whole, in a call of its own.
  void rendered(std::string_view text);

  // The depth at which the next value stands, for `appendJson`.
  std::size_t depth() const { return baseDepth_ + stack_.size(); }
  const JsonWriteConfig& config() const { return config_; }

  // Completes the document (the final newline, if configured) and hands the rest to the sink.
  void finish();

private:
  void beforeValue();
  // A comma when `comma`, then the line break and indentation of `depth` (nothing more when compact).
  void separator(bool comma, std::size_t depth);
  void endContainer(char closing);
  void flushIfFull();

  struct Frame {
    bool isObject;
    bool empty;
  };
  JsonWriteConfig config_;
  Sink sink_;
  std::size_t chunkBytes_;
  std::size_t baseDepth_ = 0;
  std::string buffer_;
  std::string* target_ = nullptr;  // where `finish` leaves the whole text, instead of a sink
  std::vector<Frame> stack_;
  bool afterKey_ = false;
  std::string lineBreaks_;  // ",\n" and spaces, for `separator`
};

} // namespace quorlan::platform
