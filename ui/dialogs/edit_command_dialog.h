#pragma once
// The Insert/Modify command line dialog: a window over CEditCommand. The three steps stand in
// their group boxes; the page of the selected command is a PageWidget; OK follows the page's
// OK state and Enter commits as the model says. On OK the dialog applies the edit to the part
// it was opened on.

#include <QDialog>

#include <cstdint>
#include <functional>

#include "editor/edit_command.h"
#include "ui/dialogs/message_box_sink.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orc::ui {

class PageWidget;

class EditCommandDialog : public QDialog {
 public:
  // Messages of the dialog and its pages appear as message boxes over the dialog; those of
  // applying the edit (a part that is full) go to `applySink` (null: over the dialog too).
  EditCommandDialog(QWidget* parent, scenario::ScenarioPart& part, editor::EditMode mode,
                    int32_t lineIndex, MessageSink* applySink = nullptr);
  ~EditCommandDialog() override;

  // False when the line index is no position of the part (the dialog must not be shown).
  bool IsOpen() const { return open_; }
  // The part's list changed: a line was inserted or replaced.
  bool Changed() const { return changed_; }
  // The end-of-list line took its long prompt (also when no line went in).
  bool PromptSet() const { return promptSet_; }

  // Puts the confirmed (or refused) edit into the part in place of LineEdit::ApplyTo, for a
  // caller whose own model applies edits; returns whether the list changed.
  using Apply = std::function<bool(const editor::LineEdit&)>;
  void SetApply(Apply apply) { apply_ = std::move(apply); }

  editor::CEditCommand& Model() { return model_; }
  PageWidget* Page() const { return page_; }

  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowPage();
  void UpdateOk();
  void Ok();
  void Enter();
  void Finish(const editor::LineEdit& edit);
  bool ApplyEdit(const editor::LineEdit& edit);
  void ChainTabs();
  // A larger page grows the dialog to the right and down: it is moved back within the
  // screen's available area.
  void KeepOnScreen();

  MessageBoxSink sink_;
  editor::CEditCommand model_;
  scenario::ScenarioPart& part_;
  MessageSink* applySink_;
  Apply apply_;
  bool open_ = false;
  bool changed_ = false;
  bool promptSet_ = false;

  QGroupBox* commandGroup_ = nullptr;
  QLabel* listLabel_ = nullptr;
  QComboBox* commandList_ = nullptr;
  QGroupBox* paramGroup_ = nullptr;
  QVBoxLayout* paramLayout_ = nullptr;
  PageWidget* page_ = nullptr;
  QGroupBox* commentGroup_ = nullptr;
  QLabel* commentLabel_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// Opens the dialog modally on `part` and applies what the user confirms. True when the
// part's list changed (the caller marks the scenario modified and redraws); the end-of-list
// prompt may change without a line going in (see EditCommandDialog::PromptSet).
bool RunInsertModifyDialog(QWidget* parent, scenario::ScenarioPart& part, int32_t lineIndex,
                           editor::EditMode mode, MessageSink& sink);

}  // namespace orc::ui
