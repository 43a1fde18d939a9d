/*
 * Edits a scenario's trace options through widgets laid over a CTraceOptions model. What the user
 * does goes into the model first; ShowModel then brings checks and enabling back from it, while
 * the texts of the edits are written separately. The constructor opens the model before it builds
 * anything, because captions, limits and first values are read from it. OK hands the scenario to
 * the model's Commit and closes the dialog only when that succeeds; otherwise the focus moves to
 * the field the model names.
 */
#include "ui/options/trace_options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/options/dialog_buttons.h"

namespace orc::ui {

using editor::CTraceOptions;
using editor::TraceFile;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Returns the widget with its own type, so it can be created, named and stored in one expression.
template <typename W>
W* Named(W* w, const char* name, const QString& accessible) {
  w->setObjectName(name);
  w->setAccessibleName(accessible);
  return w;
}

}  // namespace

// Builds one row and returns it by value. The constructor has to store it in the member that
// matches `which`, since the Browse handler reads that member. `name` is the stem of the object
// names: "traceFile" names the edit, "traceFileLabel" the label and "traceFileBrowse" the button.
TraceOptionsDialog::FileRow TraceOptionsDialog::MakeFileRow(TraceFile which, const char* name,
                                                            const editor::Label& labelModel) {
  FileRow row{which, nullptr, nullptr, nullptr};
  row.label = new QLabel(Q(labelModel.text), this);
  row.label->setObjectName(QString(name) + "Label");
  row.edit = Named(new QLineEdit(this), name, Q(labelModel.text).remove(':'));
  row.edit->setMinimumWidth(320);
  row.label->setBuddy(row.edit);
  // The rows share one button caption, so the accessible name adds the row's own label, without
  // its colon, to tell them apart.
  row.browse = Named(new QPushButton(Q(model_.browseTrace.text), this), (QString(name) + "Browse").toUtf8().constData(),
                     "Browse " + Q(labelModel.text).remove(':'));
  // Push buttons in a QDialog are auto-default; left so, Enter in an edit could press Browse
  // instead of OK.
  row.browse->setAutoDefault(false);
  // File names are checked (length included) by OK, so that a long chosen path is refused
  // with a message rather than cut silently by the edit.
  connect(row.edit, &QLineEdit::textEdited, this,
          [this, which](const QString& text) { model_.Field(which).text = text.toStdString(); });
  // The row is looked up among the members at the click and not captured, because the local `row`
  // is gone by then.
  connect(row.browse, &QPushButton::clicked, this, [this, which] {
    Browse(which == TraceFile::Generator ? generator_ : which == TraceFile::Answering ? answering_ : trace_);
  });
  return row;
}

TraceOptionsDialog::TraceOptionsDialog(scenario::Scenario& scenario, MessageSink& sink, QWidget* parent)
    : QDialog(parent), scenario_(scenario), sink_(sink) {
  model_.Open(scenario.trace);
  setObjectName("traceOptionsDialog");
  setWindowTitle(Q(model_.title));

  autoSave_ = Named(new QCheckBox(editor::kAutoSaveText, this), "autoSave", editor::kAutoSaveText);
  oneFile_ = Named(new QRadioButton(editor::kOneFileText, this), "oneFile", editor::kOneFileText);
  twoFiles_ = Named(new QRadioButton(editor::kTwoFilesText, this), "twoFiles", editor::kTwoFilesText);
  auto* radios = new QButtonGroup(this);
  radios->addButton(oneFile_);
  radios->addButton(twoFiles_);
  trace_ = MakeFileRow(TraceFile::One, "traceFile", model_.traceFileLabel);
  generator_ = MakeFileRow(TraceFile::Generator, "generatorFile", model_.generatorFileLabel);
  answering_ = MakeFileRow(TraceFile::Answering, "answeringFile", model_.answeringFileLabel);
  periodLabel_ = new QLabel(Q(model_.periodLabel.text), this);
  periodLabel_->setObjectName("periodLabel");
  period_ = Named(new QLineEdit(this), "period", "Periodic save Trace (seconds)");
  period_->setMaxLength(static_cast<int>(model_.period.maxChars));
  // The star also accepts an empty text, so the field can be cleared before a new number is typed.
  period_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), period_));
  period_->setFixedWidth(period_->fontMetrics().horizontalAdvance("0000") + 16);
  periodLabel_->setBuddy(period_);
  auto* note = new QLabel(Q(model_.note.text), this);
  note->setObjectName("note");
  QDialogButtonBox* buttons = OkCancelButtons(this);

  // The file rows sit indented under their radio, as the choice they belong to.
  auto* grid = new QGridLayout;
  grid->setColumnMinimumWidth(0, 20);
  grid->setColumnStretch(2, 1);
  int r = 0;
  grid->addWidget(autoSave_, r++, 0, 1, 4);
  grid->addWidget(oneFile_, r++, 0, 1, 4);
  // The null entry marks where the second radio goes. The grid rows come out as 0 auto save, 1 one
  // file, 2 trace, 3 two files, 4 generator, 5 answering and 6 period.
  for (const FileRow* row : std::initializer_list<const FileRow*>{&trace_, nullptr, &generator_, &answering_}) {
    if (row == nullptr) {
      grid->addWidget(twoFiles_, r++, 0, 1, 4);
      continue;
    }
    grid->addWidget(row->label, r, 1);
    grid->addWidget(row->edit, r, 2);
    grid->addWidget(row->browse, r++, 3);
  }
  auto* periodRow = new QHBoxLayout;
  periodRow->addWidget(periodLabel_);
  periodRow->addWidget(period_);
  periodRow->addStretch(1);
  grid->addLayout(periodRow, r++, 0, 1, 4);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addSpacing(6);
  top->addWidget(note);
  top->addWidget(buttons);

  // Tab order: the order of the inputs, then OK and Cancel.
  QWidget* order[] = {autoSave_,        oneFile_,          trace_.edit,       trace_.browse,
                      twoFiles_,        generator_.edit,   generator_.browse, answering_.edit,
                      answering_.browse, period_,          buttons->button(QDialogButtonBox::Ok),
                      buttons->button(QDialogButtonBox::Cancel)};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  connect(autoSave_, &QCheckBox::toggled, this, [this](bool on) {
    model_.SetAutoSave(on);
    ShowModel();
  });
  // A choice toggles both radios. The one going off is ignored, so the model is changed once per
  // choice.
  connect(oneFile_, &QRadioButton::toggled, this, [this](bool on) {
    if (!on) return;
    model_.SelectOneFile(true);
    ShowModel();
  });
  connect(twoFiles_, &QRadioButton::toggled, this, [this](bool on) {
    if (!on) return;
    model_.SelectOneFile(false);
    ShowModel();
  });
  // When the model keeps something other than what was typed, the edit is set back to the model's
  // text. setText does not emit textEdited, so the handler does not call itself.
  connect(period_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.TypePeriod(text.toStdString());
    if (Q(model_.period.text) != text) period_->setText(Q(model_.period.text));
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &TraceOptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TraceOptionsDialog::reject);

  // The handlers are already connected, but setText emits no textEdited, so this first fill is not
  // written back into the model.
  for (const FileRow* row : {&trace_, &generator_, &answering_}) row->edit->setText(Q(model_.Field(row->which).text));
  period_->setText(Q(model_.period.text));
  ShowModel();
  autoSave_->setFocus();
}

