/*
 * Scans expression text into tokens. Fixed operator characters are decided at once by a switch.
 * Letters and digits go through rule blocks that each offer a candidate length, and the longest
 * candidate wins. On equal lengths the earlier block wins, so the order of the blocks is the rule
 * order. FunctionName reads the keyword table, and ReadsDelay runs the scanner alone, without the
 * parser.
 */
#include "expr/ExpressionLexer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace zymo::expr {
namespace {

// ASCII only, with no locale, so keywords and slot prefixes match in either letter case.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// For function keywords, index holds the Function enumerator that the parser casts back.
struct Keyword {
  const char* word;
  TokenKind kind;
  uint32_t index;
};

// In rule order: operators, function names, then the primaries.
constexpr std::array<Keyword, 25> kKeywords = {{
    {"MOD", TokenKind::Mod, 0},
    {"AND", TokenKind::And, 0},
    {"OR", TokenKind::Or, 0},
    {"NOT", TokenKind::Not, 0},
    {"XOR", TokenKind::Xor, 0},
    {"ABS", TokenKind::Function, static_cast<uint32_t>(Function::Abs)},
    {"SQRT", TokenKind::Function, static_cast<uint32_t>(Function::Sqrt)},
    {"FACT", TokenKind::Function, static_cast<uint32_t>(Function::Fact)},
    {"EXP", TokenKind::Function, static_cast<uint32_t>(Function::Exp)},
    {"LOG", TokenKind::Function, static_cast<uint32_t>(Function::Log)},
    {"LOG10", TokenKind::Function, static_cast<uint32_t>(Function::Log10)},
    {"CEIL", TokenKind::Function, static_cast<uint32_t>(Function::Ceil)},
    {"FLOOR", TokenKind::Function, static_cast<uint32_t>(Function::Floor)},
    {"ROUND", TokenKind::Function, static_cast<uint32_t>(Function::Round)},
    {"SIN", TokenKind::Function, static_cast<uint32_t>(Function::Sin)},
    {"COS", TokenKind::Function, static_cast<uint32_t>(Function::Cos)},
    {"TAN", TokenKind::Function, static_cast<uint32_t>(Function::Tan)},
    {"ASIN", TokenKind::Function, static_cast<uint32_t>(Function::Asin)},
    {"ACOS", TokenKind::Function, static_cast<uint32_t>(Function::Acos)},
    {"ATAN", TokenKind::Function, static_cast<uint32_t>(Function::Atan)},
    {"RANDU", TokenKind::RandU, 0},
    {"RANDG", TokenKind::RandG, 0},
    {"PI", TokenKind::Pi, 0},
    {"TIME", TokenKind::Time, 0},
    {"IF", TokenKind::If, 0},
}};

}  // namespace

// Function names start at position 5 of kKeywords, in Function enum order: Abs is kKeywords[5] and
// Atan (14) is kKeywords[19]. Reordering either list breaks the mapping.
const char* FunctionName(Function f) { return kKeywords[5 + static_cast<size_t>(f)].word; }

// A "\r\n" or "\n\r" pair becomes one "\n", but "\r\r" or "\n\n" gives two lines. For example,
// "a\r\nb\n\rc\r" becomes "a\nb\nc\n".
std::string NormalizeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += '\n';
      const char other = c == '\r' ? '\n' : '\r';
      if (i + 1 < text.size() && text[i + 1] == other) ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// Blanks and tabs are skipped first. At the end of the text, the default token with kind End and
