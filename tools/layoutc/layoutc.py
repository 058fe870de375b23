#!/usr/bin/env python3
"""Compiles the readable form layouts of resources/*.layout into the binary form-stream format
that the launcher reads at run time, and writes a resource script that links each one as an
RCDATA resource named after its form class in capitals.

    layoutc.py --out-dir DIR [--rc FILE] LAYOUT...

Text form:   object Name: TClass / Property = value / ... / nested objects / end
Values:      integers (-12, $FF), strings ('it''s', #13, joined with +), identifiers,
             True/False, nil, sets [a, b], binary {0A 1B ...}, lists (1 'a' b).
"""

import argparse
import os
import re
import struct
import sys

VA_NULL, VA_LIST, VA_INT8, VA_INT16, VA_INT32 = 0, 1, 2, 3, 4
VA_STRING, VA_IDENT, VA_FALSE, VA_TRUE, VA_BINARY, VA_SET, VA_LSTRING, VA_NIL = 6, 7, 8, 9, 10, 11, 12, 13


class LayoutError(Exception):
    pass


TOKEN = re.compile(r"""
    (?P<space>[ \t\r\n]+)
  | (?P<comment>//[^\n]*)
  | (?P<string>(?:'(?:[^'\n]|'')*'|\#[0-9]+)+)
  | (?P<binary>\{[0-9A-Fa-f \t\r\n]*\})
  | (?P<hex>\$[0-9A-Fa-f]+)
  | (?P<number>-?[0-9]+)
  | (?P<name>[A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)*)
  | (?P<punct>[=:\[\](),+])
""", re.VERBOSE)


def tokenize(text, path):
    tokens = []
    pos, line = 0, 1
    while pos < len(text):
        match = TOKEN.match(text, pos)
        if not match:
            raise LayoutError(f"{path}:{line}: unexpected character {text[pos]!r}")
        kind = match.lastgroup
        if kind not in ("space", "comment"):
            tokens.append((kind, match.group(), line))
        line += match.group().count("\n")
        pos = match.end()
    tokens.append(("eof", "", line))
    return tokens


def decode_string(token):
    text = []
    for piece in re.finditer(r"'((?:[^']|'')*)'|#([0-9]+)", token):
        if piece.group(1) is not None:
            text.append(piece.group(1).replace("''", "'"))
        else:
            code = int(piece.group(2))
            if code > 255:
                raise LayoutError(f"character #{code} is not single-byte")
            text.append(chr(code))
    return "".join(text).encode("latin-1")


def short_string(data):
    if len(data) > 255:
        raise LayoutError(f"name too long: {data[:20]!r}...")
    return bytes([len(data)]) + data


def encode_integer(value):
    if -128 <= value <= 127:
        return bytes([VA_INT8]) + struct.pack("<b", value)
    if -32768 <= value <= 32767:
        return bytes([VA_INT16]) + struct.pack("<h", value)
    if -2**31 <= value < 2**31:
        return bytes([VA_INT32]) + struct.pack("<i", value)
    raise LayoutError(f"integer {value} does not fit 32 bits")


class Parser:
    def __init__(self, tokens, path):
        self.tokens, self.path, self.pos = tokens, path, 0

    def peek(self):
        return self.tokens[self.pos]

    def take(self, kind=None, text=None):
        token = self.tokens[self.pos]
        if (kind and token[0] != kind) or (text is not None and token[1].lower() != text.lower()):
            wanted = text or kind
            raise LayoutError(f"{self.path}:{token[2]}: expected {wanted}, found {token[1] or 'end of file'!r}")
        self.pos += 1
        return token

    def parse_file(self):
        root = self.parse_object()
        self.take("eof")
        return root

    def parse_object(self):
        self.take("name", "object")
        name = self.take("name")[1]
        self.take("punct", ":")
        class_name = self.take("name")[1]
        out = short_string(class_name.encode()) + short_string(name.encode())
        children = b""
        while True:
            kind, text, _ = self.peek()
            if kind == "name" and text.lower() == "end":
                self.pos += 1
                break
            if kind == "name" and text.lower() == "object":
                children += self.parse_object()[1]
                continue
            prop = self.take("name")[1]
            self.take("punct", "=")
            out += short_string(prop.encode()) + self.parse_value()
        return class_name, out + b"\x00" + children + b"\x00"

    def parse_value(self):
        kind, text, line = self.take()
        if kind == "number":
            return encode_integer(int(text))
        if kind == "hex":
            return encode_integer(int(text[1:], 16))
        if kind == "string":
            data = decode_string(text)
            while self.peek()[1] == "+":
                self.pos += 1
                data += decode_string(self.take("string")[1])
            if len(data) <= 255:
                return bytes([VA_STRING]) + short_string(data)
            return bytes([VA_LSTRING]) + struct.pack("<i", len(data)) + data
        if kind == "binary":
            data = bytes.fromhex(re.sub(r"\s+", "", text[1:-1]))
            return bytes([VA_BINARY]) + struct.pack("<i", len(data)) + data
        if kind == "name":
            lowered = text.lower()
            if lowered == "true":
                return bytes([VA_TRUE])
            if lowered == "false":
                return bytes([VA_FALSE])
            if lowered == "nil":
                return bytes([VA_NIL])
            return bytes([VA_IDENT]) + short_string(text.encode())
        if text == "[":
            out = bytes([VA_SET])
            if self.peek()[1] != "]":
                out += short_string(self.take("name")[1].encode())
                while self.peek()[1] == ",":
                    self.pos += 1
                    out += short_string(self.take("name")[1].encode())
            self.take("punct", "]")
            return out + b"\x00"
        if text == "(":
            out = bytes([VA_LIST])
            while self.peek()[1] != ")":
                out += self.parse_value()
            self.take("punct", ")")
            return out + bytes([VA_NULL])
        raise LayoutError(f"{self.path}:{line}: unexpected {text!r}")


def compile_layout(path):
    """Returns the root class name and the binary stream of one layout file."""
    with open(path, encoding="latin-1") as source:
        text = source.read()
    class_name, body = Parser(tokenize(text, path), path).parse_file()
    # Class names come from our own layout files; keep them plain so they stay valid in the
    # resource script.
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", class_name):
        raise LayoutError(f"{path}: class name {class_name!r} cannot name a resource")
    return class_name, b"TPF0" + body


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--rc", help="resource script to write, linking every compiled layout")
    parser.add_argument("layouts", nargs="+")
    args = parser.parse_args(argv)

    os.makedirs(args.out_dir, exist_ok=True)
    rc_lines = []
    try:
        for path in args.layouts:
            class_name, stream = compile_layout(path)
            target = os.path.join(args.out_dir, os.path.splitext(os.path.basename(path))[0] + ".form")
            with open(target, "wb") as out:
                out.write(stream)
            rc_lines.append(f'{class_name.upper()} RCDATA "{os.path.abspath(target)}"\n')
    except (LayoutError, OSError, ValueError) as error:
        print(f"layoutc: {error}", file=sys.stderr)
        return 1
    if args.rc:
        with open(args.rc, "w") as rc:
            rc.write("// Generated by tools/layoutc from the form layouts.\n")
            rc.writelines(rc_lines)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
