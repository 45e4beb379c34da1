#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

Run it from anywhere; it rewrites only the seeds it names."""

import io
import os
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
LINE_END = b"\xe3"


def field(text, width):
    return text.encode("latin-1")[:width].ljust(width, b" ")


def header(status=" ", conf=1, blocks=2, to="ALL", frm="SOMEONE", subject="Hello",
           ref="0", tail=b"   "):
    h = field(status, 1) + field(str(conf), 7) + field("12-23-26", 8) + field("10:00", 5)
    h += field(to, 25) + field(frm, 25) + field(subject, 25) + field("", 12)
    h += field(ref, 8) + field(str(blocks), 6) + b"\xe1"
    h += bytes([conf & 0xFF, (conf >> 8) & 0xFF if conf > 255 else 0x20]) + tail
    assert len(h) == 128
    return h


def body(text, fill=b" "):
    data = text.encode("latin-1").replace(b"\n", LINE_END)
    blocks = (len(data) + 127) // 128 or 1
    return data.ljust(blocks * 128, fill)


def message(text, fill=b" ", **kw):
    b = body(text, fill)
    return header(blocks=1 + len(b) // 128, **kw) + b


def packet(*messages, end=True):
    out = field("Produced by a test board", 128)
    for m in messages:
        out += m
    if end:
        out += b" " * 128
    return out


def prefix(output_run=0, dupe=0, status=0, windows=0, fido=0, door=0, private=0, map_kind=0,
           size_index=0, map_bits=0):
    b0 = output_run | dupe << 1 | status << 3 | windows << 4 | fido << 5
    b1 = door | private << 2 | map_kind << 4
    return bytes([b0, b1, size_index, map_bits])


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def crlf(*lines):
    return b"".join(l.encode("latin-1") + b"\r\n" for l in lines)


def conversion_seeds():
    long_text = "".join("Line %d of a long message that goes on\n" % i for i in range(60))
    hello = message("Hello there\nSecond line\n")
    write("fuzz_conversion", "two_messages",
          prefix() + packet(hello, message("A longer one\n" + "x" * 200 + "\n", conf=2)))
    write("fuzz_conversion", "output_hostile",
          prefix(output_run=1, door=1, map_kind=2) +
          packet(message("TO: SOMEBODY\nHi\n" + "y" * 130 + "\n * Origin: Elsewhere\n",
                         frm="SYSOP")))
    write("fuzz_conversion", "dupes_saved",
          prefix(dupe=2, status=1, map_kind=2, map_bits=1) + packet(hello, hello, hello))
    write("fuzz_conversion", "split_small",
          prefix(size_index=1, fido=1) + packet(message(long_text, subject="RE: (R)Long")))
    write("fuzz_conversion", "split_ten",
          prefix(size_index=4, door=2, private=3) + packet(message(long_text, status="*")))
    write("fuzz_conversion", "odd_conferences",
          prefix(map_kind=3, map_bits=2 | 4 | 8, dupe=3) +
          packet(message("nine\n", conf=9), message("twelve\n", conf=12), message("x\n", conf=261),
                 message("eight\n", conf=8)))
    write("fuzz_conversion", "claims_999999",
          prefix() + field("Produced by a test board", 128) + header(blocks=999999) + body("short\n"))
    write("fuzz_conversion", "nul_fill_noecho",
          prefix(windows=1) + packet(message("NOECHO\nnot for the net\n", fill=b"\0"),
                                     header(blocks=1), message("after a bodiless one\n"),
                                     end=False))
    write("fuzz_conversion", "header_only", prefix() + field("Produced by a test board", 128))


def paths_seeds():
    twelve = crlf("", "", "", "C:\\QWK\\", "C:\\REP\\", "Node, BBS", "NODE", " 0 ", "SOME USER",
                  "", "", "D:\\")
    write("fuzz_paths_file", "twelve_lines", twelve)
    write("fuzz_paths_file", "nine_lines", twelve[: twelve.index(b"\r\n\r\n\r\nD")])
    write("fuzz_paths_file", "lf_only", twelve.replace(b"\r\n", b"\n"))
    write("fuzz_paths_file", "empty", b"")
    write("fuzz_paths_file", "leading_blanks", crlf(*["   value %d" % i for i in range(12)]))


def setup_lines(count_line, entries, tail=True):
    lines = ["HOST BBS, City 555-1212", "JOHN DOE                 ", "NODE", "NODE SYSOP",
             "Node Tag", "THE USER", "This message was from", " 0 ", " 0 ", count_line]
    for host, node in entries:
        lines += [" %d " % host, node]
    if tail:
        lines += [" 999 ", " 0 ", " 1 ", " 5 ", " 1 ", " 6 ", " 0 ", " 0 ", "0", "0",
                  "<Do not Modify  Use Setup Screens >  v3.4"]
    return crlf(*lines)


def setup_seeds():
    write("fuzz_setup_file", "two_entries", setup_lines(" 1 ", [(1, "3"), (0, "x")]))
    write("fuzz_setup_file", "no_map", setup_lines("-1 ", []))
    write("fuzz_setup_file", "empty_entry", setup_lines(" 0 ", [(4, "")]))
    write("fuzz_setup_file", "huge_count", setup_lines(" 99999999 ", [(1, "2")]))
    write("fuzz_setup_file", "stops_after_nine", setup_lines("", [], tail=False)[:-4])
    write("fuzz_setup_file", "fractions", setup_lines(" 1.5 ", [(1, "2.5"), (2, "-7")]))


def dupe_seeds():
    keys = ["SOMEONE  1234  2  5678", " leading blank 12  3  4", "with,comma 5  2  9"]
    write("fuzz_dupe_file", "three_keys", crlf(" 3 Dupes", "HOST", *keys, *[""] * 497))
    write("fuzz_dupe_file", "short", crlf(" 0 Dupes", "HOST", keys[0]))
    write("fuzz_dupe_file", "lf_inside_key", b" 1 Dupes\r\nHOST\r\nA\nB 1 2 3\r\nC\rD 4 5 6\r\n")
    write("fuzz_dupe_file", "full", crlf(" 0 Dupes", "HOST", *["KEY%08d 1 2 3" % i
                                                             for i in range(500)], "extra"))


def headers_seeds():
    write("fuzz_headers_dat", "hub", crlf(
        "[80]", "Utf8 = false", "Format = flowed", "Message-ID: <1@hub>",
        "Sender: Someone With A Long Name", "Subject: Re: A subject longer than the header",
        "DKIM-Signature: v=1;", "\tb=folded", "Conference: 4001", "",
        "[180]", "To: x", "To: repeated", "!eof", "[200]", "To: after the end"))
    write("fuzz_headers_dat", "damage", b"junk\n[080]\nSubject: lf only\n[1g0]\nx\n"
          b"[180]\nno separator\n[200]\nA: \0\n[200]\nB: twice\n[300]\n folded first\n")


def control_seeds():
    write("fuzz_control_file", "typical",
          crlf("Test Board", "Somewhere, XX", "555-123-4567", "John Doe, Sysop", "0,TESTBBS",
               "12-23-2026,10:00:00", "THE USER", "", "0", "2", "0", "Main", "1", "Chat"))
    write("fuzz_control_file", "sysop_only",
          crlf("A Board With A Long Name Indeed", "", "1", "sysop", "", "", "U"))
    write("fuzz_control_file", "short", crlf("Only a name"))
    write("fuzz_control_file", "lf_only", b"Name\nCity\n555\nJane, Boss\n0\n0\nUSER\n")


def split_seeds():
    for name, text in [("unzip", "pkunzip -o QWK\\HOST.qwk  messages.dat >>tarnlink.log"),
                       ("zip", "pkzip -ex REP\\NODE.REP NODE.MSG >>TARNLINK.LOG"),
                       ("joined", "prog a>>b c"), ("bare", ">>"),
                       ("blanks", "   many    blanks   "), ("two", "a >>x >>y b")]:
        write("fuzz_split_command", name, text.encode("latin-1"))


def command_line_seeds():
    for name, text in [("input_run", b"HOST I"), ("output_run", b"HOST O"),
                       ("lower_blanks", b"   host   i"), ("empty", b""),
                       ("setup_save", b"-HOST\0WS"), ("new_setup", b"-NEW\0S"),
                       ("setup_options", b"-HOST\08\r5\rD\r7\r9\x30\r12\rS"),
                       ("conference_list", b"-HOST\0CA\r4\r5\r\0P\0HD\x1bS"),
                       ("paths", b"-PATHS\0C:\\QWK\rrep\r\r"), ("bad_id", b"..\\HOST I")]:
        write("fuzz_command_line", name, text)


def zip_of(members, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        for name, data in members:
            # A fixed time, so the seeds come out the same on every run.
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 24, 10, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
    return out.getvalue()


def with_method(packet, method, flags=0):
    """The packet with its first member's method (and flags) changed in both headers."""
    data = bytearray(packet)
    central = data.index(b"PK\x01\x02")
    struct.pack_into("<HH", data, 6, flags, method)
    struct.pack_into("<HH", data, central + 8, flags, method)
    return bytes(data)


