/* Drives a running Packetron through libPacketron: takes command mode, sets a sender
 * record and reads it back, starts the connection and gives command mode back.
 * Build: cc packetron_example.c $(pkg-config --cflags --libs packetron) */
#include <packetron.h>
#include <stdio.h>
#include <string.h>

static int Fail(const char* what) {
  fprintf(stderr, "%s failed: error %d\n", what, (int)GetState());
  SetState(2);
  return 1;
}

int main(void) {
  PK_SENDER sender, readBack;
  int32_t cnx = 1;

  if (!SetState(1)) {
    fprintf(stderr, "command mode refused: error %d\n", (int)GetState());
    return 1;
  }

  memset(&sender, 0, sizeof(sender));
  sender.IPAddr = 0x0100007F; /* 127.0.0.1, first octet in the lowest byte */
  sender.nPort = 5001;
  sender.nProtocol = 1;
  sender.Generator.nSource = 0;
  sender.Generator.nDataMode = 0; /* by law */
  sender.Generator.nLawIndex = 1;
  sender.Generator.nSizeKind = 0; /* fixed packet size */
  sender.Generator.PackFix = 1024;
  sender.Generator.nDelayKind = 0; /* fixed delay */
  sender.Generator.nDelayFix = 20;
  if (!SetParameter(cnx, PK_TAB_GENERATOR, &sender)) return Fail("SetParameter");

  memset(&readBack, 0, sizeof(readBack));
  if (!GetParameter(cnx, PK_TAB_GENERATOR, &readBack)) return Fail("GetParameter");
  if (memcmp(&sender, &readBack, sizeof(sender)) != 0) {
    fprintf(stderr, "the sender record read back differs\n");
    SetState(2);
    return 1;
  }

  if (!StartConnection(cnx, PK_TAB_GENERATOR)) return Fail("StartConnection");
  printf("connection %d started, Packetron state %d\n", (int)cnx, (int)GetState());

  if (!SetState(2)) {
    fprintf(stderr, "user mode refused: error %d\n", (int)GetState());
    return 1;
  }
  return 0;
}
