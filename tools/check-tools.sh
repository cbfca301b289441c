#!/usr/bin/env bash
# Finds every external command the project's scripts call (run.sh, test.sh, .ci/, tools/ and the Python tools
# under it) and checks that tools/setup.sh installs the Debian package that provides it: listed there, or
# brought in by what is listed. Commands of Debian's essential and required packages (coreutils, sed, grep,
# mawk, ...) are on every system, and shell builtins are no commands. Needs the packages installed (run
# tools/setup.sh --web first): a command is mapped to its package with dpkg -S.
#   tools/check-tools.sh            fails, naming each command, script and package, when one is left out
#   tools/check-tools.sh --verbose  also lists every command found, with its package
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t scripts < <({
  printf '%s\n' run.sh test.sh
  git ls-files -- .ci tools | grep -v '^tools/web/compat/'
} | sort -u)
"$root/tools/setup.sh" --list >"${TMPDIR:-/tmp}/haymaw-setup-list.$$"
trap 'rm -f "${TMPDIR:-/tmp}/haymaw-setup-list.$$"' EXIT
python3 - "${TMPDIR:-/tmp}/haymaw-setup-list.$$" "${1:-}" "${scripts[@]}" <<'EOF'
import os, re, subprocess, sys

listed_file, mode, files = sys.argv[1], sys.argv[2], sys.argv[3:]

BUILTINS = set("""
. : [ alias bg bind break builtin caller cd command compgen complete continue declare dirs disown echo enable
eval exec exit export false fc fg getopts hash help history jobs kill let local logout mapfile popd printf
pushd pwd read readarray readonly return set shift shopt source suspend test times trap true type typeset
ulimit umask unalias unset wait
""".split())
KEYWORDS = set("if then else elif fi case esac for select while until do done in function time ! { } [[ ]]".split())
STARTERS = set("if then else elif while until do ! { function".split())
# Commands that run the command named after them (and their options that take a value).
WRAPPERS = {"sudo": set(), "exec": set(), "nohup": set(), "time": set(), "env": set("uC"), "xargs": set("nPLIdsaE"),
            "timeout": set("sk"), "command": set()}
# Setup cannot install what installing needs.
BOOTSTRAP = {"sudo", "apt-get", "dpkg-query", "dpkg"}


def strip_heredocs(text):
    """Drops the bodies of here-documents (programs for other tools, data), keeping the command line."""
    out, lines, i = [], text.split("\n"), 0
    while i < len(lines):
        line = lines[i]
        out.append(line)
        for tag in re.findall(r"(?<!<)<<-?\s*['\"]?([A-Za-z_][A-Za-z0-9_]*)['\"]?", line):
            i += 1
            while i < len(lines) and lines[i].strip() != tag:
                i += 1
        i += 1
    return "\n".join(out)


