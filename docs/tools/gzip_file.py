#!/usr/bin/python3
"""Compresses a file as gzip -9n does: no name and no time stamp inside, so
the same text gives the same bytes (Debian wants manual pages and
changelogs compressed that way)."""
import gzip
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gzip_file.py INPUT OUTPUT.gz")
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    with open(sys.argv[2], "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as out:
            out.write(data)


if __name__ == "__main__":
    main()
