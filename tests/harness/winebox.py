"""The Wine side of the tests: one prefix per test run, drive layouts per
test, starting programs under Wine, and the probe that acts as the user.

The prefix path, the build folder and the display come from the environment
that CTest sets (BOOTWICK_WINEPREFIX, BOOTWICK_BUILD_DIR, DISPLAY)."""
import os
import re
import shutil
import struct
import subprocess
import sys
import time

# Debian's Wine: one loader per architecture. A 64-bit prefix runs 64-bit
# programs and, through the 32-bit loader, 32-bit ones as Windows' WoW64 does.
WINE32 = "/usr/lib/wine/wine"
WINE64 = "/usr/lib/wine/wine64"
LOCALE = "zh_CN.UTF-8"
STANDARD_C_ENTRIES_FILE = ".bootwick-c-entries"
DRIVE_TYPES = {"fixed": "hd", "removable": "floppy", "optical": "cdrom", "network": "network"}
CJK_FONT = "WenQuanYi Micro Hei"


def prefix_path():
    """The prefix tests act on: the run's own, unless a test chose the other
    architecture's with use_prefix()."""
    return os.environ.get("BOOTWICK_WINEPREFIX") or os.path.join(prefixes_dir(), "wineprefix")


def build_dir():
    return os.environ.get("BOOTWICK_BUILD_DIR", os.getcwd())


def scaled(seconds):
    """A time limit for this machine: BOOTWICK_TIME_SCALE times the one a
    test sets for a plain one (a virtual machine under emulation is slower)."""
    return seconds * float(os.environ.get("BOOTWICK_TIME_SCALE") or 1)


def prefixes_dir():
    """Where the run's prefixes lie: the build folder, unless the run keeps
    them elsewhere (a virtual machine keeps them on its own disk)."""
    return os.environ.get("BOOTWICK_PREFIX_DIR") or build_dir()


def build_arch():
    """The architecture the tested programs were built for: i686 (the
    product's) or x86_64 (where this machine cannot start 32-bit programs)."""
    if "BOOTWICK_ARCH" in os.environ:
        return os.environ["BOOTWICK_ARCH"]
    import pe
    machine = pe.Image(os.path.join(build_dir(), "Bootwick.exe")).machine
    return "i686" if machine == pe.I386 else "x86_64"


def runnable_build(root):
    """The build folder of the runnable flavour below the project root."""
    return os.path.join(root, "build", runnable_flavour())


def runnable_flavour():
    """The build flavour (scripts/build.sh) whose programs run under Wine
    here: the product's i686 build, or the x86-64 one where 32-bit programs
    cannot start, which is said on standard error."""
    can, answer = can_run_32bit()
    if can:
        return "win32"
    print(fallback_line(answer), file=sys.stderr)
    return "wine"


def fallback_line(answer):
    """The one line that says the tests do not run the product's build."""
    return ("FALLBACK: 32-bit programs cannot start on this machine (%s); the tests run the x86-64 build "
            "of the same sources in a 64-bit prefix, and the i686 program is built but not run here: "
            "scripts/test.sh --i686 runs it in a virtual machine" % answer)


def can_run_32bit():
    """(True, version) when this machine starts 32-bit programs, else (False,
    why). Wine's 32-bit loader is itself a 32-bit Linux program."""
    try:
        done = subprocess.run([WINE32, "--version"], capture_output=True, timeout=60)
    except OSError as error:
        return False, "%s: %s" % (WINE32, error.strerror)
    answer = (done.stdout + done.stderr).decode(errors="replace").strip()
    return done.returncode == 0, answer


# The run's prefixes. The one the build's architecture needs for all tests
# ("wineprefix": 32-bit for the i686 build, 64-bit for the x86-64 one) and,
# for the i686 build, a 64-bit one where it runs as on 64-bit Windows.
PREFIXES = {"i686": {"win32": "wineprefix", "win64": "wineprefix64"}, "x86_64": {"win64": "wineprefix"}}


def prefix_of(windows_arch):
    """The run's prefix of that architecture (win32, win64), or None where
    the build cannot run in one."""
    name = PREFIXES[build_arch()].get(windows_arch)
    return os.path.join(prefixes_dir(), name) if name else None