def shell_commands(text):
    """The first word of every simple command, command substitution and process substitution."""
    text = strip_heredocs(text).replace("\\\n", " ")
    functions = set(re.findall(r"^\s*(?:function\s+)?([A-Za-z_][\w-]*)\s*\(\)", text, re.M))
    tokens, n = [], len(text)

    def matching(j):
        """The index after the ')' that closes the '(' at j."""
        depth = 0
        while j < n:
            if text[j] == "(":
                depth += 1
            elif text[j] == ")":
                depth -= 1
                if depth == 0:
                    return j + 1
            j += 1
        return n

    def word_end(j):
        """Scans one word from j (quotes, ${...}, $((...)), arrays; $( ... ) inside it is tokenised too)."""
        depth, begin = 0, j
        while j < n:
            c = text[j]
            if c == "\\":
                j += 2
            elif c == "'" and depth == 0:
                j = (text.find("'", j + 1) + 1) or n
            elif c == '"':
                j += 1
                while j < n and text[j] != '"':
                    if text[j] == "\\":
                        j += 2
                    elif text.startswith("$((", j):
                        j = matching(j + 1)
                    elif text.startswith("$(", j):
                        tokens.append(("open", "$("))
                        j = scan(j + 2, True)
                    else:
                        j += 1
                j += 1
            elif text.startswith("$((", j):
                j = matching(j + 1)
            elif text.startswith("${", j):
                depth += 1
                j += 2
            elif c == "}" and depth:
                depth -= 1
                j += 1
            elif text.startswith("$(", j) or text.startswith("<(", j) and j == begin:
                tokens.append(("open", "$("))
                j = scan(j + 2, True)
            elif c == "(" and text[begin:j].endswith("="):
                j = matching(j)  # an array's values
            elif depth == 0 and (c.isspace() or c in ";&|()<>`"):
                return j
            else:
                j += 1
        return j

    def scan(j, nested):
        """Tokenises from j; a nested scan (of $( ... )) ends after its ')'."""
        while j < n:
            c = text[j]
            if c == "\n":
                tokens.append(("op", ";"))
                j += 1
            elif c.isspace():
                j += 1
            elif c == "#" and (j == 0 or text[j - 1].isspace() or text[j - 1] in ";&|("):
                k = text.find("\n", j)
                j = n if k < 0 else k
            elif c == ")":
                tokens.append(("end" if nested else "close", ")"))
                j += 1
                if nested:
                    return j
            elif text.startswith("((", j):
                j = matching(j)  # arithmetic
            elif text.startswith("<(", j):
                tokens.append(("open", "$("))
                j = scan(j + 2, True)
            elif c == "(":
                tokens.append(("op", "("))
                j += 1
            elif c in ";&|":
                k = j
                while k < n and text[k] in ";&|":
                    k += 1
                tokens.append(("op", text[j:k]))
                j = k
            elif c in "<>":
                k = j
                while k < n and text[k] in "<>&":
                    k += 1
                tokens.append(("redirect", text[j:k]))
                j = k
            elif c == "`":
                k = text.find("`", j + 1)
                k = n if k < 0 else k
                tokens.append(("open", "$("))
                sub = shell_commands(text[j + 1 : k])
                tokens.extend(("word", w) for w in sub[:1])
                tokens.append(("end", ")"))
                j = k + 1
            else:
                k = word_end(j)
                tokens.append(("word", text[j:k]))
                j = k
        return j

    scan(0, False)

    found = []
    fresh = lambda: {"start": True, "skip_to": None, "wrapper": None, "value_next": False, "cases": 0,
                     "pattern": False, "awaiting_in": False, "target": False}
    st, stack = fresh(), []
    for kind, value in tokens:
        if kind == "open":
            stack.append(st)
            st = fresh()
            continue
        if kind == "end":
            st = stack.pop() if stack else fresh()
            st["start"] = False
            continue
        if st["pattern"]:  # a case's pattern, up to its ')'
            if kind == "word" and value == "esac":
                st["pattern"], st["cases"], st["start"] = False, st["cases"] - 1, False
            elif kind == "close":
                st["pattern"], st["start"] = False, True
            continue
        if kind == "redirect":
            st["target"] = True
            continue
        if kind in ("op", "close"):
            st["target"] = False
            if value == ";;" and st["cases"]:
                st["pattern"] = True
            elif st["skip_to"] is None:
                st["start"], st["wrapper"] = True, None
            continue
        if st["target"]:
            st["target"] = False
            continue
        if st["skip_to"] is not None:
            if value == st["skip_to"]:
                st["start"], st["skip_to"] = value == "do", None
            continue
        if st["wrapper"] is not None:
            wrapper = st["wrapper"]
            if st["value_next"]:
                st["value_next"] = False
                continue
            if value.startswith("-"):
                st["value_next"] = len(value) == 2 and value[1] in WRAPPERS[wrapper]
                continue
            if wrapper == "env" and re.match(r"^[A-Za-z_]\w*=", value):
                continue
            st["wrapper"], st["start"] = None, True
        if not st["start"]:
            if value == "in" and st["awaiting_in"]:
                st["awaiting_in"], st["pattern"] = False, True
            continue
        if re.match(r"^[A-Za-z_]\w*(\[[^]]*\])?\+?=", value):  # an assignment before the command
            continue
        st["start"] = False
        if value == "case":
            st["cases"] += 1
            st["awaiting_in"] = True
        elif value in ("for", "select"):
            st["skip_to"] = "do"
        elif value == "[[":
            st["skip_to"] = "]]"
        elif value in STARTERS:
            st["start"] = True
        elif value in WRAPPERS:
            st["wrapper"] = value
        elif value not in KEYWORDS and value not in functions:
            found.append(value)
    return found


