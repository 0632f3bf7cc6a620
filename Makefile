# The README's two commands are `make run` and `make test`; `make` alone builds
# everything (native core and tests, Windows programs, benchmarks) and runs nothing.
JOBS ?= $(shell nproc)
NATIVE := build/native
WIN    := build/win
BENCH  := build/bench

.PHONY: all native win bench setup run test e2e unit dist clean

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

setup:
	bash scripts/setup.sh

# Builds Vesk and starts it under Wine (on the user's display, or a private Xvfb).
run: setup
	$(MAKE) native win
	bash scripts/run-vesk.sh

# Builds everything and runs every test: native unit suites and the Wine end-to-end suites.
test: setup
	$(MAKE) all
	cd $(NATIVE) && ctest -j $(JOBS) --output-on-failure --timeout 600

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