def use_prefix(windows_arch):
    """Makes the prefix of that architecture the one every later call acts
    on; returns it. The caller puts BOOTWICK_WINEPREFIX back when done."""
    prefix = prefix_of(windows_arch)
    os.environ["BOOTWICK_WINEPREFIX"] = prefix
    return init_prefix(prefix, arch=windows_arch)


def is_64bit(prefix=None):
    return os.path.isdir(os.path.join(drive_c(prefix), "windows", "syswow64"))


def loader(prefix=None):
    return WINE64 if is_64bit(prefix) else WINE32


# Debian's Wine has no preloader: its loader lies at 0x7d000000 and the
# kernel starts the process's heap anywhere in the GiB above it. Where the
# heap covers 0x7ffe0000, the new process cannot map the shared user data
# ("failed to map the shared user data: c0000018") and its start fails,
# about once in a thousand starts. Without address randomization, which
# every program a Wine program starts inherits, the heap follows the loader.
def launcher(prefix=None, wine=None):
    """The command that starts a Windows program: the loader, unrandomized."""
    return ["setarch", "-R", wine or loader(prefix)]


def program_loader(prefix=None):
    """The loader of the programs this build made: the 32-bit one for the
    i686 build in either prefix (on 64-bit Windows a 32-bit program runs
    under WoW64; Debian's wine64 cannot start one: its start.exe answers
    "无法启动程序"), else the prefix's."""
    return WINE32 if build_arch() == "i686" else loader(prefix)


def program_launcher(prefix=None):
    return launcher(prefix, wine=program_loader(prefix))


def program_env(prefix=None, locale=None):
    """wine_env for a program of this build: the programs it starts find
    their loaders from its own."""
    env = wine_env(prefix, locale or LOCALE)
    env["WINELOADER"] = program_loader(prefix)
    return env


def wine_env(prefix=None, locale=LOCALE):
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": prefix or prefix_path(),
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=",  # no Mono or Gecko installer prompts
        "LC_ALL": locale,
        "LANG": locale,
    })
    env["WINELOADER"] = loader(prefix)
    env.setdefault("DISPLAY", ":99")
    return env


def wine(args, prefix=None, **kwargs):
    """Runs a Windows program to its end; returns the CompletedProcess."""
    return subprocess.run(launcher(prefix) + list(args), env=wine_env(prefix), **kwargs)


def start(args, prefix=None, **kwargs):
    """Starts a Windows program and returns its Popen without waiting."""
    return subprocess.Popen(launcher(prefix) + list(args), env=wine_env(prefix), **kwargs)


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


