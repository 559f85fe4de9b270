/*
 * Compiles parsed expression text into a flat instruction list for a small stack machine and
 * evaluates it against tables of state values (X), rate constants (k), terms (t), a random source
 * and a delay history. FromTree and FromSubtree run Emit, which writes the tree's postfix order
 * and wires conditional jumps, then Fuse, which merges a reference with the operator after it,
 * then FindChain, which marks straight single-line accumulator code for a stackless path. Evaluate
 * runs each line, turns raised floating-point flags into error classes and rounds with RoundTo15;
 * EvaluateUnrounded and EvaluateInBatch serve callers that round many values together. Value,
 * EvaluateText and EvaluateToText turn outcomes into SyntaxError or EvaluationFault exceptions.
 */
#include "expr/CompiledExpression.h"

#include <algorithm>

#include <cfenv>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "base/FloatingPointFlags.h"
#include "base/NumberFormat.h"
#include "base/Round15.h"

namespace zymo::expr {

// EmitNode maps a call to Op::Abs plus the function's index and a binary operator through kOps by
// BinaryOp index, so Abs through Atan must keep the order of Function.
enum class CompiledExpression::Op : uint8_t {
  Const, X, K, T, RandU, RandG, RandName,
  Add, Sub, Mul, Div, Mod, Pow, Eq, Ne, Lt, Gt, Le, Ge, And, Or, Xor,
  Neg, Not,
  Abs, Sqrt, Fact, Exp, Log, Log10, Ceil, Floor, Round, Sin, Cos, Tan, Asin, Acos, Atan,
  EndLine,
  // A reference followed by an operator, as one instruction (the same
  // arithmetic on the same operands): products of rate constants and
  // concentrations, sums of rate terms.
  MulX, MulK, AddT, SubT,
  // A conditional's branches: jumps to the instruction at `index` (the
  // first pops the condition and jumps when it is 0).
  JumpIfZero, Jump,
  // A delayed value: pops the delay and replaces the value below it (X[index]
  // now) by X[index] the delay ago; kConstantDelayed: the value is a constant.
  Delay,
};

namespace {

// Stack depth that fits in a local array; deeper code makes Evaluate allocate a buffer and
// EvaluateUnrounded decline.
constexpr size_t kStackOnFrame = 128;

double Factorial(double x) {
  if (!std::isfinite(x)) {
    std::feraiseexcept(FE_INVALID);
    return NAN;
  }
  // Non-integers round up first, so 2.5 is taken as 3 and gives 6; zero and negatives give 1.
  const double n = std::ceil(x);
  if (n < 1) return 1;
  // 32-bit integer arithmetic, wrapping as the original; from 34! on the
  // product holds 2^32 as a factor and is 0.
  if (n >= 34) return 0;
  uint32_t product = 1;
  for (uint32_t i = 2; i <= static_cast<uint32_t>(n); ++i) product *= i;
  // Reading the wrapped product as int32_t makes it signed, so the result can be negative.
  return static_cast<double>(static_cast<int32_t>(product));
}

// The logarithm of zero is an invalid operation here (not a division by zero).
double Logarithm(double x, double (*f)(double)) {
  if (x == 0) {
    std::feraiseexcept(FE_INVALID);
    // A negative argument is left to the library function, which yields NaN and raises the invalid
    // flag.
    return -INFINITY;
  }
  return f(x);
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
double RoundHalfAway(double x) { return x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5); }

// The class of the first fault, by the flags the arithmetic raised. An
// overflow whose infinity the rest of the text absorbed into a finite `value`
// (1/(1 + exp(800)) is 0, the logistic function's limit) is no fault: only
// the overflow flag is up and the value is finite.
bool FaultFromFlags(ErrorClass& c, double value = std::numeric_limits<double>::quiet_NaN()) {
  const int flags = TestFpFlags(kFpDivideByZero | kFpOverflow | kFpInvalid);
  if (!flags || (flags == kFpOverflow && std::isfinite(value))) return false;
  // With several flags up, division by zero wins over overflow and overflow over an invalid
  // operation; with the NaN default a lone overflow always counts as a fault.
  if (flags & FE_DIVBYZERO) c = ErrorClass::DivideByZero;
  else if (flags & FE_OVERFLOW) c = ErrorClass::Overflow;
  else c = ErrorClass::InvalidOperation;
  return true;
}

}  // namespace

CompiledExpression CompiledExpression::Compile(std::string_view text) {
  return FromTree(ParseExpression(text, LexerMode::Evaluator));
}

CompiledExpression CompiledExpression::FromTree(const ExpressionTree& tree) {
  CompiledExpression compiled;
  int32_t first = 0;
  for (int32_t root : tree.lines) {
    compiled.Emit(tree, first, root);
    compiled.Fuse();
    // Fuse runs right after each line's Emit because it only rewrites the code after the last
    // EndLine.
    compiled.code_.push_back({Op::EndLine, 0, 0});
    ++compiled.lines_;
    // Lines are stored one after another, so the next line's first node follows this line's root.
    first = root + 1;
  }
  if (compiled.lines_ == 0) throw SyntaxError();  // nothing to evaluate
  compiled.FindChain();
  return compiled;
}

// first must be the leftmost node of the subtree ending at root; the callers in Comparison get it
// from FirstOf.
CompiledExpression CompiledExpression::FromSubtree(const ExpressionTree& tree, int32_t first, int32_t root) {
  CompiledExpression compiled;
  compiled.Emit(tree, first, root);
  compiled.Fuse();
  compiled.code_.push_back({Op::EndLine, 0, 0});
  compiled.lines_ = 1;
  compiled.FindChain();
  return compiled;
}

void CompiledExpression::FindChain() {
  chain_ = false;
  // The first instruction must be a plain load and every later one before EndLine a negation or
  // fused reference; k1*X0 - t2 becomes K, MulX, SubT and qualifies.
  if (lines_ != 1 || code_.size() < 2) return;
  uint32_t x = 0, k = 0, t = 0;
  // need records the smallest table size covering each index read: X indices 0 and 3 require
  // X.size() of at least 4.
  const auto need = [](uint32_t& size, uint32_t index) { size = std::max(size, index + 1); };
  switch (code_[0].op) {
    case Op::Const: break;
    case Op::X: need(x, code_[0].index); break;
    case Op::K: need(k, code_[0].index); break;
    case Op::T: need(t, code_[0].index); break;
    default: return;
  }
  for (size_t i = 1; i + 1 < code_.size(); ++i) {
    switch (code_[i].op) {
      case Op::Neg: break;
      case Op::MulX: need(x, code_[i].index); break;
      case Op::MulK: need(k, code_[i].index); break;
      case Op::AddT: case Op::SubT: need(t, code_[i].index); break;
      default: return;
    }
  }
  chain_ = true;
  chainX_ = x, chainK_ = k, chainT_ = t;
}

bool CompiledExpression::EvaluateChain(const ValueTables& tables, double& value) const noexcept {
  // With short tables this path declines, and the caller falls back to EvaluateLine, which reports
  // the bad index as a SyntaxError.
  if (chainX_ > tables.X.size() || chainK_ > tables.k.size() || chainT_ > tables.t.size()) return false;
  const Instruction* in = code_.data();
  double v = in->op == Op::Const ? in->value
             : in->op == Op::X   ? tables.X[in->index]
             : in->op == Op::K   ? tables.k[in->index]
                                 : tables.t[in->index];
  for (++in; in->op != Op::EndLine; ++in) {
    switch (in->op) {
      case Op::Neg: v = -v; break;
      case Op::MulX: v = v * tables.X[in->index]; break;
      case Op::MulK: v = v * tables.k[in->index]; break;
      case Op::AddT: v = v + tables.t[in->index]; break;
      // FindChain admits no other instruction here, so the default case is SubT.
      default: v = v - tables.t[in->index]; break;  // SubT
    }
  }
  value = v;
  return true;
}

// The parser stores each node after its operands and each line's nodes
// together, so the line's nodes in index order are already postfix order: a
// loop emits them with no recursion, however long the expression.
void CompiledExpression::Emit(const ExpressionTree& tree, int32_t first, int32_t root) {
  uint32_t depth = 0;
  const auto push = [&](Instruction in) {
    code_.push_back(in);
    // depth tracks how many values the stack holds at run time; maxDepth_ is its peak over all
    // lines and sizes the evaluation stack.
    if (++depth > maxDepth_) maxDepth_ = depth;
  };
  // Conditionals: after the condition's last node a jump past the value when
  // it is 0, after the value's last node a jump past the otherwise; both are
  // aimed when the conditional's own node comes (its operands come first).
  struct Branches {
    size_t ifZero = 0, past = 0;
  };
  std::unordered_map<int32_t, int32_t> conditionEnd, valueEnd;  // operand root -> conditional node
  std::unordered_map<int32_t, Branches> branches;
  for (int32_t index = first; index <= root; ++index) {
    const Node& n = tree.nodes[static_cast<size_t>(index)];
    if (n.kind != NodeKind::Conditional) continue;
    // Keyed by the roots of the condition and of the value so the walk below knows where each
    // operand ends; the otherwise needs no key because the conditional node itself follows it.
    conditionEnd[n.a] = index;
    valueEnd[n.b] = index;
  }
  for (int32_t index = first; index <= root; ++index) {
    const Node& n = tree.nodes[static_cast<size_t>(index)];
    if (n.kind == NodeKind::Delay) {
      // The delayed operand is a state value (its history is kept) or a constant.
      int32_t a = n.a;
      while (tree.nodes[static_cast<size_t>(a)].kind == NodeKind::Paren) a = tree.nodes[static_cast<size_t>(a)].a;
      const Node& operand = tree.nodes[static_cast<size_t>(a)];
      switch (operand.kind) {
        // Both operands were already emitted, since nodes follow their operands, so Delay lands
        // after the delayed value and the delay amount.
        case NodeKind::XRef: code_.push_back({Op::Delay, operand.index, 0}); break;
        // Names (in texts before their translation to references) and constants.
        case NodeKind::KRef:
        case NodeKind::Number:
        case NodeKind::Substrate:
        case NodeKind::Modifier:
        case NodeKind::Global:
        case NodeKind::Identifier: code_.push_back({Op::Delay, kConstantDelayed, 0}); break;
        default: throw SyntaxError(std::string(tree.Text(n)));
      }
      // Delay pops the delay amount, leaving the one value it replaces.
      --depth;
      int32_t b = n.b;
      while (tree.nodes[static_cast<size_t>(b)].kind == NodeKind::Paren) b = tree.nodes[static_cast<size_t>(b)].a;
      if (const Node& delay = tree.nodes[static_cast<size_t>(b)]; delay.kind == NodeKind::Number) {
        // Only positive literal delays count toward shortestDelay_, where 0 means none seen yet; a
        // delay that is not a literal clears constantDelays_.
        if (delay.number > 0) shortestDelay_ = shortestDelay_ > 0 ? std::min(shortestDelay_, delay.number) : delay.number;
        longestDelay_ = std::max(longestDelay_, delay.number);
      } else {
        constantDelays_ = false;
      }
      delays_ = true;
      continue;
    }
    EmitNode(n, depth, push);
    if (conditionEnd.empty()) continue;
    if (const auto c = conditionEnd.find(index); c != conditionEnd.end()) {
      branches[c->second].ifZero = code_.size();
      code_.push_back({Op::JumpIfZero, 0, 0});
      // JumpIfZero consumes the condition, so the value branch starts at the depth the condition
      // had.
      --depth;
    }
    if (const auto v = valueEnd.find(index); v != valueEnd.end()) {
      branches[v->second].past = code_.size();
      code_.push_back({Op::Jump, 0, 0});
      --depth;  // the otherwise starts where the value started
    }
    if (n.kind == NodeKind::Conditional) {
      const Branches& b = branches[index];
      // For IF(c; v; w) with one instruction each: c at 0, JumpIfZero at 1, v at 2, Jump at 3, w
      // at 4; JumpIfZero aims at 4 and Jump at 5, the first instruction after the conditional.
      code_[b.ifZero].index = static_cast<uint32_t>(b.past + 1);
      code_[b.past].index = static_cast<uint32_t>(code_.size());
    }
  }
}

template <class Push>
void CompiledExpression::EmitNode(const Node& n, uint32_t& depth, Push& push) {
  switch (n.kind) {
    case NodeKind::Conditional: break;  // the branches around its operands do its work
    case NodeKind::Delay: break;        // Emit writes it
    // Loads go through push, which raises depth; unary operators write code_ directly because they
    // replace the top value.
    case NodeKind::Number: push({Op::Const, 0, n.number}); break;
    case NodeKind::Pi: push({Op::Const, 0, std::numbers::pi}); break;
    case NodeKind::Time: push({Op::Const, 0, 1.0}); break;
    case NodeKind::XRef: push({Op::X, n.index, 0}); break;
    case NodeKind::KRef: push({Op::K, n.index, 0}); break;
    case NodeKind::TRef: push({Op::T, n.index, 0}); break;
    case NodeKind::RandU: push({Op::RandU, 0, 0}); break;
    case NodeKind::RandG: push({Op::RandG, 0, 0}); break;
    case NodeKind::Substrate:
    case NodeKind::Modifier:
    case NodeKind::Global:
    // A name not yet turned into a reference loads 1 plus a uniform draw, so it needs the random
    // source like RandU.
    case NodeKind::Identifier: push({Op::RandName, 0, 0}); break;
    case NodeKind::Paren:
    case NodeKind::Plus: break;
    case NodeKind::Minus: code_.push_back({Op::Neg, 0, 0}); break;
    case NodeKind::Not: code_.push_back({Op::Not, 0, 0}); break;
    case NodeKind::Call:
      // Relies on Function listing its members in the order Abs through Atan.
      code_.push_back({static_cast<Op>(static_cast<int>(Op::Abs) + static_cast<int>(n.function)), 0, 0});
      break;
    case NodeKind::Binary: {
      static constexpr Op kOps[] = {Op::Add, Op::Sub, Op::Mul, Op::Div, Op::Mod, Op::Pow, Op::Eq, Op::Ne,
                                    Op::Lt,  Op::Gt,  Op::Le,  Op::Ge,  Op::And, Op::Or,  Op::Xor};
      code_.push_back({kOps[static_cast<int>(n.op)], 0, 0});
      // Two operands become one value.
      --depth;
      break;
    }
  }
}

// Fuses each reference directly followed by a multiplication (X, k) or an
// addition or subtraction (t) into one instruction, within the last line.
void CompiledExpression::Fuse() {
  // Walks back to the start of the last line: just past the last EndLine, or 0.
  size_t from = code_.size();
  while (from > 0 && code_[from - 1].op != Op::EndLine) --from;
  // Jumps aim at instruction positions, which fusing would move.
  for (size_t i = from; i < code_.size(); ++i)
    if (code_[i].op == Op::Jump || code_[i].op == Op::JumpIfZero) return;
  size_t out = from;
  for (size_t i = from; i < code_.size(); ++i) {
    Instruction in = code_[i];
    if (i + 1 < code_.size()) {
      const Op next = code_[i + 1].op;
      // Const marks no fusion because it is never a fused result.
      Op fused = Op::Const;
      if (in.op == Op::X && next == Op::Mul) fused = Op::MulX;
      else if (in.op == Op::K && next == Op::Mul) fused = Op::MulK;
      else if (in.op == Op::T && next == Op::Add) fused = Op::AddT;
      else if (in.op == Op::T && next == Op::Sub) fused = Op::SubT;
      if (fused != Op::Const) {
        in.op = fused;
        // Skips the operator the fused instruction now performs: K1 X0 Mul becomes K1 MulX0.
        // maxDepth_ keeps its unfused count, which stays an upper bound.
        ++i;
      }
    }
    code_[out++] = in;
  }
  code_.resize(out);
}

EvalOutcome CompiledExpression::EvaluateLine(size_t& pc, const ValueTables& tables, double* stack,
                                             double& value) const noexcept {
  // Each line starts on an empty stack, while pc carries on from where the previous line ended.
  size_t sp = 0;  // number of values on the stack
  for (;; ++pc) {
    const Instruction& in = code_[pc];
    double* top = stack + sp;  // one past the last value
    switch (in.op) {
      case Op::Const: stack[sp++] = in.value; break;
      case Op::X:
        // An index outside its table is reported as a SyntaxError, not a fault.
        if (in.index >= tables.X.size()) return {EvalStatus::SyntaxError};
        stack[sp++] = tables.X[in.index];
        break;
      case Op::K:
        if (in.index >= tables.k.size()) return {EvalStatus::SyntaxError};
        stack[sp++] = tables.k[in.index];
        break;
      case Op::T:
        if (in.index >= tables.t.size()) return {EvalStatus::SyntaxError};
        stack[sp++] = tables.t[in.index];
        break;
      case Op::RandU:
        if (!tables.Random) return {EvalStatus::Fault, ErrorClass::Mathematical};
        stack[sp++] = tables.Random->Uniform();
        break;
      case Op::RandG:
        if (!tables.Random) return {EvalStatus::Fault, ErrorClass::Mathematical};
        stack[sp++] = tables.Random->Normal(0, 1);
        break;
      case Op::RandName:
        if (!tables.Random) return {EvalStatus::Fault, ErrorClass::Mathematical};
        stack[sp++] = 1 + tables.Random->Uniform();
        break;
      case Op::MulX:
        if (in.index >= tables.X.size()) return {EvalStatus::SyntaxError};
        top[-1] = top[-1] * tables.X[in.index];
        break;
      case Op::MulK:
        if (in.index >= tables.k.size()) return {EvalStatus::SyntaxError};
        top[-1] = top[-1] * tables.k[in.index];
        break;
      case Op::AddT:
        if (in.index >= tables.t.size()) return {EvalStatus::SyntaxError};
        top[-1] = top[-1] + tables.t[in.index];
        break;
      case Op::SubT:
        if (in.index >= tables.t.size()) return {EvalStatus::SyntaxError};
        top[-1] = top[-1] - tables.t[in.index];
        break;
      case Op::Add: top[-2] = top[-2] + top[-1], --sp; break;
      case Op::Sub: top[-2] = top[-2] - top[-1], --sp; break;
      case Op::Mul: top[-2] = top[-2] * top[-1], --sp; break;
      case Op::Div: top[-2] = top[-2] / top[-1], --sp; break;
      case Op::Mod: {
        const double q = top[-2] / top[-1];
        // The remainder keeps the dividend's sign: -7 mod 3 has q = -2.33, truncated to -2, so -7
        // - 3*(-2) = -1.
        top[-2] = top[-2] - top[-1] * std::trunc(q);
        --sp;
        break;
      }
      // An exponent of exactly 2 multiplies instead of calling pow.
      case Op::Pow: top[-2] = top[-1] == 2 ? top[-2] * top[-2] : std::pow(top[-2], top[-1]), --sp; break;
      case Op::Eq: top[-2] = top[-2] == top[-1] ? 1 : 0, --sp; break;
      case Op::Ne: top[-2] = top[-2] != top[-1] ? 1 : 0, --sp; break;
      case Op::Lt: top[-2] = top[-2] < top[-1] ? 1 : 0, --sp; break;
      case Op::Gt: top[-2] = top[-2] > top[-1] ? 1 : 0, --sp; break;
      case Op::Le: top[-2] = top[-2] <= top[-1] ? 1 : 0, --sp; break;
      case Op::Ge: top[-2] = top[-2] >= top[-1] ? 1 : 0, --sp; break;
      case Op::And: top[-2] = (top[-2] != 0 && top[-1] != 0) ? 1 : 0, --sp; break;
      case Op::Or: top[-2] = (top[-2] != 0 || top[-1] != 0) ? 1 : 0, --sp; break;
      case Op::Xor: top[-2] = ((top[-2] != 0) != (top[-1] != 0)) ? 1 : 0, --sp; break;
      case Op::Delay: {
        const double delay = top[-1];
        --sp;
        // A constant operand, a missing history or an empty X table leaves the current value as it
        // is.
        if (in.index == kConstantDelayed || !tables.History || tables.X.empty()) break;  // the value now
        // A negative or NaN delay is a fault; a delay of 0 keeps the current value.
        if (!(delay >= 0)) return {EvalStatus::Fault, ErrorClass::Mathematical};
        // X[0] serves as now: the history is asked for the value at X[0] minus the delay, with the
        // current value passed along.
        if (delay > 0) top[-2] = tables.History->ValueAt(in.index, tables.X[0] - delay, tables.X[0], top[-2]);
        break;
      }
      case Op::Neg: top[-1] = -top[-1]; break;
      case Op::Not: top[-1] = top[-1] == 0 ? 1 : 0; break;
      case Op::Abs: top[-1] = std::fabs(top[-1]); break;
      case Op::Sqrt: top[-1] = std::sqrt(top[-1]); break;
      case Op::Fact: top[-1] = Factorial(top[-1]); break;
      case Op::Exp: top[-1] = std::exp(top[-1]); break;
      case Op::Log: top[-1] = Logarithm(top[-1], std::log); break;
      case Op::Log10: top[-1] = Logarithm(top[-1], std::log10); break;
      case Op::Ceil: top[-1] = std::ceil(top[-1]); break;
      case Op::Floor: top[-1] = std::floor(top[-1]); break;
      case Op::Round: top[-1] = RoundHalfAway(top[-1]); break;
      case Op::Sin: top[-1] = std::sin(top[-1]); break;
      case Op::Cos: top[-1] = std::cos(top[-1]); break;
      case Op::Tan: top[-1] = std::tan(top[-1]); break;
      case Op::Asin:
      case Op::Acos:
        if (!(std::fabs(top[-1]) <= 1)) {
          ErrorClass earlier;
          // Out of domain includes NaN; a flag raised earlier in the line decides the class,
          // otherwise it is OutOfRange.
          return {EvalStatus::Fault, FaultFromFlags(earlier) ? earlier : ErrorClass::OutOfRange};
        }
        top[-1] = in.op == Op::Asin ? std::asin(top[-1]) : std::acos(top[-1]);
        break;
      case Op::Atan: top[-1] = std::atan(top[-1]); break;
      case Op::JumpIfZero:
        // Pops the condition; pc is set one before the target because the loop increments it.
        if (stack[--sp] == 0) pc = in.index - 1;  // the loop steps on by one
        break;
      case Op::Jump: pc = in.index - 1; break;
      case Op::EndLine:
        value = stack[0];
        // Leaves pc on the next line's first instruction so Evaluate can run the lines in
        // sequence.
        ++pc;
        return {};
    }
  }
}

EvalOutcome CompiledExpression::Evaluate(const ValueTables& tables, double& value) const noexcept {
  double frame[kStackOnFrame];
  std::vector<double> heap;
  double* stack = frame;
  // Code deeper than the frame array runs on a heap buffer; an allocation failure becomes a
  // Mathematical fault because this function is noexcept.
  if (maxDepth_ > kStackOnFrame) {
    try {
      heap.resize(maxDepth_);
    } catch (...) {
      return {EvalStatus::Fault, ErrorClass::Mathematical};
    }
    stack = heap.data();
  }
  // Flags are cleared once, before the first line, so each later check sees everything raised
  // since then.
  ClearFpFlags();
  size_t pc = 0;
  double line = 0;
  EvalOutcome outcome = EvaluateLine(pc, tables, stack, line);
  if (outcome.Status != EvalStatus::Ok) return outcome;
  ErrorClass fault;
  // Passing the line's value lets an overflow that ended in a finite result pass.
  if (FaultFromFlags(fault, line)) return {EvalStatus::Fault, fault};
  if (lines_ == 1) {
    value = RoundTo15(line);
    // RoundTo15 can push a finite value past the largest double; that counts as an overflow.
    if (std::isinf(value) && std::isfinite(line)) return {EvalStatus::Fault, ErrorClass::Overflow};
    return {};
  }
  // Several lines: their texts run together and are read back as one number.
  std::string text = FormatGeneral(line);
  for (uint32_t i = 1; i < lines_; ++i) {
    outcome = EvaluateLine(pc, tables, stack, line);
    if (outcome.Status != EvalStatus::Ok) return outcome;
    // No value is passed, so any overflow faults here, including one left from the first line,
    // since flags are not cleared between lines.
    if (FaultFromFlags(fault)) return {EvalStatus::Fault, fault};
    text += FormatGeneral(line);
  }
  // The joined text is read back without RoundTo15; a text that does not read as one number is a
  // Conversion fault.
  const auto number = ParseFloat(text);
  if (!number) return {EvalStatus::Fault, ErrorClass::Conversion};
  value = *number;
  return {};
}

EvalOutcome CompiledExpression::EvaluateInBatch(const ValueTables& tables, double& value) const noexcept {
  double line = 0;
  const EvalOutcome outcome = EvaluateUnrounded(tables, line);
  if (outcome.Status != EvalStatus::Ok) return outcome;
  // The same RoundTo15 rounding as Evaluate, through RoundBatch so single and batch callers share
  // one rule.
  if (!RoundBatch(&line, 1)) return {EvalStatus::Fault, ErrorClass::Overflow};
  value = line;
  return {};
}

EvalOutcome CompiledExpression::EvaluateUnrounded(const ValueTables& tables, double& value) const noexcept {
  // Multi-line code or code too deep for the frame array returns a Fault of class None, telling
  // the caller to use Evaluate. This path neither clears nor checks floating-point flags.
  if (lines_ != 1 || maxDepth_ > kStackOnFrame) return {EvalStatus::Fault, ErrorClass::None};
  if (chain_ && EvaluateChain(tables, value)) return {};
  double stack[kStackOnFrame];
  size_t pc = 0;
  return EvaluateLine(pc, tables, stack, value);
}

// Rounds in place and stops at the first value whose rounding overflows: values before it are
// rounded, it and those after are left untouched.
bool RoundBatch(double* values, size_t count) noexcept {
  for (size_t i = 0; i < count; ++i) {
    const double rounded = RoundTo15(values[i]);
    if (std::isinf(rounded) && std::isfinite(values[i])) return false;
    values[i] = rounded;
  }
  return true;
}

bool CompiledExpression::ReadsTerms() const {
  return std::any_of(code_.begin(), code_.end(),
                     [](const Instruction& in) { return in.op == Op::T || in.op == Op::AddT || in.op == Op::SubT; });
}

// Indices come in code order and may repeat; Delay adds none, though a delayed operand's own X
// load is already listed.
std::vector<uint32_t> CompiledExpression::StateReads() const {
  std::vector<uint32_t> reads;
  for (const Instruction& in : code_)
    if (in.op == Op::X || in.op == Op::MulX) reads.push_back(in.index);
  return reads;
}

// True only for one line with no random draws, so the same tables always give the same value.
bool CompiledExpression::Repeatable() const {
  if (lines_ != 1) return false;
  for (const Instruction& in : code_)
    if (in.op == Op::RandU || in.op == Op::RandG || in.op == Op::RandName) return false;
  return true;
}

double CompiledExpression::Value(const ValueTables& tables) const {
  double value = 0;
  const EvalOutcome outcome = Evaluate(tables, value);
  if (outcome.Status == EvalStatus::SyntaxError) throw SyntaxError();
  if (outcome.Status == EvalStatus::Fault) throw EvaluationFault(outcome.Class);
  return value;
}

const CompiledExpression& ExpressionCache::Get(const std::string& text) {
  auto it = cache_.find(text);
  // Compile runs before emplace, so a text that fails to compile throws and leaves nothing cached;
  // the key is the text without the appended "\r".
  if (it == cache_.end()) it = cache_.emplace(text, CompiledExpression::Compile(text + "\r")).first;
  return it->second;
}

double EvaluateText(std::string_view text, const ValueTables& tables) {
  // Compiles anew on every call, with no cache.
  return CompiledExpression::Compile(std::string(text) + "\r").Value(tables);
}

std::string EvaluateToText(std::string_view text, const ValueTables& tables) {
  const CompiledExpression compiled = CompiledExpression::Compile(text);
  double value = 0;
  const EvalOutcome outcome = compiled.Evaluate(tables, value);
  if (outcome.Status == EvalStatus::SyntaxError) throw SyntaxError();
  if (outcome.Status == EvalStatus::Fault) throw EvaluationFault(outcome.Class);
  return FormatGeneral(value);
}

}  // namespace zymo::expr
