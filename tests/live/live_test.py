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
import subprocess
import sys
import time
import unittest

from liveproc import LiveCase, free_port, recording, ss, stop, wait_for

RTCMV, TESTDATA = sys.argv[1], sys.argv[2]
RECORDING = recording(TESTDATA)
CASTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ntrip_caster.py")


@unittest.skipUnless(shutil.which("str2str") and shutil.which("socat"), "needs str2str and socat")
class LiveTest(LiveCase):
    recording = RECORDING

    @classmethod
    def setUpClass(cls):
        cls.expected = subprocess.run([RTCMV, "decode", "--format", "json", RECORDING], capture_output=True,
                                      check=True).stdout.decode().splitlines()

    def caster(self, port):
        process, out, _ = self.start(sys.executable, CASTER, str(port), RECORDING)
        self.assertTrue(out.wait_for(lambda lines: "ready" in lines, 10))
        return process

    def decode(self, source, *options, timeout=25):
        """Decodes until the expected messages are in, then stops the run with SIGTERM."""
        process, out, err = self.start(RTCMV, "decode", "--format", "json", "--stats", *options, source)
        out.wait_for(lambda lines: len(lines) >= len(self.expected), timeout)
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(10), 0, err.texts())
        err.thread.join(5)
        self.assertTrue(any(line.startswith("messages: ") for line in err.texts()), err.texts())  # --stats
        return out, err

    def serial(self):
        a, b = os.path.join(self.dir, "ttyA"), os.path.join(self.dir, "ttyB")
        self.start("socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b)
        wait_for(lambda: os.path.exists(a) and os.path.exists(b), 5)
        self.feed(a, 960)  # 9600 baud, 8N1
        return b

    def test_every_source_decodes_the_recording_as_the_file(self):
        # (the server started, the source, its options): str2str as NTRIP v1 caster and TCP server,
        # the caster here with percent-encoded credentials, asked for v1, and as a VRS that sends
        # nothing before it has the rover's position; UDP datagrams; a serial line at 9600 baud.
        sources = [
            (lambda p: self.str2str("ntripc://user:pass@:%d/MNT" % p, p), "ntrip://user:pass@127.0.0.1:%d/MNT", []),
            (lambda p: self.str2str("tcpsvr://:%d" % p, p), "tcp://127.0.0.1:%d", []),
            (self.caster, "ntrip://us%%65r:p%%61ss@127.0.0.1:%d/RTCM2", []),
            (self.caster, "ntrip://127.0.0.1:%d/RTCM2", ["--ntrip-version", "1", "--user", "user", "--password", "pass"]),
            (self.caster, "ntrip://user:pass@127.0.0.1:%d/VRS", ["--gga", "44.05,-121.31,1100"]),
            (lambda p: self.feed(("udp", p), 4000, lambda: ss("-Hlun", "( sport = :%d )" % p)), "udp://127.0.0.1:%d", []),
            (lambda p: self.serial(), "serial://%s?baud=9600&parity=none&stopbits=1", []),
        ]
        for serve, url, options in sources:
            with self.subTest(url):
                port = free_port()
                served = serve(port)
                source = url % (served if url.startswith("serial") else port)
                started = time.monotonic()
                out, _ = self.decode(source, *options, timeout=max(25, len(self.data) / 900))
                self.assertEqual(out.texts(), self.expected)
                # Streamed: the first message is out long before the last byte is sent.
                self.assertLess(out.lines[0][0] - started, out.lines[-1][0] - started - 1)

    def test_refusals_and_malformed_chunks(self):
        """What a retry cannot fix: one line, status 2, within 5 s. A malformed chunk ends the
        connection and none of it reaches the framer (`data` bytes: the good chunks before it)."""
        port = free_port()
        self.caster(port)
        url = "ntrip://user:%s@127.0.0.1:%d%s"
        cases = [(url % ("wrong", port, "/RTCM2"), "refused the credentials", None),
                 (url % ("pass", port, "/NOWHERE"), "has no mountpoint /NOWHERE", None),
                 (url % ("pass", port, ""), "bad URL", None),
                 ("tcp://127.0.0.1", "bad URL", None),
                 ("serial://%s/missing?baud=9600" % self.dir, "cannot open", None),
                 ("serial://%s/missing?baud=fast" % self.dir, "bad serial setting", None),
                 (url % ("pass", port, "/GARBAGE"), "malformed chunk size", 1000),
                 (url % ("pass", port, "/OVERSIZE"), "more than the 65536 allowed", 1000),
                 (url % ("pass", port, "/CUT"), "closed the connection", 1100)]
        for source, text, data in cases:
            with self.subTest(source):
                started = time.monotonic()
                options = [] if data is None else ["--once", "--quiet", "--stats"]
                run = subprocess.run([RTCMV, "decode", *options, source], capture_output=True, timeout=15)
                err = run.stderr.decode()
                self.assertIn(text, err)
                if data is None:
                    self.assertLess(time.monotonic() - started, 5)
                    self.assertEqual((run.returncode, len(err.splitlines())), (2, 1), err)
                else:
                    self.assertIn("framing: %d bytes (" % data, err)

    def test_sourcetable(self):
        port = free_port()
        self.caster(port)
        table = subprocess.run([RTCMV, "sources", "ntrip://127.0.0.1:%d" % port], capture_output=True, timeout=10)
        self.assertRegex(table.stdout.decode(), r"\nRTCM2 +Test station +RTCM 2.3 .* DEU +52.48 8.73 +0 +B\n")
        json = subprocess.run([RTCMV, "sources", "--json", "--ntrip-version", "1", "ntrip://127.0.0.1:%d" % port],
                              capture_output=True, timeout=10)
        self.assertIn('{"mountpoint":"RTCM2","identifier":"Test station","format":"RTCM 2.3"', json.stdout.decode())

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
