#!/usr/bin/env python3
"""Two long reading loads against the real console server, run by hand (not in the suite).

  reopen   one reader opens a comic of one 3000x4500 PNG page and reads that page, again and
           again, on a new connection for every open-and-page pair;
  update   ten readers open small comics and read their pages while library updates, started
           through the API, index newly added comics of large pages;
  mixed    both at once on one server.

Every page read is compared with the archive entry. The run fails when the server dies, answers
anything unexpected, or (for a sanitizer build) writes a sanitizer report.

  python3 bench/api/server_crash_recipes.py [--server build-asan/bin/ZimbrelLibraryServer]
      [--pairs 20000] [--minutes 5] [--readers 10] [reopen|update|mixed ...]
"""
import argparse
import http.client
import os
import random
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(width, height, seed):
    """A PNG of flat colour with a few noisy blocks: large when decoded, small on disk."""
    rng = random.Random(seed)
    base = bytes([rng.randrange(256) for _ in range(3)])
    rows = []
    plain = b"\x00" + base * width
    for y in range(height):
        if y % 500 < 40:
            noisy = bytearray(plain)
            for x in range(0, width, 7):
                noisy[1 + 3 * x] = rng.randrange(256)
            rows.append(bytes(noisy))
        else:
            rows.append(plain)
    raw = zlib.compress(b"".join(rows), 6)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


def write_comic(path, pages):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    partial = path + ".partial"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_STORED) as archive:
        for name, data in pages:
            archive.writestr(name, data)
    os.rename(partial, path)


class Server:
    def __init__(self, program, home, root):
        self.program = program
        self.home = home
        self.env = dict(os.environ)
        for name, sub in (("HOME", ""), ("XDG_DATA_HOME", "/data"), ("XDG_CONFIG_HOME", "/config"),
                          ("XDG_CACHE_HOME", "/cache"), ("XDG_RUNTIME_DIR", "/runtime"), ("TMPDIR", "/tmp")):
            self.env[name] = home + sub
            os.makedirs(home + sub, exist_ok=True)
        os.chmod(home + "/runtime", 0o700)
        self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0:halt_on_error=1:abort_on_error=1")
        self.env.setdefault("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1")
        self.root = root
        self.process = None
        self.log = home + "/server.err"

    def run(self, *arguments):
        return subprocess.run([self.program, *arguments], env=self.env, capture_output=True, text=True, timeout=600)

    def start(self):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        self.process = subprocess.Popen([self.program, "start", "--port", str(self.port)], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=open(self.log, "w"))
        deadline = time.time() + 60
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("the server ended at start-up: " + self.report())
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.1)
        raise RuntimeError("the server did not listen")

    def alive(self):
        return self.process.poll() is None

    def report(self):
        with open(self.log, errors="replace") as log:
            text = log.read()
        markers = ("ERROR: AddressSanitizer", "runtime error:", "ERROR: UndefinedBehaviorSanitizer", "Segmentation")
        found = [line for line in text.splitlines() if any(marker in line for marker in markers)]
        return "\n".join(found[:20])

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.counts = {}
        self.failures = []

    def add(self, name, amount=1):
        with self.lock:
            self.counts[name] = self.counts.get(name, 0) + amount

    def fail(self, text):
        with self.lock:
            if len(self.failures) < 20:
                self.failures.append(text)


def get(connection, target, session, method="GET"):
    connection.request(method, target, headers={"x-request-id": session})
    reply = connection.getresponse()
    return reply.status, reply.read()


def read_pair(server, prefix, comic_id, pages, wanted, session, remote, tally, stop):
    """Opens the comic and reads `wanted` pages on one new connection; True when all went well."""
    ending = "/remote" if remote else ""
    base = "%s/comic/%d" % (prefix, comic_id)
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
    try:
        status, _ = get(connection, base + ending, session)
        if status != 200:
            tally.fail("open %s: status %d" % (base, status))
            return False
        tally.add("opens")
        for page in wanted:
            deadline = time.time() + 60
            while True:
                status, body = get(connection, "%s/page/%d%s" % (base, page, ending), session)
                if status != 412 or time.time() > deadline or stop.is_set():
                    break
                tally.add("not ready yet")
                time.sleep(0.002)
            if status == 404:
                tally.add("stale")  # evicted, or another comic opened into the slot
                return True
            if status != 200:
                if status != 412 or not stop.is_set():
                    tally.fail("page %d of %s: status %d" % (page, base, status))
                return False
            if body != pages[page]:
                tally.fail("page %d of %s: %d bytes differ from the archive entry" % (page, base, len(body)))
                return False
            tally.add("pages")
        return True
    except (OSError, http.client.HTTPException) as error:
        if server.alive():
            tally.fail("%s: %s" % (base, error))
        return False
    finally:
        connection.close()


def sql(database, statement):
    return subprocess.run(["sqlite3", database, statement], capture_output=True, text=True, check=True).stdout.strip()


def library_ids(server, library, relatives):
    """The library's id as the API lists it, and comic ids read from its database."""
    import json
    server.start()
    try:
        connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
        status, body = get(connection, "/v2/libraries", "set-up")
        connection.close()
    finally:
        server.stop()
    library_id = next(entry["id"] for entry in json.loads(body) if entry["name"] == library)
    database = server.root + "/.zimbrellibrary/library.zdb"
    ids = {}
    for relative in relatives:
        quoted = relative.replace("'", "''")
        ids[relative] = int(sql(database, "SELECT id FROM comic WHERE path = '%s'" % quoted) or 0)
    return library_id, ids


