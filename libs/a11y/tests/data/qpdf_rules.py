#!/usr/bin/env python3
"""A second reading of nine accessibility rules from `qpdf --json`.

Reads the JSON of one file (the file named by the argument) and prints, as JSON, the
findings that the rules 0, 2, 4, 5, 6, 9, 10, 12 and 17 give for it: an
object from the rule number (as text) to a list of [page or null, message],
pages counted from 0. It knows only qpdf's view of the file: its objects,
its trailer, its page list and the security handler's parameters.
"""
import json
import re
import sys

REF = re.compile(r"^(\d+) (\d+) R$")
MULTIMEDIA = {"Screen", "3D", "RichMedia", "Movie", "Sound"}


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        data = json.load(f)
    objects = {}
    trailer = {}
    for key, entry in data["qpdf"][1].items():
        if key == "trailer":
            trailer = entry.get("value", {})
        elif key.startswith("obj:"):
            objects[key[4:]] = entry

    def get(ref):
        entry = objects.get(ref)
        if entry is None:
            return None
        if "stream" in entry:
            return entry["stream"].get("dict", {})
        return entry.get("value")

    def is_ref(value):
        return isinstance(value, str) and REF.match(value) is not None

    def resolve(value):
        return get(value) if is_ref(value) else value

    def is_name(value, name=None):
        return isinstance(value, str) and value.startswith("/") and (name is None or value == "/" + name)

    def text(value):
        value = resolve(value)
        if not isinstance(value, str):
            return None
        if value.startswith("u:"):
            result = value[2:].strip()
        elif value.startswith("b:"):
            try:
                result = bytes.fromhex(value[2:]).decode("latin-1").strip()
            except ValueError:
                return None
        else:
            return None
        return result or None

    root = trailer.get("/Root")
    catalog = get(root) if is_ref(root) else None
    if not isinstance(catalog, dict):
        catalog = {}
    info = resolve(trailer.get("/Info"))
    if not isinstance(info, dict):
        info = {}
    pages = [get(p["object"]) or {} for p in data["pages"]]
    tree = resolve(catalog.get("/StructTreeRoot")) if "/StructTreeRoot" in catalog else None
    has_root = isinstance(tree, dict)
    out = {}

    def add(rule, page, message):
        out.setdefault(str(rule), []).append([page, message])

    encrypt = data["encrypt"]
    if encrypt["encrypted"] and (encrypt["parameters"]["P"] & 512) == 0:
        add(0, None, "The security settings don't allow screen readers to read the text")

    if "/StructTreeRoot" not in catalog:
        add(2, None, "The document has no tags (structure tree)")
    mark = resolve(catalog.get("/MarkInfo"))
    if not (isinstance(mark, dict) and mark.get("/Marked") is True):
        add(2, None, "The document isn't marked as tagged (MarkInfo Marked)")

    if text(catalog.get("/Lang")) is None:
        add(4, None, "No document language is set")

    if text(info.get("/Title")) is None:
        add(5, None, "The document has no title")
    prefs = resolve(catalog.get("/ViewerPreferences"))
    if not (isinstance(prefs, dict) and resolve(prefs.get("/DisplayDocTitle")) is True):
        add(5, None, "The window shows the file name, not the title (Initial View > Show)")

    if len(pages) > 20:
        outlines = resolve(catalog.get("/Outlines"))
        if not (isinstance(outlines, dict) and "/First" in outlines):
            add(6, None, f"{len(pages)} pages and no bookmarks")

    for index, page in enumerate(pages):
        annots = resolve(page.get("/Annots"))
        listed = []
        for item in annots if isinstance(annots, list) else []:
            if not is_ref(item):
                continue
            annot = get(item)
            if not isinstance(annot, dict) or annot.get("/Subtype") == "/Popup":
                continue
            listed.append(annot)
        for annot in listed:
            subtype = annot.get("/Subtype")
            subtype = subtype[1:] if is_name(subtype) else None
            if has_root and "/StructParent" in annot:
                continue
            where = f"on page {index + 1} isn't tagged"
            if subtype == "Widget":
                add(17, index, "Form field " + where)
            elif subtype in MULTIMEDIA:
                add(12, index, f"{subtype} annotation " + where)
            elif subtype != "PrinterMark":
                add(9, index, f"{subtype or 'Unknown'} annotation " + where)
        if listed and page.get("/Tabs") != "/S":
            add(10, index, f"Page {index + 1} doesn't tab in structure order")

    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
