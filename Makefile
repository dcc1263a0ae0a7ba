# Thin wrapper over CMake. `make run` builds and starts the game; `make test`
# builds everything and runs every test. Both install what is missing first:
# `make run` only what building and playing need, `make test` the test tools
# as well.
BUILD ?= build
WINDOWS ?= $(BUILD)-windows
WEB ?= $(BUILD)-web
# Where `make play-web` serves the page.
PORT ?= 8000
JOBS ?= $(shell nproc)
# The version the title screen shows, and the archives carry in their names.
VERSION = 1.04
DIST = $(BUILD)/dist
MAKEFLAGS += --no-print-directory
# What to run again after installing the packages as root (the top-level
# goal, which sub-makes inherit).
export QV_MAKE_GOAL ?= $(strip make $(MAKECMDGOALS))

.PHONY: all game run everything test libraries windows test-windows web test-web browser-tools play-web bench bench-web package archives pictures clean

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

# The tests run on the optimised build; once more (but for the real-window
# and fuzzing runs) under AddressSanitizer and UBSan; on the Windows build
# under Wine; on the browser build under node; and on the three
# ready-to-play archives, with the Linux one's menu entry and the Windows
# program's icon and version.
test: everything
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	@cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS) -LE whole-program
	@$(MAKE) libraries
	@$(MAKE) test-windows
	@$(MAKE) test-web
	@$(MAKE) archives
	@tests/package/package_test.sh $(BUILD)/clean-root $(DIST)/quorvalindrex-$(VERSION)-linux-x86_64.tar.gz \
	  $(DIST)/quorvalindrex-$(VERSION)-windows-x86_64.zip $(WINDOWS)/wine-package \
	  $(DIST)/quorvalindrex-$(VERSION)-web.zip $(BUILD)/tools/qv_screenshot
	@tests/package/menu_entry_test.sh $(DIST)/quorvalindrex-$(VERSION)-linux-x86_64.tar.gz
	@tests/package/windows_resources_test.sh $(DIST)/quorvalindrex-$(VERSION)-windows-x86_64.zip \
	  $(DIST)/quorvalindrex-$(VERSION)-linux-x86_64.tar.gz $(VERSION)

# The Windows and the web libraries, built side by side: the web ones
# spend most of their time in SDL's configure, one compiler run at a time.
libraries:
	@tools/install-deps.sh test
	@JOBS=$(JOBS) tools/windows/build-deps.sh $(WINDOWS)/deps & windows=$$!; \
	  JOBS=$(JOBS) tools/web/build-deps.sh $(WEB)/deps; web=$$?; \
	  wait $$windows && [ $$web -eq 0 ]

# The Windows game, cross-compiled: one self-contained quorvalindrex.exe
# with the host build's music beside it. Its tests run under Wine.
windows: everything
	@JOBS=$(JOBS) tools/windows/build-deps.sh $(WINDOWS)/deps
	@cmake -S . -B $(WINDOWS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BENCH=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/tools/windows/mingw-w64-x86_64.cmake \
	  -DQV_DEPS_PREFIX=$(abspath $(WINDOWS))/deps -DQV_HOST_BUILD=$(abspath $(BUILD)) >/dev/null
	@tools/windows/wine-session.sh $(WINDOWS)/wine cmake --build $(WINDOWS) -j $(JOBS)

test-windows: windows
	@tools/windows/wine-session.sh $(WINDOWS)/wine sh -c 'cd $(WINDOWS) && ctest --output-on-failure -j $(JOBS)'

# The game in the browser: the page folder $(WEB)/page, built with Debian's
# Emscripten and served as it is by any static web server. The music and
# the icon are the host build's (made there if they are not yet; a new
# host build holds only the game). Emscripten's scripts run on Debian's
# python3 (see tools/web/emscripten.cmake).
web: export EMSDK_PYTHON = /usr/bin/python3
web:
	@tools/install-deps.sh web
	@if [ -f $(BUILD)/CMakeCache.txt ]; then cmake $(BUILD) >/dev/null; else \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null; fi
	@cmake --build $(BUILD) -j $(JOBS) --target music icon
	@JOBS=$(JOBS) tools/web/build-deps.sh $(WEB)/deps
	@emcmake cmake -S . -B $(WEB) -DCMAKE_BUILD_TYPE=Release -DQV_BENCH=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/tools/web/emscripten.cmake \
	  -DQV_DEPS_PREFIX=$(abspath $(WEB))/deps -DQV_HOST_BUILD=$(abspath $(BUILD)) >/dev/null 2>&1 || \
	  { echo "configuring $(WEB) failed: see $(WEB)/CMakeFiles/CMakeOutput.log and CMakeError.log" >&2; exit 1; }
	@cmake --build $(WEB) -j $(JOBS) --target quorvalindrex

# The headless suites built for WebAssembly, run under node, and the page
# played in Chromium (driven by the npm packages tests/web pins).
test-web: export EMSDK_PYTHON = /usr/bin/python3
test-web: web browser-tools
	@cmake --build $(BUILD) -j $(JOBS) --target qv_screenshot
	@cmake --build $(WEB) -j $(JOBS)
	@cd $(WEB) && ctest --output-on-failure -j $(JOBS)

browser-tools:
	@tools/install-deps.sh test
	@cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null

play-web: web
	@echo "The game is at http://127.0.0.1:$(PORT)/ (Ctrl-C stops the server)"
	@python3 -m http.server --bind 127.0.0.1 --directory $(WEB)/page $(PORT) >/dev/null

# The ready-to-play archives, in $(DIST): the Linux game, the Windows one
# and the page.
package: windows web
	@$(MAKE) archives

archives:
	@grep -q '"$(VERSION)"' src/game/states.cpp || { echo "the title screen does not show version $(VERSION)" >&2; exit 1; }
	@tools/package.sh $(VERSION) $(DIST) $(BUILD) $(WINDOWS) $(WINDOWS)/deps/licences $(WEB)/page $(WEB)/deps/licences

# The reference pictures the tests compare whole screens with, made anew
# after a deliberate change of what the game shows. Look at them before
# committing them.
pictures: everything
	@$(BUILD)/tests/make_pictures tests/pictures

bench: everything
	@$(BUILD)/bench/qv_bench

# The page in Chromium: download, first title frame, CPU per frame, frame
# rate, the catch-up after a stall of the shown page, and the title's time on
# a slow phone, first visit and return visit; then the page-speed audit
# (Lighthouse, AUDITS runs, the median) and the longest gap between frames on
# the audit's phone.
AUDITS ?= 3
bench-web: web browser-tools
	@node bench/web/page_bench.mjs $(WEB)/page
	@CHROME_PATH=$${CHROME_PATH:-/usr/bin/chromium} node bench/web/audit_bench.mjs $(WEB)/page $(AUDITS)

clean:
	@rm -rf $(BUILD) $(BUILD)-sanitize $(WINDOWS) $(WEB)
