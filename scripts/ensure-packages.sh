# Sourced by the other scripts: ensure_packages PKG... installs the Debian
# packages that are missing when run as root, and otherwise stops with the
# exact apt-get line to run. Packages ending in :i386 enable that architecture.

package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    package_installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  if [ "$(id -u)" -ne 0 ]; then
    echo "quivload: these Debian packages are needed: ${missing[*]}" >&2
    local line="sudo apt-get install -y ${missing[*]}"
    case " ${missing[*]}" in *:i386*) line="sudo dpkg --add-architecture i386 && sudo apt-get update && $line";; esac
    echo "Run:  $line" >&2
    exit 1
  fi

  case " ${missing[*]}" in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
  esac
  echo "quivload: installing ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

# What building the module and running the whole suite needs.
QUIVLOAD_BUILD_PACKAGES=(g++ cmake ninja-build octave octave-dev)
QUIVLOAD_TEST_PACKAGES=(libgtest-dev valgrind g++-multilib g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 binutils time
                        python3-scipy python3 make man-db
                        python3-venv python3-pip python3-setuptools python3-numpy python3-pytest python3-mypy
                        pybind11-dev python3-pybind11
                        python3-xarray python3-dask python3-distributed python3-pandas python3-matplotlib
                        python3-netcdf4 python3-h5netcdf
                        clang-format python3-flake8 emscripten python3-hypothesis
                        python3-fsspec python3-aiohttp)
