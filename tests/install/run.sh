#!/usr/bin/env bash
# What a user gets from an install, checked where it is installed and never in the build tree:
#   tests/install/run.sh BUILD_TREE PACKAGE_DIR
# BUILD_TREE is installed into a temporary prefix; the programs run from there against the
# installed packetron-sim, the library's example client is built against the installed tree
# with pkg-config and with find_package, the Python package is imported and used from there by
# Debian's python3, and the manual pages, completion, desktop entry,
# file type, icons and metainfo are checked with Debian's own tools. Then the .deb files of
# PACKAGE_DIR: their split, their Depends and lintian. Nothing outside a temporary folder is
# written; nothing is installed on the machine.
set -euo pipefail
build="$(realpath "$1")"
packages="$(realpath "$2")"
source_dir="$(realpath "$(dirname "$0")/../..")"

source "$source_dir/scripts/start-sim.sh"
work="$(mktemp -d)"
cleanup() {
  stop_sim
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
# expect WHAT ACTUAL WANTED
expect() {
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: got '$2', expected '$3'"; fi
}

# Nothing of the build tree may be found by what runs below.
unset PKG_CONFIG_PATH LD_LIBRARY_PATH CMAKE_PREFIX_PATH
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
libdir="$(dirname "$(find "$prefix" -name packetron.pc -path '*/pkgconfig/*')")"
libdir="${libdir%/pkgconfig}"
bin="$prefix/bin"
# The programs keep their settings and runtime files in the user's folders, never beside
# themselves: the installed tree is compared with this at the end.
(cd "$prefix" && find . -printf '%p %s\n' | sort) >"$work/installed.before"
export ORCHELON_REGISTRY_ROOT="$work/registry" ORCHELON_RUNTIME_DIR="$work/run"
mkdir -p "$ORCHELON_REGISTRY_ROOT" "$ORCHELON_RUNTIME_DIR"
chmod 700 "$ORCHELON_RUNTIME_DIR"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

# --- What goes where, and one version everywhere ---------------------------------------
version="$(sed -n 's/^Version: //p' "$libdir/pkgconfig/packetron.pc")"
for f in bin/orchelon bin/orchelon-cli bin/packetron-sim libexec/orchelon/make-example-scenario \
  include/packetron.h share/man/man1/orchelon.1.gz share/man/man1/orchelon-cli.1.gz \
  share/man/man1/packetron-sim.1.gz share/man/man3/packetron.3.gz \
  share/bash-completion/completions/orchelon-cli share/zsh/vendor-completions/_orchelon-cli \
  share/applications/orchelon.desktop share/mime/packages/orchelon.xml \
  share/icons/hicolor/scalable/apps/orchelon.svg share/metainfo/org.orchelon.Orchelon.metainfo.xml \
  share/doc/orchelon-cli/examples/demo.yaml share/orchelon/scenario.schema.json share/doc/libpacketron-dev/examples/packetron_example.c; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
for f in libPacketron.so "libPacketron.so.${version%%.*}" "libPacketron.so.$version" cmake/Packetron/PacketronConfig.cmake \
  cmake/Packetron/PacketronConfigVersion.cmake cmake/Packetron/PacketronTargets.cmake; do
  [ -e "$libdir/$f" ] || fail "not installed: ${libdir#"$prefix"/}/$f"
done
expect "SONAME" "$(readelf -d "$libdir/libPacketron.so.$version" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')" \
  "libPacketron.so.${version%%.*}"
expect "orchelon-cli --version" "$("$bin/orchelon-cli" --version)" "orchelon-cli $version"
expect "packetron-sim --version" "$("$bin/packetron-sim" --version)" "packetron-sim $version"
expect "orchelon --version" "$(QT_QPA_PLATFORM=offscreen "$bin/orchelon" --version)" "orchelon $version"
expect "CMake package version" "$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")/\1/p' "$libdir/cmake/Packetron/PacketronConfigVersion.cmake")" "$version"
for deb in "$packages"/*.deb; do
  expect "version of $(basename "$deb")" "$(dpkg-deb -f "$deb" Version)" "$version"
done
pydir="$prefix/lib/python3/dist-packages"
for f in packetron/__init__.py packetron/__init__.pyi packetron/py.typed orchelon/__init__.py orchelon/__init__.pyi orchelon/py.typed; do
  [ -e "$pydir/$f" ] || fail "not installed: lib/python3/dist-packages/$f"
done
for program in "$bin"/* "$prefix"/libexec/orchelon/* "$pydir"/packetron/*.so "$pydir"/orchelon/*.so; do
  if readelf -d "$program" | grep -q 'R.*PATH'; then fail "$program has a run path: $(readelf -d "$program" | grep 'R.*PATH')"; fi
done
# Nothing the installed tree holds points back to the sources or the build.
if grep -rlF -e "$build" -e "$source_dir/" "$prefix" >"$work/leaks" 2>/dev/null; then
  fail "paths of the build or the sources in: $(tr '\n' ' ' <"$work/leaks")"
else
  pass "no build or source path in the installed files"
fi

# --- The installed programs at work ------------------------------------------------------
cd "$work"
"$bin/orchelon-cli" convert "$prefix/share/doc/orchelon-cli/examples/demo.yaml" demo.scn
"$prefix/libexec/orchelon/make-example-scenario" written.scn >/dev/null
if cmp -s demo.scn written.scn; then pass "convert of the installed demo.yaml"; else fail "demo.yaml converted differs from make-example-scenario's file"; fi
"$bin/orchelon-cli" convert demo.scn back.yaml
if cmp -s back.yaml "$prefix/share/doc/orchelon-cli/examples/demo.yaml"; then pass "convert back to YAML"; else fail "demo.scn to YAML differs from demo.yaml"; fi
"$bin/orchelon-cli" schema > schema.json
if cmp -s schema.json "$prefix/share/orchelon/scenario.schema.json"; then pass "installed schema"; else fail "share/orchelon/scenario.schema.json differs from orchelon-cli schema"; fi

start_sim "$bin/packetron-sim" sim.out --log sim.jsonl || true
[ -n "$port" ] || { cat sim.out >&2; fail "the installed packetron-sim did not start"; exit 1; }

status=0
timeout 120 "$bin/orchelon-cli" run demo.scn --attach --port "$port" --junit report.xml >run.out 2>run.err || status=$?
expect "orchelon-cli run against the installed packetron-sim: status" "$status" 0
grep -q '<testsuites' report.xml 2>/dev/null || fail "no JUnit report from the run"
grep -q 'Command successful' run.out || fail "the run traced no successful line: $(head -5 run.out)"

# The desktop tool starts from where it is installed, as the file manager starts it for a
# scenario (offscreen here: test machines may have no display), and ends on SIGTERM.
QT_QPA_PLATFORM=offscreen "$bin/orchelon" "$work/demo.scn" >orchelon.out 2>&1 &
orchelon_pid=$!
for i in $(seq 1 200); do
  [ -e "$ORCHELON_RUNTIME_DIR/marker.OrchelonPacketronInternalSemaphore" ] && break
  kill -0 "$orchelon_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -e "$ORCHELON_RUNTIME_DIR/marker.OrchelonPacketronInternalSemaphore" ]; then pass "orchelon started with a scenario"; else fail "orchelon did not start: $(cat orchelon.out)"; fi
kill -TERM "$orchelon_pid" 2>/dev/null || true
status=0
wait "$orchelon_pid" || status=$?
expect "orchelon ends on SIGTERM: status" "$status" 0

# --- The library's example client against the installed tree ---------------------------
example="$prefix/share/doc/libpacketron-dev/examples/packetron_example.c"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
cflags="$(pkg-config --cflags packetron)"
cflags="${cflags%% }"
expect "pkg-config --cflags (relocated)" "$(realpath -m "${cflags#-I}")" "$prefix/include"
cc -Wall -Werror -o client_pc "$example" $(pkg-config --cflags --libs packetron)
unset PKG_CONFIG_PATH
out="$(LD_LIBRARY_PATH="$libdir" timeout 60 ./client_pc)" || fail "client built with pkg-config: status $?"
expect "client built with pkg-config" "$out" "connection 1 started, Packetron state 0"

mkdir -p cmake_client
cp "$example" cmake_client/
cat >cmake_client/CMakeLists.txt <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(packetron_client C)
find_package(Packetron 1 CONFIG REQUIRED)
add_executable(client packetron_example.c)
target_link_libraries(client PRIVATE Packetron::Packetron)
EOF
if cmake -S cmake_client -B cmake_client/build -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >cmake_client.log 2>&1 &&
  cmake --build cmake_client/build >>cmake_client.log 2>&1; then
  expect "Packetron_DIR" "$(sed -n 's/^Packetron_DIR:PATH=//p' cmake_client/build/CMakeCache.txt)" "$libdir/cmake/Packetron"
  out="$(timeout 60 cmake_client/build/client)" || fail "client built with find_package: status $?"
  expect "client built with find_package(Packetron CONFIG)" "$out" "connection 1 started, Packetron state 0"
else
  cat cmake_client.log >&2
  fail "find_package(Packetron CONFIG) client did not build"
fi
# Another major version is another SONAME: not taken.
sed -i 's/find_package(Packetron 1 /find_package(Packetron 2 /' cmake_client/CMakeLists.txt
if cmake -S cmake_client -B cmake_client/build2 -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
  fail "find_package(Packetron 2) accepted version $version"
else
  pass "find_package(Packetron 2) refused"
fi
# The Python package from the installed tree, against the same packetron-sim.
py_check='
import os, sys, packetron
assert packetron.__file__.startswith(sys.argv[1]), packetron.__file__
with packetron.connect() as pk:
    pk.set_parameter(1, packetron.Sender(port=6000))
    assert pk.get_parameter(1, packetron.Tab.GENERATOR).port == 6000
    pk.start_connection(1, packetron.Tab.GENERATOR)
    try:
        pk.set_parameter(1, packetron.Sender(port=0))
    except packetron.PacketronError as e:
        print(e)
'
out="$(PYTHONPATH="$pydir" LD_LIBRARY_PATH="$libdir" timeout 60 /usr/bin/python3 -c "$py_check" "$pydir" 2>&1)" ||
  fail "import packetron from the installed tree: $out"
expect "packetron from the installed tree" "$out" "set_parameter: invalid argument (error 6): field port"
# The orchelon package reads the scenario as orchelon-cli does.
out="$(PYTHONPATH="$pydir" timeout 60 /usr/bin/python3 -c '
import sys, orchelon
assert orchelon.__file__.startswith(sys.argv[1]), orchelon.__file__
sc = orchelon.load(sys.argv[2])
print(sc.generator[0].text)' "$pydir" "$work/demo.scn" 2>&1)" || fail "import orchelon from the installed tree: $out"
expect "orchelon from the installed tree" "$out" "$("$bin/orchelon-cli" text "$work/demo.scn" | sed -n '3p' | tr -d '\r')"
kill -TERM "$sim_pid"
wait "$sim_pid" || fail "packetron-sim ended with status $?"
sim_pid=""

# --- Manual pages ------------------------------------------------------------------------
for page in "$prefix"/share/man/man*/*; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  if [ -n "$warnings" ]; then fail "man --warnings -l $(basename "$page"): $warnings"; else pass "man $(basename "$page")"; fi
done
# Every option a program's help names is in its page.
page_text() { LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$1" 2>/dev/null | sed 's/‐/-/g'; }
check_options() {  # PAGE HELP_TEXT
  local text option
  text="$(page_text "$1")"
  for option in $(grep -oE -- '(^|[ [,])--?[A-Za-z][A-Za-z-]+' <<<"$2" | grep -oE -- '--?[A-Za-z][A-Za-z-]+' | sort -u); do
    grep -qF -- "$option" <<<"$text" || fail "$(basename "$1") does not explain $option"
  done
}
check_options "$prefix/share/man/man1/orchelon-cli.1.gz" "$("$bin/orchelon-cli" --help; for c in text convert check run report schema; do "$bin/orchelon-cli" $c --help; done)"
check_options "$prefix/share/man/man1/packetron-sim.1.gz" "$("$bin/packetron-sim" --help)"
check_options "$prefix/share/man/man1/orchelon.1.gz" "$(QT_QPA_PLATFORM=offscreen "$bin/orchelon" --help)"
cli_page="$(page_text "$prefix/share/man/man1/orchelon-cli.1.gz")"
for command in text convert check run report schema; do
  grep -qE "^ +$command( |$)" <<<"$cli_page" || fail "orchelon-cli.1 has no entry for $command"
done
for page in orchelon.1 orchelon-cli.1 packetron-sim.1; do
  text="$(page_text "$prefix/share/man/man1/$page.gz")"
  for variable in ORCHELON_REGISTRY_ROOT ORCHELON_RUNTIME_DIR ORCHELON_DEBUG_OUTPUT EXIT.STATUS FILES EXAMPLES; do
    grep -qE "$variable" <<<"$text" || fail "$page does not name $variable"
  done
done
text="$(page_text "$prefix/share/man/man3/packetron.3.gz")"
grep -qF PACKETRON_REPLY_TIMEOUT_MS <<<"$text" || fail "packetron.3 does not name PACKETRON_REPLY_TIMEOUT_MS"

# --- Completion ----------------------------------------------------------------------------
mkdir -p complete && touch complete/a.scn complete/b.yaml complete/c.txt
complete_words() {  # the words bash offers for the command line "$@" (the last word is completed)
  (cd complete && bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$0"
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _orchelon_cli orchelon-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' "$prefix/share/bash-completion/completions/orchelon-cli" "$@")
}
expect "completion of the command" "$(complete_words orchelon-cli '')" "--help --version check convert report run schema text "
expect "completion of run's options" "$(complete_words orchelon-cli run demo.scn --)" \
  "$(for o in $("$bin/orchelon-cli" run --help | head -1 | grep -oE -- '--[a-z-]+') --help; do echo "$o"; done | sort -u | tr '\n' ' ')"
expect "completion of report's options" "$(complete_words orchelon-cli report a.jsonl -)" "--help --junit --output --version -o "
expect "completion of scenario files" "$(complete_words orchelon-cli check '')" "a.scn b.yaml "
expect "completion of check's option" "$(complete_words orchelon-cli check --w)" "--warnings-as-errors "
expect "completion of check's formats" "$(complete_words orchelon-cli check --format '')" "github gitlab json text "

# zsh: the file parses, and its command list is orchelon-cli's.
zsh_file="$prefix/share/zsh/vendor-completions/_orchelon-cli"
if out="$(zsh -n "$zsh_file" 2>&1)"; then pass "zsh completion parses"; else fail "zsh -n _orchelon-cli: $out"; fi
for command in text convert check run report schema; do
  grep -q "$command\\\\:" "$zsh_file" || fail "zsh completion lacks $command"
done

# --- Desktop entry, file type, icons, metainfo ---------------------------------------------
desktop="$prefix/share/applications/orchelon.desktop"
if out="$(desktop-file-validate "$desktop" 2>&1)" && [ -z "$out" ]; then pass "desktop-file-validate"; else fail "desktop-file-validate: $out"; fi
if out="$(appstreamcli validate --no-net "$prefix/share/metainfo/org.orchelon.Orchelon.metainfo.xml" 2>&1)"; then
  pass "appstreamcli validate"
else
  fail "appstreamcli validate: $out"
fi
for png in "$prefix"/share/icons/hicolor/*x*/apps/orchelon.png; do
  size="$(basename "$(dirname "$(dirname "$png")")")"
  expect "icon $size" "$(identify -format '%wx%h' "$png")" "$size"
done

# A user's own data folder holding what the package puts in /usr/share: the type of a
# scenario by its name and by its bytes, and orchelon as the program that opens it.
data="$work/xdg-data"
mkdir -p "$data/mime/packages" "$data/applications"
cp "$prefix/share/mime/packages/orchelon.xml" "$data/mime/packages/"
cp "$desktop" "$data/applications/"
XDG_DATA_HOME="$data" update-mime-database "$data/mime"
update-desktop-database "$data/applications"
cp demo.scn no_extension
printf '[gd_scene load_steps=2 format=3]\n' >other.scn
type_of() { XDG_DATA_HOME="$data" XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$1" 2>/dev/null | sed -n 's/^ *standard::content-type: //p'; }
expect "file type of demo.scn" "$(type_of demo.scn)" application/x-orchelon-scenario
expect "file type of a scenario without extension" "$(type_of no_extension)" application/x-orchelon-scenario
if [ "$(type_of other.scn)" == application/x-orchelon-scenario ]; then fail "another program's .scn taken for a scenario"; else pass "another program's .scn is not a scenario"; fi
expect "program that opens a scenario" \
  "$(XDG_DATA_HOME="$data" XDG_DATA_DIRS=/usr/share xdg-mime query default application/x-orchelon-scenario)" orchelon.desktop

if (cd "$prefix" && find . -printf '%p %s\n' | sort | diff "$work/installed.before" -) >"$work/installed.diff"; then
  pass "nothing written into the installed tree by the programs"
else
  fail "the installed tree changed: $(cat "$work/installed.diff")"
fi

# --- The Debian packages -----------------------------------------------------------------
debs=("$packages"/*.deb)
[ -e "${debs[0]}" ] || { fail "no .deb in $packages"; debs=(); }
for deb in "${debs[@]}"; do
  name="$(dpkg-deb -f "$deb" Package)"
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/$name.files"
  has() { grep -qE "$1" "$work/$name.files" || fail "$name lacks $1"; }
  lacks() { if grep -qE "$1" "$work/$name.files"; then fail "$name holds $1"; fi; }
  depends="$(dpkg-deb -f "$deb" Depends)"
  case "$name" in
    orchelon)
      has '^/usr/bin/orchelon$'; has 'applications/orchelon.desktop$'; has 'man1/orchelon.1.gz$'
      grep -q libqt6widgets6 <<<"$depends" || fail "orchelon Depends lacks Qt: $depends" ;;
    orchelon-cli)
      has '^/usr/bin/orchelon-cli$'; has '^/usr/bin/packetron-sim$'; has 'man1/orchelon-cli.1.gz$'
      lacks 'libPacketron' ;;
    libpacketron1)
      has '/libPacketron\.so\.1$'; lacks '/libPacketron\.so$'; lacks '\.h$|\.pc$|cmake'
      [ -n "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep shlibs)" ] || fail "libpacketron1 has no shlibs file" ;;
    libpacketron-dev)
      has '/libPacketron\.so$'; has 'packetron\.h$'; has 'packetron\.pc$'; has 'PacketronConfig\.cmake$'
      has 'man3/packetron.3.gz$'; lacks '\.so\.[0-9]'
      expect "libpacketron-dev Depends" "$depends" "libpacketron1 (= $version)" ;;
    python3-orchelon)
      has '^/usr/lib/python3/dist-packages/packetron/__init__\.py$'; has '/packetron/__init__\.pyi$'
      has '/packetron/py\.typed$'; has '/packetron/_packetron\.cpython-[^/]*\.so$'; lacks 'libPacketron'
      has '^/usr/lib/python3/dist-packages/orchelon/__init__\.py$'; has '/orchelon/_orchelon\.cpython-[^/]*\.so$'
      grep -q "python3-yaml" <<<"$depends" || fail "python3-orchelon Depends lacks python3-yaml: $depends"
      grep -q "libpacketron1 (= $version)" <<<"$depends" || fail "python3-orchelon Depends lacks libpacketron1 (= $version): $depends"
      grep -q "python3 (<< " <<<"$depends" || fail "python3-orchelon Depends lacks its python3 version: $depends"
      # Unpacked beside its library, as dpkg would install the two: Debian's python3 imports it.
      rm -rf "$work/debroot" && mkdir "$work/debroot"
      dpkg-deb -x "$deb" "$work/debroot"
      dpkg-deb -x "$packages"/libpacketron1_*.deb "$work/debroot"
      if out="$(cd "$work" && PYTHONPATH="$work/debroot/usr/lib/python3/dist-packages" \
        LD_LIBRARY_PATH="$(dirname "$(find "$work/debroot" -name 'libPacketron.so.*' | head -1)")" \
        /usr/bin/python3 -c 'import packetron; print(packetron.__file__)' 2>&1)" && [[ "$out" == "$work/debroot/"* ]]; then
        pass "python3-orchelon: import packetron"
      else
        fail "python3-orchelon: import packetron: $out"
      fi ;;
    *) fail "unexpected package $name" ;;
  esac
  [ "$name" == libpacketron-dev ] || grep -q 'libc6' <<<"$depends" || fail "$name Depends lacks libc6: $depends"
done
expect "packages made" "$(for d in "${debs[@]}"; do dpkg-deb -f "$d" Package; done | sort | tr '\n' ' ')" \
  "libpacketron-dev libpacketron1 orchelon orchelon-cli python3-orchelon "
if [ ${#debs[@]} -gt 0 ]; then
  lintian --no-tag-display-limit "${debs[@]}" >"$work/lintian.out" 2>&1 || true
  if grep -q '^E:' "$work/lintian.out"; then
    fail "lintian errors:"$'\n'"$(grep '^E:' "$work/lintian.out")"
  else
    pass "lintian: no error ($(grep -c '^W:' "$work/lintian.out" || true) warnings)"
  fi
  grep '^W:' "$work/lintian.out" || true
fi

if [ "$failures" -ne 0 ]; then
  echo "install test: $failures failure(s)" >&2
  exit 1
fi
echo "install test: everything passed"
