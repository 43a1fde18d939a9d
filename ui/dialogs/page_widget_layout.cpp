// Laying the page widget out from the page's description of its groups and fields.
#include "ui/dialogs/page_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>

#include "ui/dialogs/page_widget_parts.h"
#include "ui/dialogs/validated_line_edit.h"

namespace orc::ui {

using editor::FieldGroup;
using editor::FieldKind;
using editor::FieldValue;
using editor::PageField;
using page_parts::kColumns;
using page_parts::Q;
using page_parts::Spoken;

namespace {

// RowsOf() weighs a connection box as one eighth of a row, so this number and the weight there
// must change together.
constexpr int kBoxesPerRow = 8;

// Hand-made layout where the generic one reads badly: a radio button leads the inputs that
// belong to its choice (the Wait kinds, the two periods of Set Specific Parameters).
const std::map<std::string, std::vector<std::vector<std::string>>, std::less<>> kSections = {
    {"kind", {{"date", "time", "onlyTime"}, {"days", "periodTime"}, {"duration"}}},
    {"period", {{"refreshTime"}, {"samplingPeriod"}}},
};

// Pages taller than this (in rows of inputs) are laid out in two columns.
constexpr int kSplitRows = 14;

// An estimate that only steers the column split in Build(); the grids find their real heights
// themselves. Counting in eighths keeps the sums whole: eight connection boxes add up to 8, one
// row, and a radio group of three items weighs 24, three rows.
int RowsOf(const PageField& f) {  // in eighths of a row
  if (f.id.rfind("connection.", 0) == 0) return 1;  // eight boxes to a row
  if (f.kind == FieldKind::RadioGroup) return 8 * static_cast<int>(f.items.size());
  // An open list counts as six rows. A drop-down takes a single one and falls through to the last
  // return.
  if (f.kind == FieldKind::List && !f.dropDown) return 48;
  return 8;
}

QString TitleStyle(const editor::GroupRgb& c) {
  return QString("QGroupBox::title { color: rgb(%1, %2, %3); }").arg(c.r).arg(c.g).arg(c.b);
}

}  // namespace

// Finds a container or creates it on first use. The empty id is the left column, kRight the right
// one, and other ids are taken as groups. Parents are created first by recursion, so a nested box
// lands in the next row of its parent's grid at that moment. The containers under radio buttons
// are not made here: PlaceRadioGroup() enters them in the map.
PageWidget::Container& PageWidget::ContainerOf(const std::string& groupId) {
  if (auto it = containers_.find(groupId); it != containers_.end()) return *it->second;
  auto c = std::make_unique<Container>();
  if (groupId.empty() || groupId == kRight) {
    c->widget = new QWidget(this);
    c->widget->setObjectName(groupId.empty() ? "column.left" : "column.right");
    // The cast relies on Build() having installed a QHBoxLayout before the first call. Columns
    // stand in the order in which they are first asked for.
    static_cast<QHBoxLayout*>(layout())->addWidget(c->widget, 0, Qt::AlignTop);
  } else {
    // The reference survives the recursion below even if that adds to groups_, since a std::map
    // does not move its elements.
    const FieldGroup& g = groups_[groupId];
    // A top-level group goes to the column that rightEntries_ gives it, so the split must be
    // decided before any group is created.
    Container& parent = ContainerOf(g.parent.empty() ? RootOf(groupId) : g.parent);
    auto* box = new QGroupBox(Q(g.title), parent.widget);
    box->setObjectName(Q("group." + g.id));
    box->setAccessibleName(Spoken(g.title));
    if (g.titleColoured) box->setStyleSheet(TitleStyle(g.titleColour));
    parent.grid->addWidget(box, parent.NewRow(), 0, 1, kColumns);
    // The box fills its row for now. The row and the box are remembered because a plain button
    // placed next narrows the box and stands beside it, see PlaceButton().
    parent.column = kColumns;
    parent.last = Container::Last::Group;
    parent.lastGroup = box;
    parent.lastGroupRow = parent.row;
    c->widget = box;
  }
  c->grid = new QGridLayout(c->widget);
  c->grid->setColumnStretch(kColumns - 1, 1);
  if (groupId.empty() || groupId == kRight) c->grid->setContentsMargins(0, 0, 0, 0);
  // The map owns the container through a pointer, so references handed out stay valid while more
  // containers are added.
  return *containers_.emplace(groupId, std::move(c)).first->second;
}

// An input led by a radio button is weighed under the id of that radio group, and one without a
// group under its own id. Otherwise the parents are climbed: a field in group "b" whose parent is
// "a" yields "a". The climb ends at a group without parent or at an unknown id, so parents must
// not form a ring.
std::string PageWidget::TopOf(const PageField& f) const {
  if (auto it = sectionOf_.find(f.id); it != sectionOf_.end()) return it->second.radio;
  if (f.group.empty()) return f.id;
  std::string top = f.group;
  for (auto it = groups_.find(top); it != groups_.end() && !it->second.parent.empty();
       it = groups_.find(top)) {
    top = it->second.parent;
  }
  return top;
}

// Expects a top-level entry as TopOf() returns it. The id of a nested group is not in
// rightEntries_ and would give the left column. The strings are static because a reference is
// returned.
const std::string& PageWidget::RootOf(const std::string& entry) const {
  static const std::string left;
  static const std::string right = kRight;
  return rightEntries_.count(entry) != 0 ? right : left;
}

// The order of the steps matters: groups and sections must be known before TopOf() can weigh the
// entries, the weights decide the columns, and the columns must exist before the first field is
// placed.
void PageWidget::Build() {
  for (const FieldGroup& g : page_.Groups()) groups_[g.id] = g;
  const std::vector<PageField> fields = page_.Fields();
  for (const PageField& f : fields) {
    // A hint applies only when it has one list per choice. A radio group "period" with three
    // items, against the two lists in kSections, keeps the generic layout.
    auto hint = kSections.find(f.id);
    if (f.kind != FieldKind::RadioGroup || hint == kSections.end() ||
        hint->second.size() != f.items.size()) {
      continue;
    }
    std::map<std::string, Section> sections;
    for (size_t i = 0; i < hint->second.size(); ++i) {
      for (const std::string& id : hint->second[i]) {
        // Ids that this page lacks are skipped. If none is left, sectionOf_ gets no entry for the
        // radio group and PlaceRadioGroup() makes no sections.
        const bool known = std::any_of(fields.begin(), fields.end(),
                                       [&id](const PageField& o) { return o.id == id; });
        // For example, "days" is mapped to the radio group "kind" and the container "#kind.1".
        // PlaceRadioGroup() builds the same key, so both must keep the same form.
        if (known) sections[id] = {f.id, "#" + f.id + "." + std::to_string(i)};
      }
    }
    // An input that an earlier radio group has already claimed stays with it, as insert() does not
    // overwrite.
    sectionOf_.insert(sections.begin(), sections.end());
  }

  // Tall pages: the entries of the page (top-level groups and inputs) split in two columns
  // of about the same height, in page order.
  std::vector<std::pair<std::string, int>> entries;
  std::set<std::string> counted;
  int total = 0;
  for (const PageField& f : fields) {
    const std::string top = TopOf(f);
    // An entry stands where its first input is, also when later inputs come back to it.
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [&top](const auto& e) { return e.first == top; });
    if (entry == entries.end()) entry = entries.emplace(entries.end(), top, 0);
    int rows = RowsOf(f);
    // The title is added once per group, with the first field that stands directly in it. A group
    // that holds only other groups adds nothing for its own title.
    if (!f.group.empty() && counted.insert(f.group).second) rows += 8;  // the group's title
    entry->second += rows;
    total += rows;
  }
  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(0, 0, 0, 0);
  // The limit is 14 * 8 = 112 eighths. An entry goes right when at least half of the total stands
  // before it: with entries of 40, 40 and 40 the sums before them are 0, 40 and 80 of 120, so only
  // the third moves. The first entry has nothing before it and stays left, which means a page with
  // a single entry is never split.
  if (total >= kSplitRows * 8) {
    int before = 0;
    for (const auto& [entry, rows] : entries) {
      if (2 * before >= total) rightEntries_.insert(entry);
      before += rows;
    }
  }
  // Left is created before right, and the stretch comes after both, so the columns keep their
  // order and spare width collects at the right edge.
  ContainerOf("");
  if (!rightEntries_.empty()) ContainerOf(kRight);
  columns->addStretch(1);

