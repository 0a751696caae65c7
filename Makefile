# The two commands of the README: `make demo` runs the installer, `make test` passes every test;
# `make check` runs the in-process suites in seconds.
# Both install what they need from Debian's packages when run as root.

# What the programs and the sample set need to build; the demos install these alone.
BUILD_PACKAGES := cmake ninja-build g++ libncurses-dev pkg-config
# What the tests need beside them.
TEST_PACKAGES := libgtest-dev jlha-utils lhasa clang libclang-rt-14-dev liblhasa-dev \
	default-jdk-headless zopfli gzip
# Runs the DOS programs in the tests; where it cannot be had they are skipped, saying so.
# Chromium runs the web page's test (puppeteer-core drives it; nothing downloads a browser).
DOS_PACKAGES := dosbox mtools chromium
# Node and npm run DOSBox-X from the npm registry's emulators; installed only where missing
# (a Node from elsewhere may bring its own npm).
NODE_PACKAGES := nodejs npm
NODE_DIR := build/node
NODE_LOCK := web/package-lock.json
# The real terminal of the terminal tests; skipped as well, saying so, where it cannot be had.
TERMINAL_PACKAGES := tmux

.PHONY: all build dos check test fuzz demo dos-demo web-demo set floppies bench bench-dos \
	bench-lha bench-pack pictures deps build-deps demo-build display node-deps node-packages \
	fuzz-build install clean

FUZZ_SECONDS ?= 30
PREFIX ?= /usr/local

all: build

# The packages of the list $(1) that are not installed.
missing = $$(for p in $(1); do \
	dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done)

# Installs the packages of $(1) that are missing when run as root, or prints the apt-get line to
# run and stops.
need = @missing=$(call missing,$(1)); \
	if [ -n "$$missing" ]; then \
		if [ "$$(id -u)" = 0 ]; then \
			echo "installing: $$missing"; \
			apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; \
		else \
			echo "missing packages; run: sudo apt-get install -y $$missing"; exit 1; \
		fi; \
	fi

# The same for packages that the tests can do without: where they cannot be installed, says so
# and goes on.
want = @missing=$(call missing,$(1)); \
	if [ -n "$$missing" ]; then \
		if [ "$$(id -u)" = 0 ] && apt-get update -q && \
		   DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; then :; \
		else echo "not installed: $$missing (the tests that need them will be skipped)"; fi; \
	fi

build-deps:
	$(call need,$(BUILD_PACKAGES))

deps: build-deps
	$(call need,$(TEST_PACKAGES))
	$(call want,$(DOS_PACKAGES) $(TERMINAL_PACKAGES))
	@$(MAKE) --no-print-directory node-deps || \
		echo "not installed: $(NODE_PACKAGES) (the DOSBox-X and web page tests will be skipped)"

node-deps:
	@if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then \
		if [ "$$(id -u)" = 0 ] && apt-get update -q && \
		   DEBIAN_FRONTEND=noninteractive apt-get install -y -q $(NODE_PACKAGES); then :; \
		else echo "Node and npm are missing; run: sudo apt-get install -y $(NODE_PACKAGES)"; \
			exit 1; fi; \
	fi

# The web page's and the tests' npm packages as $(NODE_LOCK) pins them, under $(NODE_DIR): again only when the
# lock changed. Install scripts are not run and nothing downloads a browser.
node-packages:
	@if [ -d $(NODE_DIR)/node_modules ] && cmp -s $(NODE_LOCK) $(NODE_DIR)/installed.lock; then :; \
	elif ! command -v npm >/dev/null 2>&1; then \
		echo "npm is missing: the DOSBox-X and web page tests will be skipped"; \
	else \
		mkdir -p $(NODE_DIR) && cp web/package.json $(NODE_LOCK) $(NODE_DIR)/ && \
		if (cd $(NODE_DIR) && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund); \
		then cp $(NODE_LOCK) $(NODE_DIR)/installed.lock; \
		else echo "npm ci failed: the DOSBox-X and web page tests will be skipped"; fi; \
	fi

build: deps
	cmake --preset host >/dev/null
	cmake --build --preset host

# The genuine DOS programs of programs.cmake, in build/dos.
dos: build-deps
	cmake --preset dos >/dev/null
	cmake --build --preset dos

# The in-process suites of tests/unit (CTest's label unit), after the host build.
check: build
	@tools/run-tests check

# Every test: the fuzz targets for FUZZ_SECONDS each, side by side, then the suites under the
# sanitizers and in the host build, each test's output in build/PRESET-tests.log. The last line
# gives the totals. As many run at once as the machine has processors: CMAKE_BUILD_PARALLEL_LEVEL,
# CTEST_PARALLEL_LEVEL and FUZZ_JOBS hold the builds, the suites and the fuzzers to fewer.
test: build dos node-packages fuzz-build
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize
	@echo "fuzz targets, $(FUZZ_SECONDS) s each:"
	@rm -f build/fuzz-counts; FUZZ_COUNTS=build/fuzz-counts tools/run-fuzzers $(FUZZ_SECONDS) || true
	@FUZZ_COUNTS=build/fuzz-counts tools/run-tests sanitize host

fuzz-build: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz

# The fuzz targets, each for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=3600 for a long run).
fuzz: fuzz-build
	tools/run-fuzzers $(FUZZ_SECONDS)

# Sizes of the DOS programs against their budgets, the memory each needs and the memory the
# installer leaves its child, measured in DOSBox.
bench-dos: build dos
	build/host/bin/dos_bench

