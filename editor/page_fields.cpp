/*
 * Turns a page's controls into a uniform list of bindings: the description of a field with
 * optional callbacks to refresh, set, leave or press it. A page chains calls on a FieldBinder, and
 * their order matters: a group call decides where the following fields go, a field call appends a
 * binding, and modifiers such as CaptionFrom alter the last one. The callbacks hold the controls
 * by reference, so the controls have to outlive the bindings. Two helpers convert IP addresses to
 * and from the text their field shows.
 */
#include "editor/page_fields.h"

#include <array>
#include <utility>

#include "editor/page_texts.h"
#include "editor/parameter_page.h"

namespace orc::editor {

FieldValue FieldValue::Checked(bool on) {
  FieldValue v;
  v.checked = on;
  return v;
}

FieldValue FieldValue::Index(int i) {
  FieldValue v;
  v.index = i;
  return v;
}

FieldValue FieldValue::Text(std::string_view s) {
  FieldValue v;
  v.text.assign(s);
  return v;
}

FieldValue FieldValue::Date(int y, int m, int d) {
  FieldValue v;
  v.year = y;
  v.month = m;
  v.day = d;
  return v;
}

FieldValue FieldValue::Time(int h, int m, int s) {
  FieldValue v;
  v.hour = h;
  v.minute = m;
  v.second = s;
  return v;
}

std::string IpFieldText(const IpAddressField& address) {
  std::string text;
  for (size_t i = 0; i < address.parts.size(); ++i) {
    if (i > 0) text += '.';
    // An empty part is negative and adds no digits while its dot stays, so 10, empty, 0, 1 becomes
    // 10..0.1, which SetIpFieldText splits into the same four parts.
    if (address.parts[i] >= 0) text += std::to_string(address.parts[i]);
  }
  return text;
}

bool SetIpFieldText(IpAddressField& address, std::string_view text) {
  // Parsing fills a local array, so a text refused on the way leaves the address as it was; -1
  // marks a part without digits.
  std::array<int, 4> parts{-1, -1, -1, -1};
  size_t i = 0;
  size_t digits = 0;
  for (char c : text) {
    if (c == '.') {
      if (++i >= parts.size()) return false;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 3) {
      // The first digit replaces the -1 and later ones shift in: 192 goes 1, 19, 192. Values up to
      // 999 get as far as SetParts, whose answer is returned.
      parts[i] = (parts[i] < 0 ? 0 : parts[i] * 10) + (c - '0');
      ++digits;
    } else {
      return false;
    }
  }
  // Exactly three dots are required, so an empty text or 10.0.1 is refused, while three bare dots
  // give four empty parts.
  if (i != parts.size() - 1) return false;
  return address.SetParts(parts[0], parts[1], parts[2], parts[3]);
}

// --- FieldBinder ------------------------------------------------------------------

namespace {

FieldBinding Binding(std::string id, std::string caption, FieldKind kind) {
  FieldBinding b;
  b.field.id = std::move(id);
  b.field.caption = std::move(caption);
  b.field.kind = kind;
  return b;
}

}  // namespace

FieldBinder& FieldBinder::Group(std::string id, std::string title, std::string parent,
                                std::function<void(FieldGroup&)> refresh) {
  FieldGroup group;
  // Copied, not moved, because the id is needed once more below as the current group.
  group.id = id;
  group.title = std::move(title);
  group.parent = std::move(parent);
  groups_.push_back({std::move(group), std::move(refresh)});
  group_ = std::move(id);
  return *this;
}

FieldBinder& FieldBinder::InGroup(std::string id) {
  group_ = std::move(id);
  return *this;
}

FieldBinder& FieldBinder::Add(FieldBinding binding) {
  binding.field.group = group_;
  fields_.push_back(std::move(binding));
  return *this;
}

void FieldBinder::AddRefresh(std::function<void(PageField&)> more) {
  // Needs at least one field to have been added, as back() of an empty container is undefined.
  FieldBinding& last = fields_.back();
  if (!last.refresh) {
    last.refresh = std::move(more);
    return;
  }
  // The earlier refresh runs first, so the added one has the last word on members both set. It is
  // moved into the lambda before the result is assigned over it.
  last.refresh = [first = std::move(last.refresh), more = std::move(more)](PageField& f) {
    first(f);
    more(f);
  };
}

FieldBinder& FieldBinder::Check(std::string id, std::string caption, CheckBox& box,
                                std::function<void()> click) {
  if (!click) click = [&box] { box.checked = !box.checked; };
  FieldBinding b = Binding(std::move(id), std::move(caption), FieldKind::CheckBox);
  b.refresh = [&box](PageField& f) {
    f.value.checked = box.checked;
    f.enabled = box.enabled;
    f.visible = box.visible;
  };
  b.set = [&box, click](const FieldValue& v) {
    // A click toggles, so it is sent just for a real difference; setting the same state twice must
    // not flip the box. Comparing afterwards reports a click that the page ignored, as
    // ClickOnlyTime does for a disabled box.
    if (v.checked != box.checked) click();
    return box.checked == v.checked;
  };
  return Add(std::move(b));
}

FieldBinder& FieldBinder::Flag(std::string id, std::string caption, std::function<bool()> get,
                               std::function<void(bool)> set) {
  FieldBinding b = Binding(std::move(id), std::move(caption), FieldKind::CheckBox);
  b.refresh = [get](PageField& f) { f.value.checked = get(); };
  b.set = [set](const FieldValue& v) {
    set(v.checked);
    return true;
  };
  return Add(std::move(b));
}

FieldBinder& FieldBinder::Radio(std::string id, std::string caption,
                                std::vector<std::string> items, std::function<int()> chosen,
                                std::function<bool(int)> choose, std::function<bool()> enabled) {
  FieldBinding b = Binding(std::move(id), std::move(caption), FieldKind::RadioGroup);
  const int count = static_cast<int>(items.size());
  b.field.items = std::move(items);
  b.refresh = [chosen, enabled](PageField& f) {
    f.value.index = chosen();
    if (enabled) f.enabled = enabled();
  };
  b.set = [choose, count](const FieldValue& v) {
    // The range is tested before choose runs, so a page can cast the index to its enum without a
    // check of its own.
    return v.index >= 0 && v.index < count && choose(v.index);
  };
  return Add(std::move(b));
}

FieldBinder& FieldBinder::List(std::string id, std::string caption, ChoiceList& list,
                               std::function<bool(int)> select) {
  if (!select) select = [&list](int i) { return i >= 0 && list.Select(i); };
  FieldBinding b = Binding(std::move(id), std::move(caption), FieldKind::List);
  b.refresh = [&list](PageField& f) {
    // Copied at each refresh because the list's items may change after binding.
    f.items = list.items;
    f.value.index = list.selected;
    f.enabled = list.enabled;
    f.visible = list.visible;
  };
  b.set = [select](const FieldValue& v) { return select(v.index); };
  return Add(std::move(b));
}

FieldBinder& FieldBinder::ListBox(std::string id, std::string caption,
                                  std::function<std::vector<std::string>()> items,
                                  std::function<int()> selected,
                                  std::function<bool(int)> select) {
  FieldBinding b = Binding(std::move(id), std::move(caption), FieldKind::List);
  b.field.dropDown = false;
  b.refresh = [items, selected](PageField& f) {
    f.items = items();
    f.value.index = selected();
  };
  // Unlike Radio, no bounds are tested here, so select has to cope with any index, -1 included.
  b.set = [select](const FieldValue& v) { return select(v.index); };
  return Add(std::move(b));
}

FieldBinder& FieldBinder::Number(std::string id, std::string caption, CMyEdit& edit) {
  FieldBinding b = Binding(std::move(id), std::move(caption), FieldKind::Number);
  b.refresh = [&edit](PageField& f) {
    f.value.text = edit.Text();
    f.enabled = edit.enabled;
    f.visible = edit.visible;
    f.red = edit.IsRed();
    // Read at each refresh and not once while binding, since Create can give the edit another
    // configuration.
    f.maxChars = edit.Config().maxChars;
    f.hexDigits = edit.Config().hexOnly;
  };
  b.set = [&edit](const FieldValue& v) { return edit.Edit(v.text); };
  // Leaving runs the range check or fills in "00", which Edit leaves undone while the user is
  // still typing.
  b.leave = [&edit] { edit.KillFocus(); };
  return Add(std::move(b));
}

FieldBinder& FieldBinder::Text(std::string id, std::string caption, TextField& text) {
  FieldBinding b = Binding(std::move(id), std::move(caption), FieldKind::Text);
  b.refresh = [&text](PageField& f) {
    f.value.text = text.text;
    f.enabled = text.enabled;
    f.visible = text.visible;
    f.maxChars = text.maxChars;
  };
  b.set = [&text](const FieldValue& v) {
    text.Type(v.text);
    return true;
  };
  return Add(std::move(b));
}

FieldBinder& FieldBinder::Date(std::string id, std::string caption, DateField& date) {
  FieldBinding b = Binding(std::move(id), std::move(caption), FieldKind::Date);
  b.refresh = [&date](PageField& f) {
    f.value = FieldValue::Date(date.year, date.month, date.day);
    f.enabled = date.enabled;
  };
  b.set = [&date](const FieldValue& v) { return date.Set(v.year, v.month, v.day); };
  return Add(std::move(b));
}

FieldBinder& FieldBinder::Time(std::string id, std::string caption, TimeField& time) {
  FieldBinding b = Binding(std::move(id), std::move(caption), FieldKind::Time);
  b.refresh = [&time](PageField& f) {
    f.value = FieldValue::Time(time.hour, time.minute, time.second);
    f.enabled = time.enabled;
  };
  b.set = [&time](const FieldValue& v) { return time.Set(v.hour, v.minute, v.second); };
  return Add(std::move(b));
}

FieldBinder& FieldBinder::Ip(std::string id, std::string caption, IpAddressField& address) {
  FieldBinding b = Binding(std::move(id), std::move(caption), FieldKind::IpAddress);
  b.refresh = [&address](PageField& f) {
    f.value.text = IpFieldText(address);
    f.enabled = address.enabled;
  };
  b.set = [&address](const FieldValue& v) { return SetIpFieldText(address, v.text); };
  return Add(std::move(b));
}

FieldBinder& FieldBinder::Button(std::string id, std::string caption,
                                 std::function<bool()> press, std::function<bool()> enabled) {
  FieldBinding b = Binding(std::move(id), std::move(caption), FieldKind::Button);
  if (enabled) b.refresh = [enabled](PageField& f) { f.enabled = enabled(); };
  b.press = [press](std::string_view) { return press(); };
  return Add(std::move(b));
}

FieldBinder& FieldBinder::Browse(std::string id, std::string caption,
                                 const FileChooserSetup& chooser, std::string target,
                                 std::function<void(std::string_view)> result,
                                 std::function<bool()> enabled) {
  FieldBinding b = Binding(std::move(id), std::move(caption), FieldKind::Button);
  // The address is kept, not a copy, so the setup has to outlive the binding, as a page's static
  // constant does.
  b.field.chooser = &chooser;
  b.field.target = std::move(target);
  if (enabled) b.refresh = [enabled](PageField& f) { f.enabled = enabled(); };
  b.press = [result](std::string_view chosen) {
    result(chosen);
    return true;
  };
  return Add(std::move(b));
}

FieldBinder& FieldBinder::Note(std::string id, std::function<std::string()> text) {
  FieldBinding b = Binding(std::move(id), {}, FieldKind::Label);
  b.refresh = [text](PageField& f) { f.caption = text(); };
  return Add(std::move(b));
}

FieldBinder& FieldBinder::Connections(const std::string& group, ConnectionBoxes& boxes,
                                      bool allNone) {
  // The boxes go into a nested group of their own; the two buttons return to the outer group
  // afterwards.
  if (allNone) Group(group + ".subset", texts::kConnectionsSubset, group);
  for (int n = 1; n <= scenario::kConnectionCount; ++n) {
    // n is captured by value so that each pair of callbacks keeps its own number; by reference
    // they would share a loop variable that is gone when they run.
    Flag("connection." + std::to_string(n), std::to_string(n),
         [&boxes, n] { return boxes.Get(n); }, [&boxes, n](bool on) { boxes.Set(n, on); });
  }
  // Without the buttons no group is opened, so the boxes land in the one current at the call.
  if (!allNone) return *this;
  InGroup(group);
  Button("all", texts::kAll, [&boxes] {
    boxes.All();
    return true;
  });
  return Button("none", texts::kNone, [&boxes] {
    boxes.None();
    return true;
  });
}

FieldBinder& FieldBinder::CaptionFrom(const editor::Label& label) {
  // The label is read at refresh, so a caption changed by the page shows up without binding again.
  AddRefresh([&label](PageField& f) { f.caption = label.text; });
  return *this;
}

FieldBinder& FieldBinder::UnitFrom(const editor::Label& label) {
  AddRefresh([&label](PageField& f) { f.unit = label.text; });
  return *this;
}

FieldBinder& FieldBinder::AlignRight() {
  fields_.back().field.alignRight = true;
  return *this;
}

FieldBinder& FieldBinder::ScrollEndOnLeave(bool on) {
  fields_.back().field.scrollEndOnLeave = on;
  return *this;
}

FieldBinder& FieldBinder::Red(std::function<bool()> red) {
  // Runs after the field's own refresh and so overrides the mark that Number takes from its edit.
  AddRefresh([red = std::move(red)](PageField& f) { f.red = red(); });
  return *this;
}

FieldBinder& FieldBinder::Coloured(GroupRgb colour) {
  // Colours the group created last, which after InGroup need not be the current one.
  groups_.back().group.titleColoured = true;
  groups_.back().group.titleColour = colour;
  return *this;
}

}  // namespace orc::editor
