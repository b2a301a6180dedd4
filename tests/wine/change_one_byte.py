#!/usr/bin/env python3
"""change_one_byte.py IN OUT: OUT is IN with one byte of its code changed (the first byte of
the section that starts at the file alignment), which a signature over IN no longer covers."""
import sys

data = bytearray(open(sys.argv[1], "rb").read())
at = 0x400 + 0x10
data[at] ^= 0xFF
open(sys.argv[2], "wb").write(bytes(data))
