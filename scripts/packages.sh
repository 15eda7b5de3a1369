# Debian 12 and 13 packages, sourced by the run and test scripts. The sanitizers' runtime comes with
# libclang-rt-dev, which follows the default clang (14 on Debian 12, 19 on Debian 13), and llvm
# brings llvm-symbolizer, without which LeakSanitizer cannot match its suppressions to function names.
# shellcheck shell=bash
BUILD_PACKAGES=(build-essential cmake pkgconf qt6-base-dev qt6-serialport-dev qt6-multimedia-dev libxcb1-dev
  libsndfile1-dev libsoxr-dev)
# GStreamer's MP4 demuxer (good), AAC decoder (libav) and conversions (base): what QAudioDecoder reads
# M4A files with.
RUN_PACKAGES=(qt6-translations-l10n fonts-liberation2 fonts-dejavu-core gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-libav)
TEST_PACKAGES=(clang libclang-rt-dev llvm xvfb xauth xdotool openbox x11-utils desktop-file-utils appstream dpkg-dev python3
  pulseaudio pulseaudio-utils
  util-linux dbus-daemon python3-dbus python3-gi lintian man-db qt6-wayland
  debhelper autopkgtest xclip x11-xkb-utils locales bsdextrautils xz-utils mmdebstrap zstd piuparts adequate)
# The Windows build: the cross compiler, Qt's host tools (moc, rcc, uic come from the Linux Qt), the
# unpacker of Debian's Qt and sound libraries' sources, make and pkgconf for the latter, the
# packers, and Wine to try the result, with Wine's own stand-ins for the Windows fonts (a prefix has
# none: the window would draw in a wider fallback).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 cmake ninja-build make pkgconf qt6-base-dev
  qt6-base-dev-tools qt6-translations-l10n dpkg-dev perl python3 nsis zip wine64 fonts-wine util-linux)

# Installs what is missing (as root), or prints the one line to run and fails.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null)" != installed ]; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Paquets manquants. Installez-les en root (su -) avec :" >&2
    echo "  apt-get install ${missing[*]}" >&2
    return 1
  fi
  echo "Installation de : ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
}

ncpu() { nproc 2>/dev/null || echo 2; }
