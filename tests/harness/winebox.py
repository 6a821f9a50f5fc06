"""The Wine side of the tests: one prefix per test run, drive layouts per
test, starting programs under Wine, and the probe that acts as the user.

The prefix path, the build folder and the display come from the environment
that CTest sets (BOOTWICK_WINEPREFIX, BOOTWICK_BUILD_DIR, DISPLAY)."""
import os
import re
import shutil
import subprocess
import sys
import time

WINE64 = "/usr/lib/wine/wine64"
WINE = WINE64 if os.path.exists(WINE64) else shutil.which("wine")
LOCALE = "zh_CN.UTF-8"
STANDARD_C_ENTRIES_FILE = ".bootwick-c-entries"
DRIVE_TYPES = {"fixed": "hd", "removable": "floppy", "optical": "cdrom", "network": "network"}
CJK_FONT = "WenQuanYi Micro Hei"


def prefix_path():
    return os.environ.get("BOOTWICK_WINEPREFIX") or os.path.join(build_dir(), "wineprefix")


def build_dir():
    return os.environ.get("BOOTWICK_BUILD_DIR", os.getcwd())


def wine_env(prefix=None, locale=LOCALE):
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": prefix or prefix_path(),
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=",  # no Mono or Gecko installer prompts
        "LC_ALL": locale,
        "LANG": locale,
    })
    if WINE == WINE64:
        env["WINELOADER"] = WINE64
    env.setdefault("DISPLAY", ":99")
    return env


def wine(args, prefix=None, **kwargs):
    """Runs a Windows program to its end; returns the CompletedProcess."""
    return subprocess.run([WINE] + list(args), env=wine_env(prefix), **kwargs)


def start(args, prefix=None, **kwargs):
    """Starts a Windows program and returns its Popen without waiting."""
    return subprocess.Popen([WINE] + list(args), env=wine_env(prefix), **kwargs)


def wineserver(*args, prefix=None):
    subprocess.run(["wineserver"] + list(args), env=wine_env(prefix), check=False)


def stop_server(prefix=None):
    """Ends every Wine process of the prefix and waits until the server is gone."""
    wineserver("-k", prefix=prefix)
    wineserver("-w", prefix=prefix)


def drive_c(prefix=None):
    return os.path.join(prefix or prefix_path(), "drive_c")


def use_build(build, prefix_name):
    """For scripts outside CTest: the build to run from and a prefix of the
    given name inside it, made ready. Returns the prefix."""
    prefix = os.path.join(build, prefix_name)
    os.environ["BOOTWICK_WINEPREFIX"] = prefix
    os.environ["BOOTWICK_BUILD_DIR"] = build
    return init_prefix(prefix)


