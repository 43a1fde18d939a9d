"""A packetron-sim of a test's own: a private runtime folder (the library finds the pipe
there through ORCHELON_RUNTIME_DIR), a scripted configuration and the call log read back."""

import json
import os
import signal
import socket
import subprocess
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Sim:
    def __init__(self, folder, config="[pipe]\nstate = 0\n"):
        self.folder = folder
        self.run_dir = folder / "run"
        self.run_dir.mkdir(mode=0o700, exist_ok=True)
        self.log = folder / "calls.jsonl"
        conf = folder / "sim.conf"
        conf.write_text(config)
        self.process = subprocess.Popen(
            [os.environ["PACKETRON_SIM"], "--port", str(free_port()), "--config", str(conf),
             "--log", str(self.log)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        pipe = self.run_dir / "pipe.PacketronPipe"
        for _ in range(1000):
            if pipe.exists() or self.process.poll() is not None:
                break
            time.sleep(0.01)
        if not pipe.exists():
            self.stop()
            raise RuntimeError("packetron-sim did not start: " + self.process.stderr.read().decode())

    def requests(self):
        """(code, request bytes) of every pipe message served so far."""
        out = []
        if self.log.exists():
            for line in self.log.read_text().splitlines():
                entry = json.loads(line)
                if "request" in entry:
                    out.append((entry["code"], bytes.fromhex(entry["request"])))
        return out

    def codes(self):
        return [code for code, _ in self.requests()]

    def pause(self):
        self.process.send_signal(signal.SIGSTOP)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)

    def stop(self):
        if self.process.poll() is None:
            self.resume()
            self.process.terminate()
        status = self.process.wait(timeout=30)
        self.process.stderr.close()
        return status