# The README's pictures, drawn from the installer's screen log in a VGA console font
# (Debian's console-setup-linux, unpacked under build/ when it is not installed).
SYSTEM_FONT := /usr/share/consolefonts/Lat15-VGA16.psf.gz
LOCAL_FONT := build/fonts/usr/share/consolefonts/Lat15-VGA16.psf.gz
PICTURE_FONT := $(if $(wildcard $(SYSTEM_FONT)),$(SYSTEM_FONT),$(LOCAL_FONT))

$(LOCAL_FONT):
	mkdir -p build/fonts
	cd build/fonts && apt-get download console-setup-linux && dpkg-deb -x console-setup-linux_*.deb .

pictures: build $(PICTURE_FONT)
	PICTURE_FONT=$(abspath $(PICTURE_FONT)) tools/pictures

# The host programs and the sample set without the tests (the preset demo), for the demos and
# make install: the build is configured without its tests unless it is configured with them
# already, so that a demo after make build or make test builds nothing again.
demo-build: build-deps
	@[ -f build/host/CMakeCache.txt ] || cmake --preset demo >/dev/null
	cmake --build --preset demo

# The distribution set that floppies and demo use: the sample set, or with SET=DIR a vendor's
# own, made by makeset from DIR/SET.TXT (its folders named from DIR) into build/set.
# MAKESET_FLAGS=--accept-warnings builds a set whose checker only warns.
SET ?=
MAKESET_FLAGS ?=
SET_BUILT = $(if $(SET),build/set,build/host/sample)

set: demo-build
	@if [ -n "$(SET)" ]; then \
		build/host/bin/makeset $(MAKESET_FLAGS) --host-kit build/host/bin "$(SET)/SET.TXT" \
			build/set; \
	fi

# A scratch PC: C: holds an AUTOEXEC.BAT, the floppy drive A: the set's disks, disk 1 in the
# drive (F12 or Ctrl-F4 puts in the next one). DEMO=folder sets it up elsewhere (the terminal
# tests do).
DEMO ?= build/demo
DEMO_DIR = $(abspath $(DEMO))

demo: set
	rm -rf $(DEMO_DIR)
	mkdir -p $(DEMO_DIR)/C
	printf '@ECHO OFF\r\nPROMPT $$P$$G\r\nPATH C:\\DOS;C:\\WINDOWS\r\n' > $(DEMO_DIR)/C/AUTOEXEC.BAT
	cp -r $(SET_BUILT)/host/disk* $(DEMO_DIR)/
	@echo "F12 (or Ctrl-F4) puts the next disk in A:; Ctrl-C quits."
	@echo "The terminal should be at least 80 x 25 (80 x 26 shows the status line)."
	@disks=$$(ls -d $(DEMO_DIR)/disk* | sort -V | tr '\n' ':'); \
	DOS_DRIVE_C=$(DEMO_DIR)/C DOS_DRIVE_A=$${disks%:} \
		DOS_SCREEN_LOG=$(DEMO_DIR)/screen.log build/host/bin/install; status=$$?; \
	echo "C: is $(DEMO)/C, the screen log $(DEMO)/screen.log; the installer ended with $$status."; \
	exit $$status

# The set's floppy images for the DOS programs, under build/floppies, and all.img.
floppies: set
	$(call need,mtools)
	tools/make-floppies $(SET_BUILT) build/floppies

# DOSBox's window needs a display: without one, say so before anything is built.
display:
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
		echo "make dos-demo needs a display for DOSBox's window: run it in a desktop's terminal,"; \
		echo "or under a virtual display: xvfb-run make dos-demo (Debian's xvfb)"; exit 1; fi

# INSTALL.COM in a DOSBox window, the sample set's image on A:, a scratch C:;
# DOSBox closes when the installer ends.
dos-demo: display floppies
	$(call need,dosbox)
	cmake --build --preset dos --target dos_install
	rm -rf build/dos-demo
	mkdir -p build/dos-demo/C
	printf '@ECHO OFF\r\nPATH C:\\DOS\r\n' > build/dos-demo/C/AUTOEXEC.BAT
	cd build/dos-demo && HOME=$(CURDIR)/build/dos-demo dosbox \
		-c 'mount c C' -c 'imgmount a ../floppies/all.img -t floppy' \
		-c 'mount p ../dos' -c 'c:' -c 'p:\install' -c 'exit'

# INSTALL.COM in a web page on 127.0.0.1: DOSBox-X's browser build, the set's floppy images
# and a Next disk button, all served from build/ (WEB_DEMO_PORT=... for another port).
WEB_DEMO_PORT ?= 8086

web-demo: floppies node-deps node-packages
	cmake --build --preset dos --target dos_install
	node web/serve.js --port $(WEB_DEMO_PORT)

# The archiver's figures: against lhasa on 8 MB of text and of binary for each method, on
# 1,000 to 100,000 small files and a listing; its size and memory, its speed in DOSBox.
bench-lha: build dos
	build/host/bin/lha_bench

# The packer's sizes and times at both levels against jlha, zopfli and gzip -9, on 4 MB each of
# man pages, shared libraries and C headers (PACK_BENCH=--reversed measures the packer first);
# then LHAPACK.EXE's size and speed in DOSBox.
bench-pack: build dos
	build/host/bin/pack_bench $(PACK_BENCH)
	build/host/bin/lhapack_bench
	build/host/bin/makeset_bench

# The disk stage's figures: 200 archives against LHA.EXE run directly, long manifests.
bench: build
	build/host/bin/disks_bench

# The kit under PREFIX (default /usr/local): lha, lhapack, checkset and makeset in bin/, the DOS
# programs, the sample set and its images in share/morvalon-kit/, the pages in
# share/doc/morvalon-kit/, the manual pages in share/man/man1/. The installed makeset takes its
# DOS programs from share/morvalon-kit/dos.
install: demo-build dos
	cmake -DPREFIX="$(abspath $(PREFIX))" -P build/host/install_kit.cmake

clean:
	rm -rf build
