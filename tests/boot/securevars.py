"""Secure Boot data other than OVMF's Microsoft-keyed variable store ships:
a db without Microsoft's third-party CA, a dbx naming a loader's hash, an
SBAT revocation level in shim's variable; Debian 11's older signed shim and
GRUB, which that level revokes; a shim signed by a key of our own. The
signature lists are made with Debian's efitools, the signatures with
sbsigntool, and the lists are written into the store as the firmware keeps
them: OVMF reads db, dbx and SbatLevel from its store as they lie there and
checks an authenticated variable's signature only when it is written at run
time, which nothing here does."""
import glob
import hashlib
import os
import struct
import subprocess
import uuid

import bootdisk
import pe
import uefidisk

# The vendor GUIDs of db and dbx, and of shim's variables (SbatLevel, SbatLevelRT).
IMAGE_SECURITY_DATABASE = uuid.UUID("d719b2cb-3d3a-4596-a3bc-dad00e67656f")
SHIM_LOCK = uuid.UUID("605dab50-e046-4300-abb6-3dd810dd8b23")
# Signature types of a signature list.
X509 = uuid.UUID("a5c059a1-94e4-4aa7-87b5-ab155c2bf072")
SHA256 = uuid.UUID("c1c41626-504c-4092-aca9-41f936934328")
# db and dbx: non-volatile, boot and run time, time-based authenticated
# writes. SbatLevel: non-volatile, boot services only, out of the OS's reach.
AUTHENTICATED, BOOT_SERVICES = 0x27, 0x3

THIRD_PARTY_CA = "Microsoft Corporation UEFI CA 2011"
WINDOWS_CA = "Microsoft Windows Production PCA 2011"
# The revocation level Debian 12's shim 16.1 sets (its .sbatlevel's latest).
SBAT_LEVEL = b"sbat,1,2025021800\nshim,4\ngrub,5\n"

# Debian 11's signed chain from bullseye's main suite: shim 15.8 (signed by
# Microsoft's UEFI CA 2011) and a GRUB 2.06 whose .sbat says grub,4.
BULLSEYE = [("shim-signed", "1.44~1+deb11u1+15.8-1~deb11u1"), ("grub-efi-amd64-signed", "1+2.06+3~deb11u6")]
BULLSEYE_SOURCES = ("deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
                    "http://deb.debian.org/debian bullseye main\n")


class Chain:
    """A signed shim and GRUB, as an image's EFI/BOOT carries them."""

    def __init__(self, shim, grub):
        self.shim, self.grub = shim, grub


def fetch_bullseye(cache):
    """Debian 11's shim and GRUB, downloaded once into `cache` through an apt
    configuration of its own (bullseye's signed index, the host's archive
    keys) and unpacked, never installed."""
    with bootdisk.cache_locked(cache):
        tree = os.path.join(cache, "bullseye-tree")
        chain = Chain(os.path.join(tree, "usr/lib/shim/shimx64.efi.signed"),
                      os.path.join(tree, "usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed"))
        if os.path.exists(os.path.join(tree, ".complete")):
            return chain
        apt = os.path.abspath(os.path.join(cache, "bullseye-apt"))
        for folder in ("lists/partial", "archives/partial", "debs"):
            os.makedirs(os.path.join(apt, folder), exist_ok=True)
        with open(os.path.join(apt, "sources.list"), "w") as f:
            f.write(BULLSEYE_SOURCES)
        options = ["-o", "Dir::Etc::SourceList=" + os.path.join(apt, "sources.list"),
                   "-o", "Dir::Etc::SourceParts=" + os.path.join(apt, "no-parts"),
                   "-o", "Dir::State::Lists=" + os.path.join(apt, "lists"), "-o", "Dir::Cache=" + apt,
                   "-o", "APT::Architecture=amd64", "-o", "APT::Architectures=amd64", "-o", "Acquire::Languages=none",
                   "-o", "APT::Sandbox::User=root"]
        debs = os.path.join(apt, "debs")
        if len(glob.glob(os.path.join(debs, "*.deb"))) < len(BULLSEYE):
            bootdisk.run(["apt-get", "-qq"] + options + ["update"])
            bootdisk.run(["apt-get", "-qq"] + options + ["download"] + ["%s=%s" % p for p in BULLSEYE], cwd=debs)
        for deb in glob.glob(os.path.join(debs, "*.deb")):
            bootdisk.run(["dpkg-deb", "-x", deb, tree])
        open(os.path.join(tree, ".complete"), "w").close()
        return chain