def init_prefix(prefix=None, fresh=False):
    """Creates the prefix once; later calls find it ready and return at once,
    unless a fresh one is asked for (the start of a test run)."""
    prefix = prefix or prefix_path()
    ready = os.path.join(prefix, ".bootwick-ready")
    if os.path.exists(ready) and not fresh:
        return prefix
    if os.path.isdir(prefix):
        stop_server(prefix)
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(os.path.dirname(prefix) or ".", exist_ok=True)
    wine(["wineboot", "-i"], prefix=prefix, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    stop_server(prefix)
    fonts = os.path.join(drive_c(prefix), "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    for name in os.listdir("/usr/share/wine/fonts"):
        shutil.copy(os.path.join("/usr/share/wine/fonts", name), fonts)
    set_user_registry(prefix, {
        "Software\\\\Wine\\\\X11 Driver": {"Managed": "N"},
        "Software\\\\Wine\\\\Fonts\\\\Replacements": {"宋体": CJK_FONT, "SimSun": CJK_FONT, "新宋体": CJK_FONT},
    })
    with open(os.path.join(drive_c(prefix), STANDARD_C_ENTRIES_FILE), "w") as f:
        f.write("\n".join(sorted(os.listdir(drive_c(prefix)))))
    layout({}, prefix)
    open(ready, "w").close()
    return prefix


def _rewrite_sections(path, sections):
    """Replaces (or adds) whole key sections of a Wine registry file. Only
    while no wineserver runs: it loads the files when it starts."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    blocks = text.split("\n\n")
    keep = [b for b in blocks if not any(b.lstrip().startswith("[%s]" % key) for key in sections)]
    for key, values in sections.items():
        lines = ["[%s] 1700000000" % key]
        for name, value in values.items():
            lines.append('"%s"="%s"' % (name, value))
        keep.append("\n".join(lines))
    with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write("\n\n".join(b.strip("\n") for b in keep if b.strip()) + "\n")


def _escape_reg(text):
    """Wine's registry files keep non-ASCII characters as \\x escapes."""
    return "".join(c if ord(c) < 128 else "\\x%04x" % ord(c) for c in text)


def set_user_registry(prefix, sections):
    stop_server(prefix)
    escaped = {k: {_escape_reg(n): _escape_reg(v) for n, v in vals.items()} for k, vals in sections.items()}
    _rewrite_sections(os.path.join(prefix, "user.reg"), escaped)


def set_windows_version(version, prefix=None):
    """What the program and `ver` see: winxp, win7, win81, win10, win98."""
    prefix = prefix or prefix_path()
    set_user_registry(prefix, {"Software\\\\Wine": {"Version": version}})


def layout(drives, prefix=None):
    """Lays out the drives for one test. `drives` maps a letter to a host
    folder and a type ("fixed", "removable", "optical", "network"); C: is
    always the prefix's own system drive, fixed, emptied of what earlier tests
    left in its root. Every other letter Wine knew is removed, Z: included."""
    prefix = prefix or prefix_path()
    stop_server(prefix)
    devices = os.path.join(prefix, "dosdevices")
    for name in os.listdir(devices):
        if len(name) == 2 and name[1] == ":" and name != "c:":
            os.unlink(os.path.join(devices, name))
    types = {"c:": "hd"}
    for letter, (folder, kind) in drives.items():
        letter = letter.lower()
        os.symlink(os.path.abspath(folder), os.path.join(devices, letter + ":"))
        types[letter + ":"] = DRIVE_TYPES[kind]
    _rewrite_sections(os.path.join(prefix, "system.reg"), {"Software\\\\Wine\\\\Drives": types})
    clean_drive_c(prefix)


def clean_drive_c(prefix=None):
    root = drive_c(prefix)
    listing = os.path.join(root, STANDARD_C_ENTRIES_FILE)
    if not os.path.exists(listing):
        return
    with open(listing) as f:
        standard = set(f.read().split("\n")) | {STANDARD_C_ENTRIES_FILE}
    for name in os.listdir(root):
        if name not in standard:
            path = os.path.join(root, name)
            os.chmod(path, 0o755)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.unlink(path)


def capture(out, rect):
    """Writes a PNG of a screen rectangle (left, top, right, bottom) of the display."""
    left, top, right, bottom = rect
    subprocess.run(["import", "-display", os.environ.get("DISPLAY", ":99"), "-window", "root",
                    "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage", out], check=True)


def unescape(answer):
    """Undoes the probe's escapes of backslash, CR and LF."""
    return re.sub(r"\\(.)", lambda m: {"r": "\r", "n": "\n"}.get(m.group(1), m.group(1)), answer)


class Probe:
    """The probe program under Wine: one command a line, one answer a line."""

    def __init__(self, prefix=None):
        exe = os.path.join(build_dir(), "tests", "probe.exe")
        self.proc = start([exe], prefix=prefix, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)

    def ask(self, command):
        self.proc.stdin.write((command + "\n").encode("utf-8"))
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("probe ended while asked: " + command)
        return line.decode("utf-8").rstrip("\n")

    def text(self, control_id):
        return unescape(self.ask("text %d" % control_id))

    def items(self, control_id):
        fields = self.ask("items %d" % control_id).split("\t")
        return [unescape(f) for f in fields[1:]]

    def close(self):
        try:
            self.proc.stdin.write(b"quit\n")
            self.proc.stdin.flush()
            self.proc.wait(timeout=10)
        except Exception:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()


# Stand-ins for Windows commands that Wine lacks or runs differently. Wine
# prefers its builtin attrib.exe and find.exe to a native file of the same name
# in system32; the override makes it load ours.
STANDINS = ("bcdedit.exe", "find.exe", "attrib.exe")
STANDIN_OVERRIDES = "attrib.exe,find.exe=n"


def standins_dir():
    return os.path.join(build_dir(), "tests", "standins")


def standin_state_dir(prefix=None):
    """Where the stand-ins keep their state and their call log (C:\\windows\\standins)."""
    return os.path.join(drive_c(prefix), "windows", "standins")


# The bcdedit stand-in's store of a Windows 7 machine.
STORE = (b"{bootmgr} description Windows Boot Manager\n{bootmgr} displayorder {current}\n"
         b"{current} description Windows 7\n{current} device partition=C:\n")


def install_standins(prefix=None):
    """Copies the stand-ins into the prefix's system folder and empties their
    state folder: a fresh BCD store, no calls logged."""
    system32 = os.path.join(drive_c(prefix), "windows", "system32")
    for name in STANDINS:
        shutil.copy(os.path.join(standins_dir(), name), os.path.join(system32, name))
    state = standin_state_dir(prefix)
    shutil.rmtree(state, ignore_errors=True)
    os.makedirs(state)
    return state


def wine_with_standins(args, cwd=None, prefix=None, **kwargs):
    """Like wine(), started in a host folder (a drive maps it, so Wine starts
    there too), with the stand-ins loaded instead of Wine's own commands."""
    env = wine_env(prefix)
    env["WINEDLLOVERRIDES"] += ";" + STANDIN_OVERRIDES
    return subprocess.run([WINE] + list(args), env=env, cwd=cwd, **kwargs)


def keep_server(seconds=30, prefix=None):
    """Starts the prefix's wineserver and Wine's own background programs now
    and keeps them for `seconds` after the last program ends: a series of
    short programs then skips their start each time, and a program whose
    output is read through a pipe ends without waiting for them. They hold
    none of our pipes. stop_server() ends them as usual."""
    quiet = dict(env=wine_env(prefix), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p%d" % seconds], **quiet)
    subprocess.run([WINE, "cmd", "/c", "exit"], **quiet)


def main(argv):
    """Command line for CTest and the scripts: `init`, `run EXE ARGS...`."""
    if argv[1] == "init":
        print("Wine prefix ready:", init_prefix(fresh="--fresh" in argv))
        return 0
    if argv[1] == "run":
        return wine(argv[2:]).returncode
    print("usage: winebox.py init | run EXE [ARGS...]", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
