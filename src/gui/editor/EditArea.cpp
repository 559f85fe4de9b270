/*
 * Draws one layer of the reaction scheme as a Qt graphics scene and turns mouse, key and
 * context-menu input into edits of that scheme. redraw throws the whole scene away and rebuilds it
 * from the model after every change, and Tag stamps each clickable item with its symbol key, role
 * and slot; itemAt and the click, drag and menu handlers read these back to learn what was hit.
 * Model edits go through change, which checks pending property edits, records undo with the
 * current selection, applies the edit, reports it to the host and redraws. Placement and paste are
 * pointer modes that a left click completes and a right click or Esc cancels. Reactant buttons and
 * reaction ports feed the gesture object, which returns connection requests that are toggled in
 * the scheme.
 */
#include "gui/editor/EditArea.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QtMath>
#include <map>

#include "gui/app/Colours.h"
#include "gui/app/QtPrompt.h"
#include "gui/editor/InformationDialog.h"
#include "gui/editor/SlotColours.h"
#include "model/Clipboard.h"
#include "model/ConfigurationDataset.h"
#include "model/EditOperations.h"

namespace zymo::gui {
namespace {

// Stored in data slot 1 of every tagged item; the port roles are ordered so that role minus
// kSubstratePort is the PortKind passed to the gesture, and PendingPort() + 2 maps back the other
// way.
enum Role {
  kBody = 0,
  kReactantButton = 1,
  kSubstratePort = 2,
  kModifierPort = 3,
  kSwitcherPort = 4,
  kProductPort = 5,
  kResizeHandle = 6
};
// Lower bound for a symbol's size when the resize handle is dragged inward.
constexpr int kMinimumSymbolSize = 20;
// Ports are circles centred this far outside the symbol's edge, so they sit just off its side.
constexpr int kPortRadius = 5;
// Labels and their white ground above connection lines (-1) and ports (0).
constexpr double kLabelZ = 1;



// Slot 0 holds the symbol key, 1 the role, 2 the slot index; items left untagged (arrows, the
// pending star) have no role and are skipped by every hit test.
void Tag(QGraphicsItem* item, SymbolKey key, int role, int slot = 0) {
  item->setData(0, static_cast<qulonglong>(key));
  item->setData(1, role);
  item->setData(2, slot);
}

// Centre and half-size of a drawn symbol, so arrows can start and stop at its edge.
struct Placed {
  QPointF centre;
  double radius = 25;
};

// The line runs between the two centres, trimmed by each radius and shifted sideways by sideOffset
// along the left normal; e.g. from (0,0) r 10 to (100,0) r 20 draws (10,0)–(80,0). Centres under 1
// apart are skipped, which also avoids dividing by a zero length. The head is a triangle 10 long
// and 8 wide; lines and heads go at z -1 below the ports.
void Arrow(QGraphicsScene& scene, QPointF from, double fromRadius, QPointF to, double toRadius, const QPen& pen,
           bool head, double sideOffset = 0) {
  QLineF line(from, to);
  if (line.length() < 1) return;
  const QPointF unit = (to - from) / line.length();
  const QPointF normal(-unit.y(), unit.x());
  const QPointF start = from + unit * fromRadius + normal * sideOffset, end = to - unit * toRadius + normal * sideOffset;
  scene.addLine(QLineF(start, end), pen)->setZValue(-1);
  if (!head) return;
  const QPointF back = end - unit * 10;
  scene.addPolygon(QPolygonF({end, back + normal * 4, back - normal * 4}), pen, QBrush(pen.color()))->setZValue(-1);
}

// Where a button or port of a symbol sits; substrate and modifier ports of an
// equation symbol share their side equally (a mass-action step has one of each).
QPointF PortCentre(const TSymbol& s, const TMathematicalEquation* equation, int role, int slot) {
  // Example for substrate ports: size 40 with two substrates gives step 40/3, so ports sit at x =
  // l - 5 and y = t + 13.3 and t + 26.7; without an equation the count is 1 and the single port is
  // centred on its side.
  const double l = s.Left, t = s.Top, size = s.SymbolSize;
  switch (role) {
    case kReactantButton: return {l + size - 6, t + 6};
    case kProductPort: return {l + size + kPortRadius, t + size / 2};
    case kSwitcherPort: return {l + size / 2, t + size + kPortRadius};
    case kSubstratePort:
    case kModifierPort: {
      int count = 1;
      if (equation) count = static_cast<int>(role == kSubstratePort ? equation->Substrates.size() : equation->Modifiers.size());
      const double step = size / (count + 1);
      if (role == kSubstratePort) return {l - kPortRadius, t + step * (slot + 1)};
      return {l + step * (slot + 1), t - kPortRadius};
    }
    default: return {l + size / 2, t + size / 2};
  }
}

}  // namespace

// Mouse tracking delivers moves with no button held, which the placement mode needs to confine the
// pointer and show the coordinate.
EditArea::EditArea(EditHost host, int layer, QWidget* parent) : QGraphicsView(parent), host_(std::move(host)), layer_(layer) {
  // The scene is rebuilt after every edit: no index to rebuild, and hit tests over a
  // few thousand items stay cheap.
  scene_.setItemIndexMethod(QGraphicsScene::NoIndex);
  setScene(&scene_);
  setRenderHint(QPainter::Antialiasing);
  setBackgroundBrush(Qt::white);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setMouseTracking(true);
}

// Looks the key up first as a reactant, then as a reaction; an unknown key gives the scene origin.
QPointF EditArea::buttonCentre(SymbolKey key, int role, int slot) const {
  TReactionScheme& scheme = host_.Scheme();
  if (const TReactant* r = FindReactant(scheme, key)) return PortCentre(*r, nullptr, role, slot);
  if (const TReaction* r = FindReaction(scheme, key)) return PortCentre(*r, AsEquation(r), role, slot);
  return {};
}

// Draws nothing unless the host supplies GridVisible and it returns true.
void EditArea::drawBackground(QPainter* painter, const QRectF& rect) {
  QGraphicsView::drawBackground(painter, rect);
  if (!host_.GridVisible || !host_.GridVisible()) return;
  // Without a Grid callback the spacing is 8; the floor of 2 keeps the loops advancing.
  const int grid = host_.Grid ? std::max(2, host_.Grid()) : 8;
  // "Visible Grid": a dot at every grid point of the exposed area.
  painter->setPen(QPen(QColor(150, 150, 150), 1));
  // Rounds down to a grid multiple so the dots line up across exposures, e.g. left -13 with grid 8
  // gives floor(-1.625) = -2, so -16.
  const int left = static_cast<int>(std::floor(rect.left() / grid)) * grid;
  const int top = static_cast<int>(std::floor(rect.top() / grid)) * grid;
  for (int x = left; x <= rect.right(); x += grid)
    for (int y = top; y <= rect.bottom(); y += grid) painter->drawPoint(x, y);
}

// Reactants are drawn first, then reactions, then the arrows, because the arrows need the centres
// of both kinds collected in placed; the selection is reported to the host only when it differs
// from the last one reported.
void EditArea::redraw() {
  if (selection_ != reportedSelection_) {
    reportedSelection_ = selection_;
    if (host_.SelectionChanged) host_.SelectionChanged(selection_);
  }
  // New items wait in the scene's polish list until its queued polish call runs;
  // removing them before that is quadratic, so run it now when two redraws follow
  // each other within one event.
  QCoreApplication::sendPostedEvents(&scene_, QEvent::MetaCall);
  scene_.clear();
  TReactionScheme& scheme = host_.Scheme();
  // A layer index outside the scheme leaves the scene empty.
  if (layer_ < 0 || static_cast<size_t>(layer_) >= scheme.Layers.size()) return;
  const TLayer& layer = scheme.Layers[static_cast<size_t>(layer_)];
  std::map<SymbolKey, Placed> placed;
  // Shortcut highlighting shows unless the host supplies ShortcutsLit and it returns false.
  const bool lit = !host_.ShortcutsLit || host_.ShortcutsLit();
  auto selected = [&](SymbolKey k) { return std::find(selection_.begin(), selection_.end(), k) != selection_.end(); };
  // Labels sit on a white ground above connection lines and ports, so they stay readable.
  auto label = [&](const TSymbol& s, const QColor& colour) {
    auto* text = scene_.addSimpleText(QString::fromStdString(s.SymbolName));
    text->setBrush(colour);
    const QRectF r = text->boundingRect();
    text->setPos(s.Left + s.SymbolSize / 2.0 - r.width() / 2, s.Top + s.SymbolSize + 4);
    text->setZValue(kLabelZ + 0.1);
    auto* ground = scene_.addRect(text->sceneBoundingRect().adjusted(-1, 0, 1, 0), Qt::NoPen, QBrush(Qt::white));
    ground->setZValue(kLabelZ);
    Tag(text, s.Key, kBody);
    Tag(ground, s.Key, kBody);
  };
  // Thickens the outline of the port that waits for the second click of a connection.
  auto pendingMark = [&](QGraphicsItem* item, bool pending) {
    if (pending) static_cast<QAbstractGraphicsShapeItem*>(item)->setPen(QPen(Qt::black, 2.5));
  };
  for (const ReactantSymbol& rs : layer.Reactants) {
    const TReactant& r = Base(rs);
    const bool shortcut = std::holds_alternative<TShortcut>(rs);
    const bool highlighted = shortcut && std::get<TShortcut>(rs).Highlighted && lit;
    auto* body = scene_.addEllipse(r.Left, r.Top, r.SymbolSize, r.SymbolSize,
                                   QPen(selected(r.Key) ? QColor(0, 120, 215) : Qt::black, selected(r.Key) ? 3 : 1),
                                   QBrush(highlighted ? QColor(192, 220, 192) : ToQColor(r.Colour)));
    Tag(body, r.Key, kBody);
    label(r, shortcut ? QColor(255, 0, 0) : Qt::black);
    // The coefficient text is tagged as body, so clicking it selects or drags the reactant like
    // its circle does.
    const QString coefficient = QString::fromStdString(r.CoefficientLabel());
    if (!coefficient.isEmpty()) {
      auto* c = scene_.addSimpleText(coefficient);
      c->setPos(r.Left - 4, r.Top - 16);
      Tag(c, r.Key, kBody);
    }
    const QPointF b = PortCentre(r, nullptr, kReactantButton, 0);
    auto* button = scene_.addRect(b.x() - 5, b.y() - 5, 10, 10, QPen(Qt::black), QBrush(Qt::white));
    Tag(button, r.Key, kReactantButton);
    // The star marks the reactant whose button was clicked first in a pending connection.
    if (gesture_.PendingReactant() == r.Key) {
      auto* star = scene_.addSimpleText("*");
      star->setPos(b.x() - 4, b.y() - 12);
    }
    placed[r.Key] = {QPointF(r.Left + r.SymbolSize / 2.0, r.Top + r.SymbolSize / 2.0), r.SymbolSize / 2.0};
  }
  for (const ReactionSymbol& rs : layer.Reactions) {
    const TReaction& r = Base(rs);
    auto* body = scene_.addRect(r.Left, r.Top, r.SymbolSize, r.SymbolSize,
                                QPen(selected(r.Key) ? QColor(0, 120, 215) : Qt::black, selected(r.Key) ? 3 : 1),
                                QBrush(ToQColor(r.Colour)));
    Tag(body, r.Key, kBody);
    label(r, Qt::black);
    // A port is marked pending only when reaction, port kind and slot all match the gesture's
    // pending state.
    auto port = [&](int role, int slot, const QColor& colour) {
      const QPointF c = PortCentre(r, AsEquation(&r), role, slot);
      auto* item = scene_.addEllipse(c.x() - kPortRadius, c.y() - kPortRadius, 2 * kPortRadius, 2 * kPortRadius,
                                     QPen(Qt::black), QBrush(colour));
      Tag(item, r.Key, role, slot);
      pendingMark(item, gesture_.PendingReaction() == r.Key && static_cast<int>(gesture_.PendingPort()) + 2 == role &&
                            gesture_.PendingSlot() == slot);
    };
    // A mass-action step gets one substrate port; an equation gets one port per substrate,
    // modifier and switcher; every reaction gets one product port.
    if (AsMassAction(&r)) {
      port(kSubstratePort, 0, SlotColour(0));
    } else if (const TMathematicalEquation* eq = AsEquation(&r)) {
      for (size_t i = 0; i < eq->Substrates.size(); ++i) port(kSubstratePort, static_cast<int>(i), SlotColour(static_cast<int>(i)));
      for (size_t i = 0; i < eq->Modifiers.size(); ++i)
        port(kModifierPort, static_cast<int>(i), ModifierSlotColour(*eq, static_cast<int>(i)));
      for (size_t i = 0; i < eq->Switchers.size(); ++i) port(kSwitcherPort, static_cast<int>(i), QColor(255, 215, 0));
    }
    port(kProductPort, 0, Qt::white);
    placed[r.Key] = {QPointF(r.Left + r.SymbolSize / 2.0, r.Top + r.SymbolSize / 2.0), r.SymbolSize / 2.0};
  }
  const QPen solid(QColor(40, 40, 40), 1.5);
  const QPen dashed(QColor(80, 80, 160), 1.2, Qt::DashLine);
  // Second pass over the reactions: every symbol is now in placed, so arrows can be drawn.
  for (const ReactionSymbol& rs : layer.Reactions) {
    const TReaction& r = Base(rs);
    const Placed& step = placed[r.Key];
    // Keys set to kNoSymbol or not found on this layer draw no arrow; incoming arrows get a head
    // only when drawn solid, so dashed modifier and switcher lines have none, while product arrows
    // always have one.
    auto draw = [&](const std::vector<SymbolKey>& keys, const QPen& pen, bool toStep, const std::vector<SymbolKey>* other) {
      for (SymbolKey k : keys) {
        if (k == kNoSymbol || !placed.count(k)) continue;
        // A species on both sides: the two arrows side by side.
        const bool both = other && std::find(other->begin(), other->end(), k) != other->end();
        const double offset = both ? (toStep ? 4 : -4) : 0;
        if (toStep)
          Arrow(scene_, placed[k].centre, placed[k].radius, step.centre, step.radius, pen, pen.style() == Qt::SolidLine, offset);
        else
          Arrow(scene_, step.centre, step.radius, placed[k].centre, placed[k].radius, pen, true, offset);
      }
    };
    if (const TMassAction* ma = AsMassAction(&r)) {
      draw(ma->Substrates, solid, true, &ma->Products);
      draw(ma->Products, solid, false, &ma->Substrates);
    } else if (const TMathematicalEquation* eq = AsEquation(&r)) {
      draw(eq->Substrates, solid, true, &eq->Products);
      draw(eq->Modifiers, dashed, true, nullptr);
      draw(eq->Switchers, dashed, true, nullptr);
      draw(eq->Products, solid, false, &eq->Substrates);
    }
  }
  // The handle appears only for a single selected symbol that still exists, at z 2 above labels.
  if (selection_.size() == 1 && FindByKey(scheme, selection_.front())) {
    const QPointF h = resizeHandleCentre();
    auto* handle = scene_.addRect(h.x() - 4, h.y() - 4, 8, 8, QPen(Qt::black), QBrush(QColor(0, 120, 215)));
    handle->setZValue(2);
    handle->setCursor(Qt::SizeFDiagCursor);
    Tag(handle, selection_.front(), kResizeHandle);
  }
  // The scene only grows: a rectangle that followed the items exactly would
  // move the view whenever a selection mark or handle came or went.
  const QRectF bounds = scene_.itemsBoundingRect().adjusted(-40, -40, 200, 200);
  // The scene is at least 800 by 600 or the viewport size, whichever is larger.
  extent_ = extent_.united(bounds).united(
      QRectF(0, 0, std::max(800, viewport()->width()), std::max(600, viewport()->height())));
  if (scene_.sceneRect() != extent_) scene_.setSceneRect(extent_);
}

// Undo is recorded before the edit runs, so undoing restores the scheme as it was together with
// the selection of that moment.
void EditArea::change(const std::function<void()>& edit) {
  // A value still being typed in the property sheet is checked (and entered) first.
  if (host_.CheckEdits && !host_.CheckEdits()) return;
  host_.RecordUndo(selection_);
  edit();
  host_.Changed();
  redraw();
}

// Nothing starts while the property sheet holds an invalid value.
void EditArea::startPlacement(const TLibraryEntry& entry, SymbolKey shortcutTarget) {
  if (host_.CheckEdits && !host_.CheckEdits()) return;
  cancelModes();
  placement_ = entry;
  shortcutTarget_ = shortcutTarget;
  setSelection({});
  // Half the template's symbol size is kept as a margin, so a symbol placed at the pointer stays
  // inside the area.
  beginPointerMode(std::visit([](const auto& t) { return Base(t).SymbolSize; }, entry.Template) / 2);
}

void EditArea::startPaste() {
  if (host_.CheckEdits && !host_.CheckEdits()) return;
  cancelModes();
  pasting_ = true;
  beginPointerMode(0);
}

void EditArea::beginPointerMode(int margin) {
  host_.Status("Right click for canceling");
  setCursor(Qt::CrossCursor);
  confineMargin_ = margin;
  // Keeps the pointer in the area until the click or the right click.
  if (viewport()->isVisible() && !QWidget::mouseGrabber()) {
    viewport()->grabMouse(Qt::CrossCursor);
    grabbing_ = true;
  }
}

void EditArea::endPointerMode() {
  if (grabbing_) viewport()->releaseMouse();
  grabbing_ = false;
  unsetCursor();
  host_.Status("");
}

// Clears placement, paste and any half-made connection.
void EditArea::cancelModes() {
  const bool wasPlacing = placing();
  placement_.reset();
  pasting_ = false;
  gesture_.Cancel();
  if (wasPlacing) endPointerMode();
}

void EditArea::setSelection(std::vector<SymbolKey> keys) {
  selection_ = std::move(keys);
  redraw();
}

// Uses at(), so a layer index outside the scheme throws instead of selecting nothing.
void EditArea::selectAll() {
  std::vector<SymbolKey> keys;
  const TLayer& layer = host_.Scheme().Layers.at(static_cast<size_t>(layer_));
  for (const ReactantSymbol& s : layer.Reactants) keys.push_back(Base(s).Key);
  for (const ReactionSymbol& s : layer.Reactions) keys.push_back(Base(s).Key);
  setSelection(keys);
}

// Scene coordinates are rounded to whole units; Snap and Grid are passed on for PlaceSymbols to
// apply.
void EditArea::place(QPointF point, int count) {
  PlacementOptions o;
  o.X = static_cast<int>(std::lround(point.x()));
  o.Y = static_cast<int>(std::lround(point.y()));
  o.Count = count;
  o.Snap = host_.Snap();
  o.Grid = host_.Grid();
  o.ShortcutTarget = shortcutTarget_;
  // The entry is copied before placement_ is reset, and placement ends before the edit runs.
  const TLibraryEntry entry = *placement_;
  const DocumentContext context = host_.Context();
  placement_.reset();
  endPointerMode();
  change([&] {
    std::vector<SymbolKey> placed = PlaceSymbols(host_.Scheme(), layer_, entry, o, context.Libraries);
    // A single new symbol becomes the selection; several placed at once leave nothing selected.
    selection_ = placed.size() == 1 ? placed : std::vector<SymbolKey>{};
  });
}

// scene_.items returns the topmost item first, so the first tagged non-body item wins, and
// otherwise the topmost body; untagged items are ignored.
QGraphicsItem* EditArea::itemAt(QPointF point) const {
  // Buttons lie on top of bodies: prefer them.
  QGraphicsItem* body = nullptr;
  for (QGraphicsItem* item : scene_.items(point)) {
    if (!item->data(1).isValid()) continue;
    if (item->data(1).toInt() != kBody) return item;
    if (!body) body = item;
  }
  return body;
}

// Decides in order: finish a placement, finish a paste, then hit-test for a connection or a
// selection change.
void EditArea::clickAt(QPointF point, Qt::KeyboardModifiers modifiers) {
  if (placement_) {
    int count = 1;
    if (modifiers & Qt::ShiftModifier) {
      if (grabbing_) viewport()->releaseMouse();  // the count prompt needs the pointer
      grabbing_ = false;
      bool ok = false;
      // Shift-click asks for 1 to 1000 copies; cancelling the prompt keeps the placement mode
      // running.
      count = QInputDialog::getInt(this, "Symbol Count", "Count", 1, 1, 1000, 1, &ok);
      if (!ok) return;
    }
    place(point, count);
    return;
  }
  if (pasting_) {
    pasting_ = false;
    endPointerMode();
    const DocumentContext context = host_.Context();
    const PasteOptions options{static_cast<int>(std::lround(point.x())), static_cast<int>(std::lround(point.y())),
                               host_.Snap(), host_.Grid()};
    change([&] { selection_ = PasteClipboard(host_.Scheme(), layer_, options, context.ClipboardPath, context); });
    return;
  }
  QGraphicsItem* item = itemAt(point);
  if (!item) {
    setSelection({});
    return;
  }
  const SymbolKey key = static_cast<SymbolKey>(item->data(0).toULongLong());
  const int role = item->data(1).toInt(), slot = item->data(2).toInt();
  std::optional<ConnectionRequest> request;
  if (role == kReactantButton) request = gesture_.ReactantButtonClick(key);
  if (role >= kSubstratePort) request = gesture_.PortClick(key, static_cast<PortKind>(role - kSubstratePort), slot);
  // A request from the gesture is toggled in the scheme as an undoable edit.
  if (request) {
    const ConnectionRequest r = *request;
    change([&] { ToggleConnection(host_.Scheme(), r); });
    return;
  }
  // A button or port click that did not complete a connection still redraws, so the pending star
  // or ring shows.
  if (role != kBody) {
    redraw();
    return;
  }
  // Shift adds the symbol; a plain click on an already selected symbol keeps the whole selection
  // so that a drag moves all of it.
  if (modifiers & Qt::ShiftModifier) {
    if (std::find(selection_.begin(), selection_.end(), key) == selection_.end()) selection_.push_back(key);
    redraw();
  } else if (std::find(selection_.begin(), selection_.end(), key) == selection_.end()) {
    setSelection({key});
  }
}

// Sits 2 units beyond the bottom-right corner of the single selected symbol; otherwise the origin.
QPointF EditArea::resizeHandleCentre() const {
  if (selection_.size() != 1) return {};
  const TSymbol* s = FindByKey(host_.Scheme(), selection_.front());
  return s ? QPointF(s->Left + s->SymbolSize + 2, s->Top + s->SymbolSize + 2) : QPointF();
}

QString EditArea::hintAt(QPointF point) {
  TReactionScheme& scheme = host_.Scheme();
  QGraphicsItem* item = itemAt(point);
  // Hints show only when the scheme enables them and the pointer is over a symbol body.
  if (!scheme.SymbolHint || !item || item->data(1).toInt() != kBody) return {};
  QStringList lines;
  for (const std::string& line : SymbolHintLines(scheme, static_cast<SymbolKey>(item->data(0).toULongLong())))
    lines << QString::fromStdString(line);
  return lines.join('\n');
}

// Tooltip events are handled here and consumed; no hint shows during placement.
bool EditArea::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString hint = placing() ? QString() : hintAt(mapToScene(help->pos()));
    if (hint.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos() + QPoint(10, 10), hint, viewport());
    return true;
  }
  return QGraphicsView::viewportEvent(event);
}

