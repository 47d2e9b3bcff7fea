#!/usr/bin/python3
"""Prints what feedparser reads in a feed file, as JSON: the feed's kind and per entry its title,
summary, content values, enclosures and media:content addresses. JSON Feed, which this
feedparser does not read, is read with the json module."""
import json
import sys

import feedparser

path = sys.argv[1]
if path.endswith(".json"):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    print(json.dumps({"kind": "json", "entries": [
        {"title": i.get("title"), "summary": i.get("content_text")} for i in doc.get("items", [])]}))
    sys.exit(0)

d = feedparser.parse(path)
kind = "atom" if d.version.startswith("atom") else "rss" if d.version.startswith("rss") else ""
entries = []
for e in d.entries:
    entries.append({
        "title": e.get("title"),
        "summary": e.get("summary"),
        "content": [c.value for c in e.get("content", [])],
        "enclosures": [{"url": l.get("href"), "type": l.get("type")}
                       for l in e.get("links", []) if l.get("rel") == "enclosure"],
        "media": [m.get("url") for m in e.get("media_content", [])],
    })
print(json.dumps({"kind": kind, "bozo": bool(d.bozo), "entries": entries}))
