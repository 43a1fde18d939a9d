#pragma once
#include <string>

namespace orc {

// Every user message goes through a sink: the window layer shows a message box captioned
// kAppCaption, the command-line tool prints it, tests record it.
enum class MessageIcon { Error, Warning, Information, Question };

struct UserMessage {
  int nStringId = 0;  // resource string number, 0 when the text has none
  std::string text;
  MessageIcon icon = MessageIcon::Error;
  bool bEvenSilent = false;  // shown also while the application runs silently
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Show(const UserMessage& message) = 0;
};

inline constexpr const char* kAppCaption = "Automation Tool for Packetron";

// Shows a message through the sink; a null sink drops it.
void Report(MessageSink* sink, const UserMessage& message);

// The sink of a silent run (command-line start): messages go to the debug trace instead of
// the user, except those marked bEvenSilent, which reach the sink it decorates.
class SilentSink : public MessageSink {
 public:
  explicit SilentSink(MessageSink* shown) : shown_(shown) {}
  void Show(const UserMessage& message) override;

 private:
  MessageSink* shown_;
};

}  // namespace orc
