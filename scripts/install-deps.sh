#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the simulator need.
# As root it installs what is missing (adding the arm64 architecture for the
# cross build); otherwise it names the missing packages and fails.
#
#   scripts/install-deps.sh            everything (tests, arm64, simulator)
#   scripts/install-deps.sh --host     only what the x86_64 build and the simulator need
set -euo pipefail

host_packages=(
  cmake ninja-build g++ pkg-config
  openjdk-17-jdk-headless
  android-liblog-dev libyuv-dev libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
cross_packages=(
  g++-aarch64-linux-gnu qemu-user binutils-aarch64-linux-gnu
  libc6:arm64 libstdc++6:arm64
  android-liblog-dev:arm64 libyuv-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
  zlib1g-dev:arm64
)
extra_packages=(clang libclang-rt-14-dev mono-mcs mono-runtime protobuf-compiler)

wanted=("${host_packages[@]}")
if [[ "${1:-}" != "--host" ]]; then
  wanted+=("${cross_packages[@]}" "${extra_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing Debian packages; install them as root (the arm64 ones need" >&2
  echo "'dpkg --add-architecture arm64' first):" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi

if printf '%s\n' "${missing[@]}" | grep -q ':arm64$'; then
  dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
fi
echo "Installing: ${missing[*]}"
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
