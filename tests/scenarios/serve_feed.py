"""An update feed for a test outside Python: prints the driver's options for it as one JSON line, serves until
its standard input closes. Usage: serve_feed.py <ombrix-sim>"""

import json
import sys

import sim
from test_updater import Feed


def main():
    sim.EXE = sys.argv[1]  # the signing tool is built beside it
    feed = Feed()
    try:
        print(json.dumps(feed.options()), flush=True)
        sys.stdin.read()
    finally:
        feed.close()


if __name__ == "__main__":
    main()
