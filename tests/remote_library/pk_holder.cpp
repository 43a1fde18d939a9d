// Takes command mode through the library, says so on stdout ("held" or "refused <code>"),
// then keeps it until it is killed. With the argument "fork" it first forks a child that
// ends at once, as a program that spawns helpers does, and then says "held after fork
// <state>" with the state its own link still reads.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "remote_library/include/packetron.h"

int main(int argc, char** argv) {
  if (SetState(1) != 1) {
    std::printf("refused %d\n", GetState());
    return 1;
  }
  if (argc > 1 && std::strcmp(argv[1], "fork") == 0) {
    pid_t child = ::fork();
    if (child == 0) return 0;  // an ordinary exit, so the library unloads in the child
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      std::printf("child failed\n");
      return 1;
    }
    std::printf("held after fork %d\n", static_cast<int>(GetState()));
  } else {
    std::printf("held\n");
  }
  std::fflush(stdout);
  for (;;) ::pause();
}