def sbat(path):
    """An EFI program's .sbat section: its lines of component,generation,..."""
    image = pe.Image(path)
    for name, _, _, raw, raw_size in image.sections:
        if name == ".sbat":
            return image.data[raw:raw + raw_size].rstrip(b"\0").decode()
    return ""


def generation(path, component):
    """The generation an EFI program's .sbat gives a component, None if none."""
    for line in sbat(path).splitlines():
        fields = line.split(",")
        if fields[0] == component:
            return int(fields[1])
    return None


def authenticode_sha256(path):
    """An EFI program's Authenticode SHA-256, as the firmware and shim
    compute it: the headers less the checksum and the security directory's
    entry, the sections in file order, then what follows them up to the
    signatures."""
    image = pe.Image(path)
    data = image.data
    checksum, security = image.optional + 64, image.directories + 4 * 8
    signatures, signed_size = struct.unpack_from("<II", data, security)
    headers = struct.unpack_from("<I", data, image.optional + 60)[0]
    digest = hashlib.sha256(data[:checksum] + data[checksum + 4:security] + data[security + 8:headers])
    done = headers
    for _, _, _, raw, raw_size in sorted(image.sections, key=lambda section: section[3]):
        digest.update(data[raw:raw + raw_size])
        done = max(done, raw + raw_size)
    digest.update(data[done:signatures if signed_size else len(data)])
    return digest.digest()


def signature_lists(data):
    """The entries of EFI_SIGNATURE_LISTs: (type, owner, signature bytes)."""
    entries, at = [], 0
    while at < len(data):
        kind = uuid.UUID(bytes_le=bytes(data[at:at + 16]))
        size, header, entry = struct.unpack_from("<III", data, at + 16)
        for start in range(at + 28 + header, at + size, entry):
            owner = uuid.UUID(bytes_le=bytes(data[start:start + 16]))
            entries.append((kind, owner, bytes(data[start + 16:start + entry])))
        at += size
    return entries


def common_name(der):
    """A DER certificate's subject common name."""
    subject = subprocess.run(["openssl", "x509", "-inform", "der", "-noout", "-subject", "-nameopt", "multiline"],
                             input=der, stdout=subprocess.PIPE, check=True).stdout.decode()
    return next(line.split("=", 1)[1].strip() for line in subject.splitlines() if "commonName" in line)


def certificates(data):
    """The common names of a signature database's certificates."""
    return [common_name(body) for kind, _, body in signature_lists(data) if kind == X509]


def read_store(path):
    with open(path, "rb") as f:
        return bytearray(f.read())


def live(path, name, guid):
    """A variable's data in the store at `path`, None where it is not set."""
    return uefidisk.live_variable(read_store(path), name, guid)


def copy(source, target):
    with open(source, "rb") as f, open(target, "wb") as g:
        g.write(f.read())


def write_store(path, store):
    with open(path, "wb") as f:
        f.write(store)


