#!/usr/bin/env python3
"""Compares a tool's answers with a reading's, case by case, for peers.sh:
  compare.py READING TOOL NAMES CASES TOOL-ANSWERS LIBRARY-ANSWERS
NAMES holds each case's name, one a line: "" for a generated case, "grammar" for one of
grammar_cases.py, and a name starting with "TOOL: " for a case asked of that tool alone. Every
difference is a failure but those that docs/readings.md lists: for every reading, a proxy whose
host the tool reads from inside the password; for curl, those of documented() below. The reading driver marks such an answer
"NONE refused VARIABLE"; it stands only where the tool's own host lies inside the stretch of that
variable's value that a mask hides (from the first ':' after a leading "scheme://" to the last
'@'). Prints the first differences and a count for each kind of case; exits 1 on any."""
import re
import socket
import sys
import unicodedata
import urllib.parse

reading, tool_name, names_file, cases_file, tool_file, library_file = sys.argv[1:7]


def lines(path):
    with open(path, "rb") as source:
        return [line.rstrip(b"\n").decode("utf-8", "surrogateescape") for line in source]


def stretch(value):
    """The stretch of `value` that a mask hides, as text; "" for none."""
    at = value.rfind("@")
    if at < 0:
        return ""
    before = value[:at]
    start = 0
    separator = before.find("://")
    scheme_first = separator >= 0 and re.fullmatch(r"[A-Za-z0-9+.-]*", before[:separator])
    if scheme_first:
        start = separator + 3
    colon = before.find(":", start)
    if colon < 0:
        if scheme_first and re.search(r"[/?#]", before[start:]):
            return before[separator + 1:]
        return ""
    return before[colon + 1:]


def documented(reading, case, tool, library):
    """Whether docs/readings.md lists the difference of the curl reading: nothing proposed where
    libcurl drops a proxy whose user name or password decodes to NUL and goes direct, or uses a
    proxy written as an IPv6 literal with a zone."""
    if not reading.startswith("curl") or not library.startswith("NONE"):
        return False
    values = [entry.partition("=")[2] for entry in case.split("\t")[1:]]
    if tool == "DIRECT":
        return any("%00" in value[:value.rfind("@")] for value in values if "@" in value)
    return tool.startswith("PROXY [") and any(re.search(r"\[[^]]*%", value) for value in values)


def excused(case, tool, library):
    match = re.fullmatch(r"NONE refused (\S+)", library)
    if not match or not tool.startswith("PROXY "):
        return False
    # A byte that is no UTF-8, as the tool wrote it, reads U+FFFD, as a decoded stretch does.
    host = re.sub("[\udc80-\udcff]", "\ufffd", tool.split(" ")[1].rsplit(":", 1)[0])
    variables = dict(entry.partition("=")[::2] for entry in case.split("\t")[1:])
    written = stretch(variables.get(match.group(1), ""))
    # The stretch as written, decoded, and as UTS #46 maps it (NFKC, lower case, the ideographic
    # full stop as '.'), for a tool that decodes and maps the host it reads.
    decoded = urllib.parse.unquote(written, errors="replace")
    mapped = unicodedata.normalize("NFKC", decoded).lower().replace("\u3002", ".")
    mapped = re.sub("[\u00ad\u200b-\u200d\ufeff]", "", mapped)  # UTS #46 ignores them
    hidden = " ".join((written.lower(), decoded.lower(), mapped))
    forms = {host.lower(), host.strip("[]").lower()}
    for form in (host, host.strip("[]")):
        try:  # a tool that dials a name outside ASCII as IDNA writes it
            forms.add(".".join(label.encode("ascii").decode("idna") if label else ""
                               for label in form.split(".")).lower())
        except UnicodeError:
            pass
    if any(form in hidden for form in forms):
        return True
    # A tool that writes a numeric IPv4 form as the address it dials ("127.1" as 127.0.0.1).
    for piece in re.split(r"[@/?#:\[\]]", hidden):
        try:
            if piece and socket.inet_ntoa(socket.inet_aton(piece)) == host:
                return True
        except (OSError, ValueError):
            pass
    return False


names, cases = lines(names_file), lines(cases_file)
tools, libraries = lines(tool_file), lines(library_file)
if not len(names) == len(cases) == len(tools) == len(libraries):
    sys.exit("%s: %d names, %d cases, %d tool answers, %d library answers" %
             (reading, len(names), len(cases), len(tools), len(libraries)))
counts = {}
shown = 0
for name, case, tool, library in zip(names, cases, tools, libraries):
    label = re.match(r"([a-z]+): ", name)
    if label and label.group(1) != tool_name:
        continue
    kind = "grammar" if name == "grammar" else "named and generated"
    total, differ, refused = counts.setdefault(kind, [0, 0, 0])
    counts[kind][0] += 1
    if library.startswith("NONE refused"):
        counts[kind][2] += 1
        if tool == "NONE" or excused(case, tool, library):
            continue
    elif tool == library:
        continue
    if documented(reading, case, tool, library):
        continue
    counts[kind][1] += 1
    if shown < 20:
        shown += 1
        url, _, environment = case.partition("\t")
        print("%s%s: %r with %r\n  tool:    %s\n  library: %s" %
              (reading, " (%s)" % name if name else "", url, environment, tool, library))
failed = False
for kind, (total, differ, refused) in counts.items():
    print("%s: %d of %d %s cases differ (%d refused as read from a password)" %
          (reading, differ, total, kind, refused))
    failed = failed or differ > 0
sys.exit(1 if failed else 0)
