#pragma once
// The find bar of a part window: finds a text in the rows of the scenario view or of the
// results view, as the rows read, while it is typed. The row found becomes the selection
// and is scrolled into view.

#include <QPointer>
#include <QWidget>

class QAbstractItemView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace orc::ui {

class FindBar : public QWidget {
  Q_OBJECT
 public:
  explicit FindBar(bool generator, QWidget* parent = nullptr);

  // Shows the bar for the rows of `view`, the focus in the field, its text kept and selected.
  void Open(QAbstractItemView* view);
  // Hides the bar; the focus goes back to the view searched.
  void Close();
  // The next or the previous row holding the text, from the caret row, past the end round
  // to the other end; false when no row holds it.
  bool Next();
  bool Previous();

  QAbstractItemView* Target() const { return target_; }
  QLineEdit* Field() const { return field_; }
  QLabel* Status() const { return status_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // From row `from` (included) on by `step`, wrapping once round the rows.
  bool Find(int from, int step);
  int CaretRow() const;
  bool Searchable(int row) const;
  void Select(int row);

  QPointer<QAbstractItemView> target_;
  QLineEdit* field_;
  QToolButton* previous_;
  QToolButton* next_;
  QCheckBox* match_case_;
  QLabel* status_;
  QToolButton* close_;
};

}  // namespace orc::ui