  for (const PageField& f : fields) {
    // Each Bound lives on the heap because byId_, byWidget_ and some of the signal handlers keep
    // its plain address, which must hold while bound_ grows.
    auto bound = std::make_unique<Bound>();
    bound->id = f.id;
    bound->kind = f.kind;
    bound->chooser = f.chooser;
    bound->target = f.target;
    bound->scrollEndOnLeave = f.scrollEndOnLeave;
    auto section = sectionOf_.find(f.id);
    // The section's container exists only once its radio group has been placed. The page must
    // therefore list the radio group before the inputs it leads; at() throws otherwise.
    Container& c = section != sectionOf_.end() ? *containers_.at(section->second.container)
                   : f.group.empty()           ? ContainerOf(RootOf(f.id))
                                               : ContainerOf(f.group);
    Place(*bound, f, c);
    if (bound->input != nullptr) {
      bound->normal = bound->input->palette();
      // The frame of a radio group and each of its buttons lead to the same Bound, so a lookup
      // from either finds the field.
      byWidget_[bound->input] = bound.get();
      for (QRadioButton* r : bound->radios) byWidget_[r] = bound.get();
    }
    byId_[f.id] = bound.get();
    bound_.push_back(std::move(bound));
  }
}

// What placing one field needs: the field, its binding, the container it goes in, and the
// names it is known by.
struct PageWidget::Placing {
  // These references are good for one Place() call only. Signal handlers outlive it, so they copy
  // the field id or take the address of the Bound and never capture this struct.
  Bound& b;
  const PageField& f;
  Container& c;
  QString objectName;
  QString spoken;

