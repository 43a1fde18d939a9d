// Takes command mode through the library, says so on stdout ("held" or "refused <code>"),
// then keeps it until it is killed.
#include <unistd.h>

#include <cstdio>

#include "remote_library/include/packetron.h"

int main() {
  if (SetState(1) != 1) {
    std::printf("refused %d\n", GetState());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
