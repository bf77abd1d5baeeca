// Decoding a node answer's body while it arrives: chunked framing and the UTF-8 repair, each
// giving exactly what the whole-answer decoding gives (dechunk, utf8_lossy) however the bytes
// are split.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorl::node {

// dechunk() fed piece by piece: the bytes out, joined, are dechunk() of the bytes in, joined.
// Keeps at most a chunk-size line's state, never the body.
class ChunkedDecoder {
 public:
  // Hands the decoded bytes of `piece` to `out` (possibly several calls, possibly none).
  void feed(std::string_view piece, const std::function<void(std::string_view)>& out);
  // True once the decoding has stopped (a final or invalid size line): nothing more comes out.
  [[nodiscard]] bool stopped() const { return phase_ == Phase::Stopped; }

 private:
  enum class Phase { LineLead, LineDigits, LineTrail, Data, AfterData, AfterDataCr, Stopped };
  void line_byte(char c);
  void end_line();

  Phase phase_ = Phase::LineLead;
  bool cr_pending_ = false;  // a CR that may begin the line's CR LF
  bool invalid_ = false;
  bool digits_ = false;
  std::uint64_t size_ = 0;
  std::uint64_t left_ = 0;  // bytes of the current chunk still to come
};

// utf8_lossy() fed piece by piece: an incomplete character at a piece's end waits for the next.
class Utf8Repair {
 public:
  void feed(std::string_view piece, const std::function<void(std::string_view)>& out);
  // The end of the text: a character still incomplete is replaced.
  void finish(const std::function<void(std::string_view)>& out);

 private:
  std::string carry_;
};

}  // namespace vorl::node
