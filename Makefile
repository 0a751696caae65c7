# The two commands of the README: `make demo` runs the installer, `make test` passes every test.
# Both install what they need from Debian's packages when run as root.

HOST_PACKAGES := cmake ninja-build g++ libgtest-dev libncurses-dev pkg-config \
	jlha-utils lhasa clang libclang-rt-14-dev liblhasa-dev default-jdk-headless
# Runs the DOS programs in the tests; where it cannot be had they are skipped, saying so.
DOS_PACKAGES := dosbox mtools

.PHONY: all build dos test fuzz demo dos-demo floppies bench bench-dos pictures deps clean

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
	@missing=$$(for p in $(DOS_PACKAGES); do \
		dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
		if [ "$$(id -u)" = 0 ] && apt-get update -q && \
		   DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; then :; \
		else echo "not installed: $$missing (the DOSBox tests will be skipped)"; fi; \
	fi

build: deps
	cmake --preset host >/dev/null
	cmake --build --preset host

# The genuine DOS programs: build/dos/INSTALL.COM, FPUPROBE.COM and RECORD.COM.
dos: deps
	cmake --preset dos >/dev/null
	cmake --build --preset dos

# The fuzzers first, so that the suites' summaries close the output.
test: build dos fuzz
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

# A scratch PC: C: holds an AUTOEXEC.BAT, the floppy drive A: the sample set's
# three disks, disk 1 in the drive (F12 or Ctrl-F4 puts in the next one).
DEMO_DISKS := $(CURDIR)/build/demo/disk1:$(CURDIR)/build/demo/disk2:$(CURDIR)/build/demo/disk3

demo: build
	rm -rf build/demo
	mkdir -p build/demo/C
	printf '@ECHO OFF\r\nPROMPT $$P$$G\r\nPATH C:\\DOS;C:\\WINDOWS\r\n' > build/demo/C/AUTOEXEC.BAT
	cp -r build/host/sample/disk1 build/host/sample/disk2 build/host/sample/disk3 build/demo/
	DOS_DRIVE_C=$(CURDIR)/build/demo/C DOS_DRIVE_A=$(DEMO_DISKS) \
		DOS_SCREEN_LOG=$(CURDIR)/build/demo/screen.log build/host/bin/install

# The sample set as 1.44 MB floppy images for the DOS programs, under build/floppies.
floppies: build dos
	tools/make-floppies build/host/sample build/dos/RECORD.COM build/floppies

# INSTALL.COM in a DOSBox window, the sample set's image on A:, a scratch C:.
dos-demo: floppies
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
		echo "dos-demo needs a display for DOSBox's window (or run it under xvfb-run)"; exit 1; fi
	rm -rf build/dos-demo
	mkdir -p build/dos-demo/C
	printf '@ECHO OFF\r\nPATH C:\\DOS\r\n' > build/dos-demo/C/AUTOEXEC.BAT
	cd build/dos-demo && HOME=$(CURDIR)/build/dos-demo dosbox \
		-c 'mount c C' -c 'imgmount a ../floppies/all.img -t floppy' \
		-c 'mount p ../dos' -c 'c:' -c 'p:\install'

# The disk stage's figures: 200 archives against lhasa run directly, long manifests.
bench: build
	build/host/bin/disks_bench

clean:
	rm -rf build