def python_commands(text):
    found = re.findall(r"shutil\.which\(\s*['\"]([^'\"]+)['\"]", text)
    found += re.findall(r"subprocess\.\w+\(\s*\[\s*['\"]([^'\"]+)['\"]", text)
    return found


def is_shell(path, text):
    return path.endswith(".sh") or path.startswith(".ci/") or re.match(r"^#!.*\b(ba)?sh\b", text)


calls = {}  # command -> scripts
for path in files:
    try:
        text = open(path, encoding="utf-8").read()
    except (OSError, UnicodeDecodeError):
        continue
    if path.endswith(".py"):
        names = python_commands(text)
    elif is_shell(path, text):
        names = shell_commands(text)
    else:
        continue
    for name in names:
        if not name or name[0] in "\"'$." or name in BUILTINS or name in KEYWORDS or name in BOOTSTRAP:
            continue
        if "/" in name and not name.startswith("/"):
            continue  # the project's own scripts and programs
        if "=" in name or not re.match(r"^[\w./+-]+$", name):
            continue
        calls.setdefault(name, set()).add(path)


def package_of(command):
    """The installed Debian package that provides a command, or None."""
    candidates = [command] if command.startswith("/") else [d + "/" + command for d in ("/usr/bin", "/bin", "/usr/sbin", "/sbin")]
    for path in candidates:
        if not os.path.lexists(path):
            continue
        for p in (path, os.path.realpath(path), path.replace("/usr/", "/", 1), "/usr" + path):
            r = subprocess.run(["dpkg", "-S", p], capture_output=True, text=True)
            if r.returncode == 0:
                owner = r.stdout.split(":")[0].split(",")[0].strip()
                if owner and not owner.startswith("diversion by"):
                    return owner
    return None


# Every installed package, what it provides and depends on: the packages setup brings in are those it lists and
# their dependencies, recursively.
status = subprocess.run(["dpkg-query", "-W", "-f=${Package}\t${Provides}\t${Depends},${Pre-Depends}\t${Essential}\t${Priority}\t${db:Status-Abbrev}\n"],
                        capture_output=True, text=True).stdout
depends, providers, base = {}, {}, set()
def names(field):
    return [[re.sub(r"[\s(:].*", "", alt.strip()) for alt in group.split("|")] for group in field.split(",") if group.strip()]
for line in status.splitlines():
    parts = line.split("\t")
    if len(parts) < 6 or not parts[5].startswith("ii"):
        continue
    pkg, provides, deps, essential, priority = parts[:5]
    depends[pkg] = names(deps)
    providers.setdefault(pkg, set()).add(pkg)
    for group in names(provides):
        providers.setdefault(group[0], set()).add(pkg)
    if essential == "yes" or priority == "required":
        base.add(pkg)
listed = [l.strip() for l in open(listed_file) if l.strip()]
brought, todo = set(), list(listed)
while todo:
    pkg = todo.pop()
    for real in providers.get(pkg, set()):
        if real in brought:
            continue
        brought.add(real)
        for group in depends.get(real, []):
            todo.extend(group)

faults = 0
for command in sorted(calls):
    where = ", ".join(sorted(calls[command]))
    pkg = package_of(command)
    if mode == "--verbose":
        print(f"check-tools: {command:24} {pkg or '?':24} {where}")
    if pkg is None:
        print(f"check-tools: {command} (called by {where}) is provided by no installed Debian package: "
              "tools/setup.sh should install the one that has it", file=sys.stderr)
        faults += 1
    elif pkg not in brought and pkg not in base:
        print(f"check-tools: {command} (called by {where}) comes from {pkg}, which tools/setup.sh does not install",
              file=sys.stderr)
        faults += 1
print(f"check-tools: {len(calls)} commands in {len(files)} files, {faults} not installed by tools/setup.sh")
sys.exit(1 if faults else 0)
EOF