// empty text is returned.
Token ExpressionLexer::Next() {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  Token t;
  if (pos_ >= text_.size()) return t;
  const size_t start = pos_;
  const char c = text_[pos_];
  auto single = [&](TokenKind kind, size_t length = 1) {
    t.kind = kind;
    t.text = text_.substr(start, length);
    pos_ = start + length;
    return t;
  };
  // Lookahead past the end yields '\0', which matches no rule, so no check ever reads beyond the
  // text.
  auto at = [&](size_t i) { return start + i < text_.size() ? text_[start + i] : '\0'; };

  switch (c) {
    case '\n': return single(TokenKind::NewLine);
    case '+': return single(TokenKind::Plus);
    case '-': return single(TokenKind::Minus);
    case '/': return single(TokenKind::Div);
    // "**" is a second spelling of the power operator "^".
    case '*': return at(1) == '*' ? single(TokenKind::Pow, 2) : single(TokenKind::Times);
    case '^': return single(TokenKind::Pow);
    case '(': return single(TokenKind::LParen);
    case ')': return single(TokenKind::RParen);
    case '=': return single(TokenKind::Eq);
    case ';': return single(TokenKind::Semicolon);
    // The two-character forms are tested before the single "<".
    case '<':
      if (at(1) == '>') return single(TokenKind::Ne, 2);
      if (at(1) == '=') return single(TokenKind::Le, 2);
      return single(TokenKind::Lt);
    case '>': return at(1) == '=' ? single(TokenKind::Ge, 2) : single(TokenKind::Gt);
    default: break;
  }

  // Rules that start with a digit or a letter: find the longest match.
  size_t bestLength = 0;
  Token best;
  // The strict ">" keeps the earlier candidate on a tie. In the evaluator, "delay(" gives DELAY
  // and identifier both length 5, and DELAY wins because it is offered first.
  auto offer = [&](size_t length, Token candidate) {
    if (length > bestLength) {  // equal lengths keep the earlier rule
      bestLength = length;
      best = candidate;
    }
  };
  const bool evaluator = mode_ == LexerMode::Evaluator;

  // References: t[digits], X[digits], k[digits]. Nothing else can match as
  // long (no keyword or name goes on with '['): the letter rules are skipped.
  bool reference = false;
  // The index saturates at 0xFFFFFFFF, and anything larger makes the whole reference Illegal, as
  // in "X[4294967296]". Without a closing "]", as in "X[3", no reference is offered and the letter
  // rules take over.
  if ((c == 't' || c == 'X' || c == 'k') && at(1) == '[' && IsDigit(at(2))) {
    size_t n = 2;
    uint64_t index = 0;
    bool overflow = false;
    while (IsDigit(at(n))) {
      index = index * 10 + static_cast<uint64_t>(at(n) - '0');
      if (index > 0xFFFFFFFFull) overflow = true, index = 0xFFFFFFFFull;
      ++n;
    }
    if (at(n) == ']') {
      const TokenKind kind = c == 't' ? TokenKind::TRef : c == 'X' ? TokenKind::XRef : TokenKind::KRef;
      offer(n + 1, Token{overflow ? TokenKind::Illegal : kind, {}, 0, static_cast<uint32_t>(index)});
      reference = true;
    }
  }
  // Slots by number: S[n] and M[n], n from 1 (the evaluator only).
  if (evaluator && (Upper(c) == 'S' || Upper(c) == 'M') && at(1) == '[' && IsDigit(at(2))) {
    size_t n = 2;
    uint64_t number = 0;
    while (IsDigit(at(n))) {
      number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(at(n) - '0'), 0x100000000ull);
      ++n;
    }
    if (at(n) == ']') {
      const bool valid = number >= 1 && number <= 0xFFFFFFFFull;
      const TokenKind kind = Upper(c) == 'S' ? TokenKind::Substrate : TokenKind::Modifier;
      offer(n + 1, Token{valid ? kind : TokenKind::Illegal, {}, 0, static_cast<uint32_t>(valid ? number - 1 : 0)});
      reference = true;
    }
  }
  // Each keyword is a case-insensitive prefix match. "log10" matches both LOG and LOG10, and the
  // longer one wins. "logx" in the evaluator becomes an identifier of length 4, while in the
  // translator it becomes LOG followed by "x".
  if (IsLetter(c) && !reference) {
    for (const Keyword& k : kKeywords) {
      if (k.kind == TokenKind::Time && !evaluator) continue;
      size_t n = 0;
      while (k.word[n] && Upper(at(n)) == k.word[n]) ++n;
      if (k.word[n] == '\0') offer(n, Token{k.kind, {}, 0, k.index});
    }
  }
  // DELAY is a keyword only before "(", so that a name "delay" stays a name.
  if (IsLetter(c) && !reference) {
    // Only DELAY's five letters are consumed, and the blanks before "(" remain for the next call.
    // "delayed(" is an identifier because its length of 7 beats 5.
    static constexpr char kDelay[] = "DELAY";
    size_t n = 0;
    while (kDelay[n] && Upper(at(n)) == kDelay[n]) ++n;
    size_t m = n;
    while (at(m) == ' ' || at(m) == '\t') ++m;
    if (kDelay[n] == '\0' && at(m) == '(') offer(n, Token{TokenKind::Delay, {}, 0, 0});
  }
  // A fraction needs a digit after the dot, and an exponent needs digits. "1." scans as 1 followed
  // by "." (Other), and "2e" scans as 2 followed by whatever the "e" makes. strtod overflow to
  // infinity, as in "1e999", gives Illegal.
  if (IsDigit(c)) {
    size_t n = 0;
    while (IsDigit(at(n))) ++n;
    if (at(n) == '.' && IsDigit(at(n + 1))) {
      ++n;
      while (IsDigit(at(n))) ++n;
    }
    if (at(n) == 'e' || at(n) == 'E') {
      size_t m = n + 1;
      if (at(m) == '+' || at(m) == '-') ++m;
      if (IsDigit(at(m))) {
        while (IsDigit(at(m))) ++m;
        n = m;
      }
    }
    const std::string number(text_.substr(start, n));
    const double value = std::strtod(number.c_str(), nullptr);
    Token num{std::isfinite(value) ? TokenKind::Number : TokenKind::Illegal, {}, value, 0};
    offer(n, num);
  }
  // S, M or G followed by a letter is offered at length 2, so "sa" is substrate 0. A longer
  // identifier such as "SAB" wins over it. Identifiers may also contain digits, "_" and ",".
  if (evaluator && IsLetter(c) && !reference) {
    const char u = Upper(c);
    if ((u == 'S' || u == 'M' || u == 'G') && IsLetter(at(1))) {
      const TokenKind kind = u == 'S' ? TokenKind::Substrate : u == 'M' ? TokenKind::Modifier : TokenKind::Global;
      offer(2, Token{kind, {}, 0, static_cast<uint32_t>(Upper(at(1)) - 'A')});
    }
    size_t n = 1;
    while (IsLetter(at(n)) || IsDigit(at(n)) || at(n) == '_' || at(n) == ',') ++n;
    offer(n, Token{TokenKind::Identifier, {}, 0, 0});
  }
  // A character no rule accepts, such as "." or "@", becomes a one-character Other, which the
  // parser refuses.
  if (bestLength == 0) return single(TokenKind::Other);
  best.text = text_.substr(start, bestLength);
  pos_ = start + bestLength;
  return best;
}

// This is a token scan only, so it returns true even for a text that would not parse, as long as a
// DELAY token appears.
bool ReadsDelay(std::string_view text) {
  const std::string input = NormalizeLineEnds(text);
  ExpressionLexer lexer(input, LexerMode::Evaluator);
  for (Token t = lexer.Next(); t.kind != TokenKind::End; t = lexer.Next())
    if (t.kind == TokenKind::Delay) return true;
  return false;
}

}  // namespace zymo::expr
