#pragma once
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <functional>

#include "model/LibraryDefinitions.h"

namespace zymo::gui {

// "Define Reaction Step", "Define Algebraic Equation" or "Define Event" in one
// of three modes. Ok runs the checks (a failure focuses its field); the
// caller stores the accepted definition.
class DefinitionDialog : public QDialog {
  Q_OBJECT
 public:
  // `placedOfType` tells whether the scheme holds symbols of a type (the
  // question before their types are time-stamped).
  DefinitionDialog(const TLibraryDefinition& initial, DefineMode mode, const TSymbolLibraries& libraries,
                   std::function<bool(const std::string&)> placedOfType, QWidget* parent = nullptr);
  void accept() override;

  const TLibraryDefinition& Definition() const { return definition_; }
  const std::vector<std::string>& ParameterNames() const { return names_; }
  // Yes to the question: the placed symbols of the type get time-stamped types.
  bool RenamePlaced() const { return renamePlaced_; }

  QLineEdit* Name() const { return name_; }
  QLineEdit* DefaultName() const { return defaultName_; }
  QSpinBox* Substrates() const { return substrates_; }
  QSpinBox* Modifiers() const { return modifiers_; }
  QSpinBox* Parameters() const { return parameters_; }
  QLineEdit* Equation() const { return equation_; }
  // The hint under the equation: the slot letters the counts allow.
  QLabel* SlotLetters() const { return slotLetters_; }
  QLineEdit* Trigger() const { return trigger_; }
  QLineEdit* Else() const { return else_; }
  QLineEdit* Delay() const { return delay_; }
  QLineEdit* PriorityText() const { return priorityText_; }
  QCheckBox* Switch() const { return switch_; }

 private:
  TLibraryDefinition Read() const;
  QWidget* Field(DefinitionField f) const;
  void executeChanged();
  TLibraryDefinition definition_, opened_;
  DefineMode mode_;
  const TSymbolLibraries& libraries_;
  std::function<bool(const std::string&)> placedOfType_;
  std::vector<std::string> names_;
  bool renamePlaced_ = false;
  QLineEdit *name_ = nullptr, *defaultName_ = nullptr, *equation_ = nullptr, *trigger_ = nullptr, *else_ = nullptr,
            *delay_ = nullptr, *priorityText_ = nullptr;
  QSpinBox *substrates_ = nullptr, *modifiers_ = nullptr, *parameters_ = nullptr, *priority_ = nullptr;
  QLabel* slotLetters_ = nullptr;
  QComboBox *stochasticity_ = nullptr, *execute_ = nullptr;
  QCheckBox *switch_ = nullptr, *stateBefore_ = nullptr, *useValues_ = nullptr, *persistent_ = nullptr;
};

// A library manager: the entries' types with New, Modify, Delete and Ok.
class LibraryManagerDialog : public QDialog {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<std::vector<std::string>()> Entries;
    std::function<void(DefineMode mode, const std::string& type)> Define;  // New or Modify
    std::function<bool(const std::string& type)> Delete;                    // after the question
  };
  LibraryManagerDialog(LibraryKind kind, Hooks hooks, QWidget* parent = nullptr);
  QListWidget* List() const { return list_; }
  QPushButton* ModifyButton() const { return modify_; }
  QPushButton* DeleteButton() const { return delete_; }
  void refresh();

 private:
  LibraryKind kind_;
  Hooks hooks_;
  QListWidget* list_;
  QPushButton *modify_, *delete_;
};

// The manager's caption for a library ("Reaction Step Library Manager", ...).
QString ManagerCaption(LibraryKind kind);

}  // namespace zymo::gui
