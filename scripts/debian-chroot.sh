# Sourced by the scripts that make Debian 12 chroots for the tests (tests/package,
# scripts/test-arm64.sh): a brand-new minimal system, made once with debootstrap from this
# machine's Debian mirror and kept as a tarball, unpacked anew for each use.
# The cache is $FRESH_CACHE (default /var/tmp/fresh), where ../shared/tools/fresh-check.sh
# keeps its amd64 tarball too.

debian_mirror() {
  local mirror
  mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  echo "${mirror:-http://deb.debian.org/debian}"
}

# minbase_tarball ARCHITECTURE: prints the path of the tarball of a minimal Debian 12 system
# for amd64 or arm64, making it where it is missing. arm64's second stage, which runs the
# system's own programs, runs in scripts/arm64-sandbox.sh.
minbase_tarball() {
  local architecture=$1 cache=${FRESH_CACHE:-/var/tmp/fresh} tarball base log
  tarball=$cache/minbase.tar
  [ "$architecture" = "$(dpkg --print-architecture)" ] || tarball=$cache/minbase-$architecture.tar
  if [ ! -s "$tarball" ]; then
    mkdir -p "$cache"
    base=$(mktemp -d "$cache/base.XXXXXX")
    log=$cache/debootstrap-$architecture.log
    if [ "$architecture" = "$(dpkg --print-architecture)" ]; then
      debootstrap --variant=minbase bookworm "$base" "$(debian_mirror)" >"$log" 2>&1
    else
      # container=lxc: debootstrap's check of device nodes would make one, which a user
      # namespace may not; the first stage has made them already.
      debootstrap --variant=minbase --foreign --arch="$architecture" bookworm "$base" \
        "$(debian_mirror)" >"$log" 2>&1 &&
        "$(dirname "${BASH_SOURCE[0]}")/arm64-sandbox.sh" env container=lxc \
          chroot "$base" /debootstrap/debootstrap --second-stage >>"$log" 2>&1
    fi || {
      rm -rf --one-file-system "$base"
      echo "debootstrap for $architecture failed; see $log" >&2
      return 1
    }
    tar -C "$base" -cf "$tarball.partial.$$" . && mv "$tarball.partial.$$" "$tarball"
    rm -rf --one-file-system "$base"
  fi
  echo "$tarball"
}

# unpack_minbase ARCHITECTURE DIRECTORY: a new minimal system in DIRECTORY (made empty first),
# with this machine's resolver and Debian sources. Its /dev is left empty, for the machine's
# to be mounted there: a user namespace may not make device nodes.
unpack_minbase() {
  local tarball
  tarball=$(minbase_tarball "$1") || return 1
  rm -rf --one-file-system "$2"
  mkdir -p "$2"
  tar -C "$2" -xf "$tarball" --exclude='./dev/*'
  # A root folder as every Debian system has it: users other than root (lintian's, apt's
  # download sandbox) reach nothing inside one of mktemp's mode.
  chmod 0755 "$2"
  cp /etc/resolv.conf "$2/etc/resolv.conf" 2>/dev/null || true
  if cp /etc/apt/sources.list.d/debian.sources "$2/etc/apt/sources.list.d/" 2>/dev/null; then
    rm -f "$2/etc/apt/sources.list"
  fi
}
