#!/usr/bin/env python3
"""Checks a deliverable's dynamic symbol table against its export list.

    check_exports.py LIBRARY MAP --archive A.a ... --expect PATTERN ...
                     [--absent-archive A.a ...]

- every defined dynamic symbol (nm -D --defined-only) is in the list: a plain
  name of the version script, or a demangled name that one of its
  extern "C++" patterns matches (the linker's globs: * ? [...]);
- every --expect pattern matches at least one exported symbol (the API is
  there, not just nothing outside it);
- the archives linked in define symbols the list leaves out (template
  instantiations of Qt and the standard library, helpers), and none of them
  is exported: "local: *;" hid them;
- no symbol that an --absent-archive (a folder another deliverable holds)
  defines strongly is defined in the library at all (its full symbol table,
  nm --defined-only), unless one of its own archives (--archive) defines it
  too: the deliverable carries no copy of that folder but the ones it means to.
Prints what is wrong and exits 1.
"""

import argparse
import fnmatch
import re
import subprocess
import sys

DEFINED = set("TtWwVvDdBbRrGgSsui")


def read_map(path):
    text = re.sub(r"/\*.*?\*/", " ", open(path, encoding="utf-8").read(), flags=re.S)
    cxx, plain = [], set()
    block = re.search(r'extern\s+"C\+\+"\s*\{(.*?)\}\s*;', text, re.S)
    if block:
        cxx = [p.strip() for p in block.group(1).split(";") if p.strip()]
        text = text[:block.start()] + text[block.end():]
    glob = re.search(r"global:(.*?)local:", text, re.S)
    if glob:
        plain = {p.strip() for p in glob.group(1).split(";") if p.strip()}
    return cxx, plain


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", capture_output=True,
                         text=True, check=True).stdout.splitlines()
    assert len(out) == len(names)
    return out


def symbols(args):
    """(mangled, demangled) of the external symbols nm lists as defined."""
    out = subprocess.run(["nm", "--defined-only", "--format=posix"] + args, capture_output=True,
                         text=True, check=True).stdout
    names = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[1] in DEFINED and not line.endswith(":"):
            if parts[1].isupper() or parts[1] in "uvw":
                names.append(parts[0])
    names = sorted(set(names))
    return list(zip(names, demangle(names)))


def matcher(cxx, plain):
    regexes = [re.compile(fnmatch.translate(p)) for p in cxx]

    def listed(mangled, demangled):
        if mangled in plain:
            return True
        return any(r.match(demangled) for r in regexes)
    return listed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("library")
    parser.add_argument("map")
    parser.add_argument("--archive", action="append", default=[])
    parser.add_argument("--absent-archive", action="append", default=[])
    parser.add_argument("--expect", action="append", default=[])
    args = parser.parse_args()

    cxx, plain = read_map(args.map)
    listed = matcher(cxx, plain)
    exported = symbols(["-D", args.library])
    problems = []
    if not exported:
        problems.append("the library exports nothing")
    outside = [d for m, d in exported if not listed(m, d)]
    for d in outside[:40]:
        problems.append("exported but not in the list: " + d)
    if len(outside) > 40:
        problems.append("... and %d more outside the list" % (len(outside) - 40))

    demangled = [d for _, d in exported]
    for pattern in args.expect:
        if not any(fnmatch.fnmatchcase(d, pattern) for d in demangled):
            problems.append("no export matches " + pattern)

    if args.archive:
        inside = symbols(args.archive)
        hidden = [(m, d) for m, d in inside if not listed(m, d)]
        if not hidden:
            problems.append("the archives define nothing outside the list: the check proves nothing")
        exported_names = {m for m, _ in exported}
        leaked = [d for m, d in hidden if m in exported_names]
        for d in leaked[:20]:
            problems.append("archive symbol outside the list is exported: " + d)

    if args.absent_archive:
        full = {m for m, _ in symbols([args.library])}
        foreign = [(m, d) for m, d in symbols(args.absent_archive) if m in full]
        # Inline functions and template instances of the other folder's headers
        # are compiled into every user; only what the folder itself defines
        # strongly (its functions, variables and key-function tables) counts.
        # A copy the deliverable carries on purpose (its own ARCHIVES, given
        # with --archive) is its own.
        def strong_of(archives):
            names = set()
            if not archives:
                return names
            out = subprocess.run(["nm", "--defined-only", "--format=posix"] + archives,
                                 capture_output=True, text=True, check=True).stdout
            for line in out.splitlines():
                parts = line.split()
                if len(parts) >= 2 and parts[1] in "TDBR":
                    names.add(parts[0])
            return names
        strong = strong_of(args.absent_archive) - strong_of(args.archive)
        for m, d in foreign:
            if m in strong:
                problems.append("carries a copy of another deliverable's code: " + d)

    for p in problems:
        print(p)
    print("%s: %d exported, %d patterns, %d plain names, %d problems"
          % (args.library, len(exported), len(cxx), len(plain), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
