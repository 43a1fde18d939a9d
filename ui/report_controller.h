#pragma once
// File > Export Run Report: the HTML report of the active scenario's last run, written on a
// worker of this controller's; the outcome comes back as a queued call.

#include <QString>
#include <atomic>
#include <memory>
#include <thread>

#include "ui/command_registry.h"

namespace orc::ui {

inline constexpr const char* kExportReportText = "Export Run Report ...";
inline constexpr const char* kReportFilter = "HTML Files (*.html)|*.html||";

class ReportController : public Controller {
 public:
  explicit ReportController(MainFrame& frame);
  // Waits for an export under way: it writes a file of the user's and nothing else.
  ~ReportController() override;
  void UpdateEnabling() override;

  // Asks for the file and starts the export of the active scenario's last run.
  void ExportRunReport();
  // Exports to `path` without asking (the dialog's answer, and tests).
  bool ExportTo(const std::string& path);
  bool Busy() const { return busy_; }

 private:
  void Done(const QString& path, bool ok, const QString& problem);

  std::thread worker_;
  bool busy_ = false;
};

}  // namespace orc::ui