void EditArea::mousePressEvent(QMouseEvent* event) {
  const QPointF point = mapToScene(event->position().toPoint());
  // A right click in placement mode cancels it instead of opening the context menu.
  if (event->button() == Qt::RightButton) {
    if (placing()) {
      cancelModes();
      return;
    }
    QGraphicsView::mousePressEvent(event);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (host_.Pressed) host_.Pressed();
  // Grabbing the resize handle takes precedence over selection and dragging.
  if (QGraphicsItem* handle = itemAt(point); handle && handle->data(1).toInt() == kResizeHandle && !placing()) {
    resizing_ = true;
    dragStart_ = point;
    dragLast_ = point;
    return;
  }
  // Control starts a rubber-band selection, finished in mouseReleaseEvent.
  if ((event->modifiers() & Qt::ControlModifier) && !placing()) {
    setDragMode(QGraphicsView::RubberBandDrag);
    QGraphicsView::mousePressEvent(event);
    return;
  }
  clickAt(point, event->modifiers());
  // Hit-tested again because clickAt may have rebuilt the scene; a drag starts only from a body.
  QGraphicsItem* item = itemAt(point);
  if (item && item->data(1).toInt() == kBody && !placing()) {
    dragStart_ = point;
    dragLast_ = point;
    dragApplied_ = QPoint();
    dragRecorded_ = false;
  }
}

void EditArea::mouseMoveEvent(QMouseEvent* event) {
  const QPointF point = mapToScene(event->position().toPoint());
  if (placing()) {
    // The pointer stays inside the area shrunk by half the symbol on every side.
    const QRect inside = viewport()->rect().adjusted(confineMargin_, confineMargin_, -confineMargin_, -confineMargin_);
    const QPoint at = event->position().toPoint();
    // The pointer is moved back only while the mouse is grabbed and the shrunken rectangle is not
    // empty.
    if (grabbing_ && inside.isValid() && !inside.contains(at)) {
      const QPoint clamped(std::clamp(at.x(), inside.left(), inside.right()), std::clamp(at.y(), inside.top(), inside.bottom()));
      QCursor::setPos(viewport()->mapToGlobal(clamped));
    }
    host_.Status(QString("Coordinate: %1, %2").arg(std::lround(point.x())).arg(std::lround(point.y())));
  }
  if (dragStart_ && (event->buttons() & Qt::LeftButton)) {
    if (resizing_) {
      // Only the handle follows; the size changes on release.
      const QPointF delta = point - dragLast_;
      dragLast_ = point;
      for (QGraphicsItem* item : scene_.items())
        if (item->data(1).isValid() && item->data(1).toInt() == kResizeHandle) item->moveBy(delta.x(), delta.y());
      return;
    }
    // The selection moves in the model as the pointer goes, so the arrows follow;
    // the undo snapshot is taken before the first actual step.
    dragLast_ = point;
    // The offset from the drag start is rounded to whole units and only its change since the last
    // move is applied; e.g. start (100,100), pointer (103.6,100) gives target (4,0), and with
    // (2,0) already applied the symbols move by (2,0).
    const QPoint target((point - *dragStart_).toPoint());
    const QPoint step = target - dragApplied_;
    if (step.isNull()) return;
    if (!dragRecorded_) host_.RecordUndo(selection_);
    dragRecorded_ = true;
    // Snapping is off while dragging, so the symbols follow the pointer smoothly.
    MoveSymbols(host_.Scheme(), selection_, step.x(), step.y(), false);
    dragApplied_ = target;
    redraw();
    return;
  }
  QGraphicsView::mouseMoveEvent(event);
}

void EditArea::mouseReleaseEvent(QMouseEvent* event) {
  if (dragMode() == QGraphicsView::RubberBandDrag) {
    const QRectF band = mapToScene(rubberBandRect()).boundingRect();
    QGraphicsView::mouseReleaseEvent(event);
    setDragMode(QGraphicsView::NoDrag);
    // With Shift the band adds to the current selection; a band over no symbol leaves the
    // selection as it was.
    std::vector<SymbolKey> keys = (event->modifiers() & Qt::ShiftModifier) ? selection_ : std::vector<SymbolKey>{};
    for (QGraphicsItem* item : scene_.items(band))
      if (item->data(1).isValid() && item->data(1).toInt() == kBody) {
        const SymbolKey k = static_cast<SymbolKey>(item->data(0).toULongLong());
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
      }
    if (!keys.empty()) setSelection(keys);
    return;
  }
  // Example: size 40 dragged by (+12,-5) becomes 52; dragged by (-30,-30) it becomes max(20, 10) =
  // 20.
  if (dragStart_ && resizing_) {
    // The symbol grows or shrinks by the larger of the two offsets, keeping its top left.
    const QPointF total = dragLast_ - *dragStart_;
    dragStart_.reset();
    resizing_ = false;
    const SymbolKey key = selection_.size() == 1 ? selection_.front() : kNoSymbol;
    const TSymbol* s = FindByKey(host_.Scheme(), key);
    if (!s) return;
    const int size = std::max(kMinimumSymbolSize,
                              s->SymbolSize + static_cast<int>(std::lround(std::max(total.x(), total.y()))));
    // An unchanged size only redraws, putting the moved handle back in place.
    if (size != s->SymbolSize) change([&] { FindByKey(host_.Scheme(), key)->SymbolSize = size; });
    else redraw();
    return;
  }
  if (dragStart_) {
    dragStart_.reset();
    if (dragRecorded_) {
      // A zero move with snapping on fits the dropped symbols to the grid; a press with no
      // movement recorded no undo and changes nothing.
      MoveSymbols(host_.Scheme(), selection_, 0, 0, host_.Snap());  // the snap clamp at 0
      host_.Changed();
      redraw();
    }
    dragRecorded_ = false;
    return;
  }
  QGraphicsView::mouseReleaseEvent(event);
}

void EditArea::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    deleteSelection();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    cancelModes();
    redraw();
    return;
  }
  QGraphicsView::keyPressEvent(event);
}

