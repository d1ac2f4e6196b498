#!/usr/bin/env python3
"""Writes the linker version script of a deliverable from its headers.

Every name a header declares at namespace scope is part of the deliverable's
API: classes (with their members, virtual tables, type information and
thunks), free functions, and variables; members of a named namespace are
qualified with it. C exports are given by name on the command line and stay
plain names. The script ends in "local: *;", which hides every other symbol
of the library, those of archives linked into it included.

    ostrak_exports.py --out FILE [--c-export NAME ...] [--pattern PATTERN ...]
                      HEADER...

The patterns are the linker's "extern \"C++\"" globs over demangled names;
a blank in them is written '?' (the version-script lexer takes no blanks or
brackets in a pattern).
"""

import argparse
import re
import sys

# Macros that declare a class at namespace scope: MACRO(Name, ...).
CLASS_MACROS = {"OSTRAK_EXCEPTION"}

TOKEN_RE = re.compile(r"::|->|[A-Za-z_]\w*|\d[\w.]*|\S")


def strip_source(text):
    """Drops comments, string and character literals, and preprocessor lines."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A directive runs to the end of the line, continuations included.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 2
                    continue
                i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
            continue
        m = re.match(r'(?:u8|[uUL])?R"([^(\s]*)\(', text[i:i + 40])
        if m:
            end = text.find(")" + m.group(1) + '"', i + m.end())
            i = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""')
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""' if c == '"' else "0")
            continue
        if c == "\n":
            line_start = True
        out.append(c)
        i += 1
    return "".join(out)


def drop_template_heads(tokens):
    """Removes 'template <...>' heads and keeps whether there was one."""
    result, templated, i = [], False, 0
    while i < len(tokens):
        if tokens[i] == "template" and i + 1 < len(tokens) and tokens[i + 1] == "<":
            templated = True
            depth, i = 0, i + 1
            while i < len(tokens):
                if tokens[i] == "<":
                    depth += 1
                elif tokens[i] == ">":
                    depth -= 1
                    if depth == 0:
                        break
                elif tokens[i] == ">>":
                    depth -= 2
                    if depth <= 0:
                        break
                i += 1
            i += 1
            continue
        result.append(tokens[i])
        i += 1
    return result, templated


def is_ident(tok):
    return re.fullmatch(r"[A-Za-z_]\w*", tok) is not None


class Exports:
    def __init__(self):
        self.classes = {}  # qualified name -> templated
        self.functions = set()
        self.variables = set()
        self.operators = set()  # class names an operator takes
        self.c_names = set()

    def add_class(self, qname, templated):
        self.classes[qname] = self.classes.get(qname, False) or templated


KEYWORDS = {"const", "constexpr", "inline", "extern", "static", "volatile", "unsigned", "signed",
            "long", "short", "int", "char", "bool", "double", "float", "void", "auto", "mutable",
            "thread_local", "override", "final", "noexcept", "explicit", "virtual", "operator"}


def classify(stmt, ends_in_brace, ns, linkage_c, exports):
    """Records what one namespace-scope statement declares."""
    tokens, templated = drop_template_heads(stmt)
    if len(tokens) > 1 and tokens[0] == "extern" and tokens[1] in LINKAGE:
        linkage_c = LINKAGE[tokens[1]]
        tokens = tokens[2:]
    if not tokens:
        return
    head = tokens[0]
    if head in ("using", "typedef", "friend", "static_assert", "namespace", "enum", "static"):
        return
    if head in CLASS_MACROS and len(tokens) > 2 and tokens[1] == "(" and is_ident(tokens[2]):
        exports.add_class(ns + tokens[2], False)
        return
    # A class, struct or union definition (a forward declaration declares nothing).
    for i, tok in enumerate(tokens):
        if tok == "(":
            break
        if tok in ("class", "struct", "union") and (i == 0 or tokens[i - 1] != "enum"):
            if not ends_in_brace:
                return
            j = i + 1
            while j < len(tokens) and (tokens[j] in ("alignas", "[", "]") or
                                       (is_ident(tokens[j]) and tokens[j].isupper() and
                                        j + 1 < len(tokens) and is_ident(tokens[j + 1]))):
                j += 1
            if j < len(tokens) and is_ident(tokens[j]):
                if j + 1 < len(tokens) and tokens[j + 1] == "<":
                    return  # a specialisation of someone's template
                exports.add_class(ns + tokens[j], templated)
            return
    # A macro call at namespace scope (Q_DECLARE_METATYPE(...)) declares nothing here.
    if is_ident(head) and head.isupper() and len(tokens) > 1 and tokens[1] == "(":
        return
    eq = tokens.index("=") if "=" in tokens else len(tokens)
    paren = tokens.index("(") if "(" in tokens else len(tokens)
    if paren < eq:
        if paren + 1 < len(tokens) and tokens[paren + 1] == "*":
            # A pointer to function: the variable's name follows the star.
            name = tokens[paren + 2] if paren + 2 < len(tokens) else ""
            if is_ident(name):
                (exports.c_names if linkage_c else exports.variables).add(
                    name if linkage_c else ns + name)
            return
        if "operator" in tokens[:paren + 1]:
            for tok in tokens[paren:]:
                for cls in exports.classes:
                    if tok == cls.split("::")[-1]:
                        exports.operators.add(cls)
            return
        name = tokens[paren - 1] if paren > 0 else ""
        if not is_ident(name) or name in KEYWORDS:
            return
        if paren >= 2 and tokens[paren - 2] == "::":
            return  # a member defined outside its class: the class covers it
        if linkage_c:
            exports.c_names.add(name)
        else:
            exports.functions.add(ns + name)
        return
    if ends_in_brace and eq == len(tokens):
        return  # some other block
    # A variable: the last name before its initializer or bounds.
    end = eq
    for k, tok in enumerate(tokens[:eq]):
        if tok in ("[", "{"):
            end = k
            break
    for tok in reversed(tokens[:end]):
        if is_ident(tok) and tok not in KEYWORDS:
            if linkage_c:
                exports.c_names.add(tok)
            else:
                exports.variables.add(ns + tok)
            break


LINKAGE = {"__c_linkage__": True, "__cxx_linkage__": False}


def scan(text, exports):
    tokens = TOKEN_RE.findall(strip_source(text))
    # Scope stack entries: ("ns", prefix, c_linkage) or ("skip", None, None).
    stack = [("ns", "", False)]
    stmt = []
    depth_paren = 0
    i = 0
    while i < len(tokens):
        tok = tokens[i]
        kind, prefix, clink = stack[-1]
        if kind == "skip":
            if tok == "{":
                stack.append(("skip", None, None))
            elif tok == "}":
                stack.pop()
                if stack[-1][0] == "ns":
                    stmt = []
                    # A class or initializer ends with ';' after its brace.
                    if i + 1 < len(tokens) and tokens[i + 1] == ";":
                        i += 1
            i += 1
            continue
        if tok in ("(", "["):
            depth_paren += 1
        elif tok in (")", "]"):
            depth_paren -= 1
        if depth_paren > 0:
            stmt.append(tok)
            i += 1
            continue
        if tok == ";":
            classify(stmt, False, prefix, clink, exports)
            stmt = []
        elif tok == "{":
            if stmt and stmt[0] == "namespace":
                names = [t for t in stmt[1:] if is_ident(t) and t != "inline"]
                if names:
                    stack.append(("ns", prefix + "::".join(names) + "::", clink))
                else:
                    stack.append(("skip", None, None))  # anonymous: nothing exported
            elif len(stmt) == 2 and stmt[0] == "extern" and stmt[1] in LINKAGE:
                stack.append(("ns", prefix, LINKAGE[stmt[1]]))
            else:
                classify(stmt, True, prefix, clink, exports)
                stack.append(("skip", None, None))
            stmt = []
        elif tok == "}":
            if len(stack) > 1:
                stack.pop()
            stmt = []
        else:
            stmt.append(tok)
        i += 1


def glob(name):
    return name.replace(" ", "?")


def write(out, exports, extra_patterns, c_exports):
    cxx = []
    for cls, templated in sorted(exports.classes.items()):
        base = cls + "?*" if templated else cls
        members = cls + "?*" if templated else cls + "::*"
        cxx += [members]
        for prefix in ("vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for "):
            cxx += [glob(prefix) + base]
            if not templated:
                cxx += [glob(prefix) + cls + "::*"]
        cxx += [glob("construction vtable for ") + "*-in-" + base,
                glob("non-virtual thunk to ") + members,
                glob("virtual thunk to ") + members]
    for cls in sorted(exports.operators):
        cxx += ["operator*" + cls + "*"]
    for fn in sorted(exports.functions):
        cxx += [fn, fn + "?*"]
    for var in sorted(exports.variables):
        # An inline variable's guard goes with it, so that one copy is made.
        cxx += [var, glob("guard variable for ") + var]
    cxx += extra_patterns
    seen, lines = set(), []
    for p in cxx:
        if p not in seen:
            seen.add(p)
            lines.append(p)
    c_names = sorted(set(c_exports) | exports.c_names)
    with open(out, "w", encoding="utf-8") as f:
        f.write("/* Generated from the headers of the deliverable: its exports. */\n{\n  global:\n")
        if lines:
            f.write('    extern "C++" {\n')
            for p in lines:
                f.write("      %s;\n" % p)
            f.write("    };\n")
        for name in c_names:
            f.write("    %s;\n" % name)
        f.write("  local: *;\n};\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--c-export", action="append", default=[])
    parser.add_argument("--pattern", action="append", default=[])
    parser.add_argument("headers", nargs="*")
    args = parser.parse_args()
    exports = Exports()
    for path in args.headers:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        # Literals are blanked before the scan: the linkage names stay as words.
        text = text.replace('extern "C++"', "extern __cxx_linkage__")
        text = text.replace('extern "C"', "extern __c_linkage__")
        scan(text, exports)
    write(args.out, exports, args.pattern, args.c_export)
    return 0


if __name__ == "__main__":
    sys.exit(main())
