#!/usr/bin/env python3
"""Groups a library's sources into unity (jumbo) units whose files can share one unit.

Usage: unity-groups.py OUT.cmake SIZE LISTFILE

LISTFILE names the library's sources, one a line.  OUT.cmake gets one
set_source_files_properties(... UNITY_GROUP ...) line per group of at most
SIZE files; a file that shares no unit is left out (it builds alone).

Two files share no unit when one defines a file-local name (a static or
anonymous-namespace function, variable or type, a type or enumerator of its
own, a typedef or alias) that the other defines or spells: in one unit that is
a redefinition, or worse a silent overload that takes the other file's calls.  A file-scope using-directive reaches the files after it:
only files with the same directives share a unit.  A macro a file leaves defined keeps it apart from every file
that spells the macro's name.  Files are taken in their order and each goes
into the first group with room and no clash, so groups mostly follow folders.
"""

import os
import re
import sys

TOKEN = re.compile(r'R"([^(\s]*)\((?:.|\n)*?\)\1"'          # raw string
                   r'|"(?:\\.|[^"\\\n])*"'                     # string
                   r"|'(?:\\.|[^'\\\n])*'"                     # character
                   r"|[0-9](?:[\w.']|[eEpP][+-])*"             # number
                   r'|[A-Za-z_]\w*|::|\S')
IDENT = re.compile(r'[A-Za-z_]\w*$')
DIRECTIVE = re.compile(r'^[ \t]*#[ \t]*(\w+)[ \t]*(.*)$')
USING = re.compile(r'^using\s+namespace\s+([\w:]+)\s*;', re.M)
QUOTED = re.compile(r'"([^"]+)"')
SPECIFIERS = {'const', 'constexpr', 'constinit', 'static', 'inline', 'unsigned', 'signed', 'volatile',
              'extern', 'thread_local', 'mutable', 'typename', 'struct', 'class', 'union', 'enum'}


def read_source(path, root, seen):
    """The file's text with its quoted non-header includes (tables, .inc, .def) read in place."""
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
    except OSError:
        return ''
    out = []
    for line in text.split('\n'):
        m = DIRECTIVE.match(line)
        if m and m.group(1) == 'include':
            q = QUOTED.search(m.group(2))
            if q and not q.group(1).endswith(('.h', '.hpp')):
                for base in (os.path.dirname(path), root):
                    inc = os.path.normpath(os.path.join(base, q.group(1)))
                    if os.path.isfile(inc) and inc not in seen:
                        seen.add(inc)
                        out.append(read_source(inc, root, seen))
                        break
                continue
        out.append(line)
    return '\n'.join(out)


def split_source(text):
    """Code without comments and directives, and the macros left defined at the end."""
    text = re.sub(r'\\\n', ' ', text)
    text = re.sub(r'//[^\n]*|/\*.*?\*/', lambda m: ' ' if m.group(0).startswith('//') else
                  ' ' + '\n' * m.group(0).count('\n'), text, flags=re.S)
    code, macros = [], {}
    for line in text.split('\n'):
        m = DIRECTIVE.match(line)
        if m:
            words = m.group(2).split()
            name = re.match(r'\w+', words[0]).group(0) if words and re.match(r'\w+', words[0]) else None
            if m.group(1) == 'define' and name:
                macros[name] = True
            elif m.group(1) == 'undef' and name:
                macros.pop(name, None)
            code.append('')
        else:
            code.append(line)
    return '\n'.join(code), set(macros)


def skip_angles(head, i):
    depth = 0
    while i < len(head):
        if head[i] == '<':
            depth += 1
        elif head[i] == '>':
            depth -= 1
            if depth == 0:
                return i + 1
        elif head[i] == '>>':
            depth -= 2
            if depth <= 0:
                return i + 1
        i += 1
    return i


def strip_head(head):
    """The declaration without attributes and the macro calls before it (a
    table's entries, which end in no semicolon)."""
    while head:
        if head[0] == '[' and len(head) > 1 and head[1] == '[':
            end = next((k for k in range(2, len(head) - 1) if head[k] == ']' and head[k + 1] == ']'), None)
            if end is None:
                return head
            head = head[end + 2:]
        elif (len(head) > 1 and head[1] == '(' and (head[0] == 'alignas' or re.match(r'[A-Z][A-Z0-9_]*$', head[0]))):
            depth, k = 0, 1
            while k < len(head):
                depth += {'(': 1, ')': -1}.get(head[k], 0)
                if depth == 0:
                    break
                k += 1
            if k + 1 >= len(head):
                return head
            head = head[k + 1:]
        else:
            return head
    return head


def declared_name(head):
    """The name a namespace-scope declaration introduces (None for a qualified or unnamed one)."""
    i = 0
    while i < len(head) and head[i] == 'template':
        i = skip_angles(head, i + 1)
    head = head[i:]
    if not head:
        return None
    if head[0] == 'using':
        return head[1] if len(head) > 2 and head[2] == '=' else None
    if head[0] == 'typedef':
        names = [t for t in head if IDENT.match(t) and t not in SPECIFIERS]
        return names[-1] if names else None
    for j, t in enumerate(head):
        if t in ('struct', 'class', 'union') or (t == 'enum' and (j + 1 == len(head) or head[j + 1] not in ('class', 'struct'))):
            k = j + 1
            if k < len(head) and IDENT.match(head[k]) and (k + 1 == len(head) or head[k + 1] != '::'):
                # A type whose definition follows (the caller only asks with a body or a declarator).
                return head[k]
            return None
        if t == 'enum':
            k = j + 2
            return head[k] if k < len(head) and IDENT.match(head[k]) else None
    prev = None
    depth = 0
    for j, t in enumerate(head):
        if t == '<':
            depth += 1
        elif t in ('>', '>>'):
            depth -= len(t)
        elif depth <= 0 and t in ('(', '[', '=', '{'):
            break
        prev = (t, j)
    if prev and IDENT.match(prev[0]) and prev[0] not in SPECIFIERS and prev[0] != 'operator':
        j = prev[1]
        if j > 0 and head[j - 1] == '::':
            return None
        return prev[0]
    return None


