/*
 * Reads, merges and writes reaction scheme documents as XML with pugixml. Loading runs
 * ReadReactionSchemeDocument, then ReadScheme, then LoadEditArea for each layer; ReadLayerSymbols
 * handles each layer and also serves merging and pasting through its LayerReadMode. Saving runs
 * WriteReactionSchemeDocument, then SaveEditArea for each layer. In the file, symbols refer to one
 * another by per-layer SymbolID; saving renumbers the IDs and reading maps them to fresh scheme
 * keys. A failure inside one layer empties that layer and is reported through the context's
 * prompt, while a whole-document failure resets the scheme to a new one and throws UserError.
 */
#include "model/ReactionSchemeDocument.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <unordered_map>

#include "base/Text.h"
#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "base/UserError.h"
#include "model/ConfigurationDataset.h"
#include "model/Connections.h"
#include "model/DocumentXml.h"
#include "model/Messages.h"
#include "model/SymbolRules.h"
#include "model/SymbolXml.h"

namespace zymo {

using namespace xml;

// Local date and time in the locale's %x %X format; SetModifiedIniDataSymbolType appends it to
// renamed symbol types.
std::string SystemClock::Stamp() { return LocalTimeText("%x %X"); }

// Blocks the calling thread for the given time.
void SystemClock::Wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

namespace {

// Without a prompt in the context, the message is dropped.
void ReportError(const DocumentContext& context, const std::string& message) {
  if (context.Prompt) context.Prompt->Error(message);
}

// Keeps the layer and its name and removes only its symbols.
void EmptyLayer(TReactionScheme& scheme, int layer) {
  TLayer& l = scheme.Layers.at(static_cast<size_t>(layer));
  l.Reactants.clear();
  l.Reactions.clear();
}

// Reactant-like symbols read so far: SymbolID -> key; the first symbol of an id wins.
using ReadSymbols = std::unordered_map<int, SymbolKey>;

// Id 0 means no reference. Ids not read yet also give kNoSymbol, so a reaction can link only to
// reactants that appear before it in the same layer.
SymbolKey LookupId(const ReadSymbols& read, int id) {
  if (id == 0) return kNoSymbol;
  const auto it = read.find(id);
  return it == read.end() ? kNoSymbol : it->second;
}

// Lists drop unresolved ids, keeping the order but shrinking the count; for example, ids {1, 0, 7}
// with only 1 read give one key.
std::vector<SymbolKey> ResolveList(const ReadSymbols& read, const std::vector<int>& ids) {
  std::vector<SymbolKey> keys;
  for (int id : ids)
    if (SymbolKey k = LookupId(read, id)) keys.push_back(k);
  return keys;
}

// Slots keep their positions: an unresolved id stays as kNoSymbol so slot i is still slot i, and
// the same {1, 0, 7} gives three entries, two of them empty.
std::vector<SymbolKey> ResolveSlots(const ReadSymbols& read, const std::vector<int>& ids) {
  std::vector<SymbolKey> keys;
  for (int id : ids) keys.push_back(LookupId(read, id));
  return keys;
}

// A shortcut made from the standard-symbols template, standing for `existing`.
TShortcut ShortcutFromTemplate(const DocumentContext& context, const TReactant& replaced, const TReactant& existing) {
  // Starts from the standard library's Shortcut template when there is one, otherwise from two
  // default parameters. It then takes the replaced symbol's id, name and position, so later
  // references in the layer resolve to the shortcut.
  TShortcut sc;
  const TLibraryEntry* entry = context.Libraries ? context.Libraries->Standard.Find("Shortcut") : nullptr;
  if (entry)
    if (const auto* reactant = std::get_if<ReactantSymbol>(&entry->Template))
      if (const auto* tmpl = std::get_if<TShortcut>(reactant)) sc = *tmpl;
  if (sc.LocalParameters.empty()) sc.LocalParameters = {{"Concentration", "1.0", false}, {"Coefficient", "1", false}};
  sc.SymbolType = "Shortcut";
  sc.SymbolID = replaced.SymbolID;
  sc.SymbolName = replaced.SymbolName;
  sc.Left = replaced.Left;
  sc.Top = replaced.Top;
  sc.TargetReactantSymbolType = existing.SymbolType;
  if (!sc.LocalParameters.empty()) {
    // The first parameter is renamed to match what the target kind calls its value.
    if (existing.SymbolType == "Parameter") sc.LocalParameters[0].Name = "Value";
    if (existing.SymbolType == "Compartment") sc.LocalParameters[0].Name = "Size";
  }
  sc.Colour = SymbolColour(sc);
  return sc;
}

// Rounds to the nearest grid multiple and clamps at 0, and a grid of 0 or less counts as 1. With
// grid 8, the value 13 gives 1.625, which rounds to 2 and yields 16; the value -5 gives -8, which
// is clamped to 0.
int SnapCoordinate(int value, const detail::PastePlacement& p) {
  if (!p.Snap) return value;
  const int grid = p.Grid > 0 ? p.Grid : 1;
  int snapped = static_cast<int>(std::lround(static_cast<double>(value) / grid)) * grid;
  return snapped < 0 ? 0 : snapped;
}

void AskDefinitionQuestions(TReactionScheme& scheme, int layer, const std::vector<std::string>& differing,
                            const DocumentContext& context, bool& cancelled) {
  // Stops at the first Cancel or failure. Without a prompt, every answer counts as Yes. A Cancel
  // empties the layer and resets all naming counters of the scheme.
  cancelled = false;
  for (const std::string& name : differing) {
    const PromptAnswer answer =
        context.Prompt ? context.Prompt->Ask(MsgDefinitionDiffers(name), PromptButtons::YesCancel) : PromptAnswer::Yes;
    if (answer == PromptAnswer::Yes) {
      try {
        SetModifiedIniDataSymbolType(scheme, name, context);
      } catch (const UserError& e) {  // the scheme has been reset to a new one
        ReportError(context, e.what());
        cancelled = true;
        return;
      }
    } else {
      EmptyLayer(scheme, layer);
      scheme.Counters = {};
      cancelled = true;
      return;
    }
  }
}

}  // namespace

// Links each shortcut to the first non-shortcut reactant of the same name in layer order and
// colours it by that target's type. With no such reactant, the target is cleared and the colour
// comes from the shortcut's stored target type.
void RecolourShortcuts(TReactionScheme& scheme) {
  // Targets by name, the first of each name as FindShortcutTarget finds it.
  std::unordered_map<std::string, const TReactant*> targets;
  for (TLayer& layer : scheme.Layers)
    for (ReactantSymbol& s : layer.Reactants)
      if (!std::holds_alternative<TShortcut>(s)) targets.emplace(Base(s).SymbolName, &Base(s));
  for (TLayer& layer : scheme.Layers)
    for (ReactantSymbol& s : layer.Reactants)
      if (TShortcut* sc = std::get_if<TShortcut>(&s)) {
        const auto found = targets.find(sc->SymbolName);
        const TReactant* target = found == targets.end() ? nullptr : found->second;
        sc->Target = target ? target->Key : kNoSymbol;
        sc->Colour = ReactantKindColour(target ? target->SymbolType : sc->TargetReactantSymbolType);
      }
}

namespace detail {

std::vector<SymbolKey> ReadLayerSymbols(TReactionScheme& scheme, int layer, pugi::xml_node layerData,
                                        const DocumentContext& context, LayerReadMode mode,
                                        const PastePlacement& placement) {
  std::vector<SymbolKey> added;
  ReadSymbols read;
  std::vector<std::string> differing;
  const SymbolReadOptions options{context.Libraries, context.OldOperands};
  // Collects, once per type, each library type whose stored definition differs from a loaded
  // equation of the reaction step, algebraic equation or event role. Pasting and contexts without
  // libraries skip this check.
  auto noteDefinition = [&](const TMathematicalEquation& eq) {
    if (mode == LayerReadMode::Paste || !context.Libraries) return;
    if (eq.Role != EquationRole::ReactionStep && eq.Role != EquationRole::AlgebraicEquation &&
        eq.Role != EquationRole::Event)
      return;
    for (const TSymbolLibrary* library :
         {&context.Libraries->ReactionSteps, &context.Libraries->AlgebraicEquations, &context.Libraries->Events}) {
      const TLibraryEntry* entry = library->Find(eq.SymbolType);
      if (entry && !DefinitionMatches(entry->Definition, eq) &&
          std::find(differing.begin(), differing.end(), eq.SymbolType) == differing.end())
        differing.push_back(eq.SymbolType);
    }
  };
  // Pasting centres each symbol on the paste point: the saved position is offset by the point
  // minus half the symbol's size, then snapped. For example, size 32, Left 10 and X 100 give 10 +
  // 100 - 16 = 94 before snapping.
  auto place = [&](TSymbol& s) {
    if (mode != LayerReadMode::Paste) return;
    const int half = static_cast<int>(std::lround(s.SymbolSize / 2.0));
    s.Left = SnapCoordinate(s.Left + placement.X - half, placement);
    s.Top = SnapCoordinate(s.Top + placement.Y - half, placement);
  };

  pugi::xml_node node;
  try {
    for (node = layerData.child("SymbolData"); node; node = node.next_sibling("SymbolData")) {
      const std::string type = Text(node, "SymbolType");
      if (IsReactantLikeType(type)) {
        ReactantSymbol symbol = ReadReactantSymbol(node);
        (IsShortcutType(type) ? scheme.Counters.Shortcut : scheme.Counters.Reactant) += 1;
        TReactant& r = Base(symbol);
        // When merging, a reactant whose name is taken by a same-typed first target either becomes
        // a shortcut to that target, if their compartments match, or gets its compartment appended
        // to its name. For example, "ATP" in "cyto" becomes "ATP:cyto".
        if (mode == LayerReadMode::Merge && !IsShortcutType(type) && !IsSymbolNameFree(scheme, r.SymbolName)) {
          if (const TReactant* existing = FindShortcutTarget(scheme, r.SymbolName);
              existing && existing->SymbolType == r.SymbolType) {
            if (existing->Compartment != r.Compartment) {
              r.SymbolName += ":" + r.Compartment;
            } else {
              symbol = ShortcutFromTemplate(context, r, *existing);
              // The counters were already bumped for a reactant above, so the count moves over to
              // shortcuts.
              scheme.Counters.Reactant -= 1;
              scheme.Counters.Shortcut += 1;
            }
          }
        }
        TReactant& placed = Base(symbol);
        // Loading keeps names as saved. Merging and pasting make non-shortcut names unique, while
        // shortcuts keep theirs because the name is what links them to a target.
        if (mode != LayerReadMode::Load && !AsShortcut(&placed)) MakeNameUnique(scheme, placed.SymbolName);
        place(placed);
        const int id = placed.SymbolID;
        const SymbolKey key = AddReactant(scheme, layer, std::move(symbol));
        // Registered right after adding, so reactions later in this layer resolve this id to the
        // new key.
        read.emplace(id, key);
        added.push_back(key);
      } else {
        PendingReferences refs;
        ReactionSymbol symbol = ReadReactionSymbol(node, options, refs);
        (IsMassActionType(type) ? scheme.Counters.MassAction : scheme.Counters.MathematicalEquation) += 1;
        // Mass-action substrates and products are plain lists. An equation's substrates, modifiers
        // and switchers are positional slots that keep their empty entries, while its products are
        // a list.
        if (TMassAction* ma = std::get_if<TMassAction>(&symbol)) {
          ma->Substrates = ResolveList(read, refs.Substrates);
          ma->Products = ResolveList(read, refs.Products);
        } else {
          TMathematicalEquation& eq = std::get<TMathematicalEquation>(symbol);
          eq.Substrates = ResolveSlots(read, refs.Substrates);
          eq.Modifiers = ResolveSlots(read, refs.Modifiers);
          eq.Switchers = ResolveSlots(read, refs.Switchers);
          eq.Products = ResolveList(read, refs.Products);
          noteDefinition(eq);
        }
        TReaction& r = Base(symbol);
        if (mode != LayerReadMode::Load) MakeNameUnique(scheme, r.SymbolName);
        place(r);
        const SymbolKey key = AddReaction(scheme, layer, std::move(symbol));
        added.push_back(key);
        // The equation is looked up again by key because the local symbol was moved into the
        // layer; each of its products is then bound to it.
        if (TMathematicalEquation* eq = AsEquation(FindReaction(scheme, key));
            eq && eq->Role == EquationRole::AlgebraicEquation) {
          const std::vector<SymbolKey> products = eq->Products;
          for (SymbolKey p : products) BindToAlgebraicEquation(scheme, p, key);
        }
      }
    }
  } catch (const std::exception& e) {
    // Any exception empties the whole layer, including symbols already added, and returns no keys;
    // `node` still points at the failing element for the message.
    EmptyLayer(scheme, layer);
    const std::string symbol = node ? Text(node, "SymbolName") : std::string();  // already valid text
    ReportError(context, std::string(mode == LayerReadMode::Load    ? kMsgLoadEditAreaError
                                     : mode == LayerReadMode::Merge ? kMsgMergeEditAreaError
                                                                    : kMsgPasteError) +
                             "\t\r\n" + MsgWhereReadingFailed(node ? Where(node, context.Source) : "", symbol, e.what()));
    return {};
  }

  bool cancelled = false;
  // The definition questions come after the whole layer is read, so each differing type is asked
  // about once; a cancel leaves the caller no added keys.
  AskDefinitionQuestions(scheme, layer, differing, context, cancelled);
  if (cancelled) added.clear();
  // A whole document recomputes this once after its last layer.
  if (mode != LayerReadMode::Load) RecomputeGlobalParametersInUse(scheme);
  return added;
}

// Writes all 26 globals in array order, each with its name, value and minus flag.
void WriteGlobalParameters(const TReactionScheme& scheme, pugi::xml_node root) {
  pugi::xml_node list = root.append_child("ListOfGlobalKineticParameters");
  list.append_attribute("NumberOfGlobalKineticParameters") = kGlobalParameterCount;
  for (const TKineticVariable& g : scheme.GlobalParameters) {
    pugi::xml_node p = list.append_child("GlobalKineticParameter");
    p.append_attribute("Name") = g.Name.c_str();
    p.append_attribute("Value") = g.Value.c_str();
    p.append_attribute("AllowMinusQuantity") = BoolText(g.AllowMinusQuantity);
  }
}

}  // namespace detail

// Renumbers every SymbolID from 1, reactants first and then reactions, so ids are dense and unique
// within the layer. Reactions are written only after every id is in `written`, so their references
// can be looked up.
void SaveEditArea(TLayer& layer, pugi::xml_node layerData, bool writeCompartments) {
  WrittenSymbols written;
  int id = 0;
  for (ReactantSymbol& s : layer.Reactants) {
    TReactant& r = Base(s);
    r.SymbolID = ++id;
    written[r.Key] = {r.SymbolID, r.SymbolName};
  }
  for (ReactionSymbol& s : layer.Reactions) {
    TReaction& r = Base(s);
    r.SymbolID = ++id;
    written[r.Key] = {r.SymbolID, r.SymbolName};
  }
  for (const ReactantSymbol& s : layer.Reactants) WriteReactantSymbol(layerData, Base(s), Base(s).SymbolID, writeCompartments);
  for (const ReactionSymbol& s : layer.Reactions) WriteReactionSymbol(layerData, Base(s), Base(s).SymbolID, written);
}

void LoadEditArea(TReactionScheme& scheme, int layer, pugi::xml_node layerData, const DocumentContext& context) {
  detail::ReadLayerSymbols(scheme, layer, layerData, context, detail::LayerReadMode::Load);
}

void MergeEditArea(TReactionScheme& scheme, int layer, pugi::xml_node layerData, const DocumentContext& context) {
  detail::ReadLayerSymbols(scheme, layer, layerData, context, detail::LayerReadMode::Merge);
}

std::string WriteReactionSchemeDocument(TReactionScheme& scheme) {
  pugi::xml_document doc;
  pugi::xml_node root = NewDocument(doc);
  // Compartment fields are written in every layer only when the scheme holds at least one
  // compartment symbol.
  const bool writeCompartments = CountCompartmentSymbols(scheme) > 0;
  pugi::xml_node layers = root.append_child("ListOfLayers");
  layers.append_attribute("NumberOfLayers") = static_cast<int>(scheme.Layers.size());
  for (size_t i = 0; i < scheme.Layers.size(); ++i) {
    pugi::xml_node layerData = layers.append_child("LayerData");
    // Layer ids are the 1-based positions of the layers.
    layerData.append_attribute("LayerID") = static_cast<int>(i) + 1;
    layerData.append_attribute("LayerName") = scheme.Layers[i].Name.c_str();
    SaveEditArea(scheme.Layers[i], layerData, writeCompartments);
  }
  root.append_child("SymbolHint").append_attribute("Checked") = BoolText(scheme.SymbolHint);
  detail::WriteGlobalParameters(scheme, root);
  // The panel's Checked flag is added afterwards, as an attribute on the same global list element.
  root.child("ListOfGlobalKineticParameters").append_attribute("Checked") = BoolText(scheme.GlobalPanelShown);
  pugi::xml_node comments = root.append_child("Comments");
  comments.append_attribute("Checked") = BoolText(scheme.Comments.Shown);
  comments.append_attribute("Top") = scheme.Comments.Top;
  for (const std::string& line : scheme.Comments.Lines) {
    // A CDATA section cannot hold "]]>": such a line is written as an element
    // with escaped text, which reads back as the same one line.
    if (line.find("]]>") == std::string::npos)
      comments.append_child(pugi::node_cdata).set_value(line.c_str());
    else
      comments.append_child(kCommentLineElement).append_child(pugi::node_pcdata).set_value(line.c_str());
  }
  // Numbers are written as text through FormatGeneral, and the integration method as its stored
  // name.
  pugi::xml_node numerical = root.append_child("NumericalCalculation");
  numerical.append_attribute("Method") = scheme.Numerical.Method.c_str();
  numerical.append_attribute("MaxStepSize") = FormatGeneral(scheme.Numerical.MaxStepSize).c_str();
  numerical.append_attribute("Convergence") = FormatGeneral(scheme.Numerical.Convergence).c_str();
  numerical.append_attribute("UseRandSeed") = BoolText(scheme.Numerical.UseRandSeed);
  numerical.append_attribute("RandSeed") = scheme.Numerical.RandSeed;
  // Time-course conditions are written only when the scheme has them, so a document read without
  // them is saved without them.
  if (scheme.TimeCourse) {
    pugi::xml_node conditions = root.append_child("TimeCourseConditions");
    conditions.append_attribute("EndTime") = FormatGeneral(scheme.TimeCourse->EndTime).c_str();
    conditions.append_attribute("PlotPoints") = scheme.TimeCourse->PlotPoints;
  }
  return Serialize(doc);
}

// The modified flags are cleared only after the atomic write succeeds; on failure they stay set
// and a UserError carries the cause.
void SaveReactionSchemeDocument(TReactionScheme& scheme, const std::string& path) {
  try {
    WriteFileAtomically(path, WriteReactionSchemeDocument(scheme));
  } catch (const std::exception& e) {
    throw UserError(std::string(kMsgSaveDocumentError) + "\r\n" + e.what() + "\t");
  }
  scheme.Modified = false;
  scheme.Comments.Modified = false;
}

namespace {

struct LayerList {
  pugi::xml_node List;
  const char* CountName;
  const char* LayerName;
  const char* CaptionName;
};

// Accepts either the layer names or the network names, matched case-insensitively, each with its
// own count, element and caption names. With neither list present, the node is null and no layers
// are read.
LayerList FindLayers(pugi::xml_node root) {
  if (pugi::xml_node l = ChildNoCase(root, "ListOfLayers")) return {l, "NumberOfLayers", "LayerData", "LayerName"};
  if (pugi::xml_node l = ChildNoCase(root, "ListOfNetworks"))
    return {l, "NumberOfNetworks", "NetworkData", "NetworkName"};
  return {};
}

// Accepts either name for the global list; the first one found is used.
pugi::xml_node FindGlobals(pugi::xml_node root) {
  if (pugi::xml_node g = ChildNoCase(root, "ListOfGlobalKineticParameters")) return g;
  return ChildNoCase(root, "ListOfGlobalKineticVariables");
}

// Each CDATA, text or element child becomes one line, so a line written as an escaped element
// reads back unchanged.
std::vector<std::string> CommentLines(pugi::xml_node comments) {
  std::vector<std::string> lines;
  for (pugi::xml_node child : comments.children())
    if (child.type() == pugi::node_cdata || child.type() == pugi::node_pcdata || child.type() == pugi::node_element)
      lines.emplace_back(child.type() == pugi::node_element ? ElementText(child) : std::string(child.value()));
  return lines;
}

void ReadScheme(TReactionScheme& scheme, const std::string& bytes, const DocumentContext& outer) {
  DocumentContext context = outer;
  context.Source = bytes;
  pugi::xml_document doc;
  Parse(doc, bytes);
  pugi::xml_node root = Root(doc);
  const LayerList layers = FindLayers(root);
  if (layers.List) {
    // The count attribute bounds the loop. Each turn takes one child from the cursor, and a child
    // with another name is skipped but still uses up a turn.
    const int n = RequiredInt(layers.List, layers.CountName);
    ChildCursor children(layers.List);
    for (int i = 0; i < n; ++i) {
      pugi::xml_node child = children.Next();
      if (std::string(child.name()) != layers.LayerName) continue;
      const int index = AddNewLayer(scheme);
      scheme.Layers[static_cast<size_t>(index)].Name = Text(child, layers.CaptionName);
      LoadEditArea(scheme, index, child, context);
    }
  }
  // In-use flags and shortcut colours are computed once after all layers, because load mode skips
  // the per-layer recompute.
  RecomputeGlobalParametersInUse(scheme);
  RecolourShortcuts(scheme);
  if (pugi::xml_node hint = ChildNoCase(root, "SymbolHint")) scheme.SymbolHint = BoolOr(hint, "Checked", scheme.SymbolHint);
  if (pugi::xml_node globals = FindGlobals(root)) {
    int i = 0;
    // Globals are matched by position, not by name: the i-th element child sets
    // GlobalParameters[i], at most 26 are taken, and the names stay as they were.
    for (pugi::xml_node g : globals.children()) {
      if (g.type() != pugi::node_element) continue;
      if (i >= kGlobalParameterCount) break;
      scheme.GlobalParameters[static_cast<size_t>(i)].Value = Text(g, "Value");
      scheme.GlobalParameters[static_cast<size_t>(i)].AllowMinusQuantity = BoolOr(g, "AllowMinusQuantity", false);
      ++i;
    }
    // Without a Checked attribute, the panel setting keeps its current value.
    if (HasAttribute(globals, "Checked")) scheme.GlobalPanelShown = BoolOr(globals, "Checked", false);
  }
  if (pugi::xml_node comments = ChildNoCase(root, "Comments")) {
    for (std::string& line : CommentLines(comments)) scheme.Comments.Lines.push_back(std::move(line));
    scheme.Comments.Shown = BoolOr(comments, "Checked", false);
    // The splitter is clamped to stay kDefaultCommentsTop pixels above the window's height. For
    // example, window height 800 and a saved Top of 400 give 308, and a height of 0 turns off the
    // clamp.
    int top = IntOr(comments, "Top", kDefaultCommentsTop);
    if (context.WindowHeight > 0 && top >= context.WindowHeight - kDefaultCommentsTop)
      top = context.WindowHeight - kDefaultCommentsTop;
    scheme.Comments.Top = top;
    scheme.Comments.Modified = false;
  }
  // A document without its settings computes with the classic defaults, as it always did.
  scheme.Numerical = ClassicNumericalSettings();
  // Fields missing from the element fall back to "Gear", 0.01 and 0.01, not to the 0.1 values of
  // the classic defaults.
  if (pugi::xml_node numerical = ChildNoCase(root, "NumericalCalculation")) {
    scheme.Numerical.Method = Text(numerical, "Method");
    if (scheme.Numerical.Method.empty()) scheme.Numerical.Method = "Gear";
    scheme.Numerical.MaxStepSize = FloatOr(numerical, "MaxStepSize", 0.01);
    scheme.Numerical.Convergence = FloatOr(numerical, "Convergence", 0.01);
    scheme.Numerical.UseRandSeed = BoolOr(numerical, "UseRandSeed", false);
    scheme.Numerical.RandSeed = IntOr(numerical, "RandSeed", 0);
  }
  // Optional (documents of older versions have none): the grid they were saved with.
  scheme.TimeCourse.reset();
  if (pugi::xml_node conditions = ChildNoCase(root, "TimeCourseConditions")) {
    TTimeCourseSettings t;
    t.EndTime = FloatOr(conditions, "EndTime", t.EndTime);
    t.PlotPoints = IntOr(conditions, "PlotPoints", t.PlotPoints);
    // Out-of-range conditions are dropped as if absent: EndTime must be finite and in (0, 1e6],
    // and PlotPoints must be in 1..1000000.
    if (std::isfinite(t.EndTime) && t.EndTime > 0 && t.EndTime <= 1e6 && t.PlotPoints >= 1 && t.PlotPoints <= 1000000)
      scheme.TimeCourse = t;
  }
  scheme.Modified = false;
}

}  // namespace

void ReadReactionSchemeDocument(TReactionScheme& scheme, const std::string& bytes, const DocumentContext& context) {
  // Clearing first means a load never adds to what was open. Any read failure leaves a fresh
  // one-layer scheme and rethrows with the load message.
  ClearScheme(scheme);
  try {
    ReadScheme(scheme, bytes, context);
  } catch (const std::exception& e) {
    NewScheme(scheme);
    throw UserError(std::string(kMsgLoadDocumentError) + "\r\n" + e.what() + "\t");
  }
  // A document without layers would leave the editor with no page to work on.
  if (scheme.Layers.empty()) AddNewLayer(scheme);
}

void LoadReactionSchemeDocument(TReactionScheme& scheme, const std::string& path, const DocumentContext& context) {
  std::string bytes;
  try {
    // A file that cannot be read also resets the scheme before the UserError is thrown.
    bytes = ReadFileBytes(path);
  } catch (const std::exception& e) {
    NewScheme(scheme);
    throw UserError(std::string(kMsgLoadDocumentError) + "\r\n" + e.what() + "\t");
  }
  ReadReactionSchemeDocument(scheme, bytes, context);
}

void MergeReactionSchemeBytes(TReactionScheme& scheme, const std::string& bytes, const DocumentContext& outer) {
  DocumentContext context = outer;
  context.Source = bytes;
  try {
    pugi::xml_document doc;
    Parse(doc, bytes);
    pugi::xml_node root = Root(doc);
    const LayerList layers = FindLayers(root);
    if (layers.List) {
      const int n = RequiredInt(layers.List, layers.CountName);
      ChildCursor children(layers.List);
      for (int i = 0; i < n; ++i) {
        pugi::xml_node child = children.Next();
        if (std::string(child.name()) != layers.LayerName) continue;
        const int index = AddNewLayer(scheme);
        // Each merged layer becomes active in turn, so the last merged layer ends up active.
        scheme.ActiveLayer = index;
        // A merged layer whose name is taken gets primes until the name is unique; for example,
        // "Layer 1" becomes "Layer 1'" and then "Layer 1''".
        std::string name = Text(child, layers.CaptionName);
        auto taken = [&](const std::string& candidate) {
          return std::any_of(scheme.Layers.begin(), scheme.Layers.end(),
                             [&](const TLayer& l) { return l.Name == candidate; });
        };
        while (taken(name)) name += "'";
        scheme.Layers[static_cast<size_t>(index)].Name = name;
        MergeEditArea(scheme, index, child, context);
      }
    }
    RecolourShortcuts(scheme);
    if (pugi::xml_node globals = FindGlobals(root)) {
      int i = 0;
      for (pugi::xml_node g : globals.children()) {
        if (g.type() != pugi::node_element) continue;
        if (i >= kGlobalParameterCount) break;
        TKineticVariable& mine = scheme.GlobalParameters[static_cast<size_t>(i++)];
        const std::string value = Text(g, "Value");
        // A merged global replaces only a value still at the default "1.0"; any other value in the
        // open scheme takes precedence.
        if (mine.Value != value && mine.Value == "1.0") mine.Value = value;
      }
    }
    if (pugi::xml_node comments = ChildNoCase(root, "Comments")) {
      // An empty line separates the open scheme's comments from the merged ones.
      scheme.Comments.Lines.emplace_back();
      for (std::string& line : CommentLines(comments)) scheme.Comments.Lines.push_back(std::move(line));
    }
    // Unlike loading, merging marks the scheme modified. Any failure discards the whole scheme,
    // not just the merged part.
    scheme.Modified = true;
  } catch (const std::exception& e) {
    NewScheme(scheme);
    throw UserError(std::string(kMsgMergeDocumentError) + "\r\n" + e.what() + "\t");
  }
}

void MergeReactionSchemeDocument(TReactionScheme& scheme, const std::string& path, const DocumentContext& context) {
  std::string bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (const std::exception&) {
    NewScheme(scheme);
    // Here the read error's own text is not appended, unlike when loading.
    throw UserError(kMsgMergeDocumentError);
  }
  MergeReactionSchemeBytes(scheme, bytes, context);
}

void SetModifiedIniDataSymbolType(TReactionScheme& scheme, const std::string& symbolType,
                                  const DocumentContext& context) {
  try {
    SystemClock systemClock;
    // Without a clock in the context, the system clock is used.
    IClock& clock = context.Clock ? *context.Clock : systemClock;
    for (TReaction* r : CollectReactionSymbols(scheme)) {
      TMathematicalEquation* eq = AsEquation(r);
      if (!eq || eq->SymbolType != symbolType) continue;
      // Each matching symbol gets its own stamp, and each stamp is followed by a 1.2 second wait,
      // so successive stamps are at least a second apart.
      const std::string stamp = clock.Stamp();
      clock.Wait(1200);
      eq->SymbolType = symbolType + " - " + stamp;
      // The renamed symbol is recoloured by its role.
      eq->Colour = RoleColour(eq->Role);
    }
    // A clipboard file that holds any symbol of the old type is deleted, so it can no longer paste
    // symbols of that type.
    if (!context.ClipboardPath.empty() && FileExists(context.ClipboardPath)) {
      pugi::xml_document doc;
      Parse(doc, ReadFileBytes(context.ClipboardPath));
      bool holdsType = false;
      for (pugi::xpath_node n : doc.select_nodes("//SymbolData"))
        if (Text(n.node(), "SymbolType") == symbolType) holdsType = true;
      if (holdsType) RemoveFileIfExists(context.ClipboardPath);
    }
    scheme.Modified = true;
  } catch (const std::exception&) {
    // Any failure, including a clipboard that cannot be parsed, resets the scheme to a new one
    // before the UserError; AskDefinitionQuestions relies on that reset when it cancels.
    NewScheme(scheme);
    throw UserError(kMsgSetModifiedTypeError);
  }
}

}  // namespace zymo
