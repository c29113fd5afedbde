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

  /// The next token code; 0 at the end of the input.
  int yylex();
  /// Cuts yytext back to its first n characters and pushes the rest back.
  void yyless(size_t n);

  std::string yytext;         ///< the text of the last match
  size_t yyleng() const { return yytext.size(); }
  Vector yylval;              ///< NUMBER puts its value in x
  std::int64_t yylineno = 0;  ///< lines read so far

  /// Name of the scene file, the first item of every error line.
  std::string FileName;

  /// Every match by stepping the automaton, none read straight off the
  /// line (the tests hold the two ways against each other).
  void UsePlainScanOnly() { plainOnly = true; }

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

  std::string pushBack;  // a stack: the top is the back
  std::string line;      // the line being read
  bool ended = false;    // a Ctrl-Z or the physical end has been met
  InputFile* file = nullptr;
  std::string_view text;
  size_t textPos = 0;
  bool fromText = false;
  bool plainOnly = false;
};

/// The double nearest to a NUMBER's text (ties to even); an infinity when
/// it lies beyond the largest double.
double NumberValue(const std::string& text);

/// The scanner's end-of-input hook: there is never more input.
inline bool yywrap() { return true; }

}  // namespace lumivex
