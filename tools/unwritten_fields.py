#!/usr/bin/env python3
"""Lists what the product reads and nothing gives it, and fails when a new one appears.

Two passes over the product's sources (tests and benchmarks are no writers):

  fields   the fields of the records declared under engine/ and host/ that product code reads
           (`x.f`, `p->f`) and never writes: no assignment, compound assignment, ++/--, address
           taken (`&x.f`, `&T::f`, offsetof), array field handed to a call, non-const reference,
           designated initialiser, and no positional initialiser or whole-record copy of the record.
  clauses  the operand fields and option bits of the ZOZU statement tables whose number the
           statement's handler (its file and the procedure files it calls into) never names.

Each finding is `Record.field` or `STATEMENT:KEYWORD`. A finding that is in the allowlist
(tools/unwritten_fields.allow) passes; any other fails the check. The allowlist says for each entry
why it is left so; entries that no longer turn up are reported, so the list only shrinks.

The pass is textual: a field is matched by its name, so a name that several records share counts
as written when any of them is written. It errs towards silence, never towards a false alarm.

Usage: unwritten_fields.py [--root DIR] [--allow FILE] [--list]
  --list  print every finding with its state and exit 0.
"""
import argparse
import os
import re
import sys

PRODUCT_DIRS = ["engine", "procedure", "catalog", "component", "runtime", "host", "common", "modeleditor"]
RECORD_DIRS = ["engine", "host"]
SKIP_PARTS = {"tests", "test", "bench", "fuzz"}

ASSIGN = r"(?:=(?!=)|\+=|-=|\*=|/=|%=|&=|\|=|\^=|<<=|>>=|\+\+|--)"


CODE_NOISE = re.compile(r"""R"([^(\s]*)\(.*?\)\1"|//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'""", re.S)


def strip_code(text):
    """Removes comments and the contents of string and character literals."""
    def keep(m):
        t = m.group(0)
        if t.startswith("//") or t.startswith("/*"):
            return " "
        return '""'
    return CODE_NOISE.sub(keep, text)


def product_files(root, dirs, exts):
    for d in dirs:
        base = os.path.join(root, d)
        for path, subdirs, files in os.walk(base):
            subdirs[:] = [s for s in subdirs if s not in SKIP_PARTS]
            rel = os.path.relpath(path, root).split(os.sep)
            if SKIP_PARTS.intersection(rel):
                continue
            for f in sorted(files):
                if f.endswith(exts) and "_test" not in f and not f.startswith("test_"):
                    yield os.path.join(path, f)


def matching_brace(text, start):
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(text) - 1


def top_level(body):
    """The body with every nested brace block cut out (kept as a ';' so members stay apart)."""
    out, depth = [], 0
    for c in body:
        if c == "{":
            depth += 1
            if depth == 1:
                out.append(" ")
        elif c == "}":
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


MEMBER_SKIP = re.compile(r"^\s*(static|using|typedef|friend|enum|template|public|private|protected|struct\s+\w+\s*$|union\s*$|class\s+\w+\s*$)")


def members(body):
    """The data member names declared at the top level of a record body."""
    names = []
    text = top_level(body)
    # Nested anonymous structs and unions lend their members to the record.
    for m in re.finditer(r"\b(?:struct|union)\s*\{", body):
        end = matching_brace(body, m.end() - 1)
        names.extend(members(body[m.end():end]))
    for decl in text.split(";"):
        decl = re.sub(r"\b(public|private|protected)\s*:", " ", decl).strip()
        if not decl or MEMBER_SKIP.match(decl):
            continue
        fn = re.search(r"\(\s*\*\s*(\w+)\s*\)\s*\(", decl)
        if fn:
            names.append(fn.group(1))
            continue
        if "(" in decl or "operator" in decl:
            continue
        decl = re.sub(r"=.*", "", decl)
        decl = re.sub(r"\[[^\]]*\]", "[]", decl)
        decl = re.sub(r"<[^<>]*>", "<>", decl)
        parts = decl.split(",")
        for i, part in enumerate(parts):
            part = re.sub(r":\s*\d+\s*$", "", part.strip())   # bit-field width
            m = re.search(r"(\w+)\s*(\[\])*\s*$", part)
            if not m:
                continue
            if i == 0 and not re.search(r"[\w>*&]\s*[*&]*\s*\w+\s*(\[\])*\s*$", part):
                continue
            names.append((m.group(1), "[]" in part))
    return names


def records(root):
    """Every record declared under the record folders: name -> (file, [(field, is_array)])."""
    found = {}
    for path in product_files(root, RECORD_DIRS, (".h",)):
        text = strip_code(open(path, encoding="utf-8", errors="replace").read())
        for m in re.finditer(r"\bstruct\s+(\w+)\s*(?::[^{;]*)?\{", text):
            end = matching_brace(text, m.end() - 1)
            fields = [f if isinstance(f, tuple) else (f, False) for f in members(text[m.end():end])]
            if fields:
                found.setdefault(m.group(1), (os.path.relpath(path, root), []))[1].extend(fields)
    return found


