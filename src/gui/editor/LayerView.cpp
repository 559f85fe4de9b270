/*
 * Draws one layer of a reaction scheme into the view's own scene. ShowLayer clears the scene and
 * draws each reactant as a circle and each reaction step as a square, at its stored position and
 * size. It records each symbol's centre and radius by key, and only then draws the links, so a
 * step can point at a reactant no matter which was listed first. Links to keys not drawn in this
 * layer are skipped. The scene rect is then fitted to the drawn items.
 */
#include "gui/editor/LayerView.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QGraphicsTextItem>
#include <QPen>
#include <QtMath>
#include <map>

#include "model/ConfigurationDataset.h"

namespace zymo::gui {
namespace {

QColor ToColor(const Rgb& c) { return QColor(c.r, c.g, c.b); }

struct Placed {
  QPointF centre;
  // Half the symbol size. Arrows stop this far from the centre, so they end at the shape's edge.
  double radius = 25;
};

// Trims the line by each shape's radius along the line between centres. For example, centres (0,0)
// and (100,0) with radii 25 give a line from (25,0) to (75,0). Centres under 1 pixel apart draw
// nothing, which avoids dividing by a zero length.
void Arrow(QGraphicsScene& scene, const Placed& from, const Placed& to, const QPen& pen, bool head) {
  QLineF line(from.centre, to.centre);
  if (line.length() < 1) return;
  const QPointF unit = (to.centre - from.centre) / line.length();
  const QPointF start = from.centre + unit * from.radius, end = to.centre - unit * to.radius;
  scene.addLine(QLineF(start, end), pen);
  if (!head) return;
  // The angle is taken with y negated because screen y grows downward. The two head corners lie 10
  // pixels back from the end, π/7 to either side of the line, and the triangle is filled in the
  // pen colour.
  const double angle = std::atan2(-unit.y(), unit.x());
  const QPointF p1 = end - QPointF(std::cos(angle + M_PI / 7) * 10, -std::sin(angle + M_PI / 7) * 10);
  const QPointF p2 = end - QPointF(std::cos(angle - M_PI / 7) * 10, -std::sin(angle - M_PI / 7) * 10);
  scene.addPolygon(QPolygonF({end, p1, p2}), pen, QBrush(pen.color()));
}

}  // namespace

LayerView::LayerView(QWidget* parent) : QGraphicsView(parent) {
  setScene(&scene_);
  setRenderHint(QPainter::Antialiasing);
  setBackgroundBrush(Qt::white);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void LayerView::ShowLayer(const TReactionScheme& scheme, int index) {
  scene_.clear();
  // The count is reset before the range check, so SymbolCount reads 0 after an invalid layer
  // index.
  symbols_ = 0;
  if (index < 0 || static_cast<size_t>(index) >= scheme.Layers.size()) return;
  const TLayer& layer = scheme.Layers[static_cast<size_t>(index)];
  std::map<SymbolKey, Placed> placed;
  auto label = [&](const TSymbol& s, const QColor& colour) {
    auto* text = scene_.addText(QString::fromStdString(s.SymbolName));
    text->setDefaultTextColor(colour);
    const QRectF r = text->boundingRect();
    // The name is centred horizontally under the symbol, using the measured width of the text.
    text->setPos(s.Left + s.SymbolSize / 2.0 - r.width() / 2, s.Top + s.SymbolSize);
  };
  for (const ReactantSymbol& rs : layer.Reactants) {
    const TReactant& r = Base(rs);
    // Shortcut reactants get a 2-pixel outline and a red label, so they stand apart from ordinary
    // reactants.
    const bool shortcut = std::holds_alternative<TShortcut>(rs);
    auto* item = scene_.addEllipse(r.Left, r.Top, r.SymbolSize, r.SymbolSize, QPen(Qt::black, shortcut ? 2 : 1),
                                   QBrush(ToColor(r.Colour)));
    item->setToolTip(QString::fromStdString(r.SymbolType + ": " + r.SymbolName));
    label(r, shortcut ? QColor(255, 0, 0) : Qt::black);
    placed[r.Key] = {QPointF(r.Left + r.SymbolSize / 2.0, r.Top + r.SymbolSize / 2.0), r.SymbolSize / 2.0};
    ++symbols_;
  }
  for (const ReactionSymbol& rs : layer.Reactions) {
    const TReaction& r = Base(rs);
    auto* item = scene_.addRect(r.Left, r.Top, r.SymbolSize, r.SymbolSize, QPen(Qt::black), QBrush(ToColor(r.Colour)));
    item->setToolTip(QString::fromStdString(r.SymbolType + ": " + r.SymbolName));
    label(r, Qt::black);
    placed[r.Key] = {QPointF(r.Left + r.SymbolSize / 2.0, r.Top + r.SymbolSize / 2.0), r.SymbolSize / 2.0};
    ++symbols_;
  }
  const QPen solid(QColor(40, 40, 40), 1.5);
  QPen dashed(QColor(80, 80, 160), 1.2, Qt::DashLine);
  for (const ReactionSymbol& rs : layer.Reactions) {
    const TReaction& r = Base(rs);
    // The step's own key is always present here, because every reaction of the layer was placed in
    // the loop above.
    const Placed& step = placed[r.Key];
    auto from = [&](const std::vector<SymbolKey>& keys, const QPen& pen, bool toStep) {
      for (SymbolKey k : keys)
        if (k != kNoSymbol && placed.count(k)) {
          // Lines into the step get a head only with a solid pen, so dashed modifier and switcher
          // lines have none. Lines from the step out to products always get one.
          if (toStep)
            Arrow(scene_, placed[k], step, pen, pen.style() == Qt::SolidLine);
          else
            Arrow(scene_, step, placed[k], pen, true);
        }
    };
    // Steps that are neither mass action nor equations get a shape and label but no links.
    if (const TMassAction* ma = AsMassAction(&r)) {
      from(ma->Substrates, solid, true);
      from(ma->Products, solid, false);
    } else if (const TMathematicalEquation* eq = AsEquation(&r)) {
      from(eq->Substrates, solid, true);
      from(eq->Modifiers, dashed, true);
      from(eq->Switchers, dashed, true);
      from(eq->Products, solid, false);
    }
  }
  // The rect grows 20 pixels left and up and 40 pixels right and down, leaving room around labels
  // and edge arrows.
  scene_.setSceneRect(scene_.itemsBoundingRect().adjusted(-20, -20, 40, 40));
}

}  // namespace zymo::gui
