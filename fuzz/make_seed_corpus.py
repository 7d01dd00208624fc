#!/usr/bin/env python3
"""Writes the hand-made seeds of fuzz/corpus/: cases taken from the unit
tests' tables and the minimised inputs of faults found before. Inputs the
fuzzer finds itself are merged in by scripts/fuzz.sh under hashed names;
this script only (re)writes the named files below.

Run it from anywhere: python3 fuzz/make_seed_corpus.py"""

import base64
import gzip
import hashlib
import io
import json
import pathlib
import tarfile

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def write(harness, name, data):
    folder = CORPUS / harness
    folder.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    (folder / name).write_bytes(data)


def texts(harness, prefix, items):
    for index, item in enumerate(items):
        write(harness, f"{prefix}-{index:02d}", item)


# --- Text and URLs -----------------------------------------------------------

texts("percent_encoding", "table", ["4%2F0AbCd", "a%3Db=c", "%FF", "%E2%9C%93", "a+b%2", "%zz%4", "plain",
                                    "%", "%%41", "~-._ AZaz09", "\u3131\u2713"])
texts("utf8", "table", [b"plain", b"\xED\x95\x9C", b"\xF0\x9F\x98\x80", b"\xFF", b"\xC0\xAF", b"\xE0\x80\xAF",
                        b"\xED\xA0\x80", b"\xF4\x90\x80\x80", b"\xF0\x9F\x98", b"a\x80b", b"\xEF\xBB\xBF"])
texts("redirect_request", "table", [
    "/?code=4%2F0AbCd&scope=email%20profile&authuser=0\nko-KR,ko;q=0.9",
    "/?state=x&code=a%3Db=c\nja",
    "/?code&code=z\nzh-CN",
    "/?code=first&code=second\nen-US",
    "/?code=\n",
    "/callback?code=z\n  KO  ,en",
    "/?code=%FF\nk",
    "/?code=%E2%9C%93\nZH",
    "/?code=a+b%2",
    "/?Code=x&codes=y&xcode=z",
    "/?error=access_denied",
    "/path=code?x=1&code=q?code=r",
    "/??code=z",
    "/?&&code=z",
])
texts("open_url", "table", [
    "https://nomari.example/billing?org=1#top", "http://127.0.0.1:8787/o/oauth2/v2/auth?client_id=x",
    "HTTPS://Nomari.Example/", "mailto:someone@example.com", "MailTo:someone@example.com?subject=Hi",
    "file:///etc/passwd", "javascript:alert(1)", "data:text/html,<script>alert(1)</script>",
    "ftp://files.example/x", "httpx://nomari.example/", "/etc/passwd", "~/x.desktop", " https://nomari.example/",
    "", "-x", "--help", "https://nomari.example/\n--help", b"https://nomari.example/\0x", "https://",
    "https:nomari.example", "http:/nomari.example", "http://[::1", "https://bad host/", "mailto:",
    "https://user:pw@nomari.example:8443/p", "http://[::1]:8787/",
])
# A browser reads "\" as "/" in a web URL, libcurl does not: each names a
# host other than the one the filter checked.
write("open_url", "backslash-empty-host", "http://:\\@o")
write("open_url", "backslash-other-host", "http://a\\@b/")

texts("update_url", "table", [
    "https://updates.nomari.example/desktop/latest.json", "http://127.0.0.1:8787/desktop/latest.json",
    "http://localhost/x", "http://[::1]:1/x", "http://127.example.com/x", "http://10.0.0.1/x", "ftp://x/y",
    "example.com/x", "https:///x", "http://127.0.0.01/", "http://0x7f.1/",
])
# 374 is no IPv4 octet: curl reads the host as a name, which could resolve anywhere.
write("update_url", "loopback-octet-over-255", "http://127.0.0.374")

