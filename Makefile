# Entry points for people and CI: set up the machine, build, run the example, run the tests.
# Every target runs scripts/setup first, so a fresh machine needs nothing else.
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_GEN = -G Ninja

.PHONY: all setup build release run install test check-clang build-clang test-asan test-tsan test-fuzz bench graph-picture clean

all: build

setup:
	@bash scripts/setup

build: setup
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The release build that `run` and `install` use: only what they run and install (qor, its
# libraries and modules, the sample library, the Python client), neither tests nor benchmarks (`make bench` builds
# those in build-bench).
RUN_TARGETS = qor qorhost qorclp tolvane tolvanea tolvanec tolvix qornlobr samples python_client
release: setup
	@cmake -S . -B build-release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQOR_BENCH=OFF >/dev/null
	@cmake --build build-release -j $(JOBS) --target $(RUN_TARGETS)

# The worked example: a book of bonds and options valued, shifted and put under three VaRs. The
# summary is printed here; the log goes to examples/results/book_risk.log, the results to
# examples/results/ (docs/tutorial.md walks through the program).
run: release
	@cd examples && ../build-release/bin/qor --log results/book_risk.log book_risk.qor \
	  || { echo "book_risk.qor failed: see examples/results/book_risk.log"; exit 1; }

# qor with its module libraries, message tables, sample library and the worked example under
# PREFIX (bin/qor, lib/velmora/, share/velmora/); the installed qor finds them relative to itself.
# A relative PREFIX is taken from the directory make runs in, never from the build tree.
PREFIX ?= /usr/local
install: release
	@cmake --install build-release --prefix "$(abspath $(PREFIX))"

# CI: every warning is an error, the suite runs, and the product code and the benchmarks pass
# clang's warnings too.
test: setup
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory check-clang

# clang 14's front end over every source of the product and the benchmarks, warnings as errors:
# the warnings a clang build gives, without generating or linking its code (tools/syntax_check.py).
check-clang: setup
	@CC=clang-14 CXX=clang++-14 cmake -S . -B build-clang-check $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	@python3 tools/syntax_check.py build-clang-check $(JOBS)

# The host and the four modules built with clang 14, warnings as errors (tests stay on GCC).
build-clang: setup
	@CC=clang-14 CXX=clang++-14 cmake -S . -B build-clang $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_BENCH=OFF -DQOR_WERROR=ON >/dev/null
	@cmake --build build-clang -j $(JOBS) --target qor tolvane tolvanea tolvanec tolvix

test-asan: setup
	@cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

# The thread sanitizer over the whole suite (pricing threads, kit handles, shared pools).
test-tsan: setup
	@cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQOR_TSAN=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Each fuzzer runs for FUZZ_SECONDS over its seed corpus (tests/fuzz/corpus/<name>).
FUZZ_SECONDS ?= 20
test-fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQOR_FUZZ=ON -DQOR_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@bash scripts/run-fuzzers build-fuzz/bin $(FUZZ_SECONDS)

# The benchmarks, in a release build of their own so that `make run` never builds them.
bench: setup
	@cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQOR_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bin/bench_*; do echo "== $$b"; $$b || exit 1; done

# docs/tutorial-report.png: the worked example's graph page (docs/tutorial.md, "Look at the
# results") as headless Chromium shows it, taken as the graph page check of tests/graphs takes its screenshot.
graph-picture: build
	@/usr/bin/python3 tests/examples/tutorial_picture.py $(BUILD)/bin/qor examples docs/tutorial-report.png

clean:
	rm -rf build build-release build-bench build-clang build-clang-check build-asan build-tsan build-fuzz
