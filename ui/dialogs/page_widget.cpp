/*
 * Keeps a page of input widgets in step with an editor::ParameterPage, which holds the real
 * values. A user action goes to the page first; Refresh then copies the page's groups and fields
 * back into the widgets, and the owner's callback runs last. The flag mirroring_ marks the times
 * when the code itself changes widgets, so that those changes are not taken for user input. The
 * page's revision number lets Refresh skip work when nothing has changed.
 */
#include "ui/dialogs/page_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>

#include <algorithm>

#include "ui/dialogs/page_widget_parts.h"

namespace orc::ui {

using editor::FieldGroup;
using editor::FieldKind;
using editor::FieldValue;
using editor::PageField;
using page_parts::Q;
using page_parts::Spoken;

namespace {

// A single chooser shared by all pages; while it is empty, RunChooser falls back to QFileDialog.
FileChooser& Chooser() {
  static FileChooser chooser;
  return chooser;
}

// An empty result means that nothing was chosen.
QString RunChooser(QWidget* parent, const editor::FileChooserSetup& setup, const QString& start) {
  if (Chooser()) return Chooser()(parent, setup, start);
  QFileDialog dialog(parent, QString::fromUtf8(setup.title));
  dialog.setObjectName("fileChooser");
  dialog.setFileMode(QFileDialog::AnyFile);
  // With AnyFile the user may name a file that does not exist yet, and an existing one is accepted
  // without a question about overwriting.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(NameFilters(setup.filter));
  QString ext = QString::fromUtf8(setup.defaultExt);
  if (ext.startsWith('.')) ext.remove(0, 1);
  dialog.setDefaultSuffix(ext);
  if (!start.isEmpty()) dialog.selectFile(start);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

// Turns pairs of name and pattern separated by "|" into Qt filters. "Text|*.txt;*.log|All
// (*.*)|*.*||" gives "Text (*.txt *.log)" and "All (*.*)": a name that already has a parenthesis
// is kept as it is, and an empty name ends the list.
QStringList NameFilters(const char* filter) {
  const QStringList parts = QString::fromUtf8(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString pattern = parts[i + 1];
    pattern.replace(';', ' ');
    out << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + pattern + ")");
  }
  return out;
}

PageWidget::PageWidget(editor::ParameterPage& page, QWidget* parent) : QWidget(parent), page_(page) {
  setObjectName("parameterPage");
  setAccessibleName("Parameters");
  Build();
  // Forced, so that the widgets are filled whatever the page's revision is.
  Refresh(true);
}

PageWidget::~PageWidget() {
  // The fields are deleted after this object's members: they must not reach it any more.
  for (const auto& [widget, bound] : byWidget_) const_cast<QWidget*>(widget)->removeEventFilter(this);
}

void PageWidget::SetFileChooser(FileChooser chooser) { Chooser() = std::move(chooser); }

// Labels are left out and a radio group contributes each of its buttons; the order is that of
// bound_, which the dialog uses for its tab order.
std::vector<QWidget*> PageWidget::Inputs() const {
  std::vector<QWidget*> out;
  for (const auto& b : bound_) {
    if (b->kind == FieldKind::Label) continue;
    if (b->kind == FieldKind::RadioGroup) {
      out.insert(out.end(), b->radios.begin(), b->radios.end());
    } else {
      out.push_back(b->input);
    }
  }
  return out;
}

std::string PageWidget::FieldOf(const QWidget* w) const {
  auto it = byWidget_.find(w);
  return it != byWidget_.end() ? it->second->id : std::string();
}

void PageWidget::Set(const std::string& id, const FieldValue& value) {
  if (mirroring_) return;
  // A refused value forces the refresh, because the widget then shows something the page does not
  // hold, even if the revision stayed the same.
  AfterUserAction(!page_.SetValue(id, value));
}

void PageWidget::EditText(Bound& b, const QString& text) {
  if (mirroring_) return;
  const bool ok = page_.SetValue(b.id, FieldValue::Text(text.toStdString()));
  if (!ok) {
    // The page refused the keystroke: the field goes back to the page's text, the cursor
    // to where it stood before.
    auto* edit = static_cast<QLineEdit*>(b.input);
    const int cursor = edit->cursorPosition();
    std::string before;
    for (const PageField& f : page_.Fields()) {
      if (f.id == b.id) before = f.value.text;
    }
    const QString restored = Q(before);
    // The length difference tells how far the refused edit moved the cursor. Typing x into "123"
    // after the 2 gives "12x3" with the cursor at 3; shift is 1, so it returns to 2. A refused
    // deletion makes shift negative and moves the cursor forward again.
    const int shift = static_cast<int>(text.size()) - static_cast<int>(restored.size());
    mirroring_ = true;
    edit->setText(restored);
    edit->setCursorPosition(std::clamp(cursor - shift, 0, static_cast<int>(restored.size())));
    mirroring_ = false;
  }
  AfterUserAction(!ok);
}

// A button without a chooser is passed straight to the page. One with a chooser first asks for a
// file, starting from the text of its target field if that is a line edit, and a cancelled choice
// leaves the page untouched.
void PageWidget::PressButton(Bound& b) {
  if (b.chooser == nullptr) {
    AfterUserAction(!page_.Press(b.id));
    return;
  }
  QString start;
  if (auto it = byId_.find(b.target); it != byId_.end()) {
    if (auto* edit = qobject_cast<QLineEdit*>(it->second->input)) start = edit->text();
  }
  const QString chosen = RunChooser(window(), *b.chooser, start);
  if (chosen.isEmpty()) return;
  AfterUserAction(!page_.Press(b.id, chosen.toStdString()));
}

void PageWidget::Leave(Bound& b) {
  page_.Leave(b.id);
  if (b.scrollEndOnLeave) {
    // Puts the cursor at the end without selecting, so a text longer than the field shows its last
    // part.
    if (auto* edit = qobject_cast<QLineEdit*>(b.input)) edit->end(false);
  }
  AfterUserAction(false);
}

bool PageWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    auto it = byWidget_.find(static_cast<QWidget*>(watched));
    // Hiding or disabling the focused widget during Refresh also takes its focus away; the flag
    // keeps that from counting as the user leaving the field.
    if (it != byWidget_.end() && !mirroring_) Leave(*it->second);
  }
  return QWidget::eventFilter(watched, event);
}

