"""The tests that must run the product's own 32-bit program: the release and
the i686 build, on 64-bit Windows through WoW64 (a 32-bit cmd that reaches
bcdedit through Sysnative), on the XP family in a 32-bit prefix, without
GDI+, and on images larger than a 32-bit address space.

They run where 32-bit programs start: on this machine, or else in a small
virtual machine (scripts/vm32.sh) whose kernel starts them; the first line
says which way ran. CTest's test i686 (label i686) runs this script:

  run32.py            picks the way and runs the set
  run32.py --inside   runs the set on this machine, as the virtual machine does

BOOTWICK_WAY=vm takes the virtual machine even where this machine could run
them, to see that way work where it cannot."""
import os
import subprocess
import sys
import time

import isoimages
import winebox

# What the set's commands need from the environment CTest gives them.
PASSED_ON = ("BOOTWICK_BUILD_DIR", "BOOTWICK_SOURCE_DIR", "BOOTWICK_ARCH", "PYTHONPATH",
             "PYTHONDONTWRITEBYTECODE", "BOOTWICK_OWNER_NOT_KEPT")
# The virtual machine keeps the prefixes and the tests' drives on its own
# disk, not on the share, nor in its /tmp: Wine keeps a file's hidden and
# system attributes in extended attributes, which its tmpfs cannot hold.
VM_PREFIXES = "/root/prefixes"
VM_DRIVES = "/root/drives"
VM_DISPLAY = ":99"
# Programs start there about five to ten times slower than on the host.
VM_TIME_SCALE = "10"


def chosen_set(source, build):
    """(name, command) of each test, run in this order from the build's test folder."""
    here = os.path.dirname(os.path.abspath(__file__))
    e2e = os.path.join(source, "tests", "e2e")
    tests = os.path.join(build, "tests")
    py = sys.executable
    return [
        ("prefixes", [py, os.path.join(here, "winebox.py"), "init", "--fresh"]),
        ("architecture", [py, os.path.join(here, "winebox.py"), "check-arch"]),
        ("release", [py, os.path.join(e2e, "test_release.py")]),
        ("wow64_xp_without_gdiplus", [py, os.path.join(e2e, "test_install_flow.py"),
                                      "FullRuns.test_vista_family_install_and_uninstall",
                                      "FullRuns.test_xp_family_install_and_uninstall",
                                      "FullRuns.test_without_gdiplus"]),
        ("iso_reader_past_4_gib", [py, os.path.join(here, "isoimages.py"), "run", os.path.join(tests, "isos"),
                                   os.path.join(tests, "iso_tests.exe")]),
        ("kernel_copy_of_1_gib", [py, os.path.join(e2e, "test_image_kernel.py"),
                                  "KernelFromImage.test_locked_while_copying_and_closing_refused"]),
    ]


def run_set(source, build):
    """Runs every test of the set, each to its end; 0 when all passed."""
    results = []
    for name, command in chosen_set(source, build):
        print("== %s: %s" % (name, " ".join(command)), flush=True)
        started = time.time()
        code = subprocess.run(command, cwd=os.path.join(build, "tests")).returncode
        results.append((name, code, time.time() - started))
    print("== the set, on Linux %s:" % os.uname().release)
    for name, code, seconds in results:
        print("   %-28s %-6s (%d s)" % (name, "passed" if code == 0 else "FAILED", seconds))
    return 0 if all(code == 0 for _, code, _ in results) else 1


def inside(source, build):
    """The virtual machine's side: its own display and prefixes, then the set."""
    os.makedirs(VM_DRIVES, exist_ok=True)
    os.environ.update(BOOTWICK_PREFIX_DIR=VM_PREFIXES, BOOTWICK_WINEPREFIX=os.path.join(VM_PREFIXES, "wineprefix"),
                      TMPDIR=VM_DRIVES, BOOTWICK_TIME_SCALE=VM_TIME_SCALE, DISPLAY=VM_DISPLAY)
    xvfb = subprocess.Popen(["Xvfb", VM_DISPLAY, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        socket = "/tmp/.X11-unix/X" + VM_DISPLAY[1:]
        for _ in range(100):
            if os.path.exists(socket):
                break
            time.sleep(0.1)
        can, answer = winebox.can_run_32bit()
        print("inside: kernel %s, 32-bit Wine loader: %s" % (os.uname().release, answer), flush=True)
        return run_set(source, build) if can else 1
    finally:
        xvfb.kill()
        xvfb.wait()


def way(can, answer, forced):
    """The way the set runs ("native" or "vm") and the line that says so."""
    if can and not forced:
        return "native", "WAY: native: this machine starts 32-bit programs (%s)" % answer
    why = "BOOTWICK_WAY=vm" if can else "32-bit programs cannot start on this machine (%s)" % answer
    return "vm", ("WAY: virtual machine: %s; the set runs in a Debian 12 virtual machine under QEMU's "
                  "software emulation (scripts/vm32.sh), whose kernel starts them" % why)


def in_virtual_machine(source, build):
    if os.geteuid() != 0:
        print("the virtual machine needs root (scripts/vm32.sh): not run")
        return winebox.SKIPPED
    if os.path.relpath(build, source).startswith(os.pardir):
        print("the build folder %s must lie inside %s, which the virtual machine shares" % (build, source))
        return 1
    # xorriso runs here rather than under emulation.
    isoimages.build(os.path.join(build, "tests", "isos"))
    env = ["%s=%s" % (key, os.environ[key]) for key in PASSED_ON if key in os.environ]
    started = time.time()
    code = subprocess.run([os.path.join(source, "scripts", "vm32.sh"), "--share", source,
                           os.path.join(source, "build", "vm32"), "env"] + env +
                          ["python3", os.path.abspath(__file__), "--inside"]).returncode
    print("the virtual machine's whole run, with its start and any image build: %d s" % (time.time() - started))
    return code


def main(argv):
    source = os.environ["BOOTWICK_SOURCE_DIR"]
    build = winebox.build_dir()
    if "--inside" in argv:
        return inside(source, build)
    can, answer = winebox.can_run_32bit()
    chosen, line = way(can, answer, os.environ.get("BOOTWICK_WAY") == "vm")
    print(line, flush=True)
    return run_set(source, build) if chosen == "native" else in_virtual_machine(source, build)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