def zip_reader_seeds():
    messages = b"".join(b"Message %d of the packet\r\n" % i for i in range(300))
    asks_messages, asks_control = b"\x00", b"\x01"
    write("fuzz_zip_reader", "deflated", asks_messages + zip_of([("MESSAGES.DAT", messages)]))
    write("fuzz_zip_reader", "stored", asks_messages +
          zip_of([("CONTROL.DAT", b"Board\r\n"), ("MESSAGES.DAT", messages)], zipfile.ZIP_STORED))
    write("fuzz_zip_reader", "in_directory", asks_messages +
          zip_of([("deep/messages.dat", b"deeper"), ("Messages.Dat", messages)]))
    write("fuzz_zip_reader", "control", asks_control + zip_of([("CONTROL.DAT", b"Board\r\n")]))
    write("fuzz_zip_reader", "encrypted", asks_messages +
          with_method(zip_of([("MESSAGES.DAT", messages)]), 8, flags=1))
    write("fuzz_zip_reader", "lzma", asks_messages +
          with_method(zip_of([("MESSAGES.DAT", messages)]), 14))
    write("fuzz_zip_reader", "bzip2", asks_messages +
          with_method(zip_of([("MESSAGES.DAT", messages)]), 12))
    packed = zlib.compressobj(9, zlib.DEFLATED, -15)
    bomb = packed.compress(b"\0" * (2 << 20)) + packed.flush()
    write("fuzz_zip_reader", "control_past_bound", asks_control +
          with_method(zip_of([("CONTROL.DAT", bomb)], zipfile.ZIP_STORED), 8))


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def lha_of(members):
    """LHA with level-0 headers and stored (-lh0-) members."""
    out = b""
    for name, data in members:
        header = b"-lh0-" + struct.pack("<IIIBBB", len(data), len(data), 0x5A210000, 0x20, 0,
                                        len(name)) + name.encode() + struct.pack("<H", crc16(data))
        out += bytes([len(header), sum(header) & 0xFF]) + header + data
    return out + b"\0"


