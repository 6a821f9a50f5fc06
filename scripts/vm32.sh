#!/bin/bash
# Runs one command inside a small Debian 12 virtual machine whose kernel starts
# 32-bit programs, so the i686 build can be tested under Wine's 32-bit half on
# hosts that refuse IA-32 programs. Software emulation (TCG) only: no KVM.
#
#   scripts/vm32.sh [--share DIR] CACHE_DIR COMMAND [ARG...]
#
# CACHE_DIR keeps the disk image, its kernel and initrd; they are built once.
# DIR (default: the current folder) is shared read-write at the same path as
# on this machine, where the command starts, so paths into it hold in both. The script exits with the command's exit code, 125 when
# the machine ends without reporting one. Must run as root on Debian 12.
set -euo pipefail

share=$PWD
if [ "${1:-}" = --share ]; then share=$(realpath "$2"); shift 2; fi
[ $# -ge 2 ] || { sed -n '6,11p' "$0" >&2; exit 2; }
cache=$(realpath -m "$1"); shift
[ "$(id -u)" = 0 ] || { echo "vm32.sh: must run as root" >&2; exit 2; }

image=$cache/root.img
kernel=$cache/vmlinuz
initrd=$cache/initrd.img

need=()
for pair in mmdebstrap:mmdebstrap qemu-system-x86_64:qemu-system-x86 mkfs.ext4:e2fsprogs; do
  command -v "${pair%%:*}" >/dev/null || need+=("${pair#*:}")
done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

build_image() {
  local rootfs=$cache/rootfs
  rm -rf "$rootfs" "$image.tmp"
  mkdir -p "$cache"
  # The machine's own init: no systemd, so boot is the kernel plus a few mounts.
  mmdebstrap --variant=apt --architectures=amd64,i386 \
    --include=linux-image-amd64,initramfs-tools,kmod,mount,wine,wine32:i386,wine64,xvfb,xauth,python3,fonts-wqy-microhei,locales,file,xorriso \
    --customize-hook='sed -i "s/^# *\(zh_CN.GBK\|zh_CN.UTF-8\|en_US.UTF-8\)/\1/" "$1/etc/locale.gen"; chroot "$1" locale-gen' \
    --customize-hook='cat > "$1/usr/local/sbin/vm32-init" <<"EOF"
#!/bin/bash
mount -t proc proc /proc 2>/dev/null
mount -t sysfs sys /sys 2>/dev/null
mount -t devtmpfs dev /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
modprobe -a 9pnet_virtio 9p
mkdir -p /mnt/ctl /mnt/host
mount -t 9p -o trans=virtio,version=9p2000.L,msize=1048576 ctl /mnt/ctl
mount -t 9p -o trans=virtio,version=9p2000.L,msize=1048576,cache=loose host /mnt/host
export HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
echo "vm32: command starts at $(cut -d" " -f1 /proc/uptime)s uptime"
cd /mnt/host && bash /mnt/ctl/cmd </dev/null
echo $? > /mnt/ctl/rc
sync
echo o > /proc/sysrq-trigger
while :; do sleep 60; done
EOF
chmod 755 "$1/usr/local/sbin/vm32-init"' \
    bookworm "$rootfs" http://deb.debian.org/debian
  cp "$(ls "$rootfs"/boot/vmlinuz-* | tail -1)" "$kernel.tmp"
  cp "$(ls "$rootfs"/boot/initrd.img-* | tail -1)" "$initrd.tmp"
  rm -rf "$rootfs"/var/cache/apt/archives/*.deb "$rootfs"/var/lib/apt/lists/*
  # Headroom for what a run writes: two Wine prefixes (about 2 GB) and the
  # tests' drives, a 1 GiB image and its copy among them. The file is sparse,
  # and the image itself stays untouched: the machine runs with -snapshot.
  local mib=$(( $(du -sm "$rootfs" | cut -f1) + 12288 ))
  mkfs.ext4 -q -L vm32root -d "$rootfs" "$image.tmp" "${mib}M"
  rm -rf "$rootfs"
  mv "$kernel.tmp" "$kernel"; mv "$initrd.tmp" "$initrd"; mv "$image.tmp" "$image"
  echo "$recipe" > "$cache/recipe"
}

# The image is made again whenever the way it is made changes.
recipe=$(declare -f build_image | sha256sum | cut -d" " -f1)
[ -f "$image" ] && [ "$(cat "$cache/recipe" 2>/dev/null)" = "$recipe" ] || build_image

ctl=$(mktemp -d "$cache/run.XXXXXX")
trap 'rm -rf "$ctl"' EXIT
# Through a pipe, so that no program takes the serial console for a terminal
# (Wine's console would then write its escape sequences into the output).
{
  printf 'mkdir -p %q && mount --bind /mnt/host %q && cd %q || exit 125\n' "$share" "$share" "$share"
  printf 'set -o pipefail\n'
  printf '%q ' "$@"; printf '2>&1 | cat\n'
} > "$ctl/cmd"

timeout "${VM32_TIMEOUT:-3600}" qemu-system-x86_64 \
  -machine q35,accel=tcg -cpu max,-smap -m 2048 -smp 4 \
  -display none -monitor none -serial stdio -nic none -no-reboot -snapshot \
  -kernel "$kernel" -initrd "$initrd" \
  -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 panic=-1 init=/usr/local/sbin/vm32-init" \
  -drive file="$image",format=raw,if=virtio \
  -virtfs local,path="$ctl",mount_tag=ctl,security_model=none \
  -virtfs local,path="$share",mount_tag=host,security_model=none </dev/null || true

[ -f "$ctl/rc" ] || { echo "vm32.sh: the machine ended without an exit code" >&2; exit 125; }
exit "$(cat "$ctl/rc")"