def later_declarators(decl):
    """The names after the first of a declaration such as `int a = 0, b = 1`."""
    names, depth, expect = [], 0, False
    for t in decl:
        if t in ('(', '[', '<'):
            depth += 1
        elif t in (')', ']', '>'):
            depth -= 1
        elif t == '>>':
            depth -= 2
        elif depth == 0 and t == ',':
            expect = True
        elif depth == 0 and expect and IDENT.match(t):
            names.append(t)
            expect = False
    return names


def enumerators(tokens, start, end):
    """The enumerators of an unscoped enum body tokens[start:end]."""
    names, depth, expect = [], 0, True
    for t in tokens[start:end]:
        if t in ('(', '{', '['):
            depth += 1
        elif t in (')', '}', ']'):
            depth -= 1
        elif depth == 0 and t == ',':
            expect = True
        elif depth == 0 and expect and IDENT.match(t):
            names.append(t)
            expect = False
    return names


def local_names(code):
    """Names a unit's namespace scope gets from this file (external functions excepted)."""
    tokens = [m.group(0) for m in TOKEN.finditer(code)]
    names = set()
    scopes = []          # 'ns', 'anon' or 'body'
    head = []
    i, n = 0, len(tokens)
    while i < n:
        t = tokens[i]
        at_ns = all(s != 'body' for s in scopes)
        if not at_ns:
            if t in ('{',):
                scopes.append('body')
            elif t == '}':
                scopes.pop()
            i += 1
            continue
        anon = 'anon' in scopes
        if not head and t == 'namespace':
            j = i + 1
            while j < n and tokens[j] not in ('{', ';', '='):
                j += 1
            if j < n and tokens[j] == '{':
                scopes.append('anon' if j == i + 1 else 'ns')
                i = j + 1
                continue
        if not head and t == 'extern' and i + 2 < n and tokens[i + 1].startswith('"') and tokens[i + 2] == '{':
            scopes.append('ns')
            i += 3
            continue
        if t == '}':
            if scopes:
                scopes.pop()
            head = []
            i += 1
            continue
        if t == '{':
            # A body: a function, a type, an initialiser or an enum's list.
            head = strip_head(head)
            depth, j = 1, i + 1
            while j < n and depth:
                depth += {'{': 1, '}': -1}.get(tokens[j], 0)
                j += 1
            name = declared_name([x for x in head if x != 'static']) if head else None
            is_static = 'static' in head[:head.index('(')] if '(' in head else 'static' in head
            is_type = any(x in ('struct', 'class', 'union', 'enum') for x in head[:4]) and '(' not in head
            is_func = '(' in head and '=' not in head and not is_type
            if name and (anon or is_static or is_type or not is_func):
                names.add(name)
            if 'enum' in head[:3] and not any(x in ('class', 'struct') for x in head[:4]):
                names.update(enumerators(tokens, i + 1, j - 1))
            i = j
            # Only a type or an initialiser goes on to declarators (a
            # constructor's member initialisers and its body do not).
            head = head + ['{}'] if is_type or '=' in head or (head and head[0] == 'typedef') else []
            continue
        if t == ';':
            head = strip_head(head)
            if head:
                decl = [x for x in head if x != '{}']
                forward = (len(decl) == 2 and decl[0] in ('struct', 'class', 'union')) or decl[0] in ('extern', 'friend', 'static_assert', 'using') and not (decl[0] == 'using' and len(decl) > 2 and decl[2] == '=')
                is_static = 'static' in decl[:decl.index('(')] if '(' in decl else 'static' in decl
                is_func = '(' in decl and '=' not in decl
                name = None if forward else declared_name([x for x in decl if x != 'static'])
                if name and (anon or is_static or not is_func):
                    names.add(name)
                    names.update(later_declarators(decl))
            head = []
            i += 1
            continue
        head.append(t)
        i += 1
    return names


def main():
    out, size, listfile = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(listfile) as f:
        sources = [s for s in f.read().split('\n') if s]
    files = []
    for src in sources:
        code, macros = split_source(read_source(src, root, set()))
        words = set(t for t in re.findall(r'[A-Za-z_]\w*', code))
        using = frozenset(USING.findall(code))
        files.append((src, local_names(code), macros, words, using))
    groups = []     # [members, names, macros, words, using-directives]
    for src, names, macros, words, using in files:
        for g in groups:
            if (len(g[0]) < size and g[4] == using and not (names & g[3]) and not (g[1] & words)
                    and not (macros & g[3]) and not (g[2] & words) and not (macros & g[2])):
                break
        else:
            g = [[], set(), set(), set(), using]
            groups.append(g)
        g[0].append(src)
        g[1] |= names
        g[2] |= macros
        g[3] |= words
    lines = []
    for n, g in enumerate(groups):
        if len(g[0]) > 1:
            lines.append('set_source_files_properties(%s PROPERTIES UNITY_GROUP u%d)' %
                         (' '.join('"%s"' % s for s in g[0]), n))
    text = '\n'.join(lines) + '\n'
    try:
        with open(out) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(out, 'w') as f:
        f.write(text)


if __name__ == '__main__':
    main()
