/*
 * Lets a generic widget read and drive a parameter page through field and group ids. The first
 * access registers the page's inputs through BindFields, and later calls reuse those bindings.
 * Groups and Fields hand out copies with the current state filled in, while SetValue, Press and
 * Leave first go through Usable, which turns away disabled or hidden inputs. Revision compares
 * whole snapshots, so a widget can poll it to learn when to redraw.
 */
#include "editor/parameter_page.h"

namespace orc::editor {

bool ParameterPage::CheckFits(const std::string& text, size_t maxChars,
                              std::string_view what) const {
  if (text.size() <= maxChars) return true;
  orc::Report(sink_, TextTooLongMessage(what, maxChars));
  return false;
}

// --- generic access ---------------------------------------------------------------

void ParameterPage::Bind() {
  if (bound_) return;
  FieldBinder binder;
  BindFields(binder);
  bindings_ = binder.TakeFields();
  groupBindings_ = binder.TakeGroups();
  bound_ = true;
}

std::vector<FieldGroup> ParameterPage::Groups() {
  Bind();
  std::vector<FieldGroup> groups;
  groups.reserve(groupBindings_.size());
  for (const GroupBinding& b : groupBindings_) {
    groups.push_back(b.group);
    if (b.refresh) b.refresh(groups.back());
  }
  return groups;
}

std::vector<PageField> ParameterPage::Fields() {
  Bind();
  std::vector<PageField> fields;
  fields.reserve(bindings_.size());
  for (const FieldBinding& b : bindings_) {
    fields.push_back(b.field);
    if (b.refresh) b.refresh(fields.back());
  }
  return fields;
}

// A field takes input only while it and every group around it are enabled and shown.
FieldBinding* ParameterPage::Usable(std::string_view id) {
  Bind();
  for (FieldBinding& b : bindings_) {
    if (b.field.id != id) continue;
    // Works on a refreshed copy, because enabled and visible may have changed since Bind
    // registered the field.
    PageField f = b.field;
    if (b.refresh) b.refresh(f);
    if (!f.enabled || !f.visible) return nullptr;
    const std::vector<FieldGroup> groups = Groups();
    std::string_view group = f.group;
    while (!group.empty()) {
      const FieldGroup* g = nullptr;
      for (const FieldGroup& each : groups) {
        if (each.id == group) g = &each;
      }
      // A group id that was never registered ends the climb and blocks nothing.
      if (g == nullptr) break;
      if (!g->enabled || !g->visible) return nullptr;
      group = g->parent;
    }
    // Points into bindings_, which Bind fills once and then leaves alone.
    return &b;
  }
  return nullptr;
}

bool ParameterPage::SetValue(std::string_view id, const FieldValue& value) {
  FieldBinding* b = Usable(id);
  return b != nullptr && b->set && b->set(value);
}

bool ParameterPage::Press(std::string_view id, std::string_view chosen) {
  FieldBinding* b = Usable(id);
  return b != nullptr && b->press && b->press(chosen);
}

bool ParameterPage::Leave(std::string_view id) {
  FieldBinding* b = Usable(id);
  if (b == nullptr) return false;
  if (b->leave) b->leave();
  return true;
}

uint64_t ParameterPage::Revision() {
  Shown now{Groups(), Fields(), ok_.Enabled()};
  // The zero test makes the first call store a snapshot and return 1, even for a page that equals
  // an empty Shown.
  if (now != lastShown_ || revision_ == 0) {
    lastShown_ = std::move(now);
    ++revision_;
  }
  return revision_;
}

int ConnectionBoxes::Count() const {
  int n = 0;
  for (bool b : box) n += b ? 1 : 0;
  return n;
}

void ConnectionBoxes::Store(int32_t (&set)[scenario::kConnectionCount]) const {
  for (size_t i = 0; i < box.size(); ++i) set[i] = box[i] ? 1 : 0;
}

void ConnectionBoxes::Load(const int32_t (&set)[scenario::kConnectionCount]) {
  // Only exactly 1 checks a box: a 2 loads as unchecked, and Store would then write 0.
  for (size_t i = 0; i < box.size(); ++i) box[i] = set[i] == 1;
}

std::string Decimal(int64_t value) { return std::to_string(value); }

}  // namespace orc::editor
