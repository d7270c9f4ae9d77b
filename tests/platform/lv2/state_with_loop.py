# Gives a saved state (an LV2 state.ttl of the instrument's) the project text of a loop of the
# tests' own, so that a host plays the same notes every run whatever loop the instrument made;
# the chunk as written also goes to <chunk>, where given.
# Usage: python3 state_with_loop.py <state.ttl> <project text> [<chunk>]
import base64, re, struct, sys

path, project = sys.argv[1], open(sys.argv[2], "rb").read()
turtle = open(path).read()
found = re.search(r'#state>\s*"""([^"]+)"""', turtle)
if not found:
    sys.exit("no state chunk in " + path)
chunk = base64.b64decode(re.sub(r"\s", "", found.group(1)))
# The volume and format, the library folder (its length, then its text), then the project text.
at = 12 + 4 + struct.unpack_from("<I", chunk, 12)[0]
length = struct.unpack_from("<I", chunk, at)[0]
chunk = chunk[:at] + struct.pack("<I", len(project)) + project + chunk[at + 4 + length:]
if len(sys.argv) > 3:
    open(sys.argv[3], "wb").write(chunk)
text = base64.encodebytes(chunk).decode().strip()
open(path, "w").write(turtle[:found.start(1)] + text + turtle[found.end(1):])
