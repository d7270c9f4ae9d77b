#!/usr/bin/env python3
"""Frees the places in JACK 2's list of servers that servers now gone still hold.

The list (POSIX shared memory, /dev/shm/jack-shm-registry) has eight places. A server that ends
cleanly gives its place back; one killed or crashed keeps it until a server of the same name
starts. Every test run names its servers apart, so such places would stay taken for good, and
after eight of them no JACK server starts on the machine. A test frees them before it starts its
server. A place whose process still lives is left alone; so is a file that is not JACK's list.

Usage: free_jack_places.py [REGISTRY]    prints how many places it freed.
"""
import os
import struct
import sys

MAGIC = 0x4A41434B  # "JACK"
HEADER = struct.Struct("<IIiiii")  # magic, protocol, type, size, header length, entry length
PLACES = 8
PLACE_SIZE = 264  # the server's process id, then its name


def gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except PermissionError:  # another user's process: alive
        return False
    return False


def free_places(path):
    try:
        with open(path, "r+b") as registry:
            head = registry.read(HEADER.size)
            if len(head) < HEADER.size:
                return 0
            magic, _, _, _, header_length, _ = HEADER.unpack(head)
            if magic != MAGIC or header_length < HEADER.size + PLACES * PLACE_SIZE:
                return 0
            freed = 0
            for place in range(PLACES):
                at = HEADER.size + place * PLACE_SIZE
                registry.seek(at)
                (pid,) = struct.unpack("<i", registry.read(4))
                if pid > 0 and gone(pid):
                    registry.seek(at)
                    registry.write(bytes(PLACE_SIZE))
                    freed += 1
            return freed
    except (FileNotFoundError, PermissionError):
        return 0


if __name__ == "__main__":
    print(free_places(sys.argv[1] if len(sys.argv) > 1 else "/dev/shm/jack-shm-registry"))
