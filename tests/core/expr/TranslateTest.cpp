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
      {"(+X[1] - -X[2])", "(+X[1]-(-X[2]))", "(+X[1]--X[2])"},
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(TranslateToMATLAB(c.input), c.matlab);
  }
}

}  // namespace
}  // namespace zymo::expr
