/*
 * Offers three menu commands for Packetron and passes each one as a request to a PacketronWatch.
 * The watch's callback is queued to this controller, where Answered refreshes the commands and
 * reports a missing installation. Without a watch the menu is still there, but its items stay
 * disabled and requests are dropped.
 */
#include "ui/packetron_controller.h"

#include <QMenu>

#include "execution/engine.h"
#include "link/packetron_session.h"
#include "scenario/messages.h"
#include "ui/command_ids.h"
#include "ui/document_controller.h"
#include "ui/main_frame.h"
#include "ui/run_controller.h"

namespace orc::ui {

PacketronController::PacketronController(MainFrame& frame, link::PacketronSession* session, bool watch)
    : Controller(frame) {
  QMenu* packetron = commands_.AddMenu("menuPacketron", "&Packetron");
  commands_.AddItems(packetron, {{ID_PACKETRON_OPEN, "actionOpenPacketron", "&Open \"Packetron\"", nullptr},
                                 {ID_PACKETRON_CLOSE, "actionClosePacketron", "Close \"Packetron\"", nullptr},
                                 {ID_PACKETRON_TOP, "actionPacketronToTop", "&Bring to the Top \"Packetron\"", nullptr}});
  commands_.On(ID_PACKETRON_OPEN, this, [this] { Request(link::PacketronWatch::OPEN); });
  commands_.On(ID_PACKETRON_CLOSE, this, [this] { Request(link::PacketronWatch::CLOSE); });
  commands_.On(ID_PACKETRON_TOP, this, [this] { Request(link::PacketronWatch::TO_TOP); });
  if (!watch) return;
  // The watch keeps the raw session pointer, so a session given here must outlive the controller.
  // A null session reads as window 0.
  watch_ = std::make_unique<link::PacketronWatch>(
      [session]() -> int64_t { return session != nullptr ? session->Window() : 0; },
      // Queued to this controller: dropped if it is gone by then.
      [this] { QMetaObject::invokeMethod(this, [this] { Answered(); }, Qt::QueuedConnection); });
}

// The watch is joined before the controller goes: no answer is posted after.
PacketronController::~PacketronController() { watch_.reset(); }

// Open needs an installed Packetron that is not running; the other two need a running one. Close
// also needs an idle run state, so during a run with Packetron up only Bring to the Top is
// enabled.
void PacketronController::UpdateEnabling() {
  const bool idle = frame_.Runs().RunStateNow() == execution::RS_IDLE;
  const bool installed = watch_ != nullptr && watch_->Installed();
  const bool running = watch_ != nullptr && watch_->Running();
  commands_.Enable(ID_PACKETRON_OPEN, installed && !running);
  commands_.Enable(ID_PACKETRON_CLOSE, idle && installed && running);
  commands_.Enable(ID_PACKETRON_TOP, installed && running);
}

void PacketronController::Request(link::PacketronWatch::Request request) {
  if (watch_ != nullptr) watch_->Ask(request);
}

void PacketronController::Answered() {
  frame_.UpdateCommands();
  if (watch_ != nullptr && watch_->TakeNotInstalled()) {
    frame_.Documents().Show(UserMessage{0, execution::kNotInstalledText, MessageIcon::Error});
  }
}

}  // namespace orc::ui