WHOLE_RECORD_PATTERNS = [
    # Tables and variables of a record initialised by position.
    r"\b(\w+)\s+(?:const\s+)?\w+\s*(?:\[[^\]\n]*\])*\s*=\s*\{\s*[^}\s]",
    r"\b(\w+)\s+(?:const\s+)?\w+\s*\{\s*[^}\s]",
    r"\b(\w+)\s*\{\s*[^}\s]",
    # A function that answers the record built by position.
    r"\b(\w+)\s+\w+\s*\([^)]*\)\s*(?:const\s*)?\{\s*return\s*\{",
    # A whole copy of the record's bytes (memcpy, fread, ...) sized by the record.
    r"\b(?:memcpy|memmove|fread)\s*\([^;]*?sizeof\s*\(?\s*(\w+)\s*\)?",
    r"reinterpret_cast<\s*(?:const\s+)?(\w+)\s*\*\s*>",
]


def whole_record_types(code):
    """The records filled by position or copied whole somewhere in the code."""
    found = set()
    # A record's own definition (`struct R {`) is no initialiser.
    code = re.sub(r"\b(?:struct|class|union|enum)\s+(?:class\s+)?\w+\s*(?::[^{;]*)?\{", "{", code)
    for p in WHOLE_RECORD_PATTERNS:
        found.update(m.group(1) for m in re.finditer(p, code))
    return found


def field_scan(root):
    recs = records(root)
    sources = []
    for path in product_files(root, PRODUCT_DIRS, (".cpp", ".h", ".cc")):
        sources.append(strip_code(open(path, encoding="utf-8", errors="replace").read()))
    code = "\n".join(sources)
    # Every access of a member name: `.f` or `->f`, not a call of a member function.
    reads, writes = set(), set()
    for m in re.finditer(r"(?:\.|->)\s*([A-Za-z_]\w*)\b(?!\s*\()", code):
        reads.add(m.group(1))
    access = r"(?:\.|->)\s*(\w+)"
    # A member is changed with every member it lies in: a.b.c = 1 changes b as well as c.
    def chain_members(text):
        return re.findall(r"(?:\.|->)\s*(\w+)", text)
    for m in re.finditer(r"((?:(?:\.|->)\s*\w+\s*(?:\[[^\]\n]*\]\s*)*)+)" + ASSIGN, code):
        writes.update(chain_members(m.group(1)))
    # ++x.a.f, &p->q.f: the last member of the chain is the one changed or placed.
    chain = r"(\w+(?:\[[^\]\n]*\])*(?:\s*(?:\.|->)\s*\w+(?:\[[^\]\n]*\])*)*)"
    for m in re.finditer(r"(\+\+|--|&&?)\s*\(?\s*" + chain, code):
        if m.group(1) == "&&":
            continue
        if m.group(1) == "&":
            # `a & b.c` is a bitwise and: an address is taken only where an operand cannot end.
            before = code[max(0, m.start() - 64):m.start()].rstrip()[-1:]
            if before and (before.isalnum() or before in "_)]"):
                continue
        writes.update(chain_members(m.group(1 + 1)))
    # A member changed through its own modifiers (a container, an atomic, a smart pointer).
    modifiers = r"(?:push_back|emplace_back|emplace|insert|resize|assign|clear|append|reserve|erase|push|pop|swap|fill|reset|store|fetch_add|fetch_sub|exchange|try_emplace|splice|merge|sort)"
    for m in re.finditer(r"((?:(?:\.|->)\s*\w+\s*(?:\[[^\]\n]*\]\s*)*)+)(?:\.|->)\s*" + modifiers + r"\s*\(", code):
        writes.update(chain_members(m.group(1)))
    for m in re.finditer(r"&\s*\w+::(\w+)\b", code):
        writes.add(m.group(1))
    for m in re.finditer(r"offsetof\s*\(\s*[\w:]+\s*,\s*(\w+)", code):
        writes.add(m.group(1))
    # Macros that take a member's offset (#define AT(field) offsetof(R, field)) place it as well.
    for macro in set(re.findall(r"#\s*define\s+(\w+)\s*\(\s*\w+\s*\)\s+offsetof\b", code)):
        for m in re.finditer(rf"\b{macro}\s*\(\s*(\w+)\s*\)", code):
            writes.add(m.group(1))
    for m in re.finditer(r"(?<![\w>])\.\s*(\w+)\s*=(?!=)", code):
        writes.add(m.group(1))
    # A non-const reference bound to the member.
    for m in re.finditer(r"(?<!const )\b[\w:<>]+\s*&\s*\w+\s*=\s*[\w\[\]\.\->\(\)\*]*?" + access + r"\s*;", code):
        writes.add(m.group(1))
    # An array member handed to a call as its first argument is the call's destination (memcpy,
    # snprintf, the put_text helpers); elsewhere in the list it is read.
    array_names = {f for _, (_, fields) in recs.items() for f, is_array in fields if is_array}
    for m in re.finditer(r"\(\s*" + chain + r"\s*[,)]", code):
        before = code[max(0, m.start() - 64):m.start()].rstrip()[-1:]
        if not (before.isalnum() or before == "_"):
            continue
        members = chain_members(m.group(1))
        if members and members[-1] in array_names:
            writes.update(members)
    findings = {}
    whole = whole_record_types(code)
    for record, (path, fields) in sorted(recs.items()):
        if record in whole:
            continue
        for field, _ in fields:
            if field in reads and field not in writes:
                findings[f"{record}.{field}"] = path
    return findings


