#include "scenario/command_line.h"

namespace orc::scenario {

const char* const kGeneratorStatNames[kGeneratorStatCount] = {
    "Tx Throughput",    "Tx Pkts\nThroughput", "Tx\nVolume", "Tx\nPackets",
    "Rx Throughput",    "Rx Pkts\nThroughput", "Rx\nVolume", "Rx\nPackets",
    "Remaining Volume", "Volume To Send",      "\nMean RTT", "\nJitter   ",
    "Seq. Num. Errors", "\nMin RTT",           "\nMax RTT",
};

const char* const kAnsweringStatNames[kAnsweringStatCount] = {
    "Tx Throughput",   "Tx Pkts\nThroughput", "Tx\nVolume",       "Tx\nPackets",
    "Rx Throughput",   "Rx Pkts\nThroughput", "Rx\nVolume",       "Rx\nPackets",
    "Data Not Echoed", "Remaining Volume",    "Volume To Send",   "\nJitter   ",
    "Seq. Num. Errors",
};

const char* const kGeneratorCommandNames[kGeneratorCommandCount] = {
    "Comments",
    "Download Remote File",
    "End Repeat",
    "Load Context",
    "Register Statistics",
    "Repeat",
    "Select Columns",
    "Select Interface",
    "Set File Operating Modes",
    "Set Time Device Parameters",
    "Set Sniffer Parameters",
    "Set Specific Parameters",
    "Set Kairo Parameters",
    "Set and Start Connection(s)",
    "Start Automatic Mode",
    "Stop Automatic Mode",
    "Enable Statistics Export",
    "Start Sniffer",
    "Stop All Connections",
    "Stop Connection(s)",
    "Disable Statistics Export",
    "Stop Scenario for the IP Generator Part",
    "Stop Sniffer",
    "Wait",
    "Launch External Application",
};

const char* const kAnsweringCommandNames[kAnsweringCommandCount] = {
    "Comments",
    "Download Remote File",
    "End Repeat",
    "Load Context",
    "Register Statistics",
    "Repeat",
    "Select Columns",
    "Select Interface",
    "Set Connection(s)",
    "Set File Operating Modes",
    "Set Time Device Parametes",
    "Set Sniffer Parameters",
    "Set Specific Parameters",
    "Set Kairo Parameters",
    "Start Receiver",
    "Enable Statistics Export",
    "Start Sniffer",
    "Stop Receiver",
    "Disable Statistics Export",
    "Stop Scenario for the IP Answering Part",
    "Stop Sniffer",
    "Wait",
    "Launch External Application",
};

}  // namespace orc::scenario
