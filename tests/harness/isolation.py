"""Each test in a place of its own, so that tests run side by side: a copy of
the run's template prefixes, an Xvfb display, a TMPDIR and a folder below
the build folder's runs/, none of which another test can change.

  isolation.py NAME COMMAND...   runs COMMAND there; its exit code is COMMAND's

The prefixes are copied with Wine's program files (the DLLs and programs
Wine writes into a prefix, about 1.8 GB of the pair) linked to the
template's, not copied: tests never write those, and a test that replaces
one (the stand-ins) unlinks it first. Whether the template's stayed as
they were is checked after every test, against the list the template was
made with. Everything else, the registry files among it, is a copy.

The Wine sessions the test started (each start of a prefix's wineserver,
seen as its socket appearing) and its time are added to the run's log
(runs/sessions.log), which scripts/test.sh sums up."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import winebox

# What Wine writes into a prefix once, at its making, and only reads after.
LINKED_SUFFIXES = (".dll", ".exe", ".drv", ".sys", ".ocx", ".cpl", ".acm", ".tlb", ".ax", ".ds", ".msstyles",
                   ".nls", ".ttf", ".ttc", ".fon", ".vxd", ".com", ".mui")
MANIFEST = "linked-files.json"
SESSION_LOG = "sessions.log"
RUNS = "runs"
# A session lasts a second at least (a start and a stop take 1.3 s): a look
# this often sees each one.
SESSION_POLL = 0.02


def linked(relative):
    """Whether a prefix's file is one of Wine's program files, shared by the copies."""
    parts = relative.split(os.sep)
    return len(parts) > 2 and parts[0] == "drive_c" and parts[1] == "windows" and \
        relative.lower().endswith(LINKED_SUFFIXES)


def _walk_files(root):
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            yield path, os.path.relpath(path, root)


def write_manifest(prefixes_dir, names):
    """Lists, once the template is made, each linked file with its size and
    time of change: a write through a link changes both, or the time."""
    listing = {}
    for name in names:
        for path, relative in _walk_files(os.path.join(prefixes_dir, name)):
            if linked(relative) and not os.path.islink(path):
                st = os.stat(path)
                listing[os.path.join(name, relative)] = [st.st_size, st.st_mtime_ns]
    with open(os.path.join(prefixes_dir, MANIFEST), "w") as f:
        json.dump(listing, f)


def changed_template_files(prefixes_dir):
    """The template's linked files no longer as they were made."""
    with open(os.path.join(prefixes_dir, MANIFEST)) as f:
        listing = json.load(f)
    changed = []
    for relative, (size, mtime) in listing.items():
        try:
            st = os.stat(os.path.join(prefixes_dir, relative))
        except FileNotFoundError:
            changed.append(relative + " (gone)")
            continue
        if (st.st_size, st.st_mtime_ns) != (size, mtime):
            changed.append(relative)
    return changed


def copy_prefix(template, target):
    """A prefix of its own: folders and small files copied (extended
    attributes with them: Wine keeps DOS attributes there), links kept as
    links, Wine's program files linked to the template's."""
    for folder, dirs, files in os.walk(template):
        relative = os.path.relpath(folder, template)
        destination = os.path.normpath(os.path.join(target, relative))
        os.makedirs(destination, exist_ok=True)
        for name in dirs + files:
            source = os.path.join(folder, name)
            if os.path.islink(source):
                os.symlink(os.readlink(source), os.path.join(destination, name))
                if name in dirs:
                    dirs.remove(name)  # a link to a folder (dosdevices) is not walked into
        for name in files:
            source = os.path.join(folder, name)
            if os.path.islink(source):
                continue
            if linked(os.path.normpath(os.path.join(relative, name))):
                os.link(source, os.path.join(destination, name))
            else:
                shutil.copy2(source, os.path.join(destination, name))
        shutil.copystat(folder, destination)


def start_display():
    """An Xvfb on a display no one else has (it picks a free one and says
    which): (process, ":N")."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
                             "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as answer:
        number = answer.readline().strip()
    if not number:
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb gave no display")
    return xvfb, ":" + number


def server_socket(prefix, tmp):
    """Where the prefix's wineserver listens while it runs: Debian's Wine
    names a folder of its own below TMPDIR in the prefix's file
    "wineserver", and the server's folder there by the prefix's device and
    inode."""
    with open(os.path.join(prefix, "wineserver")) as f:
        folder = f.read().strip()
    st = os.stat(prefix)
    return os.path.join(tmp, folder, "server-%x-%x" % (st.st_dev, st.st_ino), "socket")


class SessionCounter(threading.Thread):
    """Counts the starts of the prefixes' wineservers while the test runs."""

    def __init__(self, prefixes, tmp):
        super().__init__(daemon=True)
        self.sockets = [server_socket(p, tmp) for p in prefixes if os.path.exists(os.path.join(p, "wineserver"))]
        self.count = 0
        self.done = threading.Event()

    def run(self):
        running = {s: False for s in self.sockets}
        while not self.done.wait(SESSION_POLL):
            for socket in self.sockets:
                now = os.path.exists(socket)
                self.count += now and not running[socket]
                running[socket] = now

    def stop(self):
        self.done.set()
        self.join()
        return self.count


def prefixes_of(folder):
    return [name for name in sorted(os.listdir(folder)) if os.path.isfile(os.path.join(folder, name, "system.reg"))]


def run(name, command):
    template = winebox.prefixes_dir()
    runs = os.path.join(winebox.build_dir(), RUNS)
    os.makedirs(runs, exist_ok=True)
    place = tempfile.mkdtemp(prefix=name.replace("/", "_") + ".", dir=runs)
    started = time.time()
    for prefix in prefixes_of(template):
        copy_prefix(os.path.join(template, prefix), os.path.join(place, prefix))
    tmp = os.path.join(place, "tmp")
    os.makedirs(tmp)
    xvfb, display = start_display()
    env = dict(os.environ, BOOTWICK_PREFIX_DIR=place, BOOTWICK_WINEPREFIX=os.path.join(place, "wineprefix"),
               TMPDIR=tmp, DISPLAY=display)
    counter = SessionCounter([os.path.join(place, p) for p in prefixes_of(place)], tmp)
    counter.start()
    try:
        child = subprocess.Popen(command, env=env, start_new_session=True)
        try:
            code = child.wait()
        except KeyboardInterrupt:
            code = -signal.SIGINT
        finally:
            if child.poll() is None:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()
    finally:
        for prefix in prefixes_of(place):
            winebox.stop_server(os.path.join(place, prefix))
        xvfb.kill()
        xvfb.wait()
    count = counter.stop()
    with open(os.path.join(runs, SESSION_LOG), "a") as f:
        f.write("%s %d %.1f\n" % (name, count, time.time() - started))
    changed = changed_template_files(template)
    if changed:
        print("FAILED: the test changed files of the template prefixes that every test shares: %s" %
              ", ".join(changed[:10]))
        code = code or 1
    if code in (0, winebox.SKIPPED):
        shutil.rmtree(place, ignore_errors=True)
    else:
        print("the test's prefixes and folders are kept in %s" % place)
    return code


def interrupted(*_):
    raise KeyboardInterrupt()


def main(argv):
    if len(argv) < 3:
        print("usage: isolation.py NAME COMMAND...", file=sys.stderr)
        return 2
    # CTest ends a test past its time with SIGTERM: the test's own processes end with it.
    signal.signal(signal.SIGTERM, interrupted)
    return run(argv[1], argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
