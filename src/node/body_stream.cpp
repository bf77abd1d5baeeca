/*
 * Decodes chunked framing and repairs UTF-8 while the pieces arrive, keeping whatever is
 * unfinished in members so that a split may fall anywhere. ChunkedDecoder::feed walks a piece by
 * phase: line_byte reads the size line, end_line opens the chunk or stops, and chunk bytes go
 * straight to the callback. Utf8Repair holds back a cut character until the next feed, and needs
 * finish at the end of the text to release it. Callbacks receive views into the piece or into
 * temporaries, so they must copy what they keep.
 */
#include "node/body_stream.h"

#include "base/utf8.h"

namespace vorl::node {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The size line is read as dechunk() reads it (trimmed of white space, one optional "+", hex
// below 2^64) without keeping it: a line's meaning is settled byte by byte.
void ChunkedDecoder::line_byte(char c) {
  if (invalid_) return;
  switch (phase_) {
    case Phase::LineLead:
      if (is_space(c)) return;
      if (c == '+') {
        phase_ = Phase::LineDigits;
        return;
      }
      [[fallthrough]];
    case Phase::LineDigits: {
      if (phase_ == Phase::LineDigits && is_space(c)) {
        phase_ = Phase::LineTrail;
        return;
      }
      const int d = hex_digit(c);
      // The shift loses no bits only while size_ is at most UINT64_MAX >> 4, so the test comes
      // first: sixteen significant digits fit, a seventeenth is refused. "1a" gives 1, then (1 <<
      // 4) | 10 = 26.
      if (d < 0 || size_ > (UINT64_MAX >> 4)) {
        invalid_ = true;
        return;
      }
      size_ = (size_ << 4) | static_cast<std::uint64_t>(d);
      digits_ = true;
      phase_ = Phase::LineDigits;
      return;
    }
    case Phase::LineTrail:
      if (!is_space(c)) invalid_ = true;
      return;
    default: return;
  }
}

void ChunkedDecoder::end_line() {
  // A line that is blank or holds just "+" leaves digits_ false and stops the decoding like an
  // invalid one.
  if (invalid_ || !digits_ || size_ == 0) {
    phase_ = Phase::Stopped;
    return;
  }
  left_ = size_;
  phase_ = Phase::Data;
}

void ChunkedDecoder::feed(std::string_view piece, const std::function<void(std::string_view)>& out) {
  std::size_t i = 0;
  while (i < piece.size()) {
    switch (phase_) {
      case Phase::Stopped: return;
      case Phase::Data: {
        // Compared before the cast, so a 64-bit chunk size is never cut down to a narrower size_t.
        const std::size_t n = left_ < piece.size() - i ? static_cast<std::size_t>(left_) : piece.size() - i;
        out(piece.substr(i, n));
        i += n;
        left_ -= n;
        if (left_ == 0) phase_ = Phase::AfterData;
        continue;
      }
      // The CR LF after a chunk is optional, as in dechunk(): without it, the current byte is left
      // unconsumed and read again as the start of a size line.
      case Phase::AfterData:
        if (piece[i] == '\r') {
          phase_ = Phase::AfterDataCr;
          ++i;
          continue;
        }
        phase_ = Phase::LineLead;
        size_ = 0;
        digits_ = invalid_ = cr_pending_ = false;
        continue;  // this byte begins the next size line
      case Phase::AfterDataCr:
        size_ = 0;
        digits_ = invalid_ = false;
        phase_ = Phase::LineLead;
        if (piece[i] == '\n') {
          cr_pending_ = false;
          ++i;
        } else {
          cr_pending_ = true;  // the CR was not followed by LF: it belongs to the size line
        }
        continue;
      default: {
        const char c = piece[i++];
        if (cr_pending_) {
          cr_pending_ = false;
          if (c == '\n') {
            end_line();
            continue;
          }
          // The held CR did not end the line, so it counts as white space. In "5\r\r\n" the first
          // CR passes through here and the second ends the line with the LF.
          line_byte('\r');
        }
        if (c == '\r') cr_pending_ = true;
        else line_byte(c);
        continue;
      }
    }
  }
}

void Utf8Repair::feed(std::string_view piece, const std::function<void(std::string_view)>& out) {
  std::string joined;
  std::string_view text = piece;
  if (!carry_.empty()) {
    joined = std::move(carry_);
    carry_.clear();
    joined.append(piece);
    text = joined;
  }
  const std::size_t tail = incomplete_utf8_tail(text);
  const std::string_view whole = text.substr(0, text.size() - tail);
  // `text` views `joined` or `piece`, never carry_, so this assignment cannot overwrite its own
  // source.
  carry_.assign(text.substr(text.size() - tail));
  if (whole.empty()) return;
  if (is_valid_utf8(whole)) out(whole);
  else out(utf8_lossy(whole));
}

void Utf8Repair::finish(const std::function<void(std::string_view)>& out) {
  if (carry_.empty()) return;
  out(utf8_lossy(carry_));
  carry_.clear();
}

}  // namespace vorl::node
