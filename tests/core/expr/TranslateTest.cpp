#include "expr/Translate.h"

#include <gtest/gtest.h>

#include "expr/ExpressionTree.h"

namespace zymo::expr {
namespace {

struct Case {
  const char* input;
  const char* c;       // nullptr: syntax error
  const char* matlab;  // nullptr: syntax error
};

TEST(Translate, Tables) {
  const Case cases[] = {
      {"(k[31] * X[1] * X[2]^2)", "(k[31]*X[1]*pow(X[2],2))", "(k[31]*X[1]*X[2]^2)"},
      {"(X[1] MOD 2)", "(fmod(X[1],2))", "(rem(X[1],2))"},
      {"(X[1] mod 2)", "(fmod(X[1],2))", "(rem(X[1],2))"},
      {"(abs(X[1]-k[2]) >= 1E-3 AND NOT X[3] = 0)", "(fabs(X[1]-k[2])>=1E-3&&!X[3]==0)",
       "(abs(X[1]-k[2])>=1E-3&&~X[3]==0)"},
      {"(randu * PI)", "(randu()*PI)", "(random*pi)"},
      {"(fact(X[1]) + randu * PI)", "(fact(X[1])+randu()*PI)", "(factorial(X[1])+random*pi)"},
      {"(X[0] <> 1)", "(X[0]!=1)", "(X[0]!=1)"},
      {"(X[1] < 1 XOR X[2] > 2)", "(X[1]<1^X[2]>2)", "(xor(X[1]<1,X[2]>2))"},
      {"(sqrt(X[1]) + exp(t[0]) - log(k[1]) * log10(X[2]) / ceil(X[1]))",
       "(sqrt(X[1])+exp(t[0])-log(k[1])*log10(X[2])/ceil(X[1]))",
       "(sqrt(X[1])+exp(t[0])-log(k[1])*log10(X[2])/ceil(X[1]))"},
      {"(floor(X[1]) + round(X[2]) + sin(X[1]) + cos(X[1]) + tan(X[1]) + asin(X[1]) + acos(X[1]) + atan(X[1]))",
       "(floor(X[1])+round(X[2])+sin(X[1])+cos(X[1])+tan(X[1])+asin(X[1])+acos(X[1])+atan(X[1]))",
       "(floor(X[1])+round(X[2])+sin(X[1])+cos(X[1])+tan(X[1])+asin(X[1])+acos(X[1])+atan(X[1]))"},
      {"(X[1] OR X[2] AND randg)", "(X[1]||X[2]&&randg())", "(X[1]||X[2]&&randg)"},
      {"(+X[1] - -X[2])", "(+X[1]-(-X[2]))", "(+X[1]-(-X[2]))"},
      {"(IF(X[1] > 2; k[1]; 1/X[2]) + 1)", "(((X[1]>2)!=0?(k[1]):(1/X[2]))+1)",
       "((((X[1]>2)~=0).*(k[1])+((X[1]>2)==0).*(1/X[2]))+1)"},
      {"(TIME)", nullptr, nullptr},
      {"(x[1])", nullptr, nullptr},
      {"(SA * k[1])", nullptr, nullptr},
      {"(Vmax)", nullptr, nullptr},
      {"(1 = 2 = 3)", nullptr, nullptr},
      {"(1 +)", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    if (c.c) {
      EXPECT_EQ(TranslateToC(c.input), c.c);
      EXPECT_EQ(TranslateToC(std::string(c.input) + "\r"), c.c);  // a given line end is not doubled
    } else {
      EXPECT_THROW(TranslateToC(c.input), SyntaxError);
    }
    if (c.matlab) {
      EXPECT_EQ(TranslateToMATLAB(c.input), c.matlab);
    } else {
      EXPECT_THROW(TranslateToMATLAB(c.input), SyntaxError);
    }
  }
}

// Where the literal rules would produce C that does not compile or computes
// something else, the C text says the same thing in valid C.
TEST(Translate, CKeepsTheMeaning) {
  const Case cases[] = {
      {"(2 ** 3 ** 2)", "(pow(2,pow(3,2)))", nullptr},
      {"(X[1] XOR X[2])", "((!(X[1])!=!(X[2])))", nullptr},
      {"(X[1] - -X[2])", "(X[1]-(-X[2]))", nullptr},
      {"(- -X[1])", "(-(-X[1]))", nullptr},
      {"(X[1] + +X[2])", "(X[1]+(+X[2]))", nullptr},
      {"(1/2 * X[1])", "(1.0/2*X[1])", nullptr},
      {"(X[1]^(1/2))", "(pow(X[1],(1.0/2)))", nullptr},
      {"((X[1] > 1) + (X[2] > 1))", "(((double)(X[1]>1))+(X[2]>1))", nullptr},
      {"(X[1] * 2)", "(X[1]*2)", nullptr},
      {"(30000000000 * X[1])", "(30000000000.0*X[1])", nullptr},
      // C reads a leading zero as octal: 010 is 8 there, 10 here.
      {"(010 * X[1] + 007.5 + 0)", "(10*X[1]+007.5+0)", nullptr},
      {"(010 / 004)", "(10.0/4)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(TranslateToC(c.input), c.c);
  }
}

// MATLAB groups some chains differently from the expression language; the text
// gets the parentheses that keep the meaning.
TEST(Translate, MatlabKeepsTheMeaning) {
  const Case cases[] = {
      {"(2 ** 3 ** 2)", nullptr, "(2^(3^2))"},
      {"(2 ^ -3)", nullptr, "(2^-3)"},
      {"(2 ^ -3 ^ 2)", nullptr, "(2^(-3^2))"},
      {"(-2 ^ 2)", nullptr, "(-2^2)"},
      {"(NOT X[1] ^ 2)", nullptr, "((~X[1])^2)"},
      {"(X[1] = X[2] < X[3])", nullptr, "(X[1]==(X[2]<X[3]))"},
      {"(X[1] < X[2] = X[3])", nullptr, "(X[1]<X[2]==X[3])"},
      {"(X[1] - X[2] - X[3])", nullptr, "(X[1]-X[2]-X[3])"},
      {"(X[1] AND X[2] XOR X[3])", nullptr, "(X[1]&&xor(X[2],X[3]))"},
      // Octave reads "--" and "++" as decrement and increment.
      {"(1 - -2)", nullptr, "(1-(-2))"},
      {"(- -34)", nullptr, "(-(-34))"},
      {"(1 + +2)", nullptr, "(1+(+2))"},
      {"(1 - +2)", nullptr, "(1-+2)"},
      // rem refuses a logical argument.
      {"(2 MOD (1 < 2))", nullptr, "(rem(2,double((1<2))))"},
      {"(NOT X[1] MOD 2)", nullptr, "(rem(double(~X[1]),2))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(TranslateToMATLAB(c.input), c.matlab);
  }
}

// Long chains are translated without recursion and in linear time: a sum of
// 200,000 terms would overflow the stack of a recursive translator.
TEST(Translate, LongChainsDoNotExhaustTheStack) {
  std::string sum = "(X[1]";
  for (int i = 0; i < 200000; ++i) sum += " + X[1] * 2";
  sum += ")";
  const std::string c = TranslateToC(sum), m = TranslateToMATLAB(sum);
  EXPECT_EQ(c.substr(0, 16), "(X[1]+X[1]*2+X[1");
  EXPECT_EQ(c.size(), 5u + 200000u * 7u + 1u);
  EXPECT_EQ(m, c);
  std::string nested = "(1";
  for (int i = 0; i < 100000; ++i) nested += " - (1";
  EXPECT_THROW(TranslateToC(nested + std::string(100000, ')') + ")"), SyntaxError);  // nesting stays bounded
}

}  // namespace
}  // namespace zymo::expr
