#pragma once
// The scanner of the expression language: longest match, earlier rule first on
// equal lengths, keywords in any letter case.
#include <cstdint>
#include <string>
#include <string_view>

namespace zymo::expr {

enum class TokenKind : uint8_t {
  Number,      // a numeric literal
  XRef,        // X[i]
  KRef,        // k[i]
  TRef,        // t[i]
  RandU,       // RANDU
  RandG,       // RANDG
  Pi,          // PI
  Time,        // TIME (value 1; evaluator only)
  Substrate,   // S + letter or S[n] (evaluator only)
  Modifier,    // M + letter or M[n] (evaluator only)
  Global,      // G + letter (evaluator only)
  Identifier,  // a name (evaluator only)
  NewLine,
  Plus,
  Minus,
  Times,
  Div,
  Pow,
  LParen,
  RParen,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Mod,
  And,
  Or,
  Not,
  Xor,
  Function,
  If,         // IF ( condition ; value ; otherwise )
  Delay,      // DELAY ( value ; delay ): the value the delay ago
  Semicolon,  // ; between IF's and DELAY's operands
  Illegal,  // a number or reference whose value cannot be produced
  Other,    // any other character
  End,
};

enum class Function : uint8_t { Abs, Sqrt, Fact, Exp, Log, Log10, Ceil, Floor, Round, Sin, Cos, Tan, Asin, Acos, Atan };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view text;  // the matched characters
  double number = 0;      // Number
  uint32_t index = 0;     // XRef/KRef/TRef index, slot from 0, letter 0..25, Function
};

// Evaluator: every rule. Translator: no TIME, placeholders or identifiers.
enum class LexerMode : uint8_t { Evaluator, Translator };

class ExpressionLexer {
 public:
  // `text` is the scanner input: lines ending in "\n" (see NormalizeLineEnds).
  ExpressionLexer(std::string_view text, LexerMode mode) : text_(text), mode_(mode) {}
  Token Next();

 private:
  std::string_view text_;
  LexerMode mode_;
  size_t pos_ = 0;
};

// Turns "\r\n", "\n\r", "\r" and "\n" line ends into "\n"; a last line without a
// terminator stays without one (its expression is then incomplete).
std::string NormalizeLineEnds(std::string_view text);

const char* FunctionName(Function f);  // upper case, as written in the language

// Whether a text (of the evaluator's language, names or references) reads a
// delayed value: holds the DELAY keyword.
bool ReadsDelay(std::string_view text);

}  // namespace zymo::expr