def rar_block(after_crc):
    return struct.pack("<H", zlib.crc32(after_crc) & 0xFFFF) + after_crc


def rar_of(members):
    """RAR 4 with stored members."""
    out = b"Rar!\x1a\x07\x00" + rar_block(b"\x73" + struct.pack("<HHHI", 0, 13, 0, 0))
    for name, data in members:
        head = b"\x74" + struct.pack("<HHIIBIIBBHI", 0x8000, 32 + len(name), len(data), len(data),
                                      0, zlib.crc32(data), 0x5A210000, 0x14, 0x30, len(name), 0x20)
        out += rar_block(head + name.encode()) + data
    return out + rar_block(b"\x7b" + struct.pack("<HH", 0x4000, 7))


def packet_reader_seeds():
    messages = b"".join(b"Message %d of the packet\r\n" % i for i in range(40))
    members = [("CONTROL.DAT", b"Board\r\n"), ("MESSAGES.DAT", messages)]
    lha, rar, zip_ = 0, 2, 6  # the format, shifted past the member bit
    write("fuzz_packet_reader", "lha", bytes([lha]) + lha_of(members))
    write("fuzz_packet_reader", "lha_twins", bytes([lha]) + lha_of(members + [("x/messages.dat", b"x")]))
    write("fuzz_packet_reader", "rar", bytes([rar | 1]) + rar_of(members))
    write("fuzz_packet_reader", "zip_behind_a_stub", bytes([zip_]) + b"MZ" + b"\0" * 510 +
          zip_of(members))


if __name__ == "__main__":
    command_line_seeds()
    conversion_seeds()
    paths_seeds()
    setup_seeds()
    dupe_seeds()
    headers_seeds()
    control_seeds()
    split_seeds()
    zip_reader_seeds()
    packet_reader_seeds()