// Keys are dropped from the gesture first, so a pending connection cannot refer to a deleted
// symbol; the selection is emptied before change, so the undo record holds an empty selection.
void EditArea::deleteSelection() {
  if (selection_.empty()) return;
  const std::vector<SymbolKey> doomed = selection_;
  for (SymbolKey k : doomed) gesture_.Forget(k);
  selection_.clear();
  change([&] { DeleteSymbols(host_.Scheme(), doomed); });
}

// A failure while saving the clipboard is shown as an error message rather than propagated.
void EditArea::copySelection() {
  if (selection_.empty()) return;
  try {
    SaveClipboard(host_.Scheme(), layer_, selection_, host_.Context().ClipboardPath);
  } catch (const std::exception& e) {
    QtPrompt(this).Error(e.what());
  }
}

void EditArea::cutSelection() {
  copySelection();
  deleteSelection();
}

void EditArea::alignToGrid() {
  const std::vector<SymbolKey> keys = selection_;
  change([&] { AlignToGrid(host_.Scheme(), keys, host_.Grid()); });
}

// Aligns to the symbol under the last right click when there was one, else to the first selected.
void EditArea::alignSides(bool horizontal) {
  if (selection_.size() < 2) return;
  const std::vector<SymbolKey> keys = selection_;
  const SymbolKey reference = reference_ != kNoSymbol ? reference_ : keys.front();
  change([&] { AlignSides(host_.Scheme(), keys, reference, horizontal); });
}

