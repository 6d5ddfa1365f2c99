#!/usr/bin/env python3
"""rtcmv decode on live sources, against real servers on 127.0.0.1: RTKLIB's str2str as NTRIP v1
caster and TCP server, the NTRIP v2 caster beside this file, socat pseudo-terminals, UDP. Every
process started here is stopped by its id; every wait is bounded.

usage: live_test.py RTCMV TESTDATA_DIR
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

RTCMV, TESTDATA = sys.argv[1], sys.argv[2]
RECORDING = os.path.join(TESTDATA, "rtcm2.bend.log")
CASTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ntrip_caster.py")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop(process):
    if process.poll() is None:
        process.kill()
    process.wait()
    for stream in (process.stdin, process.stdout, process.stderr):
        if stream:
            stream.close()


def ss(*args):
    """Whether the socket statistics list a socket for the filter in `args`."""
    return subprocess.run(["ss", *args], capture_output=True).stdout.strip() != b""


class Lines:
    """A process's output lines with the time each arrived, read by a thread."""

    def __init__(self, stream):
        self.lines = []
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for line in stream:
            self.lines.append((time.monotonic(), line.decode(errors="replace").rstrip("\n")))

    def texts(self):
        return [text for _, text in self.lines]

    def wait_for(self, test, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end and not test(self.texts()):
            time.sleep(0.02)
        return test(self.texts())


@unittest.skipUnless(os.path.isdir(TESTDATA) and shutil.which("str2str") and shutil.which("socat"),
                     "needs ../shared/testdata, str2str and socat")
class LiveTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(RECORDING, "rb") as f:
            cls.data = f.read()
        cls.expected = subprocess.run([RTCMV, "decode", "--format", "json", RECORDING], capture_output=True,
                                      check=True).stdout.decode().splitlines()

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)

    def start(self, *args, stdin=None):
        process = subprocess.Popen(args, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(stop, process)
        return process, Lines(process.stdout), Lines(process.stderr)

    def caster(self, port):
        process, out, _ = self.start(sys.executable, CASTER, str(port), RECORDING)
        self.assertTrue(out.wait_for(lambda lines: "ready" in lines, 10))
        return process

    def feed(self, target, rate, ready=lambda: True):
        """Writes the recording at `rate` bytes per second, once `ready()`, into a path (a FIFO or
        a terminal), as datagrams to ("udp", port) or to the client of ("tcp", listening socket)."""
        def run():
            step, kind = max(1, rate // 20), target[0] if isinstance(target, tuple) else "path"
            end = time.monotonic() + 10
            if kind == "tcp":
                sink = target[1].accept()[0]
            elif kind == "udp":
                sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            else:
                sink = open(target, "wb", buffering=0)
            while not ready() and time.monotonic() < end:
                time.sleep(0.05)
            time.sleep(0.3)
            try:
                with sink:
                    for at in range(0, len(self.data), step):
                        if kind == "udp":
                            sink.sendto(self.data[at:at + step], ("127.0.0.1", target[1]))
                        else:
                            sink.sendall(self.data[at:at + step]) if kind == "tcp" else sink.write(self.data[at:at + step])
                        time.sleep(0.05)
                    time.sleep(30)  # the writer stays, as a live source does
            except (BrokenPipeError, ConnectionError):  # the reader has gone
                pass
        threading.Thread(target=run, daemon=True).start()

    def decode(self, source, *options, timeout=25):
        """Decodes until the expected messages are in, then stops the run with SIGTERM."""
        process, out, err = self.start(RTCMV, "decode", "--format", "json", "--stats", *options, source)
        out.wait_for(lambda lines: len(lines) >= len(self.expected), timeout)
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(10), 0, err.texts())
        err.thread.join(5)
        self.assertTrue(any(line.startswith("messages: ") for line in err.texts()), err.texts())  # --stats
        return out, err

    def str2str(self, output, port):
        """str2str serving `output`, fed over TCP (its file input reads a FIFO in blocks of 32 KiB,
        which would not stream) once a client is connected to `port`."""
        feeder = socket.socket()
        feeder.bind(("127.0.0.1", 0))
        feeder.listen(1)
        self.addCleanup(feeder.close)
        self.start("str2str", "-in", "tcpcli://127.0.0.1:%d" % feeder.getsockname()[1], "-out", output)
        self.feed(("tcp", feeder), 4000, lambda: ss("-Htn", "state", "established", "( sport = :%d )" % port))

    def test_every_source_decodes_the_recording_as_the_file(self):
        def ntrip_v1(port):
            self.str2str("ntripc://user:pass@:%d/MNT" % port, port)
            return "ntrip://user:pass@127.0.0.1:%d/MNT" % port, []

        def tcp(port):
            self.str2str("tcpsvr://:%d" % port, port)
            return "tcp://127.0.0.1:%d" % port, []

        def ntrip_v2(port):  # percent-encoded credentials
            self.caster(port)
            return "ntrip://us%%65r:p%%61ss@127.0.0.1:%d/RTCM2" % port, []

        def ntrip_v1_asked(port):
            self.caster(port)
            return "ntrip://127.0.0.1:%d/RTCM2" % port, ["--ntrip-version", "1", "--user", "user", "--password", "pass"]

        def serial(_):
            a, b = os.path.join(self.dir, "ttyA"), os.path.join(self.dir, "ttyB")
            self.start("socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b)
            for _ in range(100):
                if os.path.exists(a) and os.path.exists(b):
                    break
                time.sleep(0.05)
            self.feed(a, 960)  # 9600 baud, 8N1
            return "serial://%s?baud=9600&parity=none&stopbits=1" % b, []

        def udp(port):
            self.feed(("udp", port), 4000, lambda: ss("-Hlun", "( sport = :%d )" % port))
            return "udp://127.0.0.1:%d" % port, []

        def ntrip_vrs(port):  # sends nothing before it has the rover's position
            self.caster(port)
            return "ntrip://user:pass@127.0.0.1:%d/VRS" % port, ["--gga", "44.05,-121.31,1100"]

        for kind in (ntrip_v1, tcp, ntrip_v2, ntrip_v1_asked, ntrip_vrs, udp, serial):
            with self.subTest(kind.__name__):
                port = free_port()
                source, options = kind(port)
                started = time.monotonic()
                out, _ = self.decode(source, *options, timeout=max(25, len(self.data) / 900))
                self.assertEqual(out.texts(), self.expected)
                # Streamed: the first message is out long before the last byte is sent.
                self.assertLess(out.lines[0][0] - started, out.lines[-1][0] - started - 1)

    def test_what_a_retry_cannot_fix_is_one_line_and_status_2(self):
        port = free_port()
        self.caster(port)
        cases = [("ntrip://user:wrong@127.0.0.1:%d/RTCM2" % port, "refused the credentials"),
                 ("ntrip://user:pass@127.0.0.1:%d/NOWHERE" % port, "has no mountpoint /NOWHERE"),
                 ("ntrip://user:pass@127.0.0.1:%d" % port, "bad URL"),
                 ("tcp://127.0.0.1", "bad URL"),
                 ("serial://%s/missing?baud=9600" % self.dir, "cannot open"),
                 ("serial://%s/missing?baud=fast" % self.dir, "bad serial setting")]
        for source, text in cases:
            with self.subTest(source):
                started = time.monotonic()
                run = subprocess.run([RTCMV, "decode", source], capture_output=True, timeout=10)
                self.assertLess(time.monotonic() - started, 5)
                self.assertEqual(run.returncode, 2)
                lines = run.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(text, lines[0])

    def test_malformed_chunks_end_the_connection_and_never_reach_the_framer(self):
        port = free_port()
        self.caster(port)
        for mount, text, data_bytes in (("GARBAGE", "malformed chunk size", 1000),
                                        ("OVERSIZE", "more than the 65536 allowed", 1000),
                                        ("CUT", "closed the connection", 1100)):
            with self.subTest(mount):
                run = subprocess.run([RTCMV, "decode", "--once", "--quiet", "--stats",
                                      "ntrip://user:pass@127.0.0.1:%d/%s" % (port, mount)], capture_output=True,
                                     timeout=15)
                err = run.stderr.decode()
                self.assertIn(text, err)
                self.assertIn("framing: %d bytes (" % data_bytes, err)

    def test_sourcetable(self):
        port = free_port()
        self.caster(port)
        table = subprocess.run([RTCMV, "sources", "ntrip://127.0.0.1:%d" % port], capture_output=True, timeout=10)
        self.assertRegex(table.stdout.decode(), r"\nRTCM2 +Test station +RTCM 2.3 .* DEU +52.48 8.73 +0 +B\n")
        json = subprocess.run([RTCMV, "sources", "--json", "--ntrip-version", "1", "ntrip://127.0.0.1:%d" % port],
                              capture_output=True, timeout=10)
        self.assertIn('{"mountpoint":"RTCM2","identifier":"Test station","format":"RTCM 2.3"', json.stdout.decode())
        self.assertIn('"latitude":52.48,"longitude":8.73,"nmea":false,"authentication":"B"}', json.stdout.decode())

    def test_reconnects_back_off(self):
        port = free_port()
        caster = self.caster(port)
        process, out, err = self.start(RTCMV, "decode", "--format", "json", "--retry-max", "2",
                                       "ntrip://user:pass@127.0.0.1:%d/RTCM2" % port)
        self.assertTrue(out.wait_for(lambda lines: len(lines) >= 10, 15))
        caster.kill()
        caster.wait()
        self.assertTrue(err.wait_for(lambda lines: len(lines) >= 4, 15))  # waits of 1, 2, 2, 2 s
        self.caster(port)
        self.assertTrue(err.wait_for(lambda lines: any("connected to" in line for line in lines), 10))
        self.assertTrue(out.wait_for(lambda lines: len(lines) >= 10 + len(self.expected), 20))
        attempts = [(t, float(re.search(r"attempt (\d+) in ([\d.]+) s", line).group(2)))
                    for t, line in err.lines if "attempt" in line]
        for n, (t, wait) in enumerate(attempts[:4]):
            limit = min(2.0, 2.0 ** n)
            self.assertTrue(0.8 * limit - 0.05 <= wait <= limit, attempts)
            if n + 1 < len(attempts):
                self.assertAlmostEqual(attempts[n + 1][0] - t, wait, delta=0.3)

    def test_closed_output_and_live_encode(self):
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        self.feed(fifo, 20000)
        process = subprocess.Popen([RTCMV, "decode", "--format", "json", fifo], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, restore_signals=False)  # SIGPIPE ignored
        self.addCleanup(stop, process)
        process.stdout.readline()
        process.stdout.close()
        self.assertEqual(process.wait(5), 0)
        self.assertEqual(process.stderr.read(), b"")
        encode = subprocess.Popen([RTCMV, "encode"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(stop, encode)
        encode.stdin.write(b'{"Message_Type": 16}\n')
        encode.stdin.flush()
        self.assertEqual(len(os.read(encode.stdout.fileno(), 100)), 10)  # two words, before the input ends


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
