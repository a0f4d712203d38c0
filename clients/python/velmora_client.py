"""A client of the Velmora Risk component served by `qor --serve`, standard library only.

    from velmora_client import Client
    with Client("127.0.0.1:41877", token_file="/run/user/1000/velmora/serve-41877.token") as risk:
        reply = risk.call("OpenEnvironment", EnvironmentName="DESK")
        print(reply.status, reply.message, reply.items)

The connection's first frame is a hello with the server's token, read from the token file the
server names on its "listening on" line (the token_file argument, else the token itself from
VELMORA_TOKEN, else the file VELMORA_TOKEN_FILE names). Any method of the Risk interface is
called by name with its parameters as keyword (or positional) arguments; a reply whose code or
status says it failed raises CallFailed unless the call says check=False. The method table comes
from velmora_methods.py, written at build time from the engine's one method table. As a command
line:

    python3 -m velmora_client --connect 127.0.0.1:41877 --token-file PATH call GetEnvNameList
"""
import argparse
import base64
import binascii
import os
import socket
import struct
import sys
import xml.etree.ElementTree as ElementTree

from velmora_methods import METHODS

BAD_REQUEST = struct.unpack("<i", struct.pack("<I", 0x8003C850))[0]
BAD_FRAME = struct.unpack("<i", struct.pack("<I", 0x8003C851))[0]
SERVER_BUSY = struct.unpack("<i", struct.pack("<I", 0x8003C852))[0]
NOT_AUTHENTICATED = struct.unpack("<i", struct.pack("<I", 0x8003C853))[0]
HELLO = -2   # the method number of the hello
END_WAIT_SECONDS = 60   # how long closing waits for the server to end the session

TAG_STRING, TAG_INT32 = 1, 2
REPLY_NONE, REPLY_BYTES, REPLY_COUNT = 0, 1, 3


def _number(text):
    """A number item's text ("1.000000000000000000000000000000", "1E-40") as an int when whole."""
    try:
        value = float(text.strip())
    except ValueError:
        return text.strip()
    return int(value) if value.is_integer() else value


def _decoded(text, encoding):
    """An item's text as sent: base64 when the writer marked it so (bytes XML cannot carry),
    as str when the bytes are UTF-8, else as bytes."""
    if encoding != "base64":
        return text
    try:
        raw = base64.b64decode("".join((text or "").split()), validate=True)
    except (binascii.Error, ValueError):
        return text
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw


class Reply:
    """The answer to one call: the code, the exact reply bytes (or None), the count of AddRef
    and Release, and for a reply document its status, message and items."""

    def __init__(self, code, data=None, count=None):
        self.code = code
        self.data = data
        self.count = count
        self.status = None
        self.message = None
        self.items = []
        if code == 0 and data:
            self._read_document(data)

    def _read_document(self, data):
        try:
            root = ElementTree.fromstring(data)
        except ElementTree.ParseError:
            return
        for child in root:
            name, value = self._item(child)
            self.items.append((name, value))
            key = name.lower() if isinstance(name, str) else ""
            if key == "status" and child.text is not None:
                self.status = _number(child.text)
            elif key == "message":
                self.message = value or ""
            elif child.tag == "L" and child.get("n") is None:
                # The result list: its items are the reply's items too.
                for item in child:
                    self.items.append(self._item(item))

    @staticmethod
    def _item(element):
        """(name, value) of an element: a sublist's value is the element itself."""
        name = element.get("n") or element.get("name") or element.tag
        name = _decoded(name, element.get("name-encoding"))
        if len(element):
            return name, element
        return name, _decoded(element.text, element.get("encoding"))

    @property
    def failed(self):
        """True when the code or the reply's status says the call failed."""
        return self.code != 0 or self.status not in (None, 0)

    @property
    def reason(self):
        """The server's reason for a refused request or frame."""
        return self.data.decode("utf-8", "replace") if self.data is not None else ""

    def __repr__(self):
        return "Reply(code=%d, status=%r, message=%r)" % (self.code, self.status, self.message)


def _reply_of(body):
    """The Reply of a reply frame's body."""
    code, tag = struct.unpack("<iB", body[:5])
    if tag == REPLY_BYTES:
        (n,) = struct.unpack("<I", body[5:9])
        return Reply(code, body[9:9 + n])
    if tag == REPLY_COUNT:
        return Reply(code, count=struct.unpack("<i", body[5:9])[0])
    return Reply(code)


class CallFailed(Exception):
    """A call whose code or status says it failed; the reply is in .reply."""

    def __init__(self, method, reply):
        super().__init__("%s failed: code %d, status %r, message %r%s" % (
            method, reply.code, reply.status, reply.message,
            (", reason %r" % reply.reason) if reply.code < 0 and reply.data else ""))
        self.method = method
        self.reply = reply