def init_prefix(prefix=None, fresh=False, arch=None):
    """Creates the prefix once; later calls find it ready and return at once,
    unless a fresh one is asked for (the start of a test run). `arch` (win32,
    win64) defaults to what the build's programs need."""
    prefix = prefix or prefix_path()
    ready = os.path.join(prefix, ".bootwick-ready")
    if os.path.exists(ready) and not fresh:
        return prefix
    if os.path.isdir(prefix):
        stop_server(prefix)
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(os.path.dirname(prefix) or ".", exist_ok=True)
    arch = arch or ("win32" if build_arch() == "i686" else "win64")
    env = wine_env(prefix)
    env.update(WINEARCH=arch, WINELOADER=WINE32 if arch == "win32" else WINE64)
    subprocess.run(launcher(wine=env["WINELOADER"]) + ["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    if is_64bit(prefix) != (arch == "win64"):
        raise RuntimeError("Wine made no %s prefix at %s" % (arch, prefix))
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


# The registry keys the harness writes, as Wine's registry files spell them.
VERSION_KEY = "Software\\\\Wine"
DRIVES_KEY = "Software\\\\Wine\\\\Drives"
OVERRIDES_KEY = "Software\\\\Wine\\\\DllOverrides"


def _blocks(path):
    """A Wine registry file's blocks: its header, then one a key."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        return f.read().split("\n\n")


def _sections(path):
    """{key: {name: value}} of a Wine registry file's string values."""
    sections = {}
    for block in _blocks(path):
        head = re.match(r"\s*\[([^\]]+)\]", block)
        if head:
            sections[head.group(1)] = dict(re.findall(r'^"([^"]+)"="([^"]*)"$', block, re.M))
    return sections


def _rewrite_sections(path, sections):
    """Replaces (or adds) whole key sections of a Wine registry file. Only
    while no wineserver runs: it loads the files when it starts."""
    keep = [b for b in _blocks(path) if not any(b.lstrip().startswith("[%s]" % key) for key in sections)]
    for key, values in sections.items():
        lines = ["[%s] 1700000000" % key]
        for name, value in values.items():
            # A number as "dword:XXXXXXXX", anything else a string.
            lines.append('"%s"=%s' % (name, value if value.startswith("dword:") else '"%s"' % value))
        keep.append("\n".join(lines))
    with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write("\n\n".join(b.strip("\n") for b in keep if b.strip()) + "\n")


def _escape_reg(text):
    """Wine's registry files keep non-ASCII characters as \\x escapes."""
    return "".join(c if ord(c) < 128 else "\\x%04x" % ord(c) for c in text)


def set_user_registry(prefix, sections):
    """Replaces whole key sections of the prefix's user.reg, ending Wine's
    session first (it reads them when it starts); where they hold just
    those values already, nothing changes and the session goes on."""
    escaped = {k: {_escape_reg(n): _escape_reg(v) for n, v in vals.items()} for k, vals in sections.items()}
    path = os.path.join(prefix, "user.reg")
    current = _sections(path)
    if all(current.get(key) == values for key, values in escaped.items()):
        return
    stop_server(prefix)
    _rewrite_sections(path, escaped)


def set_windows_version(version, prefix=None):
    """What the program and `ver` see: winxp, win7, win81, win10, win98."""
    prefix = prefix or prefix_path()
    set_user_registry(prefix, {VERSION_KEY: {"Version": version}})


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
    for letter, (folder, _) in drives.items():
        os.symlink(os.path.abspath(folder), os.path.join(devices, letter.lower() + ":"))
    _rewrite_sections(os.path.join(prefix, "system.reg"), {DRIVES_KEY: _drive_types(drives)})
    clean_drive_c(prefix)


def _drive_types(drives):
    """The Drives key's values for a layout: each letter's type, C: fixed."""
    return dict({letter.lower() + ":": DRIVE_TYPES[kind] for letter, (_, kind) in drives.items()}, **{"c:": "hd"})


def relayout(drives, version, prefix=None):
    """Lays out the drives as layout() does after set_windows_version(),
    without ending Wine's session, where the session needs no new start to
    see them: the same letters of the same types and the same Windows
    version (what it reads when it starts), only the folders behind the
    letters new (a drive's folder is looked up at each use). False, having
    changed nothing, where layout() is needed."""
    prefix = prefix or prefix_path()
    devices = os.path.join(prefix, "dosdevices")
    letters = {name for name in os.listdir(devices) if len(name) == 2 and name[1] == ":"}
    types = _drive_types(drives)
    system = _sections(os.path.join(prefix, "system.reg"))
    user = _sections(os.path.join(prefix, "user.reg"))
    if letters != set(types) or system.get(DRIVES_KEY) != types or user.get(VERSION_KEY, {}).get("Version") != version:
        return False
    for letter, (folder, _) in drives.items():
        link = os.path.join(devices, letter.lower() + ":")
        os.symlink(os.path.abspath(folder), link + ".new")
        os.replace(link + ".new", link)
    clean_drive_c(prefix)
    return True


# Wine's own programs of a session, which live as long as it does.
SESSION_PROGRAMS = {"services.exe", "winedevice.exe", "plugplay.exe", "explorer.exe", "svchost.exe", "rpcss.exe"}


def programs_running(prefix=None):
    """The command lines of the prefix's Wine processes other than Wine's
    own programs of the session."""
    prefix = prefix or prefix_path()
    marks = {("WINEPREFIX=" + p).encode() for p in (prefix, os.path.realpath(prefix))}
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                environment = set(f.read().split(b"\0"))
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                command = f.read().split(b"\0")[0].decode("utf-8", "replace")
        except OSError:
            continue  # ended meanwhile
        name = command.replace("\\", "/").rsplit("/", 1)[-1].lower()
        if marks & environment and not name.startswith("wineserver") and name not in SESSION_PROGRAMS:
            found.append(command)
    return found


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
        self.proc = subprocess.Popen(program_launcher(prefix) + [exe], env=program_env(prefix), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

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
            self.proc.wait(timeout=scaled(10))
        except Exception:
            self.proc.kill()
            self.proc.wait()
        for pipe in (self.proc.stdin, self.proc.stdout):
            try:
                pipe.close()
            except OSError:  # what a probe that died left unsent
                pass


# Stand-ins for Windows commands that Wine lacks or runs differently. Wine
# prefers its builtin attrib.exe and find.exe to a native file of the same name
# in system32; the override makes it load ours.
STANDINS = ("bcdedit.exe", "mountvol.exe", "manage-bde.exe", "find.exe", "attrib.exe", "fc.exe", "cmd.exe")
# Programs Wine has none of: nothing of Wine's to override.
WINE_LACKS = ("bcdedit.exe", "mountvol.exe", "manage-bde.exe")
# Where Wine has a program of its own, ours is loaded only as told. The
# script's interpreter gets a fresh environment from the program, so the
# prefix's registry tells it too.
STANDIN_OVERRIDES = "attrib.exe,find.exe,fc.exe,cmd.exe=n"
# Programs that 64-bit Windows has only in its 64-bit system folder.
NATIVE_ONLY = ("bcdedit.exe", "manage-bde.exe")


def standins_dir():
    return os.path.join(build_dir(), "tests", "standins")


def standin_state_dir(prefix=None):
    """Where the stand-ins keep their state and their call log (C:\\windows\\standins)."""
    return os.path.join(drive_c(prefix), "windows", "standins")


# The bcdedit stand-in's store of a Windows 7 machine.
STORE = (b"{bootmgr} description Windows Boot Manager\n{bootmgr} displayorder {current}\n"
         b"{current} description Windows 7\n{current} device partition=C:\n")

# The store of a Windows 10 machine started through UEFI: the firmware boot
# manager lists Windows Boot Manager on the EFI system partition, then the
# firmware's network boot.
UEFI_STORE = (b"{fwbootmgr} displayorder {bootmgr},{7a1c3e0b-5d4f-4b8e-9c21-3f6a8d0e4b12}\n"
              b"{fwbootmgr} timeout 1\n"
              b"{bootmgr} description Windows Boot Manager\n"
              b"{bootmgr} device partition=\\Device\\HarddiskVolume1\n"
              b"{bootmgr} path \\EFI\\Microsoft\\Boot\\bootmgfw.efi\n"
              b"{bootmgr} displayorder {current}\n"
              b"{7a1c3e0b-5d4f-4b8e-9c21-3f6a8d0e4b12} application firmware\n"
              b"{7a1c3e0b-5d4f-4b8e-9c21-3f6a8d0e4b12} description UEFI: PXE IPv4 Intel(R) Ethernet\n"
              b"{current} description Windows 10\n"
              b"{current} device partition=C:\n"
              b"{current} path \\Windows\\system32\\winload.efi\n"
              b"{globalsettings} locale en-US\n")


def parse_store(store):
    """{identifier in small letters: {element: value}} of a stand-in's store."""
    elements = {}
    for line in store.decode("utf-8").splitlines():
        ident, name, value = line.split(" ", 2)
        elements.setdefault(ident.lower(), {})[name] = value
    return elements


def firmware_entries(store):
    """The firmware's boot entries of a bcdedit stand-in's store, in its
    display order: (identifier, description, path), path None where the
    entry has none (the firmware's own applications)."""
    elements = parse_store(store)
    order = elements.get("{fwbootmgr}", {}).get("displayorder", "")
    return [(ident, elements.get(ident.lower(), {}).get("description"), elements.get(ident.lower(), {}).get("path"))
            for ident in order.split(",") if ident]


def boot_sequence(store):
    """The identifiers the firmware starts once, before its display order."""
    sequence = parse_store(store).get("{fwbootmgr}", {}).get("bootsequence", "")
    return [ident for ident in sequence.split(",") if ident]


def install_standins(prefix=None):
    """Copies the stand-ins into the prefix's system folders and empties their
    state folder: a fresh BCD store, no calls logged. As on 64-bit Windows,
    bcdedit and manage-bde lie only in the 64-bit system folder (a 32-bit
    program reaches them through Sysnative); the others lie in both. Wine's own interpreter stays
    beside ours as winecmd.exe, which runs every command after ours."""
    prefix = prefix or prefix_path()
    windows = os.path.join(drive_c(prefix), "windows")
    for name in STANDINS:
        folders = ["system32"]
        if is_64bit(prefix) and name not in NATIVE_ONLY:
            folders.append("syswow64")
        for folder in folders:
            target = os.path.join(windows, folder, name)
            wines = os.path.join(windows, folder, "winecmd.exe")
            if name == "cmd.exe":
                if not os.path.exists(target) and not os.path.exists(wines):
                    continue  # a system folder without an interpreter of Wine's
                if not os.path.exists(wines):
                    shutil.copy(target, wines)
            if os.path.exists(target):
                os.unlink(target)  # Wine's own file may be shared with other prefixes: never written through
            shutil.copy(os.path.join(standins_dir(), name), target)
    set_user_registry(prefix, {OVERRIDES_KEY: {name: "native" for name in STANDINS if name not in WINE_LACKS}})
    state = standin_state_dir(prefix)
    shutil.rmtree(state, ignore_errors=True)
    os.makedirs(state)
    # Every store has a boot manager: one without would not answer.
    with open(os.path.join(state, "bcdedit.store"), "wb") as f:
        f.write(STORE)
    return state


def give_esp(folder, prefix=None):
    """Makes a host folder the EFI system partition of the machine that the
    stand-ins play: `mountvol X: /s` gives it the letter X: while Wine runs.
    A machine without one starts through BIOS, as after install_standins()."""
    with open(os.path.join(standin_state_dir(prefix), "mountvol.esp"), "w", encoding="utf-8") as f:
        f.write(os.path.abspath(folder) + "\n")


# The Windows boot manager's well-known identifier as its firmware entry names it.
BOOTMGR_OBJECT = "{9dea862c-5cdd-4e70-acc1-f32b344d4795}"


def windows_optional_data(ident):
    """The optional data Windows writes into a firmware entry it keeps in the
    BCD store, as bcdedit's stand-in writes it: modelled from published
    efibootmgr -v dumps of "Windows Boot Manager" entries (0x88 bytes:
    "WINDOWS\0", version 1, length 0x88, offset 0x78, UTF-16
    "BCDOBJECT={guid}", a 16-byte tail at 0x78)."""
    data = b"WINDOWS\0" + struct.pack("<III", 1, 0x88, 0x78) + ("BCDOBJECT=%s\0" % ident).encode("utf-16-le")
    return data.ljust(0x78, b"\0") + struct.pack("<III", 1, 0x10, 4) + b"\x7f\xff\x04\x00"


def boot_variable(description, path, optional_data=b""):
    """An EFI_LOAD_OPTION: active, a hard-drive node naming no real partition,
    the file path, then the optional data."""
    hard_drive = struct.pack("<BBHI", 4, 1, 42, 1) + bytes(32) + b"\x02\x02"
    file = (path + "\0").encode("utf-16-le")
    device_path = hard_drive + struct.pack("<BBH", 4, 4, 4 + len(file)) + file + b"\x7f\xff\x04\x00"
    return (struct.pack("<IH", 1, len(device_path)) + (description + "\0").encode("utf-16-le") + device_path +
            optional_data)


def variables_dir(prefix=None):
    """The firmware variables' folder of the machine the stand-ins play."""
    return os.path.join(standin_state_dir(prefix), "vars")


def give_variables(prefix=None):
    """Gives the machine that the stand-ins play firmware variables, one
    file per variable named as it in variables_dir(), for the UEFI store:
    Windows Boot Manager as Boot0000, the network boot as Boot0001, in that
    order, and no other. bcdedit writes its entries' variables there; the program reads
    and writes them there when told `vars=` with the Windows path this
    returns (on C:, which keeps its letter while the EFI system partition
    is given one)."""
    folder = variables_dir(prefix)
    shutil.rmtree(folder, ignore_errors=True)  # nothing of an earlier round's machine
    os.makedirs(folder)
    variables = {
        "Boot0000": boot_variable("Windows Boot Manager", "\\EFI\\Microsoft\\Boot\\bootmgfw.efi",
                                  windows_optional_data(BOOTMGR_OBJECT)),
        "Boot0001": boot_variable("UEFI: PXE IPv4 Intel(R) Ethernet", ""),
        "BootOrder": struct.pack("<HH", 0, 1)}
    for name, data in variables.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    path = "C:\\windows\\standins\\vars"
    with open(os.path.join(standin_state_dir(prefix), "bcdedit.vars"), "w", encoding="utf-8") as f:
        f.write(path + "\n")
    return path


def esp_letter(prefix=None):
    """The letter mountvol gave the EFI system partition, None while it has none."""
    path = os.path.join(standin_state_dir(prefix), "mountvol.letter")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return f.read().strip() or None


def give_bitlocker(letter, state, prefix=None):
    """Makes the volume a BitLocker volume of the machine that the stand-ins
    play, its protection `state` "on", "off" or "suspended N" (N restarts
    left, 0 until enabled); None makes it a volume without BitLocker."""
    path = os.path.join(standin_state_dir(prefix), "manage-bde.state")
    volume = letter.upper().rstrip(":") + ":"
    lines = [line for line in _lines(path) if line.split(" ", 1)[0].upper() != volume]
    if state is not None:
        lines.append("%s %s" % (volume, state))
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in lines))


def bitlocker_state(letter, prefix=None):
    """The volume's protection as manage-bde keeps it ("on", "off",
    "suspended N"), None where the volume has no BitLocker."""
    volume = letter.upper().rstrip(":") + ":"
    for line in _lines(os.path.join(standin_state_dir(prefix), "manage-bde.state")):
        name, _, state = line.partition(" ")
        if name.upper() == volume:
            return state
    return None


def _lines(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip()]


def wine_with_standins(args, cwd=None, prefix=None, **kwargs):
    """Like wine(), started in a host folder (a drive maps it, so Wine starts
    there too), with the stand-ins loaded instead of Wine's own commands."""
    env = wine_env(prefix)
    env["WINEDLLOVERRIDES"] += ";" + STANDIN_OVERRIDES
    return subprocess.run(launcher(prefix) + list(args), env=env, cwd=cwd, **kwargs)


def keep_server(seconds=30, prefix=None):
    """Starts the prefix's wineserver and Wine's own background programs now
    and keeps them for `seconds` after the last program ends: a series of
    short programs then skips their start each time, and a program whose
    output is read through a pipe ends without waiting for them. They hold
    none of our pipes. stop_server() ends them as usual."""
    quiet = dict(env=wine_env(prefix), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p%d" % seconds], **quiet)
    subprocess.run(launcher(prefix) + ["cmd", "/c", "exit"], **quiet)


# CTest's code for a test that did not run: it lists such a test as skipped.
SKIPPED = 77


def check_arch():
    """Which build the tests run, said where CTest shows it. The i686 build
    is the product; a run of the x86-64 build is reported as skipped with the
    reason, and fails where 32-bit programs could have run."""
    import pe
    machine = pe.Image(os.path.join(build_dir(), "Bootwick.exe")).machine
    if build_arch() == "i686":
        if machine != pe.I386 or is_64bit(prefix_of("win32")):
            print("the i686 build must run in a 32-bit prefix")
            return 1
        print("the tests run the i686 program, in a 32-bit and in a 64-bit prefix")
        return 0
    can, answer = can_run_32bit()
    if can:
        print("32-bit programs start on this machine (%s): test the i686 build, scripts/test.sh does" % answer)
        return 1
    print(fallback_line(answer))
    return SKIPPED


def main(argv):
    """Command line for CTest and the scripts: `init [--fresh]` (the run's
    prefixes), `run EXE ARGS...`, `can-run-32` (exit 0 when 32-bit programs
    start here), `check-arch` (the CTest test saying which build runs),
    `flavour` (the build flavour to run here)."""
    command = argv[1] if len(argv) > 1 else ""
    if command == "init":
        for arch in PREFIXES[build_arch()]:
            print("Wine prefix ready:", init_prefix(prefix_of(arch), fresh="--fresh" in argv, arch=arch))
        import isolation
        isolation.write_manifest(prefixes_dir(), PREFIXES[build_arch()].values())
        return 0
    if command == "run":
        return wine(argv[2:]).returncode
    if command == "can-run-32":
        can, answer = can_run_32bit()
        print(answer)
        return 0 if can else 1
    if command == "check-arch":
        return check_arch()
    if command == "flavour":
        print(runnable_flavour())
        return 0
    print("usage: winebox.py init [--fresh] | run EXE [ARGS...] | can-run-32 | check-arch | flavour",
          file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
