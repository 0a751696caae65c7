# The two commands of the README: `make demo` runs the installer, `make test` passes every test;
# `make check` runs the in-process suites in seconds.
# Both install what they need from Debian's packages when run as root.

HOST_PACKAGES := cmake ninja-build g++ libgtest-dev libncurses-dev pkg-config \
	jlha-utils lhasa clang libclang-rt-14-dev liblhasa-dev default-jdk-headless \
	zopfli gzip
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
	bench-lha bench-pack pictures deps node-packages clean

FUZZ_SECONDS ?= 30

all: build

deps:
	@missing=$$(for p in $(HOST_PACKAGES); do \
		dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
		if [ "$$(id -u)" = 0 ]; then \
			echo "installing: $$missing"; \
			apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; \
		else \
			echo "missing packages; run: sudo apt-get install -y $$missing"; exit 1; \
		fi; \
	fi
	@missing=$$(for p in $(DOS_PACKAGES) $(TERMINAL_PACKAGES); do \
		dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
		if [ "$$(id -u)" = 0 ] && apt-get update -q && \
		   DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; then :; \
		else echo "not installed: $$missing (the tests that need them will be skipped)"; fi; \
	fi
	@if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then \
		if [ "$$(id -u)" = 0 ] && apt-get update -q && \
		   DEBIAN_FRONTEND=noninteractive apt-get install -y -q $(NODE_PACKAGES); then :; \
		else echo "not installed: $(NODE_PACKAGES) (the DOSBox-X and web page tests will be skipped)"; fi; \
	fi

# The web page's and the tests' npm packages as $(NODE_LOCK) pins them, under $(NODE_DIR): again only when the
# lock changed. Install scripts are not run and nothing downloads a browser.
node-packages: deps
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
dos: deps
	cmake --preset dos >/dev/null
	cmake --build --preset dos

# The in-process suites of tests/unit (CTest's label unit), after the host build.
check: build
	ctest --preset check

# The fuzzers first, so that the suites' summaries close the output.
test: build dos node-packages fuzz
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize
	ctest --preset sanitize
	ctest --preset host

# The fuzz targets, each for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=3600 for a long run).
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	tools/run-fuzzers $(FUZZ_SECONDS)

# Sizes of the DOS programs and the memory the installer leaves its child, measured in DOSBox.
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

# The distribution set that floppies and demo use: the sample set, or with SET=DIR a vendor's
# own, made by makeset from DIR/SET.TXT (its folders named from DIR) into build/set.
SET ?=
SET_BUILT = $(if $(SET),build/set,build/host/sample)

set: build dos
	@if [ -n "$(SET)" ]; then \
		build/host/bin/makeset --kit build/dos --host-kit build/host/bin "$(SET)/SET.TXT" build/set; \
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
	@echo "F12 (or Ctrl-F4) puts the next disk in A:, Ctrl-C quits. The terminal should be at least 80 x 25, or 80 x 26 for the status line."
	@disks=$$(ls -d $(DEMO_DIR)/disk* | sort -V | tr '\n' ':'); \
	DOS_DRIVE_C=$(DEMO_DIR)/C DOS_DRIVE_A=$${disks%:} \
		DOS_SCREEN_LOG=$(DEMO_DIR)/screen.log build/host/bin/install

# The set's floppy images for the DOS programs, under build/floppies, and all.img.
floppies: set
	tools/make-floppies $(SET_BUILT) build/floppies

# INSTALL.COM in a DOSBox window, the sample set's image on A:, a scratch C:;
# DOSBox closes when the installer ends.
dos-demo: floppies
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
		echo "dos-demo needs a display for DOSBox's window (or run it under xvfb-run)"; exit 1; fi
	rm -rf build/dos-demo
	mkdir -p build/dos-demo/C
	printf '@ECHO OFF\r\nPATH C:\\DOS\r\n' > build/dos-demo/C/AUTOEXEC.BAT
	cd build/dos-demo && HOME=$(CURDIR)/build/dos-demo dosbox \
		-c 'mount c C' -c 'imgmount a ../floppies/all.img -t floppy' \
		-c 'mount p ../dos' -c 'c:' -c 'p:\install' -c 'exit'

# INSTALL.COM in a web page on 127.0.0.1: DOSBox-X's browser build, the set's floppy images
# and a Next disk button, all served from build/ (WEB_DEMO_PORT=... for another port).
WEB_DEMO_PORT ?= 8086

web-demo: floppies node-packages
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

# The disk stage's figures: 200 archives against LHA.EXE run directly, long manifests.
bench: build
	build/host/bin/disks_bench

clean:
	rm -rf build