texts("semver", "table", ["1.0.0-alpha\n1.0.0-alpha.1", "1.0.0-beta.2\n1.0.0-beta.11", "1.0.0-rc.1\n1.0.0",
                          "1.9.0\n1.10.0", "1.0.0\n1.0.0+build.1", "1.0.0+1\n1.0.0+a", "1.2.3-rc.1+b\n1.2.3-rc.1+b",
                          "01.2.3", "1.2.3-01", "1.2.3-a..b", "99999999999999999999.0.0", "18446744073709551615.0.0",
                          "2.0.0+build.007\n1.2.3-rc.1+linux.x86-64"])
texts("rfc3339", "table", ["2024-05-01T10:20:30Z", "2024-05-01t10:20:30z", "2024-05-01T10:20:30+00:00",
                           "2024-05-01T10:20:30-00:00", "2024-05-01T10:20:30.500+09:00", "2024-05-01T10:20:30.000Z",
                           "2024-02-29T00:00:00-05:30", "2023-02-29T00:00:00Z", "2024-04-31T00:00:00Z",
                           "2024-05-01T24:00:00Z", "2024-01-01T00:00:00", "1900-02-29T00:00:00Z",
                           "2000-02-29T23:59:59.999999999999999999999-23:59"])

# --- JSON --------------------------------------------------------------------

entry = {"url": "https://u/plain", "signature": "c2ln"}
texts("manifest", "table", [json.dumps(document) for document in [
    {"version": "1.0.0", "platforms": {"linux-x86_64": entry, "linux-x86_64-app": {"url": "https://u/app",
                                                                                   "signature": "c2ln"}}},
    {"version": "v1.0.0", "platforms": {"darwin-aarch64": entry}},
    {"version": "1.0.0", "url": "https://u/top", "signature": "c2ln", "platforms": {"linux-x86_64": entry}},
    {"version": "1.0.0", "url": "https://u/top", "signature": "c2ln"},
    {"name": "vv2.0.0", "notes": "n", "pub_date": "2024-02-29T23:59:59+09:00", "url": "https://u/a.tar.gz",
     "signature": "c2ln"},
    {"version": "1.0.0", "pub_date": "2024-01-01T00:00:00"},
    {"version": "1.0.0", "url": "https://u/a.tar.gz"},
    {"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://u/x"}}},
    {"version": "1.0.0", "platforms": {"linux-x86_64": "text"}},
    {"version": 1, "platforms": []},
]])
texts("normalize_workspaces", "table", ["\n" + text for text in [
    '{"workspaces":[{"org_id":"o1","org_name":"Team","my_role":"ADMIN"}]}',
    '{"workspaces":[{"id":7,"org_id":"o2"}]}',
    '{"workspaces":[{"id":7},{"id":"","org_id":"o3"},"text",null,{"name":"no id"},{"id":"k"}]}',
    '{"workspaces":[{"id":"a","name":"","org_name":"B"}]}',
    '{"workspaces":[{"id":"a","planStatus":null,"plan_status":"active","department":3}]}',
    '{"workspaces":{"id":"a"}}',
    '[]',
]] + ["a\n" + text for text in [
    '{"active":{"role":"owner"},"workspaces":[{"id":"a"},{"id":"b"}]}',
    '{"active":{"role":"Owner"},"workspaces":[{"id":"a"}]}',
    '{"active":{"role":"owner"},"workspaces":[{"id":"a","role":"admin"}]}',
    '{"active":"owner","workspaces":[{"id":"a","role":7}]}',
]])

