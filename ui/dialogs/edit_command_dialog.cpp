/*
 * Shows a CEditCommand model as a dialog and puts the edit it yields into the scenario part.
 * Choosing a command makes the model switch pages, and ShowPage then replaces the page widget, the
 * tab order and the event filters. OK and Enter each obtain a LineEdit from the model and hand it
 * to Finish, which applies it and either closes the dialog or leaves it open. Field contents live
 * in the model, and the widgets are brought back in line with it after each attempt.
 */
#include "ui/dialogs/edit_command_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialogs/page_widget.h"

namespace orc::ui {

using editor::CEditCommand;
using editor::LineEdit;

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QString StepTitleStyle() {
  const editor::GroupRgb c = editor::kGroupTitleColour;
  return QString("QGroupBox::title { color: rgb(%1, %2, %3); }").arg(c.r).arg(c.g).arg(c.b);
}

QGroupBox* StepGroup(const editor::Label& label, const char* name, QWidget* parent) {
  auto* box = new QGroupBox(Q(label.text), parent);
  box->setObjectName(name);
  box->setAccessibleName(Q(label.text));
  box->setStyleSheet(StepTitleStyle());
  box->setEnabled(label.enabled);
  return box;
}

}  // namespace

// The model reports through sink_, which is declared before it and so outlives it. When Open
// refuses the line index, the constructor returns before creating a single widget and the pointers
// stay null; callers must therefore check IsOpen before showing the dialog.
EditCommandDialog::EditCommandDialog(QWidget* parent, scenario::ScenarioPart& part,
                                     editor::EditMode mode, int32_t lineIndex,
                                     MessageSink* applySink)
    : QDialog(parent), sink_(this), model_(&sink_), part_(part),
      applySink_(applySink != nullptr ? applySink : &sink_) {
  setObjectName("editCommandDialog");
  open_ = model_.Open(mode, lineIndex, part);
  if (!open_) return;
  setWindowTitle(Q(model_.title));
  setAccessibleName(Q(model_.title));

  auto* layout = new QVBoxLayout(this);
  // Ties the dialog's size to the layout's size hint, so it grows and shrinks with the page shown.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  commandGroup_ = StepGroup(model_.commandGroup, "commandGroup", this);
  auto* commandRow = new QHBoxLayout(commandGroup_);
  listLabel_ = new QLabel(Q(model_.listLabel.text), commandGroup_);
  listLabel_->setObjectName("listLabel");
  listLabel_->setEnabled(model_.listLabel.enabled);
  commandList_ = new QComboBox(commandGroup_);
  commandList_->setObjectName("commandList");
  commandList_->setAccessibleName("List of commands");
  // The list is filled and its index set before currentIndexChanged is connected, so this does not
  // reach SelectCommand; the first page comes from the explicit ShowPage at the end.
  for (const std::string& text : model_.Commands()) commandList_->addItem(Q(text));
  commandList_->setMaxVisibleItems(static_cast<int>(model_.Commands().size()));
  commandList_->setCurrentIndex(model_.SelectedIndex());
  commandList_->setEnabled(model_.commandListEnabled);
  listLabel_->setBuddy(commandList_);
  commandRow->addWidget(listLabel_);
  commandRow->addWidget(commandList_, 1);
  layout->addWidget(commandGroup_);

  paramGroup_ = StepGroup(model_.paramGroup, "paramGroup", this);
  paramLayout_ = new QVBoxLayout(paramGroup_);
  layout->addWidget(paramGroup_);

  commentGroup_ = StepGroup(model_.commentGroup, "commentGroup", this);
  auto* commentRow = new QHBoxLayout(commentGroup_);
  commentLabel_ = new QLabel(Q(model_.commentLabel.text), commentGroup_);
  commentLabel_->setObjectName("commentLabel");
  comment_ = new QLineEdit(Q(model_.comment.text), commentGroup_);
  comment_->setObjectName("comment");
  comment_->setAccessibleName("Comments");
  commentLabel_->setBuddy(comment_);
  commentRow->addWidget(commentLabel_);
  commentRow->addWidget(comment_, 1);
  layout->addWidget(commentGroup_);

  auto* buttons = new QDialogButtonBox(this);
  buttons->setObjectName("buttons");
  ok_ = buttons->addButton(QDialogButtonBox::Ok);
  ok_->setObjectName("okButton");
  ok_->setAccessibleName("OK");
  cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
  cancel_->setObjectName("cancelButton");
  cancel_->setAccessibleName("Cancel");
  // Enter is the dialog's own key (see eventFilter); no button takes it by default.
  ok_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  layout->addWidget(buttons);

  connect(commandList_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (model_.SelectCommand(index)) ShowPage();
  });
  // The model may hold something other than what was typed, and the field then takes the model's
  // text. If "abcdef" is held as "abcde", a cursor at 6 is limited to 5. The signal textEdited is
  // not sent for setText, so the correction does not come back here.
  connect(comment_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.comment.Type(text.toStdString());
    const QString held = Q(model_.comment.text);
    if (held != text) {
      const int cursor = std::min(comment_->cursorPosition(), static_cast<int>(held.size()));
      comment_->setText(held);
      comment_->setCursorPosition(cursor);
    }
  });
  connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });

  ShowPage();
}

