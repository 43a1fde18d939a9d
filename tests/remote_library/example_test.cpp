// The C example runs against the simulator and leaves the expected requests behind.
#include "tests/remote_library/pk_harness.h"

namespace pktest {
namespace {

class ExampleTest : public PacketronTest {};

TEST_F(ExampleTest, ExampleRunsItsSequence) {
  StartSim();
  ExpectExampleSequence(PACKETRON_EXAMPLE);
}

}  // namespace
}  // namespace pktest
