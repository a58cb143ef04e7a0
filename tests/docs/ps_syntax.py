#!/usr/bin/env python3
"""A syntax check of a PowerShell script where no PowerShell parser is at hand:
every string and block comment ends, and brackets pair up in order. Covers the
forms the generated completion script uses: single-quoted strings (with the
typographic single quotes PowerShell also takes as quote marks), double-quoted
strings with backtick escapes, comments, and @( @{ ( { [ brackets; and the
UTF-8 byte order mark, without which Windows PowerShell misreads the script.
Usage: ps_syntax.py <script>; prints each fault with its line and exits 1."""
import sys

SINGLE = "'\u2018\u2019\u201a\u201b"
DOUBLE = '"\u201c\u201d\u201e'
PAIRS = {")": "(", "}": "{", "]": "["}


def check(text):
    faults = []
    stack = []  # (bracket, line)
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
        elif text.startswith("<#", i):
            end = text.find("#>", i + 2)
            if end < 0:
                faults.append(f"line {line}: block comment never ends")
                break
            line += text.count("\n", i, end)
            i = end + 2
            continue
        elif c == "#":
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        elif c in SINGLE:
            start, i = line, i + 1
            while True:
                if i >= n:
                    faults.append(f"line {start}: string never ends")
                    return faults
                if text[i] in SINGLE:
                    if i + 1 < n and text[i + 1] in SINGLE:
                        i += 2
                        continue
                    break
                line += text[i] == "\n"
                i += 1
        elif c in DOUBLE:
            start, i = line, i + 1
            while True:
                if i >= n:
                    faults.append(f"line {start}: string never ends")
                    return faults
                if text[i] == "`":
                    i += 2
                    continue
                if text.startswith("$(", i):
                    faults.append(f"line {line}: subexpression in a string (not checked)")
                if text[i] in DOUBLE:
                    if i + 1 < n and text[i + 1] in DOUBLE:
                        i += 2
                        continue
                    break
                line += text[i] == "\n"
                i += 1
        elif c in "({[":
            stack.append((c, line))
        elif c in PAIRS:
            if not stack:
                faults.append(f"line {line}: {c} closes nothing")
            elif stack[-1][0] != PAIRS[c]:
                faults.append(f"line {line}: {c} closes {stack[-1][0]} of line {stack[-1][1]}")
                stack.pop()
            else:
                stack.pop()
        i += 1
    for bracket, at in stack:
        faults.append(f"line {at}: {bracket} never closed")
    return faults


def main():
    with open(sys.argv[1], "rb") as f:
        raw = f.read()
    # Without the mark Windows PowerShell reads the script in the ANSI code page.
    faults = [] if raw.startswith(b"\xef\xbb\xbf") else ["no UTF-8 byte order mark"]
    faults += check(raw.decode("utf-8-sig"))
    for fault in faults:
        print(f"{sys.argv[1]}: {fault}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
