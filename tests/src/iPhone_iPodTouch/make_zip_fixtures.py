"""Writes zip archives with Python's own zipfile module, as a second,
independent writer of resource packs for the reader's tests:
  make_zip_fixtures.py FOLDER"""
import io
import os
import sys
import warnings
import zipfile

folder = sys.argv[1]


def counting(n):
    return bytes(i % 251 for i in range(n))


class Unseekable(io.RawIOBase):
    """Makes zipfile write data descriptors, leaving local sizes at 0."""

    def __init__(self, target):
        self.target = target

    def writable(self):
        return True

    def write(self, data):
        return self.target.write(data)


with zipfile.ZipFile(os.path.join(folder, "plain.zip"), "w") as z:
    z.writestr("a/b.txt", b"hello pack " * 50, zipfile.ZIP_DEFLATED)
    z.writestr("stored.bin", counting(1000), zipfile.ZIP_STORED)
    z.writestr("ab", b"first of the pair", zipfile.ZIP_STORED)
    z.writestr("bR", b"second of the pair", zipfile.ZIP_DEFLATED)
    z.writestr("empty.txt", b"", zipfile.ZIP_DEFLATED)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        z.writestr("dup.txt", b"first", zipfile.ZIP_STORED)
        z.writestr("dup.txt", b"second", zipfile.ZIP_STORED)

with open(os.path.join(folder, "descriptor.zip"), "wb") as raw:
    with zipfile.ZipFile(Unseekable(raw), "w") as z:
        z.writestr("d/deflated.txt", b"streamed " * 100, zipfile.ZIP_DEFLATED)
        z.writestr("d/stored.bin", counting(300), zipfile.ZIP_STORED)

with zipfile.ZipFile(os.path.join(folder, "comment.zip"), "w") as z:
    z.writestr("x.txt", b"x")
    z.comment = b"an archive comment"

with zipfile.ZipFile(os.path.join(folder, "bzip2.zip"), "w") as z:
    z.writestr("b.txt", b"bzip2 " * 40, zipfile.ZIP_BZIP2)
