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
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Show(const UserMessage& message) = 0;
};

inline constexpr const char* kAppCaption = "Automation Tool for Packetron";

// Shows a message unless the application runs silently (command-line start); silent
// messages go to the debug trace instead. A null sink drops the message.
void Report(MessageSink* sink, const UserMessage& message);

}  // namespace orc