void PageWidget::AfterUserAction(bool refused) {
  Refresh(refused);
  if (onChanged_) onChanged_();
}

// Groups are updated before fields. Without force, an unchanged revision returns at once, so a
// caller whose widget may differ from the page must pass true.
void PageWidget::Refresh(bool force) {
  const uint64_t revision = page_.Revision();
  if (!force && revision == revision_) return;
  revision_ = revision;
  mirroring_ = true;
  for (const FieldGroup& g : page_.Groups()) {
    auto it = containers_.find(g.id);
    if (it == containers_.end()) continue;
    auto* box = static_cast<QGroupBox*>(it->second->widget);
    if (box->title() != Q(g.title)) {
      box->setTitle(Q(g.title));
      box->setAccessibleName(Spoken(g.title));
    }
    box->setEnabled(g.enabled);
    box->setVisible(g.visible);
  }
  for (const PageField& f : page_.Fields()) {
    auto it = byId_.find(f.id);
    if (it != byId_.end()) Mirror(*it->second, f);
  }
  mirroring_ = false;
}

// Copies one field's state into its widgets. Signals of the input are blocked meanwhile, so
// setting a value does not report an edit.
void PageWidget::Mirror(Bound& b, const PageField& f) {
  const QSignalBlocker block(b.input);
  if (b.caption != nullptr) {
    if (b.caption->text() != Q(f.caption)) b.caption->setText(Q(f.caption));
    b.caption->setEnabled(f.enabled);
    b.caption->setVisible(f.visible);
  }
  if (b.unit != nullptr) {
    if (b.unit->text() != Q(f.unit)) b.unit->setText(Q(f.unit));
    b.unit->setEnabled(f.enabled);
    b.unit->parentWidget()->setVisible(f.visible);
  }
  b.input->setEnabled(f.enabled);
  b.input->setVisible(f.visible);
  // Starting from the normal palette each time lets the red disappear once the page no longer asks
  // for it.
  QPalette palette = b.normal;
  if (f.red) palette.setColor(QPalette::Text, Qt::red);
  if (b.input->palette() != palette) b.input->setPalette(palette);

  switch (f.kind) {
    case FieldKind::CheckBox:
      static_cast<QCheckBox*>(b.input)->setChecked(f.value.checked);
      break;
    case FieldKind::RadioGroup:
      // An exclusive QButtonGroup does not let its checked button be unchecked, and an index of -1
      // matches no button, so the rule is lifted for the loop and restored afterwards.
      b.buttons->setExclusive(false);  // lets "none chosen" be shown too
      for (size_t i = 0; i < b.radios.size(); ++i) {
        const QSignalBlocker radioBlock(b.radios[i]);
        b.radios[i]->setChecked(static_cast<int>(i) == f.value.index);
        b.radios[i]->setEnabled(f.enabled);
      }
      b.buttons->setExclusive(true);
      break;
    case FieldKind::List: {
      QStringList items;
      for (const std::string& s : f.items) items << Q(s);
      if (auto* combo = qobject_cast<QComboBox*>(b.input)) {
        // Refilled only when the items differ from the copy kept in b.items, since a refill would
        // lose the scroll position; the copy is therefore updated after these comparisons.
        if (b.items != f.items) {
          combo->clear();
          combo->addItems(items);
        }
        combo->setCurrentIndex(f.value.index);
      } else if (auto* list = qobject_cast<QListWidget*>(b.input)) {
        if (b.items != f.items) {
          list->clear();
          list->addItems(items);
          list->scrollToTop();
        }
        if (f.value.index < 0) {
          list->setCurrentRow(-1);
          list->clearSelection();
        } else {
          list->setCurrentRow(f.value.index);
        }
      }
      b.items = f.items;
      break;
    }
    case FieldKind::Number:
    case FieldKind::Text:
    case FieldKind::IpAddress: {
      auto* edit = static_cast<QLineEdit*>(b.input);
      // setText moves the cursor to the end, so an equal text is left alone and the user can go on
      // typing in the middle.
      if (edit->text() != Q(f.value.text)) edit->setText(Q(f.value.text));
      break;
    }
    case FieldKind::Date:
      static_cast<QDateEdit*>(b.input)->setDate(QDate(f.value.year, f.value.month, f.value.day));
      break;
    case FieldKind::Time:
      static_cast<QTimeEdit*>(b.input)->setTime(QTime(f.value.hour, f.value.minute, f.value.second));
      break;
    case FieldKind::Button:
      static_cast<QPushButton*>(b.input)->setText(Q(f.caption));
      break;
    case FieldKind::Label: {
      auto* label = static_cast<QLabel*>(b.input);
      if (label->text() != Q(f.caption)) {
        label->setText(Q(f.caption));
        // A wrapped label is laid out narrow: a short note keeps its one line, a long one
        // wraps at a readable width.
        const QFontMetrics fm = label->fontMetrics();
        // With characters averaging 7 pixels the limit is 490: a text 200 pixels wide gets a
        // minimum of 202, one of 900 gets 490 and wraps.
        label->setMinimumWidth(std::min(fm.horizontalAdvance(label->text()) + 2, fm.averageCharWidth() * 70));
      }
      break;
    }
  }
}

}  // namespace orc::ui
