#!/usr/bin/env python3
"""The desktop settings cases, written out as the desktops' own files, and run.

  desktop_cases.py write DIR COUNT        the named cases of named_cases.txt, then COUNT generated
                                          settings per desktop, one folder each under DIR
  desktop_cases.py run DIR PROGRAM OUT    runs PROGRAM once per case, in the case's environment
                                          ("{desktop}" in it reads gnome or kde, the case's),
                                          with the case's URLs (on standard input, or as arguments
                                          after --desktop NAME with --desktop), writing
                                          "case<TAB>URL<TAB>raw<TAB>answer" lines to OUT
  desktop_cases.py compare A B RELEASE DIR  A's answers (the oracle's) against B's (the library's)
  desktop_cases.py golden A DIR OUT NAMES  A's answers to the named cases, OUT/NAME.tsv per reading
  desktop_cases.py replay DIR COMMAND NAME...  COMMAND's answers to the named cases against
                                          golden/NAME.tsv, with this machine's tools (the cases
                                          that need `dconf compile` or glib-compile-schemas are
                                          left out where they are missing)

A case folder holds the user's and the system's files as the desktop reads them: config/ is
XDG_CONFIG_HOME (kioslaverc, kdeglobals, glib-2.0/settings/keyfile, and dconf/user once compiled),
system/ then system2/ are XDG_CONFIG_DIRS (kioslaverc), data/ is prepended to XDG_DATA_DIRS (a schema with a vendor override),
dconf-user.d/ and dconf-system.d/ are the keyfiles `dconf compile` turns into databases on the side
that runs, with the dconf of its release; the system database is named by a profile (DCONF_PROFILE)
as a file-db. Nothing here resolves a name or connects.
"""
import fnmatch
import os
import random
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def parse_named(path):
    """named_cases.txt: '== DESKTOP NAME' opens a case, '-- SECTION' a section of verbatim lines."""
    cases, case, section = [], None, None
    with open(path, encoding="utf-8") as source:
        for line in source:
            line = line.rstrip("\n")
            if line.startswith("== "):
                desktop, name = line[3:].split(None, 1)
                case = {"desktop": desktop, "name": name, "sections": {}}
                cases.append(case)
                section = None
            elif line.startswith("-- "):
                section = line[3:].strip()
                case["sections"][section] = []
            elif section is not None:
                if line.startswith("#") or (section == "urls" and not line):
                    continue
                case["sections"][section].append(line)
            elif line.strip() and not line.startswith("#"):
                raise SystemExit(f"{path}: a line outside any section: {line!r}")
    return cases