class Refused(ConnectionError):
    """The server refused the connection: not authenticated, or busy; the reply is in .reply."""

    def __init__(self, reply):
        name = {NOT_AUTHENTICATED: "not authenticated", SERVER_BUSY: "server busy"}.get(reply.code, "refused")
        super().__init__("%s: %s" % (name, reply.reason))
        self.reply = reply


def find_token(token_file=None):
    """The token a hello carries: read from token_file, else VELMORA_TOKEN, else read from the
    file VELMORA_TOKEN_FILE names; empty when none is given (a server started with --no-token)."""
    if token_file is None and os.environ.get("VELMORA_TOKEN"):
        return os.environ["VELMORA_TOKEN"].strip()
    path = token_file or os.environ.get("VELMORA_TOKEN_FILE")
    if not path:
        return ""
    with open(path, encoding="ascii") as f:
        return f.read().strip()


def encode_request(method_number, values, expected_kind=0, version=1, interface=0):
    """A request frame: values are (tag, value) pairs."""
    body = struct.pack("<BhhhH", version, interface, method_number, expected_kind, len(values))
    for tag, value in values:
        if tag == TAG_STRING:
            raw = value.encode("utf-8") if isinstance(value, str) else bytes(value)
            body += struct.pack("<BI", TAG_STRING, len(raw)) + raw
        else:
            body += struct.pack("<Bi", TAG_INT32, value)
    return struct.pack("<I", len(body)) + body


class Client:
    """One connection, and so one Risk instance in its own worker process. The hello is said
    at once; a refusal raises Refused. hello=False leaves it unsaid (tests of the server's gate)."""

    def __init__(self, address, timeout=None, token_file=None, hello=True):
        if address.startswith("unix:"):
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            target = address[5:]
        else:
            host, _, port = address.rpartition(":")
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            target = (host, int(port))
        self.sock.settimeout(timeout)
        try:
            self.sock.connect(target)
            if hello:
                self.hello(find_token(token_file))
        except BaseException:
            self.sock.close()
            raise

    def hello(self, token):
        """Says the hello with the token; raises Refused when the server does not admit it."""
        try:
            self.send_raw(encode_request(HELLO, [(TAG_STRING, token)]))
        except OSError:
            pass   # a server that refused at once has written why: read it
        reply = self.read_reply()
        if reply.code != 0:
            raise Refused(reply)

    def close(self, check=True):
        """Ends the session: the server's worker closes its end only once the session's instance
        is ended (its environment saved or given back, its files removed), so the next session
        finds the environment settled. The wait is bounded. The server tells how the session
        ended as a call's reply, which close answers (None when nothing came); when the save at
        the end of the session was refused or failed, the session's changes are not kept and
        close raises CallFailed("close", reply) with the reason in .reply.message, unless
        check=False."""
        ended = None
        try:
            self.sock.shutdown(socket.SHUT_WR)
            self.sock.settimeout(END_WAIT_SECONDS)
            data = b""
            while True:
                part = self.sock.recv(4096)
                if not part:
                    break
                data += part
            if len(data) >= 4:
                (length,) = struct.unpack("<I", data[:4])
                if len(data) >= 4 + length >= 9:
                    ended = _reply_of(data[4:4 + length])
        except OSError:
            pass
        finally:
            self.sock.close()
        # A refusal code answers a request the server could not read, not the session's end.
        if check and ended is not None and ended.code == 0 and ended.failed:
            raise CallFailed("close", ended)
        return ended

    def __enter__(self):
        return self

    def __exit__(self, exc_type, *exc):
        # An exception on its way out is not hidden by the session's end.
        self.close(check=exc_type is None)

    def _receive(self, n):
        data = b""
        while len(data) < n:
            part = self.sock.recv(n - len(data))
            if not part:
                raise ConnectionError("the server closed the connection")
            data += part
        return data

    def send_raw(self, frame):
        """Sends bytes as they are (tests of the server's checks)."""
        self.sock.sendall(frame)

    def read_reply(self):
        (length,) = struct.unpack("<I", self._receive(4))
        return _reply_of(self._receive(length))

    def request(self, method_number, values, expected_kind=0):
        self.send_raw(encode_request(method_number, values, expected_kind))
        return self.read_reply()

    def add_ref(self):
        return self.request(0, [])

    def release(self):
        return self.request(1, [])

    def call(self, method, /, *args, check=True, **kwargs):
        """Calls a method by name; parameters by position or by their names in the table (a
        parameter may itself be called name or method). A string parameter takes str or bytes.
        A failed code or status raises CallFailed; with check=False the reply comes back as it is."""
        if method not in METHODS:
            raise KeyError("the Risk interface has no method %s" % method)
        slot, params = METHODS[method]
        if len(args) > len(params):
            raise TypeError("%s takes %d parameters" % (method, len(params)))
        values = []
        for i, (kind, pname) in enumerate(params):
            if i < len(args):
                value = args[i]
            elif pname in kwargs:
                value = kwargs.pop(pname)
            else:
                raise TypeError("%s needs %s" % (method, pname))
            if kind == "int32":
                values.append((TAG_INT32, int(value)))
            else:
                values.append((TAG_STRING, value if isinstance(value, (bytes, bytearray)) else str(value)))
        if kwargs:
            raise TypeError("%s has no parameter %s" % (method, ", ".join(kwargs)))
        reply = self.request(slot + 2, values)
        if check and reply.failed:
            raise CallFailed(method, reply)
        return reply

    def __getattr__(self, name):
        if name in METHODS:
            return lambda *args, **kwargs: self.call(name, *args, **kwargs)
        raise AttributeError(name)


