#include "editor/parameter_page.h"

namespace orc::editor {

bool ParameterPage::CheckFits(const std::string& text, size_t maxChars,
                              std::string_view what) const {
  if (text.size() <= maxChars) return true;
  orc::Report(sink_, TextTooLongMessage(what, maxChars));
  return false;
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
  for (size_t i = 0; i < box.size(); ++i) box[i] = set[i] == 1;
}

std::string Decimal(int64_t value) { return std::to_string(value); }

}  // namespace orc::editor
