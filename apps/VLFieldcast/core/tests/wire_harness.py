"""Starts the wire test server and speaks its control protocol with the standard library only."""
import http.client
import os
import plistlib
import subprocess

VERSION = {"X-Velmora-Fieldcast-Protocol-Version": "0.59"}


class WireServer:
    """The server process; its port, and its thread and descriptor counts from /proc."""

    def __init__(self, program, *args):
        self.process = subprocess.Popen([program, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.process.stdout.readline().decode()
        if not line.startswith("PORT "):
            raise RuntimeError("wire server did not start: %r" % line)
        self.port = int(line.split()[1])

    def threads(self):
        return len(os.listdir("/proc/%d/task" % self.process.pid))

    def descriptors(self):
        return len(os.listdir("/proc/%d/fd" % self.process.pid))

    def close(self):
        self.process.stdin.close()
        code = self.process.wait(timeout=30)
        if code != 0:
            raise RuntimeError("wire server ended with %d" % code)


def request(port, method, path, headers=None, body=None, timeout=10, source="127.0.0.1"):
    """One request on its own connection: (status, reason, headers dict, body bytes)."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(source, 0))
    try:
        if isinstance(body, dict):
            body = plistlib.dumps(body)
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        return response.status, response.reason, dict(response.getheaders()), response.read()
    finally:
        connection.close()


def error_code(body):
    """(statusCode, statusMessage) of an error reply's property list."""
    document = plistlib.loads(body)
    return document["statusCode"], document["statusMessage"]
