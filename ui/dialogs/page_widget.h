#pragma once
// One widget for every parameter page, laid out from the page's own description of its
// inputs (groups and fields in page order) and bound to the page by field id. The widget
// holds no rule: each user action goes to the page, and what the page then shows (values,
// enabling, visibility, red marks) is mirrored back whenever its revision changes.

#include <QPalette>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/parameter_page.h"

class QGridLayout;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace orc::ui {

// Asks the user for a path; an empty result leaves the field unchanged.
using FileChooser = std::function<QString(QWidget* parent, const editor::FileChooserSetup& setup,
                                          const QString& start)>;

// The chooser's filter ("description|pattern|...||") as Qt name filters.
QStringList NameFilters(const char* filter);

class PageWidget : public QWidget {
 public:
  explicit PageWidget(editor::ParameterPage& page, QWidget* parent = nullptr);
  ~PageWidget() override;

  // Mirrors the page when its revision changed since the last call, or always with `force`.
  void Refresh(bool force = false);
  // The inputs in the page's order, for the tab chain.
  std::vector<QWidget*> Inputs() const;
  // The id of the page field that `w` shows; empty when it shows none.
  std::string FieldOf(const QWidget* w) const;
  // Called after every user action, once the page is mirrored again.
  void SetOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }
  // Replaces the file chooser of the browse buttons (null: the standard file dialog).
  static void SetFileChooser(FileChooser chooser);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Bound;
  struct Container;
  struct Placing;

  struct Section {
    std::string radio;      // the radio group whose choice leads the input
    std::string container;  // the container under that choice's button
  };
  static constexpr const char* kRight = "#right";

  Container& ContainerOf(const std::string& groupId);
  // The top-level entry (group or input) a field stands in, and the column it goes in.
  std::string TopOf(const editor::PageField& field) const;
  const std::string& RootOf(const std::string& entry) const;
  void Place(Bound& bound, const editor::PageField& field, Container& c);
  void PlaceCheckBox(const Placing& p);
  void PlaceRadioGroup(const Placing& p);
  void PlaceList(const Placing& p);
  void PlaceLineEdit(const Placing& p);
  void PlaceDate(const Placing& p);
  void PlaceTime(const Placing& p);
  void PlaceButton(const Placing& p);
  void PlaceLabel(const Placing& p);
  void Build();
  void Set(const std::string& id, const editor::FieldValue& value);
  void EditText(Bound& bound, const QString& text);
  void PressButton(Bound& bound);
  void Leave(Bound& bound);
  void AfterUserAction(bool refused);
  void Mirror(Bound& bound, const editor::PageField& field);

  editor::ParameterPage& page_;
  std::vector<std::unique_ptr<Bound>> bound_;
  std::map<std::string, Bound*, std::less<>> byId_;
  std::map<const QWidget*, Bound*> byWidget_;
  std::map<std::string, std::unique_ptr<Container>, std::less<>> containers_;
  std::map<std::string, editor::FieldGroup, std::less<>> groups_;
  std::map<std::string, Section, std::less<>> sectionOf_;
  std::set<std::string, std::less<>> rightEntries_;
  std::function<void()> onChanged_;
  uint64_t revision_ = 0;
  bool mirroring_ = false;
};

}  // namespace orc::ui