# ---- clauses of the statement tables ----

def int_constants(text):
    return {m.group(1): int(m.group(2)) for m in re.finditer(r"constexpr\s+int\s+(\w+)\s*=\s*(\d+)\s*;", text)}


def clause_scan(root):
    proc = os.path.join(root, "procedure")
    # The tables' keywords are string literals: only their comments go.
    def without_comments(name):
        text = open(os.path.join(proc, name), encoding="utf-8").read()
        return re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    table_text = without_comments("zozu_statements.cpp")
    handlers_text = without_comments("zozu_handlers.cpp")
    consts = {}
    for name in ("zozu_fields.h",):
        consts.update(int_constants(strip_code(open(os.path.join(proc, name), encoding="utf-8").read())))
    files = {}
    for f in sorted(os.listdir(proc)):
        if f.endswith((".cpp", ".h")) and f not in ("zozu_statements.cpp", "zozu_handlers.cpp"):
            files[f] = strip_code(open(os.path.join(proc, f), encoding="utf-8", errors="replace").read())
    definers = {}
    for f, text in files.items():
        for m in re.finditer(r"^[\w:<>\*& ]+?\b(\w+)\s*\([^;{]*\)\s*(?:const\s*)?\{", text, re.M):
            definers.setdefault(m.group(1), set()).add(f)

    def named_numbers(text, seen_consts):
        numbers = {int(m.group(0)) for m in re.finditer(r"\b\d+\b", text)}
        for name, value in seen_consts.items():
            if re.search(rf"\b{name}\b", text):
                numbers.add(value)
        return numbers

    def universe(handler):
        start = definers.get(handler, set())
        seen = set(start)
        for f in start:
            for called in set(re.findall(r"\b(\w+)\s*\(", files[f])):
                seen.update(definers.get(called, set()))
        return seen

    # The statement name -> handler function.
    handler_of = {m.group(1): m.group(2) for m in re.finditer(r'\{"(\w+)",\s*"\w+",\s*&(\w+)\}', handlers_text)}
    tables = {}
    for m in re.finditer(r"const\s+qor_clause\s+(\w+)\[\]\s*=\s*\{", table_text):
        end = matching_brace(table_text, m.end() - 1)
        tables[m.group(1)] = table_text[m.end():end]
    findings = {}
    for m in re.finditer(r'\{"([A-Z_ ]+)",\s*(?:nullptr|"\w+"),\s*\w+,\s*(\w+),', table_text):
        statement = m.group(1).split()[0]
        body = tables.get(m.group(2))
        handler = handler_of.get(statement)
        if body is None or handler is None:
            continue
        file_set = universe(handler)
        text = "\n".join(files[f] for f in sorted(file_set))
        local = dict(consts)
        for f in file_set:
            local.update(int_constants(files[f]))
        numbers = named_numbers(text, local)
        for c in re.finditer(r"\{(QOR_CLAUSE_\w+),\s*(\w+),\s*(\d+),\s*(\d+),\s*(-?\d+),\s*(nullptr|\"[^\"]*\")", body):
            kind, bit, field, keywords = c.group(1), int(c.group(3)), int(c.group(5)), c.group(6)
            word = keywords.strip('"').split("|")[0].split()[0] if keywords != "nullptr" else f"#{field}"
            unread = []
            if bit > 0 and bit not in numbers:
                unread.append(bit)
            if field > 0 and kind != "QOR_CLAUSE_FLAG" and field not in numbers:
                unread.append(field)
            if unread:
                findings[f"{statement}:{word}"] = "procedure/zozu_statements.cpp"
    return findings


def read_allowlist(path):
    allowed = {}
    if not os.path.exists(path):
        return allowed
    for line in open(path, encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        if line:
            allowed[line.split()[0]] = True
    return allowed


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--allow", default=os.path.join(here, "unwritten_fields.allow"))
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    findings = field_scan(args.root)
    findings.update(clause_scan(args.root))
    allowed = read_allowlist(args.allow)
    new = sorted(f for f in findings if f not in allowed)
    gone = sorted(a for a in allowed if a not in findings)
    if args.list:
        for f in sorted(findings):
            print(f"{'allowed' if f in allowed else 'NEW    '} {f}  ({findings[f]})")
        for a in gone:
            print(f"gone    {a}")
        return 0
    for a in gone:
        print(f"note: {a} is in the allowlist and no longer found: take it out")
    if new:
        print("Read and never written (fields), or given and never read (clauses), and not in the allowlist:")
        for f in new:
            print(f"  {f}  ({findings[f]})")
        print("Give each a writer or a reader, or add it to tools/unwritten_fields.allow with the reason.")
        return 1
    print(f"unwritten fields: {len(findings)} found, all in the allowlist")
    return 0


if __name__ == "__main__":
    sys.exit(main())
