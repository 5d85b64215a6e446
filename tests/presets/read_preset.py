#!/usr/bin/env python3
"""Reads a preset file with Python's own XML parser and prints what it holds,
one item per line: name, type, plugin, then key=value per parameter."""
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
if root.tag != "preset":
    sys.exit("root is " + root.tag)
for tag in ("name", "type", "plugin"):
    print(root.find(tag).text)
for p in root.findall("parameter"):
    print("%s=%s" % (p.find("name").text, p.find("value").text))