// Needs at least three symbols, as two are always equally spaced.
void EditArea::spaceEqually(bool horizontal) {
  if (selection_.size() < 3) return;
  const std::vector<SymbolKey> keys = selection_;
  change([&] { SpaceEqually(host_.Scheme(), keys, horizontal); });
}

void EditArea::findTarget() {
  if (selection_.size() != 1 || !host_.FindTarget) return;
  if (const TSymbol* s = FindByKey(host_.Scheme(), selection_.front())) host_.FindTarget(s->SymbolName);
}

void EditArea::findShortcuts() {
  if (selection_.size() != 1 || !host_.FindShortcuts) return;
  if (const TSymbol* s = FindByKey(host_.Scheme(), selection_.front())) host_.FindShortcuts(s->SymbolName);
}

// A standard law opens its law page through the host; other roles open the information dialog only
// when that role has a caption.
void EditArea::showInformation() {
  if (selection_.size() != 1) return;
  const TMathematicalEquation* equation = AsEquation(FindReaction(host_.Scheme(), selection_.front()));
  if (!equation) return;
  if (equation->Role == EquationRole::StandardLaw) {
    if (host_.OpenLawPage) host_.OpenLawPage(equation->SymbolType);
    return;
  }
  if (InformationDialog::Caption(equation->Role).isEmpty()) return;
  InformationDialog dialog(host_.Scheme(), *equation, this);
  dialog.exec();
}

