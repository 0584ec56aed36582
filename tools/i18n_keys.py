#!/usr/bin/env python3
"""Checks src/records/orlo_i18n.json against the sources.

Reports every key that C++ or QML code under src/ passes to OrloI18n::t/tf (or I18n.t/tf in QML) as a
string literal but that the table lacks, and every table entry that is not complete: a non-empty text
in each of the seven languages, the same "{n}" placeholders in each, and, for keys written as an
English sentence, English text equal to the key.

Usage: tools/i18n_keys.py [--missing-only]    (exit status 1 when something is wrong)
"""

import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "src" / "records" / "orlo_i18n.json"
LANGUAGES = ["en", "vi", "fr", "de", "ja", "ko", "zh"]
CALL = re.compile(
    r'(?:\bOrloI18n::|\b[A-Za-z_]*[Ii]18n\.)tf?\(\s*(?:QStringLiteral\(\s*|QLatin1String\(\s*)?u?'
    r'"((?:[^"\\\n]|\\.)*)"')
PLACEHOLDER = re.compile(r"\{\d+\}")
ID_KEY = re.compile(r"^[a-z0-9]+(_[a-z0-9]+)*$")


def unescape(raw):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), raw)


def main():
    table = json.loads(TABLE.read_text(encoding="utf-8"))
    problems = []
    for path in sorted((ROOT / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h", ".qml"):
            continue
        source = path.read_text(encoding="utf-8")
        for match in CALL.finditer(source):
            key = unescape(match.group(1))
            if key not in table:
                line = source.count("\n", 0, match.start()) + 1
                problems.append(f'{path.relative_to(ROOT)}:{line}: missing key "{key}"')
    if "--missing-only" not in sys.argv:
        for key, texts in table.items():
            if not isinstance(texts, dict):
                problems.append(f"{key}: not an object")
                continue
            english = set(PLACEHOLDER.findall(texts.get("en", "")))
            for lang in LANGUAGES:
                text = texts.get(lang)
                if not isinstance(text, str) or not text.strip():
                    problems.append(f"{key}: no {lang} text")
                elif set(PLACEHOLDER.findall(text)) != english:
                    problems.append(f"{key}: {lang} placeholders differ from English")
            if not ID_KEY.match(key) and texts.get("en") != key:
                problems.append(f"{key}: English text differs from the key")
    for problem in problems:
        print(problem)
    print(f"{len(table)} keys, {len(problems)} problems", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
