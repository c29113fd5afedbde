// Lumivex: a scene text scanned ahead, in pieces of whole lines, on helper
// threads while the parser takes its tokens in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/thread_team.h"
#include "scene/scanner.h"

namespace lumivex {

/// The tokens of a scene text held in memory. Scanning never carries
/// anything over the end of a line: a line is read only once the push-back
/// stack is empty, no pattern reaches past a newline, and only a NUL or a
/// Ctrl-Z (which a splittable text lacks) ends the input early. So a piece
/// of the text that starts where a line starts gives the tokens the whole
/// text gives there, its lines counted from the piece's first.
///
/// The pieces are scanned on helper threads, a bounded number ahead of the
/// parser; a piece no helper has taken when the parser comes to it is
/// scanned on the parser's thread. A statement of a keyword, its braces and
/// its numbers alone, all in one piece, is handed over as one record token,
/// which the grammar takes exactly where it takes the keyword: in the same
/// states, with the same error at the keyword where it is not wanted, and
/// with the same action, run at the closing brace, where it is.
class ScanAhead final : public TokenFeed {
 public:
  /// Starts up to `helper_count` threads, which wait for the text, so that
  /// they come up while it is read.
  explicit ScanAhead(unsigned helper_count);
  /// Starts up to `helper_count` threads over pieces of about `piece_bytes`
  /// bytes of the text, which must outlive this.
  ScanAhead(std::string_view text, unsigned helper_count, size_t piece_bytes);
  /// Gives the helpers the text, in pieces of about `piece_bytes` bytes;
  /// once, before the first token is asked for. The text must outlive this.
  void Begin(std::string_view text, size_t piece_bytes);
  /// Stops the helpers and joins them, however the parse ended.
  ~ScanAhead() override;
  ScanAhead(const ScanAhead&) = delete;
  ScanAhead& operator=(const ScanAhead&) = delete;

  int Next(Scanner& front) override;
  /// Found by scanning the piece again up to the token: only an error asks
  /// for it, so the tokens are kept without their texts.
  std::string_view Text() const override;
  const double* RecordEnd(Scanner& front) override;

  /// Whether a text can be scanned in pieces: it holds no NUL and no Ctrl-Z.
  static bool Splittable(std::string_view text);
  /// The size of a piece for a text of `bytes` bytes and `helpers` helpers.
  static size_t PieceBytesFor(size_t bytes, unsigned helpers);

 private:
  // A token, or a record for the tokens of a whole statement.
  struct Entry {
    std::uint32_t line;     // of its (first) token, within the piece, from 1
    std::uint32_t endLine;  // a record's: of its closing brace
    std::uint32_t value;    // a NUMBER's place in the piece's values, or a record's first
    std::uint32_t token;    // its (first) token's place among the piece's tokens, for its text
    std::int32_t code;      // the token's or the record's, or OutOfRange
  };
  static constexpr std::int32_t OutOfRange = -1;  // a NUMBER beyond the largest double

  enum class State { Waiting, Scanning, Scanned, Failed };
  struct Piece {
    size_t begin = 0, end = 0;  // of the text
    State state = State::Waiting;
    std::vector<Entry> entries;  // up to its end of input or its error
    std::vector<double> values;  // of its NUMBERs, in order
    std::exception_ptr error;    // what its scan raised, raised again where it was met
    std::uint32_t lines = 0;
  };

  void Split(size_t piece_bytes);
  Scanner ScannerOf(const Piece& piece) const;
  void Scan(Piece& piece) const;
  void Help();
  void Enter(size_t index);
  void Leave(size_t index);

  const unsigned helperCount;
  std::string_view whole;
  std::vector<Piece> pieces;
  size_t window = 1;  // pieces scanned ahead of the one parsed, at most

  // A helper waits only when it is a window ahead, and the parser only for
  // the piece it is at: each is woken only when the other has moved on
  // that far, not at every step, so that a woken thread seldom takes the
  // parser's processor from it.
  std::mutex lock;
  std::condition_variable roomAhead;  // for the helpers
  std::condition_variable pieceDone;  // for the parser
  size_t nextWaiting = 0;             // every piece below it is taken
  size_t parsing = 0;                 // the piece the parser is in, as the helpers see it
  size_t awaited = SIZE_MAX;          // the piece the parser waits for
  unsigned helpersWaiting = 0;
  bool begun = false;  // the text is split and the helpers may take its pieces
  bool stop = false;

  // The parser's place, kept on its thread alone.
  size_t current = 0;           // the piece it is in
  bool entered = false;         // ... once it is scanned
  size_t cursor = 0;            // the next entry of that piece
  std::int64_t lineOffset = 0;  // lines of the pieces before it
  const Entry* last = nullptr;  // the entry last handed over
  bool atRecordEnd = false;     // ... a record whose action has begun
  mutable std::string lastText;
  mutable bool lastTextKnown = false;

  ThreadTeam helpers;  // last: stopped and joined before the rest goes
};

}  // namespace lumivex
