"""Lists a zip pack with Python's own reader, as an independent check of
the pack builder: one line per entry, name, method and size; exits 1 when
any entry's CRC does not match."""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as pack:
    if pack.testzip() is not None:
        sys.exit(1)
    for info in pack.infolist():
        data = pack.read(info)
        print("%s\t%d\t%d\t%s" % (info.filename, info.compress_type, info.file_size, data.hex()))