// Checks and enabling follow the model after every change; the texts belong to the edits.
void TraceOptionsDialog::ShowModel() {
  // Without the blockers, setChecked would emit toggled, and the handlers would change the model
  // and call ShowModel again from inside this call.
  const QSignalBlocker b1(autoSave_), b2(oneFile_), b3(twoFiles_);
  autoSave_->setChecked(model_.autoSave.checked);
  // An exclusive group refuses to uncheck its checked button. Going from one file to two, this
  // call leaves oneFile_ checked, and checking twoFiles_ on the next line is what clears it.
  oneFile_->setChecked(model_.oneFileRadio.checked);
  twoFiles_->setChecked(model_.twoFilesRadio.checked);
  oneFile_->setEnabled(model_.oneFileRadio.enabled);
  twoFiles_->setEnabled(model_.twoFilesRadio.enabled);
  // Ties each row of widgets to its label and browse states in the model; the edit's state is
  // found through Field(which).
  const struct {
    const FileRow& row;
    const editor::Label& label;
    const editor::Label& browse;
  } rows[] = {{trace_, model_.traceFileLabel, model_.browseTrace},
              {generator_, model_.generatorFileLabel, model_.browseGenerator},
              {answering_, model_.answeringFileLabel, model_.browseAnswering}};
  for (const auto& x : rows) {
    x.row.label->setEnabled(x.label.enabled);
    x.row.edit->setEnabled(model_.Field(x.row.which).enabled);
    x.row.browse->setEnabled(x.browse.enabled);
  }
  periodLabel_->setEnabled(model_.periodLabel.enabled);
  period_->setEnabled(model_.period.enabled);
}

// The chooser is given the model's setup and start path, and an empty answer leaves model and edit
// untouched. The edit shows what the model holds after BrowseResult, not the chosen path directly.
// Since setText emits no textEdited, the model has to be told first.
void TraceOptionsDialog::Browse(const FileRow& row) {
  const QString start = Q(model_.BrowseStart(row.which));
  const QString chosen = chooser_(this, model_.BrowseSetup(row.which), start);
  if (chosen.isEmpty()) return;
  model_.BrowseResult(row.which, chosen.toStdString());
  row.edit->setText(Q(model_.Field(row.which).text));
}

// Selects the whole text of the refused field, so that typing replaces it. With Focus::None the
// focus stays where it is.
void TraceOptionsDialog::FocusRefused() {
  QLineEdit* edit = nullptr;
  switch (model_.FocusAfterRefusal()) {
    case CTraceOptions::Focus::Period:
      edit = period_;
      break;
    case CTraceOptions::Focus::TraceFile:
      edit = trace_.edit;
      break;
    case CTraceOptions::Focus::GeneratorFile:
      edit = generator_.edit;
      break;
    case CTraceOptions::Focus::AnsweringFile:
      edit = answering_.edit;
      break;
    case CTraceOptions::Focus::None:
      return;
  }
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
}

// A failed Commit returns before QDialog::accept, so the dialog stays open with the user's entries
// still in it.
void TraceOptionsDialog::accept() {
  if (!model_.Commit(scenario_, &sink_)) {
    FocusRefused();
    return;
  }
  QDialog::accept();
}

// QDialog also comes here for Escape and for the window's close button, so the model's Cancel runs
// for those as well as for the Cancel button.
void TraceOptionsDialog::reject() {
  model_.Cancel();
  QDialog::reject();
}

// exec gives Accepted only through accept(), hence only after a Commit that succeeded.
bool RunTraceOptionsDialog(QWidget* parent, scenario::Scenario& scenario, MessageSink& sink) {
  TraceOptionsDialog dialog(scenario, sink, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace orc::ui