// The page goes first, while the model it shows still exists: closing the window moves the
// focus, and a field that loses it tells its page.
EditCommandDialog::~EditCommandDialog() { delete page_; }

// Replaces the page widget with one for the model's current page. It runs once from the
// constructor and again whenever SelectCommand reports a change, so each step must also work on a
// dialog that is already visible.
void EditCommandDialog::ShowPage() {
  if (page_ != nullptr) {
    paramLayout_->removeWidget(page_);
    delete page_;
    page_ = nullptr;
  }
  page_ = new PageWidget(*model_.Page(), paramGroup_);
  paramLayout_->addWidget(page_);
  page_->show();  // a layout shows a new child only later, from the event loop
  page_->SetOnChanged([this] { UpdateOk(); });
  // The new page brings new widgets, so the filter goes on all descendants again. Qt does not
  // double a filter installed twice on the same object; it only moves it to the front.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  ChainTabs();
  UpdateOk();
  KeepOnScreen();
}

void EditCommandDialog::KeepOnScreen() {
  // Before it is shown, show() places it on the screen itself.
  if (!isVisible() || screen() == nullptr) return;
  layout()->activate();  // the new page's size, now rather than from the event loop
  const QRect available = screen()->availableGeometry();
  const QRect frame = frameGeometry();
  // Right and bottom edges first; a dialog larger than the screen keeps its top left corner on it.
  QPoint to = frame.topLeft();
  // QRect's right() is the last pixel inside, hence the + 1. On a screen spanning 0 to 1919, a
  // frame 600 wide at x = 1500 moves to 1919 - 600 + 1 = 1320. The outer max comes last so that
  // the left edge wins when the frame does not fit.
  to.setX(std::max(available.left(), std::min(to.x(), available.right() - frame.width() + 1)));
  to.setY(std::max(available.top(), std::min(to.y(), available.bottom() - frame.height() + 1)));
  if (to != frame.topLeft()) move(pos() + (to - frame.topLeft()));
}

// Tab order runs from the command list through the page's inputs to the comment, OK and Cancel. It
// is linked pair by pair and must be rebuilt for each page, as the old inputs are gone.
void EditCommandDialog::ChainTabs() {
  std::vector<QWidget*> chain{commandList_};
  const std::vector<QWidget*> inputs = page_->Inputs();
  chain.insert(chain.end(), inputs.begin(), inputs.end());
  chain.insert(chain.end(), {comment_, ok_, cancel_});
  for (size_t i = 0; i + 1 < chain.size(); ++i) setTabOrder(chain[i], chain[i + 1]);
}

void EditCommandDialog::UpdateOk() { ok_->setEnabled(model_.OkEnabled()); }

void EditCommandDialog::Ok() { Finish(model_.Commit()); }

// The model decides what Enter means, and it is told the field when the focus is in one of the
// page's. If the result is neither an edit nor an end-of-list prompt, the dialog just shows the
// refreshed page and stays open.
void EditCommandDialog::Enter() {
  QWidget* focus = QApplication::focusWidget();
  const std::string field = page_ != nullptr ? page_->FieldOf(focus) : std::string();
  const LineEdit edit = field.empty() ? model_.PressEnter() : model_.PressEnterIn(field);
  if (page_ != nullptr) page_->Refresh();
  UpdateOk();
  if (edit || edit.promptOnEndOfList) Finish(edit);
}

void EditCommandDialog::Finish(const LineEdit& edit) {
  if (!edit) {
    // A refused edit leaves the dialog open; the end-of-list prompt is set all the same.
    promptSet_ |= edit.promptOnEndOfList;
    (void)ApplyEdit(edit);
    if (page_ != nullptr) page_->Refresh();
    UpdateOk();
    return;
  }
  promptSet_ |= edit.promptOnEndOfList;
  // The edit is applied before accept() ends the modal loop, so Changed() is already right when
  // exec() returns.
  changed_ = ApplyEdit(edit);
  accept();
}

bool EditCommandDialog::ApplyEdit(const LineEdit& edit) {
  return apply_ ? apply_(edit) : edit.ApplyTo(part_, applySink_);
}

// The Cancel button, Escape and closing the window all come through here, so the model hears of
// each of them before the dialog closes.
void EditCommandDialog::reject() {
  model_.Cancel();
  QDialog::reject();
}

bool EditCommandDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the keypad carries KeypadModifier, which is masked out; with Shift or Ctrl held the
    // key goes on to the widget. Returning true swallows the key, so neither the field nor QDialog
    // acts on it a second time.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      auto* w = qobject_cast<QWidget*>(watched);
      // An open drop-down list takes Enter for its own choice.
      if (w != nullptr && w->window() == this) {
        Enter();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool RunInsertModifyDialog(QWidget* parent, scenario::ScenarioPart& part, int32_t lineIndex,
                           editor::EditMode mode, MessageSink& sink) {
  // The edit goes into the part while exec() runs, so the caller's sink must stay valid until this
  // returns.
  EditCommandDialog dialog(parent, part, mode, lineIndex, &sink);
  if (!dialog.IsOpen()) return false;
  dialog.exec();
  return dialog.Changed();
}

}  // namespace orc::ui
