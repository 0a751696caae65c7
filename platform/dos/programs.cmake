# The DOS programs INSTALL.COM, FPUPROBE.COM and RECORD.COM, from the same sources as the host's.
enable_language(ASM)

add_library(dos_platform STATIC
    ${PLATFORM_SOURCES}
    platform/dos/bios.cpp
    platform/dos/dos.cpp
    platform/dos/files.cpp
    platform/dos/fpu.cpp
    platform/dos/intr.S
    platform/dos/memory.cpp
    platform/dos/processes.cpp
    platform/dos/regs.cpp
    platform/dos/screen_log.cpp)

add_library(dos_stages STATIC ${INSTALL_SOURCES})
target_link_libraries(dos_stages PUBLIC dos_platform)

set(DOS_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/platform/dos/com.ld)

# FILE (NAME.COM, or NAME.EXE for a program DOS must find by that name: DOS goes by
# the contents) in build/dos, NAME.elf for nm and objdump in build/dos/bin; budget
# is the most bytes the file may have, checked when it links.
function(dos_program target file budget)
	get_filename_component(name ${file} NAME_WE)
	add_executable(${target} platform/dos/start.S platform/dos/start.cpp ${ARGN})
	set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}.elf
	    LINK_DEPENDS ${DOS_LINKER_SCRIPT})
	target_link_options(${target} PRIVATE -T ${DOS_LINKER_SCRIPT}
	    -Wl,--defsym=__size_budget=${budget})
	add_custom_command(TARGET ${target} POST_BUILD
	    COMMAND objcopy -O binary $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/${file}
	    BYPRODUCTS ${CMAKE_BINARY_DIR}/${file})
endfunction()

dos_program(dos_install INSTALL.COM 24576 install/main.cpp)
target_link_libraries(dos_install PRIVATE dos_stages)
dos_program(dos_fpuprobe FPUPROBE.COM 1024 fpuprobe/fpuprobe.cpp)
target_link_libraries(dos_fpuprobe PRIVATE dos_platform)
# LHA.EXE, the kit's archiver: its decoding window lies outside its segment. It does without
# format() (some 700 bytes with its helpers) and prints with its own few number and column
# writers: its sizes are 32-bit and unsigned, which format's %d (an int) does not promise.
dos_program(dos_lha LHA.EXE 16384 ${LHA_SOURCES})
target_link_libraries(dos_lha PRIVATE dos_platform)
# Smaller than -Os alone makes them: GCC's copies of jumps and loops cost here more than they win.
target_compile_options(dos_lha PRIVATE -fno-tree-loop-optimize -fno-tree-switch-conversion
    -fno-thread-jumps -fno-expensive-optimizations -fno-code-hoisting -fno-shrink-wrap)
# LHAPACK.EXE, the kit's packer: its window, match tables and buffers lie outside its segment.
# The CRC is the decoding core's, which LHAPACK links no more of.
dos_program(dos_lhapack LHAPACK.EXE ${LHAPACK_BUDGET} ${LHAPACK_SOURCES} ${PACK_CORE_SOURCES} lha/crc16.cpp)
target_link_libraries(dos_lhapack PRIVATE dos_platform)
# MORVTEST.EXE of the sample set: a .COM program, which DOS runs whatever its extension.
dos_program(dos_morvtest MORVTEST.COM 4096 tools/morvtest.cpp)
target_link_libraries(dos_morvtest PRIVATE dos_platform)
# Stands in for LHA.EXE and MORVTEST.EXE in the DOSBox tests.
dos_program(dos_record RECORD.COM 65280 tools/record.cpp)
target_link_libraries(dos_record PRIVATE dos_platform)
# Keys into the BIOS keyboard buffer, for the installer to read from the console.
dos_program(dos_press PRESS.COM 65280 tools/press.cpp)
target_link_libraries(dos_press PRIVATE dos_platform)
# The platform services one by one, for the differential test.
dos_program(dos_probe PROBE.COM 65280 tests/platform_probe.cpp)
target_link_libraries(dos_probe PRIVATE dos_platform)
