# Two entry points for a fresh Debian 12 machine:
#   make demo   the main job: a scenario run against the simulator
#   make test   every test (sanitizer build, ThreadSanitizer, fuzzing, 32-bit library,
#               the installed tree and the Debian packages)
.PHONY: all deps build demo screenshots test test-asan test-tsan test-fuzz test-m32 test-install package bench clean

JOBS ?= $(shell nproc)
GEN := -G Ninja

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B build/release $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORC_TESTS=OFF >/dev/null
	cmake --build build/release -j $(JOBS)

demo: build
	@bash scripts/demo.sh build/release

# Pictures of the main window for the README, taken under Xvfb.
screenshots: build
	"build/release/examples/make-example-scenario" examples/demo.scn
	xvfb-run -a -s '-screen 0 1280x800x24' build/release/tools/screenshots/orchelon-screenshots docs/screenshots examples/demo.scn
	xvfb-run -a -s '-screen 0 1280x800x24' build/release/tools/screenshots/recovery_screenshots docs/screenshots
	xvfb-run -a -s '-screen 0 1280x800x24' build/release/tools/screenshots/orc_debug_screenshots docs/screenshots
	bash scripts/screenshots.sh build/release docs/screenshots

test: deps
	$(MAKE) --no-print-directory test-fuzz
	$(MAKE) --no-print-directory test-m32
	$(MAKE) --no-print-directory test-tsan
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-install

# Address and undefined-behaviour sanitizers, warnings as errors: every test.
test-asan:
	cmake -S . -B build/test $(GEN) -DCMAKE_BUILD_TYPE=Debug -DORC_SANITIZE=ON -DORC_WERROR=ON -DORC_BENCH=OFF >/dev/null
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 300

# ThreadSanitizer on the tests labelled "threaded".
test-tsan:
	cmake -S . -B build/tsan $(GEN) -DCMAKE_BUILD_TYPE=Debug -DORC_TSAN=ON -DORC_WERROR=ON -DORC_BENCH=OFF -DORC_ONLY_THREADED=ON >/dev/null
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS) --timeout 300 -L threaded --no-tests=ignore

# libFuzzer targets, each for a bounded time.
test-fuzz:
	cmake -S . -B build/fuzz $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DORC_FUZZ=ON -DORC_TESTS=OFF -DORC_BENCH=OFF -DORC_WERROR=ON >/dev/null
	cmake --build build/fuzz -j $(JOBS) --target fuzz_scenario_reader fuzz_scenario_yaml make_scenario_seeds fuzz_dcerpc_pdu
	bash fuzz/run.sh build/fuzz

# The remote-control library and its tests as 32-bit code. Where the kernel runs no 32-bit
# programs, or with ORC_M32_RUN=0, they are only built and the library is checked unrun.
test-m32:
	@if [ -f remote_library/CMakeLists.txt ]; then \
	  cmake -S . -B build/m32 $(GEN) -DCMAKE_BUILD_TYPE=Debug -DORC_M32=ON -DORC_WERROR=ON -DORC_BENCH=OFF >/dev/null && \
	  cmake --build build/m32 -j $(JOBS) && \
	  (cd build/m32 && ctest --output-on-failure -j $(JOBS) --timeout 300 -L m32 --no-tests=error) && \
	  if [ -f build/m32/m32_not_run.txt ]; then cat build/m32/m32_not_run.txt; fi; \
	fi

# The Debian packages in build/package/: a tree for /usr built with Debian's own (hardening)
# flags, as a Debian package build would, one .deb per component (packaging/cpack.cmake).
# The library traces its build date: the last commit's, so that the same sources give the
# same files (Debian's -Wdate-time would refuse the date otherwise).
DEB_FLAGS := DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g \
  DEB_CPPFLAGS_MAINT_STRIP=-Wdate-time
package: export SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
package: deps
	cmake -S . -B build/pkg $(GEN) -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
	  -DORC_TESTS=OFF -DORC_BENCH=OFF -DORC_WERROR=ON \
	  -DCMAKE_C_FLAGS="$$($(DEB_FLAGS) dpkg-buildflags --get CFLAGS) $$($(DEB_FLAGS) dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) dpkg-buildflags --get CXXFLAGS) $$($(DEB_FLAGS) dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) dpkg-buildflags --get LDFLAGS)" \
	  -DCMAKE_SHARED_LINKER_FLAGS="$$($(DEB_FLAGS) dpkg-buildflags --get LDFLAGS)" >/dev/null
	cmake --build build/pkg -j $(JOBS)
	rm -rf build/package
	cpack --config build/pkg/CPackConfig.cmake -B $(CURDIR)/build/package
	rm -rf build/package/_CPack_Packages

# What is installed, run from where it is installed: a temporary prefix, then the packages.
test-install: package
	bash tests/install/run.sh build/pkg build/package

bench: build
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build