def recipe_reopen(server, prefix, comic_id, pages, pairs, tally):
    stop = threading.Event()
    started = time.time()
    for pair in range(pairs):
        if not server.alive():
            tally.fail("the server died after %d pairs" % pair)
            return
        if not read_pair(server, prefix, comic_id, pages, [0], "reopening-reader", False, tally, stop):
            if not server.alive():
                tally.fail("the server died after %d pairs" % pair)
                return
        tally.add("pairs")
        if pair and pair % 2000 == 0:
            print("  %d pairs, %.0f s" % (pair, time.time() - started), flush=True)


def recipe_update(server, prefix, small, root, minutes, readers, tally, large=None):
    stop = threading.Event()

    def reopener():
        comic_id, pages = large
        while not stop.is_set() and server.alive():
            read_pair(server, prefix, comic_id, pages, [0], "reopening-reader", False, tally, stop)
            tally.add("pairs")

    def reader(number):
        rng = random.Random(number)
        session = "reader-%d" % number
        while not stop.is_set() and server.alive():
            comic_id, pages = small[rng.randrange(len(small))]
            wanted = [rng.randrange(len(pages)) for _ in range(3)]
            read_pair(server, prefix, comic_id, pages, wanted, session, rng.randrange(2) == 1, tally, stop)

    threads = [threading.Thread(target=reader, args=(n,)) for n in range(readers)]
    if large:
        threads.append(threading.Thread(target=reopener))
    for thread in threads:
        thread.start()
    deadline = time.time() + minutes * 60
    added = 0
    try:
        while time.time() < deadline and server.alive():
            for _ in range(3):
                added += 1
                write_comic("%s/Added/added %d.cbz" % (root, added), [("cover.png", png(3000, 4500, 1000 + added))])
            connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
            try:
                status, _ = get(connection, "/v2/libraries/update", "updater", "POST")
                if status not in (200, 202, 409):
                    tally.fail("update: status %d" % status)
                while not stop.is_set() and server.alive() and time.time() < deadline + 120:
                    status, body = get(connection, "/v2/libraries/update/status", "updater")
                    if b'"running":true' not in body.replace(b" ", b""):
                        break
                    time.sleep(0.2)
                tally.add("updates")
            except (OSError, http.client.HTTPException) as error:
                if server.alive():
                    tally.fail("update: %s" % error)
            finally:
                connection.close()
    finally:
        stop.set()
        for thread in threads:
            thread.join()
    tally.add("large comics added", added)
    if not server.alive():
        tally.fail("the server died during the update load")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default=os.path.join(HERE, "..", "..", "build", "bin", "ZimbrelLibraryServer"))
    parser.add_argument("--pairs", type=int, default=20000)
    parser.add_argument("--minutes", type=float, default=5)
    parser.add_argument("--readers", type=int, default=10)
    parser.add_argument("recipes", nargs="*", default=["reopen", "update"])
    options = parser.parse_args()

    failed = False
    with tempfile.TemporaryDirectory(prefix="zimbrel-recipes-") as work:
        root = work + "/comics"
        large = [("page.png", png(3000, 4500, 1))]
        write_comic(root + "/Large/large.cbz", large)
        small_pages = {}
        for i in range(6):
            pages = [("page_%02d.png" % (p + 1), png(300, 450, 10 * i + p)) for p in range(3 + i % 3)]
            relative = "/Small/small %d.cbz" % (i + 1)
            write_comic(root + relative, pages)
            small_pages[relative] = [data for _, data in pages]
        server = Server(os.path.abspath(options.server), work + "/home", root)
        created = server.run("create-library", "comics", root)
        if created.returncode != 0:
            print("create-library failed:", created.stdout, created.stderr)
            return 1
        library_id, ids = library_ids(server, "comics", ["/Large/large.cbz", *small_pages])
        prefix = "/v2/library/%d" % library_id
        for recipe in options.recipes:
            server.start()
            tally = Tally()
            started = time.time()
            print("== %s against %s (port %d)" % (recipe, options.server, server.port), flush=True)
            if recipe == "reopen":
                recipe_reopen(server, prefix, ids["/Large/large.cbz"], [large[0][1]], options.pairs, tally)
            elif recipe in ("update", "mixed"):
                small = [(ids[relative], pages) for relative, pages in small_pages.items()]
                large_comic = (ids["/Large/large.cbz"], [large[0][1]]) if recipe == "mixed" else None
                recipe_update(server, prefix, small, root, options.minutes, options.readers, tally, large_comic)
            else:
                print("unknown recipe", recipe)
                return 2
            alive = server.alive()
            server.stop()
            report = server.report()
            print("  %.0f s, server %s, exit %s" % (time.time() - started, "alive" if alive else "DIED",
                                                   server.process.returncode))
            print("  " + ", ".join("%s %d" % item for item in sorted(tally.counts.items())))
            for text in tally.failures:
                print("  failure:", text)
            if report:
                print("  sanitizer or crash report:\n" + report)
            failed |= not alive or bool(tally.failures) or bool(report)
    print("FAILED" if failed else "passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