texts("command_arguments", "table", [f"{name}\n{json.dumps(arguments)}" for name, arguments in [
    ("open_external", {"url": "https://nomari.example/"}),
    ("open_external", {"url": 7}),
    ("open_external", []),
    ("get_account", {}),
    ("get_account", {"jwt": 1}),
    ("get_worker_token", {"jwt": "j"}),
    ("create_workspace", {"jwt": "j", "name": None}),
    ("session_token_set", {"token": "t"}),
    ("session_token_set", {"token": ["t"]}),
    ("session_token_get", {}),
    ("session_token_delete", None),
    ("get_color_scheme", {}),
    ("notify_reply", {"conversationId": "c", "title": "T", "body": "b"}),
    ("notify_reply", {"conversationId": "c", "title": "", "body": "b"}),
    ("notify_reply", {"conversationId": "c", "title": "T", "body": "line\nbreak"}),
    ("notify_reply", {"conversationId": "c" * 257, "title": "T", "body": ""}),
    ("notify_withdraw", {"conversationId": "c"}),
    ("updater.download_and_install", {"rid": 1}),
    ("updater.download_and_install", {"rid": -1}),
    ("updater.download_and_install", {"rid": 1.5}),
    ("updater.download_and_install", {"rid": 4294967295}),
    ("process.exit", {}),
    ("unknown_command", {}),
]])
# One more than the largest 32-bit handle: must be refused, not read as handle 1.
write("command_arguments", "update-handle-over-32-bits", 'updater.download_and_install\n{"rid":4294967297}')

texts("content_type", "table", [b"/index.html\n<!DOCTYPE html><html>", b"/logo.svg\n\x89PNG\r\n\x1a\n",
                                b"/font.woff2\nwOF2", b"/app.js\nconsole.log(1)", b"/x\n  <p>text",
                                b"/x.json\n{}", b"/image\nRIFF\0\0\0\0WEBPVP8 ", b"/a.b.c/\n\x00\x01\x00\x00\x00"])

# --- The loopback listener ------------------------------------------------

chunked_head = "POST /?code=abc HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
listener_requests = [
    "GET /?code=4%2F0AbCd&scope=email HTTP/1.1\r\nHost: 127.0.0.1:5555\r\nAccept-Language: ko-KR\r\n\r\n",
    "GET /favicon.ico HTTP/1.0\r\n\r\n",
    "GET /?code=x HTTP/1.1\r\nHost: a\r\n\r\nGET /?code=y HTTP/1.1\r\nHost: a\r\n\r\n",
    "GET /?code=x HTTP/1.1\r\nHost: a\r\n",
    "POST /?code=x HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nabc",
    chunked_head + "3\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n",
    "NOT HTTP AT ALL\r\n\r\n",
    "GET /?code=x HTTP/1.1\r\nCookie: " + "c" * 3000 + "\r\n\r\n",
]
# Beast's header limit does not bound chunked trailers or chunk-size lines.
endless_requests = {
    "chunked-trailer-70000-bytes": chunked_head + "0\r\nX-Big: " + "a" * 70000 + "\r\n\r\n",
    "chunk-size-line-without-end": chunked_head + "1;" + "x" * 70000,
}
texts("loopback_listener", "table", listener_requests)
for name, request in endless_requests.items():
    write("loopback_listener", name, request)
# The reader alone: a first byte picks how the bytes are cut into pieces.
texts("loopback_request", "table", ["\x07" + request for request in listener_requests])
for name, request in endless_requests.items():
    write("loopback_request", name, "\xff" + request)

# --- Minisign ---------------------------------------------------------------

SIGNED, RAW, RAW_ENCODED = 0x00, 0x01, 0x03
PREHASHED, CRLF, TAMPER, FOREIGN = 0x02, 0x04, 0x08, 0x10


def signed_case(flags, untrusted, trusted, message):
    return bytes([flags]) + untrusted + b"\n" + trusted + b"\n" + message


texts("minisign", "signed", [
    signed_case(PREHASHED, b"untrusted comment: signature from minisign secret key",
                b"timestamp:1700000000\tfile:app.tar.gz\thashed", b"release archive bytes"),
    signed_case(0, b"untrusted comment: legacy", b"timestamp:1\tfile:x", b""),
    signed_case(PREHASHED | CRLF, b"untrusted", "\uc11c\uba85".encode(), b"\x00\x01\x02"),
    signed_case(PREHASHED | TAMPER, b"u", b"t", b"message"),
    signed_case(FOREIGN, b"u", b"t", b"message"),
    signed_case(PREHASHED, b"u", b"ends with CR\r", b"message"),
    signed_case(PREHASHED, b"\xff not text", b"t", b"message"),
])
# Not UTF-8, though each lead byte is followed by the right number of
# continuation bytes: an overlong "/" and a UTF-16 surrogate.
write("minisign", "trusted-comment-overlong", signed_case(PREHASHED, b"u", b"file:\xC0\xAF", b"message"))
write("minisign", "trusted-comment-surrogate", signed_case(PREHASHED, b"u", b"file:\xED\xA0\x80", b"message"))

