# The README's two commands are `make run` and `make test`; `make` alone builds
# everything (native core and tests, Windows programs, benchmarks) and runs nothing.
JOBS ?= $(shell nproc)
NATIVE := build/native
WIN    := build/win
BENCH  := build/bench
TSAN   := build/tsan
FUZZ   := build/fuzz
# How long `make fuzz` runs each fuzz target; `make test` runs each for 5 s.
FUZZ_SECONDS ?= 60
FUZZ_NAMES = $(patsubst tests/fuzz/fuzz_%.cpp,%,$(wildcard tests/fuzz/fuzz_*.cpp))

.PHONY: all native win bench setup run test e2e unit tsan fuzz dist format clean

all: native win bench

native:
	cmake -S . -B $(NATIVE) -DVESK_WIN_DIR=$(CURDIR)/$(WIN) > /dev/null
	cmake --build $(NATIVE) -j $(JOBS)

win:
	cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32.cmake -DCMAKE_BUILD_TYPE=Release > /dev/null
	cmake --build $(WIN) -j $(JOBS)

bench:
	cmake -S . -B $(BENCH) -DVESK_SANITIZE=OFF -DVESK_BENCH=ON -DVESK_TESTS=OFF -DCMAKE_BUILD_TYPE=Release > /dev/null
	cmake --build $(BENCH) -j $(JOBS)

# The native unit suites again, under ThreadSanitizer (instead of ASan/UBSan).
tsan:
	cmake -S . -B $(TSAN) -DVESK_TSAN=ON -DVESK_SANITIZE=OFF > /dev/null
	cmake --build $(TSAN) -j $(JOBS)

# The libFuzzer targets of tests/fuzz, built with clang.
define fuzz_build
	cmake -S . -B $(FUZZ) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVESK_FUZZ=ON -DVESK_TESTS=OFF -DVESK_SANITIZE=OFF > /dev/null
	cmake --build $(FUZZ) -j $(JOBS)
endef

# Runs every fuzz target for FUZZ_SECONDS from its corpus; what it learns goes
# to build/fuzz/found/<name>/, a crash to build/fuzz/crash/ (tests/fuzz/README.md).
fuzz:
	$(fuzz_build)
	@mkdir -p $(FUZZ)/crash
	@set -e; for n in $(FUZZ_NAMES); do \
	  echo "== fuzz_$$n for $(FUZZ_SECONDS) s"; mkdir -p $(FUZZ)/found/$$n; \
	  $(FUZZ)/fuzz_$$n -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ)/crash/$$n- $(FUZZ)/found/$$n tests/fuzz/corpus/$$n; \
	done

setup:
	bash scripts/setup.sh

# Formats every C++ source with the house style (.clang-format).
format:
	bash scripts/format.sh

# Builds Vesk and starts it under Wine (on the user's display, or a private Xvfb).
run: setup
	$(MAKE) native win
	bash scripts/run-vesk.sh

# Builds everything and runs every test: native unit suites and the Wine
# end-to-end suites; then the unit suites under ThreadSanitizer; then the fuzz
# targets: each corpus replayed and each target run for a few seconds.
test: setup
	$(MAKE) all
	cd $(NATIVE) && ctest -j $(JOBS) --output-on-failure --timeout 600
	$(MAKE) tsan
	cd $(TSAN) && ctest -j $(JOBS) -L unit --output-on-failure --timeout 600
	$(fuzz_build)
	cd $(FUZZ) && ctest -j $(JOBS) -L fuzz --output-on-failure

unit: native
	cd $(NATIVE) && ctest -j $(JOBS) -L unit --output-on-failure

e2e: native win
	cd $(NATIVE) && ctest -j $(JOBS) -L e2e --output-on-failure --timeout 600

# The download: build/win/dist/Vesk-1.42.zip, the folder the Windows build gathers.
dist: win
	cd $(WIN)/dist && rm -f Vesk-1.42.zip && zip -q -X -r Vesk-1.42.zip Vesk-1.42
	@echo "$(WIN)/dist/Vesk-1.42.zip"

clean:
	rm -rf build
