// Lumivex: a scene text scanned ahead, in pieces of whole lines, on helper
// threads while the parser takes its tokens in order.
#include "scene/scan_ahead.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "scene/scanner.h"
#include "scene/tokens.h"

namespace lumivex {
namespace {

constexpr char CtrlZ = 0x1A;
constexpr size_t LeastPieceBytes = 16 * 1024;
// Pieces this large keep what is scanned ahead to a few megabytes.
constexpr size_t MostPieceBytes = 256 * 1024;
constexpr size_t MostBytesAhead = 8 * 1024 * 1024;

struct Scanned {
  std::uint32_t line;
  std::int32_t code;
  std::uint32_t value;  // a NUMBER's place in the values
};

// The numbers of a statement that can be a record, and its record's code.
struct RecordShape {
  int numbers;
  int record;
};
RecordShape RecordFor(int keyword) {
  switch (keyword) {
    case SPHERE:
      return {4, SPHERE_RECORD};
    case PLANE:
      return {4, PLANE_RECORD};
    case QUADRIC:
      return {10, QUADRIC_RECORD};
    case LIGHT:
      return {6, LIGHT_RECORD};
    case SURFACE:
      return {10, SURFACE_RECORD};
    default:
      return {0, 0};
  }
}

// Whether tokens [i, i + numbers + 3) are keyword { numbers... }.
bool IsRecord(const std::vector<Scanned>& tokens, size_t i, int numbers) {
  const size_t close = i + static_cast<size_t>(numbers) + 2;
  if (numbers == 0 || close >= tokens.size() || tokens[i + 1].code != LBRACE || tokens[close].code != RBRACE)
    return false;
  for (size_t k = i + 2; k < close; ++k)
    if (tokens[k].code != NUMBER) return false;
  return true;
}

}  // namespace

bool ScanAhead::Splittable(std::string_view text) {
  return text.empty() || (std::memchr(text.data(), 0, text.size()) == nullptr &&
                          std::memchr(text.data(), CtrlZ, text.size()) == nullptr);
}

size_t ScanAhead::PieceBytesFor(size_t bytes, unsigned helpers) {
  // Four pieces a thread share the scanning out evenly.
  return std::clamp(bytes / (4 * (size_t{helpers} + 1)), LeastPieceBytes, MostPieceBytes);
}

ScanAhead::ScanAhead(unsigned helper_count) : helperCount(helper_count) {
  helpers.Start(helper_count, [this] { Help(); });
}

ScanAhead::ScanAhead(std::string_view text, unsigned helper_count, size_t piece_bytes) : ScanAhead(helper_count) {
  Begin(text, piece_bytes);
}

void ScanAhead::Begin(std::string_view text, size_t piece_bytes) {
  {
    const std::lock_guard guard(lock);
    whole = text;
    Split(std::max<size_t>(1, piece_bytes));
    // What is scanned ahead takes some four times its text: up to 8 MiB of
    // text ahead keeps it to tens of megabytes, and a file of a few
    // megabytes is scanned without a wait. The window holds two pieces a
    // thread at least.
    window = std::max<size_t>(2 * (size_t{helperCount} + 1), MostBytesAhead / std::max<size_t>(1, piece_bytes));
    begun = true;
  }
  roomAhead.notify_all();
}

ScanAhead::~ScanAhead() {
  {
    const std::lock_guard guard(lock);
    stop = true;
  }
  roomAhead.notify_all();
  helpers.Join();
}

// Each piece ends just after a line feed (or at the end of the text), so
// the next starts a line: a CR LF pair is never cut in two.
void ScanAhead::Split(size_t piece_bytes) {
  size_t begin = 0;
  do {
    size_t end = std::min(whole.size(), begin + piece_bytes);
    if (end < whole.size()) {
      const void* feed = std::memchr(whole.data() + end - 1, '\n', whole.size() - (end - 1));
      end = feed != nullptr ? static_cast<size_t>(static_cast<const char*>(feed) - whole.data()) + 1 : whole.size();
    }
    Piece piece;
    piece.begin = begin;
    piece.end = end;
    pieces.push_back(std::move(piece));
    begin = end;
  } while (begin < whole.size());
}

// A scanner over the piece's text alone; a number out of range is raised
// where the parser takes it, with the line it has there.
Scanner ScanAhead::ScannerOf(const Piece& piece) const {
  Scanner scanner(whole.substr(piece.begin, piece.end - piece.begin));
  scanner.DeferRangeErrors();
  return scanner;
}

// A piece's tokens up to its end of input, or up to what its scan raised,
// with every whole statement that can be a record made one. Memory running
// out is left to the caller.
void ScanAhead::Scan(Piece& piece) const {
  Scanner scanner = ScannerOf(piece);
  std::vector<Scanned> tokens;
  // A token takes some five bytes of text, a number some nine.
  tokens.reserve((piece.end - piece.begin) / 4 + 1);
  piece.values.clear();
  piece.values.reserve((piece.end - piece.begin) / 8 + 1);
  piece.error = nullptr;
  try {
    for (;;) {
      std::int32_t code = scanner.yylex();
      const auto value = static_cast<std::uint32_t>(piece.values.size());
      if (code == NUMBER) {
        if (scanner.OutOfRange()) code = OutOfRange;
        else piece.values.push_back(scanner.yylval.x);
      }
      tokens.push_back({static_cast<std::uint32_t>(scanner.yylineno), code, value});
      if (code == END_OF_INPUT) break;
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    piece.error = std::current_exception();
  }
  piece.lines = static_cast<std::uint32_t>(scanner.yylineno);
  piece.entries.clear();
  piece.entries.reserve(tokens.size());
  for (size_t i = 0; i < tokens.size();) {
    const Scanned& t = tokens[i];
    const RecordShape shape = RecordFor(t.code);
    if (IsRecord(tokens, i, shape.numbers)) {
      const size_t close = i + static_cast<size_t>(shape.numbers) + 2;
      piece.entries.push_back(
          {t.line, tokens[close].line, tokens[i + 2].value, static_cast<std::uint32_t>(i), shape.record});
      i = close + 1;
      continue;
    }
    piece.entries.push_back({t.line, t.line, t.value, static_cast<std::uint32_t>(i), t.code});
    ++i;
  }
}

// A helper takes the pieces in order, while they lie within the window
// ahead of the parser.
void ScanAhead::Help() {
  std::unique_lock guard(lock);
  for (;;) {
    while (!stop && (!begun || (nextWaiting < pieces.size() && nextWaiting >= parsing + window))) {
      ++helpersWaiting;
      roomAhead.wait(guard);
      --helpersWaiting;
    }
    if (stop || nextWaiting >= pieces.size()) return;
    Piece& piece = pieces[nextWaiting++];
    piece.state = State::Scanning;
    guard.unlock();
    bool scanned = true;
    try {
      Scan(piece);
    } catch (const std::bad_alloc&) {
      scanned = false;  // the parser's thread scans it again
    }
    guard.lock();
    piece.state = scanned ? State::Scanned : State::Failed;
    if (awaited == static_cast<size_t>(&piece - pieces.data())) pieceDone.notify_one();
  }
}

void ScanAhead::Enter(size_t index) {
  std::unique_lock guard(lock);
  Piece& piece = pieces[index];
  if (index == nextWaiting) {  // no helper has taken it
    ++nextWaiting;
    piece.state = State::Scanning;
    guard.unlock();
    Scan(piece);
    return;
  }
  awaited = index;
  pieceDone.wait(guard, [&] { return piece.state == State::Scanned || piece.state == State::Failed; });
  awaited = SIZE_MAX;
  if (piece.state == State::Failed) {
    guard.unlock();
    Scan(piece);
  }
}

void ScanAhead::Leave(size_t index) {
  Piece& piece = pieces[index];
  std::vector<Entry>().swap(piece.entries);
  std::vector<double>().swap(piece.values);
  bool wake = false;
  {
    const std::lock_guard guard(lock);
    parsing = index + 1;
    wake = helpersWaiting > 0;
  }
  if (wake) roomAhead.notify_all();
}

int ScanAhead::Next(Scanner& front) {
  for (;;) {
    if (!entered) {
      Enter(current);
      entered = true;
      cursor = 0;
    }
    const Piece& piece = pieces[current];
    if (cursor == piece.entries.size()) {
      // The piece's scan raised this here; a piece always ends in its end
      // of input or in what was raised.
      if (piece.error) std::rethrow_exception(piece.error);
      return END_OF_INPUT;
    }
    const Entry& entry = piece.entries[cursor];
    if (entry.code == END_OF_INPUT && current + 1 < pieces.size()) {
      lineOffset += piece.lines;  // the end of a piece, not of the text
      last = nullptr;
      Leave(current);
      ++current;
      entered = false;
      continue;
    }
    if (entry.code != END_OF_INPUT) ++cursor;  // the end is handed over as often as asked for
    last = &entry;
    atRecordEnd = false;
    lastTextKnown = false;
    front.yylineno = lineOffset + entry.line;
    if (entry.code == NUMBER) front.yylval.x = piece.values[entry.value];
    if (entry.code == OutOfRange) yyerror(front, "number out of range");
    return entry.code;
  }
}

const double* ScanAhead::RecordEnd(Scanner& front) {
  front.yylineno = lineOffset + last->endLine;
  atRecordEnd = true;
  return pieces[current].values.data() + last->value;
}

std::string_view ScanAhead::Text() const {
  if (last == nullptr) return {};
  if (atRecordEnd) return "}";
  if (!lastTextKnown) {
    Scanner scanner = ScannerOf(pieces[current]);
    for (std::uint32_t k = 0; k <= last->token; ++k) scanner.yylex();
    lastText = scanner.yytext;
    lastTextKnown = true;
  }
  return lastText;
}

}  // namespace lumivex
