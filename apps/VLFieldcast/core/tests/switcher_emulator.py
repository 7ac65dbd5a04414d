"""A switcher of our own: drives the control server over loopback exactly as the switcher does,
then reads the media packets and time datagrams it is sent. Run as a program it checks the wire
against the wire test server; its Switcher class drives a real core for the end-to-end tests."""
import plistlib
import socket
import struct
import sys
import threading
import time
import uuid

from wire_harness import VERSION, WireServer, error_code, request

HEADER = struct.Struct("<IHHQHQI")  # size, type, codec, time stamp, value, sequence, text length
DATAGRAM = struct.Struct("<BIQI4s")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def listener(kind):
    sock = socket.socket(socket.AF_INET, kind)
    sock.bind(("127.0.0.1", 0))
    if kind == socket.SOCK_STREAM:
        sock.listen(1)
    sock.settimeout(10)
    return sock


def read_exactly(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            raise EOFError("connection closed after %d of %d bytes" % (len(data), count))
        data += chunk
    return data


def read_packet(conn):
    head = read_exactly(conn, 128)
    size, kind, codec, stamp, value, sequence, length = HEADER.unpack_from(head)
    text = head[30:30 + length].decode()
    check(head[30 + length:] == bytes(98 - length), "header bytes after the text are zero")
    return dict(type=kind, codec=codec, stamp=stamp, value=value, sequence=sequence, text=text,
                payload=read_exactly(conn, size))


def wait_for(condition, seconds):
    """True once `condition()` holds, polled for at most `seconds`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


class Switcher:
    """One switcher's side of a session against a running core: asks for a session, listens for
    its two streams and time datagrams, starts and stops it. Readers run on threads of their own."""

    def __init__(self, port, client_id="emu", receive_buffer=0):
        self.port = port
        self.client_id = client_id
        self.instance = str(uuid.uuid4()).upper()
        self.session = ""
        self.video, self.audio = listener(socket.SOCK_STREAM), listener(socket.SOCK_STREAM)
        if receive_buffer:
            self.video.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.clock = listener(socket.SOCK_DGRAM)
        self.video_packets, self.audio_packets, self.datagrams, self.datagram_arrivals = [], [], [], []
        self.video_conn = self.audio_conn = None
        self.reading = threading.Event()  # cleared: the video reader pauses
        self.reading.set()
        self.stopping = threading.Event()
        self.threads = []

    def ids(self):
        return {"X-Velmora-Session-ID": self.session, "X-Velmora-Instance-ID": self.instance}

    def mirroring(self, params):
        """Asks for a session; (status, body)."""
        status, _, headers, body = request(self.port, "POST", "/mirroring",
                                           dict(VERSION, **{"X-Velmora-Instance-ID": self.instance}), params)
        self.session = headers.get("X-Velmora-Session-ID", "")
        return status, body

    def start_request(self):
        """One "/start" of the session; (status, body)."""
        ports = {"videoStreamPort": self.video.getsockname()[1], "audioStreamPort": self.audio.getsockname()[1],
                 "timeServicePort": self.clock.getsockname()[1], "clientName": "emulator " + self.client_id,
                 "clientId": self.client_id}
        status, _, _, body = request(self.port, "PUT", "/start", self.ids(), ports, timeout=30)
        return status, body

    def start(self):
        """Starts the session and the readers; (status, body)."""
        status, body = self.start_request()
        if status == 200:
            for target in (self._read_video, self._read_audio, self._read_clock):
                thread = threading.Thread(target=target, daemon=True)
                thread.start()
                self.threads.append(thread)
        return status, body

    def heartbeat(self):
        return request(self.port, "PUT", "/heartbeat", VERSION, {"clientId": self.client_id})

    def state(self):
        return request(self.port, "GET", "/state", {"X-Velmora-Session-ID": self.session})

    def stop(self):
        status, _, _, _ = request(self.port, "PUT", "/stop", self.ids(), timeout=30)
        return status

    def wait_for(self, condition, seconds):
        return wait_for(condition, seconds)

    def close(self):
        self.stopping.set()
        self.reading.set()
        for sock in (self.video_conn, self.audio_conn, self.video, self.audio, self.clock):
            if sock is not None:
                try:
                    sock.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                sock.close()
        for thread in self.threads:
            thread.join(10)

    def close_video(self):
        """Closes the video connection as a switcher that goes away would."""
        if self.video_conn is not None:
            self.video_conn.shutdown(socket.SHUT_RDWR)

    def _accept(self, server):
        server.settimeout(15)
        conn, _ = server.accept()
        conn.settimeout(None)
        return conn

    def _read_stream(self, server, packets, paused):
        try:
            conn = self._accept(server)
            if server is self.video:
                self.video_conn = conn
            else:
                self.audio_conn = conn
            while not self.stopping.is_set():
                if paused:
                    self.reading.wait()
                packet = read_packet(conn)
                packet["arrived"] = time.monotonic()
                packets.append(packet)
        except (OSError, EOFError):
            pass

    def _read_video(self):
        self._read_stream(self.video, self.video_packets, True)

    def _read_audio(self):
        self._read_stream(self.audio, self.audio_packets, False)

    def _read_clock(self):
        self.clock.settimeout(0.5)
        while not self.stopping.is_set():
            try:
                data = self.clock.recv(64)
            except socket.timeout:
                continue
            except OSError:
                return
            self.datagrams.append(data)
            self.datagram_arrivals.append(time.monotonic())


def main(program):
    server = WireServer(program)
    port = server.port
    instance = str(uuid.uuid4()).upper()
    try:
        status, _, headers, body = request(port, "GET", "/info", VERSION)
        check(status == 200 and "Content-Type" not in headers, "/info answers 200 without Content-Type")
        check(plistlib.loads(body)["computerName"] == "wire-test", "/info body is the core's text")

        status, _, headers, body = request(port, "GET", "/info")
        check(status == 500 and headers.get("Content-Type") == "text/xml", "/info without version is 500 text/xml")
        check(error_code(body) == (8, "Protocol version not found"), "/info without version: code 8")

        status, _, _, _ = request(port, "GET", "/start")
        check(status == 404, "GET /start is 404")

        beat = {"clientId": "emu", "previewArea": {"areaX": 0, "areaY": 0, "areaWidth": 640, "areaHeight": 360}}
        status, _, _, body = request(port, "PUT", "/heartbeat", VERSION, beat)
        check(status == 200 and plistlib.loads(body) == {"changeInfoTimestamp": 11, "forceRestartTimestamp": 22},
              "/heartbeat returns the two time stamps")

        status, _, _, body = request(port, "GET", "/state", {"X-Velmora-Session-ID": "x"})
        check(status == 500 and error_code(body) == (12, "inner error"), "/state without a session: code 12")

        params = {"width": 1280, "height": 720, "video_encoder_type": 1, "captureMouseCursor": 1,
                  "mixdeskParams": {"scanType": "P", "relativeWidth": 16, "relativeHeight": 9}}
        status, _, headers, body = request(port, "POST", "/mirroring",
                                           dict(VERSION, **{"X-Velmora-Instance-ID": instance}), params)
        session = headers.get("X-Velmora-Session-ID", "")
        check(status == 200 and session and body == b"", "/mirroring gives a session id")
        check(headers.get("X-Velmora-Instance-ID") == instance, "/mirroring echoes the instance id")

        video, audio, clock = listener(socket.SOCK_STREAM), listener(socket.SOCK_STREAM), listener(socket.SOCK_DGRAM)
        ports = {"videoStreamPort": video.getsockname()[1], "audioStreamPort": audio.getsockname()[1],
                 "timeServicePort": clock.getsockname()[1], "clientName": "emulator", "clientId": "emu"}
        ids = {"X-Velmora-Session-ID": session, "X-Velmora-Instance-ID": instance}
        status, _, headers, _ = request(port, "PUT", "/start", ids, ports)
        check(status == 200 and headers.get("X-Velmora-Session-ID") == session, "/start answers 200")

        video_conn, _ = video.accept()
        video_conn.settimeout(10)
        packets = [read_packet(video_conn) for _ in range(5)]
        check([p["type"] for p in packets] == [3, 1, 1, 1, 5], "video packets: record, three pictures, service")
        check([p["codec"] for p in packets] == [6, 6, 6, 6, 0], "video codecs")
        check([p["sequence"] for p in packets] == [0, 0, 1, 2, 0], "video sequence numbers")
        check([p["value"] for p in packets[1:4]] == [1, 0, 1], "key-frame flags")
        check([p["stamp"] for p in packets[1:4]] == [0, 1000, 2000], "picture time stamps")
        check(all(p["text"] == instance for p in packets), "every header carries the instance id")
        check(packets[0]["payload"] == bytes([1, 0x42, 0xC0, 0x1E, 0xFF]), "decoder record payload")
        check(packets[1]["payload"] == b"picture", "picture payload")

        audio_conn, _ = audio.accept()
        audio_conn.settimeout(10)
        sounds = [read_packet(audio_conn) for _ in range(2)]
        check([(p["type"], p["codec"], p["value"], p["sequence"]) for p in sounds] == [(2, 5, 1024, 0), (2, 5, 1024, 1)],
              "audio packets")

        start = time.monotonic()
        datagrams = []
        while time.monotonic() - start < 1.0:
            data = clock.recv(64)
            check(len(data) == 21, "time datagrams are 21 bytes")
            datagrams.append(DATAGRAM.unpack(data))
        check(20 <= len(datagrams) <= 45, "about 35 datagrams a second (%d)" % len(datagrams))
        check(all(d[0] == 0 and d[1] == 240000 and d[3] == len(instance) and d[4] == instance[:4].encode()
                  for d in datagrams), "datagram fields")
        stamps = [d[2] for d in datagrams]
        check(stamps == sorted(stamps), "datagram times increase")

        status, _, _, body = request(port, "POST", "/mirroring", dict(VERSION, **{"X-Velmora-Instance-ID": "x"}), params)
        check(status == 503 and plistlib.loads(body)["clientId"] == "emu", "a second /mirroring is refused")
        check(error_code(body) == (22, "Another Session Already Running"), "busy reply code 22")
        status, _, _, _ = request(port, "PUT", "/heartbeat", VERSION, beat)
        check(status == 200, "the session's switcher keeps its heartbeat")
        status, _, _, body = request(port, "PUT", "/heartbeat", VERSION, dict(beat, clientId="other"))
        check(status == 503 and error_code(body) == (22, "Another Session Already Started"), "another switcher is refused")

        status, _, _, body = request(port, "GET", "/state", {"X-Velmora-Session-ID": session})
        stats = plistlib.loads(body) if status == 200 else {}
        check(len(stats) == 16 and stats.get("video_fps") == 30.0 and stats.get("video_encoder_queue") == 2,
              "/state reports the statistics")

        status, _, headers, _ = request(port, "PUT", "/stop", ids)
        check(status == 200 and headers.get("X-Velmora-Instance-ID") == instance, "/stop answers 200")
        video_conn.settimeout(5)
        check(video_conn.recv(1) == b"", "the video connection closes after /stop")
        for sock in (video_conn, audio_conn, video, audio, clock):
            sock.close()
    finally:
        server.close()
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
