# Thin wrapper over CMake. `make run` builds and starts the game; `make test`
# builds everything and runs every test. Both install what is missing first:
# `make run` only what building and playing need, `make test` the test tools
# as well.
BUILD ?= build
WINDOWS ?= $(BUILD)-windows
WEB ?= $(BUILD)-web
LINUX ?= $(BUILD)-linux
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

.PHONY: all game run everything test test-native libraries windows test-windows linux test-linux linux-check linux-play linux-prepare web test-web browser-tools play-web bench bench-web package archives pictures clean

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
# and fuzzing runs) under AddressSanitizer and UBSan; on the Linux builds
# made in a Debian 11 root (natively and under qemu-user); on the Windows
# build under Wine; on the browser build under node; and on the four
# ready-to-play archives, the Linux ones played in clean Debian systems,
# with the Linux menu entry and the Windows program's icon and version.
# The Linux work needs root (debootstrap, chroot, mounts). Its slow start
# (fetching the build root and the clean systems, the libraries' configure
# scripts) runs beside the native build and suites, which keep both cores
# busy; its suites (the ARM64 ones under qemu-user, one core) and the
# Linux archives' play tests run beside the Windows and browser tests,
# which mostly wait.
test:
	@[ "$$(id -u)" -eq 0 ] || { echo "make test builds and plays the Linux archives in Debian systems of their own, which needs root: run  sudo make test" >&2; exit 1; }
	@tools/install-deps.sh test
	@mkdir -p $(LINUX) && { $(MAKE) linux-prepare >$(LINUX)/prepare.log 2>&1; echo $$? >$(LINUX)/prepare.status; } & \
	  $(MAKE) test-native; native=$$?; wait; \
	  [ $$native -eq 0 ] || exit $$native; \
	  [ "$$(cat $(LINUX)/prepare.status)" = 0 ] || { cat $(LINUX)/prepare.log >&2; exit 1; }
	@$(MAKE) linux
	@$(MAKE) libraries
	@{ { nice -n 10 $(MAKE) linux-check LINUX_CHECK_JOBS=1 && nice -n 10 $(MAKE) linux-play; } >$(LINUX)/test.log 2>&1; \
	  echo $$? >$(LINUX)/test.status; } & \
	  $(MAKE) test-windows test-web; others=$$?; wait; \
	  cat $(LINUX)/test.log; [ $$others -eq 0 ] && [ "$$(cat $(LINUX)/test.status)" = 0 ]
	@$(MAKE) archives
	@tests/package/same_bytes_test.sh $(VERSION) $(DIST) $(BUILD) $(LINUX) $(WINDOWS) $(WINDOWS)/deps/licences \
	  $(WEB)/page $(WEB)/deps/licences
	@tests/package/package_test.sh $(DIST)/quorvalindrex-$(VERSION)-linux-x86_64.tar.gz \
	  $(DIST)/quorvalindrex-$(VERSION)-windows-x86_64.zip $(WINDOWS)/wine-package \
	  $(DIST)/quorvalindrex-$(VERSION)-web.zip $(BUILD)/tools/qv_screenshot
	@tests/package/menu_entry_test.sh $(DIST)/quorvalindrex-$(VERSION)-linux-x86_64.tar.gz
	@tests/package/windows_resources_test.sh $(DIST)/quorvalindrex-$(VERSION)-windows-x86_64.zip \
	  $(DIST)/quorvalindrex-$(VERSION)-linux-x86_64.tar.gz $(VERSION)

# The native build's suites, and once more under the sanitizers.
test-native: everything
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	@cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS) -LE whole-program

# The Linux game for x86-64 and ARM64, each one program that carries its
# libraries and the C++ runtime, built in a Debian 11 root with its GCC 10
# (glibc 2.31), the root and the libraries kept in the library cache. The
# music and the icon are the host build's. Needs root (debootstrap, chroot).
LINUX_TARGETS = quorvalindrex qv_tests
# Their suites: those whose results the machine's arithmetic or the
# compiler could change (the native ones cover the rest): the run hash, the
# reference pictures, the images, the maths and the physics, the drawing
# and the music.
LINUX_TEST_FILES = mission;picture;images;platform;ship;drawing;render;planets;music
linux:
	@tools/install-deps.sh test
	@if [ -f $(BUILD)/CMakeCache.txt ]; then cmake $(BUILD) >/dev/null; else \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null; fi
	@cmake --build $(BUILD) -j $(JOBS) --target music icon
	@tools/linux/binfmt.sh
	@root=$$(tools/linux/build-root.sh $(LINUX)) && JOBS=$(JOBS) QV_TEST_FILES='$(LINUX_TEST_FILES)' \
	  tools/linux/in-root.sh "$$root" $(CURDIR) $(LINUX) $(BUILD) -- sh -c '\
	  tools/linux/build-game.sh $(LINUX) $(BUILD) x86_64 $(LINUX_TARGETS) && \
	  tools/linux/build-game.sh $(LINUX) $(BUILD) aarch64 $(LINUX_TARGETS)'

