#pragma once
// What the fuzz entry points share: reading document bytes the way the
// program does, with a prompt that says nothing.
#include <string>

#include "base/UserError.h"
#include "model/ReactionSchemeDocument.h"

namespace zymo::fuzz {

// Reads the bytes into the scheme; false when the reader refused them.
inline bool ReadDocument(const std::string& bytes, TReactionScheme& scheme) {
  SilentPrompt prompt;
  DocumentContext context;
  context.Prompt = &prompt;
  try {
    ReadReactionSchemeDocument(scheme, bytes, context);
    return true;
  } catch (const UserError&) {
    return false;
  }
}

}  // namespace zymo::fuzz