def without_third_party_ca(template, out, work):
    """The store with a db of its certificates less Microsoft's UEFI CA 2011
    (the third-party CA): the Windows CA stays, as Secured-core PCs ship."""
    store = read_store(template)
    lists = b""
    for index, (kind, owner, body) in enumerate(signature_lists(uefidisk.live_variable(store, "db",
                                                                                       IMAGE_SECURITY_DATABASE))):
        if kind != X509 or common_name(body) == THIRD_PARTY_CA:
            continue
        pem, esl = os.path.join(work, "db%d.pem" % index), os.path.join(work, "db%d.esl" % index)
        bootdisk.run(["openssl", "x509", "-inform", "der", "-out", pem], input=body)
        bootdisk.run(["cert-to-efi-sig-list", "-g", str(owner), pem, esl])
        with open(esl, "rb") as f:
            lists += f.read()
    uefidisk.set_variable(store, "db", lists, IMAGE_SECURITY_DATABASE, AUTHENTICATED)
    write_store(out, store)


def with_revoked_hash(template, out, program, work):
    """The store with the Authenticode SHA-256 of an EFI program added to
    dbx. hash-to-efi-sig-list reads no signed program (it writes a list of a
    zero hash); the hash leaves the signature out, so that of a copy without
    it is the same."""
    store = read_store(template)
    unsigned, esl = os.path.join(work, "unsigned-%s" % os.path.basename(program)), os.path.join(work, "revoked.esl")
    copy(program, unsigned)
    bootdisk.run(["sbattach", "--remove", unsigned])
    bootdisk.run(["hash-to-efi-sig-list", unsigned, esl])
    with open(esl, "rb") as f:
        revoked = f.read()
    if [body for kind, _, body in signature_lists(revoked)] in ([], [bytes(32)]):
        raise ValueError("hash-to-efi-sig-list gave no hash of " + program)
    dbx = bytes(uefidisk.live_variable(store, "dbx", IMAGE_SECURITY_DATABASE) or b"") + revoked
    uefidisk.set_variable(store, "dbx", dbx, IMAGE_SECURITY_DATABASE, AUTHENTICATED)
    write_store(out, store)


def with_sbat_level(template, out, level):
    """The store with shim's SbatLevel variable holding `level`."""
    store = read_store(template)
    uefidisk.set_variable(store, "SbatLevel", level, SHIM_LOCK, BOOT_SERVICES)
    write_store(out, store)


def with_verbose_shim(template, out):
    """The store with shim's SHIM_VERBOSE set: shim then writes on the
    console why it refuses a loader (a dbx hash, an SBAT generation)."""
    store = read_store(template)
    uefidisk.set_variable(store, "SHIM_VERBOSE", b"\x01", SHIM_LOCK, BOOT_SERVICES)
    write_store(out, store)


def signed_by_own_key(shim, out, work, name="Bootwick Test UEFI CA"):
    """A copy of the shim with its signature removed and signed instead by a
    new key whose certificate (returned) no firmware's db holds."""
    key, cert = os.path.join(work, "own.key"), os.path.join(work, "own.crt")
    bootdisk.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650", "-subj",
                  "/CN=" + name, "-keyout", key, "-out", cert])
    unsigned = os.path.join(work, "unsigned-shim.efi")
    copy(shim, unsigned)
    bootdisk.run(["sbattach", "--remove", unsigned])
    bootdisk.run(["sbsign", "--key", key, "--cert", cert, "--output", out, unsigned])
    return cert


def verifies(program, cert):
    """Whether sbverify finds a signature of `cert` on the program."""
    return subprocess.run(["sbverify", "--cert", cert, program], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def variables_folder(store_path, folder):
    """What GetFirmwareEnvironmentVariable answers on a PC with that store,
    one file per variable: db and dbx, and SbatLevelRT where SbatLevel is set
    (shim mirrors it there for the OS at every boot)."""
    store = read_store(store_path)
    os.makedirs(folder, exist_ok=True)
    for file, name, guid in (("db", "db", IMAGE_SECURITY_DATABASE), ("dbx", "dbx", IMAGE_SECURITY_DATABASE),
                             ("SbatLevelRT", "SbatLevel", SHIM_LOCK)):
        data = uefidisk.live_variable(store, name, guid)
        if data is not None:
            with open(os.path.join(folder, file), "wb") as f:
                f.write(data)
    return folder
