#!/usr/bin/python3
"""The functions of one object that a callgrind profile saw run, by their symbol names.

usage: callgrind_functions.py PROFILE OBJECT_NAME
Prints each function of the object whose path ends in OBJECT_NAME once, in the order the profile
first names it. The profile must be made with --demangle=no, so that the names are the symbols
the linker orders by.
"""
import re
import sys

MAPPING = re.compile(r"^(c?ob)=\((\d+)\)(?: (.*))?$")
FUNCTION = re.compile(r"^(c?fn)=\((\d+)\)(?: (.*))?$")
RECURSION = re.compile(r"'\d+$")   # callgrind's mark of a recursive call's level


def functions_of(profile, object_name):
    objects, names, seen, found = {}, {}, set(), []
    current_object = None
    with open(profile, errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            m = MAPPING.match(line)
            if m:
                kind, number, path = m.groups()
                if path:
                    objects[number] = path
                if kind == "ob":
                    current_object = objects.get(number)
                continue
            m = FUNCTION.match(line)
            if not m:
                continue
            kind, number, name = m.groups()
            if name:
                names[number] = RECURSION.sub("", name)
            # A called function (cfn) is named again where its own costs are listed (fn).
            if kind == "fn" and current_object and current_object.endswith(object_name):
                name = names.get(number)
                # Code without a symbol shows as its address: nothing the linker can order.
                if name and not name.startswith("0x") and name not in seen:
                    seen.add(name)
                    found.append(name)
    return found


if __name__ == "__main__":
    for function in functions_of(sys.argv[1], sys.argv[2]):
        print(function)