  // A caption, then the input (with its unit right after it); `wide` inputs take the rest
  // of the row but its last column.
  void Captioned(QWidget* input, bool wide = false) const {
    QWidget* parent = c.widget;
    // The current row is continued while it has a free column before the last and the field has no
    // caption, or the row is glued. After a check box with an empty caption, a captioned number
    // puts its caption in column 1 and its input in column 2.
    const bool onRow = c.column < kColumns - 1 && (f.caption.empty() || c.glue);
    if (!onRow) {
      c.NewRow();
      // Without a caption the input starts in column 1, which keeps it in line with the inputs of
      // captioned rows.
      c.column = f.caption.empty() ? 1 : 0;
    }
    if (!f.caption.empty()) {
      b.caption = new QLabel(Q(f.caption), parent);
      b.caption->setObjectName(objectName + ".caption");
      b.caption->setBuddy(input);
      c.grid->addWidget(b.caption, c.row, c.column++);
    }
    // Glue serves one input. The next captioned field starts its own row, while one without
    // caption may still follow here.
    c.glue = false;
    QWidget* cell = input;
    if (!f.unit.empty()) {
      // Input and unit share one cell, so together they use a single grid column and the unit
      // stays close to the input.
      cell = new QWidget(parent);
      cell->setObjectName(objectName + ".cell");
      auto* row = new QHBoxLayout(cell);
      row->setContentsMargins(0, 0, 0, 0);
      input->setParent(cell);
      row->addWidget(input);
      b.unit = new QLabel(Q(f.unit), cell);
      b.unit->setObjectName(objectName + ".unit");
      row->addWidget(b.unit);
      row->addStretch(1);
    }
    if (wide && c.column < kColumns - 1) {
      // From column 1 the cell spans 5 - 1 - 1 = 3 columns, 1 to 3. Column 4 stays free, and a
      // browse button placed next lands there.
      c.grid->addWidget(cell, c.row, c.column, 1, kColumns - 1 - c.column);
      c.column = kColumns - 1;
    } else {
      c.grid->addWidget(cell, c.row, c.column++, Qt::AlignLeft);
    }
    c.last = Container::Last::Other;
  }

  void Named(QWidget* w) const {
    w->setObjectName(objectName);
    w->setAccessibleName(spoken);
  }

  void Spanning(QWidget* w) const {
    // Closes the row and sets `last` to Other. Callers that want the following fields to join
    // their frame must set `last` after this call.
    c.grid->addWidget(w, c.NewRow(), 0, 1, kColumns);
    c.column = kColumns;
    c.last = Container::Last::Other;
  }

