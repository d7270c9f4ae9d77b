#!/usr/bin/env python3
"""Frees the places in JACK 2's list of servers that servers now gone still hold.

The list (POSIX shared memory, /dev/shm/jack-shm-registry) has eight places. A server that ends
cleanly gives its place back; one killed or crashed keeps it until a server of the same name
starts. Every test run names its servers apart, so such places would stay taken for good, and
after eight of them no JACK server starts on the machine. A test frees them before it starts its
server. A place whose process still lives is left alone; so is a file that is not JACK's list.

JACK 2 also keeps its metadata in a database beside the list (/dev/shm/jack_db-<uid>). A server
killed while it writes there (it writes as it starts) leaves the database locked, and every server
started after it waits on that lock for good. While no server of this user runs, nothing needs
the database and a server makes it anew: it is removed then.

Usage: free_jack_places.py [REGISTRY [DATABASE [SERVER]]]    prints how many places it freed
(SERVER: the program name of a server, "jackd" and "jackdbus" by default).
"""
import os
import shutil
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


def server_runs(names):
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.stat("/proc/" + entry).st_uid != os.getuid():
                continue
            with open("/proc/" + entry + "/comm") as comm:
                if comm.read().strip() in names:
                    return True
        except OSError:  # gone meanwhile
            continue
    return False


def free_database(path, names):
    if os.path.isdir(path) and not os.path.islink(path) and not server_runs(names):
        shutil.rmtree(path, ignore_errors=True)


if __name__ == "__main__":
    registry = sys.argv[1] if len(sys.argv) > 1 else "/dev/shm/jack-shm-registry"
    print(free_places(registry))
    if len(sys.argv) <= 2:
        database = None if len(sys.argv) > 1 else "/dev/shm/jack_db-%d" % os.getuid()
    else:
        database = sys.argv[2]
    if database:
        free_database(database, sys.argv[3:] or ["jackd", "jackdbus"])