test-linux: linux
	@$(MAKE) linux-check

# test-linux on the builds already there. Under qemu-user a suite runs
# some ten times slower: the ARM64 run leaves out what does not hang on the
# machine's arithmetic (the platform's and the sound device's behaviour)
# and the second mission flight, whose arithmetic the first one's run hash
# covers.
LINUX_CHECK_JOBS ?= $(JOBS)
LINUX_QEMU_SKIP = Mission.Crashing|MusicAtStartUp|AudioOutput|AudioCopy|HeadlessPlatform
linux-check:
	@root=$$(tools/linux/build-root.sh $(LINUX)) && \
	  tests/package/linux_program_test.sh $(LINUX)/x86_64/quorvalindrex "$$root" && \
	  tests/package/linux_program_test.sh $(LINUX)/aarch64/quorvalindrex "$$root"
	@cd $(LINUX)/x86_64 && ctest --output-on-failure -j $(LINUX_CHECK_JOBS)
	@cd $(LINUX)/aarch64 && ctest --output-on-failure -j $(LINUX_CHECK_JOBS) --timeout 1800 -E '$(LINUX_QEMU_SKIP)'

# The Linux archives, packed as `make archives` packs them (the same bytes,
# which same_bytes_test.sh holds it to), each played in clean Debian
# systems: Debian 11, 12 and 13 on x86-64, 12 on ARM64 under qemu-user.
# `make test` plays them while the browser tests run.
linux-play:
	@tools/package.sh $(VERSION) $(LINUX)/dist $(BUILD) $(LINUX) >/dev/null
	@tests/package/linux_play_test.sh $(LINUX)/dist/quorvalindrex-$(VERSION)-linux-x86_64.tar.gz \
	  $(foreach suite,$(LINUX_X86_64_SYSTEMS),$$(tools/linux/play-root.sh $(suite) amd64 $(LINUX)))
	@tests/package/linux_play_test.sh $(LINUX)/dist/quorvalindrex-$(VERSION)-linux-arm64.tar.gz \
	  $$(tools/linux/play-root.sh bookworm arm64 $(LINUX))

# What the Linux build and its tests fetch and build before the game: the
# build root, the libraries for both machines, and the clean Debian systems
# the archives are played in (Debian 11, 12 and 13 on x86-64, 12 on ARM64),
# all kept in the library cache.
LINUX_X86_64_SYSTEMS = bullseye bookworm trixie
linux-prepare:
	@tools/linux/binfmt.sh
	@{ for suite in $(LINUX_X86_64_SYSTEMS); do tools/linux/play-root.sh $$suite amd64 $(LINUX) >/dev/null || exit 1; done; \
	  tools/linux/play-root.sh bookworm arm64 $(LINUX) >/dev/null; } & systems=$$!; \
	  root=$$(tools/linux/build-root.sh $(LINUX)) && JOBS=$(JOBS) tools/linux/in-root.sh "$$root" $(CURDIR) $(LINUX) -- sh -c '\
	  tools/linux/build-deps.sh $(LINUX)/deps-x86_64 x86_64 && tools/linux/build-deps.sh $(LINUX)/deps-aarch64 aarch64'; \
	  built=$$?; wait $$systems && [ $$built -eq 0 ]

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
# A test that fails is run once more: a browser's driver now and then
# loses its session on a busy machine (WebKit's, seen once in three whole
# runs), and a second failure is the test's.
test-web: web browser-tools
	@cmake --build $(BUILD) -j $(JOBS) --target qv_screenshot
	@cmake --build $(WEB) -j $(JOBS)
	@cd $(WEB) && ctest --output-on-failure -j $(JOBS) --repeat until-pass:2

browser-tools:
	@tools/install-deps.sh test
	@cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null

play-web: web
	@echo "The game is at http://127.0.0.1:$(PORT)/ (Ctrl-C stops the server)"
	@python3 -m http.server --bind 127.0.0.1 --directory $(WEB)/page $(PORT) >/dev/null

# The ready-to-play archives, in $(DIST): the Linux game, the Windows one
# and the page.
package: linux windows web
	@$(MAKE) archives

archives:
	@grep -q '"$(VERSION)"' src/game/states.cpp || { echo "the title screen does not show version $(VERSION)" >&2; exit 1; }
	@tools/package.sh $(VERSION) $(DIST) $(BUILD) $(LINUX) $(WINDOWS) $(WINDOWS)/deps/licences $(WEB)/page $(WEB)/deps/licences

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
	@rm -rf $(BUILD) $(BUILD)-sanitize $(WINDOWS) $(WEB) $(LINUX)
