/*
 * Helpers for derivation tests: FixedOptions pins the method, the maximum step size and the time
 * of day, so the derived texts can be compared literally. Derive runs DeriveEquations on a
 * builder's scheme. DeriveError turns a thrown DerivationError into its message. Connect asserts
 * that toggling a connection succeeds.
 */
#pragma once
#include <gtest/gtest.h>

#include "derive/DeriveEquations.h"
#include "model/Connections.h"
#include "SchemeBuilder.h"

namespace zymo::testing {

inline DeriveOptions FixedOptions(const std::string& method = "Gear") {
  DeriveOptions o;
  o.Method = method;
  o.MaxStepSize = 0.01;
  o.TimeOfDay = "12:34";
  return o;
}

inline TDerivedModel Derive(SchemeBuilder& b, const DeriveOptions& options = FixedOptions()) {
  TDerivedModel m;
  DeriveEquations(b.scheme, options, m);
  return m;
}

// The message of a failing derivation ("" when it succeeds).
inline std::string DeriveError(SchemeBuilder& b, const DeriveOptions& options = FixedOptions()) {
  try {
    Derive(b, options);
  } catch (const DerivationError& e) {
    return e.what();
  }
  return "";
}

inline void Connect(SchemeBuilder& b, SymbolKey reactant, SymbolKey reaction, PortKind port, int slot = 0) {
  // ASSERT_TRUE in a void helper returns only from this helper, so the calling test keeps running
  // after a failed connection.
  ASSERT_TRUE(ToggleConnection(b.scheme, {reactant, reaction, port, slot}));
}

}  // namespace zymo::testing
