#pragma once
// The inputs of a parameter page described uniformly, so that one generic widget can lay
// out and bind any page: groups and fields in the order the page shows them, each field's
// current value and state, and one way to change a value or press a button. The page's own
// members and operations stay for tests and for hand-made layouts; both routes end in the
// same page operations, so the same inputs give the same record.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/controls.h"
#include "editor/my_edit.h"

namespace orc::editor {

enum class FieldKind {
  CheckBox,    // value.checked
  RadioGroup,  // value.index among items (buttons that exclude each other)
  List,        // value.index among items, -1 for none; dropDown or a list box
  Number,      // validated field (CMyEdit): value.text, filtered as typed, range checked on Leave
  Text,        // value.text, typing limited to maxChars
  Date,        // value.year, month, day
  Time,        // value.hour, minute, second ("HH:mm:ss")
  IpAddress,   // value.text "a.b.c.d", a blank number left empty ("10..1.")
  Button,      // Press; a browse button (chooser set) passes the path the user chose
  Label,       // static text (the caption), no input
};

struct FieldValue {
  bool checked = false;
  int index = -1;
  std::string text;
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;

  static FieldValue Checked(bool on);
  static FieldValue Index(int i);
  static FieldValue Text(std::string_view s);
  static FieldValue Date(int y, int m, int d);
  static FieldValue Time(int h, int m, int s);
  bool operator==(const FieldValue&) const = default;
};

// A titled box around fields; `parent` names the group it stands in (empty: the page).
struct FieldGroup {
  std::string id;
  std::string title;
  std::string parent;
  bool enabled = true;
  bool visible = true;
  bool titleColoured = false;  // title drawn in titleColour
  GroupRgb titleColour{0, 0, 0};
  bool operator==(const FieldGroup&) const = default;
};

struct PageField {
  std::string id;       // unique within the page, stable: "port", "connection.3"
  // Text shown with the input (label before it, text of a check box, radio group or button).
  // Empty on an input that the title of its group names.
  std::string caption;
  FieldKind kind = FieldKind::Label;
  std::string group;    // id of its FieldGroup, empty: directly on the page
  bool enabled = true;
  bool visible = true;
  FieldValue value;
  std::vector<std::string> items;  // radio group and list choices, in order
  bool dropDown = true;            // list: drop-down, else a list box showing every item
  size_t maxChars = 0;             // text and number typing limit, 0: none
  bool hexDigits = false;          // number: hexadecimal digits instead of decimal ones
  bool red = false;                // number or list drawn in red
  std::string unit;                // text shown after the input ("Second(s)")
  bool alignRight = false;         // text shown right-aligned
  bool scrollEndOnLeave = false;   // text scrolled to its end when the field is left
  // Browse button: the file chooser, starting from the text of field `target`.
  const FileChooserSetup* chooser = nullptr;
  std::string target;
  bool operator==(const PageField&) const = default;
};

// What a page registers once: each field's fixed description and how it reads and changes
// the page. Every change goes through the page's own operation for it.
struct FieldBinding {
  PageField field;
  std::function<void(PageField&)> refresh;               // value, enabling, visibility
  std::function<bool(const FieldValue&)> set;            // null: no value to set
  std::function<bool(std::string_view chosen)> press;    // buttons
  std::function<void()> leave;                           // numbers: the focus leaves
};

struct GroupBinding {
  FieldGroup group;
  std::function<void(FieldGroup&)> refresh;  // null: fixed
};

struct ConnectionBoxes;

// Collects a page's bindings in the order of its inputs. Fields go into the current group;
// the refining calls (CaptionFrom, UnitFrom, ...) apply to the field or group added last.
class FieldBinder {
 public:
  // Opens a group; fields added next stand in it.
  FieldBinder& Group(std::string id, std::string title, std::string parent = {},
                     std::function<void(FieldGroup&)> refresh = nullptr);
  // Following fields stand in an open group again, or directly on the page ("").
  FieldBinder& InGroup(std::string id);

  // A check box; `click` toggles it with the page's rules (null: a plain toggle).
  FieldBinder& Check(std::string id, std::string caption, CheckBox& box,
                     std::function<void()> click = nullptr);
  // A check box held as a plain flag.
  FieldBinder& Flag(std::string id, std::string caption, std::function<bool()> get,
                    std::function<void(bool)> set);
  FieldBinder& Radio(std::string id, std::string caption, std::vector<std::string> items,
                     std::function<int()> chosen, std::function<bool(int)> choose,
                     std::function<bool()> enabled = nullptr);
  // A drop-down list; `select` applies the page's rules (null: the list's own selection).
  FieldBinder& List(std::string id, std::string caption, ChoiceList& list,
                    std::function<bool(int)> select = nullptr);
  // A list box showing every item.
  FieldBinder& ListBox(std::string id, std::string caption,
                       std::function<std::vector<std::string>()> items,
                       std::function<int()> selected, std::function<bool(int)> select);
  FieldBinder& Number(std::string id, std::string caption, CMyEdit& edit);
  FieldBinder& Text(std::string id, std::string caption, TextField& text);
  FieldBinder& Date(std::string id, std::string caption, DateField& date);
  FieldBinder& Time(std::string id, std::string caption, TimeField& time);
  FieldBinder& Ip(std::string id, std::string caption, IpAddressField& address);
  FieldBinder& Button(std::string id, std::string caption, std::function<bool()> press,
                      std::function<bool()> enabled = nullptr);
  // A browse button whose chosen path replaces the text of field `target` (by `result`).
  FieldBinder& Browse(std::string id, std::string caption, const FileChooserSetup& chooser,
                      std::string target, std::function<void(std::string_view)> result,
                      std::function<bool()> enabled = nullptr);
  // Static text.
  FieldBinder& Note(std::string id, std::function<std::string()> text);
  // Boxes "1" to "16" ("connection.N") inside `group`; with "All" and "None" the boxes
  // stand in a group "Connections Subset" and the buttons beside it.
  FieldBinder& Connections(const std::string& group, ConnectionBoxes& boxes, bool allNone);

  // The last field's caption, or its unit, is the current text of a page label.
  FieldBinder& CaptionFrom(const editor::Label& label);
  FieldBinder& UnitFrom(const editor::Label& label);
  FieldBinder& AlignRight();
  FieldBinder& ScrollEndOnLeave(bool on);
  FieldBinder& Red(std::function<bool()> red);
  // The last group's title is drawn in colour.
  FieldBinder& Coloured(GroupRgb colour);

  std::vector<FieldBinding> TakeFields() { return std::move(fields_); }
  std::vector<GroupBinding> TakeGroups() { return std::move(groups_); }

 private:
  FieldBinder& Add(FieldBinding binding);
  void AddRefresh(std::function<void(PageField&)> more);

  std::string group_;
  std::vector<FieldBinding> fields_;
  std::vector<GroupBinding> groups_;
};

// "a.b.c.d" with a blank number left empty, and back; false (field unchanged) for other
// text or a number outside 0..255.
std::string IpFieldText(const IpAddressField& address);
bool SetIpFieldText(IpAddressField& address, std::string_view text);

}  // namespace orc::editor
