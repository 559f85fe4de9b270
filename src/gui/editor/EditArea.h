#pragma once
#include <QGraphicsView>
#include <functional>
#include <optional>
#include <vector>

#include "model/Connections.h"
#include "model/ReactionSchemeDocument.h"
#include "model/ReactionScheme.h"
#include "model/SymbolLibraries.h"

namespace zymo::gui {

// What the edit area needs from the main window.
struct EditHost {
  std::function<TReactionScheme&()> Scheme;
  std::function<void(const std::vector<SymbolKey>& selection)> RecordUndo;  // before every change
  std::function<void()> Changed;                                           // after every change
  std::function<void(const QString&)> Status;
  std::function<bool()> Snap;
  std::function<int()> Grid;
  std::function<bool()> GridVisible;
  // Libraries, prompt and clipboard path for placing, pasting and copying.
  std::function<DocumentContext()> Context;
  // Find Target Reactant / Find Shortcut for a symbol name (they may switch layers).
  std::function<void(const std::string& name)> FindTarget;
  std::function<void(const std::string& name)> FindShortcuts;
  // The documentation page of a standard law (its SymbolType).
  std::function<void(const std::string& law)> OpenLawPage;
  // Whether shown shortcuts are lit in this phase of their blink (unset: always).
  std::function<bool()> ShortcutsLit;
  // Any press in the area (ends the showing of shortcuts).
  std::function<void()> Pressed;
  // The property sheet's command guard: false keeps the command from running.
  std::function<bool()> CheckEdits;
  // The selection changed (the property sheet follows it).
  std::function<void(const std::vector<SymbolKey>& selection)> SelectionChanged;
  // The add-to-library commands for a user-defined equation symbol.
  std::function<void(SymbolKey)> AddToLibrary;
};

// One layer's edit area: draws the symbols with their buttons and connections,
// places symbols from templates, connects by two clicks on the buttons, selects,
// moves, deletes, copies and pastes.
class EditArea : public QGraphicsView {
  Q_OBJECT
 public:
  EditArea(EditHost host, int layer, QWidget* parent = nullptr);
  void setLayer(int layer) { layer_ = layer; }
  int layer() const { return layer_; }
  // Redraws the layer from the model.
  void redraw();

  // Placement: the next left click places `count` symbols of the template (a
  // shortcut needs its target); a right click cancels.
  void startPlacement(const TLibraryEntry& entry, SymbolKey shortcutTarget = kNoSymbol);
  void startPaste();
  bool placing() const { return placement_.has_value() || pasting_; }
  void cancelModes();

  const std::vector<SymbolKey>& selection() const { return selection_; }
  void setSelection(std::vector<SymbolKey> keys);
  void selectAll();
  void deleteSelection();
  void copySelection();
  void cutSelection();
  void alignToGrid();
  void alignSides(bool horizontal);
  void spaceEqually(bool horizontal);
  void createShortcut();
  void findTarget();
  void findShortcuts();
  // The information command for the only selected equation symbol: the information
  // window of a user-defined type, the documentation page of a standard law.
  void showInformation();
  // The grab handle that resizes the only selected symbol.
  QPointF resizeHandleCentre() const;

  // Clicks in scene coordinates, as the mouse gives them (tests use these too).
  void clickAt(QPointF scenePoint, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  QPointF buttonCentre(SymbolKey key, int role, int slot = 0) const;
  // The hint text of the symbol under a scene point ("" for none).
  QString hintAt(QPointF scenePoint);
  ConnectionGesture& gesture() { return gesture_; }
  const ConnectionGesture& gesture() const { return gesture_; }

 protected:
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // The symbol hint: the symbol's lines as a tooltip while the scheme shows hints.
  bool viewportEvent(QEvent* event) override;

 private:
  void place(QPointF point, int count);
  void change(const std::function<void()>& edit);
  // Placement and paste: the status text, the cross pointer kept inside the area.
  void beginPointerMode(int margin);
  void endPointerMode();
  QGraphicsItem* itemAt(QPointF point) const;

  EditHost host_;
  int layer_;
  QGraphicsScene scene_;
  std::vector<SymbolKey> selection_;
  std::vector<SymbolKey> reportedSelection_;
  QRectF extent_;  // the scene's rectangle, grown to hold every drawing so far
  ConnectionGesture gesture_;
  std::optional<TLibraryEntry> placement_;
  SymbolKey shortcutTarget_ = kNoSymbol;
  bool pasting_ = false;
  std::optional<QPointF> dragStart_;
  QPoint dragApplied_;         // offset already applied to the model during a drag
  bool dragRecorded_ = false;  // the drag's undo snapshot is taken
  bool resizing_ = false;
  bool grabbing_ = false;
  int confineMargin_ = 0;
  QPointF dragLast_;
  SymbolKey reference_ = kNoSymbol;  // the symbol the context menu was opened on
};

}  // namespace zymo::gui
