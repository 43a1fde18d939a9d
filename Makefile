# Two entry points for a fresh Debian 12 machine:
#   make demo   the main job: a scenario run against the simulator
#   make test   every test (sanitizer build, ThreadSanitizer, fuzzing, 32-bit library)
.PHONY: all deps build demo screenshots test test-asan test-tsan test-fuzz test-m32 bench clean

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
	xvfb-run -a -s '-screen 0 1280x800x24' build/release/ui/orchelon-screenshots docs/screenshots examples/demo.scn

test: deps
	$(MAKE) --no-print-directory test-fuzz
	$(MAKE) --no-print-directory test-m32
	$(MAKE) --no-print-directory test-tsan
	$(MAKE) --no-print-directory test-asan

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

bench: build
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build
