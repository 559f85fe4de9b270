#pragma once
// Translation of SBML mathematics (libsbml's parsed MathML) into the infix
// import text: word operators as single signs ("%" rem, "&" and, "|" or,
// "!" not, "?" xor), a piecewise as value:condition[:alternative], user
// functions inlined, values with one blank on each side, applies in parentheses.
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "interchange/SbmlInformation.h"

#include <sbml/common/libsbml-namespace.h>

LIBSBML_CPP_NAMESPACE_BEGIN
class ASTNode;
LIBSBML_CPP_NAMESPACE_END

namespace zymo {

// A refusal of the import: the red line is already in the information log;
// the message is the error text ("Unspported functions.", "Cannot parse." ...).
class SbmlImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises the refusal after writing its red line.
[[noreturn]] void Refuse(TSBMLInformation& info, const std::string& redLine, const std::string& error);

// What identifiers and csymbols of one component's mathematics become.
class MathContext {
 public:
  virtual ~MathContext() = default;
  // A ci's content: stays as written unless a component maps it.
  virtual std::string MapIdentifier(const std::string& id) { return id; }
  // The time csymbol: "Time" (an initial assignment sees 0).
  virtual std::string MapTime() { return "Time"; }
  // Every value text joined as an operator's operand.
  virtual void NoteOperand(const std::string&) {}

  std::string Name;              // the component's name (or id) for messages
  std::set<std::string> FreeNames;  // names that stay variables
};

struct SbmlFunction {
  std::vector<std::string> Parameters;
  const ASTNode* Body = nullptr;  // the lambda's body
};
using FunctionTable = std::map<std::string, SbmlFunction>;

// The import text of a math element (the root node of its content); refuses
// what the expression language cannot hold.
std::string TranslateMath(const ASTNode* math, MathContext& context, const FunctionTable& functions,
                          TSBMLInformation& info);

// The import text of a math element that SBML reads as a condition (an
// event's trigger): a number or name there is true when it is not 0.
std::string TranslateCondition(const ASTNode* math, MathContext& context, const FunctionTable& functions,
                               TSBMLInformation& info);

// The parameter names and body of a function definition's lambda.
SbmlFunction ReadFunctionDefinition(const ASTNode* lambda);

// The shortest text that reads back as the same double ("1.5E-7", "2").
std::string ShortestNumberText(double value);

}  // namespace zymo
