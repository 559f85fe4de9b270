// MathML (as libsbml reads it) to import text, and the constant evaluation
// that gives imported values.
#include <gtest/gtest.h>
#include <sbml/math/ASTNode.h>
#include <sbml/math/MathML.h>

#include <memory>

#include "base/NumberFormat.h"
#include "interchange/ConstantEvaluation.h"
#include "interchange/SbmlMath.h"

namespace zymo {
namespace {

// Wraps a MathML body in a math element carrying the MathML namespace and parses it with libsbml's
// readMathMLFromString. The unique_ptr owns the returned tree, and callers check it before use:
// EXPECT_TRUE in Translate, ASSERT_TRUE in the refusal test.
std::unique_ptr<ASTNode> Math(const std::string& body) {
  const std::string xml = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">" + body + "</math>";
  return std::unique_ptr<ASTNode>(readMathMLFromString(xml.c_str()));
}

// Translates a MathML body to import text with a fresh context named R1, which is the name the red
// refusal lines quote as [R1]. The report lines collected in info are dropped, and functions
// defaults to an empty table.
std::string Translate(const std::string& body, const FunctionTable& functions = {}) {
  const auto math = Math(body);
  // Records which body libsbml could not read; the test goes on rather than stopping.
  EXPECT_TRUE(math) << body;
  MathContext context;
  context.Name = "R1";
  TSBMLInformation info;
  return TranslateMath(math.get(), context, functions, info);
}

// Runs the whole import path on a body: translation, then OperatorWording, then
// EvaluateImportedText. The generator is seeded with 1 on every call, so any draw repeats from
// case to case. The value comes back as text, and as kMarkerText when the mathematics is not a
// constant, as with a time term.
std::string Evaluate(const std::string& body) {
  TRandom random(1);
  return EvaluateImportedText(OperatorWording(Translate(body)), random);
}

// Pins the exact infix text, spaces included. An n-ary minus chains left to right (a - b - c), and
// an empty times or plus gives its identity, (1) or (0). ln becomes log, log base 2 becomes
// 1/log10( 2 )*log10(x) and base 10 stays log10. A root with degree 2 or with no degree is sqrt,
// rational 1/4 becomes 0.25, and piecewise becomes value :( condition ): otherwise.
TEST(MathTranslation, OperatorsValuesAndFunctionsAsInfixText) {
  // The max case traces as follows. m = a*(a >= b) + b*(a < b) picks a or b by multiplying each by
  // a comparison worth 1 or 0. Then m*(m >= c) + c*(m < c) compares m with c, so each further
  // operand wraps the previous text again. A min of one operand is that operand alone.
  const struct {
    const char* mathml;
    const char* text;
  } cases[] = {
      {"<apply><plus/><ci>a</ci><cn>2</cn></apply>", "( a + 2 )"},
      {"<apply><divide/><cn>1</cn><apply><plus/><ci>a</ci><cn>2</cn></apply></apply>", "( 1 /( a + 2 ))"},
      {"<apply><minus/><ci>x</ci></apply>", "((- x ))"},
      {"<apply><times/><ci>k</ci><cn>-1</cn></apply>", "( k * (-1) )"},
      {"<cn>-2</cn>", " (-2) "},
      {"<apply><times/></apply>", "(1)"},
      {"<apply><plus/></apply>", "(0)"},
      {"<apply><minus/><ci>a</ci><ci>b</ci><ci>c</ci></apply>", "( a - b - c )"},
      {"<apply><not/><ci>a</ci></apply>", "((! a ))"},
      {"<apply><rem/><ci>a</ci><ci>b</ci></apply>", "( a % b )"},
      {"<apply><and/><ci>a</ci><ci>b</ci></apply>", "( a & b )"},
      {"<apply><abs/><cn>-2</cn></apply>", "(abs(-2))"},
      {"<apply><sin/><apply><minus/><ci>x</ci></apply></apply>", "(sin(- x ))"},
      {"<apply><ln/><ci>x</ci></apply>", "(log(x))"},
      {"<apply><log/><logbase><cn>2</cn></logbase><ci>x</ci></apply>", "(1/log10( 2 )*log10(x))"},
      {"<apply><log/><logbase><cn>10</cn></logbase><ci>x</ci></apply>", "(log10(x))"},
      {"<apply><root/><degree><cn>2</cn></degree><ci>x</ci></apply>", "(sqrt(x))"},
      {"<apply><root/><ci>x</ci></apply>", "(sqrt(x))"},
      {"<pi/>", " 3.14159265358979 "},
      {"<exponentiale/>", " 2.71828182845905 "},
      {"<apply><arccot/><ci>x</ci></apply>", "(atan(1/( x )))"},
      {"<apply><quotient/><ci>a</ci><ci>b</ci></apply>", "(floor( a / b ))"},
      {"<apply><implies/><ci>a</ci><ci>b</ci></apply>", "((! a )| b )"},
      {"<apply><max/><ci>a</ci><ci>b</ci><ci>c</ci></apply>", "((( a *( a >= b )+ b *( a < b ))*(( a *( a >= b )+ b *( a < b ))>= c )+ c *(( a *( a >= b )+ b *( a < b ))< c )))"},
      {"<apply><min/><ci>a</ci></apply>", "( a )"},
      {"<true/>", " 1 "},
      {"<csymbol encoding=\"text\" definitionURL=\"http://www.sbml.org/sbml/symbols/time\"> t </csymbol>", " Time "},
      {"<cn type=\"e-notation\">1.5<sep/>3</cn>", " 1.5E3 "},
      {"<cn type=\"rational\">1<sep/>4</cn>", " 0.25 "},
      {"<piecewise><piece><ci>v</ci><apply><lt/><csymbol encoding=\"text\" "
       "definitionURL=\"http://www.sbml.org/sbml/symbols/time\">time</csymbol><cn>10</cn></apply></piece>"
       "<otherwise><cn>0</cn></otherwise></piecewise>",
       " v :( Time < 10 ): 0 "},
  };
  // Each mismatch prints its MathML, so the failing case can be found among the others.
  for (const auto& c : cases) EXPECT_EQ(Translate(c.mathml), c.text) << c.mathml;
}

// Values after the full import path. A piecewise with no true piece and no otherwise gives 0, and
// an n-ary leq such as 1 <= 2 <= 1 is tested pair by pair, so 2 <= 1 makes it 0. In the nested
// case, the 1/0 piece sits under false and is never computed, and the inner piecewise gives 5, so
// the sum is 1 + 5 = 6.
TEST(MathTranslation, ValuesOfImportedMathematics) {
  const struct {
    const char* mathml;
    const char* value;
  } cases[] = {
      {"<piecewise><piece><cn>5</cn><apply><lt/><cn>1</cn><cn>2</cn></apply></piece><otherwise><cn>7</cn></otherwise></piecewise>", "5"},
      {"<piecewise><piece><cn>5</cn><apply><lt/><cn>3</cn><cn>2</cn></apply></piece><otherwise><cn>7</cn></otherwise></piecewise>", "7"},
      {"<piecewise><piece><cn>5</cn><apply><lt/><cn>3</cn><cn>2</cn></apply></piece></piecewise>", "0"},
      {"<infinity/>", "INF"},
      {"<apply><minus/><infinity/></apply>", "-INF"},
      {"<notanumber/>", "NAN"},
      {"<apply><plus/><csymbol encoding=\"text\" definitionURL=\"http://www.sbml.org/sbml/symbols/time\">t</csymbol><cn>1</cn></apply>", kMarkerText},
      // a <= b <= c reads as a <= b and b <= c.
      {"<apply><leq/><cn>1</cn><cn>2</cn><cn>1</cn></apply>", "0"},
      {"<apply><leq/><cn>1</cn><cn>2</cn><cn>2</cn></apply>", "1"},
      // Functions the expression language lacks are written with its own.
      {"<apply><cosh/><cn>0</cn></apply>", "1"},
      {"<apply><tanh/><cn>0</cn></apply>", "0"},
      {"<apply><arcsinh/><cn>0</cn></apply>", "0"},
      {"<apply><arcsinh/><cn>-1E4</cn></apply>", "-9.90348755503613"},  // no cancellation below 0
      // min and max choose an operand exactly: floor(min(2, pi)) is 2.
      {"<apply><floor/><apply><min/><cn>2</cn><pi/></apply></apply>", "2"},
      {"<apply><max/><cn>-1</cn><cn>0.1</cn><cn>0.3</cn></apply>", "0.3"},
      // A function of a difference of applies takes the whole difference:
      // sqrt(3^2 - 4*2) is 1, not sqrt(3^2) - 4*2.
      {"<apply><root/><apply><minus/><apply><power/><cn>3</cn><cn>2</cn></apply><apply><times/><cn>4</cn><cn>2</cn>"
       "</apply></apply></apply>", "1"},
      {"<apply><exp/><apply><minus/><apply><ln/><cn>4</cn></apply><apply><ln/><cn>2</cn></apply></apply></apply>", "2"},
      // Piecewise of several pieces, and inside other mathematics: the
      // conditional expression, which computes only the branch taken.
      {"<piecewise><piece><cn>1</cn><false/></piece><piece><cn>2</cn><true/></piece></piecewise>", "2"},
      {"<piecewise><piece><cn>1</cn><false/></piece><piece><cn>2</cn><false/></piece></piecewise>", "0"},
      {"<apply><plus/><cn>1</cn><piecewise><piece><apply><divide/><cn>1</cn><cn>0</cn></apply><false/></piece>"
       "<otherwise><piecewise><piece><cn>5</cn><apply><lt/><cn>1</cn><cn>2</cn></apply></piece><otherwise><cn>6</cn>"
       "</otherwise></piecewise></otherwise></piecewise></apply>", "6"},
      // Roots of any degree.
      {"<apply><root/><degree><cn>3</cn></degree><cn>8</cn></apply>", "2"},
      {"<apply><root/><degree><apply><plus/><cn>1</cn><cn>1</cn></apply></degree><cn>9</cn></apply>", "3"},
  };
  // Values are compared as text, so a value printed with a different number of digits fails.
  for (const auto& c : cases) EXPECT_EQ(Evaluate(c.mathml), c.value) << c.mathml;
}

// f(2, 3 + 1) is 2 * 4 = 8 and g(10, 4) is 10 - 4 = 6. Calling g(x, y) maps g's y to the caller's
// x and g's x to the caller's y. Replacing one parameter at a time would turn y - x into x - x and
// then into y - y, which is why the text is checked for x before y.
TEST(MathTranslation, FunctionDefinitionsAreInlinedWithTheirArguments) {
  // f(x, y) = x * y, called as f(2, 3 + 1), and g(y, x) = y - x called with the
  // arguments swapped: parameters are replaced all at once.
  const auto f = Math("<lambda><bvar><ci>x</ci></bvar><bvar><ci>y</ci></bvar><apply><times/><ci>x</ci><ci>y</ci></apply></lambda>");
  const auto g = Math("<lambda><bvar><ci>y</ci></bvar><bvar><ci>x</ci></bvar><apply><minus/><ci>y</ci><ci>x</ci></apply></lambda>");
  // ReadFunctionDefinition turns each parsed lambda into the entry that an apply naming <ci>f</ci>
  // or <ci>g</ci> looks up.
  FunctionTable functions{{"f", ReadFunctionDefinition(f.get())}, {"g", ReadFunctionDefinition(g.get())}};
  TRandom random(1);
  // Captures functions and the single generator by reference, so both calls draw from one sequence
  // seeded with 1.
  const auto value = [&](const std::string& body) {
    return EvaluateImportedText(OperatorWording(Translate(body, functions)), random);
  };
  EXPECT_EQ(value("<apply><ci>f</ci><cn>2</cn><apply><plus/><cn>3</cn><cn>1</cn></apply></apply>"), "8");
  EXPECT_EQ(value("<apply><ci>g</ci><cn>10</cn><cn>4</cn></apply>"), "6");
  const std::string text = Translate("<apply><ci>g</ci><ci>x</ci><ci>y</ci></apply>", functions);
  EXPECT_EQ(text.find("y") < text.find("x"), false) << text;  // (x) - (y): the caller's x comes first
}

// The cases show closers appended ("((a" gets two) and an opener prepended for a lone surplus
// closer ("a)"). A text with surplus closers and an unclosed opener, such as "a))+(b", comes back
// as it stands, and the empty text stays empty.
TEST(MathTranslation, BalanceParenthesesAddsTheMissingOnes) {
  const std::pair<const char*, const char*> cases[] = {
      {"a+b", "a+b"}, {"(a+b", "(a+b)"}, {"((a", "((a))"}, {"a)", "(a)"}, {"a))+(b", "(a))+(b"}, {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(BalanceParentheses(in), out) << in;
}

// Each construct makes TranslateMath throw SbmlImportError, whose what() is the short error, after
// exactly one red line with the detail is put into info. The constructs are max with no operand,
// quotient with one, logbase 0, and delay of an expression rather than of a name.
TEST(MathTranslation, UnsupportedConstructsAreRefusedWithARedLine) {
  const struct {
    const char* mathml;
    const char* red;
    const char* error;
  } cases[] = {
      {"<apply><max/></apply>", "Error: Zymoscope does not support max in the mathematical equation of [R1].",
       "Unspported functions."},
      {"<apply><quotient/><ci>a</ci></apply>", "Error: Zymoscope does not support quotient in the mathematical equation of [R1].",
       "Unspported functions."},
      {"<apply><log/><logbase><cn>0</cn></logbase><ci>x</ci></apply>", "Error: The logbase 0 is an incorrect value.",
       "Unspported functions."},
      {"<apply><csymbol encoding=\"text\" definitionURL=\"http://www.sbml.org/sbml/symbols/delay\">delay</csymbol><apply><plus/><ci>x</ci><cn>1</cn></apply><cn>1</cn></apply>",
       "Error: Zymoscope does not support time delays of an expression (only of a name) in the mathematical equation of [R1].",
       "Unspported functions."},
  };
  for (const auto& c : cases) {
    const auto math = Math(c.mathml);
    ASSERT_TRUE(math) << c.mathml;
    MathContext context;
    context.Name = "R1";
    TSBMLInformation info;
    try {
      TranslateMath(math.get(), context, {}, info);
      // Reached only when TranslateMath returned instead of throwing.
      ADD_FAILURE() << "accepted " << c.mathml;
    } catch (const SbmlImportError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.mathml;
      // ASSERT_EQ ends the test on a wrong count, before Lines()[0] is read.
      ASSERT_EQ(info.Lines().size(), 1u);
      EXPECT_EQ(info.Lines()[0].Colour, InfoColour::Red);
      EXPECT_EQ(info.Lines()[0].Text, c.red);
    }
  }
}

// EvaluateConstant works on expression-language text. A comparison gives 1 or 0, mod keeps the
// dividend's sign (-7 mod 3 is -1), round(-2.5) goes to -3, and TIME stands at 1, so TIME*2 is 2.
// An unknown name, division by zero, SA, RANDU and the incomplete 1 + all give kMarkerText instead
// of a number.
TEST(ConstantEvaluation, ExpressionLanguageSemanticsAndTheMarker) {
  TRandom random(1);
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"1<2", "1"},       {"3>4", "0"},          {"-7 mod 3", "-1"}, {"fact(3.2)", "24"},
      {"round(-2.5)", "-3"}, {"pi", "3.14159265358979"}, {"TIME*2", "2"}, {"x+1", kMarkerText},
      {"1/0", kMarkerText}, {"SA", kMarkerText},     {"RANDU", kMarkerText}, {"1 +", kMarkerText},
  };
  for (const auto& c : cases) EXPECT_EQ(EvaluateConstant(c.text, random), c.value) << c.text;
  // RANDOM gives a number, unlike RANDU. The draw follows the earlier cases on the same generator,
  // and ASSERT_TRUE stops before the dereference when the text does not parse.
  const auto draw = ParseFloat(EvaluateConstant("RANDOM", random));
  ASSERT_TRUE(draw);
  EXPECT_GE(*draw, 0);
  EXPECT_LT(*draw, 1);
}

}  // namespace
}  // namespace zymo