// Starts placing the standard "Shortcut" entry aimed at the selected reactant, which must not
// itself be a shortcut.
void EditArea::createShortcut() {
  const DocumentContext context = host_.Context();
  if (selection_.size() != 1 || !context.Libraries) return;
  const TReactant* target = FindReactant(host_.Scheme(), selection_.front());
  const TLibraryEntry* entry = context.Libraries->Standard.Find("Shortcut");
  if (!target || AsShortcut(target) || !entry) return;
  startPlacement(*entry, target->Key);
}

// Right-clicking an unselected symbol selects it alone; its key is kept in reference_ for the
// align actions.
void EditArea::contextMenuEvent(QContextMenuEvent* event) {
  const QPointF point = mapToScene(event->pos());
  QGraphicsItem* item = itemAt(point);
  reference_ = kNoSymbol;
  if (item) {
    const SymbolKey key = static_cast<SymbolKey>(item->data(0).toULongLong());
    reference_ = key;
    if (std::find(selection_.begin(), selection_.end(), key) == selection_.end()) setSelection({key});
  }
  QMenu menu(this);
  const bool any = !selection_.empty();
  menu.addAction("Cut", this, &EditArea::cutSelection)->setEnabled(any);
  menu.addAction("Copy", this, &EditArea::copySelection)->setEnabled(any);
  menu.addAction("Paste", this, &EditArea::startPaste);
  menu.addAction("Delete", this, &EditArea::deleteSelection)->setEnabled(any);
  menu.addAction("Select All", this, &EditArea::selectAll);
  menu.addSeparator();
  menu.addAction("Align to Grid", this, &EditArea::alignToGrid)->setEnabled(any);
  menu.addAction("Align Horizontal Sides", this, [this] { alignSides(true); })->setEnabled(selection_.size() > 1);
  menu.addAction("Align Vertical Sides", this, [this] { alignSides(false); })->setEnabled(selection_.size() > 1);
  menu.addAction("Horizontal Space Equally", this, [this] { spaceEqually(true); })->setEnabled(selection_.size() > 2);
  menu.addAction("Vertical Space Equally", this, [this] { spaceEqually(false); })->setEnabled(selection_.size() > 2);
  menu.addSeparator();
  const TReactant* reactant = selection_.size() == 1 ? FindReactant(host_.Scheme(), selection_.front()) : nullptr;
  const bool isShortcut = reactant && AsShortcut(reactant);
  menu.addAction("Create Shortcut", this, &EditArea::createShortcut)->setEnabled(reactant && !isShortcut);
  menu.addAction("Find Target Reactant", this, &EditArea::findTarget)->setEnabled(isShortcut);
  menu.addAction("Find Shortcut", this, &EditArea::findShortcuts)->setEnabled(reactant != nullptr);
  menu.addSeparator();
  const TMathematicalEquation* equation =
      selection_.size() == 1 ? AsEquation(FindReaction(host_.Scheme(), selection_.front())) : nullptr;
  const EquationRole role = equation ? equation->Role : EquationRole::StandardLaw;
  menu.addAction("Reaction Step Information", this, &EditArea::showInformation)
      ->setEnabled(equation && (role == EquationRole::ReactionStep || role == EquationRole::StandardLaw));
  menu.addAction("Algebraic Equation Information", this, &EditArea::showInformation)
      ->setEnabled(equation && role == EquationRole::AlgebraicEquation);
  menu.addAction("Event Information", this, &EditArea::showInformation)->setEnabled(equation && role == EquationRole::Event);
  menu.addSeparator();
  // A user-defined symbol (not a standard law) can become a library entry of its role.
  const bool user = equation && role != EquationRole::StandardLaw && !IsStandardLawType(equation->SymbolType);
  const SymbolKey key = equation ? equation->Key : kNoSymbol;
  const std::pair<const char*, EquationRole> adds[] = {{"Add Reaction Step Library", EquationRole::ReactionStep},
                                                      {"Add Algebraic Equation Library", EquationRole::AlgebraicEquation},
                                                      {"Add Event Library", EquationRole::Event}};
  // One action per role; only the one matching the selected equation's role is enabled, and only
  // when the host can add to a library.
  for (const auto& [text, wanted] : adds)
    menu.addAction(text, this, [this, key] {
          if (host_.AddToLibrary) host_.AddToLibrary(key);
        })->setEnabled(user && role == wanted && host_.AddToLibrary != nullptr);
  menu.exec(event->globalPos());
}

}  // namespace zymo::gui
