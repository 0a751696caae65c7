# The kit's programs, one row each, read by the host build and by the DOS build alike.
#   HOST name     the program on the emulated PC, build/host/bin/NAME (TARGET: its CMake target
#                 where the name is CMake's own); the tests find it as NAME_BIN
#   DOS FILE      the genuine program, build/dos/FILE (NAME.COM, or NAME.EXE for a program DOS
#                 must find by that name: DOS goes by the contents), target dos_name
#   BUDGET        the most bytes FILE may have: checked when it links, and the figure the
#                 benchmarks and the README give (NAME_COM_BUDGET in the tests' generated
#                 program_budgets.h)
#   SCREEN        on the host it draws the PC's screen in the terminal; without it, what the
#                 program writes goes to the host's standard output
#   STATIC        linked statically on the host
#   TEST          a program of the tests: on the host built with them only
#   SOURCES       its own sources, beside the start-up file
#   LIBRARIES     stages (the installation stages) where it needs more than the platform
# A new program is one more row.

kit_program(HOST install TARGET install_program DOS INSTALL.COM BUDGET 24576 SCREEN
    SOURCES install/main.cpp LIBRARIES stages)
kit_program(HOST fpuprobe DOS FPUPROBE.COM BUDGET 1024 SOURCES fpuprobe/fpuprobe.cpp)
# The kit's archiver: it sees the drives, names and faults the installer sees. On DOS its decoding
# window lies outside its segment; on the host it is linked statically: it starts once per
# archive, and a dynamic start costs as much as decoding a third of a megabyte. It does without
# format() (some 700 bytes with its helpers) and prints with its own few number and column
# writers: its sizes are 32-bit and unsigned, which format's %d (an int) does not promise.
kit_program(HOST lha DOS LHA.EXE BUDGET 16384 STATIC SOURCES ${LHA_SOURCES})
# The kit's packer: files and folders into LZH archives, for a set's author. On DOS its window,
# match tables and buffers lie outside its segment; on the host it is linked statically, as LHA.
kit_program(HOST lhapack DOS LHAPACK.EXE BUDGET 32768 STATIC SOURCES ${LHAPACK_SOURCES})
# The set checker: a distribution set read with the installer's own manifest reader, its archives
# tested by the decoding core.
kit_program(HOST checkset DOS CHECKSET.EXE BUDGET 32768 STATIC SOURCES sets/checkset/checkset.cpp
    install/manifest.cpp lha/names.cpp ${LHA_CORE_SOURCES} ${LZH_SOURCES})
# MORVTEST.EXE of the sample set: on DOS a .COM program, which DOS runs whatever its extension.
kit_program(HOST morvtest DOS MORVTEST.COM BUDGET 4096 STATIC SOURCES morvtest/morvtest.cpp)
# Stands in for LHA.EXE and MORVTEST.EXE in the DOSBox tests.
kit_program(DOS RECORD.COM BUDGET 65280 TEST SOURCES tests/dos/record.cpp)
# Little memory left for the program it runs, in the DOSBox tests.
kit_program(DOS LOWMEM.COM BUDGET 65280 TEST SOURCES tests/dos/lowmem.cpp)
# Keys into the BIOS keyboard buffer, for the installer to read from the console.
kit_program(DOS PRESS.COM BUDGET 65280 TEST SOURCES tests/dos/press.cpp)
# The platform services one by one, on both backends, for the differential test.
kit_program(HOST platform_probe DOS PROBE.COM BUDGET 65280 TEST
    SOURCES tests/dos/platform_probe.cpp)
# The emulated PC in a real terminal: shows the codes of the keys typed.
kit_program(HOST key_probe SCREEN TEST SOURCES tests/programs/key_probe.cpp)