# Data set members (docs/formats.md, "Data set files") ------------------------------------------

MISSING = None   # how a missing value reads


def read_dataset(path):
    """Reads a data set member (<library>/<member>.qor7bdat): (names, rows), each row a list of
    floats (None for a missing value) and strings (trailing blanks removed), in variable order."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 512 or data[:8] != b"QOR7BDAT":
        raise ValueError("%s is not a data set" % path)
    (count,) = struct.unpack_from("<q", data, 16)
    record, nvars = struct.unpack_from("<iI", data, 24)
    if 512 + 384 * nvars + count * record != len(data):
        raise ValueError("%s has the wrong size" % path)
    variables = []
    for v in range(nvars):
        at = 512 + 384 * v
        (name_length,) = struct.unpack_from("<H", data, at)
        name = data[at + 2:at + 2 + name_length].decode("utf-8", "replace")
        kind = data[at + 34]
        length, offset = struct.unpack_from("<iI", data, at + 36)
        variables.append((name, kind, length, offset))
    rows = []
    base = 512 + 384 * nvars
    for i in range(count):
        record_at = base + i * record
        row = []
        for name, kind, length, offset in variables:
            raw = data[record_at + offset:record_at + offset + length]
            if kind == 2:
                row.append(raw.decode("latin-1").rstrip(" "))
                continue
            # The top `length` bytes of the little-endian double; the lost low bytes are zeros.
            (value,) = struct.unpack("<d", bytes(8 - length) + raw)
            row.append(MISSING if value != value else value)
        rows.append(row)
    return [v[0] for v in variables], rows


def read_dataset_frame(path):
    """The same as a pandas DataFrame, where pandas is installed."""
    import pandas  # noqa: PLC0415 - optional
    names, rows = read_dataset(path)
    return pandas.DataFrame(rows, columns=names)


def main(argv=None):
    parser = argparse.ArgumentParser(prog="velmora_client", description="Call the Risk component.")
    parser.add_argument("--connect", required=True, help="127.0.0.1:PORT or unix:PATH")
    parser.add_argument("--token-file", help="the server's token file (else VELMORA_TOKEN, VELMORA_TOKEN_FILE)")
    sub = parser.add_subparsers(dest="command", required=True)
    call = sub.add_parser("call", help="call a method: NAME [param=value ...]")
    call.add_argument("name")
    call.add_argument("params", nargs="*")
    sub.add_parser("methods", help="list the methods")
    options = parser.parse_args(argv)
    if options.command == "methods":
        for name, (slot, params) in sorted(METHODS.items(), key=lambda item: item[1][0]):
            print("%3d %s(%s)" % (slot, name, ", ".join("%s %s" % p for p in params)))
        return 0
    kwargs = {}
    for text in options.params:
        key, sep, value = text.partition("=")
        if not sep:
            parser.error("parameters are name=value: %s" % text)
        kwargs[key] = value
    # A refused connection (a wrong token, a busy server), a server that is not there or a token
    # file that cannot be read is said in one line, not as a traceback.
    try:
        client = Client(options.connect, token_file=options.token_file)
        try:
            reply = client.call(options.name, check=False, **kwargs)
        finally:
            ended = client.close(check=False)
    except (Refused, OSError) as failure:
        sys.stderr.write("velmora_client: %s\n" % failure)
        return 2
    if reply.data is not None:
        sys.stdout.write(reply.data.decode("utf-8", "replace") + "\n")
    # A session whose save at its end was refused did not keep its changes: say why.
    if ended is not None and ended.code == 0 and ended.failed:
        sys.stderr.write("velmora_client: the session's end failed: %s\n" % ended.message)
        return 1
    return 1 if reply.failed else 0


if __name__ == "__main__":
    sys.exit(main())
