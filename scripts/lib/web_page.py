#!/usr/bin/python3
"""web_page.py -- finishes the page's folder that build-web.sh assembled: writes the
sizes of the files the page loads into its index.html (the progress counts bytes), and
writes kv2005.html beside it, one self-contained file (scripts, module, pictures,
music) that plays from disk with no server and no network.

  scripts/lib/web_page.py SITE"""

import base64
import os
import re
import sys

LOADED = ["kv2005.js", "kv2005.wasm", "kv2005-pictures.bin", "datas/kv2005-4.ogg"]
# The folder's page defers its scripts, so that it is painted before they come.
SCRIPT = re.compile(r'<script src="([\w.-]+\.js)"(?: defer)?></script>\n?')


def inline_script(text, name):
    # Inside a script element only "</script" ends it early, and "<!--" switches the
    # HTML parser into a mode where a later "<script" changes how the element ends.
    if "<!--" in text or "<script" in text.lower():
        sys.exit("web_page.py: %s holds '<!--' or '<script', which cannot be inlined as it is" % name)
    return "<script>\n" + text.replace("</script", "<\\/script") + "\n</script>\n"


def main():
    site = sys.argv[1]
    page_path = os.path.join(site, "index.html")
    with open(page_path, encoding="utf-8") as page:
        page = page.read()
    sizes = " ".join("%s=%d" % (name, os.path.getsize(os.path.join(site, name))) for name in LOADED)
    page, count = re.subn(r'<meta name="kv-files" content="[^"]*">',
                          '<meta name="kv-files" content="%s">' % sizes, page)
    if count != 1:
        sys.exit("web_page.py: index.html has no kv-files meta element")
    with open(page_path, "w", encoding="utf-8") as out:
        out.write(page)

    # The single file: the parts the loader would fetch, as base64 in script elements of
    # no language (never run, read by loader.js), then the page's own scripts inline.
    parts = []
    for name in LOADED:
        with open(os.path.join(site, name), "rb") as data:
            encoded = base64.b64encode(data.read()).decode("ascii")
        lines = "\n".join(encoded[i:i + 4096] for i in range(0, len(encoded), 4096))
        parts.append('<script type="application/octet-stream" data-kv-file="%s">\n%s\n</script>\n'
                     % (name, lines))
    first = SCRIPT.search(page)
    if not first:
        sys.exit("web_page.py: index.html loads no script")

    def inline(match):
        with open(os.path.join(site, match[1]), encoding="utf-8") as script:
            return inline_script(script.read(), match[1])

    single = page[:first.start()] + "".join(parts) + SCRIPT.sub(inline, page[first.start():])
    single = single.replace('<meta name="kv-files" content="%s">' % sizes,
                            '<meta name="kv-files" content="">')
    with open(os.path.join(site, "kv2005.html"), "w", encoding="utf-8") as out:
        out.write(single)


if __name__ == "__main__":
    main()
