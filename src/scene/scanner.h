// Lumivex: the scene scanner.
// The input is read one line at a time into a push-back stack; each token is
// the longest text that a rule of the language matches, the lower rule
// winning a tie, as lex does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "geometry/vector.h"
#include "platform/files.h"

namespace lumivex {

class Scanner;

/// Where a scanner takes its tokens from when they were scanned ahead.
class TokenFeed {
 public:
  virtual ~TokenFeed() = default;
  /// The next token's code. Sets the scanner's line and value as its own
  /// scan would have set them, and raises what that scan would have raised.
  virtual int Next(Scanner& front) = 0;
  /// The text of the token last handed over.
  virtual std::string_view Text() const = 0;
  /// The numbers of the statement record last handed over. Sets the
  /// scanner's line and text to those of the statement's closing brace, as
  /// they stand when its action runs.
  virtual const double* RecordEnd(Scanner& front) = 0;
};

class Scanner {
 public:
  static constexpr size_t MaxLine = 255;        ///< characters of a line that are taken
  static constexpr size_t MaxText = 255;        ///< capacity of yytext
  static constexpr size_t PushBackSize = 2048;  ///< capacity of the push-back stack

  /// A scanner over nothing yet: the input is at its end.
  Scanner() { Reserve(); }
  /// A scanner over a text held in memory (for tests and fuzzing).
  explicit Scanner(std::string_view source) : text(source), fromText(true) { Reserve(); }

  /// Binds the input to an opened file.
  void BindFile(InputFile* input) {
    file = input;
    fromText = false;
  }
  /// Takes every token from `source` from now on.
  void TakeTokensFrom(TokenFeed* source) { feed = source; }

  /// The next token code; 0 at the end of the input.
  int yylex();
  /// Cuts yytext back to its first n characters and pushes the rest back.
  void yyless(size_t n);

  std::string yytext;  ///< the text of the last match (not kept up when tokens come from a feed)
  size_t yyleng() const { return yytext.size(); }
  /// The text of the last token, from the feed where there is one.
  std::string_view Text() const { return feed != nullptr ? feed->Text() : std::string_view(yytext); }
  /// A statement record's numbers; see TokenFeed::RecordEnd. Records come
  /// only from a feed.
  const double* RecordEnd() { return feed->RecordEnd(*this); }
  Vector yylval;              ///< NUMBER puts its value in x
  std::int64_t yylineno = 0;  ///< lines read so far

  /// Name of the scene file, the first item of every error line.
  std::string FileName;

  /// The column (from 1) of the last token's first character in its line,
  /// one past the line's end at the end of the input; 0 when the tokens
  /// come from a feed. For error reports that point at the text.
  std::int64_t TokenColumn() const;

  /// Every match by stepping the automaton, none read straight off the
  /// line (the tests hold the two ways against each other).
  void UsePlainScanOnly() { plainOnly = true; }

  /// A NUMBER beyond the largest double is returned as NUMBER (its value an
  /// infinity) rather than raised, and OutOfRange tells of it: the error is
  /// raised where the token is parsed, with that place's line.
  void DeferRangeErrors() { deferRangeErrors = true; }
  bool OutOfRange() const { return outOfRange; }

 private:
  int ReadChar();
  void PushBack(char c);
  bool AtEnd();
  int GetByte();
  int PeekByte();
  void ReadLine();
  void TakeOrdinaryRun();
  int ScanOne();
  int ScanFast();
  int Finish(int rule);

  void Reserve();

  std::string pushBack;   // a stack: the top is the back
  std::string line;       // the line being read
  size_t lineLength = 0;  // of the line last read, as it was kept
  bool ended = false;     // a Ctrl-Z or the physical end has been met
  InputFile* file = nullptr;
  std::string_view text;
  size_t textPos = 0;
  bool fromText = false;
  bool plainOnly = false;
  bool deferRangeErrors = false;
  bool outOfRange = false;  // of the last NUMBER
  TokenFeed* feed = nullptr;
};

/// The double nearest to a NUMBER's text (ties to even); an infinity when
/// it lies beyond the largest double.
double NumberValue(const std::string& text);

/// Ends the run with "<file>: <line>: <message> at or before '<yytext>'."
[[noreturn]] void yyerror(const Scanner& scanner, std::string_view message);

/// The scanner's end-of-input hook: there is never more input.
inline bool yywrap() { return true; }

}  // namespace lumivex
