/*
 * Defines the two statistics name tables that the header declares, one for each part.
 */
#include "scenario/command_line.h"

namespace orc::scenario {

const char* const kGeneratorStatNames[kGeneratorStatCount] = {
    "Tx Throughput",    "Tx Pkts\nThroughput", "Tx\nVolume", "Tx\nPackets",
    "Rx Throughput",    "Rx Pkts\nThroughput", "Rx\nVolume", "Rx\nPackets",
    "Remaining Volume", "Volume To Send",      "\nMean RTT", "\nJitter   ",
    "Seq. Num. Errors", "\nMin RTT",           "\nMax RTT",
};

// Positions differ from the generator's table: "Remaining Volume" is entry 9 here but 8 there, so
// an index is good only for its own table.
const char* const kAnsweringStatNames[kAnsweringStatCount] = {
    "Tx Throughput",   "Tx Pkts\nThroughput", "Tx\nVolume",       "Tx\nPackets",
    "Rx Throughput",   "Rx Pkts\nThroughput", "Rx\nVolume",       "Rx\nPackets",
    "Data Not Echoed", "Remaining Volume",    "Volume To Send",   "\nJitter   ",
    "Seq. Num. Errors",
};

}  // namespace orc::scenario
