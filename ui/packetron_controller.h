#pragma once
// The Packetron menu: open, close and bring to the top a Packetron the application does not
// own. Its process is watched below the window layer; the answers come back as queued
// calls, so the menu follows the process without the window thread asking.

#include <memory>

#include "link/packetron_watch.h"
#include "ui/command_registry.h"

namespace orc::link {
class PacketronSession;
}

namespace orc::ui {

class PacketronController : public Controller {
 public:
  // `watch`: ask about Packetron's process (off for tests that have none).
  PacketronController(MainFrame& frame, link::PacketronSession* session, bool watch);
  ~PacketronController() override;
  void UpdateEnabling() override;

 private:
  void Request(link::PacketronWatch::Request request);
  // On the window thread, after the watch's answers changed.
  void Answered();

  std::unique_ptr<link::PacketronWatch> watch_;
};

}  // namespace orc::ui
