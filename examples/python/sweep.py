#!/usr/bin/env python3
"""A throughput sweep: one scenario per rate from 1 to 10 Mb/s, each checked and saved as YAML.

    PYTHONPATH=build/python python3 examples/python/sweep.py [FOLDER]

Every scenario sends UDP to the receiver its IP Answering Part sets up, for 5 s at the rate,
then stops. A scenario with findings is reported and not saved.
"""

import pathlib
import sys

import orchelon


def sweep_scenario(mbps):
    sc = orchelon.Scenario()
    sc.generator.append(orchelon.Line("comments", comment=f"UDP at {mbps} Mb/s for 5 s"))
    sc.generator.append(
        orchelon.Line(
            "set_and_start_connections",
            connections=[1],
            remote_address="127.0.0.1",
            port=5001,
            protocol="UDP",
            packet_size_bytes=1000,
            throughput_kbps=mbps * 1000,
        )
    )
    sc.generator.append(orchelon.Line("wait", kind="duration", second=5))
    sc.generator.append(orchelon.Line("stop_all_connections"))
    answering = sc.answering
    answering.append(orchelon.Line("set_connections", connections=[1], port=5001, protocol="UDP", part="answering"))
    answering.append(orchelon.Line("start_receiver", part="answering"))
    answering.append(orchelon.Line("wait", kind="duration", second=6, part="answering"))
    answering.append(orchelon.Line("stop_receiver", part="answering"))
    return sc


def main(folder):
    folder.mkdir(parents=True, exist_ok=True)
    clean = True
    for mbps in range(1, 11):
        sc = sweep_scenario(mbps)
        findings = orchelon.check(sc)
        for f in findings:
            print(f"{mbps} Mb/s: {f.part} line {f.line}: {f.severity}: {f.text}", file=sys.stderr)
        if any(f.severity == "error" for f in findings):
            clean = False
            continue
        path = folder / f"udp-{mbps:02d}mbps.yaml"
        orchelon.save(sc, path)
        print(path)
    return 0 if clean else 1


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "sweep")))
