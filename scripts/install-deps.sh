#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Zymoscope need.
# Idempotent: only packages that are missing are installed, and the package lists
# are refreshed only when something is missing.
set -euo pipefail

packages=(
  # toolchain (cc is also the compiler of compiled mode at run time)
  build-essential cmake ninja-build pkg-config
  # core libraries (SUNDIALS CVODE with its KLU solver: libsundials-dev pulls in
  # MPI and PETSc, about 530 MiB, since Debian packages the solvers with them)
  libpugixml-dev libsundials-dev libsuitesparse-dev
  # compiled mode's in-process compiler (libtcc) and its runtime (tcc)
  libtcc-dev tcc
  # SBML import and export (reads and checks SBML documents); libsbml's
  # pkg-config file requires libxml-2.0, which libsbml5-dev does not pull in;
  # its static library, linked where Debian ships it, needs bzip2 and zlib
  libsbml5-dev libxml2-dev libbz2-dev zlib1g-dev
  # workbooks: .xlsx written by libxlsxwriter and read with minizip (which
  # libxlsxwriter uses too), .xls read by FreeXL
  libxlsxwriter-dev libminizip-dev libfreexl-dev
  # command line; scans and estimation across the processes of mpirun
  libcli11-dev mpi-default-dev openmpi-bin
  # desktop program (tests run it offscreen)
  qt6-base-dev fonts-dejavu-core
  # charts
  libqcustomplot-dev libqcustomplot2.1-qt6
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the SBML Test Suite runner; GNU Octave runs the MATLAB export in the tests
  python3 octave
  # independent workbook readers and writers for the tests (run with /usr/bin/python3)
  python3-openpyxl python3-xlrd python3-xlwt
  # the Python module (pybind11, built against Debian's /usr/bin/python3) and
  # its tests; numpy holds its results
  pybind11-dev python3-dev python3-numpy python3-pytest
  # the tutorial (docs/python.md), run by a test, plots with matplotlib
  python3-matplotlib
)

# --fuzz adds clang with its libFuzzer and sanitizer runtimes (`make fuzz`).
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present" >&2
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