  // Starts a frame of plain buttons laid out by `layout`, `button` its first one.
  void ButtonFrame(QBoxLayout* layout, QWidget* frame, QPushButton* button) const {
    // Leaves `last` alone, because the caller still has to put the frame into the grid, and
    // Spanning() would overwrite it.
    c.buttons = layout;
    c.buttons->setContentsMargins(0, 0, 0, 0);
    c.buttons->addWidget(button);
    c.buttons->addStretch(1);
    button->setParent(frame);
  }
};

void PageWidget::Place(Bound& b, const PageField& f, Container& c) {
  const QString objectName = Q(f.id);
  // The spoken name falls back from the caption to the group's title and then to the field id, so
  // an input without caption still has a name. A caption "Port:" is spoken as "Port".
  const QString spoken = !f.caption.empty()          ? Spoken(f.caption)
                         : !groups_[f.group].title.empty() ? Spoken(groups_[f.group].title)
                                                           : objectName;
  const Placing p{b, f, c, objectName, spoken};
  switch (f.kind) {
    case FieldKind::CheckBox:
      PlaceCheckBox(p);
      break;
    case FieldKind::RadioGroup:
      PlaceRadioGroup(p);
      break;
    case FieldKind::List:
      PlaceList(p);
      break;
    case FieldKind::Number:
    case FieldKind::Text:
    case FieldKind::IpAddress:
      PlaceLineEdit(p);
      break;
    case FieldKind::Date:
      PlaceDate(p);
      break;
    case FieldKind::Time:
      PlaceTime(p);
      break;
    case FieldKind::Button:
      PlaceButton(p);
      break;
    case FieldKind::Label:
      PlaceLabel(p);
      break;
  }
}

void PageWidget::PlaceCheckBox(const Placing& p) {
  const PageField& f = p.f;
  Container& c = p.c;
  QWidget* parent = c.widget;
  auto* box = new QCheckBox(Q(f.caption), parent);
  p.b.input = box;
  box->setObjectName(p.objectName);
  if (f.id.rfind("connection.", 0) == 0) {
    box->setAccessibleName("Connection " + Q(f.caption));
    // Connection boxes that follow each other share one frame. Any other field in between changes
    // `last`, and the next connection box then opens a new frame.
    if (c.last != Container::Last::Connections) {
      auto* frame = new QWidget(parent);
      frame->setObjectName(p.objectName + ".boxes");
      c.boxes = new QGridLayout(frame);
      c.boxes->setContentsMargins(0, 0, 0, 0);
      c.boxCount = 0;
      p.Spanning(frame);
      // Must come after Spanning(), which sets Other; otherwise each box would get a frame of its
      // own.
      c.last = Container::Last::Connections;
    }
    box->setParent(c.boxes->parentWidget());
    // With nine boxes already placed, the tenth has boxCount 9 and goes to row 9 / 8 = 1, column 9
    // % 8 = 1.
    c.boxes->addWidget(box, c.boxCount / kBoxesPerRow, c.boxCount % kBoxesPerRow);
    ++c.boxCount;
  } else {
    box->setAccessibleName(p.spoken);
    c.grid->addWidget(box, c.NewRow(), 0);
    // Column and glue are set after NewRow(), which resets both.
    c.column = 1;  // an input without caption may follow on the same row
    c.glue = f.caption.empty();  // a box the group title names: its value follows it
    c.last = Container::Last::Other;
  }
  // clicked() comes from the user and not from setChecked(), so no mirroring_ test is needed here.
  QObject::connect(box, &QCheckBox::clicked, this,
                   [this, id = f.id](bool on) { Set(id, FieldValue::Checked(on)); });
}

