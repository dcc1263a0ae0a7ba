# Thin wrapper over CMake. `make run` builds and starts the game; `make test`
# builds everything and runs every test. Both install what is missing first:
# `make run` only what building and playing need, `make test` the test tools
# as well.
BUILD ?= build
JOBS ?= $(shell nproc)
# The version the title screen shows, and the archives carry in their names.
VERSION = 1.04
DIST = $(BUILD)/dist
MAKEFLAGS += --no-print-directory

.PHONY: all game run everything test bench package archives clean

all: game

# The game, its music and the tools, without the test and benchmark suites
# (and so without their libraries).
game:
	@tools/install-deps.sh play
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: game
	@$(BUILD)/quorvalindrex

# Everything, suites and benchmarks included.
everything:
	@tools/install-deps.sh test
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=ON -DQV_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The tests run twice: on the optimised build, and once more (but for the
# real-window and fuzzing runs) under AddressSanitizer and UBSan.
test: everything
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	@cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS) -LE whole-program
	@$(MAKE) archives
	@tests/package/package_test.sh $(BUILD)/clean-root $(DIST)/quorvalindrex-$(VERSION)-linux-x86_64.tar.gz

# The ready-to-play archives, in $(DIST).
package: game
	@$(MAKE) archives

archives:
	@grep -q '"$(VERSION)"' src/game/states.cpp || { echo "the title screen does not show version $(VERSION)" >&2; exit 1; }
	@tools/package.sh $(VERSION) $(DIST) $(BUILD)

bench: everything
	@$(BUILD)/bench/qv_bench

clean:
	@rm -rf $(BUILD) $(BUILD)-sanitize
