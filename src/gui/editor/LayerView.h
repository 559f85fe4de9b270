#pragma once
#include <QGraphicsView>

#include "model/ReactionScheme.h"

namespace zymo::gui {

// One layer of the scheme drawn read-only: symbols in their kind colours with
// their names, arrows from substrates to steps to products, dashed lines from
// modifiers and switchers.
class LayerView : public QGraphicsView {
  Q_OBJECT
 public:
  explicit LayerView(QWidget* parent = nullptr);
  void ShowLayer(const TReactionScheme& scheme, int layer);
  int SymbolCount() const { return symbols_; }

 private:
  QGraphicsScene scene_;
  int symbols_ = 0;
};

}  // namespace zymo::gui