void PageWidget::PlaceRadioGroup(const Placing& p) {
  const PageField& f = p.f;
  auto* frame = new QWidget(p.c.widget);
  p.Named(frame);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  p.b.buttons = new QButtonGroup(this);
  // Sections are made for all choices or for none. A choice without inputs gets an empty one, so
  // the keys match the button indexes.
  const bool sectioned = std::any_of(sectionOf_.begin(), sectionOf_.end(),
                                     [&f](const auto& s) { return s.second.radio == f.id; });
  for (size_t i = 0; i < f.items.size(); ++i) {
    auto* radio = new QRadioButton(Q(f.items[i]), frame);
    radio->setObjectName(p.objectName + "." + QString::number(i));
    radio->setAccessibleName(Q(f.items[i]));
    column->addWidget(radio);
    // The button id is the item index, the same number that Set() receives on a click.
    p.b.buttons->addButton(radio, static_cast<int>(i));
    if (sectioned) {
      // The inputs of this choice stand under its button, indented.
      auto section = std::make_unique<Container>();
      section->widget = new QWidget(frame);
      section->widget->setObjectName(p.objectName + ".section" + QString::number(i));
      section->grid = new QGridLayout(section->widget);
      section->grid->setColumnStretch(kColumns - 1, 1);
      section->grid->setContentsMargins(24, 0, 0, 4);
      column->addWidget(section->widget);
      containers_["#" + f.id + "." + std::to_string(i)] = std::move(section);
    }
    p.b.radios.push_back(radio);
    QObject::connect(radio, &QRadioButton::clicked, this,
                     [this, id = f.id, i] { Set(id, FieldValue::Index(static_cast<int>(i))); });
  }
  p.b.input = frame;
  if (f.caption.empty()) {
    p.Spanning(frame);
  } else {
    p.Captioned(frame);
  }
}

void PageWidget::PlaceList(const Placing& p) {
  const PageField& f = p.f;
  QWidget* parent = p.c.widget;
  if (f.dropDown) {
    auto* combo = new QComboBox(parent);
    p.Named(combo);
    p.b.input = combo;
    p.Captioned(combo);
    QObject::connect(combo, &QComboBox::currentIndexChanged, this, [this, id = f.id](int i) {
      // This signal also fires when code changes the index. The test keeps a value that is being
      // mirrored from going back to the page as a user's choice.
      if (!mirroring_) Set(id, FieldValue::Index(i));
    });
    return;
  }
  auto* list = new QListWidget(parent);
  p.Named(list);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // Room for every statistic of a part without scrolling.
  list->setMinimumHeight(list->fontMetrics().height() * 16 + 8);
  p.b.input = list;
  if (!f.caption.empty()) {
    p.Captioned(list);
  } else {
    p.Spanning(list);
  }
  QObject::connect(list, &QListWidget::currentRowChanged, this, [this, id = f.id](int row) {
    // Row -1 means that no row is current, as after clearing the list, and is not a choice.
    if (!mirroring_ && row >= 0) Set(id, FieldValue::Index(row));
  });
}

void PageWidget::PlaceLineEdit(const Placing& p) {
  const PageField& f = p.f;
  QWidget* parent = p.c.widget;
  QLineEdit* edit = f.kind == FieldKind::Number ? new ValidatedLineEdit(parent)
                                                : new QLineEdit(parent);
  p.Named(edit);
  const QFontMetrics fm = edit->fontMetrics();
  if (f.kind == FieldKind::Number) {
    // Room for at least three digits, plus two spare: a limit of 5 gives the width of seven zeros,
    // a limit of 0 or 1 that of five.
    const int chars = static_cast<int>(std::max<size_t>(f.maxChars, 3));
    edit->setFixedWidth(fm.horizontalAdvance(QString(chars + 2, '0')) + 8);
  } else if (f.kind == FieldKind::IpAddress) {
    // Four numbers; typing the dot moves to the next one, a blank number stays empty.
    edit->setInputMask("000.000.000.000");
    edit->setFixedWidth(fm.horizontalAdvance("255.255.255.255") + 16);
  } else if (f.maxChars != 0 && f.maxChars <= 8) {
    edit->setFixedWidth(fm.horizontalAdvance(QString(static_cast<int>(f.maxChars) + 2, '0')) + 8);
  } else {
    edit->setMinimumWidth(fm.averageCharWidth() * 42);
  }
  if (f.alignRight) edit->setAlignment(Qt::AlignRight);
  // Typing stops at the limit, as the page's own field does.
  if (f.kind == FieldKind::Text && f.maxChars != 0) edit->setMaxLength(static_cast<int>(f.maxChars));
  p.b.input = edit;
  // The same limits as above: a text that has only a minimum width is placed wide and can grow
  // with the row.
  p.Captioned(edit, f.kind == FieldKind::Text && (f.maxChars == 0 || f.maxChars > 8));
  edit->installEventFilter(this);
  // textEdited() reports the user's edits and not setText(), so EditText() needs no mirroring_
  // test here.
  QObject::connect(edit, &QLineEdit::textEdited, this,
                   [this, bp = &p.b](const QString& text) { EditText(*bp, text); });
}