def gvariant_string(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


GNOME_ENTRIES = [
    "localhost", "127.0.0.0/8", "::1", "*.example.com", ".example.org", "example.net", "intra*",
    " intranet", "intranet ", "intranet", "10.0.0.0/8", "192.168.1.0/24", "fe80::/10", "[::1]",
    "host.example:8080", "[::1]:80", "10.1.2.3", "*", "bücher.example", "xn--bcher-kva.example",
    "EXAMPLE.COM", "*.Example.com", "a.b.example.com", "::ffff:10.0.0.0/104", "::ffff:10.1.2.3",
    "172.16.0.0/12", "example.com.", "", "10.1.2.3:8080", "*.", ".", "example", "com",
    "192.168.1.7/33", "10.0.0.0/", "host.example:", "fe80::1%eth0",
]
GNOME_URLS = [
    "http://example.com/", "http://www.example.com/", "http://notexample.com/",
    "http://example.org/", "http://a.example.org:8080/", "http://host.example:8080/",
    "http://host.example/", "http://10.1.2.3/", "http://10.1.2.3:8080/", "http://192.168.1.7/",
    "http://[::1]/", "http://[::1]:80/", "http://[fe80::1]/", "http://[::ffff:10.1.2.3]/",
    "http://localhost/", "http://intranet/", "http://xn--bcher-kva.example/",
    "http://bücher.example/", "https://EXAMPLE.COM/", "http://127.0.0.1/", "http://a.b.example.com/",
    "http://example.com./", "http://example.net:80/", "http://172.20.0.1/", "https://[::1]:443/",
    "http://EXAMPLE.net/", "http://example/",
]
KDE_ENTRIES = [
    "example.com", ".example.org", "*", "host.example:8080", "<local>", "10.0.0.0/8",
    "192.168.1.0/24", "fe80::/10", "*.example.net", "EXAMPLE.COM", "intranet", "127.0.0.1", "::1",
    "http://site.example", "example.com.", "org", "a.b.example.com", "example.net:80",
    "<LOCAL>", ".", "10.1.2.3",
]
KDE_URLS = [
    "http://example.com/", "http://www.example.com/", "http://notexample.com/",
    "http://example.org/", "http://a.example.org:8080/", "http://host.example:8080/",
    "http://host.example/", "http://10.1.2.3/", "http://10.1.2.3:8080/", "http://192.168.1.7/",
    "http://[::1]/", "http://[fe80::1]/", "http://localhost/", "http://intranet/",
    "https://EXAMPLE.COM/", "http://127.0.0.1/", "http://a.b.example.com/", "http://site.example/",
    "http://example.net:80/", "http://www.example.net/", "webdav://example.org/",
    "https://x.example.org/", "http://example.com./", "http://[::1]:8080/",
]
SUBNET_LIKE = re.compile(r"^[0-9A-Fa-f:.]*[0-9:][0-9A-Fa-f:.]*(/[0-9]*)?$")
LITERAL_HOST = re.compile(r"^[a-z]+://(\[[0-9a-f:.]+\]|[0-9.]+)[:/]")


def generated(count, seed=46):
    """COUNT GNOME and COUNT KDE settings, each with URLs drawn from its pool."""
    rng = random.Random(seed)
    cases = []
    for number in range(count):
        entries = rng.sample(GNOME_ENTRIES, rng.randint(0, 6))
        gsettings = ["[system/proxy]", "mode='manual'"]
        if entries or rng.random() < 0.8:
            listed = ", ".join(map(gvariant_string, entries))
            gsettings.append(f"ignore-hosts=[{listed}]" if entries else "ignore-hosts=@as []")
        gsettings += ["[system/proxy/http]", "host='proxy.example'", "port=3128"]
        cases.append({"desktop": "gnome", "name": f"generated-{number}",
                      "sections": {"gsettings": gsettings,
                                   "urls": rng.sample(GNOME_URLS, 10)}})
    for number in range(count):
        entries = rng.sample(KDE_ENTRIES, rng.randint(0, 5))
        separator = rng.choice([",", ", ", " ", ",,"])
        no_proxy = separator.join(entries)
        environment_mode = rng.random() < 0.25
        settings = ["[Proxy Settings]", f"ProxyType={4 if environment_mode else 1}"]
        environment = []
        if environment_mode:
            settings += ["httpProxy=HTTPPROXY_TEST_HTTP", "httpsProxy=HTTPPROXY_TEST_HTTP",
                         "NoProxyFor=HTTPPROXY_TEST_NO_PROXY"]
            environment = ["HTTPPROXY_TEST_HTTP=http://env-proxy.example:3128",
                           "HTTPPROXY_TEST_NO_PROXY=" + no_proxy]
        else:
            settings += ["httpProxy=http://proxy.example:3128",
                         "httpsProxy=http://proxy.example:3129", "NoProxyFor=" + no_proxy]
        if rng.random() < 0.3:
            settings.append("ReversedException=true")
        urls = rng.sample(KDE_URLS, 10)
        # KIO looks a name up when a subnet entry is listed: keep to address literals there.
        if any(SUBNET_LIKE.match(entry.split(":")[0] if "." in entry else entry)
               for entry in no_proxy.replace(",", " ").split()):
            urls = [url for url in urls if LITERAL_HOST.match(url)]
        sections = {"kioslaverc": settings, "urls": urls}
        if environment:
            sections["env"] = environment
        cases.append({"desktop": "kde", "name": f"generated-{number}", "sections": sections})
    # The proxy keys themselves, with fewer lists: mode, each scheme's host and port, credentials,
    # use-same-proxy, and URLs of every scheme.
    hosts = ["proxy.example", "", "10.0.0.1", "[::1]", "::1", "Proxy.Example", "p.example."]
    ports = [None, 0, 3128, 65535, 80]
    for number in range(count // 3):
        gsettings = ["[system/proxy]",
                     "mode=" + gvariant_string(rng.choice(["manual", "manual", "none", "auto"]))]
        if rng.random() < 0.5:
            gsettings.append("use-same-proxy=" + rng.choice(["true", "false"]))
        for scheme in ("http", "https", "ftp", "socks"):
            if rng.random() < (0.8 if scheme == "http" else 0.35):
                gsettings.append(f"[system/proxy/{scheme}]")
                gsettings.append("host=" + gvariant_string(rng.choice(hosts)))
                port = rng.choice(ports)
                if port is not None:
                    gsettings.append(f"port={port}")
                if scheme == "http" and rng.random() < 0.4:
                    gsettings += ["use-authentication=" + rng.choice(["true", "false"]),
                                  "authentication-user='u:s@r'", "authentication-password='p@ss'"]
        urls = rng.sample(["http://example.com/", "https://example.com/", "ftp://example.com/",
                           "gopher://example.com/", "HTTPS://Example.COM:8443/", "ws://example.com/",
                           "http://localhost/", "example.com"], 6)
        cases.append({"desktop": "gnome", "name": f"generated-keys-{number}",
                      "sections": {"gsettings": gsettings, "urls": urls}})
    values = ["http://proxy.example:3128", "proxy.example 3128", "http://proxy.example 8080",
              "http://u:p@proxy.example:1", "https://proxy.example:443", "proxy.example:3128",
              "http://proxy.example", "socks5://s.example:1080", "", "http://[::1]:3128",
              "http://Proxy.Example.:81"]
    for number in range(count // 3):
        proxy_type = rng.choice([0, 1, 1, 1, 4, 4])  # PAC: the named cases, a listed difference
        settings = ["[Proxy Settings]", f"ProxyType={proxy_type}"]
        environment = []
        for scheme in ("http", "https", "ftp", "socks"):
            if rng.random() < 0.6:
                value = rng.choice(values)
                if proxy_type == 4:
                    name = f"HTTPPROXY_TEST_{scheme.upper()}"
                    settings.append(f"{scheme}Proxy={name}")
                    if rng.random() < 0.8:
                        environment.append(f"{name}={value}")
                else:
                    settings.append(f"{scheme}Proxy={value}")
        urls = rng.sample(["http://example.com/", "https://example.com/", "ftp://example.com/",
                           "webdav://example.com/", "webdavs://example.com/", "gopher://example.com/",
                           "HTTP://Example.COM/", "example.com"], 6)
        sections = {"kioslaverc": settings, "urls": urls}
        if environment:
            sections["env"] = environment
        cases.append({"desktop": "kde", "name": f"generated-keys-{number}", "sections": sections})
    return cases


def write_file(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write("".join(line + "\n" for line in lines))


def write_case(folder, case):
    sections = case["sections"]
    write_file(os.path.join(folder, "desktop"), [case["desktop"]])
    write_file(os.path.join(folder, "name"), [case["name"]])
    write_file(os.path.join(folder, "urls"), sections.get("urls", []))
    write_file(os.path.join(folder, "env"), sections.get("env", []))
    os.makedirs(os.path.join(folder, "home"), exist_ok=True)
    os.makedirs(os.path.join(folder, "config"), exist_ok=True)
    os.makedirs(os.path.join(folder, "system"), exist_ok=True)
    if "kioslaverc" in sections:
        write_file(os.path.join(folder, "config", "kioslaverc"), sections["kioslaverc"])
    if "kioslaverc-system" in sections:
        write_file(os.path.join(folder, "system", "kioslaverc"), sections["kioslaverc-system"])
    if "kioslaverc-system2" in sections:
        write_file(os.path.join(folder, "system2", "kioslaverc"), sections["kioslaverc-system2"])
    if "kdeglobals" in sections:
        write_file(os.path.join(folder, "config", "kdeglobals"), sections["kdeglobals"])
    if "keyfile" in sections:
        write_file(os.path.join(folder, "config", "glib-2.0", "settings", "keyfile"),
                   sections["keyfile"])
    if "dconf" in sections:
        write_file(os.path.join(folder, "dconf-user.d", "settings"), sections["dconf"])
    if "dconf-system" in sections:
        write_file(os.path.join(folder, "dconf-system.d", "settings"), sections["dconf-system"])
    if "dconf-locks" in sections:
        write_file(os.path.join(folder, "dconf-system.d", "locks", "locks"),
                   sections["dconf-locks"])
    if "schema-override" in sections:
        write_file(os.path.join(folder, "data", "glib-2.0", "schemas",
                                "90_httpproxy-test.gschema.override"), sections["schema-override"])


def write(directory, count):
    cases = []
    for case in parse_named(os.path.join(HERE, "named_cases.txt")) + generated(count):
        settings = case["sections"].pop("gsettings", None)
        if settings is None:
            cases.append(case)
            continue
        # The same settings as GSettings' keyfile and as a dconf database.
        for store in ("keyfile", "dconf"):
            variant = {"desktop": case["desktop"], "name": f"{case['name']}/{store}",
                       "sections": dict(case["sections"], **{store: settings})}
            cases.append(variant)
    for number, case in enumerate(cases):
        write_case(os.path.join(directory, f"{number:04d}"), case)
    print(f"{len(cases)} settings, "
          f"{sum(len(case['sections'].get('urls', [])) for case in cases)} URLs")


def read_lines(path):
    with open(path, encoding="utf-8") as source:
        return [line.rstrip("\n") for line in source]


def prepare(folder, root):
    """Compiles the case's databases and schemas with this side's tools; returns the environment."""
    desktop = read_lines(os.path.join(folder, "desktop"))[0]
    environment = {
        "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8",
        "HOME": os.path.join(folder, "home"),
        "XDG_CONFIG_HOME": os.path.join(folder, "config"),
        "XDG_CONFIG_DIRS": os.path.join(folder, "system") + ":" + os.path.join(folder, "system2"),
        "XDG_DATA_DIRS": f"{root}/usr/local/share:{root}/usr/share",
        "XDG_RUNTIME_DIR": os.path.join(folder, "home"),
        "XDG_CURRENT_DESKTOP": "GNOME" if desktop == "gnome" else "KDE",
    }
    if desktop == "gnome":
        environment["GIO_USE_PROXY_RESOLVER"] = "gnome"
    if os.path.exists(os.path.join(folder, "config", "glib-2.0", "settings", "keyfile")):
        environment["GSETTINGS_BACKEND"] = "keyfile"
    # The oracle's side compiles first, with its release's tools; the library reads those files.
    user_source = os.path.join(folder, "dconf-user.d")
    if os.path.isdir(user_source) and not os.path.exists(os.path.join(folder, "config", "dconf")):
        os.makedirs(os.path.join(folder, "config", "dconf"), exist_ok=True)
        subprocess.run(["dconf", "compile", os.path.join(folder, "config", "dconf", "user"),
                        user_source], check=True)
    system_source = os.path.join(folder, "dconf-system.d")
    if os.path.isdir(system_source):
        database = os.path.join(folder, "system.db")
        if not os.path.exists(database):
            subprocess.run(["dconf", "compile", database, system_source], check=True)
        write_file(os.path.join(folder, "profile"), ["user-db:user", "file-db:" + database])
        environment["DCONF_PROFILE"] = os.path.join(folder, "profile")
    schemas = os.path.join(folder, "data", "glib-2.0", "schemas")
    if os.path.isdir(schemas) and not os.path.exists(os.path.join(schemas, "gschemas.compiled")):
        for name in os.listdir(f"{root}/usr/share/glib-2.0/schemas"):
            if name.startswith("org.gnome.system.proxy") or name == "org.gnome.desktop.enums.xml":
                with open(f"{root}/usr/share/glib-2.0/schemas/{name}", "rb") as source, \
                        open(os.path.join(schemas, name), "wb") as copy:
                    copy.write(source.read())
        subprocess.run(["glib-compile-schemas", schemas], check=True)
    if os.path.isdir(schemas):
        environment["XDG_DATA_DIRS"] = os.path.join(folder, "data") + ":" + \
            environment["XDG_DATA_DIRS"]
    for line in read_lines(os.path.join(folder, "env")):
        name, _, value = line.partition("=")
        environment[name] = value
    return environment


def run(directory, program, output, desktop_names, root, wrapper):
    """Runs PROGRAM per case; with desktop_names ('gnome-2.74,kde-5.103'), as the library's command."""
    names = {pair.split("-")[0]: pair for pair in desktop_names.split(",")} if desktop_names else None
    with open(output, "w", encoding="utf-8") as out:
        for number in sorted(os.listdir(directory)):
            folder = os.path.join(directory, number)
            desktop = read_lines(os.path.join(folder, "desktop"))[0]
            urls = read_lines(os.path.join(folder, "urls"))
            if names and desktop not in names:
                continue
            environment = prepare(folder, root)
            if names:
                command = [program, "--desktop", names[desktop], "--"] + urls
                result = subprocess.run(command, env=environment, capture_output=True,
                                        text=True)
                # One line per URL, in order; the command masks a URL's user information.
                lines = result.stdout.splitlines()
                failure = result.stderr.strip().replace("\n", " | ") or f"exit {result.returncode}"
                for index, url in enumerate(urls):
                    echoed, _, answer = lines[index].partition("\t") if index < len(lines) else \
                        ("", "", "")
                    if echoed != url and "***" not in echoed:
                        answer = "(no line: " + failure + ")"
                    out.write(f"{number}\t{url}\t-\t{answer}\n")
            else:
                command = wrapper + [program.replace("{desktop}", desktop)]
                result = subprocess.run(command, env=environment, capture_output=True, text=True,
                                        input="".join(url + "\n" for url in urls))
                if result.returncode != 0:
                    sys.exit(f"{program} failed on case {number}: {result.stderr}")
                for line in result.stdout.splitlines():
                    out.write(f"{number}\t{line}\n")


def known_differences():
    rows = []
    for line in read_lines(os.path.join(HERE, "known_differences.tsv")):
        if line and not line.startswith("#"):
            kind, readings, case, url, why = line.split("\t")
            rows.append({"kind": kind, "readings": readings, "case": case, "url": url, "why": why,
                         "seen": 0})
    return rows


def covering(rows, reading, case, url):
    for row in rows:
        if fnmatch.fnmatchcase(reading, row["readings"]) and \
                fnmatch.fnmatchcase(case, row["case"]) and fnmatch.fnmatchcase(url, row["url"]):
            row["seen"] += 1
            return row
    return None


def compare(tool_file, library_file, release, directory,
            shown_limit=int(os.environ.get("HTTPPROXY_DESKTOP_SHOWN", "25"))):
    """RELEASE names the two readings ('gnome-2.74,kde-5.103')."""
    readings = {name.split("-")[0]: name for name in release.split(",")}
    tool, library = read_lines(tool_file), read_lines(library_file)
    if len(tool) != len(library):
        sys.exit(f"{release}: {len(tool)} answers from the oracle, {len(library)} from the library")
    rows = known_differences()
    differ = shown = 0
    for ours, theirs in zip(tool, library):
        number, url, raw, answer = ours.split("\t")
        their_number, their_url, _, their_answer = theirs.split("\t")
        assert (number, url) == (their_number, their_url), (ours, theirs)
        if answer == their_answer:
            continue
        name = read_lines(os.path.join(directory, number, "name"))[0]
        reading = readings[read_lines(os.path.join(directory, number, "desktop"))[0]]
        if covering(rows, reading, name, url):
            continue
        differ += 1
        if shown < shown_limit:
            shown += 1
            print(f"{reading} ({name}): {url}\n  desktop: {raw}\n  tool:    {answer}\n"
                  f"  library: {their_answer}")
    for row in rows:
        if row["seen"]:
            print(f"  {row['seen']} {row['kind']} ({row['readings']} {row['case']} {row['url']}): "
                  f"{row['why']}")
        elif any(fnmatch.fnmatchcase(name, row["readings"]) for name in readings.values()):
            print(f"  a row covers no difference: {row['readings']} {row['case']} {row['url']}")
            differ += 1
    print(f"{release}: {differ} of {len(tool)} answers differ beyond known_differences.tsv")
    return differ


def golden(tool_file, directory, output_dir, names):
    """The oracle's answers to the named cases, one file per reading (NAMES: 'gnome-2.74,kde-5.103')."""
    files = {}
    for name in names.split(","):
        files[name.split("-")[0]] = out = open(os.path.join(output_dir, name + ".tsv"), "w",
                                              encoding="utf-8")
        out.write(f"# Generated by tests/desktop_peers/desktop_peers.sh --golden from {name}'s own "
                  "resolver; DO NOT EDIT.\n# case\tURL\tthe desktop's entries\tanswer\n")
    for line in read_lines(tool_file):
        number, url, raw, answer = line.split("\t")
        name = read_lines(os.path.join(directory, number, "name"))[0]
        desktop = read_lines(os.path.join(directory, number, "desktop"))[0]
        if not name.startswith("generated-"):
            files[desktop].write(f"{name}\t{url}\t{raw}\t{answer}\n")
    for out in files.values():
        out.close()


def replay(directory, program, names):
    """The library's answers to the named cases against the oracles' golden files."""
    write(directory, 0)
    tools = {"dconf-user.d": "dconf", "dconf-system.d": "dconf", "data": "glib-compile-schemas"}
    missing = {tool for tool in tools.values()
               if not any(os.access(os.path.join(folder, tool), os.X_OK)
                          for folder in os.environ.get("PATH", "").split(":"))}
    for number in sorted(os.listdir(directory)):
        folder = os.path.join(directory, number)
        if any(os.path.exists(os.path.join(folder, part)) and tool in missing
               for part, tool in tools.items()):
            subprocess.run(["rm", "-rf", folder], check=True)
    if not os.path.exists("/usr/share/glib-2.0/schemas/org.gnome.system.proxy.gschema.xml"):
        print("GNOME's schemas are not installed (gsettings-desktop-schemas): KDE's cases alone")
        names = [name for name in names if not name.startswith("gnome")]
    differ = total = 0
    rows = known_differences()
    for name in names:
        desktop = name.split("-")[0]
        expected = {}
        for line in read_lines(os.path.join(HERE, "golden", name + ".tsv")):
            if not line.startswith("#"):
                case, url, raw, answer = line.split("\t")
                expected[(case, url)] = (raw, answer)
        output = os.path.join(os.path.dirname(directory), name + ".library")
        run(directory, program, output, name, "", [])
        for line in read_lines(output):
            number, url, _, answer = line.split("\t")
            if read_lines(os.path.join(directory, number, "desktop"))[0] != desktop:
                continue
            case = read_lines(os.path.join(directory, number, "name"))[0]
            raw, wanted = expected[(case, url)]
            total += 1
            if answer != wanted and not covering(rows, name, case, url):
                differ += 1
                print(f"{name} ({case}): {url}\n  desktop: {raw}\n  tool:    {wanted}\n"
                      f"  library: {answer}")
    for row in rows:
        if row["seen"]:
            print(f"  {row['seen']} {row['kind']} ({row['readings']} {row['case']} {row['url']}): "
                  f"{row['why']}")
    print(f"{', '.join(names)}: {differ} of {total} answers differ from golden/ beyond "
          "known_differences.tsv")
    return differ


def main(argv):
    command = argv[1]
    if command == "write":
        write(argv[2], int(argv[3]))
    elif command == "run":
        # run DIR PROGRAM OUT [--desktop NAMES] [--root ROOT] [--wrapper WORD...]
        options = argv[5:]
        names = root = None
        wrapper = []
        while options:
            if options[0] == "--desktop":
                names, options = options[1], options[2:]
            elif options[0] == "--root":
                root, options = options[1], options[2:]
            elif options[0] == "--wrapper":
                wrapper, options = options[1:], []
            else:
                sys.exit(f"unknown option {options[0]}")
        run(argv[2], argv[3], argv[4], names, root or "", wrapper)
    elif command == "compare":
        sys.exit(1 if compare(argv[2], argv[3], argv[4], argv[5]) else 0)
    elif command == "replay":
        sys.exit(1 if replay(argv[2], argv[3], argv[4:]) else 0)
    elif command == "golden":
        golden(argv[2], argv[3], argv[4], argv[5])
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main(sys.argv)
