#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the simulator need.
# As root it installs what is missing (adding the arm64 architecture for the
# cross build); otherwise it names the missing packages and fails.
#
#   scripts/install-deps.sh            everything (tests, arm64, simulator)
#   scripts/install-deps.sh --host     only what the x86_64 build and the simulator need
set -euo pipefail

# make: CMake's default generator, for a tree configured without -G Ninja.
host_packages=(
  cmake ninja-build make g++ pkg-config
  openjdk-17-jdk-headless
  android-liblog-dev libyuv-dev libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # The simulator's certification suite (scripts/simulate --suite).
  python3
)
cross_packages=(
  g++-aarch64-linux-gnu qemu-user binutils-aarch64-linux-gnu
  libc6:arm64 libstdc++6:arm64
  android-liblog-dev:arm64 libyuv-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
  # The simulator and the JVM scenarios of the arm64 build: its PNG writer,
  # and the arm64 JVM they run (at the host JDK's version, see jvm_specs).
  libpng-dev:arm64 openjdk-17-jre-headless:arm64
  # The capture library's compression.
  zlib1g-dev:arm64
)
# clang builds the fuzz targets and, with python3, parses the public headers
# for the check of the export lists; clang-format (Debian's, which
# scripts/format runs) checks the formatting of the sources.
# ProGuard shrinks the Unity package's Java template under its keep rules.
# Chromium renders the certification suite's report for its test.
extra_packages=(clang libclang-rt-14-dev clang-format mono-mcs mono-runtime valgrind
                protobuf-compiler proguard-cli chromium)
# npm packs the Unity package's tarball. Any npm on the PATH does (a Node.js
# installed from elsewhere brings its own and conflicts with Debian's).
command -v npm >/dev/null || extra_packages+=(npm)

wanted=("${host_packages[@]}")
if [[ "${1:-}" != "--host" ]]; then
  wanted+=("${cross_packages[@]}" "${extra_packages[@]}")
fi

find_missing() {
  missing=()
  local package
  for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
}
find_missing
[[ ${#missing[@]} -eq 0 ]] && exit 0

# The JVM packages are Multi-Arch: same, so the arm64 JVM installs only at
# the very version of the host's: that version when the archive has it for
# arm64, else the archive's arm64 version for both, which upgrades the host
# JDK (every installed package of it, so that none has to go). Prints the
# install arguments that replace the JVM packages of the missing list.
jvm=openjdk-17-jre-headless
jvm_specs() {
  local native host_version version package
  native=$(dpkg --print-architecture)
  host_version=$(dpkg-query -W -f='${Version}' "$jvm:$native" 2>/dev/null || true)
  if [[ -n "$host_version" ]] &&
     apt-cache madison "$jvm:arm64" | awk -F'|' '{gsub(/ /, "", $2); print $2}' |
       grep -qxF -- "$host_version"; then
    echo "$jvm:arm64=$host_version"
    return
  fi
  version=$(apt-cache policy "$jvm:arm64" | awk '/Candidate:/ {print $2}')
  if [[ -z "$version" || "$version" == "(none)" ]]; then
    echo "install-deps: the package archive has no $jvm for arm64" >&2
    return 1
  fi
  echo "$jvm:arm64=$version" "$jvm:$native=$version" "openjdk-17-jdk-headless:$native=$version"
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture}\n' 'openjdk-17-*' |
    awk -v arch="$native" '$1 == "ii" && $2 ~ (":" arch "$") {print $2}' |
    while read -r package; do echo "$package=$version"; done
}
# The missing list, its JVM packages pinned by jvm_specs.
install_args() {
  local package specs
  if ! printf '%s\n' "${missing[@]}" | grep -qx "$jvm:arm64"; then
    printf '%s\n' "${missing[@]}"
    return
  fi
  specs=$(jvm_specs | tr ' ' '\n' | sort -u) || return 1
  for package in "${missing[@]}"; do
    grep -q "^${package%:*}:[a-z0-9]*=" <<<"$specs" || echo "$package"
  done
  echo "$specs"
}

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing Debian packages; install them as root (the arm64 ones need" >&2
  echo "'dpkg --add-architecture arm64' first):" >&2
  args_text=$(install_args)
  echo "  apt-get install ${args_text//$'\n'/ }" >&2
  exit 1
fi

# Scripts started at once install one after another (out/install-deps.lock);
# what the one before installed is not missing any more.
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/out"
exec 8>>"$root/out/install-deps.lock"
flock -x 8
find_missing
[[ ${#missing[@]} -eq 0 ]] && exit 0

if printf '%s\n' "${missing[@]}" | grep -q ':arm64$'; then
  dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
fi
apt-get update -q
args_text=$(install_args)
mapfile -t args <<<"$args_text"
echo "Installing: ${args[*]}"
# --no-remove: an install that would take packages away fails instead.
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends --no-remove \
  "${args[@]}"