void PageWidget::PlaceDate(const Placing& p) {
  auto* edit = new QDateEdit(p.c.widget);
  p.Named(edit);
  edit->setCalendarPopup(true);
  // The long form names the day and the month: a date far off is read at a glance.
  edit->setDisplayFormat(locale().dateFormat(QLocale::LongFormat));
  p.b.input = edit;
  p.Captioned(edit);
  QObject::connect(edit, &QDateEdit::dateChanged, this, [this, id = p.f.id](QDate d) {
    // setDate() emits the same signal as the user's edit, hence the test.
    if (!mirroring_) Set(id, FieldValue::Date(d.year(), d.month(), d.day()));
  });
}

void PageWidget::PlaceTime(const Placing& p) {
  auto* edit = new QTimeEdit(p.c.widget);
  p.Named(edit);
  edit->setDisplayFormat("HH:mm:ss");
  p.b.input = edit;
  p.Captioned(edit);
  QObject::connect(edit, &QTimeEdit::timeChanged, this, [this, id = p.f.id](QTime t) {
    if (!mirroring_) Set(id, FieldValue::Time(t.hour(), t.minute(), t.second()));
  });
}

// A button with a chooser follows its input on the same row. Any other joins the frame of buttons
// just before it, starts a column beside the group just above, or else starts a row of its own.
void PageWidget::PlaceButton(const Placing& p) {
  const PageField& f = p.f;
  Container& c = p.c;
  QWidget* parent = c.widget;
  auto* button = new QPushButton(Q(f.caption), parent);
  button->setObjectName(p.objectName);
  button->setAccessibleName(Spoken(f.caption));
  // Enter belongs to the dialog's OK, never to a page button.
  button->setAutoDefault(false);
  p.b.input = button;
  if (f.chooser != nullptr) {
    // With the row closed, the button opens a new one and starts under the inputs, in column 1.
    if (c.column >= kColumns) c.NewRow(), c.column = 1;
    c.grid->addWidget(button, c.row, c.column++, Qt::AlignLeft);
    c.last = Container::Last::Other;
  } else if (c.last == Container::Last::Buttons) {
    c.buttons->addWidget(button);
  } else if (c.last == Container::Last::Group) {
    // Buttons that act on the group just above stand beside it.
    auto* frame = new QWidget(parent);
    frame->setObjectName(p.objectName + ".buttons");
    p.ButtonFrame(new QVBoxLayout(frame), frame, button);
    // The group box is taken out of the grid and put back one column narrower, which frees the
    // last column for the buttons. removeWidget() does not delete the box.
    c.grid->removeWidget(c.lastGroup);
    c.grid->addWidget(c.lastGroup, c.lastGroupRow, 0, 1, kColumns - 1);
    c.grid->addWidget(frame, c.lastGroupRow, kColumns - 1);
    c.last = Container::Last::Buttons;
  } else {
    auto* frame = new QWidget(parent);
    frame->setObjectName(p.objectName + ".buttons");
    p.ButtonFrame(new QHBoxLayout(frame), frame, button);
    p.Spanning(frame);
    c.last = Container::Last::Buttons;
  }
  if (c.last == Container::Last::Buttons && c.buttons->count() > 1) {
    // Keep the stretch last.
    QLayoutItem* stretch = nullptr;
    // A button added to an existing frame lands behind the stretch, as in button, stretch, button.
    // The single stretch is taken out and appended again; takeAt() hands over its ownership and
    // addItem() gives it back.
    for (int i = 0; i < c.buttons->count(); ++i) {
      if (c.buttons->itemAt(i)->spacerItem() != nullptr) stretch = c.buttons->takeAt(i);
    }
    if (stretch != nullptr) c.buttons->addItem(stretch);
  }
  QObject::connect(button, &QPushButton::clicked, this, [this, bp = &p.b] { PressButton(*bp); });
}

void PageWidget::PlaceLabel(const Placing& p) {
  auto* label = new QLabel(p.c.widget);
  label->setObjectName(p.objectName);
  label->setWordWrap(true);
  // Text that looks like markup is shown as it is written.
  label->setTextFormat(Qt::PlainText);
  p.b.input = label;
  p.Spanning(label);
}

}  // namespace orc::ui