sandbox_keys = pathlib.Path(__file__).resolve().parent.parent / "tools" / "sandbox-keys"
public_key = (sandbox_keys / "sandbox-update.pub").read_bytes()
texts("minisign", "raw", [
    bytes([RAW]) + public_key + b"\0" + b"untrusted comment: x\nRUQ=\ntrusted comment: t\nAA==\n" + b"\0" + b"m",
    bytes([RAW_ENCODED]) + base64.b64encode(public_key) + b"\0" + b"not base64!" + b"\0",
    bytes([RAW]) + b"untrusted comment: short\nRWQ=\n" + b"\0\0",
])

# --- Archives ---------------------------------------------------------------


def tar_header(name, size, typeflag, linkname=b""):
    header = bytearray(512)
    header[0:len(name)] = name
    header[100:108] = b"0000644\0"
    header[108:116] = b"0000000\0"
    header[116:124] = b"0000000\0"
    header[124:136] = b"%011o\0" % size
    header[136:148] = b"00000000000\0"
    header[148:156] = b" " * 8
    header[156:157] = typeflag
    header[157:157 + len(linkname)] = linkname
    header[257:265] = b"ustar\x0000"
    header[148:156] = b"%06o\0 " % sum(header)
    return bytes(header)


def gzip_bytes(data):
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9, mtime=0) as compressed:
        compressed.write(data)
    return out.getvalue()


def tar_gz(members):
    """members: (TarInfo, bytes or None)"""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz", format=tarfile.USTAR_FORMAT) as archive:
        for info, data in members:
            info.mtime = 0
            archive.addfile(info, io.BytesIO(data) if data is not None else None)
    return out.getvalue()


def info(name, kind=tarfile.REGTYPE, size=0, linkname="", mode=0o644):
    member = tarfile.TarInfo(name)
    member.type = kind
    member.size = size
    member.linkname = linkname
    member.mode = mode
    return member


write("archive_extractor", "bundle", tar_gz([
    (info("App/", tarfile.DIRTYPE, mode=0o755), None),
    (info("App/bin/", tarfile.DIRTYPE, mode=0o755), None),
    (info("App/bin/nomari", size=4, mode=0o755), b"\x7fELF"),
    (info("App/lib", tarfile.SYMTYPE, linkname="bin"), None),
    (info("App/bin/again", tarfile.LNKTYPE, linkname="App/bin/nomari"), None),
]))
write("archive_extractor", "link-out", tar_gz([(info("App/up", tarfile.SYMTYPE, linkname="../.."), None)]))
write("archive_extractor", "dot-dot", tar_gz([(info("App/../x", size=1), b"x")]))
write("archive_extractor", "link-chain", tar_gz([
    (info("App/a/", tarfile.DIRTYPE, mode=0o755), None),
    (info("App/a/b", tarfile.SYMTYPE, linkname=".."), None),
    (info("App/c", tarfile.SYMTYPE, linkname="a/b/.."), None),
    (info("App/d", tarfile.LNKTYPE, linkname="App/c/archive"), None),
]))
# A regular file named like a folder, its one byte read as the next header:
# libarchive answers ARCHIVE_RETRY with no path name.
write("archive_extractor", "retry-without-path",
      gzip_bytes(tar_header(b"App/", 1, b"0") + b"x" + bytes(511) + bytes(1024)))
write("archive_extractor", "fifo-entry", tar_gz([
    (info("App/", tarfile.DIRTYPE, mode=0o755), None),
    (info("App/pipe", tarfile.FIFOTYPE), None),
]))

for folder in sorted(CORPUS.iterdir()):
    print(f"{folder.name}: {len(list(folder.iterdir()))} seeds")
