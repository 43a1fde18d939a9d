#!/usr/bin/python3
"""Drive the running Packetron (or packetron-sim) through libPacketron from Python.

    PYTHONPATH=build/release/python python3 examples/python/library_example.py
"""

import sys

import packetron
from packetron import Generator, PacketronError, Sender, Tab

try:
    with packetron.connect() as pk:  # takes command mode; the with block gives it back
        # Connection 1 sends to 10.0.0.2:5000 at a given throughput in packets of a fixed size.
        traffic = Generator(throughput_given=True, throughput=2000, size_choice=True, pack_fix=1024)
        pk.set_parameter(1, Sender(ip_addr="10.0.0.2", port=5000, generator=traffic))
        pk.start_connection(1, Tab.GENERATOR)
        print("connection 1 started:", pk.get_parameter(1, Tab.GENERATOR).ip_addr)
        try:
            pk.set_parameter(2, Sender(ip_addr="224.0.0.1"))
        except PacketronError as refused:
            print("refused as expected:", refused)  # ... invalid argument (error 6): field ip_addr
except PacketronError as failed:
    sys.exit(f"packetron: {failed}")
