"""A client of the Velmora Risk component served by `qor --serve`, standard library only.

    from velmora_client import Client
    with Client("127.0.0.1:41877") as risk:
        reply = risk.call("OpenEnvironment", EnvironmentName="DESK")
        print(reply.status, reply.message, reply.items)

Any method of the Risk interface is called by name with its parameters as keyword (or
positional) arguments; the method table comes from velmora_methods.py, written at build time
from the engine's one method table. As a command line:

    python3 -m velmora_client --connect 127.0.0.1:41877 call GetEnvNameList
"""
import argparse
import socket
import struct
import sys
import xml.etree.ElementTree as ElementTree

from velmora_methods import METHODS

BAD_REQUEST = struct.unpack("<i", struct.pack("<I", 0x8003C850))[0]
BAD_FRAME = struct.unpack("<i", struct.pack("<I", 0x8003C851))[0]
SERVER_BUSY = struct.unpack("<i", struct.pack("<I", 0x8003C852))[0]

TAG_STRING, TAG_INT32 = 1, 2
REPLY_NONE, REPLY_BYTES, REPLY_COUNT = 0, 1, 3


def _number(text):
    """A number item's text ("1.000000000000000000000000000000", "1E-40") as an int when whole."""
    try:
        value = float(text.strip())
    except ValueError:
        return text.strip()
    return int(value) if value.is_integer() else value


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
            name = child.get("n") or child.get("name") or child.tag
            value = child.text if len(child) == 0 else child
            self.items.append((name, value))
            if name.lower() == "status" and child.text is not None:
                self.status = _number(child.text)
            elif name.lower() == "message":
                self.message = child.text or ""
            elif child.tag == "L" and child.get("n") is None:
                # The result list: its items are the reply's items too.
                for item in child:
                    self.items.append((item.get("n") or item.get("name") or item.tag,
                                       item.text if len(item) == 0 else item))

    @property
    def reason(self):
        """The server's reason for a refused request or frame."""
        return self.data.decode("utf-8", "replace") if self.data is not None else ""

    def __repr__(self):
        return "Reply(code=%d, status=%r, message=%r)" % (self.code, self.status, self.message)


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
    """One connection, and so one Risk instance in its own worker process."""

    def __init__(self, address, timeout=None):
        if address.startswith("unix:"):
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            target = address[5:]
        else:
            host, _, port = address.rpartition(":")
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            target = (host, int(port))
        self.sock.settimeout(timeout)
        self.sock.connect(target)

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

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
        body = self._receive(length)
        code, tag = struct.unpack("<iB", body[:5])
        if tag == REPLY_BYTES:
            (n,) = struct.unpack("<I", body[5:9])
            return Reply(code, body[9:9 + n])
        if tag == REPLY_COUNT:
            return Reply(code, count=struct.unpack("<i", body[5:9])[0])
        return Reply(code)

    def request(self, method_number, values, expected_kind=0):
        self.send_raw(encode_request(method_number, values, expected_kind))
        return self.read_reply()

    def add_ref(self):
        return self.request(0, [])

    def release(self):
        return self.request(1, [])

    def call(self, method, /, *args, **kwargs):
        """Calls a method by name; parameters by position or by their names in the table (a
        parameter may itself be called name or method)."""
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
                values.append((TAG_STRING, str(value)))
        if kwargs:
            raise TypeError("%s has no parameter %s" % (method, ", ".join(kwargs)))
        return self.request(slot + 2, values)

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
    with Client(options.connect) as client:
        reply = client.call(options.name, **kwargs)
    if reply.data is not None:
        sys.stdout.write(reply.data.decode("utf-8", "replace") + "\n")
    return 0 if reply.code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
